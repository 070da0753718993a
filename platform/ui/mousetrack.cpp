// TrackMouseEvent: one tracked window per thread; WM_MOUSELEAVE when the pointer is no longer
// over it, WM_MOUSEHOVER once it rested inside the hover rectangle for the hover time (a
// thread timer on the platform clock). Each notification ends its tracking.
#include <cstdlib>
#include <mutex>

#include "platform/base/thread.h"
#include "platform/ui/input.h"
#include "platform/ui/input_internal.h"
#include "platform/ui/message.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"

using namespace platform::ui::detail;

namespace {

using Tracking = UiState::MouseTracking::Tracking;

// The rectangle is centred on the starting point: a width of 4 allows 2 pixels to either side,
// edges included. The 4s stand if the system query leaves them unwritten.
bool InHoverRect(POINT from, POINT now) {
    UINT w = 4, h = 4;
    SystemParametersInfoA(SPI_GETMOUSEHOVERWIDTH, 0, &w, 0);
    SystemParametersInfoA(SPI_GETMOUSEHOVERHEIGHT, 0, &h, 0);
    return std::abs(now.x - from.x) <= static_cast<int>(w / 2) && std::abs(now.y - from.y) <= static_cast<int>(h / 2);
}

// Builds the key mask that mouse messages carry in wParam, from the key states at the time of the
// call.
WPARAM KeysNow() {
    WPARAM mk = 0;
    if (GetKeyState(VK_LBUTTON) < 0) mk |= MK_LBUTTON;
    if (GetKeyState(VK_RBUTTON) < 0) mk |= MK_RBUTTON;
    if (GetKeyState(VK_MBUTTON) < 0) mk |= MK_MBUTTON;
    if (GetKeyState(VK_SHIFT) < 0) mk |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) mk |= MK_CONTROL;
    return mk;
}

// Runs on the tracking thread as its timer's callback. Each tick compares the pointer with where
// it was when the wait began: inside the rectangle the hover is complete, outside it the wait
// begins again from the new point with the same timer.
void CALLBACK HoverTick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND post = nullptr;
    POINT now;
    GetCursorPos(&now);
    {
        std::lock_guard<std::mutex> g(MouseTrackState().lock);
        auto it = MouseTrackState().byThread.find(GetCurrentThreadId());
        // A tick can still arrive for a timer that the entry no longer holds. It must not touch
        // the current tracking, so it only kills its own id.
        if (it == MouseTrackState().byThread.end() || it->second.timer != id) {
            KillTimer(nullptr, id);
            return;
        }
        auto& t = it->second;
        if (!(t.flags & TME_HOVER)) {
            KillTimer(nullptr, id);
            t.timer = 0;
            return;
        }
        if (InHoverRect(t.hoverFrom, now)) {
            post = t.hwnd;
            // Only the hover bit is cleared, so a leave request for the same window stays in
            // force.
            t.flags &= ~TME_HOVER;
            KillTimer(nullptr, id);
            t.timer = 0;
        } else {
            t.hoverFrom = now;  // it moved: the wait starts again
        }
    }
    // The pointer may have rested while another window came to lie on top. The hover is then
    // dropped without a message, though its tracking has already ended.
    if (post && HitTest(now) == post) {
        POINT client = now;
        ScreenToClient(post, &client);
        PostMessageA(post, WM_MOUSEHOVER, KeysNow(), MAKELPARAM(client.x, client.y));
    }
}

}  // namespace

namespace platform::ui::detail {

// Looks at the tracking of every thread, not just the caller's. The windows are gathered under the
// lock and posted to after it is released, and the hit test is done before it is taken.
void CheckLeave(POINT screen) {
    std::vector<HWND> leave;
    HWND under = HitTest(screen);
    {
        std::lock_guard<std::mutex> g(MouseTrackState().lock);
        for (auto& [thread, t] : MouseTrackState().byThread) {
            // An entry that did not ask for leave is untouched even when the pointer is elsewhere,
            // so its hover timer runs on.
            if (!(t.flags & TME_LEAVE) || t.hwnd == under) continue;
            leave.push_back(t.hwnd);
            t.flags &= ~(TME_LEAVE | TME_HOVER);
            // The timer may belong to another thread; KillTimer with a null window searches the
            // other queues as well.
            if (t.timer) KillTimer(nullptr, t.timer);
            t.timer = 0;
        }
    }
    for (HWND h : leave) PostMessageA(h, WM_MOUSELEAVE, 0, 0);
}

// Restarts the hover wait when the pointer goes outside the rectangle. Smaller moves return early
// and leave the running timer alone, so a slightly shaking pointer still counts as resting.
void MouseMovedTo(HWND hwnd, POINT screen) {
    std::lock_guard<std::mutex> g(MouseTrackState().lock);
    auto it = MouseTrackState().byThread.find(GetCurrentThreadId());
    if (it == MouseTrackState().byThread.end()) return;
    auto& t = it->second;
    if (t.hwnd != hwnd || !(t.flags & TME_HOVER) || InHoverRect(t.hoverFrom, screen)) return;
    t.hoverFrom = screen;
    // Passing the old id resets that timer instead of adding a second one. The result is stored
    // because HoverTick accepts only the id held in the entry.
    t.timer = SetTimer(nullptr, t.timer, t.hoverTime, HoverTick);
}

}  // namespace platform::ui::detail

namespace {

// A window that is gone is tracked no more.
void ForgetTracking(HWND hwnd) {
    // Entries of all threads are searched, since the window's handle is all that is given. The
    // timer is killed before the entry is erased, as its id is kept nowhere else here.
    std::lock_guard<std::mutex> g(MouseTrackState().lock);
    for (auto it = MouseTrackState().byThread.begin(); it != MouseTrackState().byThread.end();) {
        if (it->second.hwnd != hwnd) {
            ++it;
            continue;
        }
        if (it->second.timer) KillTimer(nullptr, it->second.timer);
        it = MouseTrackState().byThread.erase(it);
    }
}

const OnWindowEvent g_forgetTracking{WindowEvent::kDestroyed, ForgetTracking};

}  // namespace

// The order of the branches matters: a query needs no window, while cancelling and starting both
// require one owned by the calling thread. Starting then depends on where the pointer is now.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize < sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD thread = GetCurrentThreadId();
    if (track->dwFlags & TME_QUERY) {
        std::lock_guard<std::mutex> g(MouseTrackState().lock);
        auto it = MouseTrackState().byThread.find(thread);
        *track = TRACKMOUSEEVENT{sizeof(TRACKMOUSEEVENT), 0, nullptr, 0};
        // An entry stays in the map after its notifications are done, with its flags at 0, so
        // finding one does not yet mean something is tracked.
        if (it != MouseTrackState().byThread.end() && it->second.flags) {
            track->dwFlags = it->second.flags;
            track->hwndTrack = it->second.hwnd;
            track->dwHoverTime = it->second.hoverTime;
        }
        return TRUE;
    }
    auto w = Find(track->hwndTrack);
    if (!w || w->threadId != thread) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    const DWORD kinds = track->dwFlags & (TME_LEAVE | TME_HOVER);
    if (track->dwFlags & TME_CANCEL) {
        std::lock_guard<std::mutex> g(MouseTrackState().lock);
        auto it = MouseTrackState().byThread.find(thread);
        if (it != MouseTrackState().byThread.end() && it->second.hwnd == track->hwndTrack) {
            // Only the kinds named are cancelled: cancelling leave alone keeps the hover and its
            // timer going.
            it->second.flags &= ~kinds;
            if (!(it->second.flags & TME_HOVER) && it->second.timer) {
                KillTimer(nullptr, it->second.timer);
                it->second.timer = 0;
            }
        }
        return TRUE;
    }
    POINT now;
    GetCursorPos(&now);
    // No tracking is set up in this case, so a hover asked for at the same time is dropped.
    if (HitTest(now) != track->hwndTrack) {
        // Not under the pointer: it has already left.
        if (kinds & TME_LEAVE) PostMessageA(track->hwndTrack, WM_MOUSELEAVE, 0, 0);
        return TRUE;
    }
    std::lock_guard<std::mutex> g(MouseTrackState().lock);
    auto& t = MouseTrackState().byThread[thread];
    // A new window replaces the thread's previous one, which gets no leave message. The old timer
    // must be killed before the reset wipes its id.
    if (t.hwnd != track->hwndTrack) {
        if (t.timer) KillTimer(nullptr, t.timer);
        t = Tracking{};
        t.hwnd = track->hwndTrack;
    }
    // Kinds add up over calls: asking for leave and later for hover on the same window keeps both.
    t.flags |= kinds;
    if (kinds & TME_HOVER) {
        // Both the default marker and 0 mean 400 ms.
        t.hoverTime = track->dwHoverTime == HOVER_DEFAULT || track->dwHoverTime == 0 ? 400 : track->dwHoverTime;
        t.hoverFrom = now;
        t.timer = SetTimer(nullptr, t.timer, t.hoverTime, HoverTick);
    }
    return TRUE;
}
