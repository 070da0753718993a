// Pointer routing shared by the input queue and mouse tracking (input.cpp, mousetrack.cpp).
#pragma once

#include "platform/ui/window.h"

namespace platform::ui::detail {

// The enabled, visible window under a screen point, by stacking, regions and per-pixel alpha.
HWND HitTest(POINT screen);
// The screen point of the last input message the calling thread took.
POINT LastMessagePoint();

// Mouse tracking (mousetrack.cpp): the pointer moved over `hwnd` on its owner thread (hover),
// or moved on the screen (leave).
void MouseMovedTo(HWND hwnd, POINT screen);
void CheckLeave(POINT screen);

}  // namespace platform::ui::detail
