// The tab control through the headless display: tabs, the choice by program and by mouse, the
// parent's veto, and the page area.
#include <gtest/gtest.h>

#include "platform/controls/tabctrl.h"
#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// A tab control with three tabs in a recording parent. Tests send raw messages for choices by
// program and use ClickTab for choices by mouse, since the two differ in what the parent hears.
class TabControl : public ::testing::Test {
protected:
    void SetUp() override {
        hwnd = parent.Child(WC_TABCONTROLA, 0, 0, 0, 300, 200, 7002);
        ASSERT_NE(hwnd, nullptr);
        for (const char* text : {"发布结果", "日志", "统计"}) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(text);
            // The current count is used as the insert index, so each tab lands after the previous
            // one.
            SendMessageA(hwnd, TCM_INSERTITEMA, SendMessageA(hwnd, TCM_GETITEMCOUNT, 0, 0), reinterpret_cast<LPARAM>(&item));
        }
        PumpPending();
        parent.events.clear();
    }
    void ClickTab(int i) {
        RECT r{};
        // A failed assertion here leaves only this helper; the calling test runs on.
        ASSERT_TRUE(SendMessageA(hwnd, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r)));
        hl::Click(hwnd, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
        PumpPending();
    }
    LRESULT Cur() { return SendMessageA(hwnd, TCM_GETCURSEL, 0, 0); }

    platform::testing::HeadlessDisplay display;
    Parent parent{400, 300};
    HWND hwnd = nullptr;
};

TEST_F(TabControl, ChoosesByProgramQuietlyAndByMouseWithNotices) {
    EXPECT_EQ(Cur(), 0) << "the first tab is chosen";
    // The answer is the previously chosen index, 0.
    EXPECT_EQ(SendMessageA(hwnd, TCM_SETCURSEL, 2, 0), 0);
    EXPECT_TRUE(parent.events.empty()) << "a choice by program tells nobody";
    // Index 7 does not exist: the answer is -1 and tab 2 stays chosen.
    EXPECT_EQ(SendMessageA(hwnd, TCM_SETCURSEL, 7, 0), -1);
    EXPECT_EQ(Cur(), 2);
    ClickTab(1);
    EXPECT_EQ(Cur(), 1);
    EXPECT_EQ(parent.Codes(WM_NOTIFY), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
}

TEST_F(TabControl, TheParentMayRefuseTheChange) {
    // A nonzero answer to the first notice stops the change, so the second notice is never sent.
    parent.onNotify = [](NMHDR* h) -> LRESULT { return h->code == TCN_SELCHANGING; };
    ClickTab(2);
    EXPECT_EQ(Cur(), 0);
    EXPECT_EQ(parent.Count(WM_NOTIFY, TCN_SELCHANGE), 0);
}

TEST_F(TabControl, PageAreaAndTextsRoundTrip) {
    RECT page{0, 0, 300, 200};
    SendMessageA(hwnd, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&page));
    RECT tab{};
    SendMessageA(hwnd, TCM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&tab));
    EXPECT_GE(page.top, tab.bottom) << "the page starts below the tabs";
    RECT back = page;
    // TRUE runs the calculation backwards, from page area to the whole control, and should restore
    // the top and right edges that were put in.
    SendMessageA(hwnd, TCM_ADJUSTRECT, TRUE, reinterpret_cast<LPARAM>(&back));
    EXPECT_EQ(back.top, 0);
    EXPECT_EQ(back.right, 300);
    char buf[16] = {};
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = buf;
    item.cchTextMax = sizeof(buf);
    ASSERT_TRUE(SendMessageA(hwnd, TCM_GETITEMA, 1, reinterpret_cast<LPARAM>(&item)));
    EXPECT_STREQ(buf, "日志");
    SendMessageA(hwnd, TCM_DELETEITEM, 0, 0);
    EXPECT_EQ(SendMessageA(hwnd, TCM_GETITEMCOUNT, 0, 0), 2);
    // The chosen tab was the deleted one; index 0 now names the tab that used to be second.
    EXPECT_EQ(Cur(), 0);
}

}  // namespace
