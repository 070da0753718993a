// Device contexts and bitmaps on surfaces that others own: window pixels, pictures.
#include "platform/gfx/surface.h"

#include "platform/gfx/gdi_objects_internal.h"

using namespace platform::gfx::detail;

namespace platform::gfx {

// Drops one reference; the pixels live on while another holder keeps theirs.
void SurfaceRelease::operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }

SurfacePtr NewImageSurfaceWithin(int width, int height, int64_t maxPixels) {
    // Widening before the multiplication keeps the area from overflowing int.
    if (width <= 0 || height <= 0 || width > 32767 || height > 32767 || int64_t{width} * height > maxPixels)
        return nullptr;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // On failure cairo returns an error surface rather than null, so the status has to be asked.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
    return surface;
}

HDC CreateSurfaceDC(cairo_surface_t* surface, POINT origin, const std::vector<RECT>& clip) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
    auto dc = std::make_shared<Dc>();
    // Marks a surface DC; SetSurfaceDC and RetargetSurfaceDC turn memory DCs away by this flag.
    dc->memory = false;
    dc->surface = RefSurface(surface);
    dc->origin = origin;
    dc->baseClip = clip;
    InitDcState(dc->st, false);
    return static_cast<HDC>(Register(std::move(dc)));
}

void SetSurfaceDC(HDC hdc, POINT origin, const std::vector<RECT>& clip) {
    auto dc = LookupDc(hdc);
    if (!dc || dc->memory) return;
    dc->origin = origin;
    dc->baseClip = clip;
    dc->InvalidateClip();
}

bool RetargetSurfaceDC(HDC hdc, cairo_surface_t* surface, POINT origin, const std::vector<RECT>& clip) {
    auto dc = LookupDc(hdc);
    // All checks come before the first change, so a refused call leaves the DC as it was.
    if (!dc || dc->memory || !surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return false;
    dc->cr.reset();  // holds the old surface
    dc->crTarget = nullptr;
    dc->surface = RefSurface(surface);
    dc->origin = origin;
    dc->baseClip = clip;
    dc->InvalidateClip();
    return true;
}

cairo_t* DCContext(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc) return nullptr;
    // A DIB section's bits and its surface can differ. The caller draws after this returns, unseen
    // by GDI, so the surface is marked as the newer side in advance; call this again for each
    // round of raw drawing.
    if (Bitmap* b = dc->TargetBitmap(); b && b->dib) {
        b->BeginAccess();
        b->MarkSurfaceAhead();
    }
    return dc->Prepare(false);
}

cairo_surface_t* DCSurface(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc) return nullptr;
    if (Bitmap* b = dc->TargetBitmap(); b && b->dib) {
        b->BeginAccess();
        b->MarkSurfaceAhead();
    }
    return dc->Target();
}

POINT DCOrigin(HDC hdc) {
    auto dc = LookupDc(hdc);
    return dc ? dc->origin : POINT{0, 0};
}

uint64_t DCUseCount(HDC hdc) {
    auto dc = LookupDc(hdc);
    // Relaxed order is enough for a bare count: the load orders no other memory, so it must not be
    // used to synchronise access to pixels.
    return dc ? dc->uses.load(std::memory_order_relaxed) : 0;
}

}  // namespace platform::gfx

namespace platform::gfx {

HBITMAP CreateBitmapOnSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    auto b = std::make_shared<Bitmap>();
    // Takes its own reference, so the caller may drop theirs straight away.
    b->surface = RefSurface(surface);
    b->width = cairo_image_surface_get_width(surface);
    b->height = cairo_image_surface_get_height(surface);
    return static_cast<HBITMAP>(Register(std::move(b)));
}

cairo_surface_t* BitmapSurface(HBITMAP bitmap) {
    auto b = LookupBitmap(bitmap);
    if (!b) return nullptr;
    if (b->dib) {
        b->BeginAccess();
        b->MarkSurfaceAhead();
    }
    // The pointer is borrowed from the bitmap: the caller must not destroy it, and needs a
    // reference of their own to outlive the bitmap.
    return b->surface.get();
}

}  // namespace platform::gfx
