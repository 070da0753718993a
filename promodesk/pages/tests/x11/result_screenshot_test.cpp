// On a real X server: the search start page and over it the result list of an account with
// published items, from the real engine against the local services, in the product's generated
// skin: ten rows with their review states, an unread row and each row's address buttons. The
// screen is saved as a test artefact (artifacts/search_result_list.png in the build tree) and
// checked for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/startup.h"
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
constexpr uint32_t kStartPage = 0xFFF4F8FD;     // gb_sub.png
constexpr uint32_t kUnreadRow = 0xFFFFF1C9;     // market/mkt_msg_bg.png
constexpr uint32_t kReadRow = 0xFFFFFFFF;       // the list's white rows
constexpr uint32_t kAddressButton = 0xFF2D7BD6; // btnList_n_normal.png
constexpr uint32_t kHeader = 0xFFE8EEF4;        // market/listCtr_title_bk.png

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

constexpr UINT kHostTemplate = 30972;

TEST(ResultListX11, TenRowsWithStatesAddressesAndAnUnreadRowOverTheStartPage) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    testing::SignedInEngine engine(env, 3);
    services::AddDemoResults(env.Server(), env.Server().Im().UserOfSession(engine.Session()), 0, 70000, 25, 6);

    {
        testing::ScreenHost host(kHostTemplate, 960, 620);
        ASSERT_TRUE(host.Created());
        T1_sem_DlgStartup start;
        ASSERT_TRUE(start.Create(IDD_SEM_STARTUP, &host));
        start.MoveWindow(0, 0, 960, 620, TRUE);
        start.ShowWindow(SW_SHOW);
        start.OpenResults();
        TDlgResult& results = start.Results();
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return !results.Loading() && results.PendingEmpty() && !results.SpinnerRunning(); }, 20000));
        ASSERT_EQ(results.List().GetItemCount(), 10);
        ASSERT_TRUE(results.IsUnread(70024));
        Settle();
        results.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        // Row 0 (70024, unread) and row 1 (70023, read): a point of the title cell's empty right end.
        TDlgListItem& items = results.List().Viewport()->Items();
        const auto rowPoint = [&](int row) {
            const CRect cell = results.List().GetItem(row)->Cell(TDlgResult::COL_TITLE)->Rect();
            CPoint p(cell.right - 6, cell.top + 4);
            items.ClientToScreen(&p);
            return p;
        };
        const CPoint unread = rowPoint(0);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(unread, kUnreadRow); }))
            << "the result list never reached the screen";
        const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/search_result_list.png";
        const auto shot = platform::ui::testing::CaptureScreenArtefact(artefact);
        ASSERT_TRUE(shot.captured);
        EXPECT_TRUE(shot.saved) << artefact;
        auto at = [&](CPoint p) { return shot.At(p); };

        EXPECT_PRED2(Near, at(rowPoint(1)), kReadRow);
        int buttonDots = 0;
        for (int row = 0; row < 10; ++row) {
            TListButton* button = results.List().GetItem(row)->Cell(TDlgResult::COL_ADDRESSES)->Button(0);
            ASSERT_NE(button, nullptr) << row;
            CPoint p = button->GetRect().TopLeft() + CPoint(2, 2);
            items.ClientToScreen(&p);
            buttonDots += Near(at(p), kAddressButton);
        }
        EXPECT_EQ(buttonDots, 10) << "every row shows its first address button";
        CRect list;
        results.List().GetWindowRect(&list);
        EXPECT_PRED2(Near, at(CPoint(list.left + 3, list.top + 3)), kHeader);
        CRect resultRect;
        results.GetWindowRect(&resultRect);
        CRect startRect;
        start.GetWindowRect(&startRect);
        // The start page around the result list: its upper left corner is not covered.
        const CPoint pagePoint(startRect.left + 5, startRect.top + 5);
        ASSERT_FALSE(resultRect.PtInRect(pagePoint));
        EXPECT_PRED2(Near, at(pagePoint), kStartPage);
        start.DestroyWindow();
        host.DestroyWindow();
        Settle();
    }
    platform::ui::UnregisterDialogTemplate(kHostTemplate);
}

}  // namespace
}  // namespace promodesk
