// The report list view through the headless display: rows with sub-items, check boxes, single
// and multiple selection by mouse, the notifications the parent acts on, and GBK texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/listview.h"
#include "platform/ui/input.h"
#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// Fixture for a report list with two columns, 120 and 150 wide, and four rows. A test must call
// Make before any other helper, since they all send to hwnd. Rows carry 100 plus their index as
// lParam, so a test can tell which row a message speaks of even after rows have moved.
class ListView : public ::testing::Test {
protected:
    void Make(DWORD style, DWORD exStyle) {
        hwnd = parent.Child(WC_LISTVIEWA, LVS_REPORT | style, 0, 0, 300, 200, 7001);
        ASSERT_NE(hwnd, nullptr);
        // The first argument is the mask and the second the values; passing the same bits to both
        // switches these styles on and leaves the others alone.
        SendMessageA(hwnd, LVM_SETEXTENDEDLISTVIEWSTYLE, exStyle, exStyle);
        AddColumn(0, "站点", 120);
        AddColumn(1, "状态", 150);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "站点" + std::to_string(i);
            LVITEMA item{};
            item.mask = LVIF_TEXT | LVIF_PARAM;
            item.iItem = i;
            item.pszText = const_cast<char*>(name.c_str());
            item.lParam = 100 + i;
            ASSERT_EQ(SendMessageA(hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), i);
            SetText(i, 1, "等待");
        }
        // Filling the list may itself notify the parent. Pumping first and clearing afterwards
        // lets the tests count from zero.
        PumpPending();
        parent.events.clear();
    }
    void AddColumn(int at, const char* text, int width) {
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = const_cast<char*>(text);
        col.cx = width;
        SendMessageA(hwnd, LVM_INSERTCOLUMNA, at, reinterpret_cast<LPARAM>(&col));
    }
    // The row travels in the message's wParam, so iItem stays unset; only the column is read from
    // the structure.
    void SetText(int row, int sub, const char* text) {
        LVITEMA item{};
        item.iSubItem = sub;
        item.pszText = const_cast<char*>(text);
        SendMessageA(hwnd, LVM_SETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
    }
    // Reads a cell through a buffer of 64 bytes, so size must not exceed 64. It counts the
    // terminating zero. The buffer starts zeroed, so a cell for which nothing is written comes
    // back as an empty string.
    std::string Text(int row, int sub, int size = 64) {
        char buf[64] = {};
        LVITEMA item{};
        item.iSubItem = sub;
        item.pszText = buf;
        item.cchTextMax = size;
        SendMessageA(hwnd, LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return buf;
    }
    UINT State(int row, UINT mask) { return static_cast<UINT>(SendMessageA(hwnd, LVM_GETITEMSTATE, row, mask)); }
    // LVM_GETITEMRECT reads the wanted part from r.left before it overwrites the rectangle; the
    // zero there is LVIR_BOUNDS, the whole row. The caller picks x, which decides whether the
    // check box or a certain column is hit.
    POINT RowPoint(int row, int x) {
        RECT r{};
        SendMessageA(hwnd, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
        return {x, (r.top + r.bottom) / 2};
    }
    // The modifier goes down before the click and comes up after it, so that it counts as held
    // during the press.
    void ClickRow(int row, int x, UINT key = 0) {
        const POINT p = RowPoint(row, x);
        if (key) hl::KeyDown(key);
        hl::Click(hwnd, p.x, p.y);
        if (key) hl::KeyUp(key);
        PumpPending();
    }
    std::vector<int> Selected() {
        std::vector<int> rows;
        // Each search begins after the row passed in. Starting from -1 therefore includes row 0,
        // and the answer -1 ends the loop, so the rows come out in ascending order.
        for (int i = -1; (i = static_cast<int>(SendMessageA(hwnd, LVM_GETNEXTITEM, i, LVNI_SELECTED))) >= 0;)
            rows.push_back(i);
        return rows;
    }

    platform::testing::HeadlessDisplay display;
    // Larger than the 300 by 200 list, which leaves a strip beside and below it where the pointer
    // can rest outside the list.
    Parent parent{400, 300};
    // Destroyed along with the parent. A test that calls Make again must destroy the old list
    // first, because Make overwrites this handle.
    HWND hwnd = nullptr;
};

TEST_F(ListView, KeepsSubItemsAndCutsTextsAtWholeCharacters) {
    Make(0, LVS_EX_FULLROWSELECT);
    SetText(2, 1, "发布成功");
    EXPECT_EQ(Text(2, 0), "站点2");
    EXPECT_EQ(Text(2, 1), "发布成功");
    EXPECT_EQ(Text(2, 5), "") << "a column never set is empty";
    // The size of 4 includes the terminator. 发 takes two GBK bytes, and the third free byte could
    // hold only the first half of 布, so it stays unused.
    EXPECT_EQ(Text(2, 1, 4), "发") << "three bytes of room hold one double-byte character, not a half";
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = 3;
    ASSERT_TRUE(SendMessageA(hwnd, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item)));
    EXPECT_EQ(item.lParam, 103);
    // Row 2 moves up to row 1 and must bring its sub-item text along.
    ASSERT_TRUE(SendMessageA(hwnd, LVM_DELETEITEM, 1, 0));
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(1, 1), "发布成功");
    SendMessageA(hwnd, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETITEMCOUNT, 0, 0), 0);
}

TEST_F(ListView, CheckBoxesToggleByClickAndTellTheParent) {
    Make(0, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
    // The check mark is kept as a state image index inside the item state: 1 is unchecked, 2 is
    // checked.
    EXPECT_EQ(State(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1)) << "rows start unchecked";
    // An x of 8 falls on the check box at the left edge; the selection tests click at 200, in the
    // second column.
    ClickRow(1, 8);
    EXPECT_EQ(State(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2));
    EXPECT_TRUE(Selected().empty()) << "the box checks without selecting";
    // Exactly one change is expected: the state image. A click that also selected the row would
    // raise further item changes.
    EXPECT_EQ(parent.Count(WM_NOTIFY, LVN_ITEMCHANGED), 1);
    EXPECT_EQ(parent.Count(WM_NOTIFY, NM_CLICK), 1);
    ClickRow(1, 8);
    EXPECT_EQ(State(1, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(1));
    // Checking every row at once, as "select all" does.
    LVITEMA all{};
    all.state = INDEXTOSTATEIMAGEMASK(2);
    all.stateMask = LVIS_STATEIMAGEMASK;
    // A row index of -1 applies the state to all rows. The mask limits the change to the check
    // mark, so selection and focus are untouched.
    SendMessageA(hwnd, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&all));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(State(i, LVIS_STATEIMAGEMASK), INDEXTOSTATEIMAGEMASK(2)) << i;
}

TEST_F(ListView, SelectsByMouse) {
    // The clicks of a case run in order on a fresh list. In the toggle case, row 0 is selected,
    // Control adds row 2, and Control on row 0 removes it again, leaving {2}. In the range case
    // the plain click on row 1 sets the anchor, and Shift on row 3 selects 1 to 3.
    struct Case {
        const char* name;
        DWORD style;
        std::vector<std::pair<int, UINT>> clicks;  // row, key held
        std::vector<int> selected;
    } cases[] = {
        {"single: a click replaces", LVS_SINGLESEL, {{0, 0}, {2, 0}}, {2}},
        {"single: control adds nothing", LVS_SINGLESEL, {{0, 0}, {2, VK_CONTROL}}, {2}},
        {"multi: control adds", 0, {{0, 0}, {2, VK_CONTROL}}, {0, 2}},
        {"multi: control toggles off", 0, {{0, 0}, {2, VK_CONTROL}, {0, VK_CONTROL}}, {2}},
        {"multi: shift takes the range", 0, {{1, 0}, {3, VK_SHIFT}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Make(c.style, LVS_EX_FULLROWSELECT);
        for (auto [row, key] : c.clicks) ClickRow(row, 200, key);
        EXPECT_EQ(Selected(), c.selected) << c.name;
        EXPECT_EQ(SendMessageA(hwnd, LVM_GETSELECTEDCOUNT, 0, 0), static_cast<LRESULT>(c.selected.size())) << c.name;
        // The next case builds its own list, so no selection or anchor carries over.
        DestroyWindow(hwnd);
    }
}

TEST_F(ListView, ReportsTheRowAndColumnOfClicks) {
    Make(0, LVS_EX_FULLROWSELECT);
    // Starts at -2 because -1 is a real answer, meaning no row; a notification that never came
    // would thus still show.
    int item = -2, sub = -2;
    LPARAM data = 0;
    parent.onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code == NM_DBLCLK) {
            auto* nm = reinterpret_cast<NMITEMACTIVATE*>(h);
            item = nm->iItem;
            sub = nm->iSubItem;
            data = nm->lParam;
        }
        return 0;
    };
    // The second column spans 120 to 270, so x 200 must report sub-item 1, and row 2 carries 100 +
    // 2 = 102.
    const POINT p = RowPoint(2, 200);
    hl::DoubleClick(hwnd, p.x, p.y);
    PumpPending();
    EXPECT_EQ(item, 2);
    EXPECT_EQ(sub, 1);
    EXPECT_EQ(data, 102);
    hl::DoubleClick(hwnd, 100, 190);
    PumpPending();
    EXPECT_EQ(item, -1) << "below the last row";
}

// A list whose rows activate on a click shows a hand over its rows and underlines the hot one;
// hot tracking alone shows neither. The hot row cools when the pointer leaves the list.
TEST_F(ListView, AnActivatingListUnderlinesItsHotRowUnderAHand) {
    for (const bool activating : {true, false}) {
        SCOPED_TRACE(activating ? "activating" : "hot tracking only");
        // In the first pass there is no list yet; in the second, the activating one must go before
        // Make replaces the handle.
        if (hwnd) DestroyWindow(hwnd);
        Make(0, LVS_EX_TRACKSELECT | LVS_EX_FULLROWSELECT |
                    (activating ? LVS_EX_ONECLICKACTIVATE | LVS_EX_UNDERLINEHOT : 0));
        // Ink of row 1: pixels of its band darker than either background on every channel.
        auto ink = [&] {
            // Pending painting has to be finished before pixels are read, or the count would
            // describe the previous look.
            UpdateWindow(parent.hwnd);
            PumpPending();
            RECT r{};
            SendMessageA(hwnd, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
            int dark = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = 2; x < 260; ++x) {
                    // The list sits at 0,0 in the parent, so the row's rectangle, in list
                    // coordinates, serves unchanged to read the parent's pixels.
                    const uint32_t p = hl::PixelAt(parent.hwnd, x, y);
                    dark += ((p >> 16) & 0xFF) < 200 && ((p >> 8) & 0xFF) < 200 && (p & 0xFF) < 200;
                }
            return dark;
        };
        const int cold = ink();
        // Sets a known shape before the move. Otherwise the hand from the first pass could still
        // be showing when the second pass expects the arrow.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));  // the parent's class has no cursor of its own
        const POINT over = RowPoint(1, 40);
        hl::MoveMouse(hwnd, over.x, over.y);
        PumpPending();
        const int hot = ink();
        if (activating) {
            EXPECT_GT(hot, cold + 20) << "the hot row's texts are underlined";
            EXPECT_EQ(hl::CursorShape(), IDC_HAND);
        } else {
            EXPECT_EQ(hot, cold);
            EXPECT_EQ(hl::CursorShape(), IDC_ARROW);
        }
        hl::MoveMouse(parent.hwnd, 380, 280);  // beside the list
        PumpPending();
        EXPECT_EQ(ink(), cold) << "no hot row once the pointer left";
    }
}

TEST_F(ListView, DrawsTheSelectedRowAcrossAllColumns) {
    // The list is never given the focus here, and without LVS_SHOWSELALWAYS a list hides its
    // selection while it lacks the focus.
    Make(LVS_SHOWSELALWAYS, LVS_EX_FULLROWSELECT);
    // Pure white makes the check exact: an unselected row must read 0xFFFFFF once the pixel's top
    // byte is masked off.
    SendMessageA(hwnd, LVM_SETBKCOLOR, 0, RGB(255, 255, 255));
    LVITEMA sel{};
    sel.state = sel.stateMask = LVIS_SELECTED;
    SendMessageA(hwnd, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
    UpdateWindow(parent.hwnd);
    PumpPending();
    // The columns end at 270 and the list is 300 wide, so x 290 lies past the last column but
    // still inside the row.
    const POINT row1 = RowPoint(1, 290), row2 = RowPoint(2, 290);
    EXPECT_NE(hl::PixelAt(parent.hwnd, row1.x, row1.y) & 0xFFFFFF, 0xFFFFFFu) << "the selection reaches the right end";
    EXPECT_EQ(hl::PixelAt(parent.hwnd, row2.x, row2.y) & 0xFFFFFF, 0xFFFFFFu);
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives the header and scroll tests a suite name of their own.
class ListViewHeader : public ListView {};

TEST_F(ListViewHeader, HeaderCountsColumnsAndItsEdgeDragResizesWithTrackNotices) {
    Make(WS_VSCROLL, LVS_EX_FULLROWSELECT);
    HWND header = reinterpret_cast<HWND>(SendMessageA(hwnd, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 2);
    RECT item{};
    ASSERT_TRUE(SendMessageA(header, HDM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&item)));
    // Column 1 begins where column 0 ends, at 120, and is 150 wide, so it ends at 270.
    EXPECT_EQ(item.left, 120);
    EXPECT_EQ(item.right, 270);
    ASSERT_TRUE(SendMessageA(hwnd, LVM_DELETECOLUMN, 0, 0));
    EXPECT_EQ(SendMessageA(header, HDM_GETITEMCOUNT, 0, 0), 1);
    // Puts back the deleted column, so the edge between the two is at 120 again for the drag.
    AddColumn(0, "站点", 120);

    // The first column's right edge dragged 30 pixels to the right.
    hl::MouseDown(header, 120, 5);
    PumpPending();
    hl::MoveMouse(header, 150, 5);
    hl::MouseUp(header, 150, 5);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_NOTIFY, HDN_BEGINTRACKA), 1);
    EXPECT_EQ(parent.Count(WM_NOTIFY, HDN_ENDTRACKA), 1);
    // The edge follows the pointer from 120 to 150, so the width grows by the same 30 pixels, from
    // 120 to 150.
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETCOLUMNWIDTH, 0, 0), 150);

    // Sub-item rectangles follow the columns and lie below the header.
    RECT cell{LVIR_LABEL, 1, 0, 0};
    // The rectangle is input as well as output: left names the wanted part and top the sub-item,
    // while the row goes in wParam. It has to be refilled before each request.
    ASSERT_TRUE(SendMessageA(hwnd, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&cell)));
    RECT hr{};
    GetWindowRect(header, &hr);
    // A null source window means screen coordinates, which is what GetWindowRect delivers.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&hr), 2);
    EXPECT_EQ(cell.left, hr.left + 150);
    EXPECT_GT(cell.top, hr.bottom);
    // There are only two columns, so sub-item 5 must be refused rather than given an empty
    // rectangle.
    RECT outside{LVIR_LABEL, 5, 0, 0};
    EXPECT_FALSE(SendMessageA(hwnd, LVM_GETSUBITEMRECT, 2, reinterpret_cast<LPARAM>(&outside)));
}

TEST_F(ListViewHeader, ScrollsTellTheirBeginAndEndAndTheSelectionMarkFollowsClicks) {
    Make(WS_VSCROLL, LVS_EX_FULLROWSELECT);
    // Make left rows 0 to 3; these bring the total to 30, enough for the list to scroll.
    for (int i = 4; i < 30; ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>("行");
        SendMessageA(hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    parent.events.clear();
    RECT first{LVIR_LABEL, 0, 0, 0};
    SendMessageA(hwnd, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&first));
    const int rowHeight = first.bottom - first.top;
    // The distance is in pixels, so two row heights bring row 2 to the top.
    SendMessageA(hwnd, LVM_SCROLL, 0, 2 * rowHeight);
    EXPECT_EQ(parent.Count(WM_NOTIFY, LVN_BEGINSCROLL), 1);
    EXPECT_EQ(parent.Count(WM_NOTIFY, LVN_ENDSCROLL), 1);
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETTOPINDEX, 0, 0), 2);
    RECT scrolled{LVIR_LABEL, 0, 0, 0};
    SendMessageA(hwnd, LVM_GETSUBITEMRECT, 0, reinterpret_cast<LPARAM>(&scrolled));
    EXPECT_EQ(scrolled.top, first.top - 2 * rowHeight) << "a row above the top lies under the header";

    EXPECT_EQ(SendMessageA(hwnd, LVM_GETSELECTIONMARK, 0, 0), -1);
    // Row 3 is the second row in view after the scroll. The mark must name the row in the list,
    // not its place on screen.
    ClickRow(3, 200);
    EXPECT_EQ(SendMessageA(hwnd, LVM_GETSELECTIONMARK, 0, 0), 3);
}

// A list longer than it shows, as a user walks it: a row clicked, then the keys move the focus
// mark and keep it in view (a page is the rows shown less one), and each wheel notch moves the
// rows three down or up, whichever row has the focus.
TEST_F(ListView, KeysWalkTheRowsAndTheWheelScrollsThreeRowsANotch) {
    Make(WS_VSCROLL, LVS_EX_FULLROWSELECT);
    for (int i = 4; i < 60; ++i) {
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = i;
        item.pszText = const_cast<char*>("行");
        SendMessageA(hwnd, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    PumpPending();
    const int shown = static_cast<int>(SendMessageA(hwnd, LVM_GETCOUNTPERPAGE, 0, 0));
    // Guards the expected values below: the rows must overflow the view, and a page must be more
    // than a step or two.
    ASSERT_GT(shown, 3);
    ASSERT_LT(shown, 60);
    ClickRow(1, 200);
    auto focused = [&] { return static_cast<int>(SendMessageA(hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED)); };
    auto top = [&] { return static_cast<int>(SendMessageA(hwnd, LVM_GETTOPINDEX, 0, 0)); };
    ASSERT_EQ(focused(), 1);
    struct Case {
        const char* what;
        UINT key;    // a key pressed, or 0 for the wheel
        int notches; // the wheel's turn: positive away from the user
        int focus;   // the row with the focus mark after it
        int top;     // the first row shown after it (-1: any that shows the focus)
    };
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    // The cases run in sequence on one list, each starting where the last one stopped. With 10
    // rows shown, Page Down would go from 2 to 2 + 10 - 1 = 11, Page Up back to 2, and End to row
    // 59 with row 50 on top. The wheel then takes the top from 0 to 3, 9 and 6 while the focus
    // stays on row 0, and Up brings row 0 back into view. Reordering the cases changes the
    // expected numbers.
    const Case cases[] = {
        {"Down", VK_DOWN, 0, 2, -1},
        {"Page Down", VK_NEXT, 0, 2 + shown - 1, -1},
        {"Page Up", VK_PRIOR, 0, 2, -1},
        {"End", VK_END, 0, 59, 60 - shown},
        {"Home", VK_HOME, 0, 0, 0},
        {"one notch towards the user", 0, -1, 0, 3},
        {"two more", 0, -2, 0, 9},
        {"one away", 0, 1, 0, 6},
        {"Up at the first row", VK_UP, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.key)
            hl::KeyPress(c.key);
        else
            platform::ui::input::MouseWheel(POINT{rc.left + 50, rc.top + 60}, c.notches * WHEEL_DELTA);
        PumpPending();
        EXPECT_EQ(focused(), c.focus);
        EXPECT_EQ(Selected(), std::vector<int>{c.focus});
        if (c.top >= 0) {
            EXPECT_EQ(top(), c.top);
        }
        // Checked for keys only: the wheel may leave the focused row out of view, as with the top
        // at 9 and the focus on row 0.
        if (c.key) {
            EXPECT_LE(top(), c.focus) << "the focused row is above the view";
            EXPECT_LT(c.focus, top() + shown) << "the focused row is below the view";
        }
    }
}

}  // namespace
