/*
 * Implements the tree-view window class: a tree of linked nodes, the flat row list derived from
 * it, and the messages, input and painting that work on both. TreeProc first offers each message
 * to HandleCommon, then hands it to a small handler that unpacks the parameters and calls a worker
 * such as Insert, Select, Expand or Delete. Scrolling, hit testing and painting use row indexes
 * from Rows, offset by the state's top. Workers that notify the parent run foreign code, which can
 * delete items or the window, so they fetch the state again through Alive and recheck handles with
 * Valid before going on.
 */
#include "platform/controls/treeview.h"

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/controls/list_drawing.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

// One node, and also what an HTREEITEM points to: the handle is the node's address. The five links
// do not own anything; ownership lies in TreeState::items, so a node must be unlinked as well as
// erased.
struct _TREEITEM {
    _TREEITEM* parent = nullptr;
    _TREEITEM* first = nullptr;
    _TREEITEM* last = nullptr;
    _TREEITEM* next = nullptr;
    _TREEITEM* prev = nullptr;
    std::string text;
    int image = 0;
    int selectedImage = 0;
    int childrenFlag = 0;  // cChildren given by the caller: 1 shows a button before children exist
    LPARAM param = 0;
    // TVIS_ bits. TVIS_EXPANDED decides whether the children get rows, TVIS_EXPANDEDONCE whether
    // later programmatic expansion notifies, and TVIS_SELECTED mirrors TreeState::caret.
    UINT state = 0;
};

namespace platform::controls {
namespace {

constexpr int kButtonBox = 9;

// Per-window state, reached through TreeOf. Top-level items store the address of root as their
// parent, so the struct must stay at one address while it holds items.
struct TreeState {
    // Sentinel parent of the top-level items. It is not in items, so Valid rejects it, and upward
    // walks stop when they meet its address.
    _TREEITEM root;
    // Every item, so that a handle from outside is checked before it is followed.
    std::unordered_map<HTREEITEM, std::unique_ptr<_TREEITEM>> items;
    // The selected item, or null. Delete must clear or move it before the node is freed, since
    // Draw, Expand and Select follow it unchecked.
    HTREEITEM caret = nullptr;
    // Index into Rows of the first row drawn. Callers may set it out of range as long as a
    // relayout follows, because that is where it is clamped.
    int top = 0;
    int itemHeight = 0;
    // Set while a caller-given height is in force; DefaultItemHeight then leaves itemHeight alone
    // when the font or image list changes.
    bool customHeight = false;
    int indent = 19;
    HIMAGELIST images = nullptr;
    // CLR_NONE here and in text means that Draw takes the system colour at paint time.
    COLORREF bk = CLR_NONE;
    COLORREF text = CLR_NONE;
    HFONT font = nullptr;
    bool focused = false;
    // Tells Delete that the window is going away: no selection change and no relayout, only the
    // delete notifications and the freeing.
    bool destroying = false;
    // Item and hit flags from the last button press, kept so that the release can be matched
    // against them. Delete resets the pointer when it frees that item.
    HTREEITEM pressed = nullptr;
    UINT pressedFlags = 0;
    bool leftDown = false;
    bool rightDown = false;
    // Rows a full walk would give, or -1 when it must be counted again: filling a tree one insert
    // at a time must not walk every row on each insert.
    int shownRows = -1;
};

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrA(hwnd, GWL_STYLE); }
TreeState* TreeOf(HWND hwnd) { return StateOf<TreeState>(hwnd); }
// Compares the handle as a plain key and does not follow it, so null, stale pointers and the TVI_
// constants can all be passed in.
bool Valid(const TreeState& s, HTREEITEM h) { return h && s.items.count(h) != 0; }
// A caller's childrenFlag of 1 is enough, which lets a parent show a button now and add the
// children during TVN_ITEMEXPANDING. Negative values count as no children.
bool HasChildren(HTREEITEM h) { return h->first != nullptr || h->childrenFlag > 0; }
bool Expanded(HTREEITEM h) { return (h->state & TVIS_EXPANDED) != 0; }

// Strict: an item is not its own ancestor, so callers that care about the item itself compare it
// separately. A null item gives false.
bool IsAncestor(HTREEITEM ancestor, HTREEITEM h) {
    for (HTREEITEM p = h ? h->parent : nullptr; p; p = p->parent)
        if (p == ancestor) return true;
    return false;
}

// Top-level items have depth 0, because the walk stops at the root sentinel without counting it.
int Depth(const TreeState& s, HTREEITEM h) {
    int depth = 0;
    for (HTREEITEM p = h->parent; p && p != &s.root; p = p->parent) ++depth;
    return depth;
}

// Lists the items that have a row, top to bottom, by a preorder walk with an explicit stack.
// Siblings are pushed last to first so that the first one is popped first. With A (expanded,
// children B and C) and then D, the stack starts as D, A; popping A pushes C, B, and the result is
// A, B, C, D. The cost grows with the number of rows, so keep the result rather than calling it in
// a loop.
std::vector<HTREEITEM> Rows(const TreeState& s) {
    std::vector<HTREEITEM> rows;
    std::vector<HTREEITEM> stack;
    for (HTREEITEM c = s.root.last; c; c = c->prev) stack.push_back(c);
    while (!stack.empty()) {
        HTREEITEM h = stack.back();
        stack.pop_back();
        rows.push_back(h);
        if (Expanded(h))
            for (HTREEITEM c = h->last; c; c = c->prev) stack.push_back(c);
    }
    return rows;
}

// Linear search. -1 means that the item has no row, normally because an ancestor is collapsed.
int RowOf(const std::vector<HTREEITEM>& rows, HTREEITEM h) {
    auto it = std::find(rows.begin(), rows.end(), h);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}


int VisibleRows(HWND hwnd, const TreeState& s) {
    return RowsIn(RowArea(hwnd), s.itemHeight);
}

// Includes a gap of 2 pixels before the text: 16-pixel icons take 18. When no icon size is
// available the width is 0 and the text starts at the item's left edge.
int ImageWidth(const TreeState& s) {
    int cx = 0, cy = 0;
    return ImageList_GetIconSize(s.images, &cx, &cy) ? cx + 2 : 0;
}

// Left edge of the item's image (or text): the indent columns before it.
int ItemLeft(HWND hwnd, const TreeState& s, HTREEITEM h) {
    // TVS_LINESATROOT gives top-level items a column of their own. With an indent of 19, an item
    // at depth 1 starts 38 pixels from the border with the style and 19 without it.
    const bool rootColumn = (Style(hwnd) & (TVS_LINESATROOT)) != 0;
    return BorderWidth(hwnd) + (Depth(s, h) + (rootColumn ? 1 : 0)) * s.indent;
}

// Takes the larger of text and image needs. A font line of 14 gives 18, which wins over a 16-pixel
// image at 17. Must run again whenever the font or image list changes.
void DefaultItemHeight(TreeState& s) {
    if (s.customHeight) return;
    int cx = 0, cy = 0;
    const int imageHeight = ImageList_GetIconSize(s.images, &cx, &cy) ? cy + 1 : 0;
    s.itemHeight = std::max(FontLineHeight(s.font) + 4, imageHeight);
}

// The qualified call is needed: an unqualified TextWidth would find this wrapper and hide the one
// in the enclosing namespace.
int TextWidth(const TreeState& s, const std::string& text) { return platform::controls::TextWidth(s.font, text); }

// Every ancestor expanded: the item has a row.
bool Shown(const TreeState& s, HTREEITEM h) {
    // Only ancestors matter; the item's own expansion affects its children's rows, not its own.
    for (HTREEITEM p = h->parent; p && p != &s.root; p = p->parent)
        if (!Expanded(p)) return false;
    return true;
}

// Scroll range and repaint from the kept row count; Relayout counts the rows again first.
void RelayoutCounted(HWND hwnd, TreeState& s) {
    // A negative count is the request to walk the tree again; otherwise the kept number is
    // trusted, so whoever changes the number of rows must adjust or reset it first.
    if (s.shownRows < 0) s.shownRows = static_cast<int>(Rows(s).size());
    const int rows = s.shownRows;
    const int page = VisibleRows(hwnd, s);
    // Keeps the last page full: with 30 rows and a page of 10, top stays within 0 to 20. When all
    // rows fit, the inner max makes the upper bound 0.
    s.top = std::clamp(s.top, 0, std::max(0, rows - page));
    if (Style(hwnd) & TVS_NOSCROLL) {
        s.top = 0;
    } else {
        SetRowScroll(hwnd, rows, page, s.top);
    }
    InvalidateRect(hwnd, nullptr, TRUE);
}

// For changes that may add, remove or hide rows in ways the caller has not counted. Insert and
// OnSetItem use RelayoutCounted instead to save the walk.
void Relayout(HWND hwnd, TreeState& s) {
    s.shownRows = -1;
    RelayoutCounted(hwnd, s);
}

// Scrolls by the least amount that brings the row into the page. With a page of 10 and top at 0,
// row 12 sets top to 3, making it the last full row. It opens no branches: an item without a row
// leaves everything as it was, and no relayout happens.
void EnsureRowVisible(HWND hwnd, TreeState& s, HTREEITEM h) {
    const auto rows = Rows(s);
    const int row = RowOf(rows, h);
    if (row < 0) return;
    const int page = VisibleRows(hwnd, s);
    if (row < s.top) s.top = row;
    else if (row >= s.top + page) s.top = row - page + 1;
    Relayout(hwnd, s);
}

// Clears the whole structure first, so a null item yields zero state and parameter. Text and image
// are not in the mask and are not sent.
void FillItem(TVITEMA& item, HTREEITEM h) {
    item = TVITEMA{};
    item.mask = TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    item.hItem = h;
    if (h) {
        item.state = h->state;
        item.stateMask = 0xFFFF;
        item.lParam = h->param;
    }
}

// Gives notifications a point when the action did not come with mouse coordinates, as for keys and
// messages.
POINT CursorInClient(HWND hwnd) {
    POINT pt{};
    GetCursorPos(&pt);
    ScreenToClient(hwnd, &pt);
    return pt;
}

// Returns the parent's answer; for the two "-ING" codes callers read nonzero as a refusal. State
// pointers and handles held across this call must be checked again.
LRESULT NotifyTree(HWND hwnd, UINT code, UINT action, HTREEITEM oldItem, HTREEITEM newItem, POINT pt) {
    NMTREEVIEWA nm{};
    nm.action = action;
    FillItem(nm.itemOld, oldItem);
    FillItem(nm.itemNew, newItem);
    nm.ptDrag = pt;
    return NotifyParent(hwnd, &nm.hdr, code);
}

void NotifySimple(HWND hwnd, UINT code) {
    NMHDR header{};
    NotifyParent(hwnd, &header, code);
}

// Still usable after a notification: the window and the item may be gone.
TreeState* Alive(HWND hwnd) { return IsWindow(hwnd) ? TreeOf(hwnd) : nullptr; }

// Declared ahead because Expand has to move the selection when it closes a branch around it.
bool Select(HWND hwnd, HTREEITEM h, UINT action, bool mayVeto, POINT pt);

// Expands or collapses `h`. Messages notify only until the item was first expanded, as
// documented; the user's own actions always notify.
bool Expand(HWND hwnd, HTREEITEM h, UINT code, bool byUser) {
    TreeState* s = TreeOf(hwnd);
    if (!s || !Valid(*s, h)) return false;
    UINT action = code & TVE_ACTIONMASK;
    // Toggle is resolved up front, so every later test and both notifications see a plain collapse
    // or expand.
    if (action == TVE_TOGGLE) action = Expanded(h) ? TVE_COLLAPSE : TVE_EXPAND;
    if (action != TVE_EXPAND && action != TVE_COLLAPSE) return false;
    if (action == TVE_EXPAND && !HasChildren(h)) return false;
    // Already in the wanted state: success, with no notification and no repaint. Collapsing a
    // closed item without children therefore also succeeds.
    if ((action == TVE_EXPAND) == Expanded(h)) return true;
    // Read before the state changes below, since the first expansion sets TVIS_EXPANDEDONCE and
    // would otherwise suppress its own TVN_ITEMEXPANDED.
    const bool notify = byUser || !(h->state & TVIS_EXPANDEDONCE);
    const POINT pt = CursorInClient(hwnd);
    // The parent may refuse here, and may also insert the children that the item has promised,
    // which is why rows are counted only after this call.
    if (notify && NotifyTree(hwnd, TVN_ITEMEXPANDINGA, action, nullptr, h, pt) != 0) return false;
    if (!(s = Alive(hwnd)) || !Valid(*s, h)) return false;
    if (action == TVE_EXPAND) h->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else h->state &= ~TVIS_EXPANDED;
    if (action == TVE_COLLAPSE && IsAncestor(h, s->caret)) {
        // The selection may not hide inside a closed branch.
        Select(hwnd, h, TVC_UNKNOWN, false, pt);
        // Select notifies too, so the state and the item are checked a second time before the
        // relayout.
        if (!(s = Alive(hwnd)) || !Valid(*s, h)) return false;
    }
    Relayout(hwnd, *s);
    if (notify) {
        // Filled after the change, so itemNew.state carries the new expansion bits. This is the
        // last step: nothing reads the state after the parent has run.
        NMTREEVIEWA nm{};
        nm.action = action;
        FillItem(nm.itemNew, h);
        nm.ptDrag = pt;
        NotifyParent(hwnd, &nm.hdr, TVN_ITEMEXPANDEDA);
    }
    return true;
}

// Moves the caret to the given item, or clears it for null. With mayVeto false the parent is still
// told through TVN_SELCHANGING, but its answer is ignored; Expand and Delete need that because the
// old caret cannot stay where it is.
bool Select(HWND hwnd, HTREEITEM h, UINT action, bool mayVeto, POINT pt) {
    TreeState* s = TreeOf(hwnd);
    if (!s || (h && !Valid(*s, h))) return false;
    // Selecting the current item again sends nothing and just scrolls it back into view.
    if (h == s->caret) {
        if (h) EnsureRowVisible(hwnd, *s, h);
        return true;
    }
    if (NotifyTree(hwnd, TVN_SELCHANGINGA, action, s->caret, h, pt) != 0 && mayVeto) return false;
    if (!(s = Alive(hwnd)) || (h && !Valid(*s, h))) return false;
    // Read after the notification, because the handler may itself have selected or deleted
    // something.
    HTREEITEM old = s->caret;
    if (old) old->state &= ~TVIS_SELECTED;
    s->caret = h;
    if (h) {
        h->state |= TVIS_SELECTED;
        // Opens the closed ancestors by setting the bits directly, without expand notifications.
        // Without this the new caret would have no row, and EnsureRowVisible would do nothing.
        for (HTREEITEM p = h->parent; p && p != &s->root; p = p->parent)
            if (!Expanded(p)) p->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        // Single-expand applies to mouse selection only. The previous item closes unless it
        // contains the new one, whose row would vanish with it.
        if ((Style(hwnd) & TVS_SINGLEEXPAND) && action == TVC_BYMOUSE) {
            if (old && Valid(*s, old) && Expanded(old) && !IsAncestor(old, h)) old->state &= ~TVIS_EXPANDED;
            if (HasChildren(h)) h->state |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
        }
        // Also performs the relayout, which recounts the rows that the direct bit changes above
        // have added or removed.
        EnsureRowVisible(hwnd, *s, h);
    } else {
        Relayout(hwnd, *s);
    }
    // Comes last so that the parent sees the finished state; the state is not used again after the
    // call.
    NotifyTree(hwnd, TVN_SELCHANGEDA, action, old && Valid(*s, old) ? old : nullptr, h, pt);
    return true;
}

// Hooks the node into the parent's child list. The TVI_ constants are compared first and are not
// followed as pointers; a real handle counts only if it is a current child of this parent.
void Link(TreeState& s, HTREEITEM parent, HTREEITEM after, HTREEITEM h) {
    h->parent = parent;
    if (after == TVI_FIRST) {
        after = nullptr;
    } else if (after == TVI_SORT) {
        after = nullptr;
        // Stops at the first sibling that sorts later, so the existing siblings are expected to be
        // in order. Inserting b between a and c leaves after at a; equal texts go behind the ones
        // already there.
        for (HTREEITEM c = parent->first; c && CompareNoCase(c->text, h->text) <= 0; c = c->next) after = c;
    } else if (!Valid(s, after) || after->parent != parent) {
        // TVI_LAST, null, or an item that is not a child of `parent`: at the end.
        after = parent->last;
    }
    h->prev = after;
    // The successor must be taken from after->next before that link is overwritten below.
    h->next = after ? after->next : parent->first;
    if (h->next) h->next->prev = h;
    else parent->last = h;
    if (after) after->next = h;
    else parent->first = h;
}

// Detaches the node with its subtree from its siblings. The parent link and the children stay, and
// nothing is freed.
void Unlink(HTREEITEM h) {
    HTREEITEM parent = h->parent;
    if (h->prev) h->prev->next = h->next;
    else parent->first = h->next;
    if (h->next) h->next->prev = h->prev;
    else parent->last = h->prev;
    h->prev = h->next = nullptr;
}

void ApplyItem(HTREEITEM h, const TVITEMA& item) {
    // Fields outside the mask keep their values. A null text and the pointer value -1, the
    // LPSTR_TEXTCALLBACK marker, are stored as an empty string; -1 must not be read as an address.
    if (item.mask & TVIF_TEXT)
        h->text = (item.pszText && item.pszText != reinterpret_cast<LPSTR>(-1)) ? item.pszText : "";
    if (item.mask & TVIF_IMAGE) h->image = item.iImage;
    if (item.mask & TVIF_SELECTEDIMAGE) h->selectedImage = item.iSelectedImage;
    if (item.mask & TVIF_PARAM) h->param = item.lParam;
    if (item.mask & TVIF_CHILDREN) h->childrenFlag = item.cChildren;
    if (item.mask & TVIF_STATE) {
        // The selection follows the caret only; expansion may be set directly.
        const UINT mask = item.stateMask & ~TVIS_SELECTED;
        // Bits outside the mask survive: with state 0x60, mask 0x20 and a new state of 0, the
        // result is 0x40, so an item closed this way still counts as expanded once.
        h->state = (h->state & ~mask) | (item.state & mask);
    }
}

HTREEITEM Insert(HWND hwnd, TreeState& s, const TVINSERTSTRUCTA* ins) {
    if (!ins) return nullptr;
    // Null and TVI_ROOT both mean top level. Any other parent must be a known item, or the
    // insertion fails with null.
    HTREEITEM parent = (!ins->hParent || ins->hParent == TVI_ROOT) ? &s.root : ins->hParent;
    if (parent != &s.root && !Valid(s, parent)) return nullptr;
    auto item = std::make_unique<_TREEITEM>();
    HTREEITEM h = item.get();
    TVITEMA fields = ins->item;
    fields.state &= ~TVIS_SELECTED;
    ApplyItem(h, fields);
    // The raw pointer was taken before this move and stays good, because moving a unique_ptr does
    // not move the node.
    s.items.emplace(h, std::move(item));
    Link(s, parent, ins->hInsertAfter, h);
    // A new item has no children yet: its own row is the only one it can add.
    if (s.shownRows >= 0 && Shown(s, h)) ++s.shownRows;
    // Uses the count adjusted above instead of a fresh walk. With 40 rows kept, an item below open
    // ancestors makes 41, and one in a closed branch leaves 40.
    RelayoutCounted(hwnd, s);
    return h;
}

// Children come before their parent: A with children B and C gives B, C, A. Delete notifications
// therefore run from the leaves upward. Recursion goes as deep as the tree.
void Collect(HTREEITEM h, std::vector<HTREEITEM>& out) {
    for (HTREEITEM c = h->first; c; c = c->next) Collect(c, out);
    out.push_back(h);
}

// Removes one branch, or everything for null and TVI_ROOT. It works in three stages: move the
// selection out, notify for each item while the tree is still linked, then collect again and free.
// Each stage that runs the parent's code is followed by new checks.
bool Delete(HWND hwnd, HTREEITEM h) {
    TreeState* s = TreeOf(hwnd);
    if (!s) return false;
    const bool all = !h || h == TVI_ROOT;
    if (!all && !Valid(*s, h)) return false;
    if (!s->destroying && s->caret && (all || s->caret == h || IsAncestor(h, s->caret))) {
        // The successor is the next sibling, then the previous one, then the parent; a lone
        // top-level item leaves no selection.
        HTREEITEM next = all ? nullptr : h->next ? h->next : h->prev ? h->prev : (h->parent != &s->root ? h->parent : nullptr);
        Select(hwnd, next, TVC_UNKNOWN, false, CursorInClient(hwnd));
        if (!(s = Alive(hwnd)) || (!all && !Valid(*s, h))) return false;
        // A handler can have put the caret back into the branch during Select. It is then dropped
        // without another notification, so that it does not point to a freed node.
        if (s->caret && (all || s->caret == h || IsAncestor(h, s->caret))) {
            s->caret->state &= ~TVIS_SELECTED;
            s->caret = nullptr;
        }
    }
    std::vector<HTREEITEM> doomed;
    if (all) {
        for (HTREEITEM c = s->root.first; c; c = c->next) Collect(c, doomed);
    } else {
        Collect(h, doomed);
    }
    for (HTREEITEM d : doomed) {
        // The list was made before any handler ran, so an entry may be gone by now and must not be
        // followed.
        if (!Valid(*s, d)) continue;
        NMTREEVIEWA nm{};
        FillItem(nm.itemOld, d);
        NotifyParent(hwnd, &nm.hdr, TVN_DELETEITEMA);
        if (!(s = Alive(hwnd))) return false;
    }
    // A handler may have deleted part of the branch itself; free what is left.
    doomed.clear();
    if (all) {
        // Unlinking each top-level item empties the list step by step, and it also catches items
        // that a handler inserted meanwhile.
        while (HTREEITEM c = s->root.first) {
            Collect(c, doomed);
            Unlink(c);
        }
    } else if (Valid(*s, h)) {
        Collect(h, doomed);
        Unlink(h);
    }
    // Both remembered pointers are cleared before the erase, which destroys the node. The caret
    // can still be in the list when the window is being destroyed, as the selection stage is
    // skipped then.
    for (HTREEITEM d : doomed) {
        if (d == s->caret) s->caret = nullptr;
        if (d == s->pressed) s->pressed = nullptr;
        s->items.erase(d);
    }
    if (!s->destroying) Relayout(hwnd, *s);
    return true;
}

// What lies under a point. The item is null for places outside the rows; the flags are a TVHT_
// value saying which part was met.
struct Hit {
    HTREEITEM item = nullptr;
    UINT flags = TVHT_NOWHERE;
};

// Points outside the client area are settled first, then the row is found from y and the part of
// the row from x. The horizontal limits must agree with what Draw paints.
Hit HitTest(HWND hwnd, const TreeState& s, POINT pt) {
    Hit hit;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const RECT area = RowArea(hwnd);
    if (pt.y < area.top) return Hit{nullptr, TVHT_ABOVE};
    if (pt.y >= rc.bottom) return Hit{nullptr, TVHT_BELOW};
    if (pt.x < 0) return Hit{nullptr, TVHT_TOLEFT};
    if (pt.x >= rc.right) return Hit{nullptr, TVHT_TORIGHT};
    const auto rows = Rows(s);
    // With the area starting at 1, a height of 18 and top at 5, y = 40 gives 5 + 39 / 18 = row 7.
    // The max keeps a zero height from dividing by zero.
    const int row = s.top + (pt.y - area.top) / std::max(1, s.itemHeight);
    if (row < 0 || row >= static_cast<int>(rows.size())) return hit;
    HTREEITEM h = rows[row];
    hit.item = h;
    const int left = ItemLeft(hwnd, s, h);
    const int imageRight = left + ImageWidth(s);
    // The same 4 extra pixels are used for the label in Draw and in OnGetItemRect.
    const int textRight = imageRight + TextWidth(s, h->text) + 4;
    if (pt.x < left) {
        // A top-level item without TVS_LINESATROOT has no column to hold a button, matching
        // ownColumn in Draw.
        const bool buttons = (Style(hwnd) & TVS_HASBUTTONS) && HasChildren(h) &&
                             (Depth(s, h) > 0 || (Style(hwnd) & TVS_LINESATROOT));
        // The whole indent column next to the item counts as the button, not just the drawn box.
        // With left at 39 and an indent of 19, x from 20 to 38 hits it and smaller values are
        // plain indent.
        hit.flags = buttons && pt.x >= left - s.indent ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (pt.x < imageRight) {
        hit.flags = TVHT_ONITEMICON;
    } else if (pt.x < textRight) {
        hit.flags = TVHT_ONITEMLABEL;
    } else {
        hit.flags = TVHT_ONITEMRIGHT;
    }
    return hit;
}

// Repaints the entire client area whatever part was invalidated, but visits only the rows from top
// down to the lower edge.
void Draw(HWND hwnd, TreeState& s, HDC dc, const PAINTSTRUCT&) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    SolidBrush bg(s.bk != CLR_NONE ? s.bk : GetSysColor(COLOR_WINDOW));
    FillRect(dc, &rc, bg);
    DrawBorder(hwnd, dc, rc);
    // A disabled window is drawn grey even if a text colour was set.
    const COLORREF textColor = !enabled ? GetSysColor(COLOR_GRAYTEXT) : s.text != CLR_NONE ? s.text : GetSysColor(COLOR_WINDOWTEXT);
    SolidBrush line(RGB(160, 160, 160));
    SolidBrush glyph(RGB(60, 60, 60));
    SolidBrush inactiveSel(RGB(212, 212, 212));
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    const RECT area = RowArea(hwnd);
    const auto rows = Rows(s);
    const LONG_PTR style = Style(hwnd);
    const bool rootColumn = (style & TVS_LINESATROOT) != 0;
    int cx = 0, cy = 0;
    ImageList_GetIconSize(s.images, &cx, &cy);
    // One measuring DC for every label, as hit testing measures them.
    MeasureDc measure(s.font);
    // Stops once a row would start below the area, so a partly visible last row is still drawn.
    for (int r = s.top, y = area.top; r < static_cast<int>(rows.size()) && y < area.bottom; ++r, y += s.itemHeight) {
        HTREEITEM h = rows[r];
        const int left = ItemLeft(hwnd, s, h);
        const int mid = y + s.itemHeight / 2;
        const int depth = Depth(s, h);
        const bool ownColumn = depth > 0 || rootColumn;
        if ((style & TVS_HASLINES) && ownColumn) {
            // Centre of the item's own column: left 39 and indent 19 give 39 - 19 + 9 = 29. The
            // button further down uses the same formula so that it sits on the line.
            const int colX = left - s.indent + s.indent / 2;
            RECT horiz{colX, mid, left - 2, mid + 1};
            FillRect(dc, &horiz, line);
            // The first top-level item has nothing above it, so its vertical line starts at the
            // middle; a last sibling's line ends there.
            const bool above = h->prev != nullptr || depth > 0;
            RECT vert{colX, above ? y : mid, colX + 1, h->next ? y + s.itemHeight : mid + 1};
            FillRect(dc, &vert, line);
            // Ancestors with later siblings continue their column through this row.
            int col = colX;
            int parentDepth = depth;
            for (HTREEITEM p = h->parent; p && p != &s.root; p = p->parent) {
                // One column to the left for each level up. A column at depth 0 exists only with
                // TVS_LINESATROOT, hence the test on parentDepth.
                col -= s.indent;
                --parentDepth;
                if (p->next && (parentDepth > 0 || rootColumn)) {
                    RECT through{col, y, col + 1, y + s.itemHeight};
                    FillRect(dc, &through, line);
                }
            }
        }
        // Drawn after the lines, so that the filled box covers the place where they cross.
        if ((style & TVS_HASBUTTONS) && ownColumn && HasChildren(h)) {
            const int colX = left - s.indent + s.indent / 2;
            // The right and bottom edges are exclusive: from colX - 4 to colX + 5 is 9 pixels,
            // with colX in the middle.
            RECT box{colX - kButtonBox / 2, mid - kButtonBox / 2, colX + kButtonBox / 2 + 1, mid + kButtonBox / 2 + 1};
            FillRect(dc, &box, bg);
            FrameRect(dc, &box, line);
            RECT minus{box.left + 2, mid, box.right - 2, mid + 1};
            FillRect(dc, &minus, glyph);
            // The horizontal stroke alone is the minus; the vertical one added here turns it into
            // a plus for a closed item.
            if (!Expanded(h)) {
                RECT plus{colX, box.top + 2, colX + 1, box.bottom - 2};
                FillRect(dc, &plus, glyph);
            }
        }
        int x = left;
        if (s.images) {
            // The selected image follows the caret even when the selection bar is hidden for lack
            // of focus.
            const int index = (h == s.caret) ? h->selectedImage : h->image;
            ImageList_Draw(s.images, index, dc, x, y + (s.itemHeight - cy) / 2, ILD_TRANSPARENT);
            x += ImageWidth(s);
        }
        RECT label{x, y, x + platform::controls::TextWidth(measure.get(), h->text) + 4, y + s.itemHeight};
        const bool selected = h == s.caret;
        // Without focus the selection is painted only under TVS_SHOWSELALWAYS, and then in grey
        // instead of the highlight colour.
        const bool showSel = selected && (s.focused || (style & TVS_SHOWSELALWAYS));
        if (showSel)
            DrawRowText(dc, label, h->text,
                        s.focused ? GetSysColorBrush(COLOR_HIGHLIGHT) : static_cast<HBRUSH>(inactiveSel),
                        s.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColor);
        else
            DrawRowText(dc, label, h->text, nullptr, textColor);
    }
    // The DC gets its former font back before the caller takes it over again.
    SelectObject(dc, oldFont);
}

// ScrolledTop writes the new top through the pointer, and its result decides whether a relayout is
// needed.
void Scroll(HWND hwnd, TreeState& s, WORD code, int thumb) {
    if (ScrolledTop(code, thumb, VisibleRows(hwnd, s), static_cast<int>(Rows(s).size()), &s.top)) Relayout(hwnd, s);
}

// The parent hears of the key first, and its answer is not used. Rows are listed only afterwards,
// because the handler may have changed the tree.
void PressKey(HWND hwnd, UINT vk) {
    NMTVKEYDOWN key{};
    key.wVKey = static_cast<WORD>(vk);
    NotifyParent(hwnd, &key.hdr, TVN_KEYDOWN);
    TreeState* alive = Alive(hwnd);
    if (!alive) return;
    const auto rows = Rows(*alive);
    if (rows.empty()) return;
    HTREEITEM caret = alive->caret;
    // -1 stands for no caret; the Down key then reaches row 0 through -1 + 1, while Up and Page Up
    // test for it explicitly.
    const int row = caret ? RowOf(rows, caret) : -1;
    const int last = static_cast<int>(rows.size()) - 1;
    const int page = VisibleRows(hwnd, *alive);
    const POINT pt = CursorInClient(hwnd);
    // The target is clamped, so keys stop at the ends. With 20 rows and a page of 10, Page Down
    // from row 15 asks for 24 and gets 19.
    auto go = [&](int to) { Select(hwnd, rows[std::clamp(to, 0, last)], TVC_BYKEYBOARD, true, pt); };
    switch (vk) {
        case VK_UP: go(row < 0 ? 0 : row - 1); break;
        case VK_DOWN: go(row + 1); break;
        // Paging moves one row less than a page, so one row of the old view remains as context.
        case VK_PRIOR: go(row < 0 ? 0 : row - (page - 1)); break;
        case VK_NEXT: go(row + (page - 1)); break;
        case VK_HOME: go(0); break;
        case VK_END: go(last); break;
        // Closes an open item first; only on a closed one does the key move to the parent.
        // Top-level items stay put, as the root sentinel must not be selected.
        case VK_LEFT:
            if (!caret) go(0);
            else if (Expanded(caret)) Expand(hwnd, caret, TVE_COLLAPSE, true);
            else if (caret->parent != &alive->root) Select(hwnd, caret->parent, TVC_BYKEYBOARD, true, pt);
            break;
        // The mirror image: the first press opens the item, the next one enters its first child.
        case VK_RIGHT:
            if (!caret) go(0);
            else if (HasChildren(caret) && !Expanded(caret)) Expand(hwnd, caret, TVE_EXPAND, true);
            else if (caret->first) Select(hwnd, caret->first, TVC_BYKEYBOARD, true, pt);
            break;
        case VK_ADD:
            if (caret) Expand(hwnd, caret, TVE_EXPAND, true);
            break;
        case VK_SUBTRACT:
            if (caret) Expand(hwnd, caret, TVE_COLLAPSE, true);
            break;
        case VK_RETURN: NotifySimple(hwnd, NM_RETURN); break;
        default: break;
    }
}

// The handle is checked once up front; relations that start from it yield null if it is unknown.
// The internal root is not handed out: the parent of a top-level item is null.
HTREEITEM NextItem(HWND hwnd, TreeState& s, UINT code, HTREEITEM h) {
    const bool valid = Valid(s, h);
    switch (code) {
        case TVGN_ROOT: return s.root.first;
        case TVGN_CARET: return s.caret;
        case TVGN_NEXT: return valid ? h->next : nullptr;
        case TVGN_PREVIOUS: return valid ? h->prev : nullptr;
        case TVGN_PARENT: return valid && h->parent != &s.root ? h->parent : nullptr;
        case TVGN_CHILD: return !h || h == TVI_ROOT ? s.root.first : valid ? h->first : nullptr;
        case TVGN_FIRSTVISIBLE: {
            const auto rows = Rows(s);
            return s.top < static_cast<int>(rows.size()) ? rows[s.top] : nullptr;
        }
        // The last row of the whole expanded tree, whether or not it is scrolled into the window.
        case TVGN_LASTVISIBLE: {
            const auto rows = Rows(s);
            return rows.empty() ? nullptr : rows.back();
        }
        case TVGN_NEXTVISIBLE:
        // "Visible" means having a row here, so the neighbour may lie outside the window. An item
        // in a closed branch has no neighbours.
        case TVGN_PREVIOUSVISIBLE: {
            if (!valid) return nullptr;
            const auto rows = Rows(s);
            const int row = RowOf(rows, h);
            if (row < 0) return nullptr;
            const int to = row + (code == TVGN_NEXTVISIBLE ? 1 : -1);
            return to >= 0 && to < static_cast<int>(rows.size()) ? rows[to] : nullptr;
        }
        default: (void)hwnd; return nullptr;
    }
}

// Fills just the fields named in the mask, into the caller's structure. The text goes into the
// caller's buffer, and is skipped if that is null or has no room.
bool GetItem(const TreeState& s, TVITEMA* item) {
    if (!item || !Valid(s, item->hItem)) return false;
    HTREEITEM h = item->hItem;
    if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // A short buffer gets whole characters only.
        const size_t n = GbkCutLength(h->text, static_cast<size_t>(item->cchTextMax) - 1);
        // The terminator needs one byte of cchTextMax: a size of 5 leaves at most 4 bytes of text,
        // and the zero follows directly after what was copied.
        std::copy_n(h->text.data(), n, item->pszText);
        item->pszText[n] = '\0';
    }
    if (item->mask & TVIF_IMAGE) item->iImage = h->image;
    if (item->mask & TVIF_SELECTEDIMAGE) item->iSelectedImage = h->selectedImage;
    if (item->mask & TVIF_PARAM) item->lParam = h->param;
    if (item->mask & TVIF_STATE) item->state = h->state & item->stateMask;
    if (item->mask & TVIF_CHILDREN) item->cChildren = HasChildren(h) ? 1 : 0;
    return true;
}

// Sorts a vector of the children and rebuilds the sibling links from it. The sort is stable, so
// items with equal text keep their order.
void SortChildren(HTREEITEM parent, bool recurse) {
    std::vector<HTREEITEM> kids;
    for (HTREEITEM c = parent->first; c; c = c->next) kids.push_back(c);
    std::stable_sort(kids.begin(), kids.end(),
                     [](HTREEITEM a, HTREEITEM b) { return CompareNoCase(a->text, b->text) < 0; });
    // Cleared first so that an empty list ends with both pointers null and the first loop pass can
    // set the head.
    parent->first = parent->last = nullptr;
    HTREEITEM prev = nullptr;
    for (HTREEITEM k : kids) {
        k->prev = prev;
        k->next = nullptr;
        if (prev) prev->next = k;
        else parent->first = k;
        parent->last = k;
        prev = k;
        if (recurse) SortChildren(k, true);
    }
}

void PressButton(HWND hwnd, POINT pt, bool right) {
    SetFocus(hwnd);
    // Taking the focus can notify the parent, so the state is fetched only after it.
    TreeState* alive = Alive(hwnd);
    if (!alive) return;
    const Hit hit = HitTest(hwnd, *alive, pt);
    alive->pressed = hit.item;
    alive->pressedFlags = hit.flags;
    (right ? alive->rightDown : alive->leftDown) = true;
    // Buttons act on the press, while selection waits for ReleaseLeft. The press is recorded
    // beforehand, since Expand runs the parent's code.
    if (!right && (hit.flags & TVHT_ONITEMBUTTON)) Expand(hwnd, hit.item, TVE_TOGGLE, true);
}

void ReleaseLeft(HWND hwnd, TreeState& s, POINT pt) {
    // A release without a press recorded here, such as the one after a double click, is ignored.
    if (!s.leftDown) return;
    s.leftDown = false;
    // Copied out because the state may be gone once NM_CLICK has been handled.
    const HTREEITEM pressed = s.pressed;
    const UINT flags = s.pressedFlags;
    NMHDR header{};
    // A nonzero answer means that the parent dealt with the click, and the selection stays.
    if (NotifyParent(hwnd, &header, NM_CLICK) != 0) return;
    TreeState* alive = Alive(hwnd);
    if (!alive || !Valid(*alive, pressed)) return;
    const bool onRow = (flags & TVHT_ONITEM) || ((Style(hwnd) & TVS_FULLROWSELECT) && (flags & TVHT_ONITEMRIGHT));
    // Selects only if the button is released over the item it was pressed on, so dragging away
    // cancels the click.
    if (onRow && HitTest(hwnd, *alive, pt).item == pressed) Select(hwnd, pressed, TVC_BYMOUSE, true, pt);
}

// ---- messages ---------------------------------------------------------------------------------

void Created(HWND, TreeState& s, const CREATESTRUCTA*) { DefaultItemHeight(s); }

void Resized(HWND hwnd, TreeState& s) { Relayout(hwnd, s); }

// The hooks TreeProc passes to HandleCommon. The member pointer names the focus flag that Draw
// reads to choose the selection colours.
const CommonHandlers<TreeState> kCommon{.created = Created,
                                        .draw = Draw,
                                        .resized = Resized,
                                        .focused = &TreeState::focused,
                                        .setFocusCode = NM_SETFOCUS,
                                        .killFocusCode = NM_KILLFOCUS,
                                        .notify = NotifySimple};

// The GET_ macros keep the sign; with LOWORD, a point at -1 left of the window would turn into
// 65535.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

// TVN_DELETEITEM for every item while the window still answers.
LRESULT OnDestroy(HWND hwnd, TreeState& s, WPARAM, LPARAM) {
    // Must be set before Delete, which checks it to skip the selection and layout work.
    s.destroying = true;
    Delete(hwnd, TVI_ROOT);
    return 0;
}

// Also WM_ENABLE.
LRESULT OnStyleChanged(HWND hwnd, TreeState&, WPARAM, LPARAM) {
    // Draw reads the style bits and the enabled state afresh on each paint, so a repaint is enough
    // to show them.
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnSetFont(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM lParam) {
    s.font = reinterpret_cast<HFONT>(wParam);
    // The default height depends on the font and has to be current before rows per page are worked
    // out.
    DefaultItemHeight(s);
    if (lParam) Relayout(hwnd, s);
    return 0;
}

LRESULT OnGetFont(HWND, TreeState& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.font); }

// Keeps a dialog from using the arrow keys to move between its controls, so that they reach
// PressKey.
LRESULT OnGetDlgCode(HWND, TreeState&, WPARAM, LPARAM) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

LRESULT OnLButtonDown(HWND hwnd, TreeState&, WPARAM, LPARAM lParam) {
    PressButton(hwnd, PointOf(lParam), false);
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) {
    ReleaseLeft(hwnd, s, PointOf(lParam));
    return 0;
}

LRESULT OnRButtonDown(HWND hwnd, TreeState&, WPARAM, LPARAM lParam) {
    PressButton(hwnd, PointOf(lParam), true);
    return 0;
}

LRESULT OnRButtonUp(HWND hwnd, TreeState& s, WPARAM, LPARAM) {
    if (s.rightDown) {
        // Cleared before notifying, as a handler may open a menu and process further messages
        // before it returns. A right click does not move the selection.
        s.rightDown = false;
        NotifySimple(hwnd, NM_RCLICK);
    }
    return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) {
    NMHDR header{};
    const Hit hit = HitTest(hwnd, s, PointOf(lParam));
    // The second press of a quick pair arrives as this message instead of a button-down, so
    // toggling here makes every fast click on a button count.
    if (hit.flags & TVHT_ONITEMBUTTON) {
        Expand(hwnd, hit.item, TVE_TOGGLE, true);
        return 0;
    }
    // Nonzero stops the default action, which toggles the item under its icon or label.
    if (NotifyParent(hwnd, &header, NM_DBLCLK) != 0) return 0;
    TreeState* alive = Alive(hwnd);
    if (alive && Valid(*alive, hit.item) && (hit.flags & TVHT_ONITEM)) Expand(hwnd, hit.item, TVE_TOGGLE, true);
    return 0;
}

LRESULT OnMouseWheel(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM) {
    // May run past either end; the relayout clamps it.
    s.top += WheelRows(wParam);
    Relayout(hwnd, s);
    return 0;
}

LRESULT OnVScroll(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM) {
    Scroll(hwnd, s, LOWORD(wParam), HIWORD(wParam));
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, TreeState&, WPARAM wParam, LPARAM) {
    PressKey(hwnd, static_cast<UINT>(wParam));
    return 0;
}

LRESULT OnInsertItem(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) {
    return reinterpret_cast<LRESULT>(Insert(hwnd, s, reinterpret_cast<const TVINSERTSTRUCTA*>(lParam)));
}

LRESULT OnDeleteItem(HWND hwnd, TreeState&, WPARAM, LPARAM lParam) {
    return Delete(hwnd, reinterpret_cast<HTREEITEM>(lParam)) ? TRUE : FALSE;
}

LRESULT OnExpand(HWND hwnd, TreeState&, WPARAM wParam, LPARAM lParam) {
    // Passes byUser as false, so the parent is notified only until the item has been expanded
    // once.
    return Expand(hwnd, reinterpret_cast<HTREEITEM>(lParam), static_cast<UINT>(wParam), false);
}

LRESULT OnGetNextItem(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM lParam) {
    return reinterpret_cast<LRESULT>(NextItem(hwnd, s, static_cast<UINT>(wParam), reinterpret_cast<HTREEITEM>(lParam)));
}

LRESULT OnSelectItem(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM lParam) {
    HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
    // A selection made by message can still be refused by the parent, unlike the forced ones in
    // Expand and Delete.
    if (wParam == TVGN_CARET) return Select(hwnd, h, TVC_UNKNOWN, true, CursorInClient(hwnd));
    if (wParam == TVGN_FIRSTVISIBLE) {
        const int row = RowOf(Rows(s), h);
        if (row < 0) return FALSE;
        // A row near the end may not reach the top of the window, because the relayout keeps the
        // last page full.
        s.top = row;
        Relayout(hwnd, s);
        return TRUE;
    }
    return wParam == TVGN_DROPHILITE;
}

LRESULT OnGetItem(HWND, TreeState& s, WPARAM, LPARAM lParam) { return GetItem(s, reinterpret_cast<TVITEMA*>(lParam)); }

LRESULT OnSetItem(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) {
    auto* item = reinterpret_cast<const TVITEMA*>(lParam);
    if (!item || !Valid(s, item->hItem)) return FALSE;
    const bool wasExpanded = Expanded(item->hItem);
    ApplyItem(item->hItem, *item);
    // Expansion is the one field here that changes the number of rows; text, image or parameter
    // updates keep the count and avoid a walk.
    if (Expanded(item->hItem) != wasExpanded) s.shownRows = -1;
    RelayoutCounted(hwnd, s);
    return TRUE;
}

LRESULT OnGetItemState(HWND, TreeState& s, WPARAM wParam, LPARAM lParam) {
    HTREEITEM h = reinterpret_cast<HTREEITEM>(wParam);
    return Valid(s, h) ? (h->state & static_cast<UINT>(lParam)) : 0;
}

LRESULT OnGetItemRect(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM lParam) {
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect) return FALSE;
    // On input the rectangle's first bytes hold the item handle, as TVM_GETITEMRECT defines it, so
    // it must be read before the result overwrites it.
    HTREEITEM h = *reinterpret_cast<HTREEITEM*>(rect);
    if (!Valid(s, h)) return FALSE;
    const int row = RowOf(Rows(s), h);
    if (row < 0) return FALSE;
    const RECT area = RowArea(hwnd);
    // Rows above the view get negative positions: with the area at 1, top at 5 and a height of 18,
    // row 3 lies at -35.
    const int y = area.top + (row - s.top) * s.itemHeight;
    // Nonzero asks for the label alone, measured as in HitTest; zero gives the full width of the
    // row.
    if (wParam) {
        const int x = ItemLeft(hwnd, s, h) + ImageWidth(s);
        *rect = RECT{x, y, x + TextWidth(s, h->text) + 4, y + s.itemHeight};
    } else {
        *rect = RECT{area.left, y, area.right, y + s.itemHeight};
    }
    return TRUE;
}

LRESULT OnHitTest(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<TVHITTESTINFO*>(lParam);
    if (!info) return 0;
    const Hit hit = HitTest(hwnd, s, info->pt);
    info->flags = hit.flags;
    info->hItem = hit.item;
    return reinterpret_cast<LRESULT>(hit.item);
}

LRESULT OnEnsureVisible(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) {
    HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
    if (!Valid(s, h)) return FALSE;
    std::vector<HTREEITEM> chain;
    for (HTREEITEM p = h->parent; p && p != &s.root; p = p->parent) chain.push_back(p);
    TreeState* alive = &s;
    // The chain was built from the item upward and is opened from the outermost ancestor down.
    // Each expansion may notify, so the state and the item are rechecked every time, while Expand
    // itself checks the next ancestor.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Expand(hwnd, *it, TVE_EXPAND, false);
        if (!(alive = Alive(hwnd)) || !Valid(*alive, h)) return FALSE;
    }
    EnsureRowVisible(hwnd, *alive, h);
    return TRUE;
}

// Counts items in closed branches too, but not the root sentinel, which is not in the map.
LRESULT OnGetCount(HWND, TreeState& s, WPARAM, LPARAM) { return static_cast<LRESULT>(s.items.size()); }

LRESULT OnGetVisibleCount(HWND hwnd, TreeState& s, WPARAM, LPARAM) { return VisibleRows(hwnd, s); }

LRESULT OnGetIndent(HWND, TreeState& s, WPARAM, LPARAM) { return s.indent; }

LRESULT OnSetIndent(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM) {
    // At least 13 pixels, so that the 9-pixel button fits in its column: a request for 5 becomes
    // 13.
    s.indent = std::max(static_cast<int>(wParam), kButtonBox + 4);
    Relayout(hwnd, s);
    return 0;
}

LRESULT OnSetImageList(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM lParam) {
    if (wParam != TVSIL_NORMAL) return 0;
    // The previous list goes back to the caller and is not destroyed here.
    HIMAGELIST old = s.images;
    s.images = reinterpret_cast<HIMAGELIST>(lParam);
    DefaultItemHeight(s);
    Relayout(hwnd, s);
    return reinterpret_cast<LRESULT>(old);
}

LRESULT OnGetImageList(HWND, TreeState& s, WPARAM wParam, LPARAM) {
    return wParam == TVSIL_NORMAL ? reinterpret_cast<LRESULT>(s.images) : 0;
}

LRESULT OnSetItemHeight(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM) {
    const int old = s.itemHeight;
    // The signed cast lets 0xFFFF arrive as -1, and any value below 1 returns to the automatic
    // height.
    const int h = static_cast<int>(static_cast<short>(LOWORD(wParam)));
    // Has to be updated before DefaultItemHeight, which does nothing while the flag is set.
    s.customHeight = h > 0;
    if (h > 0) s.itemHeight = h;
    else DefaultItemHeight(s);
    Relayout(hwnd, s);
    return old;
}

LRESULT OnGetItemHeight(HWND, TreeState& s, WPARAM, LPARAM) { return s.itemHeight; }

// TVM_SETBKCOLOR and TVM_SETTEXTCOLOR: the old colour.
LRESULT SetColor(HWND hwnd, COLORREF& slot, LPARAM lParam) {
    const COLORREF old = slot;
    slot = static_cast<COLORREF>(lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Going through LONG makes CLR_NONE, 0xFFFFFFFF, come back as -1 in a 64-bit result too,
    // instead of 4294967295.
    return static_cast<LRESULT>(static_cast<LONG>(old));
}

LRESULT OnSetBkColor(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) { return SetColor(hwnd, s.bk, lParam); }

LRESULT OnSetTextColor(HWND hwnd, TreeState& s, WPARAM, LPARAM lParam) { return SetColor(hwnd, s.text, lParam); }

LRESULT OnGetBkColor(HWND, TreeState& s, WPARAM, LPARAM) { return static_cast<LRESULT>(static_cast<LONG>(s.bk)); }

LRESULT OnGetTextColor(HWND, TreeState& s, WPARAM, LPARAM) { return static_cast<LRESULT>(static_cast<LONG>(s.text)); }

LRESULT OnSortChildren(HWND hwnd, TreeState& s, WPARAM wParam, LPARAM lParam) {
    HTREEITEM h = reinterpret_cast<HTREEITEM>(lParam);
    // Null and TVI_ROOT sort the top level; an unknown handle ends in FALSE.
    HTREEITEM parent = (!h || h == TVI_ROOT) ? &s.root : Valid(s, h) ? h : nullptr;
    if (!parent) return FALSE;
    SortChildren(parent, wParam != 0);
    Relayout(hwnd, s);
    return TRUE;
}

LRESULT CALLBACK TreeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // A result from HandleCommon ends the message. Beyond this point the state is dereferenced
    // unchecked, so the window must have one by then.
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    TreeState& s = *TreeOf(hwnd);
    switch (msg) {
        case WM_DESTROY: return OnDestroy(hwnd, s, wParam, lParam);
        case WM_STYLECHANGED:
        case WM_ENABLE: return OnStyleChanged(hwnd, s, wParam, lParam);
        case WM_SETFONT: return OnSetFont(hwnd, s, wParam, lParam);
        case WM_GETFONT: return OnGetFont(hwnd, s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(hwnd, s, wParam, lParam);
        case WM_RBUTTONDOWN: return OnRButtonDown(hwnd, s, wParam, lParam);
        case WM_RBUTTONUP: return OnRButtonUp(hwnd, s, wParam, lParam);
        case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, s, wParam, lParam);
        case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, s, wParam, lParam);
        case WM_VSCROLL: return OnVScroll(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case TVM_INSERTITEMA: return OnInsertItem(hwnd, s, wParam, lParam);
        case TVM_DELETEITEM: return OnDeleteItem(hwnd, s, wParam, lParam);
        case TVM_EXPAND: return OnExpand(hwnd, s, wParam, lParam);
        case TVM_GETNEXTITEM: return OnGetNextItem(hwnd, s, wParam, lParam);
        case TVM_SELECTITEM: return OnSelectItem(hwnd, s, wParam, lParam);
        case TVM_GETITEMA: return OnGetItem(hwnd, s, wParam, lParam);
        case TVM_SETITEMA: return OnSetItem(hwnd, s, wParam, lParam);
        case TVM_GETITEMSTATE: return OnGetItemState(hwnd, s, wParam, lParam);
        case TVM_GETITEMRECT: return OnGetItemRect(hwnd, s, wParam, lParam);
        case TVM_HITTEST: return OnHitTest(hwnd, s, wParam, lParam);
        case TVM_ENSUREVISIBLE: return OnEnsureVisible(hwnd, s, wParam, lParam);
        case TVM_GETCOUNT: return OnGetCount(hwnd, s, wParam, lParam);
        case TVM_GETVISIBLECOUNT: return OnGetVisibleCount(hwnd, s, wParam, lParam);
        case TVM_GETINDENT: return OnGetIndent(hwnd, s, wParam, lParam);
        case TVM_SETINDENT: return OnSetIndent(hwnd, s, wParam, lParam);
        case TVM_SETIMAGELIST: return OnSetImageList(hwnd, s, wParam, lParam);
        case TVM_GETIMAGELIST: return OnGetImageList(hwnd, s, wParam, lParam);
        case TVM_SETITEMHEIGHT: return OnSetItemHeight(hwnd, s, wParam, lParam);
        case TVM_GETITEMHEIGHT: return OnGetItemHeight(hwnd, s, wParam, lParam);
        case TVM_SETBKCOLOR: return OnSetBkColor(hwnd, s, wParam, lParam);
        case TVM_SETTEXTCOLOR: return OnSetTextColor(hwnd, s, wParam, lParam);
        case TVM_GETBKCOLOR: return OnGetBkColor(hwnd, s, wParam, lParam);
        case TVM_GETTEXTCOLOR: return OnGetTextColor(hwnd, s, wParam, lParam);
        case TVM_SORTCHILDREN: return OnSortChildren(hwnd, s, wParam, lParam);
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// A namespace-scope object, so its constructor gets the class name and procedure during static
// initialisation.
const ClassRegistration kTreeClass(WC_TREEVIEWA, TreeProc);

}  // namespace
}  // namespace platform::controls
