// A 32-bit top-down DIB section for tests and benches that paint or read pixels directly.
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/gfx/gdi.h"
#include "platform/ui/clipboard.h"

namespace platform::testing {

// `width` x `height` pixels, rows top first; `pixels` (optional) receives the first pixel.
inline HBITMAP NewDib32(HDC dc, int width, int height, uint32_t** pixels = nullptr) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (pixels) *pixels = static_cast<uint32_t*>(bits);
    return dib;
}

// A `width` x `height` picture of one colour put alone on the clipboard as CF_BITMAP, as the
// screenshot tool copies one. False when it could not be made or put there.
inline bool CopySolidPicture(int width, int height, uint32_t argb) {
    uint32_t* bits = nullptr;
    HBITMAP picture = NewDib32(nullptr, width, height, &bits);
    if (!picture) return false;
    std::fill(bits, bits + width * height, argb);
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    const bool put = SetClipboardData(CF_BITMAP, picture) != nullptr;
    CloseClipboard();
    return put;
}

}  // namespace platform::testing
