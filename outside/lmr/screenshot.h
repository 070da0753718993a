// A window as the display shows it, saved as a PNG: what the unattended run leaves behind.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

namespace lmr {

// Captures the screen under the window (headless: the composed screen; X11: the server's
// pixels) into `nativePath`, making its folder. False when the window is not shown or the
// display or the file cannot be read or written.
bool SaveWindowPng(HWND hwnd, const std::string& nativePath);

// The screen inside `rect` (screen coordinates, cut to the screen) as a compositing desktop
// composes the program's windows: a window with the shadow its layered window casts around it,
// on an X server without a compositor too.
bool SaveScreenAreaPng(const RECT& rect, const std::string& nativePath);

}  // namespace lmr
