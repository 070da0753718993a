// How far one notch of the mouse wheel scrolls, as the desktop's setting is by default: every
// list and box that scrolls by lines or rows takes this many per notch (WHEEL_DELTA).
#pragma once

#include "platform/ui/keys.h"

namespace platform::ui {

inline constexpr int kWheelScrollLines = 3;

// The lines (rows) a wheel turn of `delta` (WM_MOUSEWHEEL's, positive away from the user)
// scrolls down the content: negative for up.
inline int WheelLines(int delta) { return -delta * kWheelScrollLines / WHEEL_DELTA; }

}  // namespace platform::ui
