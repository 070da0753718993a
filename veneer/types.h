// Records shared by the skin lookups, the drawing helpers and the controls of the library.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/base/geometry.h"
#include "platform/base/wintypes.h"

// How a skinned dialog behaves as a whole; each flag is 1 (on) or 0 (off), named after the
// element of the "dialog" section of a layout file that it is read from.
struct tagTDLG_TYPE {
    int shadow = 0;
    int resize = 0;
    int round = 0;
    int move = 0;
    int frame = 0;
    int child = 0;
};

namespace veneer {

// The font of a caption or measured text. 1052 bytes: callers check the size before copying.
struct TFont {
    int size = 0;          // points
    int bold = 0;
    int italic = 0;
    int underline = 0;
    COLORREF color = 0;    // red in the low byte
    char face[1024] = {};  // code page 936
    int antialias = 0;
    int shadow = 0;
};
static_assert(sizeof(TFont) == 1052, "TFont is handed over by size");

// A TFont kept by its real size: the face as long as it is. Every skinned control keeps its
// caption's font, and a long list holds thousands of controls: the fixed record would be a
// kilobyte each. Converts to and from the record both ways.
struct TFontValue {
    int size = 0;
    int bold = 0;
    int italic = 0;
    int underline = 0;
    COLORREF color = 0;
    std::string face;  // code page 936
    int antialias = 0;
    int shadow = 0;

    TFontValue() = default;
    TFontValue(const TFont& font) { *this = font; }  // NOLINT: stands for the record
    TFontValue& operator=(const TFont& font) {
        size = font.size;
        bold = font.bold;
        italic = font.italic;
        underline = font.underline;
        color = font.color;
        face.assign(font.face, strnlen(font.face, sizeof font.face));
        antialias = font.antialias;
        shadow = font.shadow;
        return *this;
    }
    operator TFont() const {  // NOLINT: stands for the record
        TFont font;
        font.size = size;
        font.bold = bold;
        font.italic = italic;
        font.underline = underline;
        font.color = color;
        std::memcpy(font.face, face.data(), std::min(face.size(), sizeof font.face - 1));
        font.antialias = antialias;
        font.shadow = shadow;
        return font;
    }
    bool operator==(const TFontValue& other) const = default;
};

// The suite's own face, 宋体, at `size` points in `color`.
inline TFont SongFont(int size, COLORREF color = 0, bool bold = false) {
    TFont font;
    font.size = size;
    font.color = color;
    font.bold = bold ? 1 : 0;
    std::strcpy(font.face, "宋体");
    return font;
}

}  // namespace veneer

// Sizes and points of the lookups are the platform's SIZE/CSize and POINT/CPoint
// (platform/base/geometry.h); CSize* and CPoint* convert to the SIZE* and POINT* the lookups take.
