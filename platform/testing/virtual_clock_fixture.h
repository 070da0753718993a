// A test fixture part that puts the process on a virtual clock for the test's duration.
#pragma once

#include <memory>

#include "platform/base/clock.h"

namespace platform::testing {

class ScopedVirtualClock {
public:
    ScopedVirtualClock() : clock_(std::make_shared<VirtualClock>()) { InstallClock(clock_); }
    ~ScopedVirtualClock() { InstallClock(nullptr); }
    ScopedVirtualClock(const ScopedVirtualClock&) = delete;
    ScopedVirtualClock& operator=(const ScopedVirtualClock&) = delete;

    void Advance(uint64_t ms) { clock_->Advance(ms); }
    uint64_t Now() const { return clock_->NowMs(); }

private:
    std::shared_ptr<VirtualClock> clock_;
};

}  // namespace platform::testing
