// On a real X server, in the product's generated skin, with the real engine against the local
// services: the micro-blog result window with a page of posts, then the news release window with
// a typed release. Each screen is saved as a test artefact (artifacts/brand_result_list.png,
// artifacts/news_release.png in the build tree) and checked for its main colours.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/tests_x11/screen_colours.h"
#include "platform/ui/tests_x11/screen_png.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/brand_result.h"
#include "promodesk/pages/news_release.h"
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
constexpr uint32_t kTitleBand = 0xFF2D7BD6;     // the title bands
// Same value as plain white, so a match shows a row's ground only because the point read lies in a
// cell and clear of its text.
constexpr uint32_t kRow = 0xFFFFFFFF;           // the list's rows
constexpr uint32_t kHeader = 0xFFE8F0FA;        // market/list_ctrl_title_bk.png
// Equal to kTitleBand, so the place of the point read, not the colour alone, tells the button from
// the title band.
constexpr uint32_t kReleaseButton = 0xFF2D7BD6; // market/t3_bt_release_Mb_normal.png

using platform::ui::testing::Near;
using platform::ui::testing::ScreenShows;
using platform::ui::testing::Settle;

// Takes the screen from its origin (0, 0), so a pixel's place in the returned vector follows from
// its screen coordinates. The same pixels are written to the file and handed back, so the saved
// picture is what the colour checks read.
std::vector<uint32_t> SaveScreen(const char* name) {
    const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    std::vector<uint32_t> shot;
    EXPECT_TRUE(platform::ui::CaptureScreen(RECT{0, 0, screen.cx, screen.cy}, shot));
    const std::string artefact = std::string(SUITE_ARTIFACTS_DIR) + "/" + name;
    EXPECT_TRUE(platform::ui::testing::SaveScreenPng(shot, screen.cx, screen.cy, artefact)) << artefact;
    return shot;
}

// The pixels lie row after row, one screen width to a row. On a screen 1280 wide the point (450,
// 8) is element 8 * 1280 + 450 = 10690. The point must be in screen coordinates and on the screen,
// not in a window's client coordinates.
uint32_t At(const std::vector<uint32_t>& shot, CPoint p) {
    return shot[static_cast<size_t>(p.y) * GetSystemMetrics(SM_CXSCREEN) + p.x];
}

// Guards g_lists, which the engine's callback fills and the test's wait loop empties.
std::mutex g_listLock;
std::vector<MKT_EVENT_VALUE> g_lists;

// Only stores the value and touches no window; the wait loop passes it to the page later. Events
// of other modules and other kinds are dropped, and the last argument, given at registration, is
// not used.
void CALLBACK RecordMbList(int module, int event, MKT_EVENT_VALUE value, LONG_PTR) {
    std::lock_guard<std::mutex> guard(g_listLock);
    if (module == MKT_MODULE_WEIBO && event == MKT_EV_LIST) g_lists.push_back(value);
}

// Each window lives in a block of its own and is destroyed before the next one is made, so the
// first cannot cover the second when the screen is read.
TEST(BrandPagesX11, AResultPageAndTheNewsReleaseWindow) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;

    testing::PageScreenBed bed;
    ASSERT_TRUE(bed.SkinsDrawn());
    testing::EngineEnvironment& env = bed.env;
    for (const char* name : {"emptymd.html", "clear.html"})
        std::ofstream(env.Folder().File(name), std::ios::binary) << "<html><body></body></html>";
    testing::SignedInEngine engine(env, 3);
    services::AddDemoWeibos(env.Server(), env.Server().Im().UserOfSession(engine.Session()), 80000, 12, 2);
    {
        TDlgMbResult results;
        tagTDLG_TYPE type{};
        type.round = 1;
        type.move = 1;
        type.frame = 1;
        results.SetType(&type);
        results.SetSizeBand(2, 2, 2, 2);
        ASSERT_TRUE(results.Create(IDD_BRAND_RESULT, CWnd::GetDesktopWindow()));
        results.ShowWindow(SW_SHOWNORMAL);
        results.SetWindowPos(nullptr, 0, 0, TDlgBrandResultBase::kWidth, TDlgBrandResultBase::kHeight, SWP_NOZORDER);
        MkCenter(results.m_hWnd);
        // The list events as the panel hands them on (the page is filled on the UI thread).
        MKT_SetEventCallback(&RecordMbList, reinterpret_cast<LONG_PTR>(&results));
        // Asked for after the callback is set, so the list event of this page cannot be missed.
        results.RequestPage(0, 10);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            std::vector<MKT_EVENT_VALUE> lists;
            {
                std::lock_guard<std::mutex> guard(g_listLock);
                // Swapped out under the lock and handled after it is released, so the callback is
                // not held up while the page fills its rows. An event that comes meanwhile is
                // taken on the next turn of the wait.
                lists.swap(g_lists);
            }
            for (MKT_EVENT_VALUE value : lists) results.OnListArrived(value);
            // Ten rows are the full page asked for, and an enabled next button means the page has
            // also worked out that more posts follow.
            return results.List().GetItemCount() == 10 &&
                   results.CaptionCtrl(TDlgBrandResultBase::CAP_NEXT).IsEnable();
        }, 20000));
        // Taken off with the same pointer it was set with, while the window that pointer names
        // still exists.
        MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(&results));
        Settle();
        results.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

        TDlgListItem& items = results.List().Viewport()->Items();
        // The cell's rectangle is relative to the items window, hence that window's ClientToScreen
        // below. The point is near the upper right corner, away from the start of the text: a cell
        // with right 300 and top 40 gives (294, 44).
        const CRect cell = results.List().GetItem(1)->Cell(1)->Rect();
        CPoint rowPoint(cell.right - 6, cell.top + 4);
        items.ClientToScreen(&rowPoint);
        // A finished redraw does not mean the X server shows it yet, so the shot waits until the
        // pixel has the row's colour.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(rowPoint, kRow); }))
            << "the result window never reached the screen";
        const auto shot = SaveScreen("brand_result_list.png");
        CRect window;
        results.GetWindowRect(&window);
        EXPECT_PRED2(Near, At(shot, CPoint(window.left + 450, window.top + 8)), kTitleBand);
        CRect list;
        results.List().GetWindowRect(&list);
        EXPECT_PRED2(Near, At(shot, CPoint(list.left + 3, list.top + 3)), kHeader);
        results.DestroyWindow();
        Settle();
    }
    {
        T_DlgRel release;
        tagTDLG_TYPE type{};
        type.resize = 1;
        type.move = 1;
        type.frame = 1;
        release.SetType(&type);
        ASSERT_TRUE(release.Create(IDD_NEWS_RELEASE, CWnd::GetDesktopWindow()));
        // SWP_NOMOVE makes the two zeros count for nothing: only the size is set here, and
        // MkCenter places the window before it is shown.
        release.SetWindowPos(nullptr, 0, 0, T_DlgRel::kWidth, T_DlgRel::kHeight, SWP_NOMOVE | SWP_NOZORDER);
        MkCenter(release.m_hWnd);
        release.ShowWindow(SW_SHOW);
        // The editor gets ready while messages are pumped, so the release's HTML is set only after
        // design mode is on.
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return release.Editor().editor.IsDesignMode() == 1; }, 20000));
        release.TitleEdit().SetWindowText("新品发布会在深圳举行");
        release.KeywordEdit().SetWindowText("新品；发布会");
        release.Editor().editor.SetDocumentHTML("<p>华信电子新品发布会今日在深圳举行。</p>");
        Settle();
        release.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        // Four pixels in from the corner, on the button's ground; the rectangle is in the window's
        // client coordinates until ClientToScreen.
        CPoint button = release.ReleaseRect().TopLeft() + CPoint(4, 4);
        release.ClientToScreen(&button);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenShows(button, kReleaseButton); }))
            << "the release window never reached the screen";
        const auto shot = SaveScreen("news_release.png");
        CRect window;
        release.GetWindowRect(&window);
        EXPECT_PRED2(Near, At(shot, CPoint(window.left + 300, window.top + 10)), kTitleBand);
        release.DestroyWindow();
        Settle();
    }
}

}  // namespace
}  // namespace promodesk
