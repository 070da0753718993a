#include "outside/lmr/screenshot.h"

#include <cairo.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/gfx/picture.h"
#include "platform/ui/backend.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

namespace lmr {

bool SaveWindowPng(HWND hwnd, const std::string& nativePath) {
    RECT rect{};
    if (!IsWindow(hwnd) || !IsWindowVisible(hwnd) || !GetWindowRect(hwnd, &rect)) return false;
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    if (width <= 0 || height <= 0) return false;
    std::vector<uint32_t> argb;
    if (!platform::ui::CurrentBackend().CaptureScreen(rect, argb) ||
        argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(width, height);
    if (!surface) return false;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // The capture is opaque, so its rows are already what a premultiplied surface holds.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &argb[static_cast<size_t>(y) * width], width * 4u);
    cairo_surface_mark_dirty(surface.get());
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(nativePath).parent_path(), ignored);
    return platform::gfx::SavePictureFileNative(surface.get(), platform::gfx::PictureFormat::Png, 0, nativePath);
}

}  // namespace lmr
