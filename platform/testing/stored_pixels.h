// Test probe: the pixel a bitmap or a decoded picture stores, read from its surface, so a test
// sees the bytes themselves (premultiplied, alpha included), which GetPixel's COLORREF cannot
// show.
#pragma once

#include <cairo.h>

#include <cstdint>

#include "platform/gfx/gdi.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"

namespace platform::testing {

// 0xAARRGGBB as stored at (x, y) of an image surface; 0 outside it or without one.
inline uint32_t StoredArgb(cairo_surface_t* s, int x, int y) {
    if (!s) return 0;
    cairo_surface_flush(s);
    if (x < 0 || y < 0 || x >= cairo_image_surface_get_width(s) || y >= cairo_image_surface_get_height(s)) return 0;
    const unsigned char* row = cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(row)[x];
}

// The same of a bitmap (0 for a handle that is no bitmap), of the bitmap selected into a memory
// DC, and of a picture's first frame.
inline uint32_t StoredArgb(HBITMAP bitmap, int x, int y) {
    return StoredArgb(bitmap ? platform::gfx::BitmapSurface(bitmap) : nullptr, x, y);
}
inline uint32_t StoredArgb(HDC dc, int x, int y) {
    return StoredArgb(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), x, y);
}
inline uint32_t StoredArgb(const platform::gfx::Picture& picture, int x, int y) {
    return StoredArgb(picture.Surface(), x, y);
}

}  // namespace platform::testing
