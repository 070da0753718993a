/*
 * Supplies the process-wide time behind the tick counts and timer deadlines from a replaceable
 * source. Readers take the current clock from an atomic pointer without locking; InstallClock
 * swaps that pointer under the state lock and then calls the listeners, as VirtualClock::Advance
 * does after moving time. Sleep waits in real time whichever clock is installed.
 */
#include "platform/base/clock.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {
namespace {

class SystemClock : public Clock {
public:
    uint64_t NowMs() const override {
        using namespace std::chrono;
        return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    bool IsVirtual() const override { return false; }
};

struct ClockState {
    std::mutex lock;
    std::shared_ptr<Clock> installed;
    std::vector<std::shared_ptr<Clock>> retired;  // readers may still hold a reference
    std::map<int, ClockListener> listeners;
    int nextListener = 1;
};

ClockState& State() {
    static ClockState* state = new ClockState;
    return *state;
}

// Never destroyed: detached threads may read the clock while the process exits.
Clock& System() {
    static Clock* clock = new SystemClock;
    return *clock;
}
std::atomic<Clock*> g_current{nullptr};

void NotifyListeners() {
    std::vector<ClockListener> copy;
    {
        std::lock_guard<std::mutex> g(State().lock);
        for (auto& [id, l] : State().listeners) copy.push_back(l);
    }
    // Called without the lock, so a listener may add or remove listeners. One removed after the
    // copy was made can still be called once more.
    for (auto& l : copy) l();
}

}  // namespace

void VirtualClock::Advance(uint64_t ms) {
    now_.fetch_add(ms, std::memory_order_acq_rel);
    NotifyListeners();
}

Clock& CurrentClock() {
    Clock* c = g_current.load(std::memory_order_acquire);
    return c ? *c : System();
}

void InstallClock(std::shared_ptr<Clock> clock) {
    {
        std::lock_guard<std::mutex> g(State().lock);
        // CurrentClock hands out plain references that keep nothing alive, so a replaced clock is
        // held here and never released.
        if (State().installed) State().retired.push_back(State().installed);
        State().installed = clock;
        g_current.store(clock.get(), std::memory_order_release);
    }
    NotifyListeners();
}

int AddClockListener(ClockListener listener) {
    std::lock_guard<std::mutex> g(State().lock);
    int id = State().nextListener++;
    State().listeners.emplace(id, std::move(listener));
    return id;
}

void RemoveClockListener(int id) {
    std::lock_guard<std::mutex> g(State().lock);
    State().listeners.erase(id);
}

int RealTimeoutUntil(uint64_t dueMs) {
    Clock& c = CurrentClock();
    uint64_t now = c.NowMs();
    if (now >= dueMs) return 0;
    if (c.IsVirtual()) return -1;
    uint64_t left = dueMs - now;
    // Due at 1500 with now at 1200 gives 300. Longer waits are capped at the largest int, about
    // 24.8 days, so a caller must check the deadline again after waking.
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

}  // namespace platform

// Keeps the low 32 bits, so the count wraps to 0 about every 49.7 days.
DWORD GetTickCount() { return static_cast<DWORD>(platform::NowMs()); }

ULONGLONG GetTickCount64() { return platform::NowMs(); }

void Sleep(DWORD ms) {
    if (ms == 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
