// Helpers the list box, combo box, tree view, scroll bar and spin button share: a brush
// that frees itself, arrow glyphs, text height of a font, case-blind comparisons of GBK text.
#pragma once

#include <string>

#include "platform/controls/control_base.h"

namespace platform::controls {

class SolidBrush {
public:
    explicit SolidBrush(COLORREF color) : brush_(CreateSolidBrush(color)) {}
    ~SolidBrush() { DeleteObject(brush_); }
    SolidBrush(const SolidBrush&) = delete;
    SolidBrush& operator=(const SolidBrush&) = delete;
    operator HBRUSH() const { return brush_; }

private:
    HBRUSH brush_;
};

enum class ArrowDir { kUp, kDown, kLeft, kRight };
// A filled triangle centred in `box`.
void FillArrow(HDC dc, const RECT& box, ArrowDir dir, HBRUSH brush);
// Width of `text` in `font`.
int TextWidth(HFONT font, const std::string& text);
// Line height of `font` (null: the default control font) in pixels.
int FontLineHeight(HFONT font);
// ASCII letters compared without case; other bytes (GBK) as they are. The second byte of a
// double-byte character is never folded (it may fall in 'A'..'z'), and a prefix that ends
// inside a character of `text` does not match.
bool StartsWithNoCase(const std::string& text, const char* prefix);
bool EqualsNoCase(const std::string& a, const char* b);
int CompareNoCase(const std::string& a, const std::string& b);
// The longest length up to `max` bytes that does not cut a double-byte character of `text`.
size_t GbkCutLength(const std::string& text, size_t max);

}  // namespace platform::controls
