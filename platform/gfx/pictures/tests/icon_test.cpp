/*
 * Exercises icons from creation to destruction: loading from picture files, drawing onto a memory
 * canvas, and sharing by number. The pictures have two tones, an opaque left half and a half
 * transparent right half, so a single pixel from each side shows both placement and blending.
 * Files are made in temporary folders, while registered icons go into a table that lasts as long
 * as the process.
 */
#include "platform/gfx/pictures/icon_files.h"

#include <gtest/gtest.h>

#include "platform/testing/icon_pictures.h"
#include "platform/testing/memory_canvas.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::kIconLeft;
using platform::testing::kIconRight;
using platform::testing::MemoryCanvas;

// Blue at alpha 0x80 over white.
constexpr uint32_t kHalfBlueOnWhite = 0xFF7F7FFF;

// Compares the four channels separately and allows a difference of 1 in each, because alpha
// arithmetic rounds: 0xFF8080FF passes for 0xFF7F7FFF.
bool Near(uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16, 24})
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
    return true;
}

TEST(Icons, APictureFileBecomesAnIconWithItsPixels) {
    platform::testing::ScopedTempFolder dir;
    const std::string path = dir.Path() + "/icon.png";
    ASSERT_TRUE(platform::testing::SaveTwoTonePng(path, 4, 2));

    HICON icon = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(icon, nullptr);
    int w = 0, h = 0;
    std::vector<uint32_t> argb;
    ASSERT_TRUE(platform::gfx::IconPixels(icon, &w, &h, &argb));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    ASSERT_EQ(argb.size(), 8u);
    EXPECT_EQ(argb[0], kIconLeft);
    // Index 7 is the last pixel of the 4x2 picture, row 1 and column 3, so it lies in the half
    // transparent half, where rounding can shift a channel.
    EXPECT_TRUE(Near(argb[7], kIconRight)) << std::hex << argb[7];

    HICON scaled = static_cast<HICON>(LoadImageA(nullptr, path.c_str(), IMAGE_ICON, 16, 8, LR_LOADFROMFILE));
    ASSERT_TRUE(platform::gfx::IconPixels(scaled, &w, &h, nullptr));
    EXPECT_EQ(w, 16);
    EXPECT_EQ(h, 8);

    EXPECT_TRUE(DestroyIcon(icon));
    // A destroyed handle has to be recognised as dead, so the second call reports failure.
    EXPECT_FALSE(DestroyIcon(icon));
    EXPECT_FALSE(platform::gfx::IsIcon(icon));
    EXPECT_TRUE(DestroyIcon(scaled));
}

// Each case departs from a working call in one respect, so a null result points to that check. The
// last two use the good picture, which leaves only the type or the flags as the reason.
TEST(Icons, LoadImageRefusesWhatItCannotMakeAnIconOf) {
    platform::testing::ScopedTempFolder dir;
    const std::string png = dir.Path() + "/icon.png";
    ASSERT_TRUE(platform::testing::SaveTwoTonePng(png, 4, 2));
    const std::string missing = dir.Path() + "/missing.png";
    const std::string notPicture = dir.Path() + "/text.png";
    FILE* f = std::fopen(notPicture.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // These bytes match no known signature, so the decoder choice ends at Unknown despite the .png
    // name.
    std::fputs("not a picture", f);
    std::fclose(f);
    struct Case {
        const char* what;
        const std::string* path;
        UINT type;
        UINT flags;
    } cases[] = {
        {"missing file", &missing, IMAGE_ICON, LR_LOADFROMFILE},
        {"not a picture", &notPicture, IMAGE_ICON, LR_LOADFROMFILE},
        {"a bitmap asked for", &png, IMAGE_BITMAP, LR_LOADFROMFILE},
        {"not from a file", &png, IMAGE_ICON, LR_DEFAULTCOLOR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadImageA(nullptr, c.path->c_str(), c.type, 0, 0, c.flags), nullptr) << c.what;
    // The number 265 fits in 16 bits, so it must be refused before it is followed as a string
    // pointer.
    EXPECT_EQ(LoadImageA(nullptr, MAKEINTRESOURCEA(265), IMAGE_ICON, 0, 0, LR_LOADFROMFILE), nullptr);
}

TEST(Icons, DrawIconBlendsTheIconAtItsPlaceAndSize) {
    HICON icon = platform::testing::TwoToneIcon(4, 2);
    ASSERT_NE(icon, nullptr);
    struct Case {
        const char* what;
        int cx, cy;  // 0: DrawIcon
        // With the icon placed at (2, 1), its own 4x2 size covers x 2 to 5 and y 1 to 2, so (5, 2)
        // is its last pixel and (6, 1) is just past it. Stretched to 8x4 it reaches x 9 and y 4,
        // which moves those points to (9, 4) and (10, 1).
        POINT opaque, half, outside;
    } cases[] = {
        {"own size", 0, 0, {2, 1}, {5, 2}, {6, 1}},
        {"stretched", 8, 4, {2, 1}, {9, 4}, {10, 1}},
    };
    for (const Case& c : cases) {
        MemoryCanvas canvas(16, 8, RGB(255, 255, 255));
        const BOOL drawn = c.cx ? DrawIconEx(canvas.dc(), 2, 1, icon, c.cx, c.cy, 0, nullptr, DI_NORMAL)
                                : DrawIcon(canvas.dc(), 2, 1, icon);
        ASSERT_TRUE(drawn) << c.what;
        EXPECT_EQ(canvas.Argb(c.opaque.x, c.opaque.y), kIconLeft) << c.what;
        EXPECT_TRUE(Near(canvas.Argb(c.half.x, c.half.y), kHalfBlueOnWhite)) << c.what << std::hex << " "
                                                                            << canvas.Argb(c.half.x, c.half.y);
        EXPECT_EQ(canvas.Argb(c.outside.x, c.outside.y), 0xFFFFFFFFu) << c.what;
        // One pixel left of the icon's edge, so drawing that starts too early shows up.
        EXPECT_EQ(canvas.Argb(1, 1), 0xFFFFFFFFu) << c.what;
    }
    {
        // A brush fills under the icon: the half transparent pixels show it.
        MemoryCanvas canvas(16, 8, RGB(255, 255, 255));
        HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
        ASSERT_TRUE(DrawIconEx(canvas.dc(), 0, 0, icon, 0, 0, 0, black, DI_NORMAL));
        // Blue at alpha 0x80 over black keeps 255 * 128 / 255 = 128, which is 0x80 in the blue
        // channel.
        EXPECT_TRUE(Near(canvas.Argb(3, 0), 0xFF000080)) << std::hex << canvas.Argb(3, 0);
        DeleteObject(black);
    }
    ASSERT_TRUE(DestroyIcon(icon));
    MemoryCanvas canvas(16, 8, RGB(255, 255, 255));
    // Drawing with a destroyed handle must fail and leave the canvas white.
    EXPECT_FALSE(DrawIcon(canvas.dc(), 0, 0, icon));
    EXPECT_EQ(canvas.Argb(0, 0), 0xFFFFFFFFu);
}

TEST(Icons, ANumberedIconIsLoadedOnceAndShared) {
    platform::testing::ScopedTempFolder dir;
    const std::string path = dir.Path() + "/app.png";
    ASSERT_TRUE(platform::testing::SaveTwoTonePng(path, 32, 32));
    int anchor = 0;
    // The address of a local serves as a module handle that no other live object shares, which
    // keeps this entry apart from others in the process-wide table.
    auto module = reinterpret_cast<HINSTANCE>(&anchor);
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(265)), nullptr);

    platform::gfx::RegisterIconResource(265, path, module);
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(265));
    ASSERT_NE(icon, nullptr);
    // The same handle again shows that the second call used the cached icon.
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(265)), icon);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(265)), nullptr);  // another module's number
    // A real string pointer has bits above the low 16, so it is taken as a name and refused.
    EXPECT_EQ(LoadIconA(module, "APPICON"), nullptr);
    // Shared icons refuse destruction, and the pixel read below confirms that the handle still
    // works afterwards.
    EXPECT_FALSE(DestroyIcon(icon));
    int w = 0;
    EXPECT_TRUE(platform::gfx::IconPixels(icon, &w, nullptr, nullptr));
    EXPECT_EQ(w, 32);
}

}  // namespace
