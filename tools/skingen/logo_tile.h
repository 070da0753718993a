// A logo tile: one white character on a rounded square of a colour. The bars' logos and the
// stand-in service's application icons are drawn by it, so an application's icon reads like
// the tiles of the main window.
#pragma once

#include "tools/skingen/canvas.h"

namespace skingen {

// The square is `size` pixels at (x, y); `gbkGlyph` is one character in code page 936,
// `glyphPx` pixels high, bold, centred on the square.
void DrawLogoTile(Canvas& c, double x, double y, double size, double glyphPx, const char* gbkGlyph, Argb colour);

}  // namespace skingen
