// On a real X server: the website diagnosis display after a whole run of the real engine against
// the local services' demo site, in the product's generated skin. The screen is saved as a test
// artefact (artifacts/website_diagnosis.png in the build tree) and checked for its main colours:
// the header band, the check-again button, the two service buttons, the grade face and a block.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "promodesk/pages/web_check.h"
#include "veneer/draw.h"

// Xlib last: its macros (Status, None, Bool) clash with the drawing headers.
#include "platform/ui/tests_x11/bare_server.h"

#ifndef SUITE_ARTIFACTS_DIR
#error "the screenshot test needs SUITE_ARTIFACTS_DIR"
#endif

namespace promodesk {
namespace {

// The generated skin's colours (tools/skingen/webcheck_pictures.cpp).
constexpr uint32_t kHeader = 0xFFEAF3FC;    // pro_bk.png
constexpr uint32_t kRecheck = 0xFF2D7BD6;   // recheck_normal.png
constexpr uint32_t kServe = 0xFFF08A24;     // five_submit_serve_normal.png
constexpr uint32_t kSolve = 0xFF4CAF50;     // five_solve_normal.png
constexpr uint32_t kFaceYellow = 0xFFFFC62E;
constexpr uint32_t kFaceGrey = 0xFFB9C2CC;  // cry_ico.png
constexpr uint32_t kBlockBand = 0xFFE8F0FA; // bk_block.png's heading band

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

constexpr UINT kHostTemplate = 30974;

TEST(WebCheckX11, AFinishedDiagnosisWithItsGradeFaceAndBlocks) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    testing::SignedInEngine engine(env, 3);
    engine.Engine().SetCheckRepeatDelay(0);

    {
        testing::ScreenHost host(kHostTemplate, TFive_Check_DlgWebCheck::kWidth, TFive_Check_DlgWebCheck::kHeight);
        ASSERT_TRUE(host.Created());
        TFive_Check_DlgWebCheck page;
        page.TSet("sitename", (env.BaseUrl().substr(std::strlen("http://")) + "/home/4").c_str());
        tagTDLG_TYPE type;
        type.frame = 1;
        type.child = 1;
        page.SetType(&type);
        ASSERT_TRUE(page.Create(IDD_WEB_CHECK, &host));
        page.MoveWindow(0, 0, TFive_Check_DlgWebCheck::kWidth, TFive_Check_DlgWebCheck::kHeight, TRUE);
        page.ShowWindow(SW_SHOW);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !page.Running(); }, 30000));
        ASSERT_EQ(page.StatusText(), "诊断完成");
        Settle();
        page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        const auto onScreen = [&](CPoint p) {
            page.ClientToScreen(&p);
            return p;
        };
        const CPoint recheck = onScreen(page.MainButton().GetRect().TopLeft() + CPoint(4, 4));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(recheck, kRecheck); }))
            << "the finished diagnosis never reached the screen";
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/website_diagnosis.png";
        const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
        ASSERT_TRUE(shot.captured);
        EXPECT_TRUE(shot.saved) << artefact;
        auto at = [&](CPoint p) { return shot.At(p); };

        EXPECT_PRED2(Near, at(onScreen(CPoint(880, 70))), kHeader);
        EXPECT_PRED2(Near, at(onScreen(page.SeoServiceButton().GetRect().TopLeft() + CPoint(4, 4))), kServe);
        EXPECT_PRED2(Near, at(onScreen(page.SeoPageButton().GetRect().TopLeft() + CPoint(4, 4))), kSolve);
        const bool cry = page.FacePicture() == std::string("cry_ico.png");
        EXPECT_PRED2(Near, at(onScreen(CPoint(130, 126))), cry ? kFaceGrey : kFaceYellow) << page.FacePicture();
        EXPECT_PRED2(Near, at(onScreen(CPoint(80, 192))), kBlockBand);
        // No line of the page's ground runs into the face and "优化指数": left of the face,
        // level with it, the page shows its plain ground.
        const uint32_t ground = at(onScreen(CPoint(84, 100)));
        int ruled = 0;
        for (int y = 100; y < 150; ++y)
            for (int x = 84; x < 104; ++x) ruled += !Near(at(onScreen(CPoint(x, y))), ground);
        EXPECT_EQ(ruled, 0) << "a line crosses the grade's row";
        page.DestroyWindow();
        host.DestroyWindow();
        Settle();
    }
    platform::ui::UnregisterDialogTemplate(kHostTemplate);
}

}  // namespace
}  // namespace promodesk
