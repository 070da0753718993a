// The moment a thread has looked for posted messages, input and paints, found none and is about
// to sleep: what the display hands over from its own thread then (an exposure, a press) must
// still wake it. A message source consulted after the window manager's own catches that moment
// for a test: armed, it runs a delivery there once, on the looking thread.
#pragma once

#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/message.h"

namespace platform::testing {

class BeforeTheSleep final : public platform::MessageSource {
public:
    // The one source of the process, added on first use (sources stay for the process's life).
    static BeforeTheSleep& Installed() {
        static BeforeTheSleep* source = [] {
            static BeforeTheSleep made;
            platform::AddMessageSource(&made);
            return &made;
        }();
        return *source;
    }

    // Runs `deliver` once on `thread`, at its next look for work that finds nothing.
    void Arm(DWORD thread, std::function<void()> deliver) {
        std::lock_guard<std::mutex> g(lock_);
        thread_ = thread;
        deliver_ = std::move(deliver);
    }

    bool Fetch(platform::ThreadQueue& queue, MSG*, HWND, UINT, UINT, bool) override {
        std::function<void()> deliver;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!deliver_ || queue.ThreadId() != thread_) return false;
            deliver.swap(deliver_);
        }
        deliver();
        return false;
    }

private:
    BeforeTheSleep() = default;

    std::mutex lock_;
    DWORD thread_ = 0;
    std::function<void()> deliver_;
};

// The calling thread's message loop as an application runs it, sleeping whenever it finds
// nothing, until `done` holds (looked at from another thread) or `boundMs` pass; whether it held.
inline bool LoopUntil(const std::function<bool()>& done, int boundMs = 5000) {
    const DWORD me = GetCurrentThreadId();
    bool held = false;
    std::thread watcher([&] {
        held = WaitUntil(done, boundMs);
        PostThreadMessage(me, WM_QUIT, 0, 0);
    });
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    watcher.join();
    return held;
}

}  // namespace platform::testing
