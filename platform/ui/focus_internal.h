// Activation as input and positioning drive it (focus.cpp).
#pragma once

#include "platform/ui/window.h"

namespace platform::ui::detail {

// Makes `top` (null: none) the active window; `how` is WA_ACTIVE or WA_CLICKACTIVE.
void ActivateTop(HWND top, WORD how);

}  // namespace platform::ui::detail
