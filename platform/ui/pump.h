// Runs the calling thread's message loop until a condition holds: how tests wait for
// deliveries without sleeping.
#pragma once

#include <functional>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// Dispatches messages until `done` returns true (checked after each message and each
// wake-up) or `timeoutMs` of real time passes; true when `done` held.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 5000);

// Dispatches whatever is queued now, without waiting; returns the number dispatched.
int PumpPending();

}  // namespace platform::ui

PLATFORM_PUBLIC_END
