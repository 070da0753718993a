// Another program's windows as the X server lists them, for placing a window of ours clear of
// them. Kept apart from the X11 backend's own windows: it reads only what every X client
// publishes on its top-level windows.
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

struct _XDisplay;

namespace platform::ui::detail {

// The screen rectangles of the viewable top-level windows on the display whose owner process
// (_NET_WM_PID) is `pid`: the root's children, and under a reparenting X window manager the
// program windows inside its frames, each with its frame. Bottom of the stacking order first.
std::vector<RECT> XShownWindowsOfProcess(_XDisplay* display, unsigned long root, int pid);

}  // namespace platform::ui::detail
