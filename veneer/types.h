// Records shared by the skin lookups, the drawing helpers and the controls of the library.
#pragma once

#include <cstring>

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
