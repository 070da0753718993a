#include "platform/controls/button.h"

#include <string>

#include "platform/ui/dialog_codes.h"
#include "platform/ui/input.h"

namespace platform::controls {
namespace {

struct ButtonState {
    HFONT font = nullptr;
    bool focused = false;
    bool pressed = false;  // the pointer went down here and is held
};

void Draw(HWND hwnd, ButtonState& s, HDC dc, const PAINTSTRUCT&) {
    RECT client;
    GetClientRect(hwnd, &client);
    const bool isDefault = (GetWindowLongA(hwnd, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON;
    FillRect(dc, &client, GetSysColorBrush(isDefault || s.focused ? COLOR_WINDOWFRAME : COLOR_BTNSHADOW));
    RECT face = {client.left + 1, client.top + 1, client.right - 1, client.bottom - 1};
    FillRect(dc, &face, GetSysColorBrush(s.pressed ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    HGDIOBJ oldFont = SelectObject(dc, s.font ? s.font : DefaultControlFont());
    SetTextColor(dc, GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    const int n = GetWindowTextLengthA(hwnd);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    GetWindowTextA(hwnd, text.data(), n + 1);
    DrawTextA(dc, text.c_str(), n, &face, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
}

const CommonHandlers<ButtonState> kCommon{.draw = Draw, .focused = &ButtonState::focused};

bool Inside(HWND hwnd, LPARAM lParam) {
    RECT client;
    GetClientRect(hwnd, &client);
    const POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return PtInRect(&client, p);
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
            s.pressed = true;
            SetCapture(hwnd);
            SetFocus(hwnd);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONUP: {
            const bool click = s.pressed && Inside(hwnd, lParam);
            s.pressed = false;
            if (GetCapture() == hwnd) ReleaseCapture();
            InvalidateRect(hwnd, nullptr, FALSE);
            if (click) NotifyCommand(hwnd, BN_CLICKED);
            return 0;
        }
        case WM_KEYUP:
            if (wParam == VK_SPACE) NotifyCommand(hwnd, BN_CLICKED);
            return 0;
        case WM_GETDLGCODE:
            return (GetWindowLongA(hwnd, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON
                                                                                 : DLGC_UNDEFPUSHBUTTON;
        default: break;
    }
    if (msg >= WM_REFLECT_BASE && msg < WM_REFLECT_BASE + 0x400) return 0;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

const ClassRegistration registration(WC_BUTTONA, ButtonProc);

}  // namespace
}  // namespace platform::controls
