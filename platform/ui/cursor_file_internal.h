// Cursors loaded from .cur files: what a display backend needs to show one.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/wintypes.h"

namespace platform::ui::detail {

struct CursorImage {
    int width = 0;
    int height = 0;
    POINT hotspot{};
    std::vector<uint32_t> argb;  // straight (not premultiplied) 0xAARRGGBB, top row first
};

// Whether `cursor` is a loaded file cursor (its handle lies above the standard resource ids).
bool IsFileCursor(HCURSOR cursor);
// The image of a live file cursor; false for any other handle.
bool FileCursorImage(HCURSOR cursor, CursorImage* image);
// DestroyCursor's part: forgets a file cursor; false for any other handle.
bool ForgetFileCursor(HCURSOR cursor);
// A .cur file's first image (uncompressed DIB: 1, 4, 8, 24 or 32 bits a pixel, with its AND
// mask); false when the bytes are not such a file.
bool DecodeCursorFile(const std::vector<uint8_t>& bytes, CursorImage* image);

}  // namespace platform::ui::detail
