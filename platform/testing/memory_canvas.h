// Test fixture part: a memory DC with its own 32-bpp bitmap, and pixel probes that read the
// stored ARGB (premultiplied, alpha included).
#pragma once

#include <cstdint>

#include "platform/gfx/gdi.h"
#include "platform/testing/stored_pixels.h"

namespace platform::testing {

// Gives a test a bitmap to draw on through dc() and read back pixel by pixel. The constructor
// selects the bitmap and fills it, so drawing starts from a known colour. Argb's result can be
// compared with Opaque or split by A, R, G and B.
class MemoryCanvas {
public:
    MemoryCanvas(int width, int height, COLORREF fill)
        : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateCompatibleBitmap(dc_, width, height)) {
        old_ = SelectObject(dc_, bitmap_);
        Fill(fill);
    }
    ~MemoryCanvas() {
        // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    MemoryCanvas(const MemoryCanvas&) = delete;
    MemoryCanvas& operator=(const MemoryCanvas&) = delete;

    HDC dc() const { return dc_; }
    HBITMAP bitmap() const { return bitmap_; }

    void Fill(COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        // Larger than the bitmap up to 32768 pixels a side; the DC clips the rest.
        RECT all{0, 0, 1 << 15, 1 << 15};
        FillRect(dc_, &all, brush);
        DeleteObject(brush);
    }
    void Fill(const RECT& rect, COLORREF color) {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc_, &rect, brush);
        DeleteObject(brush);
    }

    // 0xAARRGGBB as stored.
    uint32_t Argb(int x, int y) const { return StoredArgb(bitmap_, x, y); }
    // RGB(0x12, 0x34, 0x56) gives 0xFF123456; at full alpha, premultiplying changes nothing.
    static uint32_t Opaque(COLORREF c) {
        return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }

private:
    // Declared before bitmap_, whose initializer uses it.
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
};

inline int Channel(uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }
inline int A(uint32_t argb) { return Channel(argb, 24); }
inline int R(uint32_t argb) { return Channel(argb, 16); }
inline int G(uint32_t argb) { return Channel(argb, 8); }
inline int B(uint32_t argb) { return Channel(argb, 0); }

}  // namespace platform::testing
