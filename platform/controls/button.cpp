/*
 * Implements the "Button" window class with one window procedure whose drawing and input depend on
 * the kind bits of the window style. ButtonProc first offers each message to HandleCommon, then
 * works on the window's ButtonState. Pointer, Space and BM_CLICK all end in Click, which updates
 * the check of auto kinds through SetCheck and then notifies the parent. Radio groups are found
 * afresh from sibling order and WS_GROUP, so no group list is stored. The dialog helpers at the
 * end reach the buttons through messages.
 */
#include "platform/controls/button.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/keys.h"

namespace platform::controls {
namespace {

struct ButtonState {
    HFONT font = nullptr;
    bool focused = false;
    bool pressed = false;  // the pointer went down here and is held, or Space is held
    UINT check = BST_UNCHECKED;
};

// Read from the live style on each call, so a BM_SETSTYLE change takes effect without touching
// ButtonState.
LONG Kind(HWND hwnd) { return GetWindowLongA(hwnd, GWL_STYLE) & BS_TYPEMASK; }
bool IsCheckBox(LONG kind) {
    return kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_3STATE || kind == BS_AUTO3STATE;
}
bool IsRadio(LONG kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

std::string TextOf(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    // One extra byte for the terminator that GetWindowTextA writes; the resize then trims to the
    // length it returned.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(hwnd, text.data(), n + 1)));
    return text;
}

// ---- groups ----------------------------------------------------------------------------------

// The first sibling of `hwnd`'s group: the nearest one at or before it with WS_GROUP, or the
// parent's first child.
HWND GroupStart(HWND hwnd) {
    HWND parent = GetParent(hwnd);
    if (!parent) return hwnd;
    HWND start = GetWindow(parent, GW_CHILD);
    // The last WS_GROUP sibling met before stopping at hwnd wins. With children A (group), B, C
    // (group), D, starting from D gives C and starting from B gives A.
    for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (GetWindowLongA(w, GWL_STYLE) & WS_GROUP) start = w;
        if (w == hwnd) break;
    }
    return start;
}

// Every member of `hwnd`'s group, in z-order.
template <class Fn>
void ForEachInGroup(HWND hwnd, Fn fn) {
    HWND start = GroupStart(hwnd);
    for (HWND w = start; w; w = GetWindow(w, GW_HWNDNEXT)) {
        // The start itself normally carries WS_GROUP, so it is exempt; the next one with the style
        // ends the group.
        if (w != start && (GetWindowLongA(w, GWL_STYLE) & WS_GROUP)) break;
        fn(w);
    }
}

// The next (or previous) visible, enabled member of the group, wrapping round; `hwnd` itself
// when there is none.
HWND NextInGroup(HWND hwnd, bool forward) {
    std::vector<HWND> members;
    size_t at = 0;
    ForEachInGroup(hwnd, [&](HWND w) {
        if (w == hwnd) at = members.size();
        // hwnd is kept even when hidden or disabled, so that `at` is a valid index into members.
        if (w == hwnd || (IsWindowVisible(w) && IsWindowEnabled(w))) members.push_back(w);
    });
    if (members.size() < 2) return hwnd;
    const size_t n = members.size();
    // Adding n before subtracting keeps the unsigned index from wrapping: with n = 3 and at = 0,
    // going back gives (0 + 3 - 1) % 3 = 2.
    return members[forward ? (at + 1) % n : (at + n - 1) % n];
}

// ---- checking and clicking -------------------------------------------------------------------

void SetCheck(HWND hwnd, ButtonState& s, WPARAM value) {
    const LONG kind = Kind(hwnd);
    if (!IsCheckBox(kind) && !IsRadio(kind)) return;
    const bool threeState = kind == BS_3STATE || kind == BS_AUTO3STATE;
    UINT check = static_cast<UINT>(value) & 3;
    // A two-state button takes indeterminate as checked; the leftover value 3 becomes unchecked on
    // the next line.
    if (check == BST_INDETERMINATE && !threeState) check = BST_CHECKED;
    if (check > BST_INDETERMINATE) check = BST_UNCHECKED;
    // Done before the early return below, so a radio button told to be unchecked loses WS_TABSTOP
    // even if it was unchecked already.
    if (IsRadio(kind)) {
        const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
        SetWindowLongA(hwnd, GWL_STYLE, check ? (style | WS_TABSTOP) : (style & ~WS_TABSTOP));
    }
    if (check == s.check) return;
    s.check = check;
    InvalidateRect(hwnd, nullptr, FALSE);
}

// What a click does before it is reported: auto kinds change their check.
void Click(HWND hwnd, ButtonState& s) {
    switch (Kind(hwnd)) {
        case BS_AUTOCHECKBOX: SetCheck(hwnd, s, s.check ? BST_UNCHECKED : BST_CHECKED); break;
        // Cycles 0, 1, 2 and back to 0.
        case BS_AUTO3STATE: SetCheck(hwnd, s, (s.check + 1) % 3); break;
        case BS_AUTORADIOBUTTON:
            // Every other auto radio button of the group goes off, hidden and disabled ones too,
            // so a group never shows two choices.
            ForEachInGroup(hwnd, [hwnd](HWND w) {
                // Each sibling owns its state, so it is changed by message. BM_SETCHECK sends no
                // BN_CLICKED, so the parent hears of the click just once.
                if (w != hwnd && Kind(w) == BS_AUTORADIOBUTTON) SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
            });
            SetCheck(hwnd, s, BST_CHECKED);
            break;
        default: break;
    }
    // Comes last so the parent's handler reads the new check. The handler may also destroy the
    // window, and the callers in ButtonProc use neither s nor hwnd after Click returns.
    NotifyCommand(hwnd, BN_CLICKED);
}

// ---- painting --------------------------------------------------------------------------------

HBRUSH Background(HWND hwnd, HDC dc) {
    HBRUSH brush = ParentColors(hwnd, dc, WM_CTLCOLORSTATIC);
    if (!brush) {
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        brush = GetSysColorBrush(COLOR_BTNFACE);
    }
    // Applied after the parent's answer, so disabled text is grey whatever colour the parent
    // chose.
    if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    return brush;
}

void DrawPush(HWND hwnd, ButtonState& s, HDC dc, const RECT& client) {
    const bool isDefault = Kind(hwnd) == BS_DEFPUSHBUTTON;
    // Fills the whole client in the frame colour; the face, one pixel smaller on each side, then
    // leaves a one-pixel border.
    FillRect(dc, &client, GetSysColorBrush(isDefault || s.focused ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
    RECT face = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    FillRect(dc, &face, GetSysColorBrush(s.pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    const std::string text = TextOf(hwnd);
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The focused button shows the dotted mark inside its face: the dark frame alone is also
    // the default button's, so a keyboard user could not tell where Tab had gone.
    if (s.focused) {
        RECT mark = {face.left + 2, face.top + 2, face.right - 2, face.bottom - 2};
        if (mark.right > mark.left && mark.bottom > mark.top) DrawFocusRect(dc, &mark);
    }
}

constexpr int kMark = 13;  // the box or circle, in pixels

void DrawMark(HWND hwnd, const ButtonState& s, HDC dc, const RECT& box, bool radio) {
    const bool enabled = IsWindowEnabled(hwnd);
    HBRUSH face = GetSysColorBrush(s.pressed || !enabled ? COLOR_BTNFACE : COLOR_WINDOW);
    HPEN frame = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    // The previous pen and brush are kept to be put back, since a pen must be out of the DC before
    // it is deleted.
    HGDIOBJ oldPen = SelectObject(dc, frame);
    HGDIOBJ oldBrush = SelectObject(dc, face);
    const COLORREF markColor = GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
    if (radio) {
        Ellipse(dc, box.left, box.top, box.right, box.bottom);
        if (s.check) {
            HBRUSH dot = CreateSolidBrush(markColor);
            HPEN none = CreatePen(PS_NULL, 0, 0);
            SelectObject(dc, dot);
            SelectObject(dc, none);
            // With a 13-pixel box, an inset of 4 on each side leaves a 5-pixel dot.
            Ellipse(dc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
            // Puts the outline pen and face brush back first, so dot and none are no longer
            // selected when they are deleted.
            SelectObject(dc, frame);
            SelectObject(dc, face);
            DeleteObject(dot);
            DeleteObject(none);
        }
    } else {
        Rectangle(dc, box.left, box.top, box.right, box.bottom);
        if (s.check == BST_INDETERMINATE) {
            RECT inner = {box.left + 3, box.top + 3, box.right - 3, box.bottom - 3};
            FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNSHADOW));
        } else if (s.check == BST_CHECKED) {
            HPEN tick = CreatePen(PS_SOLID, 2, markColor);
            SelectObject(dc, tick);
            MoveToEx(dc, box.left + 3, box.top + 6, nullptr);
            LineTo(dc, box.left + 5, box.top + 9);
            LineTo(dc, box.left + 10, box.top + 3);
            SelectObject(dc, frame);
            DeleteObject(tick);
        }
    }
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(frame);
}

void DrawCheck(HWND hwnd, ButtonState& s, HDC dc, const RECT& client, bool radio) {
    FillRect(dc, &client, Background(hwnd, dc));
    const bool leftText = GetWindowLongA(hwnd, GWL_STYLE) & BS_LEFTTEXT;
    // A button smaller than the mark gets a mark its size: cut at the edges, a circle showed
    // only its four corners.
    const int mark = std::max(0, std::min({kMark, static_cast<int>(client.bottom - client.top),
                                           static_cast<int>(client.right - client.left)}));
    // Centres the mark vertically: a client 20 high with a 13-pixel mark starts it at (20 - 13) /
    // 2 = 3.
    const int top = client.top + (client.bottom - client.top - mark) / 2;
    RECT box = leftText ? RECT{client.right - mark, top, client.right, top + mark}
                        : RECT{client.left, top, client.left + mark, top + mark};
    DrawMark(hwnd, s, dc, box, radio);
    RECT text = leftText ? RECT{client.left, client.top, box.left - 4, client.bottom}
                         : RECT{box.right + 4, client.top, client.right, client.bottom};
    const std::string caption = TextOf(hwnd);
    RECT measured = text;
    // Measures on a copy, because DT_CALCRECT rewrites the rectangle; the result sizes the focus
    // mark and `text` stays whole for drawing.
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (s.focused && !caption.empty()) {
        const int h = measured.bottom - measured.top;
        // Follows the centred text with a pixel to spare: in a 20-pixel row with text 14 high, the
        // mark runs from 3 - 1 = 2 to 2 + 14 + 2 = 18.
        RECT focus = {text.left - 1, text.top + (text.bottom - text.top - h) / 2 - 1,
                      std::min(text.right, measured.right) + 1, 0};
        focus.bottom = focus.top + h + 2;
        DrawFocusRect(dc, &focus);
    } else if (s.focused) {
        // A box whose caption its window draws beside it (a skinned label) has no text to mark:
        // the mark goes round the box, or Tab would reach it unseen.
        DrawFocusRect(dc, &client);
    }
}

void DrawGroup(HWND hwnd, HDC dc, const RECT& client) {
    // Siblings that lie inside the box paint themselves; whatever their z-order, the box's fill
    // stays off them. (One the box lies inside, such as a tab control, is its background.)
    if (HWND parent = GetParent(hwnd)) {
        for (HWND w = GetWindow(parent, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT)) {
            if (w == hwnd || !IsWindowVisible(w)) continue;
            RECT r{};
            GetWindowRect(w, &r);
            // Treats the RECT as two POINTs to bring both corners from screen to client
            // coordinates in one call.
            MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
            if (r.left < client.left || r.top < client.top || r.right > client.right || r.bottom > client.bottom) continue;
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
        }
    }
    FillRect(dc, &client, Background(hwnd, dc));
    const std::string caption = TextOf(hwnd);
    RECT measured = {0, 0, 0, 0};
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &measured, DT_SINGLELINE | DT_CALCRECT);
    const int textHeight = measured.bottom - measured.top;
    // Starts halfway down the caption so the top line runs behind it: a 16-pixel caption puts the
    // line at 8.
    RECT frame = {client.left, client.top + textHeight / 2, client.right, client.bottom};
    FrameRect(dc, &frame, GetSysColorBrush(COLOR_BTNSHADOW));
    if (caption.empty()) return;
    RECT text = {client.left + 8, client.top, client.left + 8 + (measured.right - measured.left) + 4,
                 client.top + textHeight};
    // Wipes the frame line behind the caption, with 2 pixels of gap on either side of the text.
    FillRect(dc, &text, Background(hwnd, dc));
    text.left += 2;
    DrawTextA(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_SINGLELINE | DT_LEFT | DT_TOP);
}

void Draw(HWND hwnd, ButtonState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    // Also affects the DT_CALCRECT measurements, so it must be selected before any of the drawing
    // helpers run.
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    const LONG kind = Kind(hwnd);
    if (kind == BS_GROUPBOX) DrawGroup(hwnd, dc, client);
    else if (IsCheckBox(kind) || IsRadio(kind)) DrawCheck(hwnd, s, dc, client, IsRadio(kind));
    else DrawPush(hwnd, s, dc, client);
    SelectObject(dc, oldFont);
}

void Created(HWND hwnd, ButtonState&, const CREATESTRUCTA* cs) {
    // The pointer passes through a group box to the controls inside it.
    if ((cs->style & BS_TYPEMASK) == BS_GROUPBOX)
        SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
}

const CommonHandlers<ButtonState> kCommon{.created = Created, .draw = Draw, .focused = &ButtonState::focused};

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    // Signed coordinates matter: with the capture held, a release left of or above the button
    // arrives as negative values.
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&client, p);
}

LRESULT OnKeyDown(HWND hwnd, ButtonState& s, WPARAM key) {
    const LONG kind = Kind(hwnd);
    if (key == VK_SPACE) {
        // Space here just shows the press; the click comes with WM_KEYUP.
        s.pressed = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    const bool forward = key == VK_DOWN || key == VK_RIGHT;
    // Arrows move within a group for check boxes and radio buttons alone; push buttons ignore
    // them.
    if (!(forward || key == VK_UP || key == VK_LEFT) || !(IsCheckBox(kind) || IsRadio(kind))) return 0;
    HWND next = NextInGroup(hwnd, forward);
    if (next == hwnd) return 0;
    SetFocus(next);
    if ((GetWindowLongA(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
        // Other window classes may use the same style bits for something else, so the class name
        // is checked before BM_CLICK is sent. A name cut to 15 characters cannot match "Button" by
        // accident.
        char cls[16] = {};
        GetClassNameA(next, cls, sizeof(cls));
        if (std::string(cls) == WC_BUTTONA) SendMessageA(next, BM_CLICK, 0, 0);
    }
    return 0;
}

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    ButtonState& s = *StateOf<ButtonState>(hwnd);
    switch (msg) {
        case WM_SETTEXT: {
            const LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_SETFONT:
            s.font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s.font);
        case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (Kind(hwnd) == BS_GROUPBOX) return 0;
            s.pressed = true;
            // Capture makes the release reach this button even when it happens outside, so pressed
            // can be cleared.
            SetCapture(hwnd);
            SetFocus(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            // Decided before pressed is cleared. The capture is released ahead of Click because
            // the parent's handler may open a dialog or destroy the button.
            const bool click = s.pressed && Inside(hwnd, lParam);
            s.pressed = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            if (click) Click(hwnd, s);
            return 0;
        }
        case WM_KEYDOWN: return OnKeyDown(hwnd, s, wParam);
        case WM_KEYUP:
            if (wParam == VK_SPACE && Kind(hwnd) != BS_GROUPBOX) {
                s.pressed = false;
                InvalidateRect(hwnd, nullptr, FALSE);
                Click(hwnd, s);
            }
            return 0;
        case WM_GETDLGCODE: {
            const LONG kind = Kind(hwnd);
            if (kind == BS_GROUPBOX) return DLGC_STATIC;
            if (IsRadio(kind)) return DLGC_RADIOBUTTON | DLGC_BUTTON;
            if (IsCheckBox(kind)) return DLGC_BUTTON;
            return kind == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
        }
        case BM_GETCHECK: return s.check;
        case BM_SETCHECK: SetCheck(hwnd, s, wParam); return 0;
        case BM_GETSTATE:
            return s.check | (s.pressed ? BST_PUSHED : 0) | (s.focused ? BST_FOCUS : 0);
        case BM_SETSTATE:
            // Changes the look alone; no click is reported.
            if (s.pressed != (wParam != 0)) {
                s.pressed = wParam != 0;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case BM_SETSTYLE: {
            const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
            // Swaps the low 16 bits, where the button styles live, and keeps the high WS_ bits
            // such as WS_VISIBLE, WS_TABSTOP and WS_GROUP.
            SetWindowLongA(hwnd, GWL_STYLE, (style & ~0xFFFFL) | static_cast<LONG>(wParam & 0xFFFF));
            if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        case BM_CLICK:
            if (IsWindowEnabled(hwnd) && Kind(hwnd) != BS_GROUPBOX) Click(hwnd, s);
            return 0;
        default: break;
    }
    // Messages in the reflected range get a plain 0 and skip the default procedure.
    if (msg >= WM_REFLECT_BASE && msg < WM_REFLECT_BASE + 0x400) return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const ClassRegistration registration(WC_BUTTONA, ButtonProc);

}  // namespace
}  // namespace platform::controls

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND button = GetDlgItem(dialog, id);
    if (!button) return FALSE;
    SendMessageA(button, BM_SETCHECK, check, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND button = GetDlgItem(dialog, id);
    // A missing control reads as 0, the same as unchecked.
    return button ? static_cast<UINT>(SendMessageA(button, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
    // Works by id range and ignores WS_GROUP; ids without a control are skipped. If check lies
    // outside the range, all the buttons in it end up unchecked.
    for (int id = first; id <= last; ++id)
        if (HWND button = GetDlgItem(dialog, id))
            SendMessageA(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}
