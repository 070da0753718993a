// Ownership of cairo image surfaces, shared by the GDI core, the pictures and GDI+. Names the
// surface type only, so headers that hold a surface do not pull cairo into their includers.
#pragma once

#include <memory>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

typedef struct _cairo_surface cairo_surface_t;

namespace platform::gfx {

struct SurfaceRelease {
    void operator()(cairo_surface_t* surface) const;
};
// Owns one reference to a cairo surface.
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceRelease>;

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
