// LoadCursorFromFileA: .cur files of the skins. Handles are serial numbers above every
// resource id, never reused, so a backend's cache keyed by handle never shows a freed cursor's
// successor wrongly.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/ui/cursor_file_internal.h"
#include "platform/ui/input.h"

namespace platform::ui::detail {
namespace {

// Turns .cur files into decoded images that a display backend can fetch by handle.
// LoadCursorFromFileA reads the file and has DecodeCursorFile check and convert it before the
// table is locked, so a bad file uses up no handle. The image then stays in one process-wide table
// until ForgetFileCursor erases it, and FileCursorImage hands out copies. One mutex guards both
// the handle counter and the map.
constexpr uintptr_t kFirstFileCursor = 0x10000000;
constexpr int kMaxSide = 256;

}  // namespace

// A cursor file is a few kilobytes; anything far larger is not one.
constexpr int64_t kMaxFileBytes = 1 << 20;

namespace {

struct Cursors {
    std::mutex lock;
    uintptr_t next = kFirstFileCursor;
    std::map<uintptr_t, std::shared_ptr<const CursorImage>> images;
};

Cursors& Table() {
    static Cursors* table = new Cursors;  // cursors may be looked up while statics go away
    return *table;
}

// Bounds are the caller's duty: at + 3 must lie inside b. The top byte is widened before its shift
// because 0x80 << 24 does not fit an int.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

}  // namespace

// Tests only the number's range, so a forgotten cursor still passes; FileCursorImage tells whether
// it is live.
bool IsFileCursor(HCURSOR cursor) { return reinterpret_cast<uintptr_t>(cursor) >= kFirstFileCursor; }

bool FileCursorImage(HCURSOR cursor, CursorImage* image) {
    auto& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    auto found = table.images.find(reinterpret_cast<uintptr_t>(cursor));
    if (found == table.images.end()) return false;
    if (image) *image = *found->second;
    return true;
}

bool DecodeCursorFile(const std::vector<uint8_t>& b, CursorImage* image) {
    // ICONDIR (reserved 0, type 2, count) and the first ICONDIRENTRY.
    if (b.size() < 6 + 16 || Le16(b, 0) != 0 || Le16(b, 2) != 2 || Le16(b, 4) == 0) return false;
    const POINT hotspot{Le16(b, 10), Le16(b, 12)};
    const uint32_t length = Le32(b, 14);
    const uint32_t offset = Le32(b, 18);
    // The offset is checked first so that the subtraction cannot wrap; a length of at least 40
    // keeps the fixed header reads below in bounds.
    if (offset > b.size() || length > b.size() - offset || length < 40) return false;
    // BITMAPINFOHEADER; the height counts the colour rows and the mask rows.
    const size_t at = offset;
    const uint32_t headerSize = Le32(b, at);
    const auto width = static_cast<int32_t>(Le32(b, at + 4));
    const auto doubled = static_cast<int32_t>(Le32(b, at + 8));
    const int bits = Le16(b, at + 14);
    const uint32_t compression = Le32(b, at + 16);
    if (headerSize < 40 || headerSize > length || compression != 0) return false;
    // The stored height must be even, half for each part: 64 means 32 rows. Negative (top-down)
    // heights are refused.
    if (width <= 0 || width > kMaxSide || doubled <= 0 || doubled % 2 || doubled / 2 > kMaxSide) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return false;
    const int height = doubled / 2;
    // A count of zero or one too large is taken as a full palette: 256 entries at 8 bits.
    uint32_t colours = bits <= 8 ? Le32(b, at + 32) : 0;
    if (bits <= 8 && (colours == 0 || colours > (1u << bits))) colours = 1u << bits;
    const size_t palette = at + headerSize;
    const size_t pixels = palette + size_t{colours} * 4;
    // Rows are padded to four bytes: 17 pixels at 24 bits are 51 bytes, stored as 52.
    const size_t stride = ((static_cast<size_t>(width) * bits + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(width) + 31) / 32) * 4;
    const size_t end = offset + length;
    if (pixels > end || stride * height > end - pixels) return false;
    const size_t mask = pixels + stride * height;
    // A mask that is cut short is not read at all; without alpha, every pixel then becomes opaque.
    const bool hasMask = maskStride * height <= end - mask;

    CursorImage out;
    out.width = width;
    out.height = height;
    out.hotspot = POINT{std::min<LONG>(hotspot.x, width - 1), std::min<LONG>(hotspot.y, height - 1)};
    out.argb.resize(static_cast<size_t>(width) * height);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        const size_t row = pixels + stride * (height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            uint32_t argb = 0;
            if (bits == 32) {
                argb = Le32(b, row + x * 4);
                // One nonzero alpha byte anywhere makes the file's alpha count for the whole
                // image, and the mask goes unused.
                anyAlpha |= (argb >> 24) != 0;
            } else if (bits == 24) {
                argb = b[row + x * 3] | b[row + x * 3 + 1] << 8 | b[row + x * 3 + 2] << 16;
            } else {
                const size_t bit = static_cast<size_t>(x) * bits;
                // The leftmost pixel sits in the high bits: at 4 bits, x = 3 gives bit 12, so byte
                // 1 shifted by 0, its low half.
                const int index = (b[row + bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
                // An index past the palette stays black. The entry's fourth byte is dropped, as it
                // is not alpha.
                if (static_cast<uint32_t>(index) < colours) argb = Le32(b, palette + index * 4) & 0xFFFFFF;
            }
            out.argb[static_cast<size_t>(y) * width + x] = argb;
        }
    }
    // Without per-pixel alpha the AND mask decides: a set bit is transparent.
    if (!anyAlpha) {
        for (int y = 0; y < height; ++y) {
            const size_t row = mask + maskStride * (height - 1 - y);
            for (int x = 0; x < width; ++x) {
                const bool transparent = hasMask && (b[row + x / 8] >> (7 - x % 8)) & 1;
                uint32_t& px = out.argb[static_cast<size_t>(y) * width + x];
                px = transparent ? 0 : (px | 0xFF000000u);
            }
        }
    }
    // Written only on success, so a refused file leaves the caller's image as it was.
    if (image) *image = std::move(out);
    return true;
}

}  // namespace platform::ui::detail

HCURSOR LoadCursorFromFileA(LPCSTR fileName) {
    using namespace platform::ui::detail;
    std::vector<uint8_t> bytes;
    auto image = std::make_shared<CursorImage>();
    if (!fileName || !platform::ReadWholeFile(platform::ToNativePath(fileName), bytes, kMaxFileBytes) ||
        !DecodeCursorFile(bytes, image.get())) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    // Taken under the lock, so two loads cannot get the same number.
    const uintptr_t handle = table.next++;
    table.images[handle] = std::move(image);
    return reinterpret_cast<HCURSOR>(handle);
}

namespace platform::ui::detail {

// DestroyCursor's part for file cursors.
bool ForgetFileCursor(HCURSOR cursor) {
    auto& table = Table();
    std::lock_guard<std::mutex> hold(table.lock);
    return table.images.erase(reinterpret_cast<uintptr_t>(cursor)) > 0;
}

}  // namespace platform::ui::detail
