/*
 * Fills the square first, then sets the bold white character over it, centred at half of `size`
 * each way.
 */
#include "tools/skingen/logo_tile.h"

#include "tools/skingen/product_palette.h"

namespace skingen {

void DrawLogoTile(Canvas& c, double x, double y, double size, double glyphPx, const char* gbkGlyph, Argb colour) {
    c.FillRounded(x, y, size, size, 4, colour);
    c.TextCentred(gbkGlyph, "宋体", glyphPx, true, x + size / 2.0, y + size / 2.0, palette::kWhite);
}

}  // namespace skingen
