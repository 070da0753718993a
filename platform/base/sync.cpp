/*
 * Backs critical sections with a recursive mutex held in an optional, events with a mutex and
 * condition variable behind the handle table, and the Interlocked calls with sequentially
 * consistent atomics. A critical section must be initialized before it is entered and may not be
 * used after its deletion, since the optional is empty outside that span. SetEvent and ResetEvent
 * look the event up by handle and fail with ERROR_INVALID_HANDLE when there is none.
 */
#include "platform/base/sync.h"

#include <chrono>
#include <condition_variable>

void InitializeCriticalSection(LPCRITICAL_SECTION cs) { cs->impl.emplace(); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD) {
    cs->impl.emplace();
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { cs->impl.reset(); }

void EnterCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) { return cs->impl->try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { cs->impl->unlock(); }

namespace {

// Kernel waits use real time: they guard threads, not the suite's timers.
class Event : public platform::KernelObject {
public:
    Event(bool manual, bool state) : manual_(manual), signalled_(state) {}

    DWORD Wait(DWORD timeoutMs) override {
        std::unique_lock<std::mutex> l(m_);
        auto ready = [this] { return signalled_; };
        if (timeoutMs == INFINITE) {
            // The predicate is tested before sleeping and after each wake, so an event already set
            // returns at once and a spurious wake-up does not end the wait.
            cv_.wait(l, ready);
        } else if (!cv_.wait_for(l, std::chrono::milliseconds(timeoutMs), ready)) {
            return WAIT_TIMEOUT;
        }
        // Cleared under the lock that saw it set, so one Set lets one waiter through; a manual
        // event stays set until Reset.
        if (!manual_) signalled_ = false;
        return WAIT_OBJECT_0;
    }

    void Set() {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = true;
        if (manual_)
            cv_.notify_all();
        else
            cv_.notify_one();
    }

    void Reset() {
        std::lock_guard<std::mutex> g(m_);
        signalled_ = false;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool manual_;
    bool signalled_;
};

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    return platform::RegisterHandle(std::make_shared<Event>(manualReset != FALSE, initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto e = platform::LookupHandleAs<Event>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = platform::LookupHandleAs<Event>(event);
    if (!e) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    e->Reset();
    return TRUE;
}

LONG InterlockedIncrement(volatile LONG* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(volatile LONG* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(volatile LONG* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand) {
    // On a mismatch the builtin stores the current value in comparand, and on a match comparand
    // already equals it, so the old value is returned either way: target 5 with comparand 3 stays
    // 5 and returns 5.
    __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value) {
    return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
