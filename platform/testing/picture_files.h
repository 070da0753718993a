// Test fixture part: picture files of one colour, written on the spot, for the tests and
// benchmarks that load or insert a picture and do not care what it shows.
#pragma once

#include <cairo.h>

#include <string>

#include "platform/base/wintypes.h"
#include "platform/gfx/pictures/picture.h"

namespace platform::testing {

// A width x height opaque surface of `colour`; null when it could not be made.
inline platform::gfx::SurfacePtr SolidSurface(int width, int height, COLORREF colour) {
    platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(width, height);
    if (!surface) return nullptr;
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, GetRValue(colour) / 255.0, GetGValue(colour) / 255.0, GetBValue(colour) / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

// A width x height opaque PNG of `colour` at `nativePath`; false when it could not be written.
inline bool SaveSolidPng(const std::string& nativePath, int width, int height, COLORREF colour) {
    platform::gfx::SurfacePtr surface = SolidSurface(width, height, colour);
    return surface &&
           platform::gfx::SavePictureFileNative(surface.get(), platform::gfx::PictureFormat::Png, 0, nativePath);
}

}  // namespace platform::testing
