/*
 * Moves pictures between files, memory and cairo surfaces, leaving the format work to the codecs.
 * Loading reads the whole file, picks a decoder from its first bytes and fills a Picture, which is
 * emptied again on failure. Saving runs the other way: the surface is checked and flushed, encoded
 * into memory, and only then written to disk. The two helpers in the codecs namespace give
 * encoders a common check of the surface and a common way to read its pixels.
 */
#include "platform/gfx/pictures/picture.h"

#include <cstring>
#include <filesystem>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/base/trace.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/pictures/picture_codecs.h"
#include "platform/gfx/surface.h"

namespace platform::gfx {

namespace {

// Larger files are not pictures the suite shows; refusing them bounds the read.
constexpr int64_t kMaxPictureFileBytes = int64_t{256} << 20;

}  // namespace

SurfacePtr NewImageSurface(int width, int height) {
    return NewImageSurfaceWithin(width, height, kMaxPicturePixels);
}

// Drops earlier frames, so a codec calls this before its first AddFrame.
void Picture::Reset(int width, int height, PictureFormat format) {
    frames_.clear();
    width_ = width;
    height_ = height;
    format_ = format;
}

// Takes ownership of the surface and does not compare its size with width_ and height_; the codec
// must keep them equal.
void Picture::AddFrame(SurfacePtr surface, int delayMs) {
    frames_.push_back(PictureFrame{std::move(surface), delayMs});
}

PictureFormat SniffPictureFormat(std::span<const uint8_t> d) {
    // The length is tested first, so empty or short data matches nothing: the two bytes FF D8
    // alone give Unknown, not Jpeg.
    auto starts = [&](std::initializer_list<uint8_t> magic) {
        return d.size() >= magic.size() && std::equal(magic.begin(), magic.end(), d.begin());
    };
    if (starts({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) return PictureFormat::Png;
    if (starts({0xFF, 0xD8, 0xFF})) return PictureFormat::Jpeg;
    if (starts({'G', 'I', 'F', '8', '7', 'a'}) || starts({'G', 'I', 'F', '8', '9', 'a'})) {
        return PictureFormat::Gif;
    }
    if (starts({'B', 'M'})) return PictureFormat::Bmp;
    if (starts({0, 0, 1, 0}) || starts({0, 0, 2, 0})) return PictureFormat::Ico;  // icon, cursor
    return PictureFormat::Unknown;
}

bool DecodePicture(std::span<const uint8_t> data, Picture& out) {
    // Emptied before decoding, so a caller's earlier picture is gone even when this call fails.
    out = Picture();
    bool ok = false;
    switch (SniffPictureFormat(data)) {
        case PictureFormat::Png:
            ok = codecs::DecodePng(data, out);
            break;
        case PictureFormat::Jpeg:
            ok = codecs::DecodeJpeg(data, out);
            break;
        case PictureFormat::Gif:
            ok = codecs::DecodeGif(data, out);
            break;
        case PictureFormat::Bmp:
            ok = codecs::DecodeBmp(data, out);
            break;
        case PictureFormat::Ico:
            ok = codecs::DecodeIco(data, out);
            break;
        case PictureFormat::Unknown:
            break;
    }
    // A decoder that reports success but adds no frame counts as failed, so true means there is at
    // least one frame. The reset below also discards whatever a failing decoder had already put
    // in.
    if (!ok || out.Empty()) {
        PLATFORM_TRACE(gdi, "picture of %zu bytes (format %d) not decoded", data.size(),
                       static_cast<int>(SniffPictureFormat(data)));
        out = Picture();
        return false;
    }
    return true;
}

bool LoadPictureFileNative(const std::string& nativePath, Picture& out) {
    out = Picture();
    std::vector<uint8_t> bytes;
    // The read limit works out to 268,435,456 bytes, and decoding starts only if the read
    // succeeded.
    return ReadWholeFile(nativePath, bytes, kMaxPictureFileBytes) && DecodePicture(bytes, out);
}

bool LoadPictureFile(const char* cp936Path, Picture& out) {
    if (!cp936Path || !*cp936Path) {
        out = Picture();
        return false;
    }
    return LoadPictureFileNative(ToNativePath(cp936Path), out);
}

// The result may still be longer than longSide, and the caller does the final shrinking. For a
// 4000x3000 JPEG and longSide 800, 1/8 would need 6400 pixels but 1/4 needs only 3200, so it comes
// out as 1000x750. Rely on fullWidth and fullHeight only after true: an early failure leaves them
// untouched, while a JPEG refused for its size has already set them.
bool LoadPictureFileReduced(const char* cp936Path, int longSide, Picture& out, int* fullWidth, int* fullHeight) {
    out = Picture();
    std::vector<uint8_t> bytes;
    if (!cp936Path || !*cp936Path || !ReadWholeFile(ToNativePath(cp936Path), bytes, kMaxPictureFileBytes)) return false;
    if (SniffPictureFormat(bytes) == PictureFormat::Jpeg) {
        if (!codecs::DecodeJpegReduced(bytes, longSide, out, fullWidth, fullHeight) || out.Empty()) {
            out = Picture();
            return false;
        }
        return true;
    }
    if (!DecodePicture(bytes, out)) return false;
    // Here the picture was decoded whole, so its own size is the file's size.
    if (fullWidth) *fullWidth = out.Width();
    if (fullHeight) *fullHeight = out.Height();
    return true;
}

namespace codecs {

bool EncodableSurface(cairo_surface_t* surface) {
    if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) {
        return false;
    }
    cairo_format_t format = cairo_image_surface_get_format(surface);
    // Both accepted formats use 32 bits a pixel, which is what lets ReadStraightRow read a row as
    // uint32_t.
    return (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) &&
           cairo_image_surface_get_width(surface) > 0 &&
           cairo_image_surface_get_height(surface) > 0 &&
           cairo_image_surface_get_data(surface) != nullptr;
}

// The surface must have passed EncodableSurface, and `out` needs room for a full row of width
// pixels.
void ReadStraightRow(cairo_surface_t* surface, int y, uint32_t* out) {
    const uint32_t* row = SurfaceRow(cairo_image_surface_get_data(surface),
                                     cairo_image_surface_get_stride(surface), y);
    int width = cairo_image_surface_get_width(surface);
    if (cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24) {
        // Cairo leaves the top byte of an RGB24 pixel undefined, so alpha is forced to 0xFF.
        for (int x = 0; x < width; ++x) out[x] = row[x] | 0xFF000000u;
    } else {
        // Undoes the premultiplication: half transparent blue stored as 0x80000080 reads as
        // 0x800000FF.
        for (int x = 0; x < width; ++x) out[x] = StraightPixel(row[x]);
    }
}

}  // namespace codecs

bool EncodePicture(cairo_surface_t* surface, PictureFormat format, int jpegQuality,
                   std::vector<uint8_t>& out) {
    out.clear();
    if (!codecs::EncodableSurface(surface)) return false;
    // The codecs read the pixel memory directly, so pending cairo drawing has to reach it first.
    cairo_surface_flush(surface);
    bool ok = false;
    switch (format) {
        case PictureFormat::Png:
            ok = codecs::EncodePng(surface, out);
            break;
        case PictureFormat::Jpeg:
            ok = codecs::EncodeJpeg(surface, jpegQuality, out);
            break;
        case PictureFormat::Bmp:
            ok = codecs::EncodeBmp(surface, out);
            break;
        case PictureFormat::Gif:
            ok = codecs::EncodeGif(surface, out);
            break;
        // Ico and Unknown have no encoder and end as false with `out` empty.
        default:
            break;
    }
    if (!ok) out.clear();
    return ok;
}

bool SavePictureFileNative(cairo_surface_t* surface, PictureFormat format, int jpegQuality,
                           const std::string& nativePath) {
    std::vector<uint8_t> bytes;
    // The encoding is complete in memory before the target is touched, so a picture that cannot be
    // encoded leaves an existing file alone.
    return !nativePath.empty() && EncodePicture(surface, format, jpegQuality, bytes) &&
           WriteFileReplacing(nativePath, bytes.data(), bytes.size());
}

bool SaveOpaqueArgbPngNative(const std::vector<uint32_t>& argb, int width, int height, const std::string& nativePath) {
    // The signs are checked before the casts, since a negative side would turn into a huge size_t.
    // The exact length match keeps the row copies below inside argb.
    if (width <= 0 || height <= 0 || argb.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return false;
    SurfacePtr surface = NewImageSurface(width, height);
    if (!surface) return false;
    cairo_surface_flush(surface.get());
    unsigned char* data = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    // Rows are packed in argb but start at cairo's stride in the surface, so they are copied one
    // by one: at width 3, row 2 starts at argb[6] and takes 12 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &argb[static_cast<size_t>(y) * width], width * 4u);
    // Cairo must be told that its pixels were changed behind its back before the surface is used
    // again.
    cairo_surface_mark_dirty(surface.get());
    CreateNativeFolders(std::filesystem::path(nativePath).parent_path().string());
    return SavePictureFileNative(surface.get(), PictureFormat::Png, 0, nativePath);
}

}  // namespace platform::gfx
