/*
 * Carries calls from other threads to the thread that built the object, with a hidden window as
 * the mailbox. Invoke queues a pointer to a record on the caller's own stack, posts a message and
 * sleeps on the condition variable. Proc finds the object through the window's user data, and
 * RunPending drains the queue and wakes the callers. The queue, closed_ and the done flags change
 * only under mutex_.
 */
#include "poster/forms/ui_thread.h"

#include "platform/base/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"

namespace poster::forms {
namespace {

constexpr char kClass[] = "PosterUiThread";
constexpr UINT kRunPending = WM_APP + 0x31;

}  // namespace

TUiThread::TUiThread() : thread_(GetCurrentThreadId()) {
    // The static local registers the window class once per process; later objects reuse it.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &TUiThread::Proc;
        wc.lpszClassName = kClass;
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    window_ = CreateWindowExA(0, kClass, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TUiThread::~TUiThread() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // A null call marks the record as dropped, which makes the waiting Invoke return false.
        for (Pending* p : queue_) {
            p->call = nullptr;
            p->done = true;
        }
        queue_.clear();
    }
    doneCv_.notify_all();
    if (window_ && IsWindow(window_)) {
        SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

bool TUiThread::OnUiThread() const { return GetCurrentThreadId() == thread_; }

bool TUiThread::Invoke(const std::function<void()>& call) {
    // Queuing here would hang, as this thread would wait for a message only it can dispatch.
    if (OnUiThread()) {
        call();
        return true;
    }
    Pending pending{&call};
    std::unique_lock lock(mutex_);
    if (closed_) return false;
    queue_.push_back(&pending);
    PostMessageA(window_, kRunPending, 0, 0);
    doneCv_.wait(lock, [&] { return pending.done; });
    return pending.call != nullptr;
}

void TUiThread::RunPending() {
    for (;;) {
        Pending* next = nullptr;
        {
            // The lock covers only the taking of a record, so the call runs unlocked and workers
            // can queue more meanwhile.
            std::lock_guard lock(mutex_);
            // One message may drain several calls, so a later one can find nothing left.
            if (queue_.empty()) return;
            next = queue_.front();
            queue_.pop_front();
        }
        // The waiting worker is released even when the call throws.
        struct Release {
            TUiThread* self;
            Pending* pending;
            ~Release() {
                {
                    std::lock_guard lock(self->mutex_);
                    pending->done = true;
                }
                self->doneCv_.notify_all();
            }
        } release{this, next};
        (*next->call)();
    }
}

LRESULT CALLBACK TUiThread::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRunPending) {
        if (auto* self = reinterpret_cast<TUiThread*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) self->RunPending();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace poster::forms
