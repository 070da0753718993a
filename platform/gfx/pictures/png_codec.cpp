// PNG through libpng's simplified interface, which reports errors as results (no longjmp here).
#include <png.h>

#include <cstring>

#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/pictures/picture_codecs.h"

namespace platform::gfx::codecs {

// Reads the header first, so NewImageSurface can refuse an excessive size before any pixels are
// decoded. The pixels then go straight into the surface and are premultiplied in place.
bool DecodePng(std::span<const uint8_t> data, Picture& out) {
    png_image image;
    // libpng requires its opaque pointer to be null before a read begins.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return false;
    int width = static_cast<int>(image.width);
    int height = static_cast<int>(image.height);
    SurfacePtr surface = NewImageSurface(width, height);
    if (!surface) {
        // After a successful begin, libpng holds memory that must be released if the read is
        // abandoned.
        png_image_free(&image);
        return false;
    }
    // BGRA bytes are the little-endian ARGB word, still straight alpha.
    image.format = PNG_FORMAT_BGRA;
    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    int stride = cairo_image_surface_get_stride(surface.get());
    // The row stride counts components, which are single bytes in this format, so cairo's byte
    // stride fits unchanged.
    if (!png_image_finish_read(&image, nullptr, pixels, stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    for (int y = 0; y < height; ++y) PremultiplyRow(SurfaceRow(pixels, stride, y), width);
    cairo_surface_mark_dirty(surface.get());
    out.Reset(width, height, PictureFormat::Png);
    out.AddFrame(std::move(surface), 0);
    return true;
}

// Expects a surface already checked and flushed, as EncodePicture does.
bool EncodePng(cairo_surface_t* surface, std::vector<uint8_t>& out) {
    int width = cairo_image_surface_get_width(surface);
    int height = cairo_image_surface_get_height(surface);
    std::vector<uint32_t> straight(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        ReadStraightRow(surface, y, straight.data() + static_cast<size_t>(y) * width);
    }
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    png_alloc_size_t size = 0;
    // This libpng macro takes the addresses of image and size itself. It performs a trial write to
    // learn the exact size, so the picture is compressed twice; row stride 0 means tightly packed
    // rows.
    if (!png_image_write_get_memory_size(image, size, 0, straight.data(), 0, nullptr)) {
        return false;
    }
    out.resize(size);
    // `size` goes in as the buffer's capacity and comes back as the bytes written.
    bool ok = png_image_write_to_memory(&image, out.data(), &size, 0, straight.data(), 0, nullptr);
    out.resize(ok ? size : 0);
    return ok;
}

}  // namespace platform::gfx::codecs
