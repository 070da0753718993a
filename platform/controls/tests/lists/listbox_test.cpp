/*
 * Drives a CListBox bound to a live LISTBOX window and checks two things together: what the list
 * answers, and what its parent hears. A test first calls Make, which creates the child window and
 * subclasses it into the fixture's list object; calls through that object and simulated input then
 * act on the same window. Simulated input is followed by PumpPending before the selection, the top
 * row or the recorded events are read, because the effects of a click or key are expected only
 * after the pump.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

class ListBoxControl : public ::testing::Test {
protected:
    HWND Make(DWORD style) {
        HWND h = parent.Child("LISTBOX", style, 10, 10, 150, 100, 1001);
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(list.SubclassWindow(h));
        return h;
    }
    // Detaches the object while the window still exists: the fixture's members die only after
    // TearDown, the list first and then the parent, which destroys the window.
    void TearDown() override { list.UnsubclassWindow(); }
    // The rectangle reflects the current scroll position, so ask for the row just before clicking
    // it.
    int RowY(int index) {
        RECT r{};
        EXPECT_EQ(list.GetItemRect(index, &r), LB_OKAY);
        return (r.top + r.bottom) / 2;
    }
    // Declared first so that it exists before the parent creates its window and is still there
    // when that window is destroyed.
    platform::testing::HeadlessDisplay display;
    Parent parent;
    CListBox list;
};

TEST_F(ListBoxControl, ContentsAndTheDocumentedErrorAnswers) {
    Make(LBS_NOTIFY);
    EXPECT_EQ(list.AddString("alpha"), 0);
    EXPECT_EQ(list.AddString("中文"), 1);
    EXPECT_EQ(list.InsertString(0, "zero"), 0);
    EXPECT_EQ(list.InsertString(-1, "end"), 3);
    EXPECT_EQ(list.InsertString(9, "x"), LB_ERR);
    EXPECT_EQ(list.GetCount(), 4);
    CString text;
    list.GetText(2, text);
    EXPECT_STREQ(text.GetString(), "中文");
    EXPECT_EQ(list.GetTextLen(2), 4);  // GBK bytes
    EXPECT_EQ(list.GetTextLen(4), LB_ERR);
    EXPECT_EQ(list.FindString(-1, "AL"), 1);
    EXPECT_EQ(list.FindStringExact(-1, "END"), 3);
    EXPECT_EQ(list.FindStringExact(-1, "en"), LB_ERR);
    // The search starts after row 1, passes 中文, end and zero, and reaches alpha last, so the
    // starting row can itself be the match.
    EXPECT_EQ(list.FindString(1, "al"), 1);  // wraps around to the start
    int payload = 7;
    EXPECT_EQ(list.SetItemDataPtr(1, &payload), LB_OKAY);
    EXPECT_EQ(list.GetItemDataPtr(1), &payload);
    EXPECT_EQ(list.SetItemData(8, 1), LB_ERR);
    EXPECT_EQ(list.SetCurSel(2), 2);
    // DeleteString answers the number of rows left. 中文 is selected at row 2; removing row 0 moves
    // it to row 1, and removing row 1 then takes the selected row itself, which leaves no
    // selection.
    EXPECT_EQ(list.DeleteString(0), 3);
    EXPECT_EQ(list.GetCurSel(), 1);  // the selection follows its item
    EXPECT_EQ(list.DeleteString(1), 2);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    EXPECT_EQ(list.DeleteString(5), LB_ERR);
    // LB_ERR is the normal answer when -1 clears the selection.
    EXPECT_EQ(list.SetCurSel(-1), LB_ERR);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    // Programmatic changes do not notify.
    EXPECT_TRUE(parent.events.empty()) << ::testing::PrintToString(parent.events);
}

TEST_F(ListBoxControl, SortedListOrdersWithoutCase) {
    Make(LBS_SORT);
    list.AddString("pear");
    list.AddString("Apple");
    // The answer is the sorted place, between Apple and pear, not the end of the list.
    EXPECT_EQ(list.AddString("banana"), 1);
    CString first;
    list.GetText(0, first);
    EXPECT_STREQ(first.GetString(), "Apple");
}

TEST_F(ListBoxControl, MouseAndKeysSelectAndNotify) {
    HWND h = Make(LBS_NOTIFY | WS_BORDER);
    for (const char* s : {"a", "b", "c", "d"}) list.AddString(s);
    hl::Click(h, 20, RowY(1));
    PumpPending();
    EXPECT_EQ(list.GetCurSel(), 1);
    // The first click also brings the focus, and that is told before the selection change.
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{LBN_SETFOCUS, LBN_SELCHANGE}));
    hl::DoubleClick(h, 20, RowY(2));
    PumpPending();
    EXPECT_EQ(list.GetCurSel(), 2);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_DBLCLK), 1);
    hl::KeyPress(VK_DOWN);
    PumpPending();
    EXPECT_EQ(list.GetCurSel(), 3);
    // Taken with row 3 selected, so the ignored Down adds nothing and Home, from row 3 to row 0,
    // adds exactly one.
    const int changes = parent.Count(WM_COMMAND, LBN_SELCHANGE);
    hl::KeyPress(VK_DOWN);  // at the end: no change, no notification
    hl::KeyPress(VK_HOME);
    PumpPending();
    EXPECT_EQ(list.GetCurSel(), 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), changes + 1);
}

TEST_F(ListBoxControl, WithoutNotifyStyleTheParentHearsNothing) {
    HWND h = Make(0);
    list.AddString("a");
    list.AddString("b");
    hl::Click(h, 20, RowY(1));
    PumpPending();
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, LBN_SELCHANGE), 0);
}

TEST_F(ListBoxControl, LongListScrollsWithItsOwnBar) {
    HWND h = Make(LBS_NOTIFY | WS_VSCROLL);
    for (int i = 0; i < 30; ++i) list.AddString(std::to_string(i).c_str());
    HWND bar = platform::controls::OwnScrollBar(h, SB_VERT);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowVisible(bar));
    list.SetCurSel(29);
    EXPECT_GT(list.GetTopIndex(), 0);
    RECT br{};
    GetClientRect(bar, &br);
    hl::Click(bar, 5, 3);  // the up arrow
    PumpPending();
    // Read after the up arrow has moved the view, so that the down arrow has a row to scroll back.
    const int top = list.GetTopIndex();
    hl::Click(bar, 5, br.bottom - 3);
    PumpPending();
    EXPECT_EQ(list.GetTopIndex(), top + 1);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), top + 1);
    // Items and the bar do not overlap: the item area ends where the bar starts.
    RECT item{};
    list.GetItemRect(list.GetTopIndex(), &item);
    RECT barInList = br;
    // Two points are the two corners of the rectangle; both rectangles are then in the list's
    // client coordinates.
    MapWindowPoints(bar, h, reinterpret_cast<POINT*>(&barInList), 2);
    EXPECT_LE(item.right, barInList.left);
}

}  // namespace
