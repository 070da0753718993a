/*
 * Routes window messages and timers to the thread that owns the window: the handle leads to the
 * window's record, the record to a thread id, and the id to that thread's queue. Posting and
 * timers act on that queue, while sending calls the procedure at once on the owner thread or hands
 * the owner's queue a call to run. Dispatch takes a message already fetched and runs a timer
 * callback or the window procedure. The procedure is looked up by handle just before it is called,
 * because a window can go away between queuing and delivery.
 */
#include "platform/ui/message.h"

#include <algorithm>

#include "platform/base/clock.h"
#include "platform/base/handles.h"
#include "platform/base/message_names.h"
#include "platform/base/thread.h"
#include "platform/base/trace.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/window_table_internal.h"

using platform::ui::detail::Find;

namespace {

// Copies the pointer out under the table's lock, so the lock taken here is not held while the
// procedure runs. Null when the window is not in the table.
WNDPROC ProcOf(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(platform::ui::detail::WindowTable().lock);
    auto w = Find(hwnd);
    return w ? w->proc : nullptr;
}

}  // namespace

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (!hwnd) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    auto q = platform::ThreadQueueOf(w->threadId);
    // A queue that is gone or refuses the message is reported like a missing window. The posted
    // MSG has its point set to (0, 0), not to the pointer's position.
    if (!q || !q->Post(MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}})) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    PLATFORM_TRACE(msg, "Send %s", platform::DescribeMessage(hwnd, msg, wParam, lParam).c_str());
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w->threadId == GetCurrentThreadId()) return CallWindowProcA(ProcOf(hwnd), hwnd, msg, wParam, lParam);
    auto q = platform::ThreadQueueOf(w->threadId);
    if (!q) return 0;
    // The lambda below copies the arguments, but a pointer in lParam still refers to the caller's
    // data.
    LRESULT result = 0;
    // The window may be gone by the time its thread gets to the message.
    q->Send([=] { return CallWindowProcA(ProcOf(hwnd), hwnd, msg, wParam, lParam); }, &result);
    return result;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    PLATFORM_TRACE(msg, "Dispatch %s",
                   platform::DescribeMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam).c_str());
    // This must come before the test for a null window: a thread timer has no window, and its
    // callback travels in lParam.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd) return 0;
    platform::ui::detail::NoteDispatch();
    WNDPROC proc = ProcOf(msg->hwnd);
    if (!proc) return 0;
    LRESULT result = proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
    // The procedure may have destroyed the window, so only the handle is passed on.
    if (msg->message == WM_PAINT) platform::ui::detail::AfterPaintMessage(msg->hwnd);
    return result;
}

BOOL TranslateMessage(const MSG*) {
    // Characters, control characters included, arrive as text from the display's input method
    // (input::Text), so key messages are not translated again.
    return FALSE;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
    if (!hwnd) return platform::CurrentThreadQueue(true)->SetTimer(nullptr, id, elapseMs, proc);
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    auto q = platform::ThreadQueueOf(w->threadId);
    // The timer lives in the owner thread's queue, whichever thread sets it.
    return q ? q->SetTimer(hwnd, id, elapseMs, proc) : 0;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    if (hwnd) {
        auto w = Find(hwnd);
        auto q = w ? platform::ThreadQueueOf(w->threadId) : nullptr;
        return q && q->KillTimer(hwnd, id) ? TRUE : FALSE;
    }
    // Thread-timer ids are unique in the process, so the owner thread is found by the id.
    if (auto mine = platform::CurrentThreadQueue(false); mine && mine->KillTimer(nullptr, id)) return TRUE;
    bool killed = false;
    platform::ForEachThreadQueue([&](platform::ThreadQueue& q) {
        // The callback cannot stop the walk, so the flag keeps later queues from being asked once
        // one has killed the timer.
        if (!killed) killed = q.KillTimer(nullptr, id);
    });
    return killed ? TRUE : FALSE;
}

// Handles are tested before the queue, so a ready handle wins over a waiting message. With two
// handles, 0 or 1 names a handle and 2 means a message; a message ends the wait even under
// waitAll. The wake mask is ignored.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD) {
    auto q = platform::CurrentThreadQueue(true);
    uint64_t start = platform::NowMs();
    for (;;) {
        if (count > 0) {
            DWORD signalled = 0;
            for (DWORD i = 0; i < count; ++i) {
                auto obj = platform::LookupHandle(handles[i]);
                if (!obj) return WAIT_FAILED;
                // Polling keeps this simple; the suite waits on few handles and rarely.
                if (obj->Wait(0) == WAIT_OBJECT_0) {
                    if (!waitAll) return WAIT_OBJECT_0 + i;
                    ++signalled;
                }
            }
            // The count starts at 0 on each pass, so all handles must be found signalled in the
            // same pass.
            if (waitAll && signalled == count) return WAIT_OBJECT_0;
        }
        MSG m;
        // A look at the queue, not a retrieval: the message hooks do not run.
        if (q->Fetch(&m, nullptr, 0, 0, PM_NOREMOVE, false)) return WAIT_OBJECT_0 + count;
        uint64_t elapsed = platform::NowMs() - start;
        if (timeoutMs != INFINITE && elapsed >= timeoutMs) return WAIT_TIMEOUT;
        // Handles are noticed only by the poll above, so with handles the sleep is at most 5 ms.
        // With one handle, a timeout of 12 and 9 ms elapsed, 3 are left and the slice is 3; with
        // no handles and no timeout it stays -1.
        int slice = count > 0 ? 5 : -1;
        if (timeoutMs != INFINITE) {
            int left = static_cast<int>(timeoutMs - elapsed);
            slice = slice < 0 ? left : std::min(slice, left);
        }
        q->WaitForMessage(slice);
    }
}
