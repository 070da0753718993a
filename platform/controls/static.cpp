/*
 * Paints a label or a filled rectangle and, when its style has SS_NOTIFY, tells the parent about
 * clicks and changes of the enabled state. Messages go to HandleCommon first and then to the small
 * handlers here. Only the font is kept as state; Draw reads text, style and enabled state from the
 * window at each paint, so a handler that sees one of them change only has to invalidate.
 */
#include "platform/controls/static.h"

#include <string>

#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace platform::controls {
namespace {

struct StaticState {
    // Not owned: nothing here deletes it. Null makes Draw use the default control font, while
    // WM_GETFONT still returns null.
    HFONT font = nullptr;
};

UINT TextFormat(DWORD style) {
    UINT format = 0;
    // The type is a number within the mask, not a set of flags, so it is compared as a whole.
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: format = DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK; break;
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_SINGLELINE; break;
        default: format = DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    // DrawTextA centres vertically only in single-line mode, so word breaking has to go: SS_CENTER
    // with SS_CENTERIMAGE ends as DT_CENTER, DT_SINGLELINE and DT_VCENTER.
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
    return format;
}

void Draw(HWND hwnd, StaticState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    // The default colours are set before the parent is asked, so that colours it sets on the dc
    // while handling WM_CTLCOLORSTATIC are the ones used.
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, OPAQUE);
    HBRUSH brush = ParentColors(hwnd, dc, WM_CTLCOLORSTATIC);
    // Without a brush from the parent, the fill matches the default text background set above.
    if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
    DWORD kind = style & SS_TYPEMASK;
    if (kind == SS_BLACKRECT) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    } else if (kind == SS_WHITERECT) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    } else if (kind != SS_ICON && kind != SS_BITMAP && kind != SS_OWNERDRAW) {
        FillRect(dc, &client, brush);
        int n = GetWindowTextLengthA(hwnd);
        // One extra byte holds the terminator that GetWindowTextA writes; the resize below removes
        // it again.
        std::string text(static_cast<size_t>(n) + 1, '\0');
        GetWindowTextA(hwnd, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        DrawTextA(dc, text.c_str(), n, &client, TextFormat(style));
    }
    // The font belongs to someone else, so it must not stay selected in the dc.
    SelectObject(dc, oldFont);
}

// ---- messages ---------------------------------------------------------------------------------

const CommonHandlers<StaticState> kCommon{.draw = Draw};

bool Notifies(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & SS_NOTIFY) != 0; }

LRESULT OnSetText(HWND hwnd, StaticState&, WPARAM wParam, LPARAM lParam) {
    // The default procedure stores the text, and Draw fetches it from there, so this has to run
    // before the repaint.
    LRESULT r = DefWindowProcA(hwnd, WM_SETTEXT, wParam, lParam);
    InvalidateRect(hwnd, nullptr, TRUE);
    return r;
}

LRESULT OnSetFont(HWND hwnd, StaticState& s, WPARAM wParam, LPARAM lParam) {
    s.font = reinterpret_cast<HFONT>(wParam);
    // The low word of lParam is the sender's request to redraw at once.
    if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

LRESULT OnGetFont(HWND, StaticState& s, WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(s.font); }

LRESULT OnEnable(HWND hwnd, StaticState&, WPARAM wParam, LPARAM) {
    // The text colour depends on the enabled state, so a repaint is needed with or without
    // SS_NOTIFY.
    InvalidateRect(hwnd, nullptr, TRUE);
    if (Notifies(hwnd)) NotifyCommand(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
    return 0;
}

// Without SS_NOTIFY the control is transparent to the pointer.
LRESULT OnNcHitTest(HWND hwnd, StaticState&, WPARAM, LPARAM) { return Notifies(hwnd) ? HTCLIENT : HTTRANSPARENT; }

LRESULT OnLButtonDown(HWND hwnd, StaticState&, WPARAM, LPARAM) {
    // The hit test already lets the pointer through when SS_NOTIFY is missing; this check covers a
    // message sent to the control directly.
    if (Notifies(hwnd)) NotifyCommand(hwnd, STN_CLICKED);
    return 0;
}

LRESULT OnLButtonDblClk(HWND hwnd, StaticState&, WPARAM, LPARAM) {
    if (Notifies(hwnd)) NotifyCommand(hwnd, STN_DBLCLK);
    return 0;
}

LRESULT OnGetDlgCode(HWND, StaticState&, WPARAM, LPARAM) { return DLGC_STATIC; }

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
    // Depends on HandleCommon having answered any message that comes while no state exists.
    StaticState& s = *StateOf<StaticState>(hwnd);
    switch (msg) {
        case WM_SETTEXT: return OnSetText(hwnd, s, wParam, lParam);
        case WM_SETFONT: return OnSetFont(hwnd, s, wParam, lParam);
        case WM_GETFONT: return OnGetFont(hwnd, s, wParam, lParam);
        case WM_ENABLE: return OnEnable(hwnd, s, wParam, lParam);
        case WM_NCHITTEST: return OnNcHitTest(hwnd, s, wParam, lParam);
        case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, s, wParam, lParam);
        case WM_LBUTTONDBLCLK: return OnLButtonDblClk(hwnd, s, wParam, lParam);
        case WM_GETDLGCODE: return OnGetDlgCode(hwnd, s, wParam, lParam);
        default: break;
    }
    if (msg >= WM_REFLECT_BASE && msg < WM_REFLECT_BASE + 0x400) return 0;  // nobody took a reflection
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const ClassRegistration registration("STATIC", StaticProc);

}  // namespace
}  // namespace platform::controls
