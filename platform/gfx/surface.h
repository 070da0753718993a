// Device contexts on pixel surfaces: what the window manager and the GDI+ subset need of the
// GDI core. Pixels are cairo ARGB32 images (premultiplied), as AlphaBlend's per-pixel alpha is.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/gfx/surface_ptr.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {

// A new ARGB32 image surface cleared to transparent; null when a side is not positive or over
// cairo's 32767, the area is over `maxPixels`, or memory is short.
SurfacePtr NewImageSurfaceWithin(int width, int height, int64_t maxPixels);

// A DC that draws on `surface` (the DC keeps a reference). Device coordinates (0,0) sit at
// `origin` of the surface, and drawing is clipped to `clip` (device coordinates; empty clip
// means the whole surface). This is how a window DC draws into its top-level window's pixels.
// Freed with DeleteDC or ReleaseDC.
HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const std::vector<RECT>& clip);

// Moves or re-clips a surface DC (a window DC kept for life follows its window).
void SetSurfaceDC(HDC dc, POINT origin, const std::vector<RECT>& clip);
// Points a surface DC at another surface (its window's pixels were reallocated), keeping the
// DC's selected objects and attributes. False for a handle that is not a live surface DC.
bool RetargetSurfaceDC(HDC dc, cairo_surface_t* surface, POINT origin, const std::vector<RECT>& clip);

// The cairo context a DC draws with (device coordinates, clip applied), and the surface it
// draws on: its selected bitmap for a memory DC. Null for a handle that is not a live DC.
cairo_t* DCContext(HDC dc);
cairo_surface_t* DCSurface(HDC dc);
// Where device (0,0) lies on DCSurface(dc).
POINT DCOrigin(HDC dc);
// A count that moves whenever anything reaches for the DC's pixels (drawing, reading, the raw
// context or surface above); unchanged means nothing was drawn through it. 0 for a handle that
// is not a live DC.
uint64_t DCUseCount(HDC dc);

// A bitmap that owns a reference to `surface` (an ARGB32 image surface).
HBITMAP CreateBitmapOnSurface(cairo_surface_t* surface);
// The pixels of a bitmap; null for a handle that is not a live bitmap.
cairo_surface_t* BitmapSurface(HBITMAP bitmap);

// A region as disjoint rectangles (bands from top to bottom), as GetRegionData gives them.
std::vector<RECT> RegionRects(HRGN region);
HRGN CreateRegionFromRects(const std::vector<RECT>& rects);

// Where FillRect and the other brush takers read a COLOR_xxx + 1 brush value; the window manager
// sets it to GetSysColor. Without it such values are refused.
void SetSysColorSource(COLORREF (*getSysColor)(int index));

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
