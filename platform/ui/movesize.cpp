// WM_SYSCOMMAND: the move and size loop (caption drag, edge drag) and the show commands.
#include <algorithm>

#include "platform/base/geometry.h"
#include "platform/ui/input.h"
#include "platform/ui/input_internal.h"
#include "platform/ui/message.h"
#include "platform/ui/movesize_internal.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"

using namespace platform::ui::detail;

namespace {

// Edge codes of SC_SIZE: which sides follow the pointer.
struct Sides {
    bool left, right, top, bottom;
};

// Codes 1 to 8 name one side or a corner, so 4 gives left and top. Another code gives no side, and
// RunMoveSize then refuses to size.
Sides SidesOf(int edge) {
    switch (edge) {
        case 1: return {true, false, false, false};
        case 2: return {false, true, false, false};
        case 3: return {false, false, true, false};
        case 4: return {true, false, true, false};
        case 5: return {false, true, true, false};
        case 6: return {false, false, false, true};
        case 7: return {true, false, false, true};
        case 8: return {false, true, false, true};
        default: return {false, false, false, false};
    }
}

// The window's rectangle in the coordinates SetWindowPos takes.
RECT PositionRect(HWND hwnd) {
    RECT rc;
    GetWindowRect(hwnd, &rc);
    // GetWindowRect answers in screen coordinates, but a child is placed relative to its parent,
    // so both corners are mapped.
    if (HWND parent = GetAncestor(hwnd, GA_PARENT); parent && parent != GetDesktopWindow())
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
    return rc;
}

}  // namespace

namespace platform::ui::detail {

void RunMoveSize(HWND hwnd, int edge, bool move) {
    // Only a drag with the left button held runs the loop (there is no keyboard mode).
    if (GetKeyState(VK_LBUTTON) >= 0) return;
    Sides sides = SidesOf(edge);
    if (!move && !sides.left && !sides.right && !sides.top && !sides.bottom) return;
    // Offsets are taken from this point and applied to `orig`, not to the last rectangle, so
    // clamping never adds up to drift.
    const POINT start = LastMessagePoint();
    const RECT orig = PositionRect(hwnd);
    MINMAXINFO mmi{};
    // Limits that hold unless the window changes them in its answer. They bind sizing only; a move
    // ignores them.
    mmi.ptMinTrackSize = POINT{1, 1};
    mmi.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    SendMessageA(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));

    SetCapture(hwnd);
    SendMessageA(hwnd, WM_ENTERSIZEMOVE, 0, 0);
    RECT last = orig;
    auto apply = [&](const RECT& r) {
        // A pointer move that changes nothing, such as one beyond a size limit, sends no
        // SetWindowPos.
        if (EqualRect(&r, &last)) return;
        last = r;
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
    };
    for (;;) {
        // A procedure called from this loop may destroy the window or take the capture; either
        // ends the drag.
        if (!IsWindow(hwnd) || GetCapture() != hwnd) break;
        MSG m;
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (!got || got == -1) {
            // This loop has taken WM_QUIT off the queue, so it is posted again for the loop
            // outside.
            PostQuitMessage(static_cast<int>(m.wParam));
            break;
        }
        if (m.hwnd == hwnd && m.message == WM_MOUSEMOVE) {
            const int dx = m.pt.x - start.x, dy = m.pt.y - start.y;
            RECT r = orig;
            if (move) {
                OffsetRect(&r, dx, dy);
            } else {
                // The opposite edge stays put. With left 100, right 300 and a minimum width of 50,
                // dx = 200 asks for 300 but gets 250.
                if (sides.left) r.left = std::clamp<LONG>(orig.left + dx, orig.right - mmi.ptMaxTrackSize.x, orig.right - mmi.ptMinTrackSize.x);
                if (sides.right) r.right = std::clamp<LONG>(orig.right + dx, orig.left + mmi.ptMinTrackSize.x, orig.left + mmi.ptMaxTrackSize.x);
                if (sides.top) r.top = std::clamp<LONG>(orig.top + dy, orig.bottom - mmi.ptMaxTrackSize.y, orig.bottom - mmi.ptMinTrackSize.y);
                if (sides.bottom) r.bottom = std::clamp<LONG>(orig.bottom + dy, orig.top + mmi.ptMinTrackSize.y, orig.top + mmi.ptMaxTrackSize.y);
            }
            apply(r);
            continue;
        }
        if (m.hwnd == hwnd && m.message == WM_LBUTTONUP) break;
        if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
            // Escape puts the starting rectangle back, and the key is not dispatched.
            apply(orig);
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    // The capture may belong to another window by now, and then it is left alone.
    if (GetCapture() == hwnd) ReleaseCapture();
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace platform::ui::detail
