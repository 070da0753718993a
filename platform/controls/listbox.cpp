/*
 * A single-selection list box that also serves as the drop-down part of a combo box. Each window
 * has one state record with its items, selection and top row; the window procedure first offers a
 * message to the common handlers, then passes it with that record to one handler. Changes to items
 * or layout end in one step that clamps the top row, updates the scroll bar and repaints. User
 * choices notify the parent, or the combo box in drop-down mode, and since such a notification may
 * destroy the window, the state must not be touched afterwards without a check.
 */
#include "platform/controls/listbox.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/controls/combobox.h"
#include "platform/controls/list_drawing.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace platform::controls {
namespace {

struct Item {
    std::string text;
    LPARAM data = 0;
};

// cur is -1 or a valid index into items, and the handlers that insert or delete keep it on the
// same item. top may be set out of range for a moment, since UpdateScroll clamps it. The font is
// borrowed from whoever sent WM_SETFONT and is not deleted here.
struct ListState {
    std::vector<Item> items;
    int cur = -1;
    int top = 0;
    int itemHeight = 0;
    HFONT font = nullptr;
    bool focused = false;
    bool pressed = false;
    HWND combo = nullptr;  // the combo box a drop-down list serves
};

LONG_PTR Style(HWND hwnd) { return GetWindowLongPtrA(hwnd, GWL_STYLE); }
bool ComboMode(HWND hwnd) { return (Style(hwnd) & LBS_COMBOBOX) != 0; }

int VisibleRows(HWND hwnd, const ListState& s) {
    return RowsIn(RowArea(hwnd), s.itemHeight);
}

// The highest top row that still fills the view: 20 items with 6 rows showing give 14. A list
// shorter than the view gives 0, so it can't scroll.
int MaxTop(HWND hwnd, const ListState& s) {
    return std::max(0, static_cast<int>(s.items.size()) - VisibleRows(hwnd, s));
}

void UpdateScroll(HWND hwnd, ListState& s) {
    // Clamping comes before the style check, because a list without a scroll bar still scrolls by
    // wheel and keys.
    s.top = std::clamp(s.top, 0, MaxTop(hwnd, s));
    if (!(Style(hwnd) & WS_VSCROLL)) return;
    SetRowScroll(hwnd, static_cast<int>(s.items.size()), VisibleRows(hwnd, s), s.top,
                 (Style(hwnd) & LBS_DISABLENOSCROLL) ? SIF_DISABLENOSCROLL : 0);
}

// The common end of a change to items, size or top row. Callers may leave s.top out of range, as
// the clamp happens here before anything is painted.
void Changed(HWND hwnd, ListState& s) {
    UpdateScroll(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// Scrolls by the least amount that brings the row into view. With 6 rows showing from 0, index 9
// sets top to 4, so rows 4 to 9 show. It repaints even when nothing scrolls, which is how callers
// get a changed selection drawn.
void EnsureVisible(HWND hwnd, ListState& s, int index) {
    if (index < 0) return;
    const int rows = VisibleRows(hwnd, s);
    if (index < s.top) s.top = index;
    else if (index >= s.top + rows) s.top = index - rows + 1;
    Changed(hwnd, s);
}

// Maps a client point to the nearest item, or -1 only when the list is empty. With top 5, rows of
// 16 and the area starting at y 1, y 40 is row 2 and so item 7. The outside flag refers to the row
// area and not to the items: a point in the blank space under the last item counts as inside and
// gives that last item.
int ItemAt(HWND hwnd, const ListState& s, POINT pt, bool* outside = nullptr) {
    const RECT area = RowArea(hwnd);
    const bool out = pt.x < area.left || pt.x >= area.right || pt.y < area.top || pt.y >= area.bottom;
    if (outside) *outside = out;
    if (s.items.empty()) return -1;
    int row = (pt.y - area.top) / std::max(s.itemHeight, 1);
    // Division rounds toward zero, so a point just above the area would come out as row 0. Row -1
    // names the item before the top one, which lets a drag above the list scroll it upwards.
    if (pt.y < area.top) row = -1;
    return std::clamp(s.top + row, 0, static_cast<int>(s.items.size()) - 1);
}

// Sends a notification where the mode wants it. The state is looked up from the window because
// this function also serves as the notify callback in kCommon, which passes no state. An ordinary
// list stays silent without LBS_NOTIFY; a drop-down list reports whatever its style says, but only
// while its combo box exists.
void NotifyOwner(HWND hwnd, UINT notice) {
    const auto code = static_cast<WORD>(notice);
    if (ComboMode(hwnd)) {
        // A drop-down list tells its combo box; its owner is the combo box's top-level window.
        auto* s = StateOf<ListState>(hwnd);
        if (s && s->combo && IsWindow(s->combo))
            SendMessageA(s->combo, WM_COMMAND, MAKEWPARAM(0, code), reinterpret_cast<LPARAM>(hwnd));
        return;
    }
    if (Style(hwnd) & LBS_NOTIFY) NotifyCommand(hwnd, code);
}

// Selects `index` by the user; true when the list survived the notification.
bool UserSelect(HWND hwnd, ListState& s, int index) {
    // An index out of range or already selected changes nothing and sends nothing, so a drag
    // within one row notifies once.
    if (index < 0 || index >= static_cast<int>(s.items.size()) || index == s.cur) return true;
    s.cur = index;
    EnsureVisible(hwnd, s, index);
    // Moving through a drop-down list is not yet a choice; its combo box hears LBN_SELCHANGE from
    // ComboMouse when the button is released on a row.
    if (ComboMode(hwnd)) return true;
    NotifyOwner(hwnd, LBN_SELCHANGE);
    return IsWindow(hwnd) != FALSE;
}

// Searches every item once, beginning after start and wrapping round, so start itself comes last.
// With 5 items and start 3 the order is 4, 0, 1, 2, 3. A start of -1, or one out of range, begins
// at item 0.
int FindItem(const ListState& s, int start, const char* text, bool exact) {
    const int n = static_cast<int>(s.items.size());
    if (n == 0) return LB_ERR;
    if (start < -1 || start >= n) start = -1;
    for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        if (exact ? EqualsNoCase(s.items[i].text, text) : StartsWithNoCase(s.items[i].text, text)) return i;
    }
    return LB_ERR;
}

// Adds one item and returns its final index. A sorted insert ignores the index passed in and
// relies on the items already being in CompareNoCase order; an unsorted one takes a negative index
// as "at the end" and refuses one beyond the end.
LRESULT Insert(HWND hwnd, ListState& s, int index, const char* text, bool sorted) {
    const int n = static_cast<int>(s.items.size());
    try {
        Item item{text ? text : "", 0};
        if (sorted) {
            // upper_bound lands after items that compare equal, so texts that differ only in case
            // keep the order in which they were added.
            index = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), item,
                                                      [](const Item& a, const Item& b) {
                                                          return CompareNoCase(a.text, b.text) < 0;
                                                      }) -
                                     s.items.begin());
        } else if (index < 0) {
            index = n;
        } else if (index > n) {
            return LB_ERR;
        }
        s.items.insert(s.items.begin() + index, std::move(item));
    } catch (const std::bad_alloc&) {
        // Nothing in the state is read after this, since the handler may destroy the list.
        NotifyOwner(hwnd, LBN_ERRSPACE);
        return LB_ERRSPACE;
    }
    // Keeps the selection on the same item: with item 3 selected, an insert at 1 makes it 4. An
    // empty selection of -1 is below any index and stays as it is.
    if (s.cur >= index) ++s.cur;
    Changed(hwnd, s);
    return index;
}

// Paints the background, border and rows from the top one down, stopping at the first row that
// would start below the area. The colours come from the parent, or from the combo box for a
// drop-down list, whose own owner is the top-level window.
void Draw(HWND hwnd, ListState& s, HDC dc, const PAINTSTRUCT&) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    HBRUSH bg = nullptr;
    if (!ComboMode(hwnd)) bg = ParentColors(hwnd, dc, WM_CTLCOLORLISTBOX);
    else if (s.combo && IsWindow(s.combo))
        bg = reinterpret_cast<HBRUSH>(SendMessageA(s.combo, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                                   reinterpret_cast<LPARAM>(hwnd)));
    // Read only after the colour message, because its handler may have set another text colour in
    // the DC. It is kept because a highlighted row changes the DC's colour and later rows need
    // this one back.
    const COLORREF text = GetTextColor(dc);
    FillRect(dc, &rc, bg ? bg : GetSysColorBrush(COLOR_WINDOW));
    DrawBorder(hwnd, dc, rc);
    const RECT area = RowArea(hwnd);
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    // Without focus the selection is shown in the muted button colour. A drop-down list always
    // uses the full highlight.
    const bool showSel = s.focused || ComboMode(hwnd);
    for (int i = s.top, y = area.top; i < static_cast<int>(s.items.size()) && y < area.bottom; ++i, y += s.itemHeight) {
        RECT row{area.left, y, area.right, std::min<LONG>(y + s.itemHeight, area.bottom)};
        if (i == s.cur && !(Style(hwnd) & LBS_NOSEL))
            DrawRowText(dc, row, s.items[i].text, GetSysColorBrush(showSel ? COLOR_HIGHLIGHT : COLOR_BTNFACE),
                        showSel ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        else
            DrawRowText(dc, row, s.items[i].text, nullptr, text);
    }
    // With nothing picked the focus shows as the dotted mark round the first row in view (the
    // one an arrow key picks from the top), or round the first row's place in an empty list: a
    // keyboard user sees where Tab went before choosing anything.
    if (s.focused && !ComboMode(hwnd) && (s.cur < 0 || (Style(hwnd) & LBS_NOSEL))) {
        RECT mark{area.left, area.top, area.right, std::min<LONG>(area.top + s.itemHeight, area.bottom)};
        if (mark.right > mark.left && mark.bottom > mark.top) DrawFocusRect(dc, &mark);
    }
    SelectObject(dc, oldFont);
}

void Scroll(HWND hwnd, ListState& s, WORD code, int thumb) {
    if (code == SB_ENDSCROLL) {
        // The bar took the pointer for its press; a drop-down list wants it back.
        if (ComboMode(hwnd) && IsWindowVisible(hwnd)) SetCapture(hwnd);
        return;
    }
    // ScrolledTop may push top past either end; Changed brings it back. A code that doesn't move
    // the list causes no repaint.
    if (ScrolledTop(code, thumb, VisibleRows(hwnd, s), MaxTop(hwnd, s), &s.top)) Changed(hwnd, s);
}

void PressKey(HWND hwnd, ListState& s, UINT vk) {
    const int n = static_cast<int>(s.items.size());
    // Leaving here on an empty list also keeps the clamp below valid, as its upper bound would
    // otherwise be -1.
    if (n == 0) return;
    const int rows = VisibleRows(hwnd, s);
    int to = s.cur;
    switch (vk) {
        case VK_UP: to = s.cur < 0 ? 0 : s.cur - 1; break;
        case VK_DOWN: to = s.cur + 1; break;
        // Paging moves one row less than the view holds, so a row of context remains: with 6 rows
        // showing, Page Down takes item 2 to item 7.
        case VK_PRIOR: to = s.cur - (rows - 1); break;
        case VK_NEXT: to = s.cur + (rows - 1); break;
        case VK_HOME: to = 0; break;
        case VK_END: to = n - 1; break;
        default: return;
    }
    // The clamp also settles keys pressed with nothing selected: Down goes from -1 to item 0, and
    // Page Up, which lands below zero, does the same.
    UserSelect(hwnd, s, std::clamp(to, 0, n - 1));
}

// A drop-down list follows the pointer and reports a choice or a click elsewhere.
void ComboMouse(HWND hwnd, ListState& s, UINT msg, WPARAM keys, POINT pt) {
    bool outside = false;
    const int index = ItemAt(hwnd, s, pt, &outside);
    RECT client{};
    GetClientRect(hwnd, &client);
    HWND bar = OwnScrollBar(hwnd, SB_VERT);
    if (outside && bar && IsWindowVisible(bar) && PtInRect(&client, pt)) {
        // The bar sits inside the list; hand it the press while the list holds the pointer.
        POINT barPt = pt;
        MapWindowPoints(hwnd, bar, &barPt, 1);
        if (msg == WM_LBUTTONDOWN) SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(barPt.x, barPt.y));
        return;
    }
    switch (msg) {
        case WM_MOUSEMOVE:
            // The highlight follows the pointer without scrolling or notifying; leaving the rows
            // keeps the last item highlighted.
            if (!outside && index != s.cur && index >= 0) {
                s.cur = index;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            // Pressed on the combo box and dragged onto the rows: the release there chooses.
            if (!outside && index >= 0 && (keys & MK_LBUTTON)) s.pressed = true;
            break;
        case WM_LBUTTONDOWN:
            // The list holds the pointer while it is dropped, so presses elsewhere on the screen
            // arrive here too, and one outside the client area cancels it.
            if (!PtInRect(&client, pt)) NotifyOwner(hwnd, LBN_SELCANCEL);
            else s.pressed = true;
            break;
        case WM_LBUTTONUP: {
            // The choice closes the list and its handlers may destroy it: nothing after.
            const bool chosen = s.pressed && !outside && index >= 0;
            s.pressed = false;
            if (chosen) {
                // Set before the notification, so that a handler asking for the current selection
                // gets the chosen item.
                s.cur = index;
                NotifyOwner(hwnd, LBN_SELCHANGE);
            }
            break;
        }
        default: break;
    }
}

// ---- messages ---------------------------------------------------------------------------------

void Created(HWND, ListState& s, const CREATESTRUCTA*) { s.itemHeight = FontLineHeight(nullptr) + 2; }

void Resized(HWND hwnd, ListState& s) { Changed(hwnd, s); }

// Focus notifications go through NotifyOwner as well, so they follow the same drop-down and
// LBS_NOTIFY rules as the selection ones.
const CommonHandlers<ListState> kCommon{.created = Created,
                                        .draw = Draw,
                                        .resized = Resized,
                                        .focused = &ListState::focused,
                                        .setFocusCode = LBN_SETFOCUS,
                                        .killFocusCode = LBN_KILLFOCUS,
                                        .notify = NotifyOwner};

// An index in WPARAM names an item only whole: never by its low 32 bits.
bool Valid(const ListState& s, WPARAM index) { return index < static_cast<WPARAM>(s.items.size()); }

// The signed macros matter under mouse capture: a pointer 5 pixels left of the window must read as
// -5, where LOWORD would give 65531.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }

LRESULT OnSetFont(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    s.font = reinterpret_cast<HFONT>(wParam);
    // A new font recomputes the row height and so replaces one set through LB_SETITEMHEIGHT.
    s.itemHeight = FontLineHeight(s.font) + 2;
    if (lParam) Changed(hwnd, s);
    return 0;
}

LRESULT OnGetFont(HWND, ListState& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.font); }

LRESULT OnGetDlgCode(HWND, ListState&, WPARAM, LPARAM) { return DLGC_WANTARROWS | DLGC_WANTCHARS; }

LRESULT OnMouseActivate(HWND hwnd, ListState&, WPARAM wParam, LPARAM lParam) {
    // Clicking a drop-down list must not activate it, or the window holding the combo box would
    // lose its active state.
    return ComboMode(hwnd) ? MA_NOACTIVATE : DefWindowProcA(hwnd, WM_MOUSEACTIVATE, wParam, lParam);
}

LRESULT OnLButtonDown(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    if (ComboMode(hwnd)) {
        ComboMouse(hwnd, s, WM_LBUTTONDOWN, wParam, PointOf(lParam));
        return 0;
    }
    SetFocus(hwnd);
    if (!IsWindow(hwnd)) return 0;  // a focus handler destroyed the list
    // SetFocus runs focus handlers before it returns, so the state is looked up again instead of
    // using s.
    ListState& alive = *StateOf<ListState>(hwnd);
    bool outside = false;
    const int index = ItemAt(hwnd, alive, PointOf(lParam), &outside);
    if (outside) return 0;
    alive.pressed = true;
    // Capture is taken before UserSelect, since that call may destroy the list and nothing may
    // follow it. With the capture, a drag outside the window still selects and the release still
    // arrives.
    SetCapture(hwnd);
    UserSelect(hwnd, alive, index);
    return 0;
}

LRESULT OnLButtonUp(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    if (ComboMode(hwnd)) {
        ComboMouse(hwnd, s, WM_LBUTTONUP, wParam, PointOf(lParam));
        return 0;
    }
    if (s.pressed) {
        // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED back to this window at
        // once. The GetCapture test keeps the list from taking the pointer away from another
        // window.
        s.pressed = false;
        if (GetCapture() == hwnd) ReleaseCapture();
    }
    return 0;
}

LRESULT OnMouseMove(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    if (ComboMode(hwnd)) {
        ComboMouse(hwnd, s, WM_MOUSEMOVE, wParam, PointOf(lParam));
        return 0;
    }
    // The outside flag is not asked for, so a drag beyond the rows goes on selecting: above the
    // area each move steps one item up, and below it the selection runs on toward the end.
    if (s.pressed) UserSelect(hwnd, s, ItemAt(hwnd, s, PointOf(lParam)));
    return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, ListState& s, WPARAM, LPARAM lParam) {
    bool outside = false;
    const int index = ItemAt(hwnd, s, PointOf(lParam), &outside);
    if (!outside && index >= 0 && !ComboMode(hwnd)) {
        // False means that the selection handler destroyed the list, so there is no window left to
        // report the double click for.
        if (!UserSelect(hwnd, s, index)) return 0;
        NotifyOwner(hwnd, LBN_DBLCLK);
    }
    return 0;
}

// A dropped list that loses the pointer to anything but its own bar is cancelled. Hidden (also
// on the way to destruction) or already closed, it tells nobody.
LRESULT OnCaptureChanged(HWND hwnd, ListState& s, WPARAM, LPARAM lParam) {
    s.pressed = false;
    // lParam is the window gaining the capture. A press on the list's own bar, handed over by
    // ComboMouse, moves the capture there and must not cancel; Scroll takes it back at
    // SB_ENDSCROLL. The combo box is asked last whether it is still dropped, so closing it
    // normally sends no second notice.
    if (ComboMode(hwnd) && IsWindowVisible(hwnd) && reinterpret_cast<HWND>(lParam) != OwnScrollBar(hwnd, SB_VERT) &&
        s.combo && IsWindow(s.combo) && SendMessageA(s.combo, CB_GETDROPPEDSTATE, 0, 0))
        NotifyOwner(hwnd, LBN_SELCANCEL);
    return 0;
}

LRESULT OnMouseWheel(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    // May run past either end; Changed clamps it.
    s.top += WheelRows(wParam);
    Changed(hwnd, s);
    return 0;
}

LRESULT OnVScroll(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    Scroll(hwnd, s, LOWORD(wParam), HIWORD(wParam));
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    PressKey(hwnd, s, static_cast<UINT>(wParam));
    return 0;
}

LRESULT OnAddString(HWND hwnd, ListState& s, WPARAM, LPARAM lParam) {
    // The -1 means "at the end" and matters only without LBS_SORT.
    return Insert(hwnd, s, -1, reinterpret_cast<const char*>(lParam), (Style(hwnd) & LBS_SORT) != 0);
}

LRESULT OnInsertString(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    // Places the item exactly where asked even in an LBS_SORT list; a caller who breaks the order
    // this way also breaks the binary search that later sorted inserts depend on.
    return Insert(hwnd, s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
}

LRESULT OnDeleteString(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    if (!Valid(s, wParam)) return LB_ERR;
    s.items.erase(s.items.begin() + static_cast<int>(wParam));
    // Deleting the selected item leaves nothing selected. Deleting an earlier one shifts the
    // selection with its item: 4 becomes 3 when item 2 goes.
    if (s.cur == static_cast<int>(wParam)) s.cur = -1;
    else if (s.cur > static_cast<int>(wParam)) --s.cur;
    Changed(hwnd, s);
    return static_cast<LRESULT>(s.items.size());
}

LRESULT OnResetContent(HWND hwnd, ListState& s, WPARAM, LPARAM) {
    s.items.clear();
    s.cur = -1;
    s.top = 0;
    Changed(hwnd, s);
    return 0;
}

LRESULT OnGetCount(HWND, ListState& s, WPARAM, LPARAM) { return static_cast<int>(s.items.size()); }

LRESULT OnSetCurSel(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    if (!Valid(s, wParam)) {
        // -1 clears the selection (and answers LB_ERR, as documented).
        if (static_cast<int>(wParam) == -1) s.cur = -1, InvalidateRect(hwnd, nullptr, FALSE);
        return LB_ERR;
    }
    s.cur = static_cast<int>(wParam);
    // A selection set by message scrolls into view but sends no LBN_SELCHANGE; that is kept for
    // choices by the user.
    EnsureVisible(hwnd, s, s.cur);
    return s.cur;
}

// Also LB_GETCARETINDEX: the caret is the selection.
LRESULT OnGetCurSel(HWND, ListState& s, WPARAM, LPARAM) { return s.cur; }

LRESULT OnSetCaretIndex(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    if (!Valid(s, wParam)) return LB_ERR;
    // Only scrolls the item into view: the selection, which LB_GETCARETINDEX reports, stays where
    // it was.
    EnsureVisible(hwnd, s, static_cast<int>(wParam));
    return LB_OKAY;
}

LRESULT OnGetSel(HWND, ListState& s, WPARAM wParam, LPARAM) {
    return Valid(s, wParam) ? (static_cast<int>(wParam) == s.cur) : LB_ERR;
}

LRESULT OnGetSelCount(HWND, ListState&, WPARAM, LPARAM) { return LB_ERR; }  // single selection

// Here the index is in lParam and the on/off flag in wParam. Switching an item on replaces the
// previous selection, and switching off an item that isn't selected changes nothing. -1, meaning
// all items, is refused because only one can be selected.
LRESULT OnSetSel(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    if (static_cast<int>(lParam) == -1 || !Valid(s, static_cast<WPARAM>(lParam))) return LB_ERR;
    if (wParam) s.cur = static_cast<int>(lParam);
    else if (s.cur == static_cast<int>(lParam)) s.cur = -1;
    InvalidateRect(hwnd, nullptr, FALSE);
    return LB_OKAY;
}

LRESULT OnGetText(HWND, ListState& s, WPARAM wParam, LPARAM lParam) {
    if (!Valid(s, wParam)) return LB_ERR;
    // A null buffer just asks for the length. Otherwise the buffer must hold the text and its
    // terminator, one byte more than LB_GETTEXTLEN returns, because the message carries no size to
    // check.
    if (lParam) {
        const std::string& t = s.items[wParam].text;
        std::copy(t.begin(), t.end(), reinterpret_cast<char*>(lParam));
        reinterpret_cast<char*>(lParam)[t.size()] = '\0';
    }
    return static_cast<LRESULT>(s.items[wParam].text.size());
}

LRESULT OnGetTextLen(HWND, ListState& s, WPARAM wParam, LPARAM) {
    return Valid(s, wParam) ? static_cast<LRESULT>(s.items[wParam].text.size()) : LB_ERR;
}

LRESULT OnFindString(HWND, ListState& s, WPARAM wParam, LPARAM lParam) {
    return FindItem(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
}

LRESULT OnFindStringExact(HWND, ListState& s, WPARAM wParam, LPARAM lParam) {
    return FindItem(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), true);
}

LRESULT OnSelectString(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    const int found = FindItem(s, static_cast<int>(wParam), reinterpret_cast<const char*>(lParam), false);
    // When nothing matches, the selection and scroll position stay as they were. A match is
    // selected without a notification.
    if (found != LB_ERR) {
        s.cur = found;
        EnsureVisible(hwnd, s, found);
    }
    return found;
}

LRESULT OnGetItemData(HWND, ListState& s, WPARAM wParam, LPARAM) {
    // A stored value equal to LB_ERR can't be told from a failure by the result alone.
    return Valid(s, wParam) ? s.items[wParam].data : LB_ERR;
}

LRESULT OnSetItemData(HWND, ListState& s, WPARAM wParam, LPARAM lParam) {
    if (!Valid(s, wParam)) return LB_ERR;
    s.items[wParam].data = lParam;
    return LB_OKAY;
}

LRESULT OnGetTopIndex(HWND, ListState& s, WPARAM, LPARAM) { return s.top; }

LRESULT OnSetTopIndex(HWND hwnd, ListState& s, WPARAM wParam, LPARAM) {
    // An empty list accepts any index, and the clamp in Changed turns it into 0. In a filled list
    // a valid index may still be lowered: 19 of 20 items with 6 rows showing ends as 14.
    if (!s.items.empty() && !Valid(s, wParam)) return LB_ERR;
    s.top = static_cast<int>(wParam);
    Changed(hwnd, s);
    return LB_OKAY;
}

LRESULT OnGetItemHeight(HWND, ListState& s, WPARAM, LPARAM) { return s.itemHeight; }

LRESULT OnSetItemHeight(HWND hwnd, ListState& s, WPARAM, LPARAM lParam) {
    // Zero is refused because Draw moves down by this height from row to row.
    if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
    s.itemHeight = LOWORD(lParam);
    Changed(hwnd, s);
    return LB_OKAY;
}

LRESULT OnGetItemRect(HWND hwnd, ListState& s, WPARAM wParam, LPARAM lParam) {
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect || !Valid(s, wParam)) return LB_ERR;
    const RECT area = RowArea(hwnd);
    // Items scrolled out of view get a rectangle too, above or below the area. With top 5, rows of
    // 16 and the area at y 1, item 7 spans 33 to 49 and item 3 starts at -31.
    const int y = area.top + (static_cast<int>(wParam) - s.top) * s.itemHeight;
    *rect = RECT{area.left, y, area.right, y + s.itemHeight};
    return LB_OKAY;
}

LRESULT OnItemFromPoint(HWND hwnd, ListState& s, WPARAM, LPARAM lParam) {
    bool outside = false;
    const int index = ItemAt(hwnd, s, PointOf(lParam), &outside);
    // The low word is the nearest item and the high word is 1 when the point lies outside the row
    // area. An empty list answers item 0.
    return MAKELRESULT(std::max(index, 0), outside ? 1 : 0);
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Messages answered by the common handlers never reach the switch. The state is dereferenced
    // unchecked below, so HandleCommon has to answer whatever arrives while the window has none.
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    ListState& s = *StateOf<ListState>(hwnd);
    switch (msg) {
        case WM_SETFONT: return OnSetFont(hwnd, s, wParam, lParam);
        case WM_GETFONT: return OnGetFont(hwnd, s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        case WM_MOUSEACTIVATE: return OnMouseActivate(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_LBUTTONUP: return OnLButtonUp(hwnd, s, wParam, lParam);
        case WM_MOUSEMOVE: return OnMouseMove(hwnd, s, wParam, lParam);
        case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, s, wParam, lParam);
        case WM_CAPTURECHANGED: return OnCaptureChanged(hwnd, s, wParam, lParam);
        case WM_MOUSEWHEEL: return OnMouseWheel(hwnd, s, wParam, lParam);
        case WM_VSCROLL: return OnVScroll(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case LB_ADDSTRING: return OnAddString(hwnd, s, wParam, lParam);
        case LB_INSERTSTRING: return OnInsertString(hwnd, s, wParam, lParam);
        case LB_DELETESTRING: return OnDeleteString(hwnd, s, wParam, lParam);
        case LB_RESETCONTENT: return OnResetContent(hwnd, s, wParam, lParam);
        case LB_GETCOUNT: return OnGetCount(hwnd, s, wParam, lParam);
        case LB_SETCURSEL: return OnSetCurSel(hwnd, s, wParam, lParam);
        case LB_GETCURSEL:
        case LB_GETCARETINDEX: return OnGetCurSel(hwnd, s, wParam, lParam);
        case LB_SETCARETINDEX: return OnSetCaretIndex(hwnd, s, wParam, lParam);
        case LB_GETSEL: return OnGetSel(hwnd, s, wParam, lParam);
        case LB_GETSELCOUNT: return OnGetSelCount(hwnd, s, wParam, lParam);
        case LB_SETSEL: return OnSetSel(hwnd, s, wParam, lParam);
        case LB_GETTEXT: return OnGetText(hwnd, s, wParam, lParam);
        case LB_GETTEXTLEN: return OnGetTextLen(hwnd, s, wParam, lParam);
        case LB_FINDSTRING: return OnFindString(hwnd, s, wParam, lParam);
        case LB_FINDSTRINGEXACT: return OnFindStringExact(hwnd, s, wParam, lParam);
        case LB_SELECTSTRING: return OnSelectString(hwnd, s, wParam, lParam);
        case LB_GETITEMDATA: return OnGetItemData(hwnd, s, wParam, lParam);
        case LB_SETITEMDATA: return OnSetItemData(hwnd, s, wParam, lParam);
        case LB_GETTOPINDEX: return OnGetTopIndex(hwnd, s, wParam, lParam);
        case LB_SETTOPINDEX: return OnSetTopIndex(hwnd, s, wParam, lParam);
        case LB_GETITEMHEIGHT: return OnGetItemHeight(hwnd, s, wParam, lParam);
        case LB_SETITEMHEIGHT: return OnSetItemHeight(hwnd, s, wParam, lParam);
        case LB_GETITEMRECT: return OnGetItemRect(hwnd, s, wParam, lParam);
        case LB_ITEMFROMPOINT: return OnItemFromPoint(hwnd, s, wParam, lParam);
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

// A namespace-scope object, so the class is registered by its constructor during static
// initialisation, before any code creates a list.
const ClassRegistration kListBoxClass("LISTBOX", ListBoxProc);

}  // namespace

// Links a drop-down list to its combo box. Until this is called, a list with LBS_COMBOBOX drops
// its notifications and paints with the default window colour. A window without list state is
// ignored.
void SetListCombo(HWND list, HWND combo) {
    if (auto* s = StateOf<ListState>(list)) s->combo = combo;
}
}  // namespace platform::controls
