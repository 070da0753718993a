// Icons from picture files, and the numbered icons of a module. There are no executable
// resource tables on Linux: a module registers each numbered icon as a picture file, and
// LoadIconA loads it once and shares it, as Windows shares the icons LoadIcon gives.
#pragma once

#include <string>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/gfx/icons.h"

PLATFORM_PUBLIC_BEGIN

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x0000
#define LR_LOADFROMFILE 0x0010
#ifndef MAKEINTRESOURCEA
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#endif

// IMAGE_ICON with LR_LOADFROMFILE only: `name` is a picture file (code page 936, either
// separator). cx and cy other than 0 scale it. The caller destroys the icon. Null otherwise, or
// when the file is missing or unreadable.
HANDLE LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
// A numbered icon that `instance` registered (MAKEINTRESOURCEA ids only); shared: DestroyIcon
// leaves it alone. Null when not registered or its file cannot be read.
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

namespace platform::gfx {

// Registers or replaces icon `id` of `module` as a picture file (code page 936). An icon
// already loaded for the id stays as it was given out.
void RegisterIconResource(UINT id, const std::string& cp936Path, HINSTANCE module);

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
