// Cursors from .cur files: decoding, refusal of what is not one, and showing one.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"

namespace {

// The cursor a file gives, or null.
HCURSOR Load(const platform::testing::ScopedTempFolder& folder, const std::vector<uint8_t>& bytes) {
    // The same name is used for each load and truncated, so no bytes of a longer earlier file
    // remain. The stream is a temporary that closes at the end of its statement, so the file is
    // complete before it is loaded.
    const std::string path = folder.Path() + "/c.cur";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return LoadCursorFromFileA(path.c_str());
}

// Appends the low `bytes` bytes of `v`, lowest first: 22 in four bytes becomes 16 00 00 00 in hex.
void Le(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A one-image cursor: `bits` 32 (pixels given, straight alpha) or 1 (black and white with the
// palette {black, white}; pixels' low bit), and the AND mask from `masked`.
std::vector<uint8_t> MakeCur(int w, int h, int bits, const std::vector<uint32_t>& px, const std::vector<bool>& masked,
                             int hotX, int hotY) {
    // Rows are padded to whole 4-byte units: 4 pixels of 32 bits take 16 bytes, 3 pixels of 1 bit
    // take 4.
    const int stride = ((w * bits + 31) / 32) * 4;
    const int maskStride = ((w + 31) / 32) * 4;
    const int palette = bits == 1 ? 8 : 0;
    std::vector<uint8_t> b;
    // The file header: reserved, type 2 for a cursor (1 would be an icon), and one image.
    Le(b, 0, 2), Le(b, 2, 2), Le(b, 1, 2);
    Le(b, w, 1), Le(b, h, 1), Le(b, 0, 1), Le(b, 0, 1), Le(b, hotX, 2), Le(b, hotY, 2);
    // Length and place of the image data. It starts at 22, after the 6-byte header and the 16-byte
    // entry; a 4 by 4 image of 32 bits has 40 + 0 + 64 + 16 = 120 bytes.
    Le(b, 40 + palette + stride * h + maskStride * h, 4), Le(b, 22, 4);
    // The height is doubled because it counts the colour rows and the mask rows together.
    Le(b, 40, 4), Le(b, w, 4), Le(b, h * 2, 4), Le(b, 1, 2), Le(b, bits, 2);
    for (int i = 0; i < 6; ++i) Le(b, 0, 4);
    if (bits == 1) Le(b, 0x000000, 4), Le(b, 0xFFFFFF, 4);
    // Both the colours and the mask are stored bottom row first.
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < w; ++x) {
            const uint32_t p = px[y * w + x];
            if (bits == 32) {
                for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<uint8_t>(p >> (8 * i));
            } else if (p & 1) {
                // The leftmost pixel is the highest bit: {0, 1, 1} gives 0x60.
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    for (int y = h - 1; y >= 0; --y) {
        std::vector<uint8_t> row(maskStride, 0);
        for (int x = 0; x < w; ++x)
            if (masked[y * w + x]) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

TEST(CursorFileTest, CursorFilesLoadAndWhatIsNotOneIsRefused) {
    // Offsets in the table follow this layout: directory entry at 6, bitmap header at 22, pixels
    // at 62. Byte 21 is the top byte of the data offset and 17 that of the length; 0x10 at 27
    // makes the width 0x1004, or 4100.
    const std::vector<uint8_t> good = MakeCur(4, 4, 32, std::vector<uint32_t>(16, 0xFF000000), std::vector<bool>(16), 0, 0);
    struct Case {
        const char* name;
        size_t at;  // byte changed (or the length cut to, for "cut")
        uint8_t value;
        bool cut;
    } cases[] = {
        {"icon, not cursor", 2, 1, false}, {"no images", 4, 0, false},   {"offset past the end", 21, 0x7F, false},
        {"length past the end", 17, 0x7F, false}, {"compressed", 22 + 16, 3, false}, {"16 bits", 22 + 14, 16, false},
        {"odd height", 22 + 8, 9, false}, {"huge width", 22 + 5, 0x10, false}, {"cut in the pixels", 70, 0, true},
        {"cut in the header", 30, 0, true},
    };
    platform::testing::ScopedTempFolder folder;
    HCURSOR loaded = Load(folder, good);
    // The unchanged file has to load, or the refusals below would prove nothing.
    EXPECT_NE(loaded, nullptr);
    DestroyCursor(loaded);
    // 1-bit with a palette and a mask loads too.
    loaded = Load(folder, MakeCur(3, 1, 1, {0, 1, 1}, {false, false, true}, 9, 9));
    // Its hot spot (9, 9) lies outside the 3 by 1 image, and the file is still accepted.
    EXPECT_NE(loaded, nullptr);
    DestroyCursor(loaded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps one change from hiding another.
        std::vector<uint8_t> bytes = good;
        if (c.cut)
            bytes.resize(c.at);
        else
            bytes[c.at] = c.value;
        EXPECT_EQ(Load(folder, bytes), nullptr);
    }
}

TEST(CursorFileTest, ALoadedCursorIsShownAndDestroyed) {
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    const std::string path = folder.Path() + "/c.cur";
    const auto bytes = MakeCur(2, 2, 32, std::vector<uint32_t>(4, 0xFF000000), std::vector<bool>(4), 0, 0);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    EXPECT_EQ(LoadCursorFromFileA((folder.Path() + "/missing.cur").c_str()), nullptr);
    HCURSOR cursor = LoadCursorFromFileA(path.c_str());
    ASSERT_NE(cursor, nullptr);
    HCURSOR second = LoadCursorFromFileA(path.c_str());
    // Loading one file twice gives two separate cursors, each to be destroyed by itself.
    EXPECT_NE(second, cursor);
    SetCursor(cursor);
    EXPECT_EQ(platform::ui::headless::CursorShape(), reinterpret_cast<LPCSTR>(cursor));
    // The arrow is put up first, so the cursor is no longer the one shown when it is destroyed.
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(DestroyCursor(cursor));  // gone; the other one stays
    EXPECT_TRUE(DestroyCursor(second));
}

}  // namespace
