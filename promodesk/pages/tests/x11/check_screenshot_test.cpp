// On a real X server: the marketing-index check page of an account with a stored check, from
// the real engine against the local services, in the product's generated skin. The screen is
// saved as a test artefact (artifacts/marketing_check.png in the build tree) and checked for
// its main colours: the page, the check button, the marked level star and the diagnosis button.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/testing/x_input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/check_panel.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/pages/testing/check_bed.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "tools/skingen/canvas.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

// The generated skin's colours (tools/skingen).
constexpr uint32_t kPage = 0xFFF4F8FD;         // gb_sub.png
// Used the other way round from the rest: the pixels of this colour are counted, and there must be
// none.
constexpr uint32_t kRule = 0xFFCCDAEA;         // the rules of the pictures
constexpr uint32_t kCheckButton = 0xFF1E9CB0;  // btn_check_normal.png
constexpr uint32_t kWebCheck = 0xFF2D7BD6;     // btn_web_check_normal.png
constexpr uint32_t kMarkedStar = 0xFFF5B301;   // start_mark_selected.png
constexpr uint32_t kPlainStar = 0xFFD3D8DE;    // start_mark_fill.png
constexpr uint32_t kResultTitle = 0xFFE8F0FA;  // CheckDlgPnl_Title.png
// The same value as kCheckButton, as kRaiseButton is the same as kWebCheck. A check with one of
// these proves a button of that colour at the point, not which picture was drawn.
constexpr uint32_t kRetest = 0xFF1E9CB0;       // retest_normal.png
constexpr uint32_t kResultPage = 0xFFF6F4F5;   // the result page's plain colour
constexpr uint32_t kRaiseButton = 0xFF2D7BD6;  // tfive_check_resrow_normal.png
constexpr uint32_t kGreenGrade = 0xFF3BB55C;   // green_prg_result_thumb.png
constexpr uint32_t kYellowGrade = 0xFFF2B01E;  // yello_prg_result_thumb.png

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

// Both tests make their host from this template id, and each unregisters it at its end, after the
// host window has been destroyed.
constexpr UINT kHostTemplate = 30973;

TEST(CheckPageX11, SummaryAdviceStarsAndButtons) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    testing::SignedInEngine engine(env, 3);
    const int user = env.Server().Im().UserOfSession(engine.Session());
    // Stored before the panel exists, so its first request finds it. The score of 76 is what the
    // wait below looks for as "76分", and the time is one hour (3600 seconds) back.
    services::SetCheckResult(env.Server(), user, 1, 76, static_cast<int>(std::time(nullptr)) - 3600);

    {
        testing::ScreenHost host(kHostTemplate, 920, 500);
        ASSERT_TRUE(host.Created());
        TFive_Check_DlgPnl panel;
        ASSERT_TRUE(panel.Create(IDD_CHECK_PANEL, &host));
        panel.MoveWindow(0, 0, TFive_Check_DlgPnl::kWidth, TFive_Check_DlgPnl::kHeight, TRUE);
        panel.ShowPage();
        TFive_Check_DlgSum& summary = panel.Summary();
        TFive_Check_DlgData& data = panel.Data();
        // Waits for three separate parts of the page: the score in the summary, the first star,
        // and a count that no longer reads "-". Waiting for one of them alone could let the shot
        // catch the others unfilled.
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return summary.ScoreValue() == "76分" && data.Stars().Marked(0) && data.Count(4) != "-"; }, 20000));
        Settle();
        panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        // The page is a parameter because the summary and the data are windows with client origins
        // of their own. The point comes by value, so the caller's stays as it was.
        const auto onScreen = [](veneer::TDialog& page, CPoint p) {
            page.ClientToScreen(&p);
            return p;
        };
        const CPoint button = onScreen(summary, summary.CheckButton().GetRect().TopLeft() + CPoint(10, 10));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(button, kCheckButton); }))
            << "the check page never reached the screen";
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/marketing_check.png";
        // One shot serves all the colour checks below, so they describe the same moment as the
        // saved picture.
        const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
        // Without pixels there is nothing to check, so the test stops here; a picture that could
        // not be saved fails the test but lets the colour checks run.
        ASSERT_TRUE(shot.captured);
        EXPECT_TRUE(shot.saved) << artefact;
        auto at = [&](CPoint p) { return shot.At(p); };

        EXPECT_PRED2(Near, at(onScreen(summary, CPoint(20, 400))), kPage);
        EXPECT_PRED2(Near, at(onScreen(data, data.WebCheckButton().GetRect().TopLeft() + CPoint(10, 10))), kWebCheck);
        const auto starCentre = [&](int i) { return onScreen(data, data.Stars().Star(i).GetRect().CenterPoint()); };
        const int level = data.Stars().Level();
        // The star checks below hold only in this range: from level 1 the first star is marked,
        // and up to level 4 the fifth is still plain. At level 3, for instance, stars 0 to 2 are
        // marked and 3 and 4 are plain.
        ASSERT_GE(level, 1);
        ASSERT_LE(level, 4);
        EXPECT_PRED2(Near, at(starCentre(0)), kMarkedStar);
        EXPECT_PRED2(Near, at(starCentre(4)), kPlainStar);
        // No line of the page's ground runs through the points row ("积分：…", 25 to 45).
        int ruled = 0;
        // Looks at 20 lines of 222 pixels, 4440 in all, and each one near the rule's colour adds
        // one. The whole area is scanned because a line could cross the row at any height.
        for (int y = 25; y < 45; ++y)
            for (int x = 8; x < 230; ++x) ruled += Near(at(onScreen(data, CPoint(x, y))), kRule);
        EXPECT_EQ(ruled, 0) << "a line crosses the points row";
        // The panel goes before the host that is its parent, and the template only after both.
        panel.DestroyWindow();
        host.DestroyWindow();
        Settle();
    }
    platform::ui::UnregisterDialogTemplate(kHostTemplate);
}

// The check run from the summary's button: the services' five sub-scores as rows with their
// applications, the index and its verdict; saved as artifacts/marketing_check_result.png.
TEST(CheckPageX11, FinishedCheckRowsAndIndex) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    testing::WeiboSession session(env);
    // In place before APM_Create, so that the call reaches the fake; the manager is checked for
    // null next because the icon folder is set through it.
    testing::ScopedFakeAppMgr apps(testing::CheckRowApps());
    ASSERT_EQ(APM_Create(), 1);
    ASSERT_NE(apps.Manager(), nullptr);
    apps.Manager()->iconFolder = env.Folder().File("icons");
    // Four different colours, one for each application, so an icon drawn in the wrong row fails
    // its check.
    const uint32_t iconColours[] = {0xFF3BB55C, 0xFFF2B01E, 0xFF2D7BD6, 0xFFE0664A};
    for (int i = 0; i < 4; ++i) {
        skingen::Canvas icon(40, 40);
        ASSERT_TRUE(icon.Ok());
        icon.FillRounded(0, 0, 40, 40, 8, iconColours[i]);
        // The names run from app_icon_101.png to app_icon_104.png, and the files are written
        // before the panel is made, so they are there when the rows are drawn.
        ASSERT_TRUE(icon.SavePng(apps.Manager()->iconFolder + "/app_icon_" + std::to_string(101 + i) + ".png"));
    }

    {
        testing::ScreenHost host(kHostTemplate, 920, 500);
        ASSERT_TRUE(host.Created());
        TFive_Check_DlgPnl panel;
        ASSERT_TRUE(panel.Create(IDD_CHECK_PANEL, &host));
        panel.MoveWindow(0, 0, TFive_Check_DlgPnl::kWidth, TFive_Check_DlgPnl::kHeight, TRUE);
        panel.ShowPage();
        TFive_Check_DlgSum& summary = panel.Summary();
        // The check button pressed as a user presses it, once the server shows the host there.
        CPoint button = summary.CheckButton().GetRect().CenterPoint();
        summary.ClientToScreen(&button);
        platform::testing::XInput x;
        ASSERT_TRUE(x.Connected());
        // A click goes to whatever window the server has at that point. The top-level window there
        // must match the host on all four edges, or the press could land on something else.
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            CRect placed;
            host.GetWindowRect(&placed);
            const platform::testing::ScreenRect there = x.TopLevelAt(button.x, button.y);
            return there.left == placed.left && there.top == placed.top && there.right == placed.right &&
                   there.bottom == placed.bottom;
        })) << "the host never showed under the check button";
        ASSERT_TRUE(x.Click(button.x, button.y));
        // The result page does not exist until the press has been handled, so a pointer that is no
        // longer null proves the click arrived.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return panel.ResultPage() != nullptr; }))
            << "the press never reached the check button";
        TFive_Check_DlgResult* page = panel.ResultPage();
        // The index and the rows are read only once the run is over and the state is idle.
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return page->CheckState() == TFive_Check_DlgResult::STATE_IDLE; }, 20000));
        ASSERT_EQ(page->ResultValue(), "66");
        // Stops the test on another number of rows, which also keeps the indexes 0 to 3 used below
        // within the list.
        ASSERT_EQ(page->Rows().size(), 5u);
        Settle();
        panel.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        const auto onScreen = [&](CPoint p) {
            page->ClientToScreen(&p);
            return p;
        };
        // The title strip is the sign that the result page has replaced the summary on the screen;
        // the shot is taken only after that.
        const CPoint title = onScreen(CPoint(10, 10));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(title, kResultTitle); }))
            << "the check result never reached the screen";
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/marketing_check_result.png";
        const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
        ASSERT_TRUE(shot.captured);
        EXPECT_TRUE(shot.saved) << artefact;
        auto at = [&](CPoint p) { return shot.At(p); };

        EXPECT_PRED2(Near, at(onScreen(CPoint(620, 300))), kResultPage);
        // Covers the first four of the five rows, the ones for which an icon was drawn above.
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // The x values are fixed columns of the page and y is taken from the row. A row with
            // top 120 has its icon read at (58, 142) and its bar at (190, 143).
            const CRect row = page->Rows()[i]->GetRect();
            EXPECT_PRED2(Near, at(onScreen(CPoint(58, row.top + 22))), iconColours[i]) << "the application's icon";
            EXPECT_PRED2(Near, at(onScreen(page->Rows()[i]->RaiseButton().GetRect().TopLeft() + CPoint(5, 13))),
                         kRaiseButton);
            // The first row's grade is green and the next three are yellow; the point must lie in
            // the filled part of the bar, not beyond its end.
            EXPECT_PRED2(Near, at(onScreen(CPoint(190, row.top + 23))), i == 0 ? kGreenGrade : kYellowGrade)
                << "the grade bar's fill";
        }
        // After a finished check the main button shows the retest picture.
        EXPECT_PRED2(Near, at(onScreen(page->MainButton().GetRect().TopLeft() + CPoint(5, 13))), kRetest)
            << "the retest button";
        // The page pointer came from the panel and is not used from here on.
        panel.DestroyWindow();
        host.DestroyWindow();
        Settle();
    }
    platform::ui::UnregisterDialogTemplate(kHostTemplate);
}

}  // namespace
}  // namespace promodesk
