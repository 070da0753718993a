// The timer device: period requests and one-shot or periodic timer events whose callbacks
// run on the device's own thread, timed by the platform clock.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

typedef struct timecaps_tag {
    UINT wPeriodMin;
    UINT wPeriodMax;
} TIMECAPS, *LPTIMECAPS;

typedef UINT MMRESULT;
typedef void(CALLBACK* LPTIMECALLBACK)(UINT timerId, UINT msg, DWORD_PTR user, DWORD_PTR dw1, DWORD_PTR dw2);

#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO 97
#define TIME_ONESHOT 0x0000
#define TIME_PERIODIC 0x0001
#define TIME_CALLBACK_FUNCTION 0x0000

MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
MMRESULT timeBeginPeriod(UINT period);
MMRESULT timeEndPeriod(UINT period);
DWORD timeGetTime();
// Returns 0 when no event was made. timeKillEvent waits for a running callback of that event
// to return (unless called from inside it), so its user data can be freed afterwards.
MMRESULT timeSetEvent(UINT delayMs, UINT resolution, LPTIMECALLBACK proc, DWORD_PTR user, UINT flags);
MMRESULT timeKillEvent(UINT timerId);

namespace platform {
// Periods begun and not yet ended (for tests of the suite's start-up and shutdown).
int ActiveTimerPeriods();
}  // namespace platform

PLATFORM_PUBLIC_END
