#include "platform/controls/static.h"

#include <string>

#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"

namespace platform::controls {
namespace {

struct StaticState {
    HFONT font = nullptr;
};

UINT TextFormat(DWORD style) {
    UINT format = 0;
    switch (style & SS_TYPEMASK) {
        case SS_CENTER: format = DT_CENTER | DT_WORDBREAK; break;
        case SS_RIGHT: format = DT_RIGHT | DT_WORDBREAK; break;
        case SS_SIMPLE:
        case SS_LEFTNOWORDWRAP: format = DT_LEFT | DT_SINGLELINE; break;
        default: format = DT_LEFT | DT_WORDBREAK; break;
    }
    if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
    if (style & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
    if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
    return format;
}

void Paint(HWND hwnd, StaticState& s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc) return;
    RECT client;
    GetClientRect(hwnd, &client);
    auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, OPAQUE);
    HBRUSH brush = ParentColors(hwnd, dc, WM_CTLCOLORSTATIC);
    if (!brush) brush = GetSysColorBrush(COLOR_BTNFACE);
    DWORD kind = style & SS_TYPEMASK;
    if (kind == SS_BLACKRECT) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOWFRAME));
    } else if (kind == SS_WHITERECT) {
        FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    } else if (kind != SS_ICON && kind != SS_BITMAP && kind != SS_OWNERDRAW) {
        FillRect(dc, &client, brush);
        int n = GetWindowTextLengthA(hwnd);
        std::string text(static_cast<size_t>(n) + 1, '\0');
        GetWindowTextA(hwnd, text.data(), n + 1);
        text.resize(static_cast<size_t>(n));
        DrawTextA(dc, text.c_str(), n, &client, TextFormat(style));
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        Attach(hwnd, std::make_unique<StaticState>());
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    StaticState* s = StateOf<StaticState>(hwnd);
    if (!s) return DefWindowProcA(hwnd, msg, wParam, lParam);
    auto style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    switch (msg) {
        case WM_NCDESTROY:
            Detach<StaticState>(hwnd);
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        case WM_PAINT: Paint(hwnd, *s); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETTEXT: {
            LRESULT r = DefWindowProcA(hwnd, msg, wParam, lParam);
            InvalidateRect(hwnd, nullptr, TRUE);
            return r;
        }
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wParam);
            if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT: return reinterpret_cast<LRESULT>(s->font);
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            if (style & SS_NOTIFY) NotifyCommand(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
            return 0;
        case WM_NCHITTEST: return (style & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
        case WM_LBUTTONDOWN:
            if (style & SS_NOTIFY) NotifyCommand(hwnd, STN_CLICKED);
            return 0;
        case WM_LBUTTONDBLCLK:
            if (style & SS_NOTIFY) NotifyCommand(hwnd, STN_DBLCLK);
            return 0;
        case WM_GETDLGCODE: return DLGC_STATIC;
        default: break;
    }
    if (msg >= WM_REFLECT_BASE && msg < WM_REFLECT_BASE + 0x400) return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const ClassRegistration registration("STATIC", StaticProc);

}  // namespace
}  // namespace platform::controls
