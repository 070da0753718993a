// Helpers the list box, combo box, tree view, scroll bar and spin button share: a brush
// that frees itself, arrow glyphs, text height of a font, case-blind comparisons of GBK text.
#pragma once

#include <string>

#include "platform/base/codepage.h"
#include "platform/base/export.h"
#include "platform/base/text_case.h"
#include "platform/controls/control_base.h"

PLATFORM_PUBLIC_BEGIN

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
// Width of `text` in `font`, or in the font selected into `dc` (for measuring many texts).
int TextWidth(HFONT font, const std::string& text);
int TextWidth(HDC dc, const std::string& text);
// Line height of `font` (null: the default control font) in pixels.
int FontLineHeight(HFONT font);
// The width of the line WS_BORDER draws round a list: 1 or 0.
int BorderWidth(HWND hwnd);
// That line, round `client`, when the style asks for it.
void DrawBorder(HWND hwnd, HDC dc, const RECT& client);
// The client area inside a WS_BORDER line and left of the control's own vertical bar: where a
// list's rows go.
RECT RowArea(HWND hwnd);
// Rows of `itemHeight` pixels that fit in `area`; at least one.
int RowsIn(const RECT& area, int itemHeight);
// Publishes a vertical range of `count` rows with `page` of them shown from `top`; `extraMask`
// adds flags such as SIF_DISABLENOSCROLL.
void SetRowScroll(HWND hwnd, int count, int page, int top, UINT extraMask = 0);
// The first shown row after a WM_VSCROLL `code` (bottom: the row SB_BOTTOM goes to, before the
// caller clamps); false for codes that do not move it.
bool ScrolledTop(WORD code, int thumb, int page, int bottom, int* top);
// Rows a WM_MOUSEWHEEL moves: three a notch, positive towards the end.
int WheelRows(WPARAM wParam);
// A row's text, 2 pixels in and centred in `box`; `fill`, when given, paints the box first.
void DrawRowText(HDC dc, const RECT& box, const std::string& text, HBRUSH fill, COLORREF color);
using platform::CompareNoCase;
using platform::EqualsNoCase;
using platform::GbkCutLength;
using platform::StartsWithNoCase;

}  // namespace platform::controls

PLATFORM_PUBLIC_END
