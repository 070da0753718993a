// A test fixture part for window tests: the headless display with its screen reset, on a
// virtual clock, and every window the test made destroyed afterwards.
#pragma once

#include <vector>

#include "platform/base/thread.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"

namespace platform::testing {

class HeadlessDisplay {
public:
    HeadlessDisplay() {
        platform::ui::UseHeadlessDisplay();
        platform::ui::headless::ResetScreen();
    }
    ~HeadlessDisplay() {
        for (HWND h : platform::ui::ThreadWindows(GetCurrentThreadId())) {
            if (IsWindow(h) && !GetParent(h)) DestroyWindow(h);
        }
        for (HWND h : platform::ui::ThreadWindows(GetCurrentThreadId()))
            if (IsWindow(h)) DestroyWindow(h);
        platform::ui::PumpPending();
        platform::ui::headless::ResetScreen();
    }
    HeadlessDisplay(const HeadlessDisplay&) = delete;
    HeadlessDisplay& operator=(const HeadlessDisplay&) = delete;

    ScopedVirtualClock clock;
};

}  // namespace platform::testing
