// Keyboard translation for the X11 display: X key symbols to the virtual-key codes of
// WM_KEYDOWN/WM_KEYUP.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// The virtual key of an X key symbol, 0 for a symbol without one. Letters map to 'A'..'Z'
// whatever their case, and shifted punctuation to the key it sits on (US layout), as a
// virtual key names the key, not the character.
UINT VirtualKeyFromKeysym(unsigned long keysym);

}  // namespace platform::ui

PLATFORM_PUBLIC_END
