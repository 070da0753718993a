/*
 * Implements the "COMBOBOX" window class as a field plus a popup list box, with an edit child when
 * the style is CBS_DROPDOWN. Items and selection live in the list box, and many CB_ messages are
 * passed on as the matching LB_ ones. Drop remembers the selection when it opens the list, and
 * Close either shows the new one or restores the old. The edit child is subclassed so that its
 * keys go through TakeKey first. Parent notifications can destroy the window, and its ComboState
 * with it, so Drop and Close check IsWindow before going on.
 */
#include "platform/controls/combobox.h"

#include <algorithm>
#include <string>

#include "platform/controls/edit.h"
#include "platform/controls/list_drawing.h"
#include "platform/controls/listbox.h"
#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

namespace platform::controls {
namespace {

// Rows a dropped list shows at most before it scrolls.
constexpr int kMaxDroppedRows = 30;

// Per-window state; the list box, not this struct, is the authority on items and selection.
struct ComboState {
    HWND list = nullptr;
    HWND edit = nullptr;
    // The edit's own procedure, called for what EditFieldProc does not take; null until the
    // subclass is in place.
    WNDPROC editProc = nullptr;
    HFONT font = nullptr;
    // Window height without the list. OnWindowPosChanging forces this height on resizes once it is
    // above 0.
    int fieldHeight = 0;
    // A lower bound: the open list is at least as wide as the combo box.
    int droppedWidth = 0;
    bool dropped = false;
    // List selection at the time of opening, -1 for none; Close puts it back on cancel and
    // compares against it on acceptance.
    int selBeforeDrop = -1;
    bool focused = false;
    // Set while the program writes the field, so that ChildCommand does not take the change for
    // typing.
    bool settingEdit = false;
};

ComboState* ComboOf(HWND hwnd) { return StateOf<ComboState>(hwnd); }
LONG_PTR Kind(HWND hwnd) { return GetWindowLongPtrA(hwnd, GWL_STYLE) & 3; }

RECT ButtonRect(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // Keeps the button from starting left of the client area when the window is narrower than a
    // scroll bar.
    rc.left = std::max<LONG>(rc.left, rc.right - GetSystemMetrics(SM_CXVSCROLL));
    InflateRect(&rc, -1, -1);
    return rc;
}

int CurSel(const ComboState& s) { return static_cast<int>(SendMessageA(s.list, LB_GETCURSEL, 0, 0)); }

std::string ItemText(const ComboState& s, int index) {
    const LRESULT len = SendMessageA(s.list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    // No selection reaches here as index -1, for which the list box answers an error; the text is
    // then empty.
    if (len < 0) return {};
    std::string text(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(s.list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(len));
    return text;
}

// Shows the selected item in the field.
void ShowSelection(HWND hwnd, ComboState& s) {
    if (s.edit) {
        const std::string text = ItemText(s, CurSel(s));
        // Without the flag, the EN_CHANGE from SetWindowTextA would clear the list selection and
        // send CBN_EDITCHANGE.
        s.settingEdit = true;
        SetWindowTextA(s.edit, text.c_str());
        s.settingEdit = false;
        if (GetFocus() == s.edit) SendMessageA(s.edit, EM_SETSEL, 0, -1);
    }
    InvalidateRect(hwnd, nullptr, FALSE);
}

void Close(HWND hwnd, ComboState& s, bool chosen) {
    if (!s.dropped) return;
    // Cleared first because releasing the capture, hiding the list or notifying may lead back
    // here; the nested call then returns at once.
    s.dropped = false;
    if (GetCapture() == s.list) ReleaseCapture();
    ShowWindow(s.list, SW_HIDE);
    InvalidateRect(hwnd, nullptr, FALSE);
    // Taken before the parent is notified, since its handler may change the selection.
    const int chosenIndex = CurSel(s);
    if (!chosen) SendMessageA(s.list, LB_SETCURSEL, static_cast<WPARAM>(s.selBeforeDrop), 0);
    NotifyCommand(hwnd, chosen ? CBN_SELENDOK : CBN_SELENDCANCEL);
    // The parent's handler may have destroyed the combo box, and s is gone with it.
    if (!IsWindow(hwnd)) return;
    if (chosen) {
        ShowSelection(hwnd, s);
        // Choosing the entry that was already selected reports CBN_SELENDOK and CBN_CLOSEUP but no
        // CBN_SELCHANGE.
        if (chosenIndex != s.selBeforeDrop) {
            NotifyCommand(hwnd, CBN_SELCHANGE);
            if (!IsWindow(hwnd)) return;
        }
    }
    NotifyCommand(hwnd, CBN_CLOSEUP);
}

void Drop(HWND hwnd, ComboState& s) {
    if (s.dropped || !IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd)) return;
    // Sent before the items are counted, so the parent can fill the list in its handler and still
    // get the right height.
    NotifyCommand(hwnd, CBN_DROPDOWN);
    if (!IsWindow(hwnd)) return;
    s.selBeforeDrop = CurSel(s);
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    const int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    const int itemHeight = static_cast<int>(SendMessageA(s.list, LB_GETITEMHEIGHT, 0, 0));
    // An empty list still gets the height of one row, and 100 items get 30 rows.
    const int rows = std::clamp(count, 1, kMaxDroppedRows);
    const int width = std::max<int>(s.droppedWidth, wr.right - wr.left);
    // The 2 covers the list's one-pixel border above and below: 5 rows of 16 give 82.
    const int height = rows * itemHeight + 2;
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int y = wr.bottom;
    // Opens upwards only if the list would pass the bottom of the work area and fits above. With a
    // work area of 0 to 1000, a field from 876 to 900 and a height of 200, 900 + 200 is too low,
    // so y becomes 676.
    if (y + height > work.bottom && wr.top - height >= work.top) y = wr.top - height;
    // Set before the list is shown, so handlers that run during SetWindowPos already see it as
    // open.
    s.dropped = true;
    SetWindowPos(s.list, HWND_TOPMOST, wr.left, y, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (s.selBeforeDrop >= 0) SendMessageA(s.list, LB_SETCARETINDEX, static_cast<WPARAM>(s.selBeforeDrop), 0);
    // With the capture, the list also gets clicks made outside it.
    SetCapture(s.list);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// With Alt held the arrows come as system keys; other system keys stay the window's (menus, Alt+F4).
bool IsAltArrow(UINT msg, WPARAM vk) { return msg == WM_SYSKEYDOWN && (vk == VK_DOWN || vk == VK_UP); }

// Keys of the combo box or of its edit field; true when taken.
bool TakeKey(HWND hwnd, ComboState& s, UINT vk) {
    const bool alt = GetKeyState(VK_MENU) < 0;
    // F4 and Alt with an arrow toggle the list, and closing this way accepts the current row.
    if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
        if (s.dropped) Close(hwnd, s, true);
        else Drop(hwnd, s);
        return true;
    }
    if (s.dropped) {
        switch (vk) {
            case VK_RETURN: Close(hwnd, s, true); return true;
            case VK_ESCAPE: Close(hwnd, s, false); return true;
            case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT: case VK_HOME: case VK_END:
                // The open list moves its own selection; the field catches up when Close accepts
                // it.
                SendMessageA(s.list, WM_KEYDOWN, vk, 0);
                return true;
            default: return false;
        }
    }
    const int count = static_cast<int>(SendMessageA(s.list, LB_GETCOUNT, 0, 0));
    const int cur = CurSel(s);
    int to;
    switch (vk) {
        case VK_UP: to = cur - 1; break;
        case VK_DOWN: to = cur + 1; break;
        case VK_PRIOR: to = cur - 8; break;
        case VK_NEXT: to = cur + 8; break;
        // With an edit field, Home and End stay caret keys.
        case VK_HOME: if (s.edit) return false; to = 0; break;
        case VK_END: if (s.edit) return false; to = count - 1; break;
        default: return false;
    }
    // The key counts as taken even with nothing to select; this also keeps clamp from getting an
    // upper bound of -1.
    if (count == 0) return true;
    // From entry 3, Page Up aims at -5 and lands on 0; with nothing selected, Down goes from -1 to
    // 0.
    to = std::clamp(to, 0, count - 1);
    if (cur < 0 && vk == VK_UP) to = 0;
    if (to == cur) return true;
    SendMessageA(s.list, LB_SETCURSEL, static_cast<WPARAM>(to), 0);
    // The field is updated before the parent hears of the change, so its handler reads the new
    // text.
    ShowSelection(hwnd, s);
    NotifyCommand(hwnd, CBN_SELCHANGE);
    return true;
}

// The edit field hands the combo box the keys that open, close and walk the list.
LRESULT CALLBACK EditFieldProc(HWND edit, UINT msg, WPARAM wParam, LPARAM lParam) {
    HWND combo = GetParent(edit);
    ComboState* s = combo ? ComboOf(combo) : nullptr;
    if (!s || !s->editProc) return DefWindowProcA(edit, msg, wParam, lParam);
    // Copied to a local because TakeKey can notify the parent, which may destroy the combo box
    // along with s.
    const WNDPROC proc = s->editProc;
    if (msg == WM_GETDLGCODE && s->dropped)
        return CallWindowProcA(proc, edit, msg, wParam, lParam) | DLGC_WANTALLKEYS;  // Enter and Esc close the list
    // Keys that TakeKey declines go on to the edit's own procedure.
    if ((msg == WM_KEYDOWN || IsAltArrow(msg, wParam)) && TakeKey(combo, *s, static_cast<UINT>(wParam))) return 0;
    if (msg == WM_CHAR && s->dropped && (wParam == '\r' || wParam == 0x1B)) return 0;
    return CallWindowProcA(proc, edit, msg, wParam, lParam);
}

void Layout(HWND hwnd, ComboState& s) {
    if (!s.edit) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const RECT button = ButtonRect(hwnd);
    // Leaves the frame clear. In a 100 by 24 client with a 17-pixel scroll bar width, the button
    // starts at 84, so the edit gets x 2, width 81 and height 20.
    MoveWindow(s.edit, 2, 2, std::max<int>(button.left - 3, 0), std::max<int>(rc.bottom - 4, 0), TRUE);
}

void Draw(HWND hwnd, ComboState& s, HDC dc, const PAINTSTRUCT&) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    SetTextColor(dc, GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    // Asked after the default colours are set, so the parent's choices override them; null means
    // the parent supplies no brush.
    HBRUSH bg = ParentColors(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
    FillRect(dc, &rc, bg ? bg : GetSysColorBrush(enabled ? COLOR_WINDOW : COLOR_BTNFACE));
    const RECT button = ButtonRect(hwnd);
    // With an edit field the child draws the text itself.
    if (!s.edit) {
        const RECT field{2, 2, button.left - 1, rc.bottom - 2};
        const bool highlighted = s.focused && !s.dropped;
        HGDIOBJ old = SelectObject(dc, s.font ? s.font : DefaultControlFont());
        // Unhighlighted text keeps the colour the parent may have set.
        DrawRowText(dc, field, ItemText(s, CurSel(s)), highlighted ? GetSysColorBrush(COLOR_HIGHLIGHT) : nullptr,
                    highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
        SelectObject(dc, old);
    }
    SolidBrush face(s.dropped ? RGB(200, 200, 200) : RGB(225, 225, 225));
    SolidBrush glyph(enabled ? RGB(80, 80, 80) : RGB(170, 170, 170));
    SolidBrush frame(RGB(122, 122, 122));
    FillRect(dc, &button, face);
    FillArrow(dc, button, ArrowDir::kDown, glyph);
    FrameRect(dc, &rc, frame);
}

void CreateParts(HWND hwnd, ComboState& s, const CREATESTRUCTA* cs) {
    // Must be set before the SetWindowPos below, which OnWindowPosChanging holds to this height. A
    // 16-pixel line gives a 24-pixel field.
    s.fieldHeight = FontLineHeight(nullptr) + 8;
    const LONG_PTR style = GetWindowLongPtrA(hwnd, GWL_STYLE);
    // A popup rather than a child, so it can reach beyond the combo box's parent; it has no size
    // and stays hidden until Drop places it.
    s.list = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "LISTBOX", "",
                             WS_POPUP | WS_BORDER | WS_VSCROLL | LBS_COMBOBOX | ((style & CBS_SORT) ? LBS_SORT : 0), 0,
                             0, 0, 0, hwnd, nullptr, nullptr, nullptr);
    SetListCombo(s.list, hwnd);
    // Other kinds have no edit; Draw paints the selected item instead.
    if (Kind(hwnd) == CBS_DROPDOWN) {
        s.edit = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | ES_LEFT, 0, 0, 0, 0, hwnd,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(kComboEditId)), nullptr, nullptr);
        // Keeps the old procedure for EditFieldProc to chain to. If the edit could not be created,
        // the combo box behaves like the kind without one.
        if (s.edit)
            s.editProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditFieldProc)));
    }
    // The height a combo box is created with is the field and its list; it keeps the field's.
    SetWindowPos(hwnd, nullptr, 0, 0, cs->cx, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(hwnd, s);
}

void SetFont(HWND hwnd, ComboState& s, HFONT font, bool redraw) {
    s.font = font;
    if (s.list) SendMessageA(s.list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (s.edit) SendMessageA(s.edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The new font changes the field height, so the window is resized and the edit laid out again;
    // a 20-pixel line gives 28.
    s.fieldHeight = FontLineHeight(font) + 8;
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout(hwnd, s);
    if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
}

void ChildCommand(HWND hwnd, ComboState& s, WORD code, HWND from) {
    if (from == s.list) {
        // The list closes on either code: a selection change accepts, a cancel restores.
        if (code == LBN_SELCHANGE) Close(hwnd, s, true);
        else if (code == LBN_SELCANCEL) Close(hwnd, s, false);
        return;
    }
    if (from != s.edit || !s.edit) return;
    switch (code) {
        case EN_CHANGE: {
            if (s.settingEdit) return;
            // Typed text leaves no entry chosen; while the list is open it follows the text.
            std::string text(static_cast<size_t>(std::max(GetWindowTextLengthA(s.edit), 0)) + 1, '\0');
            text.resize(static_cast<size_t>(std::max(GetWindowTextA(s.edit, text.data(), static_cast<int>(text.size())), 0)));
            WPARAM to = static_cast<WPARAM>(-1);
            if (s.dropped && !text.empty()) {
                // Searches from the top for an entry that starts with the text: typing "ab" over
                // "xy" and "abc" selects index 1.
                const LRESULT found =
                    SendMessageA(s.list, LB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
                if (found >= 0) to = static_cast<WPARAM>(found);
            }
            // With the list closed, or no match, this is -1 and clears the selection, so
            // CB_GETCURSEL reports none.
            SendMessageA(s.list, LB_SETCURSEL, to, 0);
            NotifyCommand(hwnd, CBN_EDITCHANGE);
            return;
        }
        case EN_UPDATE:
            if (!s.settingEdit) NotifyCommand(hwnd, CBN_EDITUPDATE);
            return;
        case EN_SETFOCUS:
            s.focused = true;
            NotifyCommand(hwnd, CBN_SETFOCUS);
            return;
        case EN_KILLFOCUS: {
            HWND to = GetFocus();
            // Focus that stays within the combo box's own windows is not a loss, so nothing is
            // closed or reported.
            if (to == hwnd || to == s.list) return;
            s.focused = false;
            Close(hwnd, s, false);
            // Close notifies the parent, so the window may be gone by now.
            if (IsWindow(hwnd)) NotifyCommand(hwnd, CBN_KILLFOCUS);
            return;
        }
        default: return;
    }
}

// ---- messages ---------------------------------------------------------------------------------

void Resized(HWND hwnd, ComboState& s) {
    Layout(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

// With an edit field the focus lives in the field: its EN_SETFOCUS/EN_KILLFOCUS keep `focused`
// and tell the parent (ChildCommand). Without one, losing the focus cancels the list first.
bool FocusMoved(HWND hwnd, ComboState& s, bool gained) {
    if (s.edit) {
        if (gained) {
            SetFocus(s.edit);
            SendMessageA(s.edit, EM_SETSEL, 0, -1);
        }
        return false;
    }
    if (gained) return true;
    Close(hwnd, s, false);
    return IsWindow(hwnd) != FALSE;
}

const CommonHandlers<ComboState> kCommon{.draw = Draw,
                                         .resized = Resized,
                                         .focused = &ComboState::focused,
                                         .focus = FocusMoved,
                                         .setFocusCode = CBN_SETFOCUS,
                                         .killFocusCode = CBN_KILLFOCUS};

LRESULT Forward(const ComboState& s, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(s.list, msg, wParam, lParam);
}

// The field and the list take their colours from the combo box's parent.
LRESULT AskParentColors(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (HWND parent = GetParent(hwnd)) return SendMessageA(parent, msg, wParam, lParam);
    return 0;
}

LRESULT OnCreate(HWND hwnd, ComboState& s, WPARAM, LPARAM lParam) {
    CreateParts(hwnd, s, reinterpret_cast<const CREATESTRUCTA*>(lParam));
    // -1 from WM_CREATE makes the creation fail, because the handlers send to s.list without
    // checking it.
    return s.list ? 0 : -1;
}

// Give the field its own procedure back unless a later subclass (a framework object bound to
// it) chains to ours: then ours keeps forwarding until the field is gone, which is before this
// window's state goes.
LRESULT OnDestroy(HWND, ComboState& s, WPARAM, LPARAM) {
    if (s.edit && s.editProc && GetWindowLongPtrA(s.edit, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&EditFieldProc)) {
        SetWindowLongPtrA(s.edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(s.editProc));
        s.editProc = nullptr;
    }
    // The list may already be gone, hence the IsWindow test.
    if (s.list && IsWindow(s.list)) DestroyWindow(s.list);
    s.list = nullptr;
    return 0;
}

LRESULT OnWindowPosChanging(HWND, ComboState& s, WPARAM, LPARAM lParam) {
    auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
    // Overrides the requested height, so a caller that asks for 200 still gets the field height;
    // while fieldHeight is 0, before CreateParts, the request stands.
    if (pos && !(pos->flags & SWP_NOSIZE) && s.fieldHeight > 0) pos->cy = s.fieldHeight;
    return 0;
}

LRESULT OnSetFont(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    SetFont(hwnd, s, reinterpret_cast<HFONT>(wParam), lParam != 0);
    return 0;
}

LRESULT OnGetFont(HWND, ComboState& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.font); }

LRESULT OnEnable(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM) {
    if (s.edit) EnableWindow(s.edit, static_cast<BOOL>(wParam));
    // An open list is cancelled when the control is disabled, in line with Drop, which refuses to
    // open one in that state.
    if (!wParam) Close(hwnd, s, false);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetDlgCode(HWND, ComboState& s, WPARAM, LPARAM) {
    // While open, all keys are asked for so that Enter and Esc reach the combo box instead of the
    // dialog's default buttons.
    return DLGC_WANTARROWS | DLGC_WANTCHARS | (s.dropped ? DLGC_WANTALLKEYS : 0);
}

// Also WM_LBUTTONDBLCLK.
LRESULT OnLButtonDown(HWND hwnd, ComboState& s, WPARAM, LPARAM lParam) {
    SetFocus(s.edit ? s.edit : hwnd);
    if (!IsWindow(hwnd)) return 0;  // a focus handler destroyed the combo box
    const RECT button = ButtonRect(hwnd);
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // Without an edit the whole field opens the list; with one, a click must be on the button.
    if (!s.edit || PtInRect(&button, pt)) {
        if (s.dropped) Close(hwnd, s, false);
        else Drop(hwnd, s);
    }
    return 0;
}

LRESULT OnKeyDown(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM) {
    TakeKey(hwnd, s, static_cast<UINT>(wParam));
    return 0;
}

LRESULT OnSysKeyDown(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    if (IsAltArrow(WM_SYSKEYDOWN, wParam) && TakeKey(hwnd, s, static_cast<UINT>(wParam))) return 0;
    return DefWindowProcA(hwnd, WM_SYSKEYDOWN, wParam, lParam);
}

LRESULT OnCommand(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    ChildCommand(hwnd, s, HIWORD(wParam), reinterpret_cast<HWND>(lParam));
    return 0;
}

LRESULT OnCtlColorEdit(HWND hwnd, ComboState&, WPARAM wParam, LPARAM lParam) {
    return AskParentColors(hwnd, WM_CTLCOLOREDIT, wParam, lParam);
}

LRESULT OnCtlColorListBox(HWND hwnd, ComboState&, WPARAM wParam, LPARAM lParam) {
    return AskParentColors(hwnd, WM_CTLCOLORLISTBOX, wParam, lParam);
}

LRESULT OnCtlColorStatic(HWND hwnd, ComboState&, WPARAM wParam, LPARAM lParam) {
    return AskParentColors(hwnd, WM_CTLCOLORSTATIC, wParam, lParam);
}

LRESULT OnSetText(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    if (s.edit) {
        // Text set by the program keeps the list selection and sends no CBN_EDITCHANGE or
        // CBN_EDITUPDATE.
        s.settingEdit = true;
        const LRESULT r = SendMessageA(s.edit, WM_SETTEXT, wParam, lParam);
        s.settingEdit = false;
        return r;
    }
    // Without an edit there is no free text, so the text must match a whole entry; otherwise the
    // selection stays and CB_ERR is returned.
    const LRESULT found = Forward(s, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), lParam);
    if (found < 0) return CB_ERR;
    Forward(s, LB_SETCURSEL, static_cast<WPARAM>(found), 0);
    InvalidateRect(hwnd, nullptr, FALSE);
    return TRUE;
}

LRESULT OnGetText(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    if (s.edit) return SendMessageA(s.edit, WM_GETTEXT, wParam, lParam);
    const std::string text = ItemText(s, CurSel(s));
    // A size of 0 must stop here, because subtracting 1 below would wrap to a huge value.
    if (!lParam || wParam == 0) return 0;
    // wParam counts the terminator, so a buffer of 4 leaves 3 bytes for text.
    const size_t n = GbkCutLength(text, static_cast<size_t>(wParam) - 1);
    std::copy_n(text.data(), n, reinterpret_cast<char*>(lParam));
    reinterpret_cast<char*>(lParam)[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT OnGetTextLength(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    if (s.edit) return SendMessageA(s.edit, WM_GETTEXTLENGTH, wParam, lParam);
    return static_cast<LRESULT>(ItemText(s, CurSel(s)).size());
}

LRESULT OnAddString(HWND, ComboState& s, WPARAM, LPARAM lParam) { return Forward(s, LB_ADDSTRING, 0, lParam); }

LRESULT OnInsertString(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    return Forward(s, LB_INSERTSTRING, wParam, lParam);
}

LRESULT OnDeleteString(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM) {
    const LRESULT r = Forward(s, LB_DELETESTRING, wParam, 0);
    // Repaints since the removed entry may be the one shown; an edit field keeps its text.
    InvalidateRect(hwnd, nullptr, FALSE);
    return r;
}

LRESULT OnResetContent(HWND hwnd, ComboState& s, WPARAM, LPARAM) {
    Forward(s, LB_RESETCONTENT, 0, 0);
    // Nothing is selected now, so this empties the field.
    ShowSelection(hwnd, s);
    return CB_OKAY;
}

LRESULT OnGetCount(HWND, ComboState& s, WPARAM, LPARAM) { return Forward(s, LB_GETCOUNT, 0, 0); }

LRESULT OnGetCurSel(HWND, ComboState& s, WPARAM, LPARAM) { return CurSel(s); }

// An index outside the list clears the selection, as documented.
LRESULT OnSetCurSel(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM) {
    LRESULT r = Forward(s, LB_SETCURSEL, wParam, 0);
    if (r < 0) Forward(s, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // Also empties the field when the selection was cleared; no CBN_SELCHANGE is sent for a change
    // made by message.
    ShowSelection(hwnd, s);
    return r < 0 ? CB_ERR : r;
}

LRESULT OnSelectString(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    const LRESULT r = Forward(s, LB_SELECTSTRING, wParam, lParam);
    if (r >= 0) ShowSelection(hwnd, s);
    return r;
}

LRESULT OnGetLbText(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) { return Forward(s, LB_GETTEXT, wParam, lParam); }

LRESULT OnGetLbTextLen(HWND, ComboState& s, WPARAM wParam, LPARAM) { return Forward(s, LB_GETTEXTLEN, wParam, 0); }

LRESULT OnFindString(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    return Forward(s, LB_FINDSTRING, wParam, lParam);
}

LRESULT OnFindStringExact(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    return Forward(s, LB_FINDSTRINGEXACT, wParam, lParam);
}

LRESULT OnGetItemData(HWND, ComboState& s, WPARAM wParam, LPARAM) { return Forward(s, LB_GETITEMDATA, wParam, 0); }

LRESULT OnSetItemData(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    return Forward(s, LB_SETITEMDATA, wParam, lParam);
}

LRESULT OnGetTopIndex(HWND, ComboState& s, WPARAM, LPARAM) { return Forward(s, LB_GETTOPINDEX, 0, 0); }

LRESULT OnSetTopIndex(HWND, ComboState& s, WPARAM wParam, LPARAM) { return Forward(s, LB_SETTOPINDEX, wParam, 0); }

LRESULT OnShowDropDown(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM) {
    // Closing by message counts as a cancel, so the earlier selection returns.
    if (wParam) Drop(hwnd, s);
    else Close(hwnd, s, false);
    return TRUE;
}

LRESULT OnGetDroppedState(HWND, ComboState& s, WPARAM, LPARAM) { return s.dropped ? TRUE : FALSE; }

LRESULT OnGetDroppedControlRect(HWND hwnd, ComboState& s, WPARAM, LPARAM lParam) {
    auto* rect = reinterpret_cast<RECT*>(lParam);
    if (!rect) return CB_ERR;
    GetWindowRect(s.dropped ? s.list : hwnd, rect);
    return CB_OKAY;
}

LRESULT OnSetDroppedWidth(HWND, ComboState& s, WPARAM wParam, LPARAM) {
    s.droppedWidth = static_cast<int>(wParam);
    return s.droppedWidth;
}

LRESULT OnGetDroppedWidth(HWND hwnd, ComboState& s, WPARAM, LPARAM) {
    RECT wr{};
    GetWindowRect(hwnd, &wr);
    // With a field 120 wide, a stored width of 80 reports 120 and one of 200 reports 200, the same
    // rule Drop uses.
    return std::max<int>(s.droppedWidth, wr.right - wr.left);
}

LRESULT OnLimitText(HWND, ComboState& s, WPARAM wParam, LPARAM) {
    // The comma sends the limit to the edit and then yields TRUE; without an edit the answer is
    // CB_ERR.
    return s.edit ? SendMessageA(s.edit, EM_LIMITTEXT, wParam, 0), TRUE : CB_ERR;
}

LRESULT OnGetEditSel(HWND, ComboState& s, WPARAM wParam, LPARAM lParam) {
    return s.edit ? SendMessageA(s.edit, EM_GETSEL, wParam, lParam) : CB_ERR;
}

LRESULT OnSetEditSel(HWND, ComboState& s, WPARAM, LPARAM lParam) {
    // The halves are signed 16-bit values: a high word of 0xFFFF becomes -1, which EM_SETSEL takes
    // as the end of the text.
    return s.edit ? (SendMessageA(s.edit, EM_SETSEL, static_cast<WPARAM>(static_cast<short>(LOWORD(lParam))),
                                  static_cast<LPARAM>(static_cast<short>(HIWORD(lParam)))),
                     TRUE)
                  : CB_ERR;
}

LRESULT OnGetItemHeight(HWND, ComboState& s, WPARAM wParam, LPARAM) {
    // -1 asks for the field; other values get the list's single row height, whatever the index.
    return static_cast<int>(wParam) == -1 ? s.fieldHeight : Forward(s, LB_GETITEMHEIGHT, 0, 0);
}

LRESULT OnSetItemHeight(HWND hwnd, ComboState& s, WPARAM wParam, LPARAM lParam) {
    if (static_cast<int>(wParam) == -1) {
        // Zero is refused because OnWindowPosChanging treats it as no fixed height.
        if (LOWORD(lParam) == 0) return CB_ERR;
        // Stored before SetWindowPos, which would otherwise be held to the old height.
        s.fieldHeight = LOWORD(lParam);
        RECT wr{};
        GetWindowRect(hwnd, &wr);
        SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left, s.fieldHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return CB_OKAY;
    }
    return Forward(s, LB_SETITEMHEIGHT, 0, lParam);
}

LRESULT OnGetComboBoxInfo(HWND hwnd, ComboState& s, WPARAM, LPARAM lParam) {
    auto* info = reinterpret_cast<COMBOBOXINFO*>(lParam);
    // The caller fills in cbSize beforehand; a mismatch fails without writing anything.
    if (!info || info->cbSize != sizeof(COMBOBOXINFO)) return FALSE;
    GetClientRect(hwnd, &info->rcItem);
    info->rcButton = ButtonRect(hwnd);
    // The item area ends where the button begins, so rcButton has to be known first.
    info->rcItem.right = info->rcButton.left;
    info->stateButton = s.dropped ? 0x8 /* STATE_SYSTEM_PRESSED */ : 0;
    info->hwndCombo = hwnd;
    info->hwndItem = s.edit ? s.edit : hwnd;
    info->hwndList = s.list;
    return TRUE;
}

LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    ComboState& s = *ComboOf(hwnd);
    switch (msg) {
        case WM_CREATE: return OnCreate(hwnd, s, wParam, lParam);
        case WM_DESTROY: return OnDestroy(hwnd, s, wParam, lParam);
        case WM_WINDOWPOSCHANGING: return OnWindowPosChanging(hwnd, s, wParam, lParam);
        case WM_SETFONT: return OnSetFont(hwnd, s, wParam, lParam);
        case WM_GETFONT: return OnGetFont(hwnd, s, wParam, lParam);
        case WM_ENABLE: return OnEnable(hwnd, s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam, lParam);
        case WM_SYSKEYDOWN: return OnSysKeyDown(hwnd, s, wParam, lParam);
        case WM_COMMAND: return OnCommand(hwnd, s, wParam, lParam);
        case WM_CTLCOLOREDIT: return OnCtlColorEdit(hwnd, s, wParam, lParam);
        case WM_CTLCOLORLISTBOX: return OnCtlColorListBox(hwnd, s, wParam, lParam);
        case WM_CTLCOLORSTATIC: return OnCtlColorStatic(hwnd, s, wParam, lParam);
        case WM_SETTEXT: return OnSetText(hwnd, s, wParam, lParam);
        case WM_GETTEXT: return OnGetText(hwnd, s, wParam, lParam);
        case WM_GETTEXTLENGTH: return OnGetTextLength(hwnd, s, wParam, lParam);
        case CB_ADDSTRING: return OnAddString(hwnd, s, wParam, lParam);
        case CB_INSERTSTRING: return OnInsertString(hwnd, s, wParam, lParam);
        case CB_DELETESTRING: return OnDeleteString(hwnd, s, wParam, lParam);
        case CB_RESETCONTENT: return OnResetContent(hwnd, s, wParam, lParam);
        case CB_GETCOUNT: return OnGetCount(hwnd, s, wParam, lParam);
        case CB_GETCURSEL: return OnGetCurSel(hwnd, s, wParam, lParam);
        case CB_SETCURSEL: return OnSetCurSel(hwnd, s, wParam, lParam);
        case CB_SELECTSTRING: return OnSelectString(hwnd, s, wParam, lParam);
        case CB_GETLBTEXT: return OnGetLbText(hwnd, s, wParam, lParam);
        case CB_GETLBTEXTLEN: return OnGetLbTextLen(hwnd, s, wParam, lParam);
        case CB_FINDSTRING: return OnFindString(hwnd, s, wParam, lParam);
        case CB_FINDSTRINGEXACT: return OnFindStringExact(hwnd, s, wParam, lParam);
        case CB_GETITEMDATA: return OnGetItemData(hwnd, s, wParam, lParam);
        case CB_SETITEMDATA: return OnSetItemData(hwnd, s, wParam, lParam);
        case CB_GETTOPINDEX: return OnGetTopIndex(hwnd, s, wParam, lParam);
        case CB_SETTOPINDEX: return OnSetTopIndex(hwnd, s, wParam, lParam);
        case CB_SHOWDROPDOWN: return OnShowDropDown(hwnd, s, wParam, lParam);
        case CB_GETDROPPEDSTATE: return OnGetDroppedState(hwnd, s, wParam, lParam);
        case CB_GETDROPPEDCONTROLRECT: return OnGetDroppedControlRect(hwnd, s, wParam, lParam);
        case CB_SETDROPPEDWIDTH: return OnSetDroppedWidth(hwnd, s, wParam, lParam);
        case CB_GETDROPPEDWIDTH: return OnGetDroppedWidth(hwnd, s, wParam, lParam);
        case CB_LIMITTEXT: return OnLimitText(hwnd, s, wParam, lParam);
        case CB_GETEDITSEL: return OnGetEditSel(hwnd, s, wParam, lParam);
        case CB_SETEDITSEL: return OnSetEditSel(hwnd, s, wParam, lParam);
        case CB_GETITEMHEIGHT: return OnGetItemHeight(hwnd, s, wParam, lParam);
        case CB_SETITEMHEIGHT: return OnSetItemHeight(hwnd, s, wParam, lParam);
        case CB_GETCOMBOBOXINFO: return OnGetComboBoxInfo(hwnd, s, wParam, lParam);
        default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

const ClassRegistration kComboBoxClass("COMBOBOX", ComboBoxProc);

}  // namespace
}  // namespace platform::controls

// Returns FALSE for a null info or a wrong cbSize, as the message handler decides.
BOOL GetComboBoxInfo(HWND combo, PCOMBOBOXINFO info) {
    return static_cast<BOOL>(SendMessageA(combo, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(info)));
}
