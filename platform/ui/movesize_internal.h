// The move and size loop of WM_SYSCOMMAND (movesize.cpp).
#pragma once

#include "platform/ui/window.h"

namespace platform::ui::detail {

// Follows the pointer while the left button is down: moves the window, or sizes it by the
// SC_SIZE edge code `edge`.
void RunMoveSize(HWND hwnd, int edge, bool move);

}  // namespace platform::ui::detail
