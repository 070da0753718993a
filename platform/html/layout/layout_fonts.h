// Fonts of the renderer: one pango description per (face, size, weight, slant), with cached
// per-character advances so that laying out a large page measures each character once. Every
// call needs a platform::gfx::TextLock held (the process's one pango lock).
#pragma once

#include <pango/pango.h>

#include <cstdint>
#include <string>
#include <string_view>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

struct ComputedStyle;

struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int Height() const { return ascent + descent; }
};

namespace fonts {

// The id of the font a style asks for (faces go through the platform's face mapping, so CJK
// text always has a font).
int FontFor(const ComputedStyle& style);
const FontMetrics& Metrics(int font);
PangoFontDescription* Description(int font);
// Advance of one character in pango units (1/PANGO_SCALE pixel).
int Advance(int font, char32_t c);
// Width of UTF-8 text in pixels, as the sum of the advances (drawing turns kerning off to match).
int TextWidth(int font, std::string_view utf8);

}  // namespace fonts

// UTF-8 decoding of one character at `i` (advanced past it); invalid bytes give U+FFFD and one
// byte.
char32_t NextChar(std::string_view s, size_t& i);

}  // namespace platform::html

PLATFORM_PUBLIC_END
