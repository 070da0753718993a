// Handlers that delete items or destroy windows while a control is notifying, and the combo
// box's drop-down list when its owner goes, the focus leaves or the pointer is taken away.
#include <cstring>
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Event;
using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// Starts each test with the list already open and the record empty, so the codes compared are
// those caused by closing. The opening goes through a real click, which also gives the combo box
// the focus and the list the pointer.
class DropDown : public ::testing::Test {
protected:
    void SetUp() override {
        combo = parent.Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 20, 20, 120, 100, 4040);
        ASSERT_NE(combo, nullptr);
        for (const char* s : {"分类平台信息", "B2B商贸平台", "博客平台", "论坛平台"})
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
        ASSERT_TRUE(GetComboBoxInfo(combo, &info));
        list = info.hwndList;
        hl::Click(combo, 30, 8);
        PumpPending();
        // Stops the setup if the list did not open; the closing tests would mean nothing without
        // it.
        ASSERT_TRUE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
        parent.events.clear();
    }
    int RowY(int index) { return lists_test::ListRowY(list, index); }
    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND combo = nullptr;
    HWND list = nullptr;
};

// Whichever notification of a choice closes the page, the list and the combo box go quietly.
TEST_F(DropDown, HandlerOfAnyChoiceNotificationMayDestroyThePage) {
    // These are the three codes sent for a choice, in order. Destroying at CBN_SELENDOK means that
    // the control is gone before it would send the other two.
    for (UINT code : {CBN_SELENDOK, CBN_SELCHANGE, CBN_CLOSEUP}) {
        SCOPED_TRACE(code);
        // A new page for each code, because the handler destroys it.
        Parent page;
        HWND c = page.Child("COMBOBOX", CBS_DROPDOWNLIST | WS_VSCROLL, 20, 20, 120, 100, 4040);
        SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("女"));
        SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("男"));
        COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
        GetComboBoxInfo(c, &info);
        // The handle is taken while the combo box exists, as it cannot be asked for its list
        // afterwards.
        HWND l = info.hwndList;
        page.onCommand = [&](const Event& e) {
            // CBN_SETFOCUS and CBN_DROPDOWN do not match any tested code, so the page survives the
            // opening click.
            if (e.code == code) DestroyWindow(page.hwnd);
        };
        hl::Click(c, 30, 8);
        PumpPending();
        // Nothing was selected before, so picking row 1 is a real change and CBN_SELCHANGE is
        // sent.
        hl::Click(l, 10, lists_test::ListRowY(l, 1));
        PumpPending();
        EXPECT_FALSE(IsWindow(page.hwnd));
        EXPECT_FALSE(IsWindow(c));
        EXPECT_FALSE(IsWindow(l));
        // A list destroyed while it holds the pointer must not leave the capture on a dead window.
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(DropDown, OwnerDestroyedWhileOpenTakesTheListWithIt) {
    // The combo box goes as a child of this window, and the open list has to follow it and give up
    // the pointer.
    DestroyWindow(parent.hwnd);
    PumpPending();
    EXPECT_FALSE(IsWindow(combo));
    EXPECT_FALSE(IsWindow(list));
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DropDown, FocusLeavingCancelsTheList) {
    HWND other = parent.Child("LISTBOX", 0, 200, 20, 100, 100, 7);
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    // Clears the record again so that the comparison below covers just the move of the focus.
    parent.events.clear();
    SetFocus(other);
    PumpPending();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    EXPECT_NE(GetCapture(), list);
    // The list is cancelled and closed before the loss of focus is reported, so a CBN_KILLFOCUS
    // handler finds the combo box closed.
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP, CBN_KILLFOCUS}));
}

TEST_F(DropDown, PointerTakenByAnotherWindowCancelsTheList) {
    HWND other = parent.Child("LISTBOX", 0, 200, 20, 100, 100, 7);
    SetCapture(other);
    PumpPending();
    EXPECT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_FALSE(IsWindowVisible(list));
    // No CBN_KILLFOCUS here: taking the pointer does not move the focus.
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
    EXPECT_EQ(GetCapture(), other);  // the cancel leaves the new holder alone
    // The test took the pointer itself, so it gives it back before the windows are destroyed.
    ReleaseCapture();
}

// Closing gives up the capture, and losing the capture is itself a reason to cancel, as the test
// above shows. The control must tell the two apart, or Escape would send CBN_SELENDCANCEL twice.
TEST_F(DropDown, ClosingReleasesThePointerWithoutASecondCancel) {
    hl::KeyPress(VK_ESCAPE);
    PumpPending();
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(parent.Codes(WM_COMMAND), (std::vector<UINT>{CBN_SELENDCANCEL, CBN_CLOSEUP}));
}

// A page binds its own object to a drop-down combo box's edit field after the combo box
// subclassed it; destroying the combo box must still let that object see the field go.
TEST(DropDownField, ObjectBoundToTheFieldIsDetachedWhenTheComboBoxGoes) {
    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND combo = parent.Child("COMBOBOX", CBS_DROPDOWN, 10, 10, 120, 100, 4040);
    COMBOBOXINFO info{sizeof(COMBOBOXINFO), {}, {}, 0, nullptr, nullptr, nullptr};
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    CWnd field;
    // This puts a second subclass on top of the combo box's own, so messages pass through the
    // object first and must still go on to the combo box.
    ASSERT_TRUE(field.SubclassWindow(info.hwndItem));
    SetFocus(info.hwndItem);
    hl::Type("网址");
    PumpPending();
    EXPECT_GE(parent.Count(WM_COMMAND, CBN_EDITCHANGE), 1);  // still routed through the combo box
    DestroyWindow(combo);
    EXPECT_FALSE(IsWindow(info.hwndItem));
    // The object lets go of its handle when it sees the window's last message, so a null handle
    // proves that the message reached it.
    EXPECT_EQ(field.m_hWnd, nullptr);
    // The handle map must forget the window too; handle values can be reused, and a stale entry
    // would tie a new window to this object.
    EXPECT_EQ(CWnd::FromHandlePermanent(info.hwndItem), nullptr);
}

// The list box: a double click or a selection change whose handler empties or destroys it.
TEST(ListBoxHandlers, MayEmptyOrDestroyTheListInsideTheirNotification) {
    // Runs four combinations, two notifications by two actions, each with its own parent and list.
    platform::testing::HeadlessDisplay display;
    for (UINT code : {static_cast<UINT>(LBN_SELCHANGE), static_cast<UINT>(LBN_DBLCLK)}) {
        for (bool destroy : {false, true}) {
            SCOPED_TRACE(std::to_string(code) + (destroy ? " destroy" : " empty"));
            Parent parent;
            HWND list = parent.Child("LISTBOX", LBS_NOTIFY, 10, 10, 150, 100, 1001);
            for (const char* s : {"一", "二", "三"}) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            parent.onCommand = [&](const Event& e) {
                // Acts on the code under test alone; the other notifications of the same double
                // click pass by.
                if (e.code != code) return;
                if (destroy) DestroyWindow(list);
                else SendMessageA(list, LB_RESETCONTENT, 0, 0);
            };
            // The first click selects row 1 and sends LBN_SELCHANGE, so in that case the second
            // click already meets an empty list or no window at all.
            hl::DoubleClick(list, 10, lists_test::ListRowY(list, 1));
            PumpPending();
            EXPECT_EQ(IsWindow(list), destroy ? FALSE : TRUE);
            if (!destroy) {
                EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
                EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
            }
            // The press may have taken the pointer before the handler ran, and it must be released
            // even when the list is gone.
            EXPECT_NE(GetCapture(), list);
        }
    }
}

// The tree: TVN_SELCHANGED handlers that delete every item or destroy the tree, by mouse, by
// keys and by message.
TEST(TreeViewHandlers, SelChangedMayDeleteEverythingOrDestroyTheTree) {
    platform::testing::HeadlessDisplay display;
    // Three ways to move the selection, each of which has to survive the handler on its own.
    enum How { kMouse, kKey, kMessage };
    for (How how : {kMouse, kKey, kMessage}) {
        for (bool destroy : {false, true}) {
            SCOPED_TRACE(std::to_string(how) + (destroy ? " destroy" : " delete all"));
            Parent parent;
            // With TVS_SINGLEEXPAND a selection change also expands the new item and collapses the
            // old one, so the tree has work left on items that the handler may have deleted.
            HWND tree = parent.Child(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_LINESATROOT | TVS_SINGLEEXPAND, 0, 0, 200, 200, 6049);
            auto add = [&](const char* text, HTREEITEM under) {
                TVINSERTSTRUCTA ins{};
                ins.hParent = under;
                ins.hInsertAfter = TVI_LAST;
                ins.item.mask = TVIF_TEXT;
                // The structure wants a writable pointer, but an insertion just reads the text.
                ins.item.pszText = const_cast<char*>(text);
                return reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
            };
            HTREEITEM friends = add("我的好友", TVI_ROOT);
            add("同学", friends);
            HTREEITEM second = add("陌生人", TVI_ROOT);
            // Selects the first item before the handler is installed; otherwise this change would
            // already empty or destroy the tree.
            SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(friends));
            parent.onNotify = [&](NMHDR* header) -> LRESULT {
                // Zero is also the answer that lets a pending change go ahead, so TVN_SELCHANGING
                // does not block the selection.
                if (header->code != TVN_SELCHANGED) return 0;
                if (destroy) DestroyWindow(tree);
                else SendMessageA(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
                return 0;
            };
            if (how == kMouse) {
                RECT r{};
                std::memcpy(&r, &second, sizeof second);  // the item goes in, its rectangle comes out
                // TRUE asks for the rectangle of the text alone, so a point three pixels inside it
                // hits the label and not the button or the lines.
                SendMessageA(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&r));
                hl::Click(tree, r.left + 3, (r.top + r.bottom) / 2);
            } else if (how == kKey) {
                SetFocus(tree);
                // End goes to the last visible item, which is the second root item whether or not
                // the first one is expanded.
                hl::KeyPress(VK_END);
            } else {
                SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(second));
            }
            PumpPending();
            EXPECT_EQ(IsWindow(tree), destroy ? FALSE : TRUE);
            // The tree can be questioned only if it still exists; the caret must then be null and
            // not point to a deleted item.
            if (!destroy) {
                EXPECT_EQ(SendMessageA(tree, TVM_GETCOUNT, 0, 0), 0);
                EXPECT_EQ(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0), 0);
            }
        }
    }
}

}  // namespace
