/*
 * Runs timer events on one detached thread. Adding and killing change the event map under m_ and
 * the thread, woken through cv_, picks the earliest event, sleeps until it is due and calls it
 * with the mutex released. running_ names the event being called, which is how a kill knows to
 * wait for it. Period requests are checked and counted but do not affect the timing.
 */
#include "platform/base/mmtimer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"

namespace {

constexpr UINT kPeriodMin = 1;
constexpr UINT kPeriodMax = 1000000;

std::atomic<int> g_periods{0};

class TimerDevice {
public:
    static TimerDevice& Get() {
        static TimerDevice* device = new TimerDevice;  // its thread runs until the process ends
        return *device;
    }

    // The first call falls due after the delay itself, while the repeat period is at least 1 ms,
    // so a periodic event with delay 0 is not due again at the very moment it was served.
    UINT Add(UINT delay, LPTIMECALLBACK proc, DWORD_PTR user, bool periodic) {
        std::lock_guard<std::mutex> g(m_);
        // The thread and the clock listener are made with the first event, under m_, so they are
        // made once.
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
            platform::AddClockListener([this] {
                std::lock_guard<std::mutex> g(m_);
                cv_.notify_all();
            });
        }
        UINT id = nextId_++;
        events_.emplace(id, Event{platform::NowMs() + delay, std::max<UINT>(delay, 1), proc, user, periodic});
        cv_.notify_all();
        return id;
    }

    bool Kill(UINT id) {
        std::unique_lock<std::mutex> l(m_);
        // A one-shot leaves the table before its callback runs; it still has to be waited for.
        const bool known = events_.erase(id) > 0;
        if (!known && running_ != id) return false;
        // From inside the callback this must not wait: the timer thread would be waiting for
        // itself.
        if (running_ == id && std::this_thread::get_id() != threadId_) {
            cv_.wait(l, [&] { return running_ != id; });
        }
        return true;
    }

private:
    struct Event {
        uint64_t due;
        UINT period;
        LPTIMECALLBACK proc;
        DWORD_PTR user;
        bool periodic;
    };

    void Run() {
        std::unique_lock<std::mutex> l(m_);
        threadId_ = std::this_thread::get_id();
        for (;;) {
            uint64_t now = platform::NowMs();
            auto next = events_.end();
            // Events due at the same time go in order of id, since the map is sorted and a later
            // one must be strictly earlier to win.
            for (auto it = events_.begin(); it != events_.end(); ++it)
                if (next == events_.end() || it->second.due < next->second.due) next = it;
            if (next == events_.end()) {
                cv_.wait(l);
                continue;
            }
            if (next->second.due > now) {
                int wait = platform::RealTimeoutUntil(next->second.due);
                // A negative time-out means a sleep without limit, ended by a new event or the
                // clock listener.
                if (wait < 0)
                    cv_.wait(l);
                else
                    cv_.wait_for(l, std::chrono::milliseconds(wait));
                continue;
            }
            UINT id = next->first;
            // A copy, because the entry may be erased while the mutex is released for the
            // callback.
            Event e = next->second;
            // Counted from now and not from the old due time: an event of period 10 due at 100 but
            // served at 135 is next due at 145. This happens before the callback, which can thus
            // kill its own event for good.
            if (e.periodic)
                next->second.due = now + e.period;
            else
                events_.erase(next);
            running_ = id;
            l.unlock();
            e.proc(id, 0, e.user, 0, 0);
            l.lock();
            running_ = 0;
            cv_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::map<UINT, Event> events_;
    UINT nextId_ = 1;
    UINT running_ = 0;
    bool started_ = false;
    std::thread::id threadId_;
};

}  // namespace

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
    if (!caps || size < sizeof(TIMECAPS)) return TIMERR_NOCANDO;
    caps->wPeriodMin = kPeriodMin;
    caps->wPeriodMax = kPeriodMax;
    return TIMERR_NOERROR;
}

MMRESULT timeBeginPeriod(UINT period) {
    if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
    g_periods.fetch_add(1);
    return TIMERR_NOERROR;
}

MMRESULT timeEndPeriod(UINT period) {
    if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
    g_periods.fetch_sub(1);
    return TIMERR_NOERROR;
}

// Cut to 32 bits, the value wraps after about 49.7 days.
DWORD timeGetTime() { return static_cast<DWORD>(platform::NowMs()); }

MMRESULT timeSetEvent(UINT delayMs, UINT, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags) {
    // Ids start at 1, which leaves 0 to mean that no event was made.
    if (!proc) return 0;
    return TimerDevice::Get().Add(delayMs, proc, user, (flags & TIME_PERIODIC) != 0);
}

MMRESULT timeKillEvent(UINT timerId) {
    return TimerDevice::Get().Kill(timerId) ? TIMERR_NOERROR : TIMERR_NOCANDO;
}

namespace platform {
int ActiveTimerPeriods() { return g_periods.load(); }
}  // namespace platform
