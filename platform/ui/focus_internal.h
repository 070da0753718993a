// Activation as input and positioning drive it (focus.cpp).
#pragma once

#include <cstdint>

#include "platform/ui/window.h"

namespace platform::ui::detail {

// Makes `top` (null: none) the active window; `how` is WA_ACTIVE or WA_CLICKACTIVE. `askDisplay`
// false: the display gave it the keyboard already (its window manager did), so it is not asked
// again, which would only echo back.
void ActivateTop(HWND top, WORD how, bool askDisplay = true);

// Alt+Esc, the window system's key to the program's next window: the active window `top` goes
// to the bottom of the order and the topmost window of its thread that can take the keyboard
// takes it. On a bare display nothing else moves the keyboard between the program's top-level
// windows (Alt+Tab is a window manager's), so a window opened over another (the buddy list
// over the main window) kept it from a keyboard user for good.
void PassToNextWindow(HWND top);

// The process asks the display to give `top` the keyboard (the backend's ActivateWindow), and
// counts it; DisplayAsked is that count, callable from any thread.
void AskDisplayFor(HWND top);
uint64_t DisplayAsked();

// The display's keyboard focus left the process's windows for another program's, or came back
// to one of them (X FocusOut/FocusIn). Callable from any thread.
void DisplayFocusLeft();
void DisplayFocusCame();
// Whether the active window still has the display's keyboard: false once another program took
// it, until the process asks for it again or it comes back.
bool ActiveHasDisplayFocus();

}  // namespace platform::ui::detail
