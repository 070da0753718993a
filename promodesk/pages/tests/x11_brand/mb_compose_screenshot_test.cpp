// On a real X server: the micro-blog compose page inside the main marketing window (page 2) with
// a text and a picture uploaded to the local upload server, and the news release window opened
// through the news panel, in the product's generated skin. Each screen is saved as a test
// artefact (artifacts/mb_compose.png, artifacts/news_release_from_panel.png in the build tree) and checked
// for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/afx/commdlg.h"
#include "platform/testing/picture_files.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

// The generated skin's colours (tools/skingen) and the uploaded picture's.
constexpr uint32_t kPage = 0xFFF4F8FD;       // gb_sub.png
constexpr uint32_t kTopBand = 0xFFE8F0FA;    // market/t3_bk_long_mask.png, upper half
constexpr uint32_t kRelease = 0xFF2D7BD6;    // market/t3_bt_release_Mb_normal.png
constexpr uint32_t kTencent = 0xFF2C8FD8;    // market/btn_tencent_normal.png
constexpr uint32_t kFrameEdge = 0xFFB0B0B1;   // the upper frame's border
constexpr uint32_t kPicture = 0xFFC81E1E;    // the uploaded picture
constexpr uint32_t kRoot = 0xFF000000;       // the bare X root window

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

std::vector<uint32_t> Shoot(const std::string& name) {
    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::vector<uint32_t> shot;
    EXPECT_TRUE(platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, shot));
    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/" + name;
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(shot, screen.cx, screen.cy, artefact)) << artefact;
    return shot;
}

TEST(BrandPagesX11, TheComposePageWithAnUploadedPictureAndTheNewsReleaseWindow) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    const std::string picture = env.Folder().File("photo.png");
    ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 92, 98, RGB(0xC8, 0x1E, 0x1E)));
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest& r) {
        r.paths = {picture};
        return true;
    });
    {
        testing::ScopedFakeAppMgr apps;
        TDlgMarketing main;
        ASSERT_TRUE(main.CreateMain());
        main.ShowPage(2);
        TDlgMbPnl& panel = main.MbPanel();
        panel.OnOpenCompose();
        TDlgMb& page = panel.ComposePage();
        ASSERT_NE(page.m_hWnd, nullptr);
        page.SetDlgItemText(IDC_MB_UPPER_TEXT, "新品上市，欢迎选购！");
        page.ChoosePicture(TDlgMb::UPPER);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !page.PictureSlot(TDlgMb::UPPER).uploading; }, 20000));
        ASSERT_FALSE(page.PictureSlot(TDlgMb::UPPER).remote.empty()) << "the upload server took the picture";
        Settle();
        main.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        const auto on = [&](int x, int y) {
            CPoint p(x, y);
            page.ClientToScreen(&p);
            return p;
        };
        const CPoint slot = on(440, 165);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(slot, kPicture); }))
            << "the compose page never reached the screen";
        const std::vector<uint32_t> shot = Shoot("mb_compose.png");
        const int width = GetSystemMetrics(SM_CXSCREEN);
        auto at = [&](CPoint p) { return shot[static_cast<size_t>(p.y) * width + p.x]; };
        EXPECT_PRED2(Near, at(on(300, 5)), kTopBand);
        EXPECT_PRED2(Near, at(on(536, 148)), kRelease);
        EXPECT_PRED2(Near, at(on(536, 342)), kTencent);
        EXPECT_PRED2(Near, at(on(450, 100)), kPage) << "the picture frame";  // t3_bk_add_image is the page's body colour
        EXPECT_PRED2(Near, at(on(489, 120)), kFrameEdge);

        TDlgBrandPnl& news = main.BrandPanel();
        main.ShowPage(3);
        news.ShowReleaseWindow();
        T_DlgRel& release = news.ReleaseWindow();
        ASSERT_NE(release.m_hWnd, nullptr);
        CRect r;
        release.GetWindowRect(&r);
        EXPECT_EQ(r.Size(), CSize(768, 518));
        // The release window's own layout is its page's: here only that it covers the bare root.
        const CPoint centre = r.CenterPoint();
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !ScreenShows(centre, kRoot); }))
            << "the release window never reached the screen";
        const std::vector<uint32_t> second = Shoot("news_release_from_panel.png");
        for (const CPoint p : {centre, CPoint(r.left + 3, r.top + 3), CPoint(r.right - 4, r.bottom - 4)})
            EXPECT_FALSE(Near(second[static_cast<size_t>(p.y) * width + p.x], kRoot)) << p.x << "," << p.y;
        main.DestroyWindow();
        Settle();
    }
    platform::ui::testing::ScriptCommonDialog(nullptr);
}

}  // namespace
}  // namespace promodesk
