// Icons: ARGB pictures behind HICON handles, drawn onto DCs with their alpha. The handles live
// in a table of their own, above the file cursors' range, so an icon and a cursor never share one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

typedef struct _cairo_surface cairo_surface_t;

#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
#define DI_NORMAL 0x0003

BOOL DestroyIcon(HICON icon);
// At the icon's own size.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
// cx or cy 0 takes the icon's own side. `brush` non-null fills the rectangle first. step is
// ignored (no animated icons); DI_MASK alone draws nothing (icons carry alpha, not masks).
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH brush, UINT flags);

namespace platform::gfx {

// A new icon holding a copy of an ARGB32 (premultiplied) image surface; null when the surface
// is not one or is empty. A shared icon (LoadIconA's) is never destroyed: DestroyIcon answers
// FALSE for it.
HICON CreateIconFromSurface(cairo_surface_t* surface, bool shared = false);
// Whether `icon` is a live icon of this table.
bool IsIcon(HICON icon);
// The icon's size and pixels as straight 0xAARRGGBB, top row first; false for any other handle.
bool IconPixels(HICON icon, int* width, int* height, std::vector<uint32_t>* straightArgb);

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
