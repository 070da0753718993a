/*
 * Turns picture files into icon handles, either fresh ones scaled to a requested size or shared
 * ones looked up by module and number. Both paths end in IconFromFile, which decodes the file,
 * resamples it if needed and hands the surface to CreateIconFromSurface. The numbered path keeps a
 * process-wide table under one mutex: registration only records a path, and the file is first read
 * when LoadIconA asks for it.
 */
#include "platform/gfx/pictures/icon_files.h"

#include <cairo.h>

#include <map>
#include <mutex>
#include <utility>

#include "platform/gfx/pictures/picture.h"

namespace platform::gfx {
namespace {

using IconKey = std::pair<HINSTANCE, UINT>;

struct NumberedIcon {
    std::string path;
    HICON loaded = nullptr;
};

struct NumberedIcons {
    std::mutex lock;
    std::map<IconKey, NumberedIcon> icons;
};

NumberedIcons& Numbered() {
    static NumberedIcons* table = new NumberedIcons;  // shared icons live as long as the process
    return *table;
}

HICON IconFromFile(const char* cp936Path, int cx, int cy, bool shared) {
    Picture picture;
    if (!cp936Path || !LoadPictureFile(cp936Path, picture) || !picture.Surface()) return nullptr;
    if ((cx <= 0 || cx == picture.Width()) && (cy <= 0 || cy == picture.Height()))
        return CreateIconFromSurface(picture.Surface(), shared);
    // A side that is not given keeps the picture's own length, so the aspect ratio can change: a
    // 4x2 picture asked for as 16x0 becomes 16x2.
    const int w = cx > 0 ? cx : picture.Width(), h = cy > 0 ? cy : picture.Height();
    SurfacePtr sized = NewImageSurface(w, h);
    if (!sized) return nullptr;
    cairo_t* cr = cairo_create(sized.get());
    // The scale must be set before the source, because cairo fixes a source pattern to the user
    // space in force when it is set.
    cairo_scale(cr, static_cast<double>(w) / picture.Width(), static_cast<double>(h) / picture.Height());
    cairo_set_source_surface(cr, picture.Surface(), 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(sized.get());
    return CreateIconFromSurface(sized.get(), shared);
}

}  // namespace

void RegisterIconResource(UINT id, const std::string& cp936Path, HINSTANCE module) {
    auto& table = Numbered();
    std::lock_guard<std::mutex> hold(table.lock);
    auto& icon = table.icons[{module, id}];
    // Registering the same path again keeps the cached handle, so the file is not read again.
    if (icon.path != cp936Path) icon.loaded = nullptr;  // handles given out stay valid
    icon.path = cp936Path;
}

}  // namespace platform::gfx

HANDLE LoadImageA(HINSTANCE, LPCSTR name, UINT type, int cx, int cy, UINT flags) {
    if (type != IMAGE_ICON || !(flags & LR_LOADFROMFILE) || !name || (reinterpret_cast<uintptr_t>(name) >> 16) == 0)
        return nullptr;
    return platform::gfx::IconFromFile(name, cx, cy, false);
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    const auto id = reinterpret_cast<uintptr_t>(name);
    if (id >> 16) return nullptr;  // named icon resources do not exist here
    auto& table = platform::gfx::Numbered();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.icons.find({instance, static_cast<UINT>(id)});
    if (found == table.icons.end()) return nullptr;
    // Loading under the lock keeps two threads from making two icons for one id. A failed load
    // leaves null here, so the next call tries the file again.
    if (!found->second.loaded) found->second.loaded = platform::gfx::IconFromFile(found->second.path.c_str(), 0, 0, true);
    return found->second.loaded;
}
