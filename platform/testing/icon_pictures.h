// Test fixture: a small two-tone icon picture, with a known opaque and a known half
// transparent pixel, as a surface, an icon or a PNG file.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

#include "platform/gfx/icons.h"

namespace platform::testing {

// Straight ARGB of the picture's left and right halves.
inline constexpr uint32_t kIconLeft = 0xFFFF0000;   // opaque red
inline constexpr uint32_t kIconRight = 0x800000FF;  // blue at alpha 0x80

// `width` x `height`, the left half kIconLeft and the right half kIconRight. The caller
// destroys the surface.
inline cairo_surface_t* TwoToneSurface(int width, int height) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    cairo_rectangle(cr, 0, 0, width / 2, height);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0, 0, 1, 0x80 / 255.0);
    cairo_rectangle(cr, width / 2, 0, width - width / 2, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    return s;
}

inline HICON TwoToneIcon(int width, int height) {
    cairo_surface_t* s = TwoToneSurface(width, height);
    HICON icon = platform::gfx::CreateIconFromSurface(s);
    cairo_surface_destroy(s);
    return icon;
}

inline bool SaveTwoTonePng(const std::string& nativePath, int width, int height) {
    cairo_surface_t* s = TwoToneSurface(width, height);
    const bool ok = cairo_surface_write_to_png(s, nativePath.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

}  // namespace platform::testing
