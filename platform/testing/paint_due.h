// A window as the user sees it at one moment: the paints due are made and the display shows
// them, and nothing else of the thread's queue runs (no posted message, no input, no timer), so
// that nothing a later message repaints hides what the window shows now.
#pragma once

#include "platform/ui/message.h"

namespace platform::testing {

inline void PaintDue() {
    MSG m;
    // Once no paint is due, the peek lets the display show what was painted.
    while (::PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) ::DispatchMessageA(&m);
}

}  // namespace platform::testing
