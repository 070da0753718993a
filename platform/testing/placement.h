// Where a window opened: checks of tests that a user can reach it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

namespace platform::testing {

inline RECT WorkArea() {
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The window lies wholly inside the work area.
inline ::testing::AssertionResult InsideWorkArea(HWND hwnd) {
    RECT r{}, work = WorkArea();
    GetWindowRect(hwnd, &r);
    if (r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "window (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
                                         << ") leaves the work area (" << work.left << "," << work.top << ")-("
                                         << work.right << "," << work.bottom << ")";
}

// The window's centre is the centre of `area` (the work area by default), give or take the
// pixel an odd size leaves.
inline ::testing::AssertionResult CentredOn(HWND hwnd, RECT area = WorkArea()) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int dx = (r.left + r.right) / 2 - (area.left + area.right) / 2;
    const int dy = (r.top + r.bottom) / 2 - (area.top + area.bottom) / 2;
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "window (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom
                                         << ") is off the centre of (" << area.left << "," << area.top << ")-("
                                         << area.right << "," << area.bottom << ") by " << dx << "," << dy;
}

}  // namespace platform::testing
