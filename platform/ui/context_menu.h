// The context-menu request a window gets from the default window procedure when the keyboard asks
// for one (Shift+F10, the Menu key), as desktop menus open; the suite's right clicks keep their
// own notices (NM_RCLICK and the skinned windows' own). wParam is the window the request began
// in; lParam is -1 in both halves (the keyboard's, not a point): the window opens the menu at what
// the keyboard is on. A child window's request goes on to its parent unless the child answers it.
#pragma once

#include "platform/base/wintypes.h"

#ifndef WM_CONTEXTMENU
#define WM_CONTEXTMENU 0x007B
#endif

namespace platform::ui {

// Whether a WM_CONTEXTMENU's lParam says the keyboard asked for the menu.
inline bool ContextMenuFromKeyboard(LPARAM lParam) { return static_cast<DWORD>(lParam) == 0xFFFFFFFFu; }

}  // namespace platform::ui
