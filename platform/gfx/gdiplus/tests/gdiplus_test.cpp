/*
 * Runs the GDI+ interface against real files, surfaces and device contexts, and checks the outcome
 * by reading statuses, sizes and pixels back. Tests on the fixture run between one start-up and
 * its shut-down, whereas the two GdiplusStartupTest cases run outside it, so that one of them can
 * control the tokens itself. Drawing tests make a Bitmap, a cairo surface or a memory canvas, draw
 * through a Graphics, and then look at single pixels or count the inked ones. Exact colours are
 * expected where the arithmetic is exact, and tolerances are kept for blending, JPEG and text.
 */
#include "platform/gfx/gdiplus/gdiplus.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/gfx/gdi.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/testing/memory_canvas.h"
#include "platform/testing/temp_folder.h"

using namespace Gdiplus;

namespace {

// Keeps GDI+ started for the length of one test. The background thread is suppressed, so start-up
// hands back a hook and an unhook function which the fixture has to call itself.
class GdiplusTest : public ::testing::Test {
protected:
    // The order matters: the hook function exists only after a successful start-up, and each
    // ASSERT stops the set-up before a later line uses what an earlier one failed to deliver.
    void SetUp() override {
        GdiplusStartupInput input(nullptr, TRUE, FALSE);
        ASSERT_EQ(GdiplusStartup(&token_, &input, &output_), Ok);
        ASSERT_NE(output_.NotificationHook, nullptr);
        ASSERT_EQ(output_.NotificationHook(&hookToken_), Ok);
    }
    // Undoes SetUp in reverse, each call with its own token: the hook goes first, while GDI+ is
    // still running, and then the start-up token.
    void TearDown() override {
        output_.NotificationUnhook(hookToken_);
        GdiplusShutdown(token_);
    }

    std::u16string Wide(const std::string& nativePath) { return platform::Utf8ToUtf16(nativePath); }

    // Reads one pixel as 0xAARRGGBB. A failed read marks the test as failed but does not stop it,
    // so the caller still gets a value to compare.
    static ARGB Pixel(const Bitmap& b, int x, int y) {
        Color c;
        EXPECT_EQ(b.GetPixel(x, y, &c), Ok);
        return c.GetValue();
    }

    // Compares alpha, red, green and blue separately. Subtracting whole values would not do,
    // because a difference of one in alpha alone would count as 16777216. With tolerance 2,
    // 0xFFFF7F7F passes for 0xFFFF8080.
    static void ExpectNear(ARGB got, ARGB want, int tolerance) {
        for (int shift : {24, 16, 8, 0}) {
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF),
                        static_cast<int>(want >> shift & 0xFF), tolerance)
                << std::hex << "got " << got << " want " << want;
        }
    }

    ULONG_PTR token_ = 0;
    ULONG_PTR hookToken_ = 0;
    GdiplusStartupOutput output_{};
    platform::testing::ScopedTempFolder folder_;
};

// Asks for the table's size, fetches the table, and returns the position of the first codec whose
// MIME type matches, or -1 if a call fails or nothing matches. The CLSID is written only on a
// match, so on -1 the caller's value is unchanged.
int EncoderIndex(const WCHAR* mime, CLSID* clsid) {
    UINT count = 0, size = 0;
    if (GetImageEncodersSize(&count, &size) != Ok || size == 0) return -1;
    // The size is in bytes and is what GetImageEncoders asks for; it is not a count of
    // ImageCodecInfo entries.
    std::vector<unsigned char> buffer(size);
    auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.data());
    if (GetImageEncoders(count, size, codecs) != Ok) return -1;
    for (UINT i = 0; i < count; ++i) {
        // The view makes this a comparison of characters, not of pointers. It is case-sensitive,
        // so "image/JPEG" does not find "image/jpeg".
        if (std::u16string_view(codecs[i].MimeType) == mime) {
            *clsid = codecs[i].Clsid;
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Counts the pixels with non-zero alpha in columns x0 to x1-1 and rows y0 to y1-1. A fully covered
// area from (10,10) to (14,18) gives 4 * 8 = 32.
int CountInk(cairo_surface_t* s, int x0, int y0, int x1, int y1) {
    // Pending cairo drawing has to reach the image memory before that memory is read directly.
    cairo_surface_flush(s);
    int n = 0;
    for (int y = y0; y < y1; ++y) {
        const uint32_t* row = platform::gfx::SurfaceRow(cairo_image_surface_get_data(s),
                                                        cairo_image_surface_get_stride(s), y);
        for (int x = x0; x < x1; ++x) n += (row[x] >> 24) != 0;
    }
    return n;
}

}  // namespace

// Holds two tokens at once to show that GDI+ runs until the last live one is ended, and that
// ending the same token twice does not use up the other's.
TEST(GdiplusStartupTest, PicturesLoadOnlyWhileStartedAndShutdownCountsTokens) {
    platform::testing::ScopedTempFolder folder;
    std::string path = folder.Path() + "/p.png";
    // The picture is written through the platform's own function before any start-up, so the file
    // is known to exist when the first load is refused.
    auto s = platform::gfx::NewImageSurface(3, 2);
    ASSERT_TRUE(
        platform::gfx::SavePictureFileNative(s.get(), platform::gfx::PictureFormat::Png, 0, path));
    std::u16string wide = platform::Utf8ToUtf16(path);

    // The same path loads further down, so the failure here comes from GDI+ not being started and
    // not from the file.
    Image before(wide.c_str());
    EXPECT_EQ(before.GetLastStatus(), GdiplusNotInitialized);
    EXPECT_EQ(before.GetWidth(), 0u);

    GdiplusStartupInput input;
    GdiplusStartupOutput output{};
    ULONG_PTR a = 0, b = 0;
    ASSERT_EQ(GdiplusStartup(&a, &input, &output), Ok);
    ASSERT_EQ(GdiplusStartup(&b, &input, &output), Ok);
    EXPECT_NE(a, b);
    GdiplusShutdown(a);
    GdiplusShutdown(a);  // a second shut-down with the same token ends nothing more
    // Only b is live now. If the repeated shut-down of a had been counted, this load would give
    // width 0 in place of 3.
    Image during(wide.c_str());
    EXPECT_EQ(during.GetWidth(), 3u);
    EXPECT_EQ(during.GetHeight(), 2u);
    // Ends the last live token, after which a newly built image is empty again.
    GdiplusShutdown(b);
    EXPECT_EQ(Image(wide.c_str()).GetWidth(), 0u);

    GdiplusStartupInput version2;
    version2.GdiplusVersion = 2;
    EXPECT_EQ(GdiplusStartup(&a, &version2, &output), UnsupportedGdiplusVersion);
}

// Pins the positions in the encoder table as well as the names, so reordering the table breaks
// this test. The lookup is made without a start-up of its own.
TEST(GdiplusStartupTest, EncodersAreFoundByExactMimeType) {
    CLSID clsid{};
    EXPECT_EQ(EncoderIndex(u"image/bmp", &clsid), 0);
    EXPECT_EQ(EncoderIndex(u"image/jpeg", &clsid), 1);
    EXPECT_EQ(EncoderIndex(u"image/gif", &clsid), 2);
    EXPECT_EQ(EncoderIndex(u"image/tiff", &clsid), 3);
    EXPECT_EQ(EncoderIndex(u"image/png", &clsid), 4);
    EXPECT_EQ(EncoderIndex(u"image/JPEG", &clsid), -1);
    EXPECT_EQ(EncoderIndex(u"image/jpg", &clsid), -1);
    UINT count = 0, size = 0;
    ASSERT_EQ(GetImageEncodersSize(&count, &size), Ok);
    // The lookups above reached position 4, so the table has at least five entries, and a buffer
    // of one entry must be refused rather than filled in part.
    std::vector<ImageCodecInfo> tooFew(1);
    EXPECT_NE(GetImageEncoders(count, sizeof(ImageCodecInfo), tooFew.data()), Ok);
}

// Saves one picture with each working encoder, loads it back and compares its size and far corner
// pixel. Afterwards it checks the ways in which saving has to fail.
TEST_F(GdiplusTest, SaveWithEachEncoderAndLoadBack) {
    Bitmap bitmap(6, 4, PixelFormat32bppARGB);
    ASSERT_EQ(bitmap.GetLastStatus(), Ok);
    for (int y = 0; y < 4; ++y) {
        // Each pixel gets its own colour, 24 in all, which fits a GIF palette of 256 without loss.
        // The corner (5,3) is red 200, green 120, blue 150.
        for (int x = 0; x < 6; ++x) bitmap.SetPixel(x, y, Color(255, 200, 40 * y, 30 * x));
    }
    // The tolerance is per channel: the first three formats must return the exact colour, while
    // JPEG is lossy and may differ by up to 12.
    struct Case {
        const char16_t* mime;
        const char* file;
        int tolerance;
    } cases[] = {{u"image/png", "a.png", 0},
                 {u"image/bmp", "a.bmp", 0},
                 {u"image/gif", "a.gif", 0},
                 {u"image/jpeg", "a.jpg", 12}};
    ULONG quality = 100;
    // The parameter block holds the address of quality, not its value, so quality must outlive the
    // block, and changing it later changes what Save sees. The same block goes to the encoders
    // that are not JPEG too, which must accept it.
    EncoderParameters params{1, {{EncoderQuality, 1, EncoderParameterValueTypeLong, &quality}}};
    for (const Case& c : cases) {
        CLSID clsid{};
        ASSERT_GE(EncoderIndex(c.mime, &clsid), 0);
        std::u16string path = Wide(folder_.Path() + "/" + c.file);
        ASSERT_EQ(bitmap.Save(path.c_str(), &clsid, &params), Ok) << c.file;
        // Loading goes into a new Bitmap, so the comparison is between the file's contents and the
        // picture still in memory.
        Bitmap loaded(path.c_str());
        ASSERT_EQ(loaded.GetLastStatus(), Ok) << c.file;
        EXPECT_EQ(loaded.GetWidth(), 6u);
        EXPECT_EQ(loaded.GetHeight(), 4u);
        ExpectNear(Pixel(loaded, 5, 3), Pixel(bitmap, 5, 3), c.tolerance);
    }

    CLSID tiff{}, jpeg{};
    EncoderIndex(u"image/tiff", &tiff);
    EncoderIndex(u"image/jpeg", &jpeg);
    std::u16string path = Wide(folder_.Path() + "/b");
    // TIFF is listed among the encoders, yet saving with it is expected to fail, so finding a
    // CLSID does not promise that Save works.
    EXPECT_NE(bitmap.Save(path.c_str(), &tiff, &params), Ok);
    // Takes effect through the pointer in params. JPEG quality runs from 0 to 100, so 101 is the
    // first value above the range.
    quality = 101;
    EXPECT_EQ(bitmap.Save(path.c_str(), &jpeg, &params), InvalidParameter);
    std::u16string intoMissingFolder = Wide(folder_.Path() + "/none/x.jpg");
    // No parameters are passed, so a bad quality cannot be the cause of this failure; the folder
    // does not exist.
    EXPECT_NE(bitmap.Save(intoMissingFolder.c_str(), &jpeg, nullptr), Ok);
}

// A load that fails must leave an object that can still be asked for its status and size, and that
// refuses to be saved.
TEST_F(GdiplusTest, MissingOrBrokenFilesGiveZeroSize) {
    // The name starts as code page 936 bytes and goes through UTF-8 to UTF-16, so a path outside
    // ASCII is tried as well.
    std::u16string missing = Wide(folder_.Path() + "/" + platform::Cp936ToUtf8("没有.png"));
    Image image(missing.c_str());
    EXPECT_EQ(image.GetLastStatus(), FileNotFound);
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_EQ(image.GetHeight(), 0u);
    CLSID png{};
    EncoderIndex(u"image/png", &png);
    EXPECT_NE(image.Save(Wide(folder_.Path() + "/out.png").c_str(), &png), Ok);

    std::string broken = folder_.Path() + "/broken.png";
    FILE* f = fopen(broken.c_str(), "wb");
    // The eight signature bytes of a PNG are correct and only what follows is not, so a check of
    // the signature alone would not reject this file.
    fputs("\x89PNG\r\n\x1a\n garbage", f);
    fclose(f);
    Bitmap bad(Wide(broken).c_str());
    EXPECT_NE(bad.GetLastStatus(), Ok);
    EXPECT_EQ(bad.GetWidth(), 0u);
}

// Draws red over white with alpha scaled by one half, then by zero, and finally with a matrix that
// moves red into blue.
TEST_F(GdiplusTest, DrawImageThroughAlphaMatrixBlendsByHalf) {
    Bitmap target(4, 4, PixelFormat32bppARGB);
    Graphics(&target).Clear(Color(255, 255, 255, 255));
    Bitmap red(2, 2, PixelFormat32bppARGB);
    Graphics(&red).Clear(Color(255, 255, 0, 0));

    ColorMatrix matrix{};
    // The identity matrix leaves colours as they are; entry [3][3] then scales alpha alone.
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1;
    matrix.m[3][3] = 0.5f;
    ImageAttributes attributes;
    ASSERT_EQ(attributes.SetColorMatrix(&matrix), Ok);
    Graphics g(&target);
    // The 2x2 source is stretched over rows 0 and 1 only, which leaves rows 2 and 3 white for the
    // checks that follow.
    ASSERT_EQ(g.DrawImage(&red, Rect(0, 0, 4, 2), 0, 0, 2, 2, UnitPixel, &attributes), Ok);
    // Red stays 255, while green and blue become 0 * 0.5 + 255 * 0.5 = 127.5, about 0x80.
    ExpectNear(Pixel(target, 0, 0), 0xFFFF8080u, 2);
    ExpectNear(Pixel(target, 3, 1), 0xFFFF8080u, 2);
    EXPECT_EQ(Pixel(target, 0, 2), 0xFFFFFFFFu);  // outside the destination

    matrix.m[3][3] = 0;  // fully transparent: nothing changes
    // The matrix is set again after each change, so the test does not depend on whether the
    // attributes keep a copy.
    attributes.SetColorMatrix(&matrix);
    g.DrawImage(&red, Rect(0, 2, 4, 2), 0, 0, 2, 2, UnitPixel, &attributes);
    EXPECT_EQ(Pixel(target, 1, 3), 0xFFFFFFFFu);

    // A general matrix runs per pixel: red becomes blue.
    ColorMatrix swap{};
    // Rows are input channels and columns are output channels, so [0][2] feeds red into blue. With
    // the first three diagonal entries at zero, (255, 0, 0) comes out as (0, 0, 255), with alpha
    // kept by [3][3].
    swap.m[0][2] = 1;
    swap.m[3][3] = 1;
    swap.m[4][4] = 1;
    attributes.SetColorMatrix(&swap);
    g.DrawImage(&red, Rect(0, 2, 2, 2), 0, 0, 2, 2, UnitPixel, &attributes);
    EXPECT_EQ(Pixel(target, 1, 3), 0xFF0000FFu);
}

// A factor of 2 on alpha 100 must give 200. The new target is transparent, so the alpha read back
// is that of the drawn pixel alone, and the black source leaves no colour to consider.
TEST_F(GdiplusTest, OpacityAboveOneRaisesPartialAlpha) {
    Bitmap source(1, 1, PixelFormat32bppARGB);
    source.SetPixel(0, 0, Color(100, 0, 0, 0));
    Bitmap target(1, 1, PixelFormat32bppARGB);
    ColorMatrix matrix{};
    for (int i = 0; i < 5; ++i) matrix.m[i][i] = 1;
    matrix.m[3][3] = 2.0f;
    ImageAttributes attributes;
    attributes.SetColorMatrix(&matrix);
    Graphics(&target).DrawImage(&source, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &attributes);
    EXPECT_NEAR(Pixel(target, 0, 0) >> 24, 200u, 1u);
}

// Checks that scaling neither fades the outer edges nor pulls in pixels from outside the source
// part, and then that drawing through a DC respects its origin and clip.
TEST_F(GdiplusTest, StretchKeepsEdgeColoursAndDrawsThroughDcOriginAndClip) {
    Bitmap source(2, 2, PixelFormat32bppARGB);
    source.SetPixel(0, 0, Color(255, 255, 0, 0));
    source.SetPixel(1, 0, Color(255, 0, 255, 0));
    source.SetPixel(0, 1, Color(255, 0, 0, 255));
    source.SetPixel(1, 1, Color(255, 255, 255, 255));
    Bitmap big(8, 8, PixelFormat32bppARGB);
    // Each source pixel covers a 4x4 block. The corners must be exact, so the filter may not mix
    // in transparency from beyond the picture's edge.
    ASSERT_EQ(Graphics(&big).DrawImage(&source, 0, 0, 8, 8), Ok);
    EXPECT_EQ(Pixel(big, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel(big, 7, 0), 0xFF00FF00u);
    EXPECT_EQ(Pixel(big, 0, 7), 0xFF0000FFu);
    EXPECT_EQ(Pixel(big, 7, 7), 0xFFFFFFFFu);

    // A part of a picture stretched takes nothing from the pixels around it.
    Bitmap strip(4, 1, PixelFormat32bppARGB);
    // Columns 1 and 2 are green between red ends. Only the green part is stretched below, so any
    // trace of red in the result would have come from a neighbour.
    for (int x = 0; x < 4; ++x) strip.SetPixel(x, 0, Color(x == 1 || x == 2 ? 0xFF00FF00 : 0xFFFF0000));
    Bitmap part(8, 2, PixelFormat32bppARGB);
    ASSERT_EQ(Graphics(&part).DrawImage(&strip, Rect(0, 0, 8, 2), 1, 0, 2, 1, UnitPixel), Ok);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Pixel(part, x, 1), 0xFF00FF00u) << x;

    // A DC whose device (0,0) is at (10,10) of its surface, clipped to the first 4 columns.
    auto surface = platform::gfx::NewImageSurface(20, 20);
    HDC dc = platform::gfx::CreateSurfaceDC(surface.get(), POINT{10, 10}, {RECT{0, 0, 4, 10}});
    ASSERT_NE(dc, nullptr);
    {
        // The inner block ends the Graphics before the surface is read and before its DC is
        // deleted.
        Graphics g(dc);
        ASSERT_EQ(g.GetLastStatus(), Ok);
        EXPECT_EQ(g.DrawImage(&big, 0, 0), Ok);
    }
    EXPECT_EQ(CountInk(surface.get(), 0, 0, 20, 10), 0);
    // The picture is 8x8 and opaque, but the clip lets through 4 columns: 4 * 8 = 32 pixels,
    // starting at the DC's origin (10,10).
    EXPECT_EQ(CountInk(surface.get(), 10, 10, 14, 18), 32);
    EXPECT_EQ(CountInk(surface.get(), 14, 10, 20, 20), 0);
    DeleteDC(dc);
}

// GetHBITMAP lays the picture on the given colour, so a transparent pixel takes on the background
// and an opaque one is unchanged. The caller owns the handles and deletes them.
TEST_F(GdiplusTest, HbitmapRoundTripLaysPictureOnBackground) {
    Bitmap source(2, 1, PixelFormat32bppARGB);
    source.SetPixel(0, 0, Color(255, 10, 20, 30));
    source.SetPixel(1, 0, Color(0, 0, 0, 0));
    HBITMAP onWhite = nullptr, onBlack = nullptr;
    ASSERT_EQ(source.GetHBITMAP(Color(255, 255, 255, 255), &onWhite), Ok);
    ASSERT_EQ(source.GetHBITMAP(Color(0xFF000000), &onBlack), Ok);
    ASSERT_NE(platform::gfx::BitmapSurface(onWhite), nullptr);

    // FromHBITMAP returns a heap object that the caller must delete, separately from the HBITMAP.
    Bitmap* back = Bitmap::FromHBITMAP(onWhite, nullptr);
    ASSERT_EQ(back->GetLastStatus(), Ok);
    EXPECT_EQ(back->GetWidth(), 2u);
    // 10, 20 and 30 are 0x0A, 0x14 and 0x1E.
    EXPECT_EQ(Pixel(*back, 0, 0), 0xFF0A141Eu);
    EXPECT_EQ(Pixel(*back, 1, 0), 0xFFFFFFFFu);
    delete back;
    Bitmap fromBlack(onBlack, nullptr);
    EXPECT_EQ(Pixel(fromBlack, 1, 0), 0xFF000000u);
    DeleteObject(onWhite);
    DeleteObject(onBlack);

    // A GDI bitmap's alpha bytes are not read: its colours come out opaque, as stored.
    auto surface = platform::gfx::NewImageSurface(1, 1);
    platform::gfx::SurfaceRow(cairo_image_surface_get_data(surface.get()),
                              cairo_image_surface_get_stride(surface.get()), 0)[0] = 0x80402010u;
    // The pixel was written behind cairo's back, so the surface has to be marked dirty before
    // cairo uses it again.
    cairo_surface_mark_dirty(surface.get());
    HBITMAP half = platform::gfx::CreateBitmapOnSurface(surface.get());
    // Only the alpha byte is replaced. Had the value been treated as premultiplied, red 0x40 at
    // alpha 0x80 would have come out near 0x80.
    EXPECT_EQ(Pixel(Bitmap(half, nullptr), 0, 0), 0xFF402010u);
    DeleteObject(half);
    // The cast picks the HBITMAP constructor, since a bare nullptr would fit other pointer
    // overloads too.
    EXPECT_NE(Bitmap(static_cast<HBITMAP>(nullptr), nullptr).GetLastStatus(), Ok);
}

// TakeBitmap hands the pixels over to the caller, who then has to delete the handle. The image is
// left empty, so a second call has nothing to give.
TEST_F(GdiplusTest, TakeBitmapGivesThePicturesOwnPixelsOnce) {
    Bitmap source(2, 1, PixelFormat32bppARGB);
    source.SetPixel(0, 0, Color(255, 10, 20, 30));
    source.SetPixel(1, 0, Color(128, 255, 0, 0));
    HBITMAP taken = source.TakeBitmap();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(source.GetWidth(), 0u);  // the image holds nothing afterwards
    EXPECT_EQ(source.TakeBitmap(), nullptr);
    cairo_surface_t* surface = platform::gfx::BitmapSurface(taken);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(surface), 2);
    const uint32_t* row = platform::gfx::SurfaceRow(cairo_image_surface_get_data(surface),
                                                    cairo_image_surface_get_stride(surface), 0);
    EXPECT_EQ(row[0], 0xFF0A141Eu);
    // Red 255 at alpha 128 is stored as 255 * 128 / 255 = 128, or 0x80.
    EXPECT_EQ(row[1], 0x80800000u);  // premultiplied, as a compatible bitmap holds it
    DeleteObject(taken);

    // An image that never loaded has no pixels to hand over either.
    Image missing(Wide(folder_.Path() + "/missing.png").c_str());
    EXPECT_EQ(missing.TakeBitmap(), nullptr);
}

// Fixes where shapes land on the pixel grid: whole coordinates are pixel centres for lines, and
// filled rectangles cover exactly their width and height in pixels.
TEST_F(GdiplusTest, ShapesFollowPixelCentresAndThinPensStillShow) {
    Bitmap target(10, 10, PixelFormat32bppARGB);
    Graphics g(&target);
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    Pen pen(Color(255, 0, 0, 0), 1.0f);
    // A pen of width 1 at y = 3 reaches from 2.5 to 3.5, which is the whole of row 3 when centres
    // are at whole coordinates. With centres at halves, the ink would be shared between two rows.
    ASSERT_EQ(g.DrawLine(&pen, 0.0f, 3.0f, 10.0f, 3.0f), Ok);
    EXPECT_EQ(Pixel(target, 5, 3), 0xFF000000u);
    EXPECT_EQ(Pixel(target, 5, 2) >> 24, 0u);
    EXPECT_EQ(Pixel(target, 5, 4) >> 24, 0u);

    // By coverage alone a width of 0.1 would leave about a tenth of the ink, but the line must
    // come out fully black.
    Pen hairline(Color(255, 0, 0, 0), 0.1f);
    g.DrawLine(&hairline, 0.0f, 6.0f, 10.0f, 6.0f);
    EXPECT_EQ(Pixel(target, 5, 6), 0xFF000000u);

    Bitmap fill(10, 10, PixelFormat32bppARGB);
    Graphics f(&fill);
    SolidBrush brush(Color(255, 0, 128, 0));
    // Covers pixels 2 to 4 in both directions, so (5,5) and (1,1) stay transparent.
    ASSERT_EQ(f.FillRectangle(&brush, 2, 2, 3, 3), Ok);
    EXPECT_EQ(Pixel(fill, 2, 2), 0xFF008000u);
    EXPECT_EQ(Pixel(fill, 4, 4), 0xFF008000u);
    EXPECT_EQ(Pixel(fill, 5, 5) >> 24, 0u);
    EXPECT_EQ(Pixel(fill, 1, 1) >> 24, 0u);

    // The right angle is at (9,9) and the long side runs from (0,9) to (9,0), so (8,8) is inside
    // and (0,0) lies beyond it.
    PointF triangle[] = {PointF(0, 9), PointF(9, 9), PointF(9, 0)};
    ASSERT_EQ(f.FillPolygon(&brush, triangle, 3), Ok);
    EXPECT_EQ(Pixel(fill, 8, 8), 0xFF008000u);
    EXPECT_EQ(Pixel(fill, 0, 0) >> 24, 0u);
    // The cast settles which FillPolygon overload is meant; a plain nullptr would be ambiguous.
    EXPECT_EQ(f.FillPolygon(&brush, static_cast<const PointF*>(nullptr), 3), InvalidParameter);
}

// Checks measured sizes against bounds rather than exact values, then counts inked pixels both on
// a bitmap and through a memory DC.
TEST_F(GdiplusTest, MeasureStringGrowsWithTheTextAndDrawStringInks) {
    Bitmap target(200, 40, PixelFormat32bppARGB);
    Graphics g(&target);
    g.SetTextRenderingHint(TextRenderingHintAntiAlias);
    std::u16string face = platform::Cp936ToUtf16("宋体");
    FontFamily family(face.c_str());
    ASSERT_TRUE(family.IsAvailable());
    Font font(&family, 9, FontStyleRegular, UnitPoint);
    ASSERT_EQ(font.GetLastStatus(), Ok);
    StringFormat format(StringFormatFlagsNoWrap | StringFormatFlagsNoFitBlackBox);
    format.SetTrimming(StringTrimmingEllipsisCharacter);

    RectF shortBox, longBox, boldBox;
    std::u16string one = platform::Cp936ToUtf16("中文");
    std::u16string two = platform::Cp936ToUtf16("中文中文中文");
    // The length -1 means that the text ends at its null character, and the empty rectangle sets
    // no limit on width or height.
    ASSERT_EQ(g.MeasureString(one.c_str(), -1, &font, RectF(0, 0, 0, 0), &format, &shortBox), Ok);
    ASSERT_EQ(g.MeasureString(two.c_str(), -1, &font, RectF(0, 0, 0, 0), &format, &longBox), Ok);
    // At 96 dots per inch, 9 points are 12 pixels, so two full-width characters need about 24; one
    // pixel is allowed for rounding.
    EXPECT_GT(shortBox.Width, 12.0f * 2 - 1);
    // Three times as many characters give less than three times the width if fixed padding is
    // included, hence 2.5.
    EXPECT_GT(longBox.Width, shortBox.Width * 2.5f);
    EXPECT_GT(shortBox.Height, 11.0f);
    EXPECT_LT(shortBox.Height, 24.0f);
    Font bold(&family, 18, FontStyleBold, UnitPoint);
    g.MeasureString(one.c_str(), -1, &bold, RectF(0, 0, 0, 0), &format, &boldBox);
    EXPECT_GT(boldBox.Height, shortBox.Height * 1.6f);

    SolidBrush brush(Color(254, 0, 0, 0));
    ASSERT_EQ(g.DrawString(one.c_str(), -1, &font, PointF(0, 0), &brush), Ok);
    {
        // Through a memory DC, into a rectangle on the right half.
        platform::testing::MemoryCanvas canvas(200, 40, RGB(255, 255, 255));
        Graphics onDc(canvas.dc());
        // Six characters of about 12 pixels need some 72, but the rectangle is 40 wide, so the
        // text has to be cut at column 140.
        ASSERT_EQ(onDc.DrawString(two.c_str(), -1, &font, RectF(100, 0, 40, 20), &format, &brush),
                  Ok);
        auto countDark = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) n += canvas.Argb(x, y) != 0xFFFFFFFFu;
            }
            return n;
        };
        EXPECT_GT(countDark(100, 0, 140, 20), 20);
        EXPECT_EQ(countDark(140, 0, 200, 40), 0) << "clipped to the layout rectangle";
        EXPECT_EQ(countDark(0, 0, 100, 40), 0);
    }
    Color c;
    int inked = 0;
    for (int y = 0; y < 20; ++y) {
        // The status is tested first, so the alpha of c counts only after a successful read.
        for (int x = 0; x < 40; ++x) inked += target.GetPixel(x, y, &c) == Ok && c.GetA() > 0;
    }
    EXPECT_GT(inked, 20);
}

// Text drawn with each rendering hint in turn, then in turn again backwards, is measured and
// drawn the second time exactly as the first (each hint's text context is made once and kept).
TEST_F(GdiplusTest, EachRenderingHintDrawsTheSameTextTheSameEveryTime) {
    std::u16string face = platform::Cp936ToUtf16("宋体");
    FontFamily family(face.c_str());
    Font font(&family, 11, FontStyleRegular, UnitPoint);
    Font underlined(&family, 11, FontStyleUnderline, UnitPoint);
    std::u16string text = platform::Cp936ToUtf16("中文 Hint 123");
    SolidBrush brush(Color(254, 20, 40, 60));
    const TextRenderingHint hints[] = {TextRenderingHintSystemDefault, TextRenderingHintSingleBitPerPixel,
                                       TextRenderingHintSingleBitPerPixelGridFit, TextRenderingHintAntiAlias,
                                       TextRenderingHintAntiAliasGridFit, TextRenderingHintClearTypeGridFit};
    // Builds a new canvas and Graphics on each call, so two calls with the same hint can differ
    // only through state kept outside them. The box is for the plain font, while the pixels cover
    // both the plain and the underlined line.
    auto draw = [&](TextRenderingHint hint, RectF* box) {
        platform::testing::MemoryCanvas canvas(160, 30, RGB(255, 255, 255));
        Graphics g(canvas.dc());
        g.SetTextRenderingHint(hint);
        g.MeasureString(text.c_str(), -1, &font, RectF(0, 0, 0, 0), nullptr, box);
        g.DrawString(text.c_str(), -1, &font, PointF(2, 2), &brush);
        g.DrawString(text.c_str(), -1, &underlined, PointF(2, 15), &brush);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 160; ++x) pixels.push_back(canvas.Argb(x, y));
        return pixels;
    };
    std::vector<std::vector<uint32_t>> first;
    std::vector<RectF> firstBoxes;
    for (TextRenderingHint hint : hints) {
        RectF box;
        first.push_back(draw(hint, &box));
        firstBoxes.push_back(box);
    }
    // Positions 1 and 3 are SingleBitPerPixel and AntiAlias. Without this check the test would
    // also pass if the hint had no effect at all.
    EXPECT_NE(first[1], first[3]) << "one bit a pixel and anti-aliased text differ";
    // The index is unsigned, so it is tested before it is lowered: the body sees 5 down to 0 and
    // the loop ends without wrapping.
    for (size_t i = std::size(hints); i-- > 0;) {
        RectF box;
        EXPECT_EQ(draw(hints[i], &box), first[i]) << i;
        EXPECT_EQ(box.Width, firstBoxes[i].Width) << i;
        EXPECT_EQ(box.Height, firstBoxes[i].Height) << i;
    }
}

// Measures a long text in a 60-pixel-wide rectangle and checks when it wraps and when it stays on
// one line. The unlimited measurement supplies the height of a single line.
TEST_F(GdiplusTest, NarrowRectanglesWrapOrCutByTheFormat) {
    Bitmap target(10, 10, PixelFormat32bppARGB);
    Graphics g(&target);
    Font font(u"Tahoma", 9, FontStyleRegular, UnitPoint);
    const char16_t* text = u"several words that do not fit";
    RectF one;
    ASSERT_EQ(
        g.MeasureString(text, -1, &font, RectF(0, 0, 0, 0), StringFormat::GenericDefault(), &one),
        Ok);
    // A height of 0 means no limit. One and a half line heights leave room for a first line but
    // not for a second, so that case must report a single line even though wrapping is allowed.
    struct Case {
        INT flags;
        StringTrimming trimming;
        REAL height;
        bool oneLine;
    } cases[] = {
        {StringFormatFlagsNoWrap | StringFormatFlagsNoFitBlackBox, StringTrimmingEllipsisCharacter,
         0, true},
        {StringFormatFlagsNoWrap, StringTrimmingNone, 0, true},
        {0, StringTrimmingCharacter, 0, false},
        {0, StringTrimmingEllipsisWord, 0, false},  // no height limit: nothing to cut
        {0, StringTrimmingEllipsisWord, one.Height * 1.5f, true},  // room for one line only
    };
    for (const Case& c : cases) {
        StringFormat format(c.flags);
        format.SetTrimming(c.trimming);
        RectF box;
        INT lines = 0, fitted = 0;
        ASSERT_EQ(g.MeasureString(text, -1, &font, RectF(0, 0, 60, c.height), &format, &box,
                                  &fitted, &lines),
                  Ok);
        EXPECT_LE(box.Width, 60.0f);
        EXPECT_EQ(lines == 1, c.oneLine)
            << "flags " << c.flags << " trimming " << c.trimming << " lines " << lines;
        // Wrapped text has at least two lines, so its box must be clearly taller than one line.
        if (!c.oneLine) {
            EXPECT_GT(box.Height, one.Height * 1.5f);
        }
    }
}

// Compares the inked columns for the three alignments, allowing for the padding at the rectangle's
// sides.
TEST_F(GdiplusTest, AlignmentPlacesTextInTheLayoutRectangle) {
    Font font(u"Tahoma", 10, FontStyleRegular, UnitPoint);
    SolidBrush brush(Color(255, 0, 0, 0));
    // First and last inked columns of "abc" drawn into a 200-pixel-wide rectangle.
    auto inkColumns = [&](StringAlignment align) {
        Bitmap target(200, 20, PixelFormat32bppARGB);
        Graphics g(&target);
        StringFormat format(StringFormatFlagsNoWrap);
        format.SetAlignment(align);
        g.DrawString(u"abc", -1, &font, RectF(0, 0, 200, 20), &format, &brush);
        // Columns are visited from left to right, so first is set once and last keeps moving. Both
        // stay -1 if nothing was drawn, which the ASSERT below catches.
        int first = -1, last = -1;
        Color c;
        for (int x = 0; x < 200; ++x) {
            for (int y = 0; y < 20; ++y) {
                if (target.GetPixel(x, y, &c) == Ok && c.GetA() > 0) {
                    if (first < 0) first = x;
                    last = x;
                }
            }
        }
        return std::pair{first, last};
    };
    auto [nearFirst, nearLast] = inkColumns(StringAlignmentNear);
    auto [centerFirst, centerLast] = inkColumns(StringAlignmentCenter);
    auto [farFirst, farLast] = inkColumns(StringAlignmentFar);
    ASSERT_GE(nearFirst, 0);
    // At 96 dots per inch, 10 points are about 13.3 pixels, and a sixth of that is about 2.2.
    EXPECT_LE(nearFirst, 4);  // after the sixth-of-an-em padding
    EXPECT_GT(nearLast - nearFirst, 10);
    EXPECT_NEAR((centerFirst + centerLast) / 2.0, 100.0, 2.5);
    // The same padding on the right puts the end of the text near 200 - 2.2 = 197.8.
    EXPECT_GE(farLast, 194);
    EXPECT_LE(farLast, 199);
    EXPECT_NEAR(farLast - farFirst, nearLast - nearFirst, 1);
}

// Builds a rounded rectangle from four quarter arcs and checks the resulting GDI region at its
// corners and edges.
TEST_F(GdiplusTest, ArcPathBecomesRoundedRegion) {
    const int w = 100, h = 50, r = 16;
    GraphicsPath path;
    // The arc takes the width and height of its ellipse, so r = 16 is a diameter and the corner
    // radius is 8. Angles run clockwise from the right: 180 to 270 degrees is the top left corner.
    // The arcs follow one another clockwise, so the path joins them with straight edges, and
    // CloseFigure adds the left one.
    path.AddArc(0, 0, r, r, 180.0f, 90.0f);
    path.AddArc(w - r, 0, r, r, 270.0f, 90.0f);
    path.AddArc(w - r, h - r, r, r, 0.0f, 90.0f);
    path.AddArc(0, h - r, r, r, 90.0f, 90.0f);
    path.CloseFigure();
    Region region(&path);
    HRGN rgn = region.GetHRGN(nullptr);
    ASSERT_NE(rgn, nullptr);
    RECT box;
    GetRgnBox(rgn, &box);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, w);
    EXPECT_EQ(box.bottom, h);
    // With the corner circle centred at (8,8), the point (1,1) is about 9.9 away and falls outside
    // the radius of 8, while (4,4) in the next list is about 5.7 away and is inside.
    for (auto [x, y] :
         {std::pair{0, 0}, {1, 1}, {w - 1, 0}, {w - 2, 1}, {0, h - 1}, {w - 1, h - 1}}) {
        EXPECT_FALSE(PtInRegion(rgn, x, y)) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{50, 0}, {0, 25}, {50, 25}, {w - 1, 25}, {8, 0}, {4, 4}}) {
        EXPECT_TRUE(PtInRegion(rgn, x, y)) << x << "," << y;
    }
    EXPECT_TRUE(region.IsVisible(50, 25));
    EXPECT_FALSE(region.IsVisible(0, 0));
    // GetHRGN gave this handle to the caller, so it is deleted here.
    DeleteObject(rgn);
    EXPECT_EQ(Region().GetHRGN(nullptr), nullptr);  // infinite
}
