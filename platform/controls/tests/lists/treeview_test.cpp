/*
 * Exercises a tree view through its CTreeCtrl wrapper, raw messages and simulated input, and
 * checks both the tree's state and the notifications its parent receives. The fixture builds six
 * items in a recording parent and clears the log; a test may install onNotify to refuse or
 * redirect what the tree is about to do. Simulated clicks and keys are followed by PumpPending
 * before results are read. Item positions are asked from the tree at the moment they are needed,
 * because expanding and scrolling move the rows. A separate test without the fixture checks image
 * lists by reading drawn pixels.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// The mail folders: three roots, the third with three children.
class TreeViewControl : public ::testing::Test {
protected:
    // A branch must exist before its children, as its handle is their parent argument. The item
    // data values (1 to 3 for roots, 31 to 33 for children) let later tests recognise items in
    // notifications.
    void SetUp() override {
        hwnd = parent.Child(WC_TREEVIEWA, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS, 0, 0,
                            200, 200, 6008);
        ASSERT_NE(hwnd, nullptr);
        ASSERT_TRUE(tree.SubclassWindow(hwnd));
        sent = Add("已发件箱 （0）", 1);
        drafts = Add("草稿件箱 （0）", 2);
        subs = Add("订阅邮箱", 3);
        news = Add("行业信息 （0）", 31, subs);
        fun = Add("新闻资讯 （0）", 32, subs);
        Add("娱乐搞笑 （0）", 33, subs);
        PumpPending();
        parent.events.clear();
    }
    void TearDown() override {
        // Detaches the wrapper while the window still exists; the window itself is left to the
        // parent.
        tree.UnsubclassWindow();
    }
    // By default appends a root item. The mask covers text and data only, so the zero image and
    // state arguments are not applied.
    HTREEITEM Add(const char* text, LPARAM data, HTREEITEM under = TVI_ROOT, HTREEITEM after = TVI_LAST) {
        return tree.InsertItem(TVIF_TEXT | TVIF_PARAM, text, 0, 0, 0, 0, data, under, after);
    }
    // A point just inside the label, in tree coordinates. The item must not be hidden in a
    // collapsed branch, or it has no rectangle and the expectation fails.
    POINT LabelPoint(HTREEITEM item) {
        RECT r{};
        EXPECT_TRUE(tree.GetItemRect(item, &r, TRUE));
        return POINT{r.left + 3, (r.top + r.bottom) / 2};
    }
    // Lists the rows that collapsed parents do not hide, from the row at the top of the window
    // down. Rows scrolled off the bottom are included, those scrolled off the top are not.
    std::vector<std::string> VisibleTexts() {
        std::vector<std::string> out;
        for (HTREEITEM h = tree.GetFirstVisibleItem(); h; h = tree.GetNextVisibleItem(h))
            out.push_back(tree.GetItemText(h).GetString());
        return out;
    }

    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND hwnd = nullptr;
    CTreeCtrl tree;
    HTREEITEM sent{}, drafts{}, subs{}, news{}, fun{};
};

TEST_F(TreeViewControl, ItemsKeepTheirTextDataAndPlaces) {
    EXPECT_EQ(tree.GetCount(), 6u);
    EXPECT_EQ(tree.GetRootItem(), sent);
    EXPECT_EQ(tree.GetNextSiblingItem(sent), drafts);
    EXPECT_EQ(tree.GetPrevSiblingItem(drafts), sent);
    EXPECT_EQ(tree.GetChildItem(subs), news);
    EXPECT_EQ(tree.GetParentItem(news), subs);
    EXPECT_EQ(tree.GetParentItem(sent), nullptr);
    EXPECT_EQ(tree.GetItemData(fun), 32u);
    EXPECT_STREQ(tree.GetItemText(drafts).GetString(), "草稿件箱 （0）");
    EXPECT_TRUE(tree.ItemHasChildren(subs));
    EXPECT_FALSE(tree.ItemHasChildren(sent));
    EXPECT_TRUE(tree.SetItemText(drafts, "草稿件箱 （5）"));
    EXPECT_STREQ(tree.GetItemText(drafts).GetString(), "草稿件箱 （5）");
    const std::string longName(5000, 'g');  // group names may be long; none is cut on the way out
    tree.SetItemText(drafts, longName.c_str());
    EXPECT_EQ(tree.GetItemText(drafts).GetLength(), 5000);

    // TVI_FIRST and TVI_SORT place new items; a pointer-sized item data survives.
    HTREEITEM first = Add("甲", 0, TVI_ROOT, TVI_FIRST);
    EXPECT_EQ(tree.GetRootItem(), first);
    // Inserted as "b" then "A", yet the children come out as A, b, so the place comes from the
    // text and not from the order of insertion.
    HTREEITEM a = Add("b", 0, sent, TVI_SORT);
    HTREEITEM b = Add("A", 0, sent, TVI_SORT);
    EXPECT_EQ(tree.GetChildItem(sent), b);
    EXPECT_EQ(tree.GetNextSiblingItem(b), a);
    // Wider than 32 bits, so a store that cut the data to an int would show.
    const DWORD_PTR big = static_cast<DWORD_PTR>(0x123456789ABCull);
    tree.SetItemData(a, big);
    EXPECT_EQ(tree.GetItemData(a), big);

    // Handles that are not items of this tree are refused, not followed.
    EXPECT_EQ(tree.InsertItem("x", reinterpret_cast<HTREEITEM>(&parent)), nullptr);
    EXPECT_FALSE(tree.DeleteItem(reinterpret_cast<HTREEITEM>(&parent)));
    EXPECT_EQ(tree.GetItemData(reinterpret_cast<HTREEITEM>(&parent)), 0u);
}

TEST_F(TreeViewControl, ExpandAndCollapseNotifyAndMayBeRefused) {
    EXPECT_EQ(VisibleTexts().size(), 3u);
    // It answers FALSE and sends no notice, which the exact two-code list below confirms.
    EXPECT_FALSE(tree.Expand(sent, TVE_EXPAND));  // nothing to open
    EXPECT_TRUE(tree.Expand(subs, TVE_EXPAND));
    EXPECT_EQ(VisibleTexts().size(), 6u);
    EXPECT_EQ(parent.Codes(WM_NOTIFY), (std::vector<UINT>{TVN_ITEMEXPANDINGA, TVN_ITEMEXPANDEDA}));
    // The log was empty before, so event 0 is the "expanding" notice.
    EXPECT_EQ(parent.events[0].tree.action, static_cast<UINT>(TVE_EXPAND));
    EXPECT_EQ(parent.events[0].tree.itemNew.hItem, subs);
    EXPECT_TRUE(tree.Expand(subs, TVE_TOGGLE));
    EXPECT_EQ(VisibleTexts().size(), 3u);
    // Once expanded, the message form no longer asks (documented); the user's clicks do.
    parent.events.clear();
    // Refuses every expansion that asks. The expand by message that follows succeeds because it
    // does not ask.
    parent.onNotify = [](NMHDR* h) -> LRESULT { return h->code == TVN_ITEMEXPANDINGA; };
    EXPECT_TRUE(tree.Expand(subs, TVE_EXPAND));
    EXPECT_TRUE(parent.events.empty()) << ::testing::PrintToString(parent.events);
    tree.Expand(subs, TVE_COLLAPSE);
    const POINT label = LabelPoint(subs);
    RECT r{};
    tree.GetItemRect(subs, &r, TRUE);
    // The button sits in a 19-pixel column left of the label, and 9 pixels into it is its middle.
    // The y comes from the label, so the click hits the same row.
    hl::Click(hwnd, r.left - 19 + 9, label.y);  // the +/- box
    PumpPending();
    // One notice in total since the log was cleared: the click asked, while the expand and
    // collapse by message before it did not.
    EXPECT_EQ(parent.Count(WM_NOTIFY, TVN_ITEMEXPANDINGA), 1);
    EXPECT_EQ(parent.Count(WM_NOTIFY, TVN_ITEMEXPANDEDA), 0);
    EXPECT_EQ(VisibleTexts().size(), 3u);
    parent.onNotify = nullptr;
    hl::Click(hwnd, r.left - 19 + 9, label.y);
    PumpPending();
    EXPECT_EQ(VisibleTexts().size(), 6u);
}

TEST_F(TreeViewControl, ClickSelectsWithChangingThenChanged) {
    const POINT pt = LabelPoint(drafts);
    hl::Click(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), drafts);
    const auto codes = parent.Codes(WM_NOTIFY);
    // The order is part of the contract: focus arrives first, then the click, then the question
    // about the selection, then the result.
    ASSERT_EQ(codes, (std::vector<UINT>{NM_SETFOCUS, NM_CLICK, TVN_SELCHANGINGA, TVN_SELCHANGEDA}));
    const auto* changed = parent.Last(WM_NOTIFY, TVN_SELCHANGEDA);
    EXPECT_EQ(changed->tree.action, static_cast<UINT>(TVC_BYMOUSE));
    // Nothing was selected before the first click, so the old item is null.
    EXPECT_EQ(changed->tree.itemOld.hItem, nullptr);
    EXPECT_EQ(changed->tree.itemNew.hItem, drafts);
    EXPECT_EQ(changed->tree.itemNew.lParam, 2);
    // The pointer position in tree coordinates comes with the notification.
    EXPECT_EQ(changed->tree.ptDrag.y, pt.y);
    EXPECT_EQ(changed->from, hwnd);
    EXPECT_EQ(GetFocus(), hwnd);
    EXPECT_EQ(tree.GetItemState(drafts, TVIS_SELECTED), static_cast<UINT>(TVIS_SELECTED));

    // Keys move the caret by keyboard.
    parent.events.clear();
    hl::KeyPress(VK_UP);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), sent);
    EXPECT_EQ(parent.Last(WM_NOTIFY, TVN_SELCHANGEDA)->tree.action, static_cast<UINT>(TVC_BYKEYBOARD));
    EXPECT_EQ(parent.Last(WM_NOTIFY, TVN_SELCHANGEDA)->tree.itemOld.hItem, drafts);
    // Goes to the last row on show. The third root is still collapsed, so that is the root and not
    // one of its children.
    hl::KeyPress(VK_END);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), subs);
    // Plus opens the branch; Right on an open branch then steps to its first child.
    hl::KeyPress(VK_ADD);
    hl::KeyPress(VK_RIGHT);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), news);
    // Left on an item without children goes to its parent; Minus then closes that branch, leaving
    // three rows.
    hl::KeyPress(VK_LEFT);
    hl::KeyPress(VK_SUBTRACT);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), subs);
    EXPECT_EQ(VisibleTexts().size(), 3u);
}

TEST_F(TreeViewControl, SingleExpandOpensTheClickedBranchAndClosesTheLastOne) {
    // Added after creation, so the tree has to read the style at the time of the click.
    tree.ModifyStyle(0, TVS_SINGLEEXPAND);
    POINT pt = LabelPoint(subs);
    hl::Click(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(tree.GetItemState(subs, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
    // Asked only now, because the child had no label rectangle while its parent was closed.
    pt = LabelPoint(news);
    hl::Click(hwnd, pt.x, pt.y);  // inside the open branch: it stays open
    PumpPending();
    EXPECT_EQ(tree.GetItemState(subs, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
    // Moves the selection from the child back to the branch itself, so that the next click leaves
    // the branch and closes it.
    tree.SelectItem(subs);
    pt = LabelPoint(sent);
    hl::Click(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), sent);
    EXPECT_EQ(tree.GetItemState(subs, TVIS_EXPANDED), 0u);
}

TEST_F(TreeViewControl, SelChangingAnswerKeepsTheSelection) {
    // Selected before the refusing handler is installed; otherwise this call would be refused too.
    tree.SelectItem(sent);
    parent.onNotify = [](NMHDR* h) -> LRESULT { return h->code == TVN_SELCHANGINGA; };
    parent.events.clear();
    EXPECT_FALSE(tree.SelectItem(drafts));
    EXPECT_EQ(tree.GetSelectedItem(), sent);
    const POINT pt = LabelPoint(drafts);
    hl::Click(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), sent);
    // One question from SelectItem and one from the click; both were refused, so there is no
    // "changed" notice.
    EXPECT_EQ(parent.Count(WM_NOTIFY, TVN_SELCHANGINGA), 2);
    EXPECT_EQ(parent.Count(WM_NOTIFY, TVN_SELCHANGEDA), 0);
    EXPECT_EQ(tree.GetItemState(drafts, TVIS_SELECTED), 0u);
}

TEST_F(TreeViewControl, ChangingHandlerMayRedirectTheSelection) {
    // A top-level group is never kept selected: its first child is selected instead.
    parent.onNotify = [this](NMHDR* h) -> LRESULT {
        if (h->code != TVN_SELCHANGINGA) return 0;
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(h);
        HTREEITEM to = nm->itemNew.hItem;
        // The new item can be null when the selection is being cleared, hence the test before
        // asking for children.
        if (to && tree.ItemHasChildren(to)) {
            tree.Expand(to, TVE_EXPAND);
            // This re-enters the handler for the child. The child has no children of its own, so
            // the inner call returns 0 and the selection goes through.
            tree.SelectItem(tree.GetChildItem(to));
            // Refuses the outer change to the group; without it the tree would go on to select the
            // group over the child just chosen.
            return TRUE;
        }
        return 0;
    };
    const POINT pt = LabelPoint(subs);
    hl::Click(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(tree.GetSelectedItem(), news);
    // Exactly one, from the inner selection; the refused outer change adds none.
    EXPECT_EQ(parent.Count(WM_NOTIFY, TVN_SELCHANGEDA), 1);
    EXPECT_EQ(parent.Last(WM_NOTIFY, TVN_SELCHANGEDA)->tree.itemNew.hItem, news);
}

TEST_F(TreeViewControl, SelectingAHiddenItemOpensItsParentAndCollapsingMovesTheSelectionUp) {
    // The item lies in a closed branch, so selecting it must first open the parent.
    EXPECT_TRUE(tree.SelectItem(fun));
    EXPECT_EQ(tree.GetItemState(subs, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
    parent.events.clear();
    // Closing hides the selected child. The selection cannot stay on a hidden row, so it moves to
    // the parent and the program is told.
    tree.Expand(subs, TVE_COLLAPSE);
    EXPECT_EQ(tree.GetSelectedItem(), subs);
    EXPECT_EQ(parent.Last(WM_NOTIFY, TVN_SELCHANGEDA)->tree.itemNew.hItem, subs);
}

TEST_F(TreeViewControl, DeletingABranchNotifiesEveryItemAndMovesTheSelection) {
    tree.SelectItem(news);
    parent.events.clear();
    std::vector<LPARAM> deleted;
    parent.onNotify = [&](NMHDR* h) -> LRESULT {
        if (h->code == TVN_DELETEITEMA) deleted.push_back(reinterpret_cast<NMTREEVIEWA*>(h)->itemOld.lParam);
        return 0;
    };
    EXPECT_TRUE(tree.DeleteItem(subs));
    // Children are reported before their parent, in sibling order. The data comes in itemOld, so a
    // program can free what it attached to each item.
    EXPECT_EQ(deleted, (std::vector<LPARAM>{31, 32, 33, 3}));
    // Six items less the branch and its three children.
    EXPECT_EQ(tree.GetCount(), 2u);
    // No next sibling: the previous one takes the selection.
    EXPECT_EQ(tree.GetSelectedItem(), drafts);
    EXPECT_EQ(parent.Last(WM_NOTIFY, TVN_SELCHANGEDA)->tree.action, static_cast<UINT>(TVC_UNKNOWN));
    // A handle of a deleted item is refused, and its text reads as empty.
    EXPECT_FALSE(tree.DeleteItem(subs));  // gone
    EXPECT_EQ(tree.GetItemText(subs).GetLength(), 0);

    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    EXPECT_EQ(tree.GetSelectedItem(), nullptr);
    // Emptying the tree also ends the selection, reported with a null new item.
    EXPECT_EQ(parent.Last(WM_NOTIFY, TVN_SELCHANGEDA)->tree.itemNew.hItem, nullptr);
}

TEST_F(TreeViewControl, HitTestNamesThePartUnderThePoint) {
    RECT label{};
    tree.GetItemRect(subs, &label, TRUE);
    const int y = (label.top + label.bottom) / 2;
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(CPoint(label.left + 2, y), &flags), subs);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    // Ten pixels left of the label is inside the button column.
    EXPECT_EQ(tree.HitTest(CPoint(label.left - 10, y), &flags), subs);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMBUTTON));
    EXPECT_EQ(tree.HitTest(CPoint(label.right + 20, y), &flags), subs);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMRIGHT));
    // Three rows fill only the upper part of the 200-pixel window, so y 190 is below the last one
    // and belongs to no item.
    EXPECT_EQ(tree.HitTest(CPoint(label.left + 2, 190), &flags), nullptr);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_NOWHERE));
}

TEST_F(TreeViewControl, DoubleAndRightClicksNotifyAndDoubleClickToggles) {
    const POINT pt = LabelPoint(subs);
    // The first press selects the item; the double click then opens the closed branch.
    hl::DoubleClick(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_NOTIFY, NM_DBLCLK), 1);
    EXPECT_EQ(tree.GetItemState(subs, TVIS_EXPANDED), static_cast<UINT>(TVIS_EXPANDED));
    hl::RightClick(hwnd, pt.x, pt.y);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_NOTIFY, NM_RCLICK), 1);
    EXPECT_EQ(tree.GetSelectedItem(), subs);  // from the double click's first press
}

TEST_F(TreeViewControl, ManyItemsScrollToKeepTheSelectionInView) {
    HTREEITEM last = nullptr;
    // With the three roots this makes 43 rows, far more than a 200-pixel window can show.
    for (int i = 0; i < 40; ++i) last = Add("行", i, TVI_ROOT);
    // The scroll bar is a window of its own here, so its visibility can be checked directly.
    HWND bar = platform::controls::OwnScrollBar(hwnd, SB_VERT);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(IsWindowVisible(bar));
    EXPECT_TRUE(tree.SelectItem(last));
    EXPECT_NE(tree.GetFirstVisibleItem(), sent);
    EXPECT_EQ(tree.GetLastVisibleItem(), last);
    // Scrolls without touching the selection, so the first root is back at the top.
    SendMessageA(hwnd, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    EXPECT_EQ(tree.GetFirstVisibleItem(), sent);
    tree.DeleteAllItems();
    EXPECT_FALSE(IsWindowVisible(bar));
}

// The scroll range is kept without walking the rows on every insert: after each kind of change
// it must still equal the rows a walk finds.
TEST_F(TreeViewControl, ScrollRangeFollowsInsertsExpansionAndDeletion) {
    // Counts from the top row on show, so it equals the whole range only while the tree is not
    // scrolled.
    auto walked = [&] {
        int rows = 0;
        for (HTREEITEM h = tree.GetFirstVisibleItem(); h; h = tree.GetNextVisibleItem(h)) ++rows;
        return rows;
    };
    auto rangeRows = [&] {
        SCROLLINFO si{};
        si.cbSize = sizeof(SCROLLINFO);
        si.fMask = SIF_RANGE;
        GetScrollInfo(hwnd, SB_VERT, &si);
        // nMax is the index of the last row, counted from zero: 33 rows give nMax 32.
        return si.nMax + 1;
    };
    HTREEITEM branch = nullptr;
    // Steps build on one another and must stay in this order. The expected rows are 33, 33 (hidden
    // children add none), 41 (8 children open), 46, 46, 47, 47, 33 and 32. The grandchild handle
    // set in one step is used by the later text change.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"rows at the root", [&] { for (int i = 0; i < 30; ++i) Add("行", i); }},
        {"children of a collapsed branch", [&] { for (int i = 0; i < 5; ++i) Add("子", i, subs); }},
        {"the branch expanded", [&] { tree.Expand(subs, TVE_EXPAND); }},
        {"children of an open branch", [&] { for (int i = 0; i < 5; ++i) Add("子", i, subs); }},
        {"a grandchild under a closed child", [&] { branch = Add("孙", 1, news); }},
        {"expanded through the item state", [&] { tree.SetItemState(news, TVIS_EXPANDED, TVIS_EXPANDED); }},
        {"a text change", [&] { tree.SetItemText(branch, "新"); }},
        {"collapsed through the item state", [&] { tree.SetItemState(subs, 0, TVIS_EXPANDED); }},
        {"a branch deleted", [&] { tree.DeleteItem(subs); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        // The label names the failing step, since the loop shares one line for them all.
        EXPECT_EQ(rangeRows(), walked()) << what;
    }
}

TEST_F(TreeViewControl, SelectedItemIsDrawnHighlighted) {
    tree.SelectItem(sent);
    // The highlight colour belongs to a focused tree; without focus the selection may be drawn in
    // another colour.
    SetFocus(hwnd);
    UpdateWindow(parent.hwnd);
    PumpPending();
    RECT r{};
    tree.GetItemRect(sent, &r, TRUE);
    const COLORREF hi = GetSysColor(COLOR_HIGHLIGHT);
    // COLORREF keeps red in its lowest byte, while pixels read back as alpha, red, green, blue
    // from the top. RGB(0, 0, 255), stored as 0x00FF0000, becomes 0xFF0000FF.
    const uint32_t expected = 0xFF000000u | (GetRValue(hi) << 16) | (GetGValue(hi) << 8) | GetBValue(hi);
    // One pixel inside the label's corner, where the background shows and not the text. Tree
    // coordinates serve for the parent because the tree sits at its origin.
    EXPECT_EQ(hl::PixelAt(parent.hwnd, r.left + 1, r.top + 1), expected);
    RECT d{};
    tree.GetItemRect(drafts, &d, TRUE);
    EXPECT_NE(hl::PixelAt(parent.hwnd, d.left + 1, d.top + 1), expected);
}

}  // namespace

namespace {

// Builds a two-picture strip, puts it in an image list, frees the strip and then draws the tree,
// so a correct pixel also proves that the list copied the picture.
TEST(TreeViewImages, ImageListCopiesStripsAndTheTreeDrawsThemWithoutTheMaskColour) {
    platform::testing::HeadlessDisplay display;
    lists_test::Parent parent;
    // A 32 x 16 strip: a red picture on black (the mask colour), then a green one.
    HDC mem = CreateCompatibleDC(nullptr);
    HBITMAP strip = CreateCompatibleBitmap(mem, 32, 16);
    HGDIOBJ old = SelectObject(mem, strip);
    RECT all{0, 0, 32, 16}, red{4, 4, 12, 12}, green{16, 0, 32, 16};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0)), r = CreateSolidBrush(RGB(255, 0, 0)), g = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(mem, &all, black);
    FillRect(mem, &red, r);
    FillRect(mem, &green, g);
    // Takes the strip out of the device context before that is deleted and before the list reads
    // the bitmap.
    SelectObject(mem, old);
    DeleteDC(mem);

    CImageList images;
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32 | ILC_MASK, 6, 6));
    CBitmap bitmap;
    bitmap.Attach(strip);
    // Returns the index of the first picture added. The 32-pixel width is cut into 16-pixel
    // pictures, so one call adds two.
    EXPECT_EQ(images.Add(&bitmap, RGB(0, 0, 0)), 0);
    EXPECT_EQ(images.GetImageCount(), 2);
    bitmap.DeleteObject();  // the list keeps its own copies

    HWND hwnd = parent.Child(WC_TREEVIEWA, TVS_HASLINES, 0, 0, 200, 200, 4072);
    CTreeCtrl tree;
    ASSERT_TRUE(tree.SubclassWindow(hwnd));
    tree.SetBkColor(RGB(255, 255, 255));
    // Returns the list used before, and there was none.
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    HTREEITEM item = tree.InsertItem("平台资源", 0, 0);
    // At least one pixel more than the 16-pixel picture.
    EXPECT_GE(tree.GetItemHeight(), 17);
    UpdateWindow(parent.hwnd);
    PumpPending();
    RECT label{};
    tree.GetItemRect(item, &label, TRUE);
    // The picture ends 2 pixels left of the label: 16 wide plus the gap makes 18.
    const int imageLeft = label.left - 18;
    // Centres the picture in the row: a row of 20 leaves 4 spare pixels, so it starts 2 down.
    const int top = label.top + (label.bottom - label.top - 16) / 2;
    // Offset 8, 8 lies in the red square, which runs from 4 to 12.
    EXPECT_EQ(hl::PixelAt(parent.hwnd, imageLeft + 8, top + 8), 0xFFFF0000u);
    EXPECT_EQ(hl::PixelAt(parent.hwnd, imageLeft + 1, top + 1), 0xFFFFFFFFu);  // mask colour left out
    tree.UnsubclassWindow();
    // The strip is not freed here: the CBitmap took it over and has already deleted it.
    for (HBRUSH b : {black, r, g}) DeleteObject(b);
}

}  // namespace
