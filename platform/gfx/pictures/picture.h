// Pictures decoded from PNG, JPEG, GIF, BMP and ICO files or memory, and encoded to PNG, JPEG,
// BMP and GIF. Pixels are cairo ARGB32 image surfaces (premultiplied alpha), the form every DC of
// this layer draws with.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/gfx/surface_ptr.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {

// A new ARGB32 image surface, cleared to transparent; null when the size is not positive or
// beyond kMaxPictureSide / kMaxPicturePixels, or memory is short.
SurfacePtr NewImageSurface(int width, int height);

// Decoders refuse pictures beyond these bounds instead of allocating what a header claims.
inline constexpr int kMaxPictureSide = 32767;  // cairo's own limit
inline constexpr int64_t kMaxPicturePixels = int64_t{1} << 26;

enum class PictureFormat { Unknown, Png, Jpeg, Gif, Bmp, Ico };

struct PictureFrame {
    SurfacePtr surface;  // the whole picture as shown at this frame, width x height
    int delayMs = 0;     // how long the frame shows (GIF); 0 when the file gives none
};

class Picture {
public:
    Picture() = default;
    Picture(Picture&&) noexcept = default;
    Picture& operator=(Picture&&) noexcept = default;

    bool Empty() const { return frames_.empty(); }
    int Width() const { return width_; }
    int Height() const { return height_; }
    PictureFormat Format() const { return format_; }
    size_t FrameCount() const { return frames_.size(); }
    const PictureFrame& Frame(size_t index) const { return frames_[index]; }
    // The first frame's surface (the still picture); null when empty.
    cairo_surface_t* Surface() const {
        return frames_.empty() ? nullptr : frames_[0].surface.get();
    }

    // Codecs build a picture through these; every frame must be width x height.
    void Reset(int width, int height, PictureFormat format);
    void AddFrame(SurfacePtr surface, int delayMs);

private:
    int width_ = 0;
    int height_ = 0;
    PictureFormat format_ = PictureFormat::Unknown;
    std::vector<PictureFrame> frames_;
};

// The format a file's first bytes announce.
PictureFormat SniffPictureFormat(std::span<const uint8_t> data);

// Decoders leave `out` empty and return false on anything unreadable, truncated or too large.
bool DecodePicture(std::span<const uint8_t> data, Picture& out);
// File names in code page 936 (either separator), as the suite passes them.
bool LoadPictureFile(const char* cp936Path, Picture& out);
bool LoadPictureFileNative(const std::string& nativePath, Picture& out);
// A picture to be shrunk until its long side is at most `longSide`: a JPEG is decoded at the
// smallest of 1/8, 1/4 or 1/2 of its size whose long side stays at least `longSide`, other
// formats whole. fullWidth/fullHeight get the file's own size.
bool LoadPictureFileReduced(const char* cp936Path, int longSide, Picture& out, int* fullWidth, int* fullHeight);

// Encoders take an ARGB32 image surface. JPEG has no alpha: pixels are laid on black, as
// dropping the alpha of premultiplied pixels does. GIF keeps pixels under half alpha as the
// transparent colour and reduces the rest to 255 colours when there are more.
bool EncodePicture(cairo_surface_t* surface, PictureFormat format, int jpegQuality,
                   std::vector<uint8_t>& out);
// Writes beside the target and renames over it, so a failed save leaves the old file whole.
bool SavePictureFileNative(cairo_surface_t* surface, PictureFormat format, int jpegQuality,
                           const std::string& nativePath);
// Opaque ARGB rows, as a screen capture reads them (already what a premultiplied surface
// holds), saved as a PNG; the folder is made when missing.
bool SaveOpaqueArgbPngNative(const std::vector<uint32_t>& argb, int width, int height, const std::string& nativePath);

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
