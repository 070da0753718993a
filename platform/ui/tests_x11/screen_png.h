// Pixels read back from the screen (CaptureScreen's opaque ARGB rows) kept as a PNG test
// artefact; the folder is made when missing.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/picture.h"

namespace platform::ui::testing {

inline bool SaveScreenPng(const std::vector<uint32_t>& argb, int width, int height, const std::string& path) {
    if (argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
    platform::gfx::SurfacePtr surface = platform::gfx::NewImageSurface(width, height);
    if (!surface) return false;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &argb[static_cast<size_t>(y) * width], width * 4u);
    cairo_surface_mark_dirty(surface.get());
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    return platform::gfx::SavePictureFileNative(surface.get(), platform::gfx::PictureFormat::Png, 0, path);
}

}  // namespace platform::ui::testing
