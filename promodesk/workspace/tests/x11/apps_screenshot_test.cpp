// On a real X server: the business-applications page with tiles in each state, one download in
// progress and the about column. The screen is saved as a test artefact
// (artifacts/workspace_apps.png in the build tree) and checked for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/workspace/custom_srv.h"
#include "promodesk/workspace/testing/app_list_fixture.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

constexpr int kPageX = 20, kPageY = 20;

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

TEST(WorkspaceAppsX11, BusinessApplicationsPageShowsTilesInEachStateAndTheAboutColumn) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    corekit::testing::ScopedRuntime runtime;
    testing::ScopedListSkins skins;
    testing::WriteAppPictures(skins, 6);
    std::filesystem::create_directories(skins.Path("blue/market/xml"));
    std::ofstream(skins.Path("blue/market/xml/customsrv.xml"))
        << "<?xml version=\"1.0\" encoding=\"gb2312\"?><customsrv><about><text>商务应用汇集了企业账户的在线应用。"
           "</text></about></customsrv>";
    testing::ScopedFakeAppMgr apps({testing::ListApp(1, APP_STATUS_NOTINSTALLED, 1, 512),
                                    testing::ListApp(2, APP_STATUS_DOWNLOADING, 2, 3072),
                                    testing::ListApp(3, APP_STATUS_INSTALLED, 3),
                                    testing::ListApp(4, APP_STATUS_ONPANEL, 4),
                                    testing::ListApp(5, APP_STATUS_OPENED, 5)});
    APM_Create();
    apps.Manager()->iconFolder = skins.Folder() + "/skins/icons";

    testing::AppHost host;
    ASSERT_TRUE(host.Make(kPageX, kPageY, 902, 488));
    TDlgCustomSrv page;
    tagTDLG_TYPE child{};
    child.child = 1;
    page.SetType(&child);
    ASSERT_TRUE(page.Create(IDD_USUAL_ABOUT, &host));
    page.MoveWindow(0, 0, 902, 488, TRUE);
    page.ShowWindow(SW_SHOW);
    Settle();
    apps.Manager()->Fire(APM_EV_DOWNLOAD_BEGIN, 2, reinterpret_cast<void*>(1));
    apps.Manager()->Fire(APM_EV_SPEED, 2, reinterpret_cast<void*>(300 * 1024));
    apps.Manager()->Fire(APM_EV_PROGRESS, 2, reinterpret_cast<void*>(600));
    page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    TDlgAppList& list = page.Manager().List();
    auto onScreen = [&](CWnd& wnd, CPoint p) {
        wnd.ClientToScreen(&p);
        return p;
    };
    // Inside the button, clear of its centred caption.
    const CPoint button = onScreen(list, list.Tile(3)->ActionPart().GetRect().TopLeft() + CPoint(4, 4));
    // Saved whatever it shows, so that a failure can be looked at.
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(button, testing::kActionFill); }))
        << "the page never reached the screen";

    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/workspace_apps.png";
    const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
    ASSERT_TRUE(shot.captured);
    EXPECT_TRUE(shot.saved) << artefact;
    auto at = [&](const CPoint& p) { return shot.At(p); };

    EXPECT_PRED2(Near, at(button), testing::kActionFill);
    // The check mark of a tile on the panel, an icon, the download's bar, the page below the tiles.
    EXPECT_PRED2(Near, at(onScreen(list, list.Tile(4)->CheckPart().GetRect().CenterPoint())), testing::kTileCheckOn);
    EXPECT_PRED2(Near, at(onScreen(list, list.Tile(3)->IconPart().GetRect().CenterPoint())), testing::kTileIconFill);
    const CRect bar = list.Tile(2)->ProgressPart().GetRect();
    EXPECT_PRED2(Near, at(onScreen(list, CPoint(bar.left + 10, bar.top + bar.Height() / 2))), testing::kBarFill);
    EXPECT_PRED2(Near, at(onScreen(list, CPoint(300, 5 * 80 + 20))), testing::kPageFill);
    // The refresh strip and the about column's web button.
    TDlgAppFresh& fresh = page.Manager().Fresh();
    EXPECT_PRED2(Near, at(onScreen(fresh, CPoint(100, 12))), testing::kStripFill);
    EXPECT_PRED2(Near, at(onScreen(page.About(), page.About().WebButton().GetRect().CenterPoint())),
                 testing::kWebButtonFill);
    // Texts were drawn: the tiles' names and the about text.
    auto dark = [&](CWnd& wnd, const CRect& r) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (((at(onScreen(wnd, CPoint(x, y))) >> 8) & 0xFF) < 140) ++n;
        return n;
    };
    EXPECT_GT(dark(list, list.Tile(1)->NamePart().GetRect()), 20);
    CRect text;
    page.About().TextBox().GetWindowRect(&text);
    page.About().ScreenToClient(&text);
    EXPECT_GT(dark(page.About(), text), 20);

    page.DestroyWindow();
    Settle();
}

}  // namespace
}  // namespace promodesk
