// DefWindowProc and its parts: the default answers of a window procedure, the window text it
// keeps, the cursor over each hit-test area, erasing with the class brush, WM_MOVE and WM_SIZE
// from WM_WINDOWPOSCHANGED, the system commands, the window's icons and the wheel a child
// passes to its parent.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/base/geometry.h"
#include "platform/base/message_names.h"
#include "platform/base/trace.h"
#include "platform/ui/backend.h"
#include "platform/ui/context_menu.h"
#include "platform/ui/focus_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/movesize_internal.h"
#include "platform/ui/paint.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"
#include "platform/ui/winpos_internal.h"

namespace platform::ui::detail {

namespace {

// Gives the default answer to messages a window procedure leaves alone, and offers the text calls
// that travel as messages. DefWindowProcA switches on the message and hands the longer answers to
// the helpers above it. Several answers send a further message instead of acting at once: a press
// on a border becomes WM_SYSCOMMAND, which by default comes back to DefSysCommand, so a window can
// step in at each stage. Text, icons and style bits live in the shared window table; code here
// that locks it lets go before sending a message or calling the backend.
LRESULT DefSetCursor(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    // The parent decides first, as on Windows.
    HWND parent = GetParent(hwnd);
    auto w = Find(hwnd);
    if (!w) return FALSE;
    // Tests the window's own parent field because GetParent, as on Windows, can also name the
    // owner of a popup, which has no say here.
    if (w->parent && SendMessageA(parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
    LPCSTR shape = nullptr;
    // The cast keeps the sign: HTERROR is -2 but arrives in the low word as 65534, which would
    // match no case.
    switch (static_cast<SHORT>(LOWORD(lParam))) {
        case HTCLIENT: {
            // A class without a cursor leaves the current shape alone, so the window can set its
            // own.
            HCURSOR c = w->cls->info.hCursor;
            if (!c) return FALSE;
            SetCursor(c);
            return TRUE;
        }
        case HTLEFT:
        case HTRIGHT: shape = IDC_SIZEWE; break;
        case HTTOP:
        case HTBOTTOM: shape = IDC_SIZENS; break;
        case HTTOPLEFT:
        case HTBOTTOMRIGHT: shape = IDC_SIZENWSE; break;
        case HTTOPRIGHT:
        case HTBOTTOMLEFT: shape = IDC_SIZENESW; break;
        case HTERROR: return FALSE;
        default: shape = IDC_ARROW; break;
    }
    SetCursor(LoadCursorA(nullptr, shape));
    return TRUE;
}

LRESULT DefEraseBackground(HWND hwnd, HDC dc) {
    HBRUSH brush;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w) return 0;
        brush = w->cls->info.hbrBackground;
    }
    auto value = reinterpret_cast<uintptr_t>(brush);
    // A class may give a system colour plus one in place of a brush: 6 stands for colour 5,
    // COLOR_WINDOW. The plus one keeps colour 0 apart from no brush.
    if (value > 0 && value <= COLOR_MENUBAR + 1) brush = GetSysColorBrush(static_cast<int>(value - 1));
    // Zero tells the sender that the background was not erased.
    if (!brush || !dc) return 0;
    RECT rc;
    GetClientRect(hwnd, &rc);
    FillRect(dc, &rc, brush);
    return 1;
}

LRESULT DefWindowPosChanged(HWND hwnd, const WINDOWPOS* pos) {
    if (!pos) return 0;
    auto w = Find(hwnd);
    if (!w) return 0;
    RECT rc;
    DWORD style;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        rc = w->rect;
        style = w->style;
    }
    if (!(pos->flags & kNoClientMove)) SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(rc.left, rc.top));
    // A change of state is reported even when the size stayed the same, since the kind in wParam
    // differs.
    if (!(pos->flags & kNoClientSize) || (pos->flags & kStateChanged)) {
        // Minimised is tested first because a window minimised from the maximised state can carry
        // both bits. The size sent is that of the whole window rectangle, with no frame taken off.
        WPARAM kind = (style & WS_MINIMIZE) ? SIZE_MINIMIZED : (style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        LPARAM size = (style & WS_MINIMIZE) ? 0 : MAKELPARAM(Width(rc), Height(rc));
        SendMessageA(hwnd, WM_SIZE, kind, size);
    }
    return 0;
}

LRESULT DefSysCommand(HWND hwnd, WPARAM wParam, LPARAM) {
    // The low four bits carry the hit area or edge, not the command: 0xF012 is SC_MOVE with 2,
    // which RunMoveSize receives.
    const WPARAM cmd = wParam & 0xFFF0;
    switch (cmd) {
        case SC_MOVE: RunMoveSize(hwnd, static_cast<int>(wParam & 0xF), true); return 0;
        case SC_SIZE: RunMoveSize(hwnd, static_cast<int>(wParam & 0xF), false); return 0;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); return 0;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); return 0;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); return 0;
        // Sent as a message, not destroyed here, so that the window can ask first or refuse.
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); return 0;
        case SC_NEXTWINDOW: PassToNextWindow(hwnd); return 0;
        default: return 0;
    }
}

}  // namespace

}  // namespace platform::ui::detail


BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    return IsWindow(hwnd) && SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Ends the string up front, so a window that does not answer WM_GETTEXT still leaves a valid
    // empty one.
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace platform::ui::detail;
    switch (msg) {
        // FALSE here would make the creation of the window fail.
        case WM_NCCREATE: return TRUE;
        // A window that wants to stay open must handle WM_CLOSE itself and not pass it on.
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_QUERYENDSESSION: return TRUE;  // a window that does not object lets the program end
        case WM_SETTEXT: {
            std::string text;
            bool top;
            {
                std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
                auto w = Find(hwnd);
                if (!w) return FALSE;
                w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
                // Copied so that the backend can be told after the lock is released, even if the
                // window's text changes meanwhile.
                text = w->text;
                top = !w->parent && !w->displayTitle;
            }
            if (top) platform::ui::CurrentBackend().WindowTitle(hwnd, text);
            return TRUE;
        }
        case WM_GETTEXT: {
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            auto w = Find(hwnd);
            if (!w || wParam == 0 || !lParam) return 0;
            // The size in wParam includes the terminator: with 4, "hello" yields "hel" and a
            // result of 3. A size of 0 was turned away above, as the subtraction would wrap.
            size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
            std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
            reinterpret_cast<char*>(lParam)[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_SETICON: {
            HICON previous;
            bool top;
            {
                std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
                auto w = Find(hwnd);
                // Only ICON_SMALL and ICON_BIG can be set; ICON_SMALL2 is a question for
                // WM_GETICON alone.
                if (!w || wParam > ICON_BIG) return 0;
                HICON& slot = wParam == ICON_BIG ? w->bigIcon : w->smallIcon;
                previous = slot;
                slot = reinterpret_cast<HICON>(lParam);
                // The display is told only of a parentless window's big icon; other icons are just
                // kept for WM_GETICON.
                top = !w->parent && wParam == ICON_BIG;
            }
            if (top) platform::ui::CurrentBackend().WindowIcon(hwnd, reinterpret_cast<HICON>(lParam));
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_GETICON: {
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            auto w = Find(hwnd);
            if (!w) return 0;
            switch (wParam) {
                case ICON_BIG: return reinterpret_cast<LRESULT>(w->bigIcon);
                case ICON_SMALL: return reinterpret_cast<LRESULT>(w->smallIcon);
                // The small icon the system would show: the small one, else the big one.
                case ICON_SMALL2: return reinterpret_cast<LRESULT>(w->smallIcon ? w->smallIcon : w->bigIcon);
                default: return 0;
            }
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            auto w = Find(hwnd);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // The empty pair marks the window as painted; without it WM_PAINT would keep coming.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return DefEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
        case WM_WINDOWPOSCHANGED: return DefWindowPosChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
        case WM_SETCURSOR: return DefSetCursor(hwnd, wParam, lParam);
        case WM_SYSCOMMAND: return DefSysCommand(hwnd, wParam, lParam);
        case WM_NCACTIVATE: return TRUE;
        case WM_ACTIVATE:
            // ActivateTop has already made the window active when it sends this, so SetFocus only
            // moves the focus. A minimised window takes none.
            if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_MOUSEACTIVATE: {
            auto w = Find(hwnd);
            if (w && w->parent) {
                // Any nonzero answer from the parent wins. The default answer is itself nonzero,
                // so a child's own WS_EX_NOACTIVATE counts only when its parent returned 0.
                if (LRESULT r = SendMessageA(w->parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
            }
            return w && (w->exStyle & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
        }
        case WM_MOUSEWHEEL: {
            // The wheel goes to the focus window; a child that does not scroll hands it up its
            // parents until one does, so the wheel scrolls the pane whose control has the focus.
            HWND parent;
            {
                std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
                auto w = Find(hwnd);
                parent = w ? w->parent : nullptr;
            }
            return parent ? SendMessageA(parent, msg, wParam, lParam) : 0;
        }
        case WM_NCHITTEST: {
            RECT rc;
            GetWindowRect(hwnd, &rc);
            // The signed macros matter: screen coordinates can be negative on a display left of or
            // above the primary one.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The whole window counts as client area, so a window with a caption or sizing borders
            // has to answer this message itself.
            return PtInRect(&rc, pt) ? HTCLIENT : HTNOWHERE;
        }
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION) return SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
            // Numbers the edges from 1, as the sizing command wants them: HTLEFT (10) gives 1 and
            // HTBOTTOMRIGHT (17) gives 8, which DefSysCommand takes back out of the low bits.
            if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)
                return SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            if (wParam == HTCAPTION) {
                auto w = Find(hwnd);
                // WS_CAPTION is two bits, one of them WS_BORDER, so both must be set; a plain
                // nonzero test would accept a window with only a border.
                if (w && (w->style & WS_MAXIMIZEBOX) && (w->style & WS_CAPTION) == WS_CAPTION)
                    return SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
            }
            return 0;
        case WM_SETREDRAW: {
            // As on Windows: the visible bit goes without any message or repaint; the caller
            // invalidates after turning redrawing back on.
            std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
            if (auto w = Find(hwnd)) {
                if (wParam) {
                    // This is the same bit that ordinary showing uses, so turning redraw on for a
                    // hidden window marks it visible.
                    w->style |= WS_VISIBLE;
                    NoteVisible(*w);
                } else
                    w->style &= ~WS_VISIBLE;
            }
            return 0;
        }
        // The structure stays as the sender filled it.
        case WM_GETMINMAXINFO: return 0;
        case WM_PRINTCLIENT: return 0;
        case WM_GETDLGCODE: return 0;
        // The keyboard's way to a context menu, as the desktop's default window procedure gives
        // it: Shift+F10 (F10 is a system key) as it goes down, the Menu key as it comes up.
        case WM_SYSKEYDOWN:
        case WM_KEYDOWN:
            // Alt+Esc passes the keyboard to the program's next window, whichever of the
            // window's controls had it.
            if (wParam == VK_ESCAPE && GetKeyState(VK_MENU) < 0 && GetKeyState(VK_CONTROL) >= 0 &&
                GetKeyState(VK_SHIFT) >= 0) {
                // Goes to the top-level window because PassToNextWindow does nothing unless it is
                // given the active one.
                if (HWND top = TopLevelOf(hwnd)) SendMessageA(top, WM_SYSCOMMAND, SC_NEXTWINDOW, 0);
                return 0;
            }
            // Both halves of the lParam sent read as -1, which marks a menu asked for by key, with
            // no mouse position.
            if (wParam == VK_F10 && GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0)
                SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), static_cast<LPARAM>(0xFFFFFFFFu));
            return 0;
        case WM_SYSKEYUP:
        case WM_KEYUP:
            if (wParam == VK_APPS)
                SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), static_cast<LPARAM>(0xFFFFFFFFu));
            return 0;
        // wParam goes up unchanged, so the window that answers can still see where the request
        // began. The WS_CHILD test keeps a popup's request from reaching its owner.
        case WM_CONTEXTMENU:
            // Unanswered by a child, the request goes to the window that holds it.
            if ((GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_CHILD) && GetParent(hwnd))
                SendMessageA(GetParent(hwnd), WM_CONTEXTMENU, wParam, lParam);
            return 0;
        default:
            PLATFORM_TRACE(msg, "DefWindowProc drops %s", platform::DescribeMessage(hwnd, msg, wParam, lParam).c_str());
            return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}
