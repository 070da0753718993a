// The icon table. Handles are serial numbers, never reused, so a stale handle finds nothing
// instead of a newer icon.
#include "platform/gfx/icons.h"

#include <cairo.h>

#include <map>
#include <memory>
#include <mutex>

#include "platform/gfx/gdi.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/surface_ptr.h"

namespace platform::gfx {
namespace {

// Above the file cursors' handles (0x10000000 on), which share the HICON type.
constexpr uintptr_t kFirstIcon = 0x40000000;

// The lock guards both the next handle and the map. The pixels need no lock, since an entry's
// surface is not painted on again once it is in the table.
struct Icons {
    std::mutex lock;
    uintptr_t next = kFirstIcon;
    struct Entry {
        std::shared_ptr<const SurfacePtr> image;
        // Set for icons that DestroyIcon must refuse to remove.
        bool shared = false;
    };
    std::map<uintptr_t, Entry> images;
};

Icons& Table() {
    static Icons* table = new Icons;  // icons may be drawn while statics go away
    return *table;
}

// Returns a counted reference taken under the lock, so the caller can read the pixels after the
// lock is released. An unknown, destroyed or null handle gives a null pointer.
std::shared_ptr<const SurfacePtr> Find(HICON icon) {
    auto& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.images.find(reinterpret_cast<uintptr_t>(icon));
    return found == table.images.end() ? nullptr : found->second.image;
}

}  // namespace

// Copies the pixels, so the caller keeps its surface and may change or free it afterwards. Returns
// null for anything but an ARGB32 image surface, or if the copy cannot be made.
HICON CreateIconFromSurface(cairo_surface_t* surface, bool shared) {
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return nullptr;
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    SurfacePtr copy = NewImageSurfaceWithin(w, h, int64_t{1} << 26);
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy.get());
    // SOURCE copies alpha along with colour instead of blending.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(copy.get());
    // The lock is taken only now, so painting a large icon does not hold up other users of the
    // table.
    auto& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    const uintptr_t handle = table.next++;
    table.images.emplace(handle, Icons::Entry{std::make_shared<const SurfacePtr>(std::move(copy)), shared});
    return reinterpret_cast<HICON>(handle);
}

bool IsIcon(HICON icon) { return Find(icon) != nullptr; }

// Each output is optional, and none is touched when the handle is unknown. Pixels come out row by
// row without stride padding, converted from premultiplied to straight alpha.
bool IconPixels(HICON icon, int* width, int* height, std::vector<uint32_t>* straightArgb) {
    auto image = Find(icon);
    if (!image) return false;
    cairo_surface_t* s = image->get();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (width) *width = w;
    if (height) *height = h;
    if (straightArgb) {
        straightArgb->clear();
        straightArgb->reserve(static_cast<size_t>(w) * h);
        unsigned char* data = cairo_image_surface_get_data(s);
        const int stride = cairo_image_surface_get_stride(s);
        for (int y = 0; y < h; ++y) {
            const uint32_t* row = SurfaceRow(data, stride, y);
            for (int x = 0; x < w; ++x) straightArgb->push_back(StraightPixel(row[x]));
        }
    }
    return true;
}

}  // namespace platform::gfx

// Removes the table's reference only; a drawing in progress holds its own. Unknown and shared
// icons give FALSE.
BOOL DestroyIcon(HICON icon) {
    auto& table = platform::gfx::Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.images.find(reinterpret_cast<uintptr_t>(icon));
    if (found == table.images.end() || found->second.shared) return FALSE;
    table.images.erase(found);
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

// A zero cx or cy stands for the icon's own size: a 32x16 icon drawn with cx = 64 and cy = 0
// becomes 64x16.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH brush, UINT flags) {
    // The table's reference keeps the pixels alive while drawing even if the icon is destroyed.
    auto image = platform::gfx::Find(icon);
    if (!image || !dc || cx < 0 || cy < 0) return FALSE;
    cairo_surface_t* s = image->get();
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (cx == 0) cx = w;
    if (cy == 0) cy = h;
    if (brush) {
        RECT rc{x, y, x + cx, y + cy};
        FillRect(dc, &rc, brush);
    }
    // Without DI_IMAGE the call still succeeds, having at most filled the background.
    if (!(flags & DI_IMAGE)) return TRUE;
    HBITMAP bitmap = platform::gfx::CreateBitmapOnSurface(s);
    HDC mem = bitmap ? CreateCompatibleDC(dc) : nullptr;
    BOOL ok = FALSE;
    if (mem) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        // Uses the per-pixel premultiplied alpha and scales from w by h to cx by cy.
        ok = AlphaBlend(dc, x, y, cx, cy, mem, 0, 0, w, h, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
        // The bitmap must be deselected before it is deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
    }
    if (bitmap) DeleteObject(bitmap);
    return ok;
}
