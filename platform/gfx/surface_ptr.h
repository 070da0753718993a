// Ownership of cairo image surfaces, shared by the GDI core, the pictures and GDI+.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
// Owns one reference to a cairo surface.
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

// A new ARGB32 image surface cleared to transparent; null when a side is not positive or over
// cairo's 32767, the area is over `maxPixels`, or memory is short.
inline SurfacePtr NewImageSurfaceWithin(int width, int height, int64_t maxPixels) {
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || int64_t{width} * height > maxPixels)
        return nullptr;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
