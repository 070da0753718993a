/*
 * Implements thread handles on top of detached std::threads. StartThread creates a shared Thread
 * object, registers it as a handle and starts a thread that waits until resumed, runs the body and
 * leaves its result in a thread-local finisher. When that finisher is destroyed at thread exit, it
 * stores the exit code and wakes those waiting on the handle. Ids live in a thread-local variable,
 * filled in by StartThread or on the first question.
 */
#include "platform/base/thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// Ids run 4, 8, 12 and so on, which leaves 0 free to mean "none assigned yet" in t_threadId.
std::atomic<DWORD> g_nextThreadId{4};
thread_local DWORD t_threadId = 0;

DWORD NewThreadId() { return g_nextThreadId.fetch_add(4, std::memory_order_relaxed); }

// The state shared by a running thread and its handle, guarded by m_. Resuming and ending signal
// the same condition variable, so both wake all waiters and each waiter rechecks its own
// condition.
class Thread : public KernelObject {
public:
    explicit Thread(DWORD id, bool suspended) : id_(id), suspended_(suspended) {}

    DWORD Wait(DWORD timeoutMs) override {
        std::unique_lock<std::mutex> l(m_);
        auto ended = [this] { return done_; };
        // Handled apart because wait_for would treat INFINITE as an ordinary timeout of about 49.7
        // days.
        if (timeoutMs == INFINITE) {
            cv_.wait(l, ended);
        } else if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), ended)) {
            return WAIT_TIMEOUT;
        }
        // The ended state is never cleared, so later waits and several waiters at once all
        // succeed.
        return WAIT_OBJECT_0;
    }

    void WaitUntilResumed() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [this] { return !suspended_; });
    }

    // Returns the suspend count from before the call, 1 or 0. There is no nesting: one call
    // releases the thread and further calls change nothing.
    DWORD Resume() {
        std::lock_guard<std::mutex> g(m_);
        DWORD previous = suspended_ ? 1 : 0;
        suspended_ = false;
        cv_.notify_all();
        return previous;
    }

    void Finish(DWORD code) {
        std::lock_guard<std::mutex> g(m_);
        exitCode_ = code;
        done_ = true;
        cv_.notify_all();
    }

    DWORD ExitCode() {
        std::lock_guard<std::mutex> g(m_);
        return done_ ? exitCode_ : STILL_ACTIVE;
    }

    DWORD Id() const { return id_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    const DWORD id_;
    bool suspended_;
    bool done_ = false;
    DWORD exitCode_ = STILL_ACTIVE;
};

// The thread's own holder: signals the handle after the thread-local teardown (queues,
// windows) has run, so a waiter never sees a half-ended thread.
struct FinishOnExit {
    // Shared ownership keeps the Thread object alive until Finish has run, even if the handle was
    // closed long before.
    std::shared_ptr<Thread> thread;
    DWORD code = 0;
    ~FinishOnExit() {
        if (thread) thread->Finish(code);
    }
};

HANDLE StartThread(std::function<DWORD()> body, DWORD flags, DWORD* idOut) {
    DWORD id = NewThreadId();
    auto thread = std::make_shared<Thread>(id, (flags & CREATE_SUSPENDED) != 0);
    // Registered before the thread starts, so the catch block below has to close the handle again
    // if the start fails.
    HANDLE handle = RegisterHandle(thread);
    try {
        std::thread([thread, body = std::move(body)]() mutable {
            // Makes GetCurrentThreadId inside the body agree with the id handed to the creator.
            t_threadId = thread->Id();
            // Declared first so it is destroyed after every thread_local created later.
            thread_local FinishOnExit finisher;
            finisher.thread = thread;
            thread->WaitUntilResumed();
            finisher.code = body();
        }).detach();
    } catch (const std::system_error&) {
        CloseHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (idOut) *idOut = id;
    return handle;
}

}  // namespace

}  // namespace platform

DWORD GetCurrentThreadId() {
    // Covers threads not started through StartThread, such as the main thread or a plain
    // std::thread.
    if (platform::t_threadId == 0) platform::t_threadId = platform::NewThreadId();
    return platform::t_threadId;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID param, DWORD flags,
                    LPDWORD threadId) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return platform::StartThread([start, param] { return start(param); }, flags, threadId);
}

uintptr_t _beginthreadex(void*, unsigned, unsigned(__stdcall* start)(void*), void* arg, unsigned flags,
                         unsigned* threadId) {
    if (!start) return 0;
    DWORD id = 0;
    HANDLE h = platform::StartThread([start, arg] { return static_cast<DWORD>(start(arg)); }, flags, &id);
    // The id is still 0 here if the start failed, because StartThread writes it only on success.
    if (threadId) *threadId = id;
    return reinterpret_cast<uintptr_t>(h);
}

DWORD ResumeThread(HANDLE thread) {
    auto t = platform::LookupHandleAs<platform::Thread>(thread);
    if (!t) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    return t->Resume();
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto t = platform::LookupHandleAs<platform::Thread>(thread);
    if (!t || !exitCode) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *exitCode = t->ExitCode();
    return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
    auto t = platform::LookupHandleAs<platform::Thread>(thread);
    return t ? t->Id() : 0;
}
