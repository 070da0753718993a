/*
 * Implements a report-style list view window and the header window that sits on top of it as its
 * child. ListViewProc and HeaderProc both offer a message to HandleCommon first and handle what it
 * leaves. One ListViewState, attached to the list window, holds the columns, rows and scroll
 * position, and the header borrows it, so a column drag changes the very widths the list paints
 * with. Painting, hit testing and the rectangle messages share Body, RowHeight and ColumnLeft,
 * which keeps what is drawn and what is clicked in step. SetState reports row state changes to the
 * parent, while Changed re-clamps the scroll position after the row count, font or size changes.
 */
#include "platform/controls/listview.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/controls/list_drawing.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"

namespace platform::controls {
namespace {

// One list row. The check box has no field of its own: it lives in the state image bits of
// `state`, where image 1 is unchecked and 2 is checked.
struct Row {
    // May be shorter than the column list. Cell grows it on demand, and Draw leaves the missing
    // cells blank.
    std::vector<std::string> texts;  // one per column; sub-item 0 first
    UINT state = 0;
    // An index into the small image list; a negative value draws no image.
    int image = -1;
    // The caller's own value, stored and handed back in notifications without being interpreted.
    LPARAM data = 0;
};

// Holds a width but no position: edges come from summing the widths before it in ColumnLeft, so a
// resize moves the later columns by itself.
struct Column {
    std::string text;
    int width = 60;
    int format = LVCFMT_LEFT;
};

// Shared by the list and its header window. Row indices kept here (top, hot, anchor) must be
// adjusted or reset whenever rows are inserted or removed.
struct ListViewState {
    std::vector<Column> columns;
    std::vector<Row> rows;
    DWORD exStyle = 0;
    // Swapped by LVM_SETIMAGELIST, which returns the previous handle to the caller; nothing here
    // destroys it.
    HIMAGELIST small = nullptr;
    // Index of the first row drawn. UpdateScroll brings it back into range, so code that moves it
    // calls Changed afterwards.
    int top = 0;
    // The row under the pointer, or -1. Inserting or deleting a row resets it, since the index
    // would then name a different row until the next mouse move.
    int hot = -1;
    // The fixed end of a Shift+click range, also exposed as the selection mark; -1 means none.
    // LVM_SETSELECTIONMARK stores what it is given, so check it with Valid before indexing.
    int anchor = -1;
    HFONT font = nullptr;
    // kCommon passes this member to HandleCommon; Draw reads it to choose the selection colour and
    // to show the focus mark.
    bool focused = false;
    COLORREF background = RGB(255, 255, 255);
    // Stays null for a list with LVS_NOCOLUMNHEADER, so users of it test it first.
    HWND header = nullptr;
    int tracking = -1;  // the column whose right edge the header drags
    // True while a TrackMouseEvent request is pending. Windows drops the request once it has
    // posted WM_MOUSELEAVE, so OnMouseLeave clears this and the next move asks again.
    bool leaveTracked = false;
};

// The activation styles show a hand over the rows and underline the hot one's text.
bool ActivatesByClick(const ListViewState& s) {
    return (s.exStyle & (LVS_EX_ONECLICKACTIVATE | LVS_EX_TWOCLICKACTIVATE)) != 0;
}

// A line under a left-aligned cell text, one pixel below its baseline, as long as the text
// (within the cell).
void UnderlineCellText(HDC dc, const RECT& cell, const std::string& text, COLORREF color) {
    if (text.empty()) return;
    SIZE extent{};
    TEXTMETRICA metrics{};
    if (!GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent) ||
        !GetTextMetricsA(dc, &metrics))
        return;
    const int top = cell.top + (cell.bottom - cell.top - extent.cy) / 2;  // as DT_VCENTER places it
    // With a cell from 0 to 18, text 13 high and an ascent of 11, top is 2 and the line falls at y
    // 14. The limit keeps it inside the cell when the font is taller than the row.
    const int y = std::min<int>(top + metrics.tmAscent + 1, cell.bottom - 1);
    const int left = cell.left + 2;
    RECT line{left, y, std::min<int>(left + extent.cx, cell.right - 2), y + 1};
    SolidBrush ink(color);
    FillRect(dc, &line, ink);
}

// Side of the check box in pixels. DrawCheck, FirstTextOffset and HitTest all use it, so the drawn
// box, the text after it and the clickable span change together.
constexpr int kCheckBox = 13;

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrA(hwnd, GWL_STYLE); }
// A line height of 13 gives 18, one of 16 gives 20. The minimum also keeps the height above zero,
// which the divisions in HitTest and LVM_SCROLL rely on.
int RowHeight(const ListViewState& s) { return std::max(FontLineHeight(s.font) + 4, 18); }
bool HasHeader(HWND hwnd) { return !(Style(hwnd) & LVS_NOCOLUMNHEADER); }
int Count(const ListViewState& s) { return static_cast<int>(s.rows.size()); }
bool Valid(const ListViewState& s, int i) { return i >= 0 && i < Count(s); }

// The area left for rows: RowArea less a header strip exactly one row high. PlaceHeader and Draw
// use the same height for that strip.
RECT Body(HWND hwnd, const ListViewState& s) {
    RECT area = RowArea(hwnd);
    if (HasHeader(hwnd)) area.top += RowHeight(s);
    // A window shorter than its header yields an empty body instead of an inverted rectangle.
    if (area.bottom < area.top) area.bottom = area.top;
    return area;
}

int PerPage(HWND hwnd, const ListViewState& s) { return RowsIn(Body(hwnd, s), RowHeight(s)); }

void UpdateScroll(HWND hwnd, ListViewState& s) {
    // With 20 rows and 8 to a page, a top of 15 becomes 12. The inner max makes the upper limit 0
    // when the rows fit on one page, as std::clamp needs limits in order.
    s.top = std::clamp(s.top, 0, std::max(0, Count(s) - PerPage(hwnd, s)));
    if (Style(hwnd) & WS_VSCROLL) SetRowScroll(hwnd, Count(s), PerPage(hwnd, s), s.top);
}

// Call this after anything that alters the row count, the row height or the page size. The repaint
// skips background erasing because Draw fills the whole client area itself.
void Changed(HWND hwnd, ListViewState& s) {
    UpdateScroll(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// A scroll the user or a message asks for: the parent hears LVN_BEGINSCROLL before the rows
// move and LVN_ENDSCROLL after, with the distance in pixels.
void ScrollTo(HWND hwnd, ListViewState& s, int top) {
    const int before = s.top;
    NMLVSCROLL begin{};
    NotifyParent(hwnd, &begin.hdr, LVN_BEGINSCROLL);
    // The parent's handler may have destroyed the list, and the state with it, so nothing in `s`
    // is touched until this check passes.
    if (!IsWindow(hwnd)) return;
    s.top = top;
    Changed(hwnd, s);
    NMLVSCROLL end{};
    // Measured after Changed has clamped the position: from row 3 to row 12 with 18-pixel rows
    // gives 162, and an upward scroll gives a negative distance.
    end.dy = (s.top - before) * RowHeight(s);
    NotifyParent(hwnd, &end.hdr, LVN_ENDSCROLL);
}

// The x where each column starts, from the body's left edge.
int ColumnLeft(const ListViewState& s, int column) {
    int x = 0;
    for (int c = 0; c < column && c < static_cast<int>(s.columns.size()); ++c) x += s.columns[c].width;
    return x;
}

// Where the first column's text starts: after the check box and the small image.
int FirstTextOffset(const ListViewState& s) {
    int x = 2;
    if (s.exStyle & LVS_EX_CHECKBOXES) x += kCheckBox + 4;
    if (s.small) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(s.small, &cx, &cy);
        x += cx + 2;
    }
    return x;
}

bool Checked(const Row& r) { return (r.state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2); }

// Fills in flags, row and column for info.pt in client coordinates. Points on the header strip,
// below the last row or outside the body leave LVHT_NOWHERE and -1 in place.
void HitTest(HWND hwnd, const ListViewState& s, LVHITTESTINFO& info) {
    info.flags = LVHT_NOWHERE;
    info.iItem = -1;
    info.iSubItem = -1;
    const RECT body = Body(hwnd, s);
    if (info.pt.x < body.left || info.pt.x >= body.right || info.pt.y < body.top || info.pt.y >= body.bottom) return;
    // With top 5, a body starting at 20 and 18-pixel rows, y 60 gives 5 + 40 / 18 = row 7.
    const int row = s.top + (info.pt.y - body.top) / RowHeight(s);
    if (!Valid(s, row)) return;
    const int x = info.pt.x - body.left;
    int column = -1;
    // Column spans are half-open, so a shared edge belongs to the column on its right and a column
    // of zero width can't be hit.
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c)
        if (x >= ColumnLeft(s, c) && x < ColumnLeft(s, c + 1)) column = c;
    // The blank space right of the last column belongs to no row unless the whole row is
    // selectable; then it counts as column 0.
    if (column < 0) {
        if (!(s.exStyle & LVS_EX_FULLROWSELECT)) return;
        column = 0;
    }
    info.iItem = row;
    info.iSubItem = column;
    // The box answers for x from 2 to 14 over the full height of the row, not just where the
    // square is drawn.
    if (column == 0 && (s.exStyle & LVS_EX_CHECKBOXES) && x >= 2 && x < 2 + kCheckBox) info.flags = LVHT_ONITEMSTATEICON;
    else if (column == 0 && s.small && x < FirstTextOffset(s)) info.flags = LVHT_ONITEMICON;
    else info.flags = LVHT_ONITEMLABEL;
}

// Sets the row's state bits under `mask`; tells the parent when they changed.
void SetState(HWND hwnd, ListViewState& s, int i, UINT state, UINT mask) {
    Row& r = s.rows[i];
    const UINT old = r.state;
    // Bits outside the mask survive, so changing the check box leaves the selection alone and the
    // reverse.
    r.state = (r.state & ~mask) | (state & mask);
    // Setting a state the row already has neither repaints nor notifies, which lets the loops
    // below visit every row cheaply.
    if (r.state == old) return;
    InvalidateRect(hwnd, nullptr, FALSE);
    NMLISTVIEW nm{};
    nm.iItem = i;
    nm.uNewState = r.state;
    nm.uOldState = old;
    nm.uChanged = LVIF_STATE;
    nm.lParam = r.data;
    NotifyParent(hwnd, &nm.hdr, LVN_ITEMCHANGED);
}

// A state message for row -1 applies to every row.
void SetStateAll(HWND hwnd, ListViewState& s, int i, UINT state, UINT mask) {
    if (i >= 0) {
        if (Valid(s, i)) SetState(hwnd, s, i, state, mask);
        return;
    }
    for (int r = 0; r < Count(s); ++r) SetState(hwnd, s, r, state, mask);
}

// Other rows are cleared before row `i` is set, so the parent hears the deselections first.
// Passing -1 clears the selection and the focus bit from every row.
void SelectOnly(HWND hwnd, ListViewState& s, int i) {
    for (int r = 0; r < Count(s); ++r)
        if (r != i) SetState(hwnd, s, r, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (Valid(s, i)) SetState(hwnd, s, i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Left-aligned text as the list box draws it; centred and right-aligned text on one line.
void DrawCellText(HDC dc, const RECT& cell, const std::string& text, int format, COLORREF color) {
    // The format can carry further flags beside the alignment, hence the mask before comparing.
    const int align = format & LVCFMT_JUSTIFYMASK;
    if (align == LVCFMT_LEFT) {
        DrawRowText(dc, cell, text, nullptr, color);
        return;
    }
    RECT box{cell.left + 2, cell.top, cell.right - 2, cell.bottom};
    SetTextColor(dc, color);
    // DT_NOPREFIX draws an ampersand as itself instead of underlining the next letter.
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &box,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (align == LVCFMT_CENTER ? DT_CENTER : DT_RIGHT));
}

// Three nested fills: a 13-pixel grey square, a white one inset by 1 that leaves a thin frame, and
// for a checked box a black 7-pixel square in the middle. The order matters, as each covers part
// of the one before.
void DrawCheck(HDC dc, int x, int y, bool checked) {
    RECT box{x, y, x + kCheckBox, y + kCheckBox};
    SolidBrush frame(RGB(112, 112, 112));
    SolidBrush white(RGB(255, 255, 255));
    FillRect(dc, &box, frame);
    RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
    FillRect(dc, &inner, white);
    if (checked) {
        RECT mark{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
        SolidBrush ink(RGB(0, 0, 0));
        FillRect(dc, &mark, ink);
    }
}

// Paints back to front: background, border, header strip, then for each visible row its fill,
// check box, image, texts and grid line. The focus mark comes last.
void Draw(HWND hwnd, ListViewState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    SolidBrush back(s.background);
    FillRect(dc, &client, back);
    DrawBorder(hwnd, dc, client);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    SetBkMode(dc, TRANSPARENT);
    const RECT area = RowArea(hwnd);
    const RECT body = Body(hwnd, s);
    const int h = RowHeight(s);
    HRGN clip = CreateRectRgn(area.left, area.top, area.right, area.bottom);
    // Wide columns and a partly visible last row would otherwise paint beyond the row area.
    SelectClipRgn(dc, clip);
    // The same colours and cell layout as DrawHeader, which paints the child window over this
    // strip; change both together.
    if (HasHeader(hwnd)) {
        SolidBrush face(RGB(240, 240, 240));
        SolidBrush line(RGB(200, 200, 200));
        RECT header{area.left, area.top, area.right, area.top + h};
        FillRect(dc, &header, face);
        for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
            RECT cell{area.left + ColumnLeft(s, c), header.top, area.left + ColumnLeft(s, c + 1), header.bottom};
            DrawCellText(dc, cell, s.columns[c].text, s.columns[c].format, RGB(0, 0, 0));
            RECT sep{cell.right - 1, cell.top, cell.right, cell.bottom};
            FillRect(dc, &sep, line);
        }
    }
    const bool fullRow = (s.exStyle & LVS_EX_FULLROWSELECT) != 0;
    // Without focus the selection disappears unless LVS_SHOWSELALWAYS is set, and then it is grey
    // instead of blue.
    const bool showSel = s.focused || (Style(hwnd) & LVS_SHOWSELALWAYS);
    SolidBrush selected(s.focused ? RGB(51, 153, 255) : RGB(205, 205, 205));
    SolidBrush hot(RGB(229, 243, 255));
    // Starts at the first row in view and stops at the first one wholly below the body, so a long
    // list costs no more to paint than one page.
    for (int i = s.top; i < Count(s); ++i) {
        const int y = body.top + (i - s.top) * h;
        if (y >= body.bottom) break;
        const Row& r = s.rows[i];
        const bool sel = showSel && (r.state & LVIS_SELECTED);
        const bool isHot = (s.exStyle & LVS_EX_TRACKSELECT) && i == s.hot;
        // Without full-row selection the fill covers column 0 alone. Selection wins over the hot
        // colour when a row has both.
        RECT line{body.left, y, fullRow ? body.right : body.left + ColumnLeft(s, 1), y + h};
        if (sel) FillRect(dc, &line, selected);
        else if (isHot) FillRect(dc, &line, hot);
        // White text needs the blue fill behind it; on the grey of an unfocused selection the text
        // stays black.
        const COLORREF ink = sel && s.focused ? RGB(255, 255, 255) : RGB(0, 0, 0);
        int x = body.left + 2;
        if (s.exStyle & LVS_EX_CHECKBOXES) {
            DrawCheck(dc, x, y + (h - kCheckBox) / 2, Checked(r));
            x += kCheckBox + 4;
        }
        if (s.small) {
            int cx = 0, cy = 0;
            ImageList_GetIconSize(s.small, &cx, &cy);
            if (r.image >= 0) ImageList_Draw(s.small, r.image, dc, x, y + (h - cy) / 2, ILD_TRANSPARENT);
        }
        // Bounded by both lists, since a row may hold fewer texts than there are columns, or more.
        for (int c = 0; c < static_cast<int>(s.columns.size()) && c < static_cast<int>(r.texts.size()); ++c) {
            RECT cell{body.left + ColumnLeft(s, c), y, body.left + ColumnLeft(s, c + 1), y + h};
            // UnderlineCellText and the centred or right-aligned drawing add their own 2-pixel
            // inset, which FirstTextOffset already includes, so it is taken off here. With check
            // boxes alone the cell starts at 17 and the text at 19.
            if (c == 0) cell.left = body.left + FirstTextOffset(s) - 2;
            // Unless the fill spans the row, later columns sit on the plain background and keep
            // black text.
            const COLORREF color = (c == 0 || fullRow) ? ink : RGB(0, 0, 0);
            DrawCellText(dc, cell, r.texts[c], s.columns[c].format, color);
            if (isHot && (s.exStyle & LVS_EX_UNDERLINEHOT) && ActivatesByClick(s) &&
                (s.columns[c].format & LVCFMT_JUSTIFYMASK) == LVCFMT_LEFT)
                UnderlineCellText(dc, cell, r.texts[c], color);
        }
        if (s.exStyle & LVS_EX_GRIDLINES) {
            SolidBrush grid(RGB(220, 220, 220));
            RECT under{body.left, y + h - 1, body.right, y + h};
            FillRect(dc, &under, grid);
        }
    }
    // With nothing selected the focused list marks the first row in view (its place when the
    // list is empty), as the list box does: Tab into a list of no choice yet showed nothing.
    if (s.focused && std::none_of(s.rows.begin(), s.rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; })) {
        // The lower limit keeps the mark inside a body that is shorter than one row.
        RECT mark{body.left + 1, body.top + 1, body.right - 1, std::min<LONG>(body.top + h, body.bottom) - 1};
        if (mark.right > mark.left && mark.bottom > mark.top) DrawFocusRect(dc, &mark);
    }
    // The clip is removed from the DC and the old font selected back, so the DC is returned as it
    // came. SelectClipRgn works on a copy of the region, which is why the region is still deleted
    // here.
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SelectObject(dc, oldFont);
}

void PlaceHeader(HWND hwnd, ListViewState& s) {
    if (!s.header) return;
    const RECT area = RowArea(hwnd);
    MoveWindow(s.header, area.left, area.top, area.right - area.left, RowHeight(s), FALSE);
}

void Created(HWND hwnd, ListViewState& s, const CREATESTRUCTA*) {
    if (!HasHeader(hwnd)) return;
    // Created with no size and placed next. The handle must be stored first, because PlaceHeader
    // does nothing while s.header is null.
    s.header = CreateWindowExA(0, WC_HEADERA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd, nullptr, nullptr, nullptr);
    PlaceHeader(hwnd, s);
}
// A taller window shows more rows, so the scroll position may have to move back; Changed does
// that.
void Resized(HWND hwnd, ListViewState& s) {
    PlaceHeader(hwnd, s);
    Changed(hwnd, s);
}

// The column rectangle in the list's client coordinates; the first column's label starts after
// the check box and the image.
bool SubItemRect(HWND hwnd, const ListViewState& s, int row, int column, int part, RECT* out) {
    if (!Valid(s, row) || column < 0 || column >= static_cast<int>(s.columns.size())) return false;
    const RECT body = Body(hwnd, s);
    const int y = body.top + (row - s.top) * RowHeight(s);
    RECT rc{body.left + ColumnLeft(s, column), y, body.left + ColumnLeft(s, column + 1), y + RowHeight(s)};
    if (column == 0 && part == LVIR_LABEL) rc.left = body.left + FirstTextOffset(s) - 2;
    // For column 0 the bounds mean the whole row, up to the right edge of the last column.
    if (column == 0 && part == LVIR_BOUNDS) rc.right = body.left + ColumnLeft(s, static_cast<int>(s.columns.size()));
    *out = rc;
    return true;
}

// Reports a click of the given kind. It hit-tests afresh, so the index fits the rows as they stand
// after any LVN_ITEMCHANGED handler has run. A click off the rows is still reported, with item -1.
LRESULT Activate(HWND hwnd, ListViewState& s, UINT code, LPARAM lParam) {
    LVHITTESTINFO info{};
    info.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HitTest(hwnd, s, info);
    NMITEMACTIVATE nm{};
    nm.iItem = info.iItem;
    nm.iSubItem = info.iSubItem;
    nm.ptAction = info.pt;
    if (Valid(s, info.iItem)) nm.lParam = s.rows[info.iItem].data;
    NotifyParent(hwnd, &nm.hdr, code);
    return 0;
}

// The cases are tried in order: check box, blank space, Ctrl, Shift, plain click. The selection is
// settled before NM_CLICK goes out, so the parent's handler can already read it.
LRESULT OnLButtonDown(HWND hwnd, ListViewState& s, WPARAM wParam, LPARAM lParam) {
    SetFocus(hwnd);
    LVHITTESTINFO info{};
    info.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HitTest(hwnd, s, info);
    const int i = info.iItem;
    // HitTest gives this flag for an existing row only, so indexing needs no further check. The
    // selection and the anchor stay as they are.
    if (info.flags == LVHT_ONITEMSTATEICON) {
        SetState(hwnd, s, i, INDEXTOSTATEIMAGEMASK(Checked(s.rows[i]) ? 1 : 2), LVIS_STATEIMAGEMASK);
    } else if (!Valid(s, i)) {
        // A click on blank space clears a multiple selection; a single-selection list keeps its
        // row.
        if (!(Style(hwnd) & LVS_SINGLESEL)) SelectOnly(hwnd, s, -1);
    } else if (!(Style(hwnd) & LVS_SINGLESEL) && (wParam & MK_CONTROL)) {
        // Ctrl flips this one row and leaves the others alone, then makes it the start of the next
        // Shift range.
        SetState(hwnd, s, i, s.rows[i].state ^ LVIS_SELECTED, LVIS_SELECTED);
        s.anchor = i;
    } else if (!(Style(hwnd) & LVS_SINGLESEL) && (wParam & MK_SHIFT) && Valid(s, s.anchor)) {
        // With the anchor at 7 a Shift+click on row 3 selects rows 3 to 7 and deselects the rest.
        // The anchor stays at 7, so a further Shift+click stretches from the same row. Without a
        // valid anchor the click is treated as a plain one.
        const int lo = std::min(s.anchor, i), hi = std::max(s.anchor, i);
        for (int r = 0; r < Count(s); ++r) SetState(hwnd, s, r, (r >= lo && r <= hi) ? LVIS_SELECTED : 0, LVIS_SELECTED);
    } else {
        SelectOnly(hwnd, s, i);
        s.anchor = i;
    }
    return Activate(hwnd, s, NM_CLICK, lParam);
}

LRESULT OnMouseMove(HWND hwnd, ListViewState& s, LPARAM lParam) {
    if (!(s.exStyle & LVS_EX_TRACKSELECT) && !ActivatesByClick(s)) return 0;
    LVHITTESTINFO info{};
    info.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    HitTest(hwnd, s, info);
    // Repaints on a change of row, not on each pixel the pointer travels.
    if (info.iItem != s.hot) {
        s.hot = info.iItem;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    // The hot row cools when the pointer leaves the list.
    if (!s.leaveTracked) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, hwnd, 0};
        // If the request fails the flag stays false and the next move tries again.
        s.leaveTracked = TrackMouseEvent(&track) != FALSE;
    }
    return 0;
}

LRESULT OnMouseLeave(HWND hwnd, ListViewState& s) {
    s.leaveTracked = false;
    if (s.hot >= 0) {
        s.hot = -1;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
    return 0;
}

// A hand over a row of a list whose rows activate on a click; the row is found at the pointer,
// as the cursor is asked for before the move that makes a row hot arrives.
LRESULT OnSetCursor(HWND hwnd, ListViewState& s, WPARAM wParam, LPARAM lParam) {
    // The low word of lParam is the hit-test code; borders and scroll bar keep their default
    // cursors.
    if (ActivatesByClick(s) && LOWORD(lParam) == HTCLIENT) {
        POINT p{};
        GetCursorPos(&p);
        ScreenToClient(hwnd, &p);
        LVHITTESTINFO info{};
        info.pt = p;
        HitTest(hwnd, s, info);
        if (Valid(s, info.iItem)) {
            SetCursor(LoadCursorA(nullptr, IDC_HAND));
            return TRUE;
        }
    }
    return DefWindowProcA(hwnd, WM_SETCURSOR, wParam, lParam);
}

// Moves the focused row, selects it alone and scrolls just enough to show it. With no focused row
// `focus` is -1, so Down lands on row 0 and Up is held at 0.
LRESULT OnKeyDown(HWND hwnd, ListViewState& s, WPARAM key) {
    if (s.rows.empty()) return 0;
    int focus = -1;
    for (int r = 0; r < Count(s); ++r)
        if (s.rows[r].state & LVIS_FOCUSED) focus = r;
    int next = focus;
    switch (key) {
        case VK_UP: next = std::max(0, focus - 1); break;
        case VK_DOWN: next = std::min(Count(s) - 1, focus + 1); break;
        // A page is the rows the list shows, less the one kept in view, as the list box pages.
        case VK_PRIOR: next = std::max(0, focus - std::max(1, PerPage(hwnd, s) - 1)); break;
        // From row 3 with 8 rows to a page the target is 3 + 7 = 10; with no focused row it counts
        // from 0 and lands on 7. The inner max keeps the key moving by one when a page holds a
        // single row.
        case VK_NEXT: next = std::min(Count(s) - 1, std::max(focus, 0) + std::max(1, PerPage(hwnd, s) - 1)); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = Count(s) - 1; break;
        // Space toggles the focused row's check box and returns before the selection code.
        case VK_SPACE:
            if ((s.exStyle & LVS_EX_CHECKBOXES) && Valid(s, focus))
                SetState(hwnd, s, focus, INDEXTOSTATEIMAGEMASK(Checked(s.rows[focus]) ? 1 : 2), LVIS_STATEIMAGEMASK);
            return 0;
        default: return 0;
    }
    SelectOnly(hwnd, s, next);
    s.anchor = next;
    // The smallest scroll that shows the row: with 8 rows to a page and top 0, row 10 sets top to
    // 3. The position is set directly, so the parent gets no LVN_BEGINSCROLL or LVN_ENDSCROLL as
    // it does from ScrollTo.
    if (next < s.top) s.top = next;
    else if (next >= s.top + PerPage(hwnd, s)) s.top = next - PerPage(hwnd, s) + 1;
    Changed(hwnd, s);
    return 0;
}

// Copies a row's text into the caller's buffer, cut whole characters; the length copied.
LRESULT CopyText(const std::string& text, LPSTR out, int size) {
    if (!out || size <= 0) return 0;
    // One byte is held back for the terminator: a buffer of 8 takes at most 7 bytes of text, or 6
    // when the seventh would split a two-byte character.
    const size_t n = GbkCutLength(text, static_cast<size_t>(size - 1));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<LRESULT>(n);
}

// Grows the row up to the wanted sub-item, even for a read. `sub` must not be negative, which
// callers check, and the reference lasts until the row's texts or the rows themselves are resized.
std::string& Cell(Row& r, int sub) {
    if (static_cast<int>(r.texts.size()) <= sub) r.texts.resize(sub + 1);
    return r.texts[sub];
}

BOOL SetItem(HWND hwnd, ListViewState& s, const LVITEMA& item) {
    if (!Valid(s, item.iItem) || item.iSubItem < 0) return FALSE;
    Row& r = s.rows[item.iItem];
    // A null text pointer leaves the cell as it was, whereas LVM_SETITEMTEXTA treats null as an
    // empty string.
    if ((item.mask & LVIF_TEXT) && item.pszText) Cell(r, item.iSubItem) = item.pszText;
    // Image, data and state belong to the row as a whole, so they are ignored for other sub-items.
    // State goes last: its notification then carries the new data, and `r` isn't used once the
    // parent has run.
    if (item.iSubItem == 0) {
        if (item.mask & LVIF_IMAGE) r.image = item.iImage;
        if (item.mask & LVIF_PARAM) r.data = item.lParam;
        if (item.mask & LVIF_STATE) SetState(hwnd, s, item.iItem, item.state, item.stateMask);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LRESULT InsertItem(HWND hwnd, ListViewState& s, const LVITEMA* item) {
    if (!item || item->iSubItem != 0) return -1;
    // An index beyond the end appends: 999 in a list of 5 rows becomes 5. The index really used is
    // the return value.
    const int at = std::clamp(item->iItem, 0, Count(s));
    Row r;
    // Even without a text the row gets its first cell.
    r.texts.emplace_back((item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "");
    if (item->mask & LVIF_IMAGE) r.image = item->iImage;
    if (item->mask & LVIF_PARAM) r.data = item->lParam;
    // Check boxes start unchecked (state image 1).
    if (s.exStyle & LVS_EX_CHECKBOXES) r.state = INDEXTOSTATEIMAGEMASK(1);
    // Applied over the unchecked default, so a caller whose mask covers the state image bits can
    // insert a row already checked. The state is written directly and sends no LVN_ITEMCHANGED.
    if (item->mask & LVIF_STATE) r.state = (r.state & ~item->stateMask) | (item->state & item->stateMask);
    s.rows.insert(s.rows.begin() + at, std::move(r));
    // Keeps the anchor on the same row: anchor 4 becomes 5 after an insert at 2. A value of -1 is
    // below every position and stays.
    if (s.anchor >= at) ++s.anchor;
    s.hot = -1;
    Changed(hwnd, s);
    return at;
}

// Searches after `start`, which is itself excluded, so -1 begins at row 0 and passing back each
// result walks through the matches. When both flags are given a row must satisfy both; with
// neither, the next row is returned.
LRESULT GetNextItem(const ListViewState& s, int start, UINT flags) {
    for (int i = std::max(start + 1, 0); i < Count(s); ++i) {
        const UINT st = s.rows[i].state;
        if ((flags & LVNI_SELECTED) && !(st & LVIS_SELECTED)) continue;
        if ((flags & LVNI_FOCUSED) && !(st & LVIS_FOCUSED)) continue;
        return i;
    }
    return -1;
}

// The list's hooks for HandleCommon. The notify hook wraps a bare code, such as the two focus
// codes, in an NMHDR for the parent.
const CommonHandlers<ListViewState> kCommon{.created = Created,
                                            .draw = Draw,
                                            .resized = Resized,
                                            .focused = &ListViewState::focused,
                                            .setFocusCode = NM_SETFOCUS,
                                            .killFocusCode = NM_KILLFOCUS,
                                            .notify = [](HWND hwnd, UINT code) {
                                                NMHDR nm{};
                                                NotifyParent(hwnd, &nm, code);
                                            }};

LRESULT CALLBACK ListViewProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    ListViewState& s = *StateOf<ListViewState>(hwnd);
    switch (msg) {
        case WM_SETFONT:
            // The handle is borrowed, so the font must outlive its use by the list. Row height
            // follows the font, hence the full Changed.
            s.font = reinterpret_cast<HFONT>(wParam);
            Changed(hwnd, s);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
        // Tells a dialog to leave the arrow keys to the list instead of moving the focus with
        // them.
        case WM_GETDLGCODE: return DLGC_WANTARROWS;
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_LBUTTONDBLCLK: {
            // The second of two quick clicks on a box toggles it again, as the first did.
            LVHITTESTINFO info{};
            info.pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            HitTest(hwnd, s, info);
            if (info.flags == LVHT_ONITEMSTATEICON)
                SetState(hwnd, s, info.iItem, INDEXTOSTATEIMAGEMASK(Checked(s.rows[info.iItem]) ? 1 : 2),
                         LVIS_STATEIMAGEMASK);
            return Activate(hwnd, s, NM_DBLCLK, lParam);
        }
        case WM_RBUTTONDOWN: return Activate(hwnd, s, NM_RCLICK, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, lParam);
        case WM_MOUSELEAVE: return OnMouseLeave(hwnd, s);
        case WM_SETCURSOR: return OnSetCursor(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam);
        case WM_MOUSEWHEEL:
            // WheelRows counts rows down the list: a notch towards the user shows later rows.
            ScrollTo(hwnd, s, std::clamp(s.top + WheelRows(wParam), 0, std::max(0, Count(s) - PerPage(hwnd, s))));
            return 0;
        case WM_VSCROLL: {
            int top = s.top;
            if (ScrolledTop(LOWORD(wParam), HIWORD(wParam), PerPage(hwnd, s), Count(s), &top)) ScrollTo(hwnd, s, top);
            return 0;
        }
        case LVM_SETBKCOLOR:
            s.background = static_cast<COLORREF>(lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        case LVM_SETIMAGELIST: {
            // Just the small image list is kept; a request for another kind is ignored and answers
            // 0.
            if (wParam != LVSIL_SMALL) return 0;
            HIMAGELIST old = s.small;
            s.small = reinterpret_cast<HIMAGELIST>(lParam);
            InvalidateRect(hwnd, nullptr, FALSE);
            return reinterpret_cast<LRESULT>(old);
        }
        case LVM_GETITEMCOUNT: return Count(s);
        case LVM_INSERTITEMA: return InsertItem(hwnd, s, reinterpret_cast<const LVITEMA*>(lParam));
        case LVM_SETITEMA: {
            auto* item = reinterpret_cast<const LVITEMA*>(lParam);
            return item ? SetItem(hwnd, s, *item) : FALSE;
        }
        case LVM_GETITEMA: {
            auto* item = reinterpret_cast<LVITEMA*>(lParam);
            if (!item || !Valid(s, item->iItem) || item->iSubItem < 0) return FALSE;
            Row& r = s.rows[item->iItem];
            if (item->mask & LVIF_TEXT) CopyText(Cell(r, item->iSubItem), item->pszText, item->cchTextMax);
            if (item->mask & LVIF_IMAGE) item->iImage = r.image;
            if (item->mask & LVIF_PARAM) item->lParam = r.data;
            if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
            return TRUE;
        }
        case LVM_DELETEITEM: {
            const int i = static_cast<int>(wParam);
            if (!Valid(s, i)) return FALSE;
            s.rows.erase(s.rows.begin() + i);
            // Deleting the anchor row drops the anchor; deleting an earlier one shifts it, so
            // anchor 4 becomes 3 after row 2 goes.
            if (s.anchor == i) s.anchor = -1;
            else if (s.anchor > i) --s.anchor;
            s.hot = -1;
            Changed(hwnd, s);
            return TRUE;
        }
        case LVM_DELETEALLITEMS:
            s.rows.clear();
            s.anchor = s.hot = -1;
            s.top = 0;
            Changed(hwnd, s);
            return TRUE;
        case LVM_GETNEXTITEM: return GetNextItem(s, static_cast<int>(wParam), static_cast<UINT>(LOWORD(lParam)));
        case LVM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lParam);
            const int i = static_cast<int>(wParam);
            if (!rc || !Valid(s, i)) return FALSE;
            const RECT body = Body(hwnd, s);
            // A row above the first visible one gets a rectangle above the body, as in
            // SubItemRect.
            const int y = body.top + (i - s.top) * RowHeight(s);
            *rc = {body.left, y, body.left + ColumnLeft(s, static_cast<int>(s.columns.size())), y + RowHeight(s)};
            return TRUE;
        }
        case LVM_HITTEST: {
            auto* info = reinterpret_cast<LVHITTESTINFO*>(lParam);
            if (!info) return -1;
            HitTest(hwnd, s, *info);
            return info->iItem;
        }
        case LVM_ENSUREVISIBLE: {
            const int i = static_cast<int>(wParam);
            if (!Valid(s, i)) return FALSE;
            // Moves the list no further than needed, as the keyboard does, and a row already in
            // view leaves the position alone.
            if (i < s.top) s.top = i;
            else if (i >= s.top + PerPage(hwnd, s)) s.top = i - PerPage(hwnd, s) + 1;
            Changed(hwnd, s);
            return TRUE;
        }
        case LVM_INSERTCOLUMNA: {
            auto* col = reinterpret_cast<const LVCOLUMNA*>(lParam);
            if (!col) return -1;
            const int at = std::clamp(static_cast<int>(wParam), 0, static_cast<int>(s.columns.size()));
            Column c;
            if ((col->mask & LVCF_TEXT) && col->pszText) c.text = col->pszText;
            if (col->mask & LVCF_FMT) c.format = col->fmt;
            if (col->mask & LVCF_WIDTH) c.width = std::max(0, col->cx);
            s.columns.insert(s.columns.begin() + at, c);
            // Texts shift along with the columns: inserting at 2 opens a gap in a row of 4 texts,
            // while a row of 2 has nothing to move and simply reads as empty there. Inserting at 0
            // leaves the texts in place, so the first text stays with sub-item 0.
            for (Row& r : s.rows)
                if (static_cast<int>(r.texts.size()) > at && at > 0) r.texts.insert(r.texts.begin() + at, std::string());
            InvalidateRect(hwnd, nullptr, FALSE);
            // The header is a separate window painting from the same columns, so it needs its own
            // repaint.
            if (s.header) InvalidateRect(s.header, nullptr, FALSE);
            return at;
        }
        case LVM_DELETECOLUMN: {
            const int at = static_cast<int>(wParam);
            if (at < 0 || at >= static_cast<int>(s.columns.size())) return FALSE;
            s.columns.erase(s.columns.begin() + at);
            // Rows too short to reach the column have no text to remove.
            for (Row& r : s.rows)
                if (static_cast<int>(r.texts.size()) > at && at > 0) r.texts.erase(r.texts.begin() + at);
            InvalidateRect(hwnd, nullptr, FALSE);
            if (s.header) InvalidateRect(s.header, nullptr, FALSE);
            return TRUE;
        }
        case LVM_GETCOLUMNWIDTH: {
            const int at = static_cast<int>(wParam);
            return at >= 0 && at < static_cast<int>(s.columns.size()) ? s.columns[at].width : 0;
        }
        case LVM_SETCOLUMNWIDTH: {
            const int at = static_cast<int>(wParam);
            if (at < 0 || at >= static_cast<int>(s.columns.size())) return FALSE;
            // The width is read as a signed 16-bit value, and a negative one becomes 0.
            s.columns[at].width = std::max(0, static_cast<int>(static_cast<short>(LOWORD(lParam))));
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        case LVM_GETTOPINDEX: return s.top;
        case LVM_GETCOUNTPERPAGE: return PerPage(hwnd, s);
        case LVM_SETITEMSTATE: {
            auto* item = reinterpret_cast<const LVITEMA*>(lParam);
            if (!item) return FALSE;
            // Row -1 addresses every row; SetStateAll sorts that out.
            SetStateAll(hwnd, s, static_cast<int>(wParam), item->state, item->stateMask);
            return TRUE;
        }
        case LVM_GETITEMSTATE: {
            const int i = static_cast<int>(wParam);
            return Valid(s, i) ? static_cast<LRESULT>(s.rows[i].state & static_cast<UINT>(lParam)) : 0;
        }
        case LVM_GETITEMTEXTA: {
            auto* item = reinterpret_cast<LVITEMA*>(lParam);
            const int i = static_cast<int>(wParam);
            if (!item || !Valid(s, i) || item->iSubItem < 0) return 0;
            return CopyText(Cell(s.rows[i], item->iSubItem), item->pszText, item->cchTextMax);
        }
        case LVM_SETITEMTEXTA: {
            auto* item = reinterpret_cast<const LVITEMA*>(lParam);
            const int i = static_cast<int>(wParam);
            if (!item || !Valid(s, i) || item->iSubItem < 0) return FALSE;
            Cell(s.rows[i], item->iSubItem) = item->pszText ? item->pszText : "";
            InvalidateRect(hwnd, nullptr, FALSE);
            return TRUE;
        }
        case LVM_GETSELECTIONMARK: return s.anchor;
        case LVM_SETSELECTIONMARK: {
            const int old = s.anchor;
            s.anchor = static_cast<int>(lParam);
            return old;
        }
        case LVM_GETHEADER: return reinterpret_cast<LRESULT>(s.header);
        case LVM_GETSUBITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lParam);
            if (!rc) return FALSE;
            // The caller's rectangle is also the input: `top` holds the column and `left` the part
            // wanted. Both are passed by value, so they are read before the result overwrites
            // them.
            return SubItemRect(hwnd, s, static_cast<int>(wParam), rc->top, rc->left, rc) ? TRUE : FALSE;
        }
        case LVM_SCROLL: {
            // The distance comes in pixels and is cut to whole rows: 40 pixels at 18 a row scroll
            // 2 rows, and 10 pixels scroll none and send no notifications.
            const int rows = static_cast<int>(lParam) / RowHeight(s);
            if (rows) ScrollTo(hwnd, s, std::clamp(s.top + rows, 0, std::max(0, Count(s) - PerPage(hwnd, s))));
            return TRUE;
        }
        case WM_NOTIFY: {
            // The header's notifications go on to the list's parent.
            auto* nm = reinterpret_cast<NMHDR*>(lParam);
            // Notifications from any window but the header stop here. The forwarded structure is
            // unchanged, so the parent sees the header as sender, and its answer goes back to the
            // header.
            if (!nm || nm->hwndFrom != s.header) return 0;
            return SendMessageA(GetParent(hwnd), WM_NOTIFY, wParam, lParam);
        }
        case LVM_GETSELECTEDCOUNT:
            return std::count_if(s.rows.begin(), s.rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
        case LVM_SETEXTENDEDLISTVIEWSTYLE: {
            // Kept for the return value and to notice check boxes being switched on just now.
            const DWORD old = s.exStyle;
            // A mask of 0 means that all style bits are replaced; otherwise bits outside the mask
            // keep their values.
            const DWORD mask = wParam ? static_cast<DWORD>(wParam) : ~0u;
            s.exStyle = (s.exStyle & ~mask) | (static_cast<DWORD>(lParam) & mask);
            // Turning check boxes on gives every row an unchecked box.
            if ((s.exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
                for (Row& r : s.rows)
                    if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1);
            InvalidateRect(hwnd, nullptr, FALSE);
            return old;
        }
        case LVM_GETEXTENDEDLISTVIEWSTYLE: return s.exStyle;
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// Built during static initialisation, like kHeaderClass below. Both classes must be registered
// before a list is created, since Created opens a WC_HEADERA window.
const ClassRegistration kListViewClass(WC_LISTVIEWA, ListViewProc);

// ---- the header: a child of the list that shares the list's state ----

ListViewState* HeaderList(HWND header) {
    HWND list = GetParent(header);
    return list ? StateOf<ListViewState>(list) : nullptr;
}

void DrawHeader(HWND header, ListViewState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(header, &client);
    SolidBrush face(RGB(240, 240, 240));
    SolidBrush line(RGB(200, 200, 200));
    FillRect(dc, &client, face);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    SetBkMode(dc, TRANSPARENT);
    for (int c = 0; c < static_cast<int>(s.columns.size()); ++c) {
        // No offset is added, as PlaceHeader puts the header's left edge where the row area
        // starts.
        RECT cell{ColumnLeft(s, c), client.top, ColumnLeft(s, c + 1), client.bottom};
        DrawCellText(dc, cell, s.columns[c].text, s.columns[c].format, RGB(0, 0, 0));
        RECT sep{cell.right - 1, cell.top, cell.right, cell.bottom};
        FillRect(dc, &sep, line);
    }
    SelectObject(dc, oldFont);
}

// Reach of a column edge in pixels to either side: an edge at 60 can be grabbed from 56 to 64.
constexpr int kEdgeGrip = 4;

// Nothing is read back from the parent, so it can't refuse a drag.
void NotifyTrack(HWND header, int column, UINT code) {
    NMHEADERA nm{};
    nm.iItem = column;
    NotifyParent(header, &nm.hdr, code);
}

// `borrowed` takes the place of own state: the header works on what HeaderList finds.
const CommonHandlers<ListViewState> kHeaderCommon{.borrowed = HeaderList, .draw = DrawHeader};

LRESULT CALLBACK HeaderProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kHeaderCommon)) return *done;
    ListViewState* state = HeaderList(hwnd);
    if (!state) return DefWindowProcA(hwnd, msg, wParam, lParam);
    ListViewState& s = *state;
    const int count = static_cast<int>(s.columns.size());
    switch (msg) {
        case HDM_GETITEMCOUNT: return count;
        case HDM_GETITEMRECT: {
            auto* rc = reinterpret_cast<RECT*>(lParam);
            const int c = static_cast<int>(wParam);
            if (!rc || c < 0 || c >= count) return FALSE;
            RECT client;
            GetClientRect(hwnd, &client);
            *rc = {ColumnLeft(s, c), client.top, ColumnLeft(s, c + 1), client.bottom};
            return TRUE;
        }
        case WM_LBUTTONDOWN: {
            const int x = GET_X_LPARAM(lParam);
            // Searched from the right so that a column shrunk to nothing can be opened again: with
            // widths 60 and 0 both edges lie at 60, and the second column is found first.
            for (int c = count - 1; c >= 0; --c)
                if (std::abs(x - ColumnLeft(s, c + 1)) <= kEdgeGrip) {
                    s.tracking = c;
                    // Capture keeps the moves and the button release coming while the pointer is
                    // outside the header.
                    SetCapture(hwnd);
                    NotifyTrack(hwnd, c, HDN_BEGINTRACKA);
                    return 0;
                }
            return 0;
        }
        case WM_MOUSEMOVE:
            // The column count is checked on each move, as columns may be deleted in mid-drag.
            if (s.tracking >= 0 && s.tracking < count) {
                // With the column starting at 60, a pointer at 150 makes it 90 wide. A captured
                // pointer can be left of that start or even at a negative x, which gives 0.
                s.columns[s.tracking].width = std::max(0, GET_X_LPARAM(lParam) - ColumnLeft(s, s.tracking));
                InvalidateRect(hwnd, nullptr, FALSE);
                // The rows below use the same widths, so the list repaints along with its header.
                InvalidateRect(GetParent(hwnd), nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
        case WM_CAPTURECHANGED: {
            const int c = s.tracking;
            if (c < 0) return 0;
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back into this case at
            // once. That nested call finds -1 and returns, so the parent gets one HDN_ENDTRACKA
            // per drag, also when capture is lost without a button release.
            s.tracking = -1;
            if (msg == WM_LBUTTONUP) ReleaseCapture();
            NotifyTrack(hwnd, c, HDN_ENDTRACKA);
            return 0;
        }
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const ClassRegistration kHeaderClass(WC_HEADERA, HeaderProc);

}  // namespace
}  // namespace platform::controls
