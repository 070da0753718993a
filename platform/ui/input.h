// Mouse, keyboard, focus, capture and cursors; and the entry through which a display backend
// or a test hands hardware input to the window manager.
#pragma once

#include <string>

#include "platform/ui/window.h"

namespace platform::ui::input {

// Hardware input in screen coordinates, routed as the system's input thread would: pointer
// input to the capture window, else to the visible, enabled window under the point (children
// included, topmost first); keys and text to the focus window. Messages are posted to the
// target window's owner thread. Callable from any thread.
void MouseMove(POINT screen);
// `button` is VK_LBUTTON, VK_RBUTTON or VK_MBUTTON. A second press within the double-click
// time and distance on a CS_DBLCLKS window becomes WM_xBUTTONDBLCLK.
void MouseButton(POINT screen, UINT button, bool down);
void MouseWheel(POINT screen, int delta);
void Key(UINT vk, bool down);
// Text from an input method or a test, code page 936: one WM_CHAR per byte, as an ANSI window
// receives a double-byte character.
void Text(const std::string& gbk);

// Window-system requests for a top-level window (the X11 window manager moved it, asked to
// close it, or uncovered part of it).
void WindowMovedByUser(HWND topLevel, const RECT& screenRect);
void CloseRequested(HWND topLevel);
void ExposeRequested(HWND topLevel, const RECT& dirty);

}  // namespace platform::ui::input
