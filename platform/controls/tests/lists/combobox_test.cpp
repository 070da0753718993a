/*
 * Drives a COMBOBOX window through a subclassed CComboBox on a headless display and checks both
 * its state and what its parent hears. Make has to run first in a test: it creates the control
 * with four entries, looks up the list and field windows, which are null until then, and clears
 * the recorded events. Tests then inject mouse and keyboard input, call PumpPending so that it is
 * handled, and compare the selection, the dropped state and the order of notification codes.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/edit.h"
#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

class ComboBoxControl : public ::testing::Test {
protected:
    HWND Make(DWORD kind) {
        HWND h = parent.Child("COMBOBOX", kind | WS_VSCROLL | WS_TABSTOP, 20, 20, 120, 100, 4040);
        EXPECT_NE(h, nullptr);
        EXPECT_TRUE(combo.SubclassWindow(h));
        for (const char* s : {"分类平台信息", "B2B商贸平台", "博客平台", "论坛平台"}) combo.AddString(s);
        // The structure's size goes in first, since GetComboBoxInfo requires it.
        COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
        EXPECT_TRUE(combo.GetComboBoxInfo(&info));
        list = info.hwndList;
        item = info.hwndItem;
        PumpPending();
        // Creation and filling may leave events behind; clearing them lets a test compare the
        // complete record from here on.
        parent.events.clear();
        return h;
    }
    // Members are destroyed in reverse order, combo before parent, so the object must let go of
    // the window here while the window still exists.
    void TearDown() override { combo.UnsubclassWindow(); }
    int RowY(int index) { return lists_test::ListRowY(list, index); }
    // Declared first so that it is destroyed last, after the windows that live on it.
    platform::testing::HeadlessDisplay display;
    Parent parent;
    CComboBox combo;
    HWND list = nullptr;
    HWND item = nullptr;
};

TEST_F(ComboBoxControl, KeepsTheFieldHeightAndSelectsByIndex) {
    HWND h = Make(CBS_DROPDOWNLIST);
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_LT(r.bottom - r.top, 40);  // the created height was the field and its list
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.SetCurSel(1), 1);
    CString text;
    combo.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "B2B商贸平台");
    // An index past the end clears the selection, as documented.
    EXPECT_EQ(combo.SetCurSel(4), CB_ERR);
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    EXPECT_EQ(combo.FindStringExact(-1, "博客平台"), 2);
    // The length is in bytes: four double-byte characters make 8.
    EXPECT_EQ(combo.GetLBTextLen(2), 8);
    EXPECT_EQ(combo.GetLBTextLen(9), CB_ERR);
    // The value needs 48 bits; storage cut to 32 would give back 0xFACECAFE.
    combo.SetItemData(3, 0xFEEDFACECAFEull);
    EXPECT_EQ(combo.GetItemData(3), 0xFEEDFACECAFEull);
    EXPECT_EQ(combo.LimitText(8), CB_ERR);  // no edit field to limit
    // Selecting through the API is silent: the two SetCurSel calls above must not reach the parent
    // as CBN_SELCHANGE.
    EXPECT_TRUE(parent.events.empty()) << ::testing::PrintToString(parent.events);
}

TEST_F(ComboBoxControl, DropDownListOpensChoosesAndCloses) {
    HWND h = Make(CBS_DROPDOWNLIST);
    hl::Click(h, 30, 8);
    PumpPending();
    EXPECT_TRUE(combo.GetDroppedState());
    EXPECT_TRUE(IsWindowVisible(list));
    EXPECT_NE(GetWindowLongPtrA(list, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    // The click first brings the focus and then opens the list, and the parent hears of them in
    // that order.
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN}));
    RECT lr{}, cr{};
    GetWindowRect(list, &lr);
    GetWindowRect(h, &cr);
    EXPECT_EQ(lr.top, cr.bottom);
    EXPECT_EQ(GetFocus(), h);  // the list never takes the focus

    hl::MoveMouse(list, 20, RowY(2));
    hl::Click(list, 20, RowY(2));
    PumpPending();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_EQ(combo.GetCurSel(), 2);
    // The record still holds the two opening codes. The choice adds its acceptance, the changed
    // selection and the closing, in this order.
    EXPECT_EQ(parent.Codes(WM_COMMAND),
              (std::vector<UINT>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELENDOK, CBN_SELCHANGE, CBN_CLOSEUP}));
    // The list is a window of its own, but the parent must see the combo box as the sender.
    for (const auto& e : parent.events) EXPECT_EQ(e.from, h);
}

TEST_F(ComboBoxControl, EscapeAndClicksElsewhereCancel) {
    HWND h = Make(CBS_DROPDOWNLIST);
    combo.SetCurSel(0);
    hl::Click(h, 30, 8);
    hl::MoveMouse(list, 20, RowY(3));  // hovering highlights without choosing
    PumpPending();
    hl::KeyPress(VK_ESCAPE);
    PumpPending();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 0);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_SELENDCANCEL), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_SELCHANGE), 0);

    hl::Click(h, 30, 8);
    PumpPending();
    ASSERT_TRUE(combo.GetDroppedState());
    // The combo box starts at 20,20 and is 120 wide, so this point lies outside it and its list.
    hl::Click(parent.hwnd, 300, 250);
    PumpPending();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 0);
    // The record was not cleared in between: one close-up comes from Escape and one from the click
    // outside.
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_CLOSEUP), 2);
}

TEST_F(ComboBoxControl, KeysWalkTheClosedListAndOpenIt) {
    HWND h = Make(CBS_DROPDOWNLIST);
    SetFocus(h);
    // With nothing selected the index is -1, so two presses go to 0 and then 1, with one
    // CBN_SELCHANGE for each step.
    hl::KeyPress(VK_DOWN);
    hl::KeyPress(VK_DOWN);
    PumpPending();
    EXPECT_EQ(combo.GetCurSel(), 1);
    EXPECT_EQ(parent.Count(WM_COMMAND, CBN_SELCHANGE), 2);
    hl::KeyPress(VK_F4);
    PumpPending();
    EXPECT_TRUE(combo.GetDroppedState());
    // In the open list Down moves the highlight from 1 to 2, and Return accepts it.
    hl::KeyPress(VK_DOWN);
    hl::KeyPress(VK_RETURN);
    PumpPending();
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.GetCurSel(), 2);
}

TEST_F(ComboBoxControl, EditableFieldTypingLeavesNoEntryChosen) {
    HWND h = Make(CBS_DROPDOWN);
    ASSERT_NE(item, h);  // the edit field
    combo.SetCurSel(1);
    CString text;
    combo.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "B2B商贸平台");
    // Setting the field is no edit change.
    EXPECT_TRUE(parent.events.empty()) << ::testing::PrintToString(parent.events);
    EXPECT_TRUE(combo.LimitText(16));
    SetFocus(h);
    EXPECT_EQ(GetFocus(), item);
    // Selects the whole text so that typing replaces the old entry instead of adding to it.
    SendMessageA(item, EM_SETSEL, 0, -1);
    hl::Type("自定义");
    PumpPending();
    EXPECT_EQ(combo.GetCurSel(), CB_ERR);
    // A lower bound, because the number of edit changes for three typed characters is not fixed
    // here.
    EXPECT_GE(parent.Count(WM_COMMAND, CBN_EDITCHANGE), 1);
    combo.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "自定义");

    // The button opens the list; a choice puts its text into the field.
    COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
    combo.GetComboBoxInfo(&info);
    // The press must land on the button, since the rest of the control is covered by the edit
    // field.
    hl::Click(h, info.rcButton.left + 3, 8);
    PumpPending();
    ASSERT_TRUE(combo.GetDroppedState());
    hl::Click(list, 20, RowY(3));
    PumpPending();
    EXPECT_EQ(combo.GetCurSel(), 3);
    combo.GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "论坛平台");
}

TEST_F(ComboBoxControl, LongListScrollsInsideTheDropDown) {
    HWND h = Make(CBS_DROPDOWNLIST);
    // With the four from Make this gives 44 entries, more than the list can show at once.
    for (int i = 0; i < 40; ++i) combo.AddString(std::to_string(i).c_str());
    hl::Click(h, 30, 8);
    PumpPending();
    HWND bar = platform::controls::OwnScrollBar(list, SB_VERT);
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(IsWindowVisible(bar));
    RECT br{};
    GetClientRect(bar, &br);
    // Three pixels above the bottom edge is on the bar's lower arrow, so one click scrolls by one
    // line and the top index goes from 0 to 1.
    POINT down{5, br.bottom - 3};
    MapWindowPoints(bar, list, &down, 1);
    hl::Click(list, down.x, down.y);  // the list holds the pointer; the press reaches its bar
    PumpPending();
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_TRUE(combo.GetDroppedState());  // scrolling is no choice
    EXPECT_EQ(GetCapture(), list);
    hl::KeyPress(VK_ESCAPE);
    PumpPending();
    EXPECT_FALSE(combo.GetDroppedState());
}

}  // namespace
