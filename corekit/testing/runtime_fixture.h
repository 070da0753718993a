// Test fixture part: corekit started on the test's thread (the delivery thread) and stopped
// afterwards, with helpers to pump until deliveries arrive.
#pragma once

#include <functional>

#include "corekit/runtime.h"
#include "platform/ui/pump.h"

namespace corekit::testing {

class ScopedRuntime {
public:
    ScopedRuntime() { Initialize(0); }
    ~ScopedRuntime() {
        platform::ui::PumpPending();
        Uninitialize();
    }
    ScopedRuntime(const ScopedRuntime&) = delete;
    ScopedRuntime& operator=(const ScopedRuntime&) = delete;

    // Dispatches what is queued now.
    static int Pump() { return platform::ui::PumpPending(); }
    static bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000) {
        return platform::ui::PumpUntil(done, timeoutMs);
    }
};

}  // namespace corekit::testing
