// Device contexts, bitmaps and blits, probed pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/surface.h"
#include "platform/testing/memory_canvas.h"

using platform::testing::A;
using platform::testing::B;
using platform::testing::G;
using platform::testing::MemoryCanvas;
using platform::testing::R;

namespace {

// The second field, the blend flags, has to be zero. A format of 0 ignores source alpha, and
// AC_SRC_ALPHA uses it.
constexpr BLENDFUNCTION Blend(BYTE constant, BYTE format) { return {AC_SRC_OVER, 0, constant, format}; }

// A 32-bpp DIB section selected into its own memory DC.
struct DibCanvas {
    DibCanvas(int w, int h, bool topDown) {
        BITMAPINFO info{};
        // In a BITMAPINFOHEADER a negative height asks for top-down rows; a positive one puts the
        // bottom image row first in memory.
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, topDown ? -h : h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~DibCanvas() {
        // The order matters: DeleteObject refuses a bitmap that is still selected, so the old one
        // goes back in first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    // Points into the section's own memory, so it is valid only while the bitmap lives and is
    // never freed here.
    uint32_t* bits = nullptr;
};

// Allows one step of difference per channel, since blending may round either way.
void ExpectNear(uint32_t argb, int a, int r, int g, int b) {
    EXPECT_NEAR(A(argb), a, 1);
    EXPECT_NEAR(R(argb), r, 1);
    EXPECT_NEAR(G(argb), g, 1);
    EXPECT_NEAR(B(argb), b, 1);
}

TEST(GdiAlphaBlend, ConstantAlphaMixesOpaqueSourceOverDestination) {
    MemoryCanvas dst(8, 8, RGB(0, 0, 255));
    MemoryCanvas src(8, 8, RGB(255, 0, 0));
    ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 8, 8, src.dc(), 0, 0, 8, 8, Blend(120, 0)));
    // Red is 255 * 120 / 255 = 120, and the blue left over is 255 * 135 / 255 = 135.
    ExpectNear(dst.Argb(3, 3), 255, 120, 0, 135);
}

TEST(GdiAlphaBlend, PerPixelAlphaIsPremultipliedAndScaledByConstantAlpha) {
    DibCanvas src(2, 1, true);
    src.bits[0] = 0x80800000;  // red at alpha 128, premultiplied
    src.bits[1] = 0x00000000;  // fully transparent
    // dst = src * k + dst * (1 - srcA * k), k = constant / 255, over white
    for (BYTE constant : {BYTE{255}, BYTE{120}}) {
        MemoryCanvas dst(2, 1, RGB(255, 255, 255));
        double k = constant / 255.0;
        // At constant 255 this is 255 - 128 = 127, and red comes to 128 + 127 = 255. At 120, k is
        // about 0.47: the source gives 60, keep is 195, and red is 255 again. The cap at 255
        // covers both terms rounding up.
        int keep = static_cast<int>(255 * (1 - 128 / 255.0 * k) + 0.5);
        ASSERT_TRUE(AlphaBlend(dst.dc(), 0, 0, 2, 1, src.dc, 0, 0, 2, 1, Blend(constant, AC_SRC_ALPHA)));
        ExpectNear(dst.Argb(0, 0), 255, std::min(255, static_cast<int>(128 * k + 0.5) + keep), keep, keep);
        EXPECT_EQ(dst.Argb(1, 0), 0xFFFFFFFFu) << "transparent source pixels leave the destination";
    }
}

TEST(GdiAlphaBlend, StretchesWhenSizesDiffer) {
    MemoryCanvas src(2, 2, RGB(0, 255, 0));
    MemoryCanvas dst(8, 8, RGB(0, 0, 0));
    // The 2 by 2 source is spread over pixels 2 to 5 each way, so (5, 5) is the last one inside
    // and (6, 6) the first one outside.
    ASSERT_TRUE(AlphaBlend(dst.dc(), 2, 2, 4, 4, src.dc(), 0, 0, 2, 2, Blend(255, 0)));
    EXPECT_EQ(dst.Argb(2, 2), 0xFF00FF00u);
    EXPECT_EQ(dst.Argb(5, 5), 0xFF00FF00u);
    EXPECT_EQ(dst.Argb(6, 6), 0xFF000000u);
    EXPECT_EQ(dst.Argb(1, 1), 0xFF000000u);
}

TEST(GdiAlphaBlend, RefusesBadArguments) {
    MemoryCanvas src(4, 4, RGB(255, 0, 0));
    MemoryCanvas dst(4, 4, RGB(0, 0, 0));
    struct Case {
        const char* what;
        int cx, cy, xs, ys, cxs, cys;
        BLENDFUNCTION blend;
    };
    const Case cases[] = {
        {"negative width", -2, 2, 0, 0, 2, 2, Blend(255, 0)},
        {"negative source height", 2, 2, 0, 0, 2, -2, Blend(255, 0)},
        {"source past the right edge", 2, 2, 3, 0, 2, 2, Blend(255, 0)},
        {"source above the bitmap", 2, 2, 0, -1, 2, 2, Blend(255, 0)},
        {"unknown blend op", 2, 2, 0, 0, 2, 2, {1, 0, 255, 0}},
    };
    // Each case spoils one argument. Besides the FALSE result, the destination must still be
    // black, so a refusal may not draw part of the blend first. The third case reads columns 3 and
    // 4 of a bitmap whose last column is 3.
    for (const Case& c : cases) {
        EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, c.cx, c.cy, src.dc(), c.xs, c.ys, c.cxs, c.cys, c.blend)) << c.what;
        EXPECT_EQ(dst.Argb(0, 0), 0xFF000000u) << c.what;
    }
    // No source DC at all is refused as well.
    EXPECT_FALSE(AlphaBlend(dst.dc(), 0, 0, 2, 2, nullptr, 0, 0, 2, 2, Blend(255, 0)));
}

TEST(GdiStretchBlt, NearestAndHalftoneDoubling) {
    MemoryCanvas src(2, 1, RGB(255, 0, 0));
    // The source is now one red pixel followed by one blue.
    src.Fill(RECT{1, 0, 2, 1}, RGB(0, 0, 255));

    MemoryCanvas nearest(4, 1, RGB(0, 0, 0));
    // This mode picks a single source pixel for each destination pixel, so the halves stay pure: 0
    // and 1 are red, 2 and 3 are blue.
    SetStretchBltMode(nearest.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(nearest.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(nearest.Argb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(nearest.Argb(1, 0), 0xFFFF0000u);
    EXPECT_EQ(nearest.Argb(2, 0), 0xFF0000FFu);
    EXPECT_EQ(nearest.Argb(3, 0), 0xFF0000FFu);

    MemoryCanvas smooth(4, 1, RGB(0, 0, 0));
    SetStretchBltMode(smooth.dc(), HALFTONE);
    ASSERT_TRUE(StretchBlt(smooth.dc(), 0, 0, 4, 1, src.dc(), 0, 0, 2, 1, SRCCOPY));
    EXPECT_EQ(smooth.Argb(0, 0), 0xFFFF0000u) << "edges are padded, not faded";
    // The centre of pixel 1 falls at source x 0.75, nearer to red's centre at 0.5 than to blue's
    // at 1.5. Both colours must show with red ahead; the exact mix is left open.
    uint32_t inner = smooth.Argb(1, 0);
    EXPECT_GT(R(inner), B(inner));
    EXPECT_GT(B(inner), 0);
    EXPECT_EQ(A(inner), 255);
}

TEST(GdiBitBlt, CopiesOnlyInsideTheClipRegion) {
    MemoryCanvas src(10, 10, RGB(255, 0, 0));
    MemoryCanvas dst(10, 10, RGB(255, 255, 255));
    HRGN clip = CreateRectRgn(2, 2, 6, 6);
    EXPECT_EQ(SelectClipRgn(dst.dc(), clip), SIMPLEREGION);
    // Cutting pixel (3, 3) out of the square leaves a region that one rectangle can't describe,
    // hence the change from SIMPLEREGION.
    EXPECT_EQ(ExcludeClipRect(dst.dc(), 3, 3, 4, 4), COMPLEXREGION);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 10, 10, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Argb(2, 2), 0xFFFF0000u);
    EXPECT_EQ(dst.Argb(5, 5), 0xFFFF0000u);
    EXPECT_EQ(dst.Argb(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Argb(6, 6), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Argb(1, 4), 0xFFFFFFFFu);
    RECT box;
    // The box is the bounds of the clip, so the hole doesn't change it; only the return value
    // tells of it.
    EXPECT_EQ(GetClipBox(dst.dc(), &box), COMPLEXREGION);
    EXPECT_EQ(box.left, 2);
    EXPECT_EQ(box.bottom, 6);
    // The DC took a copy: the region is the caller's to delete.
    EXPECT_TRUE(DeleteObject(clip));
    // A null region removes the clip, so the same blit now reaches the far corner.
    SelectClipRgn(dst.dc(), nullptr);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 10, 10, src.dc(), 0, 0, SRCCOPY));
    EXPECT_EQ(dst.Argb(9, 9), 0xFFFF0000u);
}

TEST(GdiBitBlt, OverlappingCopyWithinOneBitmap) {
    MemoryCanvas c(6, 1, RGB(0, 0, 0));
    // Gives each pixel its own red value, 0, 40, 80 and so on up to 200, so that a wrong source
    // pixel shows.
    for (int x = 0; x < 6; ++x) SetPixel(c.dc(), x, 0, RGB(x * 40, 0, 0));
    // Source and destination overlap by four pixels. A plain copy from left to right would read
    // pixels it had just written and smear the first value, 0, over the whole row.
    ASSERT_TRUE(BitBlt(c.dc(), 1, 0, 5, 1, c.dc(), 0, 0, SRCCOPY));
    for (int x = 1; x < 6; ++x) EXPECT_EQ(R(c.Argb(x, 0)), (x - 1) * 40) << x;
}

TEST(GdiBitBlt, RasterOperations) {
    struct Case {
        DWORD rop;
        uint32_t expected;
    };
    // Source 0x0F0F0F... over destination 0x3C3C3C..., results opaque.
    const Case cases[] = {
        {SRCAND, 0xFF0C0C0C}, {SRCPAINT, 0xFF3F3F3F}, {SRCINVERT, 0xFF333333},
        {NOTSRCCOPY, 0xFFF0F0F0}, {DSTINVERT, 0xFFC3C3C3}, {BLACKNESS, 0xFF000000},
        {WHITENESS, 0xFFFFFFFF},
    };
    MemoryCanvas src(2, 2, RGB(0x0F, 0x0F, 0x0F));
    for (const Case& c : cases) {
        // A fresh destination for each operation, as the one before would have overwritten it.
        // Byte by byte, 0F & 3C = 0C, 0F | 3C = 3F, 0F ^ 3C = 33, ~0F = F0 and ~3C = C3. Alpha
        // must stay FF even where the colours are inverted.
        MemoryCanvas dst(2, 2, RGB(0x3C, 0x3C, 0x3C));
        ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 2, src.dc(), 0, 0, c.rop));
        EXPECT_EQ(dst.Argb(1, 1), c.expected) << std::hex << c.rop;
    }
}

TEST(GdiTransparentBlt, SkipsTheKeyColour) {
    MemoryCanvas src(2, 1, RGB(255, 0, 255));
    SetPixel(src.dc(), 1, 0, RGB(0, 128, 0));
    MemoryCanvas dst(2, 1, RGB(10, 20, 30));
    // The last argument is the key: pixel 0 of the source matches it and leaves the destination
    // alone, while pixel 1 differs and is copied.
    ASSERT_TRUE(TransparentBlt(dst.dc(), 0, 0, 2, 1, src.dc(), 0, 0, 2, 1, RGB(255, 0, 255)));
    EXPECT_EQ(dst.Argb(0, 0), MemoryCanvas::Opaque(RGB(10, 20, 30)));
    EXPECT_EQ(dst.Argb(1, 0), MemoryCanvas::Opaque(RGB(0, 128, 0)));
}

TEST(GdiFill, ExtTextOutOpaqueFillsWithTheBackgroundColour) {
    MemoryCanvas c(10, 10, RGB(0, 0, 0));
    SetBkColor(c.dc(), RGB(0xF9, 0xF9, 0xF9));
    RECT r{2, 3, 7, 8};
    // With a null string and a count of 0 only the background rectangle is drawn. Its right and
    // bottom edges are exclusive, so (6, 7) is the last pixel filled.
    ASSERT_TRUE(ExtTextOutA(c.dc(), 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr));
    EXPECT_EQ(c.Argb(2, 3), 0xFFF9F9F9u);
    EXPECT_EQ(c.Argb(6, 7), 0xFFF9F9F9u);
    EXPECT_EQ(c.Argb(7, 7), 0xFF000000u);
    EXPECT_EQ(c.Argb(6, 8), 0xFF000000u);
    // GetPixel gives a COLORREF without alpha, so it compares with a plain RGB value.
    EXPECT_EQ(GetPixel(c.dc(), 4, 4), RGB(0xF9, 0xF9, 0xF9));
}

TEST(GdiFill, NewBitmapsAreTransparentBlackAndGdiDrawingIsOpaque) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 4, 4);
    HGDIOBJ old = SelectObject(dc, bm);
    // This can't tell transparent black from opaque black, because GetPixel drops alpha; the blend
    // below can.
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(0, 0, 0));
    BLENDFUNCTION bf = Blend(255, AC_SRC_ALPHA);
    MemoryCanvas dst(4, 4, RGB(9, 9, 9));
    AlphaBlend(dst.dc(), 0, 0, 4, 4, dc, 0, 0, 4, 4, bf);
    EXPECT_EQ(dst.Argb(1, 1), MemoryCanvas::Opaque(RGB(9, 9, 9))) << "untouched pixels have alpha 0";
    // Drawing through GDI sets alpha to 255, so the same blend now replaces this pixel in full.
    SetPixel(dc, 1, 1, RGB(200, 0, 0));
    AlphaBlend(dst.dc(), 0, 0, 4, 4, dc, 0, 0, 4, 4, bf);
    EXPECT_EQ(dst.Argb(1, 1), MemoryCanvas::Opaque(RGB(200, 0, 0)));
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
}

TEST(GdiShapes, RectangleRoundRectAndPolygon) {
    MemoryCanvas c(20, 20, RGB(255, 255, 255));
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    HGDIOBJ oldPen = SelectObject(c.dc(), pen);
    HGDIOBJ oldBrush = SelectObject(c.dc(), brush);

    ASSERT_TRUE(Rectangle(c.dc(), 2, 2, 8, 8));
    // The rectangle covers pixels 2 to 7. Both extreme corners take the pen colour, the inside
    // takes the brush, and (8, 8) lies past the exclusive edge.
    EXPECT_EQ(c.Argb(2, 2), 0xFFFF0000u);
    EXPECT_EQ(c.Argb(7, 7), 0xFFFF0000u);
    EXPECT_EQ(c.Argb(4, 4), 0xFF0000FFu);
    EXPECT_EQ(c.Argb(8, 8), 0xFFFFFFFFu);

    c.Fill(RGB(255, 255, 255));
    // Corner axes of 10 give a radius of 5, which leaves pixel (0, 0) outside the curve while the
    // middle of the top edge is still outlined.
    ASSERT_TRUE(RoundRect(c.dc(), 0, 0, 20, 20, 10, 10));
    EXPECT_EQ(c.Argb(0, 0), 0xFFFFFFFFu) << "the corner is cut";
    EXPECT_EQ(c.Argb(10, 0), 0xFFFF0000u);
    EXPECT_EQ(c.Argb(10, 10), 0xFF0000FFu);

    c.Fill(RGB(255, 255, 255));
    // Without a pen, what Polygon paints can come only from the brush.
    SelectObject(c.dc(), GetStockObject(NULL_PEN));
    const POINT tri[] = {{0, 0}, {20, 0}, {0, 20}};
    ASSERT_TRUE(Polygon(c.dc(), tri, 3));
    EXPECT_EQ(c.Argb(2, 2), 0xFF0000FFu);
    // The long side runs along x + y = 20; 18 + 18 is well past it.
    EXPECT_EQ(c.Argb(18, 18), 0xFFFFFFFFu);

    // Putting the old objects back frees the pen and brush, which couldn't be deleted while
    // selected.
    SelectObject(c.dc(), oldPen);
    SelectObject(c.dc(), oldBrush);
    EXPECT_TRUE(DeleteObject(pen));
    EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiShapes, LineToLeavesOutItsEndPoint) {
    MemoryCanvas c(10, 3, RGB(255, 255, 255));
    MoveToEx(c.dc(), 1, 1, nullptr);
    ASSERT_TRUE(LineTo(c.dc(), 8, 1));
    // No pen was selected, so the DC's default one, black and one pixel wide, draws the line. It
    // inks x 1 to 7 of row 1 and leaves rows 0 and 2 alone.
    EXPECT_EQ(c.Argb(1, 1), 0xFF000000u);
    EXPECT_EQ(c.Argb(7, 1), 0xFF000000u);
    EXPECT_EQ(c.Argb(8, 1), 0xFFFFFFFFu);
    EXPECT_EQ(c.Argb(4, 0), 0xFFFFFFFFu);
    POINT pos;
    GetCurrentPositionEx(c.dc(), &pos);
    // The current position is the full end point, although that pixel isn't painted; a following
    // LineTo would start by inking it.
    EXPECT_EQ(pos.x, 8);
}

TEST(GdiBrush, PatternBrushTilesFromTheBrushOrigin) {
    MemoryCanvas tile(2, 1, RGB(255, 0, 0));
    SetPixel(tile.dc(), 1, 0, RGB(0, 255, 0));
    HBRUSH brush = CreatePatternBrush(tile.bitmap());
    ASSERT_NE(brush, nullptr);
    MemoryCanvas c(6, 1, RGB(0, 0, 0));
    RECT all{0, 0, 6, 1};
    FillRect(c.dc(), &all, brush);
    // The tile is red then green, so even pixels are red and odd ones green while the origin is 0.
    EXPECT_EQ(c.Argb(0, 0), 0xFFFF0000u);
    EXPECT_EQ(c.Argb(3, 0), 0xFF00FF00u);
    // Moving the origin by one swaps the colours: pixel 1 now starts a tile, and pixel 0 shows the
    // end of the tile to its left.
    SetBrushOrgEx(c.dc(), 1, 0, nullptr);
    FillRect(c.dc(), &all, brush);
    EXPECT_EQ(c.Argb(0, 0), 0xFF00FF00u);
    EXPECT_EQ(c.Argb(1, 0), 0xFFFF0000u);
    DeleteObject(brush);
}

TEST(GdiDib, BitsFollowDrawingInBothRowOrders) {
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        DibCanvas dib(4, 3, topDown);
        ASSERT_NE(dib.bits, nullptr);
        BITMAP bm{};
        ASSERT_EQ(GetObjectA(dib.bitmap, sizeof(bm), &bm), static_cast<int>(sizeof(bm)));
        // GetObject must report the very pointer that CreateDIBSection handed out, not a copy of
        // the pixels.
        EXPECT_EQ(bm.bmBits, dib.bits);
        EXPECT_EQ(bm.bmBitsPixel, 32);
        // Four pixels of 4 bytes each make 16 bytes a row.
        EXPECT_EQ(bm.bmWidthBytes, 16);
        // Memory row of image row y.
        auto row = [&](int y) { return dib.bits + (topDown ? y : 2 - y) * 4; };

        // Image row 2 is the last row in memory when top-down and the first when bottom-up, so a
        // mix-up of the row order shows here.
        row(2)[1] = 0xFF123456;  // written by the caller, read through GDI
        EXPECT_EQ(GetPixel(dib.dc, 1, 2), RGB(0x12, 0x34, 0x56));

        SetPixel(dib.dc, 3, 0, RGB(0xAA, 0xBB, 0xCC));  // drawn by GDI, read by the caller
        EXPECT_EQ(row(0)[3], 0xFFAABBCCu);
        EXPECT_EQ(row(2)[1], 0xFF123456u) << "the caller's pixels survive drawing";

        MemoryCanvas out(4, 3, RGB(0, 0, 0));
        ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 4, 3, dib.dc, 0, 0, SRCCOPY));
        EXPECT_EQ(out.Argb(1, 2), 0xFF123456u);
        EXPECT_EQ(out.Argb(3, 0), 0xFFAABBCCu);

        // Drawing on some rows neither loses nor resurrects the caller's writes to others.
        row(1)[0] = 0xFF010203;
        // Covers image row 0 only, so row 1, written by the caller just before, has to come
        // through the drawing unchanged.
        RECT top{0, 0, 4, 1};
        FillRect(dib.dc, &top, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // The pixel drawn earlier at (3, 0) lies inside the filled row and turns white.
        EXPECT_EQ(row(0)[3], 0xFFFFFFFFu);
        EXPECT_EQ(row(1)[0], 0xFF010203u);
        EXPECT_EQ(GetPixel(dib.dc, 0, 1), RGB(1, 2, 3));
    }
}

TEST(GdiDib, BlitWithinOneSectionReadsTheCallersRows) {
    DibCanvas dib(2, 4, false);
    dib.bits[0] = 0xFF445566;  // image row 3, bottom-up
    ASSERT_TRUE(BitBlt(dib.dc, 1, 0, 1, 1, dib.dc, 0, 3, SRCCOPY));
    // Image row 0 is the last of four memory rows, so image (1, 0) is element 3 * 2 + 1 = 7.
    EXPECT_EQ(dib.bits[3 * 2 + 1], 0xFF445566u);
    BLENDFUNCTION over = Blend(255, AC_SRC_ALPHA);
    // Image (1, 3), written directly between two GDI calls: the blend must read this value and not
    // an earlier copy of the row. Its alpha is 255, so it replaces the destination outright.
    dib.bits[1] = 0xFF0000FF;
    ASSERT_TRUE(AlphaBlend(dib.dc, 0, 0, 1, 1, dib.dc, 1, 3, 1, 1, over));
    EXPECT_EQ(dib.bits[3 * 2], 0xFF0000FFu);
}

TEST(GdiDib, RawCairoDrawingReachesTheBitsAfterGdiFlush) {
    DibCanvas dib(2, 2, false);
    // Asking for the context is what marks the section as drawn on; cairo itself tells GDI
    // nothing.
    cairo_t* cr = platform::gfx::DCContext(dib.dc);
    ASSERT_NE(cr, nullptr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_paint(cr);
    // Until this call the bits need not show the raw drawing.
    GdiFlush();
    EXPECT_EQ(dib.bits[0], 0xFF0000FFu);
    // The next GDI call must not bring back the old bits over the raw drawing.
    SetPixel(dib.dc, 0, 0, RGB(255, 0, 0));
    EXPECT_EQ(dib.bits[2], 0xFFFF0000u);  // image (0, 0) starts the last memory row
    // Only one pixel was set, so the blue painted through cairo stays elsewhere.
    EXPECT_EQ(dib.bits[0], 0xFF0000FFu);
}

TEST(GdiDib, GdiFlushReachesEverySectionDrawnRawEachTime) {
    auto paint = [](cairo_t* cr, double r, double g, double b) {
        cairo_set_source_rgb(cr, r, g, b);
        cairo_paint(cr);
    };
    DibCanvas first(2, 2, false);
    DibCanvas second(2, 2, false);
    {
        // A section drawn raw and deleted before the flush is simply gone.
        DibCanvas gone(2, 2, false);
        // The canvas is destroyed at the end of this block while its drawing is still unflushed,
        // so the flush further down must cope with a section that no longer exists.
        paint(platform::gfx::DCContext(gone.dc), 0, 1, 0);
    }
    paint(platform::gfx::DCContext(first.dc), 0, 0, 1);
    // The second way to raw pixels: a context of the test's own on the bitmap's surface. Only that
    // context is destroyed here, as the surface is borrowed.
    cairo_t* cr = cairo_create(platform::gfx::BitmapSurface(second.bitmap));
    paint(cr, 1, 0, 0);
    cairo_destroy(cr);
    GdiFlush();
    EXPECT_EQ(first.bits[0], 0xFF0000FFu);
    // One flush has to bring both sections up to date, not just the one drawn last.
    EXPECT_EQ(second.bits[3], 0xFFFF0000u);
    // Drawn raw again after a flush (and after a GDI call in between): the next flush sees it.
    SetPixel(first.dc, 1, 1, RGB(1, 2, 3));
    // The context is fetched again rather than kept, because each fetch marks the section anew for
    // the next flush.
    paint(platform::gfx::DCContext(first.dc), 0, 1, 0);
    GdiFlush();
    EXPECT_EQ(first.bits[1], 0xFF00FF00u);
    // This time no GDI call comes between the flush and the raw drawing, so the flush must have
    // left the section able to be marked again.
    paint(platform::gfx::DCContext(first.dc), 1, 1, 1);
    GdiFlush();
    EXPECT_EQ(first.bits[2], 0xFFFFFFFFu);
}

TEST(GdiDib, RejectsUnsupportedFormats) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0};
    // Starts as a non-null value to prove that a failed call clears the pointer.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
    EXPECT_EQ(bits, nullptr);
    // The depth is now a supported one, so the refusal below is due to the zero width alone.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biWidth = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST(GdiObjects, SelectedObjectsCannotBeDeleted) {
    HDC a = CreateCompatibleDC(nullptr);
    HDC b = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(a, 4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, 0);
    HGDIOBJ oldBitmap = SelectObject(a, bm);
    HGDIOBJ oldPen = SelectObject(a, pen);
    ASSERT_NE(oldBitmap, nullptr);
    // The refused selection returns null and leaves the bitmap in the first DC, as
    // GetCurrentObject confirms below.
    EXPECT_EQ(SelectObject(b, bm), nullptr) << "a bitmap lives in one DC at a time";
    EXPECT_FALSE(DeleteObject(bm));
    EXPECT_FALSE(DeleteObject(pen));
    EXPECT_EQ(GetObjectType(bm), static_cast<DWORD>(OBJ_BITMAP));
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bm);

    // SelectObject returns the object it displaces, which shows that both were still selected
    // after the refused deletions.
    EXPECT_EQ(SelectObject(a, oldBitmap), bm);
    EXPECT_EQ(SelectObject(a, oldPen), pen);
    EXPECT_TRUE(DeleteObject(bm));
    EXPECT_TRUE(DeleteObject(pen));
    // The type of a deleted handle is 0, the answer for a handle that names nothing.
    EXPECT_EQ(GetObjectType(bm), 0u);
    EXPECT_FALSE(DeleteObject(bm)) << "a stale handle";

    // Stock objects survive deletion, and the stock bitmap sits in any number of DCs.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
    // The first DC has its original bitmap back, and the second never lost its own: one shared
    // stock bitmap.
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), GetCurrentObject(b, OBJ_BITMAP));
    DeleteDC(a);
    DeleteDC(b);
    EXPECT_FALSE(DeleteDC(a));
}

TEST(GdiObjects, DeletingTheDcReleasesItsSelection) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateCompatibleBitmap(dc, 2, 2);
    SelectObject(dc, bm);
    // The bitmap is left selected on purpose. Deleting the DC must let go of it, or the deletion
    // below would be refused.
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bm));
}

TEST(GdiDc, SaveAndRestoreState) {
    MemoryCanvas c(10, 10, RGB(0, 0, 0));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ before = GetCurrentObject(c.dc(), OBJ_BRUSH);
    // Everything changed from here to RestoreDC has to be undone: brush, text colour, clip and
    // viewport origin.
    int saved = SaveDC(c.dc());
    ASSERT_GT(saved, 0);
    SelectObject(c.dc(), red);
    SetTextColor(c.dc(), RGB(1, 2, 3));
    IntersectClipRect(c.dc(), 0, 0, 2, 2);
    SetViewportOrgEx(c.dc(), 3, 3, nullptr);
    // The brush is selected at this point, so it can't be deleted yet.
    EXPECT_FALSE(DeleteObject(red));
    // -1 asks for the most recently saved state; a positive number would name a level as returned
    // by SaveDC.
    ASSERT_TRUE(RestoreDC(c.dc(), -1));
    EXPECT_EQ(GetCurrentObject(c.dc(), OBJ_BRUSH), before);
    EXPECT_EQ(GetTextColor(c.dc()), RGB(0, 0, 0));
    RECT box;
    EXPECT_EQ(GetClipBox(c.dc(), &box), SIMPLEREGION);
    // Back to the full width of 10 from the clip of 2.
    EXPECT_EQ(box.right, 10);
    POINT org;
    GetViewportOrgEx(c.dc(), &org);
    EXPECT_EQ(org.x, 0);
    EXPECT_TRUE(DeleteObject(red)) << "restoring deselected it";
    EXPECT_FALSE(RestoreDC(c.dc(), -1)) << "nothing left to restore";
}

TEST(GdiDc, ViewportOriginMovesDrawing) {
    MemoryCanvas c(10, 10, RGB(0, 0, 0));
    SetViewportOrgEx(c.dc(), 4, 5, nullptr);
    SetPixel(c.dc(), 1, 1, RGB(255, 255, 255));
    // (1, 1) plus the origin (4, 5) lands on bitmap pixel (5, 6). GetPixel takes the same shift,
    // so it finds the pixel at (1, 1).
    EXPECT_EQ(c.Argb(5, 6), 0xFFFFFFFFu);
    EXPECT_EQ(GetPixel(c.dc(), 1, 1), RGB(255, 255, 255));
}

TEST(GdiDc, DeviceCaps) {
    MemoryCanvas c(30, 20, RGB(0, 0, 0));
    EXPECT_EQ(GetDeviceCaps(c.dc(), BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(c.dc(), PLANES), 1);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(c.dc(), LOGPIXELSY), 96);
    // The resolution follows the size of the bitmap in the DC and not that of a screen.
    EXPECT_EQ(GetDeviceCaps(c.dc(), HORZRES), 30);
    EXPECT_EQ(GetDeviceCaps(c.dc(), VERTRES), 20);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
}

TEST(GdiSurfaceDc, DrawsOnlyInsideItsOriginAndClip) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 20, 20);
    std::vector<RECT> clip = {{0, 0, 5, 5}};
    // Device (0, 0) lies at surface (5, 5), so a clip of 0 to 5 leaves surface pixels 5 to 9 to
    // draw on.
    HDC dc = platform::gfx::CreateSurfaceDC(surface, {5, 5}, clip);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(platform::gfx::DCSurface(dc), surface);
    HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    // Far larger than the surface, so that only the clip can hold the fill back.
    RECT all{-100, -100, 100, 100};
    FillRect(dc, &all, white);
    // Pixels read straight from memory need a flush first, so that pending cairo drawing is in
    // them.
    cairo_surface_flush(surface);
    auto px = [&](int x, int y) {
        // The stride is in bytes, so the row is found on the byte pointer before the cast to
        // 32-bit pixels.
        return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface))[x];
    };
    EXPECT_EQ(px(5, 5), 0xFFFFFFFFu);
    EXPECT_EQ(px(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(px(10, 10), 0u);
    EXPECT_EQ(px(4, 4), 0u);
    RECT box;
    GetClipBox(dc, &box);
    // The clip box comes in device coordinates, so it starts at 0 and not at 5.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 5);
    EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 6, 6), CLR_INVALID) << "outside the clip";

    // Moved: the window DC follows its window.
    platform::gfx::SetSurfaceDC(dc, {12, 12}, {});
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    cairo_surface_flush(surface);
    // Surface (9, 9) is device (-3, -3) after the move, which the oversized rectangle still
    // covers.
    EXPECT_EQ(px(9, 9), 0xFF000000u) << "no clip now: the whole surface";
    EXPECT_EQ(platform::gfx::DCOrigin(dc).x, 12);

    // Reallocated pixels: the same DC, its attributes kept, draws on the new surface.
    SetBkColor(dc, RGB(0, 0, 255));
    cairo_surface_t* bigger = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 40);
    ASSERT_TRUE(platform::gfx::RetargetSurfaceDC(dc, bigger, {0, 0}, {}));
    // The test gives up its reference here; from now on the DC may depend only on the new surface.
    cairo_surface_destroy(surface);
    RECT r{30, 30, 31, 31};
    ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    cairo_surface_flush(bigger);
    // The background colour was set before the switch, so blue here shows that the DC kept its
    // attributes.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(bigger) + 30 * cairo_image_surface_get_stride(bigger))[30],
              0xFF0000FFu);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 40);
    EXPECT_TRUE(DeleteDC(dc));
    cairo_surface_destroy(bigger);
}

TEST(GdiSurfaceDc, BitmapOnASurfaceSharesItsPixels) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 3, 3);
    HBITMAP bm = platform::gfx::CreateBitmapOnSurface(surface);
    cairo_surface_destroy(surface);  // the bitmap holds a reference
    ASSERT_NE(bm, nullptr);
    // Borrowed from the bitmap, so the test never destroys it.
    cairo_surface_t* pixels = platform::gfx::BitmapSurface(bm);
    ASSERT_NE(pixels, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // Drawn through a DC that has the bitmap selected and read below from the surface itself: both
    // are the same pixels.
    SetPixel(dc, 2, 2, RGB(0, 0, 255));
    cairo_surface_flush(pixels);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(pixels) + 2 * cairo_image_surface_get_stride(pixels))[2],
              0xFF0000FFu);
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(bm));
    // The handle is dead once the bitmap is deleted, and a lookup gives null instead of the old
    // surface.
    EXPECT_EQ(platform::gfx::BitmapSurface(bm), nullptr);
}

TEST(GdiThreads, ThreadsDrawTextAndShareTheTable) {
    // Each thread has its own DC and bitmap; the handle table and fonts are shared.
    std::vector<std::thread> threads;
    // One slot for each thread. Distinct elements may be written at the same time without a lock,
    // as long as the vector is not resized.
    std::vector<int> inked(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([t, &inked] {
            for (int i = 0; i < 20; ++i) {
                MemoryCanvas c(40, 20, RGB(255, 255, 255));
                // Each thread asks for its own height, from -12 to -15, so the threads use
                // different fonts at the same moment.
                HFONT font = CreateFontA(-12 - t, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
                HGDIOBJ old = SelectObject(c.dc(), font);
                SetBkMode(c.dc(), TRANSPARENT);
                TextOutA(c.dc(), 0, 0, "中文", 4);
                bool ink = false;
                for (int y = 0; y < 20 && !ink; ++y)
                    for (int x = 0; x < 40 && !ink; ++x) ink = c.Argb(x, y) != 0xFFFFFFFFu;
                inked[static_cast<size_t>(t)] += ink;
                // The font must leave the DC before it can be deleted, and a refused deletion
                // fails the test.
                SelectObject(c.dc(), old);
                EXPECT_TRUE(DeleteObject(font));
            }
        });
    }
    // All threads must have ended before the counts are read.
    for (auto& th : threads) th.join();
    // Every one of the 20 rounds in each thread has to leave at least one pixel that isn't white.
    for (int n : inked) EXPECT_EQ(n, 20);
}

}  // namespace
