// The one clock behind GetTickCount, window and thread timers and the timer device.
// Tests install a VirtualClock and advance it, so long waits of the suite run instantly.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Monotonic milliseconds.
    virtual uint64_t NowMs() const = 0;
    virtual bool IsVirtual() const = 0;
};

// Virtual time moves only when a test advances it; every waiter on the clock is then woken.
class VirtualClock : public Clock {
public:
    explicit VirtualClock(uint64_t startMs = 1000000) : now_(startMs) {}
    uint64_t NowMs() const override { return now_.load(std::memory_order_acquire); }
    bool IsVirtual() const override { return true; }
    void Advance(uint64_t ms);

private:
    std::atomic<uint64_t> now_;
};

Clock& CurrentClock();
inline uint64_t NowMs() { return CurrentClock().NowMs(); }

// Installs a clock for the whole process (nullptr restores the system clock). The clock must
// outlive every thread that may still read it; tests keep theirs in a static or fixture.
void InstallClock(std::shared_ptr<Clock> clock);

// Waiters on the clock (message queues, the timer device) are woken when virtual time moves
// or a clock is installed, so they can recompute their deadlines.
using ClockListener = std::function<void()>;
int AddClockListener(ClockListener listener);
void RemoveClockListener(int id);

// Milliseconds a real wait may block before `dueMs` on the current clock: 0 when due,
// -1 (no limit) for a virtual clock that has not reached it yet.
int RealTimeoutUntil(uint64_t dueMs);

}  // namespace platform

DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Sleep is real time: it is how the suite yields, not one of its timers.
void Sleep(DWORD ms);

PLATFORM_PUBLIC_END
