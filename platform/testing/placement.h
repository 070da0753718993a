// Where a window opened and where its controls lie: checks of tests that a user can reach them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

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

// "(left,top)-(right,bottom)", for the messages of the checks below.
inline std::string RectText(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// A child window's rectangle in its parent's client coordinates.
inline RECT PlaceInParent(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
    ScreenToClient(GetParent(child), &corners[0]);
    ScreenToClient(GetParent(child), &corners[1]);
    return RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
}

inline ::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected) {
    if (actual.left == expected.left && actual.top == expected.top && actual.right == expected.right &&
        actual.bottom == expected.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << RectText(actual) << " where " << RectText(expected) << " was expected";
}

// `r` lies wholly inside `area`.
inline ::testing::AssertionResult Within(const RECT& r, const RECT& area) {
    if (r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << RectText(r) << " leaves " << RectText(area);
}

// The two rectangles share no pixel.
inline ::testing::AssertionResult Apart(const RECT& a, const RECT& b) {
    if (a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << RectText(a) << " overlaps " << RectText(b);
}

}  // namespace platform::testing
