/*
 * Checks that control notifications reach message map handlers with the right control object, and
 * that a handler can pass scrolling on to the control's own code. Each test creates a popup window
 * with child controls on a headless display, then drives them by simulated input or a sent
 * message. Simulated input is followed by PumpPending before the test looks at what the handlers
 * recorded.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/afxctrls.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"

namespace {

using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// A framework window whose map takes the scroll bar's and the combo box's messages.
class Host : public CWnd {
public:
    CScrollBar bar;
    CComboBox combo;
    struct Scroll {
        UINT code;
        UINT pos;
        // The object the handler was given; the test expects the address of the bar member itself,
        // not of a temporary wrapper.
        CScrollBar* from;
    };
    std::vector<Scroll> scrolls;
    int selChanges = 0;

    void OnVScroll(UINT code, UINT pos, CScrollBar* from) { scrolls.push_back({code, pos, from}); }
    void OnTypeChange() { ++selChanges; }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CWnd)
    ON_WM_VSCROLL()
    ON_CBN_SELCHANGE(4040, OnTypeChange)
END_MESSAGE_MAP()

TEST(ListWrappers, MapEntriesReachTheHandlersWithTheControlObjects) {
    // Declared first, so that it outlives the windows made on it.
    platform::testing::HeadlessDisplay display;
    Host host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ASSERT_TRUE(host.bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 17, 150), &host, 9000));
    // The id has to match the ON_CBN_SELCHANGE entry, or OnTypeChange is not called.
    ASSERT_TRUE(host.combo.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(40, 10, 160, 120), &host, 4040));
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 99, 10, 0, 0};
    host.bar.SetScrollInfo(&si);
    // The last position that still shows a full page: 99 - (10 - 1) = 90.
    EXPECT_EQ(host.bar.GetScrollLimit(), 90);
    // 95 is past that limit, so the position stops at 90, while the range itself still ends at 99.
    host.bar.SetScrollPos(95);
    EXPECT_EQ(host.bar.GetScrollPos(), 90);
    int lo = -1, hi = -1;
    host.bar.GetScrollRange(&lo, &hi);
    EXPECT_EQ(hi, 99);
    // The bar is 17 by 150, so (8, 145) falls on the arrow button at its lower end. One click
    // gives a line down and then the end of scrolling.
    hl::Click(host.bar.m_hWnd, 8, 145);
    PumpPending();
    ASSERT_EQ(host.scrolls.size(), 2u);
    EXPECT_EQ(host.scrolls[0].code, static_cast<UINT>(SB_LINEDOWN));
    EXPECT_EQ(host.scrolls[0].from, &host.bar);
    EXPECT_EQ(host.scrolls[1].code, static_cast<UINT>(SB_ENDSCROLL));

    host.combo.AddString("女");
    host.combo.AddString("男");
    host.combo.SetFocus();
    // Nothing is selected yet, so Down picks the first entry, and the change is reported once.
    hl::KeyPress(VK_DOWN);
    PumpPending();
    EXPECT_EQ(host.selChanges, 1);
    CString text;
    host.combo.GetLBText(host.combo.GetCurSel(), text);
    EXPECT_STREQ(text.GetString(), "女");
    host.DestroyWindow();
}

// A tree whose own map takes WM_VSCROLL and passes it on: the base's handler scrolls it.
class ScrollWatchingTree : public CTreeCtrl {
public:
    int seen = 0;
    void OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
        ++seen;
        // Without this call the message would be counted but the tree would not scroll.
        CTreeCtrl::OnVScroll(code, pos, bar);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ScrollWatchingTree, CTreeCtrl)
    ON_WM_VSCROLL()
END_MESSAGE_MAP()

TEST(ListWrappers, DefaultScrollHandlerRunsTheControlsOwnScrolling) {
    platform::testing::HeadlessDisplay display;
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr));
    ScrollWatchingTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 100), &host, 6008));
    // Thirty rows are more than a tree 100 pixels high can show, so there is room to scroll.
    for (int i = 0; i < 30; ++i) tree.InsertItem(std::to_string(i).c_str());
    HTREEITEM first = tree.GetFirstVisibleItem();
    // SendMessage returns after the handler has run, so no pumping is needed here.
    tree.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(tree.seen, 1);
    // One line down puts the second item, the next sibling of the old first one, at the top.
    EXPECT_EQ(tree.GetFirstVisibleItem(), tree.GetNextSiblingItem(first));
    // Takes the tree's window down with its parent while both C++ objects still exist.
    host.DestroyWindow();
}

}  // namespace
