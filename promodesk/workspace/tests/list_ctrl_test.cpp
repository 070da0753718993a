// The list control: columns, adding and deleting rows with the scroll bar, scrolling by line,
// page, thumb (throttled on the virtual clock) and wheel, selection, double click, the cursor,
// tips placement, row pictures, operations before the window, and the row container's canvas
// and paint picture on a list taller than any bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "platform/controls/scrollbar.h"
#include "platform/testing/app_loop.h"
#include "platform/ui/input.h"
#include "promodesk/workspace/testing/list_fixture.h"

namespace promodesk {
namespace {

using platform::ui::headless::DoubleClick;
using platform::ui::headless::MouseDown;
using platform::ui::headless::MouseUp;
using platform::ui::headless::MoveMouse;
using platform::ui::headless::RightClick;
using testing::PageFixture;

// Sends a list scroll messages, wheel turns, keys, presses and direct calls, then compares the
// bar's position, the offset of the row container, the rows' rectangles and the events the page
// recorded. The viewport takes scroll and wheel messages, while the container inside it takes the
// mouse presses. Row rectangles are in container coordinates and do not change when the list
// scrolls; ContentTop, zero or negative, says how far the container has been shifted up. It equals
// the negated bar position except while a thumb move is held back by the throttle.
class ListTest : public PageFixture {
protected:
    // A second list on the demo page, without columns.
    std::unique_ptr<TListCtrl> MakeList() {
        // The caller owns the list, whose parent window is the page. Kept in a test's local
        // variable, it is gone before the fixture takes the page down.
        auto list = std::make_unique<TListCtrl>();
        tagTDLG_TYPE child{};
        child.child = 1;
        list->SetType(&child);
        EXPECT_TRUE(list->Create(IDD_LIST_EMPTY, page.get()));
        list->MoveWindow(0, 0, 700, 300, TRUE);
        Settle();
        return list;
    }
    bool BarShown() { return Viewport().VScroll().IsWindowVisible() != FALSE; }
    int BarPos() { return Viewport().VScroll().GetScrollPos(); }
    void Scroll(UINT code, UINT pos = 0) {
        // The position travels in 16 bits, so 0xFFFF is the largest that can be sent; tests use it
        // to mean past the end.
        Viewport().SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos),
                               reinterpret_cast<LPARAM>(Viewport().VScroll().GetSafeHwnd()));
        Settle();
    }
    void Wheel(short delta) {
        MoveMouse(Viewport().GetSafeHwnd(), 50, 50);
        Settle();
        // The delta is signed and sits in the high word: -120 travels as 0xFF88 and has to be read
        // back as a signed short.
        Viewport().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
        Settle();
    }
    int Page() {
        CRect rc;
        Viewport().GetClientRect(&rc);
        return rc.Height();
    }
    // The largest scroll offset: the height of the rows less one viewport. With 40-pixel rows and
    // a 400-pixel viewport, 60 rows give 2400 - 400 = 2000. It is meaningful only when the rows
    // are taller than the viewport.
    int Bottom(int rows) { return rows * kListRowHeight - Page(); }
};

TEST_F(ListTest, ColumnsTakeWidthsAlignmentsAndIndexes) {
    auto list = MakeList();
    EXPECT_EQ(list->InsertColumn(0, "名称", 80, 1), 1);
    EXPECT_EQ(list->InsertColumn(1, "地址", 480, 2), 1);
    EXPECT_EQ(list->InsertColumn(2, "状态", 100, 7), 1);
    EXPECT_EQ(list->InsertColumn(-1, "", 100, 1), 0);
    // A 2-pixel gap follows each column: 80 + 2 = 82, then 82 + 480 + 2 = 564.
    const int lefts[] = {0, 82, 564};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list->HeaderCell(i)->GetRect().left, lefts[i]);
    // The alignment 7 given to the third column is stored as 1, and the refused insert at -1 left
    // no entry.
    EXPECT_EQ(list->ColumnAligns(), (std::vector<int>{1, 2, 1}));
    TListRow* row = list->AddItem();
    ASSERT_NE(row, nullptr);
    // The gap after the last column counts too: 564 + 100 + 2 = 666.
    EXPECT_EQ(row->GetRect().Width(), 666);
    EXPECT_EQ(row->Cell(1)->Rect().left, 82);
    EXPECT_EQ(row->Cell(1)->Align(), 2);

    auto narrow = MakeList();
    narrow->InsertColumn(0, "a", 10, 1);
    narrow->InsertColumn(1, "b", 50, 1);
    // The requested width of 10 is raised to the minimum.
    EXPECT_EQ(narrow->ColumnWidths()[0], kListMinColumn);
    narrow->AddItem();
    // An index past the columns appends: older rows keep their two cells.
    EXPECT_EQ(narrow->InsertColumn(5, "c", 50, 3), 1);
    narrow->AddItem();
    EXPECT_EQ(narrow->GetItem(0)->CellCount(), 2);
    EXPECT_EQ(narrow->SetItemText(0, 2, "x", FALSE), TLR_BAD_COLUMN);
    EXPECT_EQ(narrow->SetItemText(1, 2, "x", FALSE), TLR_OK);
    // An insert inside the columns gives every row the new cell.
    EXPECT_EQ(narrow->InsertColumn(0, "d", 40, 2), 1);
    // Row 0 goes from two cells to three, still one short of the four columns.
    EXPECT_EQ(narrow->GetItem(0)->CellCount(), 3);
}

TEST_F(ListTest, RowsStackAndTheScrollBarFollowsTheirHeight) {
    // The division drops the remainder, so this many rows fit whole and two more must overflow. A
    // 410-pixel viewport with 40-pixel rows gives 10, and 12 rows need 480 pixels.
    const int fit = Page() / kListRowHeight;
    page->Fill(fit);
    Settle();
    EXPECT_FALSE(BarShown());
    page->Fill(2);
    Settle();
    EXPECT_TRUE(BarShown());
    const int count = List().GetItemCount();
    for (int i = 0; i < count; ++i) EXPECT_EQ(List().GetItem(i)->GetRect().top, i * kListRowHeight);

    EXPECT_EQ(List().DeleteItem(count), TLR_ROW_RANGE);
    EXPECT_EQ(List().DeleteItem(-1), TLR_ROW_RANGE);
    EXPECT_EQ(List().GetItemCount(), count);
    // The pointer is kept to show that a delete moves the same row object up instead of building a
    // new one; its index, its rectangle and its cells' rectangles must all follow.
    TListRow* second = List().GetItem(1);
    EXPECT_EQ(List().DeleteItem(0), TLR_OK);
    Settle();
    EXPECT_EQ(List().GetItem(0), second);
    EXPECT_EQ(second->GetIndex(), 0);
    EXPECT_EQ(second->GetRect().top, 0);
    EXPECT_EQ(second->Cell(testing::DC_FILE)->Rect().top, 0);

    // Scrolled away from the top first, so that deleting all rows has an offset to undo. If the
    // container stayed shifted, a new row at top 0 would lie above the view.
    Scroll(SB_PAGEDOWN);
    EXPECT_LT(ContentTop(), 0);
    EXPECT_EQ(List().DeleteAllItems(), count - 1);
    Settle();
    EXPECT_FALSE(BarShown());
    EXPECT_EQ(ContentTop(), 0);
    TListRow* next = List().AddItem();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetRect().top, 0);
    EXPECT_EQ(next->GetIndex(), 0);
}

TEST_F(ListTest, LinesPagesAndTheWheelMoveTheContentByTheBar) {
    page->Fill(60);
    Settle();
    // Expected values are absolute positions and each step starts where the last one ended, so the
    // order matters. One notch down adds 3 rows, five more notches make 18, and one notch up
    // leaves 15.
    struct Step {
        const char* name;
        std::function<void()> act;
        int expected;
    } steps[] = {
        {"line down", [&] { Scroll(SB_LINEDOWN); }, kListLineStep},
        {"line down", [&] { Scroll(SB_LINEDOWN); }, 2 * kListLineStep},
        {"line up", [&] { Scroll(SB_LINEUP); }, kListLineStep},
        {"page down", [&] { Scroll(SB_PAGEDOWN); }, kListLineStep + Page()},
        {"page up", [&] { Scroll(SB_PAGEUP); }, kListLineStep},
        // Three rows a notch, as the desktop's lists move.
        {"wheel down", [&] { Wheel(-120); }, kListLineStep + 3 * kListRowHeight},
        {"wheel down five notches", [&] { Wheel(-600); }, kListLineStep + 18 * kListRowHeight},
        {"wheel up", [&] { Wheel(120); }, kListLineStep + 15 * kListRowHeight},
        {"wheel zero", [&] { Wheel(0); }, kListLineStep + 15 * kListRowHeight},
        {"wheel up past the top", [&] { Wheel(20 * 120); }, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        display.clock.Advance(kListThumbThrottleMs + 1);
        s.act();
        EXPECT_EQ(BarPos(), s.expected);
        // The bar is not proof enough, since it can run ahead of the content.
        EXPECT_EQ(ContentTop(), -s.expected);
    }
}

// Notches in quick succession each move the rows: only the thumb's drag is throttled.
TEST_F(ListTest, EveryWheelNotchMovesTheRowsAtOnce) {
    page->Fill(60);
    Settle();
    // The loop does not advance the clock itself, so a throttle on the wheel would leave the
    // content behind from the second notch on.
    for (int notch = 1; notch <= 5; ++notch) {
        Wheel(-120);
        EXPECT_EQ(ContentTop(), -notch * 3 * kListRowHeight) << "notch " << notch;
    }
}

// A row clicked (outside its cells, where a click selects), the keys move the selection and
// keep it in view: Down, Page Down (the rows shown less one), End, Page Up, Home, Up at the top.
TEST_F(ListTest, KeysMoveTheSelectionFromAClickedRowAndKeepItInView) {
    page->Fill(60);
    Settle();
    const CRect size0 = List().GetItem(0)->Cell(testing::DC_SIZE)->Rect();
    // A rectangle does not include its right edge, so size0.right is the first pixel of the gap
    // after the cell, where a press selects the row.
    MouseDown(ItemsHwnd(), size0.right, size0.top + 5);
    MouseUp(ItemsHwnd(), size0.right, size0.top + 5);
    Settle();
    ASSERT_EQ(Items().Selected(), List().GetItem(0));
    // Whole rows only. With 10 shown, Page Down moves by 9, from row 1 to row 10, which is shown;
    // Page Up from row 59 lands on 50, which is 60 - shown.
    const int shown = Page() / kListRowHeight;
    ASSERT_GT(shown, 2);
    struct Case {
        const char* what;
        UINT key;
        int row;
    };
    const Case cases[] = {
        {"Down", VK_DOWN, 1},         {"Page Down", VK_NEXT, shown}, {"End", VK_END, 59},
        {"Page Up", VK_PRIOR, 60 - shown}, {"Home", VK_HOME, 0},       {"Up at the top", VK_UP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        platform::ui::headless::KeyPress(c.key);
        platform::testing::PumpThroughPreTranslate();
        Settle();
        ASSERT_EQ(Items().Selected(), List().GetItem(c.row));
        const CRect row = List().GetItem(c.row)->GetRect();
        // Adding ContentTop turns a container coordinate into a viewport one: a row at 400 with
        // the content at -40 appears at 360.
        EXPECT_GE(row.top + ContentTop(), 0) << "the row is above the view";
        EXPECT_LE(row.bottom + ContentTop(), Page()) << "the row is below the view";
        EXPECT_EQ(BarPos(), -ContentTop());
    }
}

TEST_F(ListTest, TheThumbMovesTheContentAtMostEveryHundredMillisecondsAndLandsAtTheEnds) {
    page->Fill(30);
    Settle();
    Scroll(SB_THUMBTRACK, 100);
    EXPECT_EQ(ContentTop(), -100);
    Advance(50);
    Scroll(SB_THUMBTRACK, 200);
    // The bar takes the new position at once; only the content is held back, here 50 ms after its
    // last move.
    EXPECT_EQ(BarPos(), 200);
    EXPECT_EQ(ContentTop(), -100);  // within 100 ms of the last move
    Scroll(SB_THUMBPOSITION, 200);  // the same position again is ignored
    EXPECT_EQ(ContentTop(), -100);
    Advance(kListThumbThrottleMs + 1);
    Scroll(SB_THUMBTRACK, 300);
    EXPECT_EQ(ContentTop(), -300);
    // No time is advanced after the move to 300, so this one would be held back anywhere but at an
    // end. The ends are exempt, or a quick drag could stop short of the last row.
    Scroll(SB_THUMBTRACK, 0xFFFF);  // the bar clamps it to its bottom, where it always lands
    EXPECT_EQ(BarPos(), Bottom(30));
    EXPECT_EQ(ContentTop(), -Bottom(30));
    Scroll(SB_THUMBTRACK, 0);
    EXPECT_EQ(ContentTop(), 0);
}

TEST_F(ListTest, EditWindowsAreShownOnlyForRowsInTheViewport) {
    page->Fill(30);
    Settle();
    // IsWindowVisible reports the visible style of a window and its parents, not whether it is
    // scrolled out of sight. A false here therefore means that the list really hid the edit
    // window.
    auto shown = [&](int item) {
        return List().GetItem(item)->Cell(testing::DC_NOTE)->Edit()->IsWindowVisible() != FALSE;
    };
    EXPECT_TRUE(shown(0));
    EXPECT_FALSE(shown(29));
    List().GetItem(28)->Visible(0);  // hidden by its page: stays hidden when it comes into view
    Scroll(SB_THUMBTRACK, 0xFFFF);
    EXPECT_FALSE(shown(0));
    EXPECT_TRUE(shown(29));
    EXPECT_FALSE(shown(28));
    // The row is in the viewport by now, so its edit window must appear without another scroll.
    List().GetItem(28)->Visible(1);
    EXPECT_TRUE(shown(28));
}

// The edit windows follow the viewport through every kind of move, and through rows deleted
// while part of the list is out of view (the rows below move up into the band).
TEST_F(ListTest, EditWindowsFollowTheViewportThroughMovesAndDeletions) {
    page->Fill(30);
    Settle();
    auto expectShownForTheBand = [&](const char* step) {
        const int top = -ContentTop();
        for (int i = 0; i < List().GetItemCount(); ++i) {
            const CRect rc = List().GetItem(i)->GetRect();
            // A row showing a single pixel counts as in view, while one that only touches the edge
            // does not. With 40-pixel rows and an offset of 120, row 2 ends at 120 and is out, and
            // row 3 is in.
            const bool inBand = rc.bottom > top && rc.top < top + Page();
            EXPECT_EQ(List().GetItem(i)->Cell(testing::DC_NOTE)->Edit()->IsWindowVisible() != FALSE, inBand)
                << step << ", row " << i;
        }
    };
    // The moves run in this order on one list, each from the position and the rows the one before
    // left. The first two deletions happen at the bottom, where losing a row also shortens the
    // scroll range.
    const std::function<void()> moves[] = {
        [&] { Wheel(-120); },
        [&] { Wheel(-120 * 3); },
        [&] { Scroll(SB_PAGEDOWN); },
        [&] { Wheel(120); },
        [&] { Scroll(SB_THUMBTRACK, 0xFFFF); },
        [&] { List().DeleteItem(List().GetItemCount() - 1); Settle(); },
        [&] { List().DeleteItem(0); Settle(); },
        [&] { Scroll(SB_THUMBTRACK, 0); },
        [&] { Scroll(SB_LINEDOWN); },
        [&] { List().DeleteItem(3); Settle(); },
        [&] { Wheel(-120 * 5); },
    };
    const char* names[] = {"wheel 1", "wheel 3", "page down", "wheel up", "thumb to the end", "last deleted",
                           "first deleted", "thumb to the top", "line down", "a row in view deleted", "wheel 5"};
    // Names are matched to moves by index, so the build stops if one array grows without the
    // other.
    static_assert(std::size(names) == std::size(moves));
    for (size_t i = 0; i < std::size(moves); ++i) {
        Advance(kListThumbThrottleMs + 1);
        moves[i]();
        expectShownForTheBand(names[i]);
    }
}

TEST_F(ListTest, SelectionFollowsPressesOutsideCellsAndRightPresses) {
    page->Fill(3);
    Settle();
    auto press = [&](const CPoint& p) {
        MouseDown(ItemsHwnd(), p.x, p.y);
        MouseUp(ItemsHwnd(), p.x, p.y);
        Settle();
        display.clock.Advance(1000);  // no two presses make a double click
    };
    const CRect size0 = List().GetItem(0)->Cell(testing::DC_SIZE)->Rect();
    press(CPoint(size0.left + 5, size0.top + 5));  // inside a cell
    EXPECT_EQ(Items().Selected(), nullptr);
    EXPECT_EQ(Recorder().Count(TLM_SELCHANGE), 0);
    press(CPoint(size0.right, size0.top + 5));  // in the 2-pixel gap
    EXPECT_EQ(Items().Selected(), List().GetItem(0));
    ASSERT_EQ(Recorder().Count(TLM_SELCHANGE), 1);
    EXPECT_EQ(Recorder().First(TLM_SELCHANGE)->lParam, reinterpret_cast<LPARAM>(List().GetItem(0)));
    press(CPoint(size0.right, size0.top + 5));  // already selected: no new event
    EXPECT_EQ(Recorder().Count(TLM_SELCHANGE), 1);

    const CRect size2 = List().GetItem(2)->Cell(testing::DC_SIZE)->Rect();
    // A right press selects from inside a cell, where a left press does not.
    RightClick(ItemsHwnd(), size2.left + 5, size2.top + 5);
    Settle();
    EXPECT_EQ(Items().Selected(), List().GetItem(2));
    EXPECT_EQ(List().GetItem(2)->GetStatus(), veneer::TSTATUS_PRESSED);
    EXPECT_EQ(List().GetItem(0)->GetStatus(), veneer::TSTATUS_NORMAL);
    // The selection has moved to row 2, yet the count stays at 1: a right press selects without
    // sending TLM_SELCHANGE.
    EXPECT_EQ(Recorder().Count(TLM_SELCHANGE), 1);
    Advance(2500);  // the dialog's scans leave the selected row drawn as selected
    EXPECT_EQ(List().GetItem(2)->GetStatus(), veneer::TSTATUS_PRESSED);

    // The offset of 45 reaches past row 0 into row 1, so the event must carry the row under the
    // pointer and not the selected one.
    DoubleClick(ItemsHwnd(), size0.left + 5, size0.top + 45);  // row 1, selected or not
    Settle();
    ASSERT_EQ(Recorder().Count(TLM_ITEMDBLCLK), 1);
    EXPECT_EQ(Recorder().First(TLM_ITEMDBLCLK)->lParam, reinterpret_cast<LPARAM>(List().GetItem(1)));
}

TEST_F(ListTest, TheCursorIsAHandOverRows) {
    page->Fill(2);
    Settle();
    MoveMouse(ItemsHwnd(), 20, 50);
    Settle();
    EXPECT_EQ(platform::ui::headless::CursorShape(), IDC_HAND);
    MoveMouse(ItemsHwnd(), 20, 2 * kListRowHeight + 30);  // below the last row
    Settle();
    EXPECT_NE(platform::ui::headless::CursorShape(), IDC_HAND);
}

TEST_F(ListTest, TipsShowBelowTheControlAndStayOnTheScreen) {
    page->Fill(1);
    List().SetItemTips(0, testing::DC_FILE, "一段很长的提示文字，一段很长的提示文字，一段很长的提示文字");
    Settle();
    veneer::TCtrl* text = List().GetItem(0)->Cell(testing::DC_FILE)->TextCtrl();
    CRect place = text->GetRect();
    // The control's rectangle is in container coordinates, while the tips window is measured on
    // the screen.
    Items().ClientToScreen(&place);
    struct Case {
        int screenWidth;
        // The second screen ends 40 pixels to the right of the control's middle, where the tip
        // would start. A tip wider than that has to shift left until its right edge meets the
        // screen's.
        bool atEdge;
    } cases[] = {{1280, false}, {place.CenterPoint().x + 40, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screenWidth);
        platform::ui::headless::SetScreenSize(c.screenWidth, 1024);
        // Called directly with the control, so the test needs no pointer resting over it.
        Items().OnTTips(5, reinterpret_cast<LONG_PTR>(text));
        Settle();
        ASSERT_TRUE(Items().Tips()->IsWindowVisible());
        CRect tips;
        Items().Tips()->GetWindowRect(&tips);
        EXPECT_EQ(tips.top, place.bottom + 4);
        if (c.atEdge)
            EXPECT_EQ(tips.right, c.screenWidth);
        else
            EXPECT_EQ(tips.left, place.left + place.Width() / 2);
    }
    Items().OnTTips(0, 0);
    EXPECT_FALSE(Items().Tips()->IsWindowVisible());
}

TEST_F(ListTest, RowPicturesNeedAnExistingFile) {
    page->Fill(1);
    EXPECT_EQ(List().SetItemBkImage(skins.Path("blue/market/missing.png").c_str()), 0);
    const std::string picture = skins.Path("blue/market/login_check_hover.png");
    // Success returns the length of the path, not a plain 1; 0 above means that the file was not
    // found.
    EXPECT_EQ(List().SetItemBkImage(picture.c_str()), static_cast<int>(picture.size()));
    EXPECT_EQ(List().SetItemImage(0, picture.c_str()), TLR_OK);
    EXPECT_EQ(List().SetItemImage(5, picture.c_str()), TLR_BAD_ROW);
}

TEST_F(ListTest, RowIndexesAreCheckedByEveryOperation) {
    page->Fill(2);
    char buffer[kListButtonDataSize] = "stale";
    EXPECT_EQ(List().GetItemButtonData(0, testing::DC_BUTTONS, 0, buffer), 1);
    EXPECT_STREQ(buffer, "row-0");
    // The two indexes just outside a list of two rows, one on each side.
    for (int bad : {-1, 2}) {
        SCOPED_TRACE(bad);
        // Filled again before the call, so an empty buffer afterwards shows that a refused read
        // clears it and does not leave old text behind.
        std::strcpy(buffer, "stale");
        EXPECT_EQ(List().GetItemButtonData(bad, testing::DC_BUTTONS, 0, buffer), 0);
        EXPECT_STREQ(buffer, "");
        CString text;
        EXPECT_EQ(List().GetItemText(bad, 0, text), -1);
        tagTLIST_LABEL label{};
        EXPECT_EQ(List().SetItemLabel(bad, testing::DC_OPEN, &label), -1);
        tagTLIST_CHECK check{};
        EXPECT_EQ(List().SetItemCheck(bad, testing::DC_CHECK, &check), -1);
        EXPECT_EQ(List().EnableItemButton(bad, testing::DC_BUTTONS, 0, TRUE), TLR_BAD_ROW);
        // The setters answer nothing, so a bad index is judged by reading back: no data pointer
        // and an empty string.
        List().SetItemData(bad, buffer);
        EXPECT_EQ(List().GetItemData(bad), nullptr);
        List().SetItemParam(bad, 5);
        List().SetItemString(bad, "x");
        std::strcpy(buffer, "stale");
        EXPECT_EQ(List().GetItemString(bad, buffer, sizeof(buffer)), 0);
        EXPECT_STREQ(buffer, "");
    }
    // Each row here has one button, so index 1 is already out of range.
    EXPECT_EQ(List().GetItemButtonData(0, testing::DC_BUTTONS, 1, buffer), 0);
    EXPECT_EQ(List().GetItemButtonData(0, testing::DC_BUTTONS, 0, nullptr), 0);
    // The 1 says that the button was found, also when it is being disabled.
    EXPECT_EQ(List().EnableItemButton(1, testing::DC_BUTTONS, 0, FALSE), 1);
    EXPECT_EQ(List().EnableItemButton(1, testing::DC_BUTTONS, 1, FALSE), 0);
    CString text;
    // A bad column gives -2, apart from the -1 of a bad row; on success the answer is the length
    // of the text.
    EXPECT_EQ(List().GetItemText(0, 99, text), -2);
    EXPECT_EQ(List().GetItemText(0, testing::DC_SIZE, text), 5);
    EXPECT_EQ(List().GetItem(0)->EnableCell(99, TRUE), TLR_BAD_COLUMN);
}

TEST_F(ListTest, BeforeItsWindowTheListDoesNothing) {
    TListCtrl list;
    char buffer[16] = "stale";
    CString text;
    tagTLIST_LABEL label{};
    tagTLIST_CHECK check{};
    tagTLIST_BUTTON button{};
    // Columns and the header picture are accepted before the window exists; the calls on rows
    // below answer null or 0.
    EXPECT_EQ(list.InsertColumn(0, "a", 50, 1), 1);
    EXPECT_EQ(list.SetHeaderBkImage("x.png"), 1);
    EXPECT_EQ(list.AddItem(), nullptr);
    EXPECT_EQ(list.GetItem(0), nullptr);
    const int zeros[] = {
        list.DeleteItem(0),
        list.DeleteAllItems(),
        list.GetItemCount(),
        list.SetItemText(0, 0, "a", FALSE),
        list.GetItemText(0, 0, text),
        list.SetItemIcon(0, 0, "x.png"),
        list.SetItemLabel(0, 0, &label),
        list.SetItemCheck(0, 0, &check),
        list.SetItemChecked(0, 0, 1),
        list.AddItemImageButton(0, 0, &button),
        list.AddItemTextButton(0, 0, &button),
        list.GetItemButtonData(0, 0, 0, buffer),
        list.EnableItemButton(0, 0, 0, TRUE),
        list.ClearItemButtons(0, 0),
        list.SetItemTips(0, 0, "t"),
        list.GetItemString(0, buffer, sizeof(buffer)),
        list.SetItemImage(0, "x.png"),
        list.SetItemBkImage(skins.Path("blue/T1_T2_sem_point.png").c_str()),
    };
    for (int z : zeros) EXPECT_EQ(z, 0);
    // The setter returns nothing, so reading null back shows that the pointer was not kept.
    list.SetItemData(0, buffer);
    EXPECT_EQ(list.GetItemData(0), nullptr);
}

TEST_F(ListTest, ALongListIsWhiteToItsEndAndPaintsNoTallerThanTheViewport) {
    // 12,000 pixels of rows and more: past the first 300 rows, and past 819 (32,767 pixels).
    constexpr int kRows = 900;
    page->Fill(kRows);
    Settle();
    // At 40 pixels a row, 900 rows make 36,000 pixels: more than a signed 16-bit coordinate holds,
    // but less than 0xFFFF, so the bar clamps this position to the end.
    Scroll(SB_THUMBTRACK, 0xFFFF);
    Items().UpdateWindow();
    page->UpdateWindow();
    Settle();
    EXPECT_EQ(ContentTop(), -Bottom(kRows));
    // Without a paint the height could be 0 and the upper limit below would pass for nothing.
    EXPECT_GT(Items().LastPaintHeight(), 0);
    EXPECT_LE(Items().LastPaintHeight(), Page());
    // The gap after the size column of the last row, on the page's pixels.
    TListRow* last = List().GetItem(kRows - 1);
    CPoint gap(last->Cell(testing::DC_SIZE)->Rect().right, last->GetRect().top + 20);
    // In the container this point lies at 899 * 40 + 20 = 35,980. It has to be mapped to the page,
    // whose pixels are read.
    Items().MapWindowPoints(page.get(), &gap, 1);
    EXPECT_EQ(platform::ui::headless::PixelAt(page->GetSafeHwnd(), gap.x, gap.y), 0xFFFFFFFFu);
    // The last row's check box is painted there too.
    CPoint box = last->Cell(testing::DC_CHECK)->CheckBox()->GetRect().CenterPoint();
    Items().MapWindowPoints(page.get(), &box, 1);
    const uint32_t boxPixel = platform::ui::headless::PixelAt(page->GetSafeHwnd(), box.x, box.y);
    // Either state will do, since the question is only whether the box was painted this far down.
    EXPECT_TRUE(boxPixel == testing::kCheckOn || boxPixel == testing::kCheckOff) << std::hex << boxPixel;
}

}  // namespace
}  // namespace promodesk
