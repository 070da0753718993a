// One pixel of a cairo ARGB32 surface (native 32-bit word, premultiplied alpha) to and from the
// straight ARGB that files and GDI+ colours carry.
#pragma once

#include <cstdint>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::gfx {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "ARGB32 words are read as B, G, R, A bytes");

inline uint8_t Premultiply(uint32_t channel, uint32_t alpha) {
    return static_cast<uint8_t>((channel * alpha + 127) / 255);
}

inline uint8_t Unpremultiply(uint32_t channel, uint32_t alpha) {
    if (alpha == 0) return 0;
    uint32_t c = (channel * 255 + alpha / 2) / alpha;
    return static_cast<uint8_t>(c > 255 ? 255 : c);
}

// Straight 0xAARRGGBB to the premultiplied surface word.
inline uint32_t PremultipliedPixel(uint32_t argb) {
    uint32_t a = argb >> 24;
    if (a == 255) return argb;
    if (a == 0) return 0;
    return (a << 24) | (uint32_t{Premultiply((argb >> 16) & 0xFF, a)} << 16) |
           (uint32_t{Premultiply((argb >> 8) & 0xFF, a)} << 8) | Premultiply(argb & 0xFF, a);
}

// PremultipliedPixel over a row in place, without its branches so that the compiler can do
// several pixels at once: (x + 127) / 255 for x <= 255 * 255 is ((x + 128) + ((x + 128) >> 8)) >> 8,
// and alpha 255 or 0 give the word itself or 0 through the same sums.
inline void PremultiplyRow(uint32_t* row, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = row[x], a = p >> 24;
        auto scaled = [a](uint32_t channel) {
            const uint32_t t = channel * a + 128;
            return (t + (t >> 8)) >> 8;
        };
        row[x] = (a << 24) | (scaled((p >> 16) & 0xFF) << 16) | (scaled((p >> 8) & 0xFF) << 8) | scaled(p & 0xFF);
    }
}

inline uint32_t PremultipliedPixel(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return PremultipliedPixel((uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | b);
}

// The premultiplied surface word back to straight 0xAARRGGBB.
inline uint32_t StraightPixel(uint32_t word) {
    uint32_t a = word >> 24;
    if (a == 255) return word;
    if (a == 0) return 0;
    return (a << 24) | (uint32_t{Unpremultiply((word >> 16) & 0xFF, a)} << 16) |
           (uint32_t{Unpremultiply((word >> 8) & 0xFF, a)} << 8) | Unpremultiply(word & 0xFF, a);
}

// Row `y` of an ARGB32 image surface (flushed by the caller before reading).
inline uint32_t* SurfaceRow(unsigned char* data, int stride, int y) {
    return reinterpret_cast<uint32_t*>(data + static_cast<intptr_t>(stride) * y);
}

}  // namespace platform::gfx

PLATFORM_PUBLIC_END
