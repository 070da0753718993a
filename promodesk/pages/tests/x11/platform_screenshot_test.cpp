// On a real X server: the trade platform management window from the real engine against the
// local services, in the product's generated skin, with the class tree expanded and a page of
// ten platforms with an account, PR and weight. The screen is saved as a test artefact
// (artifacts/platform_manager.png in the build tree) and checked for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <list>
#include <string>
#include <vector>

#include "outside/services/platform_stand_in.h"
#include "outside/services/product_service.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/platform_mgr.h"
#include "promodesk/plugin/ids.h"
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

// The generated skin's colours (tools/skingen).
constexpr uint32_t kStrip = 0xFFE8F0FA;  // market/t2_plat_firstmask.png
constexpr uint32_t kRow = 0xFFFFFFFF;    // the list's white rows

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

TEST(PlatformManagerX11, TreeExpandedAndAPageOfPlatformsWithAccountsPrAndWeight) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    services::AddDemoPlatforms(env.Server());
    testing::SignedInEngine engine(env, 3);
    // Two trade platforms taken over (pids 5 and 6), one with a stored account.
    const std::list<int> ids{5, 6};
    BSM_AddUserPlatforms(&ids);
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] { return !env.Controls().Requests(services::ProductPath("url_add_mkt_userplatform")).empty(); }, 10000));
    BSM_SetPlatformAccount(5, "zhangwei", "secret");
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] { return !env.Controls().Requests(services::ProductPath("url_mod_bplt_account")).empty(); }, 10000));
    {
        T2_Mgr_Child window;
        ASSERT_TRUE(window.CreateManager(nullptr));
        window.MoveWindow(0, 0, T2_Mgr_Child::kWidth, T2_Mgr_Child::kHeight, TRUE);
        T2_bsm_DlgSync* mgr = window.Manager();
        ASSERT_NE(mgr, nullptr);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return mgr->Classes().size() == 6 && !mgr->Pending(); }, 20000));
        mgr->Tree().SelectItem(mgr->ClassItem(T2_bsm_DlgSync::BRANCH_RESOURCES, 2));
        auto cell = [&](int row, int col) {
            CString text;
            mgr->List().GetItemText(row, col, text);
            return std::string(static_cast<const char*>(text));
        };
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] {
                if (mgr->Pending() || mgr->List().GetItemCount() != 10) return false;
                for (int r = 0; r < 10; ++r)
                    if (cell(r, T2_bsm_DlgSync::COL_PR) == "-" || cell(r, T2_bsm_DlgSync::COL_WEIGHT) == "-") return false;
                return true;
            },
            20000));
        EXPECT_EQ(cell(0, T2_bsm_DlgSync::COL_ACCOUNT), "zhangwei");
        Settle();
        window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        CRect list;
        mgr->List().GetWindowRect(&list);
        const CPoint rowPoint(list.right - 40, list.top + 60);
        const CPoint strip(700, 50);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(strip, kStrip); }, 10000))
            << "the management window never reached the screen";
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/platform_manager.png";
        const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
        ASSERT_TRUE(shot.captured);
        EXPECT_TRUE(shot.saved) << artefact;
        auto at = [&](CPoint p) { return shot.At(p); };
        EXPECT_PRED2(Near, at(rowPoint), kRow);
        // The tree is expanded: both roots and the six classes under each.
        EXPECT_EQ(mgr->Tree().GetCount(), 14u);
        EXPECT_TRUE(mgr->Tree().GetItemState(mgr->Tree().GetRootItem(), TVIS_EXPANDED) & TVIS_EXPANDED);
        window.DestroyWindow();
        Settle();
    }
}

}  // namespace
}  // namespace promodesk
