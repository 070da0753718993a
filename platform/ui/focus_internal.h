// Activation as input and positioning drive it (focus.cpp).
#pragma once

#include <cstdint>

#include "platform/ui/window.h"

namespace platform::ui::detail {

// Makes `top` (null: none) the active window; `how` is WA_ACTIVE or WA_CLICKACTIVE. `askDisplay`
// false: the display gave it the keyboard already (its window manager did), so it is not asked
// again, which would only echo back.
void ActivateTop(HWND top, WORD how, bool askDisplay = true);

// The display's keyboard focus left the process's windows for another program's, or came back
// to one of them (X FocusOut/FocusIn). Callable from any thread.
void DisplayFocusLeft();
void DisplayFocusCame();
// Whether the active window still has the display's keyboard: false once another program took
// it, until the process asks for it again or it comes back.
bool ActiveHasDisplayFocus();
// How often the process has asked the display to activate one of its windows. The display's word
// that a window got the keyboard, heard before a later request, answered an earlier one.
uint64_t DisplayAsked();

}  // namespace platform::ui::detail
