/*
 * Measuring, painting and scrolling arithmetic for controls that show rows of text. The row area
 * is the client area less border and scroll bar, and the number of rows that fit in it becomes the
 * page size for the scroll bar. The scroll helpers keep no state: the caller holds the top row,
 * and clamps it after a move.
 */
#include "platform/controls/list_drawing.h"

#include <algorithm>
#include <cstring>

#include "platform/base/codepage.h"
#include "platform/controls/scrollbar.h"
#include "platform/ui/wheel.h"


namespace platform::controls {

// The glyph is a stack of one-pixel strips, sized to a quarter of the box's shorter side but at
// least 2. In a 16 by 16 box size is 4, so an up arrow fills y 6 to 9 with strips 1, 3, 5 and 7
// pixels wide.
void FillArrow(HDC dc, const RECT& box, ArrowDir dir, HBRUSH brush) {
    const int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    const int size = std::max(std::min(box.right - box.left, box.bottom - box.top) / 4, 2);
    const bool vert = dir == ArrowDir::kUp || dir == ArrowDir::kDown;
    const bool towardLow = dir == ArrowDir::kUp || dir == ArrowDir::kLeft;
    for (int i = 0; i < size; ++i) {
        // Row i from the tip is 2i+1 pixels wide.
        const int at = towardLow ? -size / 2 + i : size / 2 - i;
        RECT row = vert ? RECT{cx - i, cy + at, cx + i + 1, cy + at + 1} : RECT{cx + at, cy - i, cx + at + 1, cy + i + 1};
        FillRect(dc, &row, brush);
    }
}

int FontLineHeight(HFONT font) {
    MeasureDc dc(font);
    TEXTMETRICA tm{};
    // 14 stands in when the metrics can't be read, so row heights built on this stay positive.
    return GetTextMetricsA(dc.get(), &tm) && tm.tmHeight > 0 ? tm.tmHeight : 14;
}

int TextWidth(HFONT font, const std::string& text) {
    MeasureDc dc(font);
    return TextWidth(dc.get(), text);
}

int TextWidth(HDC dc, const std::string& text) {
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int BorderWidth(HWND hwnd) { return (GetWindowLongPtrA(hwnd, GWL_STYLE) & WS_BORDER) ? 1 : 0; }

void DrawBorder(HWND hwnd, HDC dc, const RECT& client) {
    if (!BorderWidth(hwnd)) return;
    SolidBrush frame(RGB(122, 122, 122));
    FrameRect(dc, &client, frame);
}

RECT RowArea(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const int b = BorderWidth(hwnd);
    InflateRect(&rc, -b, -b);
    rc.right -= OwnScrollBarExtent(hwnd, SB_VERT);
    return rc;
}

int RowsIn(const RECT& area, int itemHeight) {
    // Only whole rows count: 100 pixels at 16 a row give 6.
    return std::max(1, static_cast<int>(area.bottom - area.top) / std::max(itemHeight, 1));
}

void SetRowScroll(HWND hwnd, int count, int page, int top, UINT extraMask) {
    // The range ends at count - 1 because the system lets the position reach max - page + 1: 20
    // rows with a page of 6 stop at 14, the last full page.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS | extraMask, 0, std::max(count - 1, 0),
                  static_cast<UINT>(page), top, 0};
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

bool ScrolledTop(WORD code, int thumb, int page, int bottom, int* top) {
    switch (code) {
        case SB_LINEUP: *top -= 1; return true;
        case SB_LINEDOWN: *top += 1; return true;
        case SB_PAGEUP: *top -= page; return true;
        case SB_PAGEDOWN: *top += page; return true;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: *top = thumb; return true;
        case SB_TOP: *top = 0; return true;
        case SB_BOTTOM: *top = bottom; return true;
        default: return false;
    }
}

// The wheel delta is signed, so the high word must go through short or a backward turn would read
// as a large positive one.
int WheelRows(WPARAM wParam) { return platform::ui::WheelLines(static_cast<short>(HIWORD(wParam))); }

void DrawRowText(HDC dc, const RECT& box, const std::string& text, HBRUSH fill, COLORREF color) {
    if (fill) FillRect(dc, &box, fill);
    SetTextColor(dc, color);
    RECT textRect = box;
    textRect.left += 2;
    // DT_NOPREFIX keeps an ampersand in the text as a character instead of an underline mark.
    DrawTextA(dc, text.c_str(), -1, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
}

}  // namespace platform::controls
