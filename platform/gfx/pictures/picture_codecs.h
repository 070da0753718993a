// The per-format codecs behind picture.h; private to the library.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/base/export.h"
#include "platform/gfx/pictures/picture.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx::codecs {

bool DecodePng(std::span<const uint8_t> data, Picture& out);
bool DecodeJpeg(std::span<const uint8_t> data, Picture& out);
// At 1/8, 1/4 or 1/2 of its size, the smallest whose long side stays at least `minLongSide`
// (0: whole); the file's own size goes to fullWidth/fullHeight (either may be null).
bool DecodeJpegReduced(std::span<const uint8_t> data, int minLongSide, Picture& out, int* fullWidth, int* fullHeight);
bool DecodeGif(std::span<const uint8_t> data, Picture& out);
bool DecodeBmp(std::span<const uint8_t> data, Picture& out);
bool DecodeIco(std::span<const uint8_t> data, Picture& out);

// A DIB: info header (any version), masks, palette, then the pixels at `pixelOffset` from the
// header's start (0: right after the palette). `icon` reads it as an icon image: the height holds
// the colour and mask rows together and the AND mask follows the colours.
bool DecodeDib(std::span<const uint8_t> dib, size_t pixelOffset, bool icon, Picture& out);

bool EncodePng(cairo_surface_t* surface, std::vector<uint8_t>& out);
bool EncodeJpeg(cairo_surface_t* surface, int quality, std::vector<uint8_t>& out);
bool EncodeBmp(cairo_surface_t* surface, std::vector<uint8_t>& out);
bool EncodeGif(cairo_surface_t* surface, std::vector<uint8_t>& out);

// True for a surface the encoders can read (a live ARGB32 or RGB24 image of positive size).
bool EncodableSurface(cairo_surface_t* surface);
// Row y of such a surface as straight 0xAARRGGBB (RGB24 reads opaque); flush it first.
void ReadStraightRow(cairo_surface_t* surface, int y, uint32_t* out);

}  // namespace platform::gfx::codecs

PLATFORM_PUBLIC_END
