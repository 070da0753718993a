// Activation, keyboard focus and enabling. The suite's windows live on one UI thread, so the
// active window and the focus are kept for the process, as the foreground is.
#include <algorithm>
#include <iterator>
#include <mutex>

#include "platform/ui/backend.h"
#include "platform/ui/focus_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"

using namespace platform::ui::detail;

namespace {

// A window of a thread that ended goes without messages; it stops being active or focused.
HWND Active() {
    std::lock_guard<std::mutex> g(FocusState().lock);
    if (FocusState().active && !IsWindow(FocusState().active)) FocusState().active = nullptr;
    return FocusState().active;
}

HWND Focus() {
    std::lock_guard<std::mutex> g(FocusState().lock);
    if (FocusState().focus && !IsWindow(FocusState().focus)) FocusState().focus = nullptr;
    return FocusState().focus;
}

bool Within(HWND hwnd, HWND root) { return hwnd && (hwnd == root || IsDescendant(hwnd, root)); }

void ChangeFocus(HWND next) {
    HWND old;
    {
        std::lock_guard<std::mutex> g(FocusState().lock);
        old = FocusState().focus;
        if (old == next) return;
        FocusState().focus = next;
    }
    if (old && IsWindow(old)) SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(next), 0);
    // The old window's handler may have moved the focus on.
    if (next && Focus() == next && IsWindow(next)) SendMessageA(next, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
}

// A window that may take the activation another gives up: shown, enabled, a window users work
// in (not a helper that never takes the keyboard, a tip or a shadow).
bool CanTakeOver(const Window& w, DWORD thread) {
    return !w.parent && w.threadId == thread && Shown(w) && !(w.style & WS_DISABLED) &&
           !(w.exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
}

// The window that takes over when `leaving` stops being active, as the desktop passes the
// activation on: its owner, when that can; else the next window below it, else the topmost one,
// that can. Without that, closing a window created on the desktop (the mail manager, a chat)
// left no window active and the keys the display still sent to the window beneath went nowhere.
// A window shown without the activation that the user never turned to (a friend's request
// waiting beside the chats) comes last: after Alt+C closed a chat, the keys meant for the buddy
// list beneath went to the request, whose Enter accepted it.
HWND Successor(HWND leaving) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(leaving);
    if (!w) return nullptr;
    for (auto o = Find(w->owner); o; o = Find(o->owner)) {
        if (Shown(*o) && !(o->style & WS_DISABLED)) return o->hwnd;
    }
    const auto& order = WindowTable().zorder;
    const auto at = std::find(order.begin(), order.end(), leaving);
    bool turnedTo = true;
    auto pick = [&](auto from, auto to) -> HWND {
        for (auto it = from; it != to; ++it) {
            if (*it == leaving) continue;
            auto o = Find(*it);
            if (o && CanTakeOver(*o, w->threadId) && (!turnedTo || !o->notTurnedTo)) return o->hwnd;
        }
        return nullptr;
    };
    for (bool only : {true, false}) {
        turnedTo = only;
        if (at != order.end())
            if (HWND below = pick(std::next(at), order.end())) return below;
        if (HWND any = pick(order.begin(), order.end())) return any;
    }
    return nullptr;
}

// Nothing of its band stands above the window but windows it owns.
bool AtTop(HWND top) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(top);
    if (!w) return true;
    for (HWND h : WindowTable().zorder) {
        if (h == top) return true;
        auto o = Find(h);
        if (!o || o->owner == top) continue;
        if ((o->exStyle & WS_EX_TOPMOST) && !(w->exStyle & WS_EX_TOPMOST)) continue;
        return false;
    }
    return true;
}

// A box waiting for its answer (topmost, its owner disabled while it waits) stands above every
// window of its client and comes up with any of them that is activated. The keyboard then goes
// to the box, where the answer is awaited, not to the window behind it that was clicked: Tab
// and Enter went to a chat's toolbar under the box that said the account was signed in
// elsewhere. A window the box owns, or a topmost one, keeps its activation.
HWND WaitingBoxOver(HWND top) {
    // Only the active window waits so: a tip shown over a disabled window never took the keyboard.
    const HWND box = Active();
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto t = Find(top);
    auto b = Find(box);
    if (!t || !b || box == top || t->parent || (t->exStyle & WS_EX_TOPMOST)) return top;
    if (b->threadId != t->threadId || !(b->exStyle & WS_EX_TOPMOST) || !Shown(*b) || (b->style & WS_DISABLED) ||
        (b->exStyle & WS_EX_NOACTIVATE))
        return top;
    auto owner = Find(b->owner);
    if (!owner || !(owner->style & WS_DISABLED)) return top;
    for (auto o = Find(t->owner); o; o = Find(o->owner))
        if (o->hwnd == box) return top;
    return box;
}

}  // namespace

namespace platform::ui::detail {

void ActivateTop(HWND top, WORD how, bool askDisplay) {
    HWND old;
    bool regain = false;
    if (top) top = WaitingBoxOver(top);
    {
        std::lock_guard<std::mutex> g(FocusState().lock);
        old = FocusState().active;
        // Still active here while another program has the keyboard: activating it again asks
        // the display for the keyboard and the top of the stack once more.
        if (old == top && (!top || !FocusState().displayFocusAway)) return;
        regain = old == top;
        FocusState().active = top;
        if (top) FocusState().displayFocusAway = false;
    }
    if (top) {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (auto t = Find(top)) t->notTurnedTo = false;
    }
    if (regain) {
        if (!AtTop(top)) SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (askDisplay) AskDisplayFor(top);
        return;
    }
    if (old && IsWindow(old)) {
        SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
        SendMessageA(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, IsIconic(old)), reinterpret_cast<LPARAM>(top));
    }
    if (!top) {
        ChangeFocus(nullptr);
        return;
    }
    if (Active() != top) return;
    if (!AtTop(top)) SetWindowPos(top, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (askDisplay) AskDisplayFor(top);
    SendMessageA(top, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(top, WM_ACTIVATE, MAKEWPARAM(how, IsIconic(top)), reinterpret_cast<LPARAM>(old));
    // A window that took the activation without passing it to DefWindowProc keeps no focus
    // from the window it replaced.
    HWND f = Focus();
    if (f && !Within(f, top) && Active() == top) ChangeFocus(nullptr);
}

void PassToNextWindow(HWND top) {
    if (!top || Active() != top) return;
    HWND next = nullptr;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(top);
        if (!w) return;
        for (HWND h : WindowTable().zorder) {
            auto o = h == top ? nullptr : Find(h);
            if (o && o->owner != top && CanTakeOver(*o, w->threadId)) {
                next = h;
                break;
            }
        }
    }
    if (!next) return;
    SetWindowPos(top, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ActivateTop(next, WA_ACTIVE);
}

void AskDisplayFor(HWND top) {
    {
        std::lock_guard<std::mutex> g(FocusState().lock);
        ++FocusState().displayAsked;
    }
    platform::ui::CurrentBackend().ActivateWindow(top);
}

uint64_t DisplayAsked() {
    std::lock_guard<std::mutex> g(FocusState().lock);
    return FocusState().displayAsked;
}

void DisplayFocusLeft() {
    std::lock_guard<std::mutex> g(FocusState().lock);
    FocusState().displayFocusAway = true;
}

void DisplayFocusCame() {
    std::lock_guard<std::mutex> g(FocusState().lock);
    FocusState().displayFocusAway = false;
}

bool ActiveHasDisplayFocus() {
    std::lock_guard<std::mutex> g(FocusState().lock);
    return !FocusState().displayFocusAway;
}

}  // namespace platform::ui::detail

namespace {

// Hidden, minimised or destroyed: the window gives up the focus, the capture and the activation.
void WindowGoingAway(HWND hwnd) {
    if (Within(Focus(), hwnd)) ChangeFocus(nullptr);
    if (Within(GetCapture(), hwnd)) ReleaseCapture();
    if (Active() == hwnd) {
        HWND next = Successor(hwnd);
        ActivateTop(next, WA_ACTIVE);
    }
}

const OnWindowEvent g_goingAway{WindowEvent::kLeaving, WindowGoingAway};

}  // namespace

HWND SetFocus(HWND hwnd) {
    HWND old = Focus();
    if (!hwnd) {
        ChangeFocus(nullptr);
        return old;
    }
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (IsIconic(TopLevelOf(hwnd))) return nullptr;
    HWND top = TopLevelOf(hwnd);
    if (Active() != top) {
        ActivateTop(top, WA_ACTIVE);
        // A box waiting for its answer took the activation instead: the keyboard stays with it.
        if (Active() != top && WaitingBoxOver(top) != top) return nullptr;
    }
    ChangeFocus(hwnd);
    return old;
}

HWND GetFocus() { return Focus(); }

HWND SetActiveWindow(HWND hwnd) {
    HWND old = Active();
    HWND top = hwnd ? TopLevelOf(hwnd) : nullptr;
    if (hwnd && !top) return nullptr;
    ActivateTop(top, WA_ACTIVE);
    return old;
}

HWND GetActiveWindow() { return Active(); }

BOOL SetForegroundWindow(HWND hwnd) {
    HWND top = TopLevelOf(hwnd);
    if (!top) return FALSE;
    if (Active() == top) {
        BringWindowToTop(top);
        AskDisplayFor(top);
        return TRUE;
    }
    ActivateTop(top, WA_ACTIVE);
    return TRUE;
}

HWND GetForegroundWindow() { return Active(); }

BOOL FlashWindow(HWND hwnd, BOOL) { return IsWindow(hwnd) && Active() == TopLevelOf(hwnd) ? TRUE : FALSE; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        wasDisabled = (w->style & WS_DISABLED) != 0;
        if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
        if (enable)
            w->style &= ~WS_DISABLED;
        else
            w->style |= WS_DISABLED;
    }
    if (!enable) {
        if (Within(Focus(), hwnd)) ChangeFocus(nullptr);
        if (Within(GetCapture(), hwnd)) ReleaseCapture();
        SendMessageA(hwnd, WM_CANCELMODE, 0, 0);
    }
    SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
    return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
    auto w = Find(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}
