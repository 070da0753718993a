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

// The process asks the display to activate one of its windows (focus.cpp): the display's word
// on its keyboard queued before this answers an older request, and the process does not follow it.
void NoteActivationAsked();

// The display's own window manager (a task bar) minimised or restored a top-level window:
// SC_MINIMIZE or SC_RESTORE, posted as a Windows task bar sends it.
void SysCommandRequested(HWND topLevel, UINT command);

}  // namespace platform::ui::detail
