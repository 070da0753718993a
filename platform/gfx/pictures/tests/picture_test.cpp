/*
 * Exercises the picture codecs and picture file functions on surfaces and byte streams built in
 * memory. Helpers paint surfaces from straight ARGB functions, read pixels back, and assemble BMP,
 * ICO and GIF data by hand, so a decoder can be tested on input that the matching encoder did not
 * write. A codec test encodes or builds bytes, passes them to DecodePicture and probes the
 * resulting Picture by size, frame and pixel. The PictureFiles tests take the same route through a
 * temporary folder, with paths converted between native and code page form.
 */
#include "platform/gfx/pictures/picture.h"

#include <cairo.h>

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/testing/temp_folder.h"

using namespace platform::gfx;

namespace {

// Builds a surface from a function that gives straight ARGB for each (x, y). Cairo stores colours
// premultiplied by alpha, so each value is converted on its way in, and rows are reached by the
// stride, which may be longer than the visible width.
SurfacePtr MakeSurface(int w, int h, const std::function<uint32_t(int, int)>& straightArgb) {
    SurfacePtr s = NewImageSurface(w, h);
    unsigned char* data = cairo_image_surface_get_data(s.get());
    int stride = cairo_image_surface_get_stride(s.get());
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            SurfaceRow(data, stride, y)[x] = PremultipliedPixel(straightArgb(x, y));
    }
    // The pixels were written behind cairo's back, so it must be told before it draws from or
    // caches this surface.
    cairo_surface_mark_dirty(s.get());
    return s;
}

// Flushes pending drawing first, since the bytes may be stale until then, and undoes the
// premultiplying so that a probe can be compared with the straight colour a test wrote.
uint32_t PixelAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return StraightPixel(
        SurfaceRow(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), y)[x]);
}

// Returns the stored, still premultiplied word. Tests that demand exact equality use it because it
// adds no rounding of its own.
uint32_t RawAt(cairo_surface_t* s, int x, int y) {
    cairo_surface_flush(s);
    return SurfaceRow(cairo_image_surface_get_data(s), cairo_image_surface_get_stride(s), y)[x];
}

// A picture with every kind of pixel: opaque colours, partial alpha, fully clear.
uint32_t Pattern(int x, int y) {
    if (x == 0 && y == 0) return 0;
    // Row 1 is half transparent with red growing by 40 per pixel: x = 4 gives 160, so the straight
    // colour is 0x80A02040.
    if (y == 1) return 0x80000000u | ((x * 40) << 16) | 0x2040;
    // The remaining pixels are opaque. At (4, 2) red is 200, green 140 and blue 120, which makes
    // 0xFFC88C78.
    return 0xFF000000u | ((x * 50 & 0xFF) << 16) | ((y * 70 & 0xFF) << 8) | ((x + y) * 20);
}

// Appends the value low byte first, the byte order of BMP and ICO fields. Put16 does the same for
// two bytes and drops the upper half of its argument.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
}

// Produces the 40-byte header that starts a device-independent bitmap: three 4-byte fields, two
// 2-byte fields and six more 4-byte fields. A negative height means the rows run top-down; the
// cast keeps its bit pattern, so -2 is written as 0xFFFFFFFE. For icon images the caller passes
// twice the real height.
std::vector<uint8_t> InfoHeader(int w, int h, int bits, uint32_t colours = 0) {
    std::vector<uint8_t> v;
    Put32(v, 40);
    Put32(v, static_cast<uint32_t>(w));
    Put32(v, static_cast<uint32_t>(h));
    Put16(v, 1);
    Put16(v, static_cast<uint32_t>(bits));
    // Zero here marks the pixels as uncompressed.
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    Put32(v, 0);
    // The number of palette entries that the caller appends after the header, 3 for the 8-bit case
    // below.
    Put32(v, colours);
    Put32(v, 0);
    return v;
}

// Puts the 14-byte file header before a bitmap. The second argument is the length of everything in
// the bitmap ahead of its pixels, because the file stores the pixel offset: a 40-byte header with
// 3 palette entries of 4 bytes gives 14 + 52 = 66.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& dib, size_t headerAndPalette) {
    std::vector<uint8_t> v{'B', 'M'};
    Put32(v, static_cast<uint32_t>(14 + dib.size()));
    Put32(v, 0);
    Put32(v, static_cast<uint32_t>(14 + headerAndPalette));
    v.insert(v.end(), dib.begin(), dib.end());
    return v;
}

}  // namespace

// The decoders' row form of premultiplying gives every pixel's word exactly: each alpha with
// each channel value, in each of the three channels.
TEST(PictureCodecs, PremultiplyingARowMatchesEveryPixelsOwnWord) {
    // One row of 65536 pixels. For a given alpha, c runs through 0 to 255, and both 255 - c and c
    // ^ 0x5A only reorder those values, so each channel meets the full range while the three
    // channels differ from each other.
    std::vector<uint32_t> row;
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t c = 0; c < 256; ++c) row.push_back((a << 24) | (c << 16) | ((255 - c) << 8) | (c ^ 0x5A));
    std::vector<uint32_t> premultiplied = row;
    // PremultiplyRow works in place, so the straight row is kept apart to compute the expected
    // words from.
    PremultiplyRow(premultiplied.data(), static_cast<int>(premultiplied.size()));
    for (size_t i = 0; i < row.size(); ++i)
        ASSERT_EQ(premultiplied[i], PremultipliedPixel(row[i])) << std::hex << "straight " << row[i];
}

TEST(PictureCodecs, LosslessRoundTripsKeepEveryPixel) {
    SurfacePtr source = MakeSurface(5, 3, Pattern);
    for (PictureFormat format : {PictureFormat::Png, PictureFormat::Bmp}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodePicture(source.get(), format, 100, bytes));
        EXPECT_EQ(SniffPictureFormat(bytes), format);
        Picture picture;
        ASSERT_TRUE(DecodePicture(bytes, picture));
        ASSERT_EQ(picture.Width(), 5);
        ASSERT_EQ(picture.Height(), 3);
        ASSERT_EQ(picture.FrameCount(), 1u);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // Stored words are compared, so a difference of one in alpha or a colour fails, on
                // the half-transparent row as well as on the opaque ones.
                EXPECT_EQ(RawAt(picture.Surface(), x, y), RawAt(source.get(), x, y))
                    << "format " << static_cast<int>(format) << " at " << x << "," << y;
            }
        }
    }
}

// Three pixels of 3 bytes make a 9-byte row, which needs padding, so the size check below covers
// the padding as well as the depth.
TEST(PictureCodecs, OpaqueBmpIsWrittenAsTwentyFourBits) {
    SurfacePtr source =
        MakeSurface(3, 2, [](int x, int y) { return 0xFF000000u | (x * 80 << 8) | y; });
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePicture(source.get(), PictureFormat::Bmp, 0, bytes));
    // Byte 28 is the low byte of the bit count: 14 bytes of file header, then 14 bytes into the
    // bitmap header.
    EXPECT_EQ(bytes[28], 24);
    // Each 9-byte row grows to 12, so the file is 14 + 40 + 24 = 78 bytes.
    EXPECT_EQ(bytes.size(), 14u + 40u + 2 * 12u);  // rows padded to 4 bytes
}

// Uses a smooth gradient, which JPEG reproduces closely, so a tolerance of 8 per channel is enough
// at quality 95. Quality 5 must give a smaller file, which shows that the argument reaches the
// encoder.
TEST(PictureCodecs, JpegRoundTripIsCloseAndQualityMatters) {
    SurfacePtr source = MakeSurface(
        32, 32, [](int x, int y) { return 0xFF000000u | ((x * 8) << 16) | ((y * 8) << 8) | 0x80; });
    std::vector<uint8_t> high, low;
    ASSERT_TRUE(EncodePicture(source.get(), PictureFormat::Jpeg, 95, high));
    ASSERT_TRUE(EncodePicture(source.get(), PictureFormat::Jpeg, 5, low));
    EXPECT_LT(low.size(), high.size());
    Picture picture;
    ASSERT_TRUE(DecodePicture(high, picture));
    ASSERT_EQ(picture.Width(), 32);
    for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {16, 16}, {31, 31}}) {
        uint32_t want = PixelAt(source.get(), x, y), got = PixelAt(picture.Surface(), x, y);
        // JPEG carries no alpha, so decoded pixels have to come back opaque.
        EXPECT_EQ(got >> 24, 0xFFu);
        // The shifts pick blue, green and red in turn; alpha was checked exactly above.
        for (int shift : {0, 8, 16}) {
            EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF),
                        static_cast<int>(want >> shift & 0xFF), 8)
                << x << "," << y;
        }
    }
}

// White at alpha 0x80 over black gives 255 * 128 / 255 = 128. Laid on white it would stay 255, and
// with alpha ignored it would be 255 too, so the value near 128 tells the cases apart.
TEST(PictureCodecs, JpegLaysAlphaOnBlack) {
    SurfacePtr source = MakeSurface(8, 8, [](int, int) { return 0x80FFFFFFu; });
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePicture(source.get(), PictureFormat::Jpeg, 100, bytes));
    Picture picture;
    ASSERT_TRUE(DecodePicture(bytes, picture));
    EXPECT_NEAR(static_cast<int>(PixelAt(picture.Surface(), 4, 4) & 0xFF), 128, 3);
}

// The diagonal is clear and the other 12 pixels have distinct opaque colours. Together they fit
// easily in a 256-entry palette, so the comparison can be exact.
TEST(PictureCodecs, GifRoundTripKeepsColoursAndTransparency) {
    SurfacePtr source = MakeSurface(4, 4, [](int x, int y) -> uint32_t {
        return x == y ? 0 : 0xFF000000u | (x * 60 << 16) | (y * 60);
    });
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePicture(source.get(), PictureFormat::Gif, 100, bytes));
    Picture picture;
    ASSERT_TRUE(DecodePicture(bytes, picture));
    ASSERT_EQ(picture.Format(), PictureFormat::Gif);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(picture.Surface(), x, y), PixelAt(source.get(), x, y));
    }
}

// 64 x 64 pixels with a different red and green pair each make 4096 colours, far beyond the 256 a
// GIF palette holds. The encoder has to pick nearby colours instead of failing.
TEST(PictureCodecs, GifWithManyColoursIsReducedNotRefused) {
    SurfacePtr source = MakeSurface(
        64, 64, [](int x, int y) { return 0xFF000000u | (x * 4 << 16) | (y * 4 << 8) | 77; });
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(EncodePicture(source.get(), PictureFormat::Gif, 100, bytes));
    Picture picture;
    ASSERT_TRUE(DecodePicture(bytes, picture));
    uint32_t got = PixelAt(picture.Surface(), 40, 20);
    // The source at (40, 20) has red 40 * 4 = 160 and green 20 * 4 = 80; the margin of 24 leaves
    // room for the palette reduction.
    EXPECT_NEAR(static_cast<int>(got >> 16 & 0xFF), 160, 24);
    EXPECT_NEAR(static_cast<int>(got >> 8 & 0xFF), 80, 24);
}

namespace {

// Describes one frame for BuildGif. The rectangle lies within the GIF's screen, and indices must
// hold width * height palette indices row by row, because BuildGif reads each row at y * width.
// NO_TRANSPARENT_COLOR in transparent means that the frame has no see-through index.
struct GifFrameRecipe {
    int left, top, width, height;
    int disposal;
    int delayHundredths;
    int transparent;
    std::vector<uint8_t> indices;
};

// The write callback for giflib. The vector passed to EGifOpen arrives as UserData, and returning
// the full length reports that everything was written; giflib takes a shorter count as an error.
int AppendToVector(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// Palette: 0 red, 1 blue, 2 green, 3 white.
std::vector<uint8_t> BuildGif(int width, int height, const std::vector<GifFrameRecipe>& frames,
                              bool trailer = true) {
    std::vector<uint8_t> out;
    int error = 0;
    // The encoder keeps the address of out and appends to it until it is closed, so out must
    // outlive gif.
    GifFileType* gif = EGifOpen(&out, AppendToVector, &error);
    GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {255, 255, 255}};
    ColorMapObject* map = GifMakeMapObject(4, colours);
    // Selects GIF89a, the version that has the graphics control extensions written below.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, width, height, 2, 0, map);
    for (const GifFrameRecipe& f : frames) {
        GraphicsControlBlock gcb{f.disposal, false, f.delayHundredths, f.transparent};
        GifByteType ext[4];
        size_t n = EGifGCBToExtension(&gcb, ext);
        // The extension must come before the image it describes, since its delay, disposal and
        // transparent index apply to the next image in the stream.
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, false, nullptr);
        // EGifPutLine takes a pointer to writable pixels, so it gets a copy and the recipe stays
        // constant.
        std::vector<uint8_t> rows = f.indices;
        for (int y = 0; y < f.height; ++y) EGifPutLine(gif, rows.data() + y * f.width, f.width);
    }
    // Closing writes the trailer byte and frees gif, so out is complete only from here on. The
    // colour map was copied by the encoder and is released separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    // 0x3B is the GIF trailer. Dropping it leaves a stream whose frames are whole but which has no
    // end mark.
    if (!trailer && !out.empty() && out.back() == 0x3B) out.pop_back();
    return out;
}

// Palette entries 0, 1 and 2 of BuildGif as opaque straight ARGB, ready to compare with PixelAt.
constexpr uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu, kGreen = 0xFF00FF00u;

}  // namespace

// Each decoded frame is the full 4 x 4 screen as it looks at that moment, not just the rectangle
// stored in the file, and delays turn from hundredths of a second into milliseconds, so 25 becomes
// 250.
TEST(PictureCodecs, GifFramesAreComposedWithDelaysAndDisposal) {
    std::vector<uint8_t> gif = BuildGif(
        4, 4,
        {
            {0, 0, 4, 4, DISPOSE_DO_NOT, 10, NO_TRANSPARENT_COLOR, std::vector<uint8_t>(16, 0)},
            // Blue 2x2 at (1,1) whose top-left pixel is transparent; cleared after showing.
            {1, 1, 2, 2, DISPOSE_BACKGROUND, 25, 3, {3, 1, 1, 1}},
            {0, 0, 1, 1, DISPOSE_DO_NOT, 0, NO_TRANSPARENT_COLOR, {2}},
        });
    Picture picture;
    ASSERT_TRUE(DecodePicture(gif, picture));
    ASSERT_EQ(picture.FrameCount(), 3u);
    EXPECT_EQ(picture.Width(), 4);
    EXPECT_EQ(picture.Height(), 4);
    EXPECT_EQ(picture.Frame(0).delayMs, 100);
    EXPECT_EQ(picture.Frame(1).delayMs, 250);
    EXPECT_EQ(picture.Frame(2).delayMs, 0);

    cairo_surface_t* second = picture.Frame(1).surface.get();
    EXPECT_EQ(PixelAt(second, 0, 0), kRed);
    EXPECT_EQ(PixelAt(second, 1, 1), kRed);  // transparent index shows the frame below
    EXPECT_EQ(PixelAt(second, 2, 1), kBlue);
    EXPECT_EQ(PixelAt(second, 2, 2), kBlue);

    cairo_surface_t* third = picture.Frame(2).surface.get();
    // The third frame draws one green pixel at (0, 0), on what is left after the second frame's
    // disposal.
    EXPECT_EQ(PixelAt(third, 0, 0), kGreen);
    EXPECT_EQ(PixelAt(third, 2, 2), 0u);  // the blue square was disposed to the background
    // This pixel showed red through the transparent index, yet it is cleared too, because disposal
    // covers the frame's whole rectangle, x and y from 1 to 2.
    EXPECT_EQ(PixelAt(third, 1, 1), 0u);
    EXPECT_EQ(PixelAt(third, 3, 3), kRed);
}

// The screen goes from red red to blue red. Restoring the earlier state brings back red red before
// the third frame paints its right pixel, which leaves red green. Had the blue stayed or been
// cleared, the probe at (0, 0) would differ.
TEST(PictureCodecs, GifRestoreToPreviousBringsBackTheEarlierFrame) {
    std::vector<uint8_t> gif =
        BuildGif(2, 1,
                 {
                     {0, 0, 2, 1, DISPOSE_DO_NOT, 5, NO_TRANSPARENT_COLOR, {0, 0}},
                     {0, 0, 1, 1, DISPOSE_PREVIOUS, 5, NO_TRANSPARENT_COLOR, {1}},
                     {1, 0, 1, 1, DISPOSE_DO_NOT, 5, NO_TRANSPARENT_COLOR, {2}},
                 });
    Picture picture;
    ASSERT_TRUE(DecodePicture(gif, picture));
    ASSERT_EQ(picture.FrameCount(), 3u);
    EXPECT_EQ(PixelAt(picture.Frame(1).surface.get(), 0, 0), kBlue);
    EXPECT_EQ(PixelAt(picture.Frame(2).surface.get(), 0, 0), kRed);
    EXPECT_EQ(PixelAt(picture.Frame(2).surface.get(), 1, 0), kGreen);
}

// The one frame is complete and just the closing byte is absent, so the decoder has to accept it.
// Cutting into the frame's data is a failure, as the damaged data test checks.
TEST(PictureCodecs, GifWithoutTrailerStillLoads) {
    std::vector<uint8_t> gif = BuildGif(
        2, 2, {{0, 0, 2, 2, DISPOSE_DO_NOT, 0, NO_TRANSPARENT_COLOR, {0, 1, 2, 3}}}, false);
    Picture picture;
    EXPECT_TRUE(DecodePicture(gif, picture));
    EXPECT_EQ(picture.FrameCount(), 1u);
}

TEST(PictureCodecs, HandMadeBmpVariants) {
    // 8 bits, bottom-up, 3x2: palette 0 black, 1 red, 2 green. Rows padded to 4 bytes.
    std::vector<uint8_t> dib8 = InfoHeader(3, 2, 8, 3);
    // Written low byte first, 0xFF0000 becomes the bytes 0, 0, 255, 0, which is the blue, green,
    // red, unused order of a BMP palette.
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u}) Put32(dib8, c);
    size_t head8 = dib8.size();
    // The bottom row is 1, 2, 0 plus a pad byte, so red, green, black; the top row is 2, 1, 1 plus
    // a pad byte, so green, red, red.
    for (uint8_t b : {1, 2, 0, 0, 2, 1, 1, 0}) dib8.push_back(b);  // bottom row first
    // 24 bits, top-down, 2x2.
    std::vector<uint8_t> dib24 = InfoHeader(2, -2, 24);
    // Pixels are blue, green, red. The first row holds red and blue and the second green and
    // white, each followed by two pad bytes to bring 6 up to 8. With the negative height the first
    // row is the top one.
    for (uint8_t b : {0, 0, 255, 255, 0, 0, 0, 0, 0, 255, 0, 255, 255, 255, 0, 0})
        dib24.push_back(b);
    // 32 bits, all fourth bytes zero: padding, so opaque.
    std::vector<uint8_t> dib32 = InfoHeader(1, 1, 32);
    Put32(dib32, 0x00123456);

    // Each probe is x, y and the expected straight colour, with y counted from the top whatever
    // the row order in the file.
    struct Case {
        std::vector<uint8_t> file;
        int w, h;
        std::vector<std::tuple<int, int, uint32_t>> probes;
    } cases[] = {
        {BmpFile(dib8, head8),
         3,
         2,
         {{0, 0, kGreen},
          {1, 0, kRed},
          {2, 0, kRed},
          {0, 1, kRed},
          {1, 1, kGreen},
          {2, 1, 0xFF000000u}}},
        {BmpFile(dib24, 40),
         2,
         2,
         {{0, 0, kRed}, {1, 0, kBlue}, {0, 1, kGreen}, {1, 1, 0xFFFFFFFFu}}},
        {BmpFile(dib32, 40), 1, 1, {{0, 0, 0xFF123456u}}},
    };
    for (const Case& c : cases) {
        Picture picture;
        ASSERT_TRUE(DecodePicture(c.file, picture));
        EXPECT_EQ(picture.Width(), c.w);
        EXPECT_EQ(picture.Height(), c.h);
        for (auto [x, y, argb] : c.probes)
            EXPECT_EQ(PixelAt(picture.Surface(), x, y), argb) << x << "," << y;
    }
}

TEST(PictureCodecs, IcoTakesTheLargestImageAndReadsPngInside) {
    // 2x2 24-bit icon image: colours then the AND mask (top-right pixel masked out, bottom-up).
    std::vector<uint8_t> small = InfoHeader(2, 4, 24);
    // Two rows of two red pixels with two pad bytes each. The header says height 4 because an icon
    // counts the colour rows and the mask rows together.
    for (int i = 0; i < 2; ++i) {
        for (uint8_t b : {0, 0, 255, 0, 0, 255, 0, 0}) small.push_back(b);
    }
    // Mask rows hold one bit per pixel, leftmost in the top bit, padded to 4 bytes. The second row
    // is the upper one, and 0x40 sets its second bit, so (1, 0) is masked out.
    for (uint8_t b : {0x00, 0, 0, 0, 0x40, 0, 0, 0}) small.push_back(b);
    // 3x3 32-bit icon image with real alpha.
    std::vector<uint8_t> large = InfoHeader(3, 6, 32);
    for (int i = 0; i < 9; ++i) Put32(large, 0x800000FFu);
    // Three empty mask rows of 4 bytes, so transparency comes from the pixels' own alpha.
    for (int i = 0; i < 3; ++i) Put32(large, 0);

    // Assembles an icon file from pairs of side and image bytes: a 6-byte header, one 16-byte
    // entry per image, then the images in the same order as their entries.
    auto ico = [](const std::vector<std::pair<int, std::vector<uint8_t>>>& images) {
        std::vector<uint8_t> v{0, 0, 1, 0};
        Put16(v, static_cast<uint32_t>(images.size()));
        // The first image starts right after the directory. With two images that is 6 + 32 = 38,
        // and as small has 40 + 16 + 8 = 64 bytes, the second starts at 102.
        uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
        for (auto& [side, bytes] : images) {
            v.insert(v.end(), {static_cast<uint8_t>(side), static_cast<uint8_t>(side), 0, 0});
            Put16(v, 1);
            // Every entry claims 32 bits, for the 24-bit image too, so the directory's depth
            // cannot decide which image is taken, and small has to be read by the depth in its own
            // header.
            Put16(v, 32);
            Put32(v, static_cast<uint32_t>(bytes.size()));
            Put32(v, offset);
            offset += static_cast<uint32_t>(bytes.size());
        }
        for (auto& [side, bytes] : images) v.insert(v.end(), bytes.begin(), bytes.end());
        return v;
    };

    Picture picture;
    ASSERT_TRUE(DecodePicture(ico({{2, small}, {3, large}}), picture));
    EXPECT_EQ(picture.Format(), PictureFormat::Ico);
    EXPECT_EQ(picture.Width(), 3);
    EXPECT_EQ(PixelAt(picture.Surface(), 1, 1), 0x800000FFu);

    // The same Picture is decoded into again, so the earlier 3 x 3 result must be replaced.
    ASSERT_TRUE(DecodePicture(ico({{2, small}}), picture));
    EXPECT_EQ(PixelAt(picture.Surface(), 0, 0), kRed);
    EXPECT_EQ(PixelAt(picture.Surface(), 1, 0), 0u);  // masked
    EXPECT_EQ(PixelAt(picture.Surface(), 1, 1), kRed);

    // An icon entry may hold a whole PNG file instead of a bitmap. Being the larger of the two
    // images, it has to be the one chosen.
    std::vector<uint8_t> png;
    SurfacePtr big = MakeSurface(5, 5, [](int, int) { return kGreen; });
    ASSERT_TRUE(EncodePicture(big.get(), PictureFormat::Png, 0, png));
    ASSERT_TRUE(DecodePicture(ico({{2, small}, {5, png}}), picture));
    EXPECT_EQ(picture.Width(), 5);
    EXPECT_EQ(PixelAt(picture.Surface(), 4, 4), kGreen);
}

TEST(PictureCodecs, TruncatedOrDamagedDataFailsCleanly) {
    SurfacePtr source = MakeSurface(24, 24, Pattern);
    for (PictureFormat format :
         {PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Bmp, PictureFormat::Gif}) {
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(EncodePicture(source.get(), format, 90, bytes));
        // The cuts go from the last tenth of the file down to its first three bytes, so decoding
        // stops at different stages, from pixel data to the header.
        for (size_t keep : {bytes.size() / 2, bytes.size() * 9 / 10, size_t{20}, size_t{3}}) {
            std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(keep));
            Picture picture;
            EXPECT_FALSE(DecodePicture(cut, picture))
                << static_cast<int>(format) << " kept " << keep;
            // A failed decode must not leave a half-filled picture behind.
            EXPECT_TRUE(picture.Empty());
        }
        std::vector<uint8_t> garbled = bytes;
        // Starting at byte 12 spares the leading signature, so the damage reaches the format's
        // decoder instead of being turned away as an unknown format.
        for (size_t i = 12; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
        Picture picture;
        DecodePicture(garbled, picture);  // either outcome, but no crash or sanitizer report
    }
    std::vector<uint8_t> gif = BuildGif(
        4, 4, {{0, 0, 4, 4, DISPOSE_DO_NOT, 0, NO_TRANSPARENT_COLOR, std::vector<uint8_t>(16, 1)}});
    gif.resize(gif.size() - 6);  // inside the frame's data
    Picture picture;
    EXPECT_FALSE(DecodePicture(gif, picture));
    EXPECT_FALSE(DecodePicture(std::vector<uint8_t>{}, picture));
}

TEST(PictureCodecs, ClaimedSizesBeyondTheLimitsAreRefused) {
    // Claims rows of 300000 bytes, 100000 of them, or 30 GB of pixels, with just 64 bytes behind
    // the header.
    std::vector<uint8_t> dib = InfoHeader(100000, 100000, 24);
    dib.resize(dib.size() + 64);
    Picture picture;
    EXPECT_FALSE(DecodePicture(BmpFile(dib, 40), picture));
    // The 2 x 2 frame is complete and tiny, so what is out of range here is the screen width of
    // 40000.
    EXPECT_FALSE(
        DecodePicture(BuildGif(40000, 2, {{0, 0, 2, 2, 0, 0, -1, {0, 0, 0, 0}}}), picture));
}

TEST(PictureFiles, SaveAndLoadByCodePage936Name) {
    platform::testing::ScopedTempFolder folder;
    // This form of the path has backslashes and a file name in code page 936; ToNativePath turns
    // it into slashes and UTF-8, which the check below looks for.
    std::string gbkPath = platform::FromNativePath(folder.Path()) + "\\图片.png";
    SurfacePtr source = MakeSurface(3, 3, Pattern);
    std::string native = platform::ToNativePath(gbkPath.c_str());
    EXPECT_NE(native.find(platform::Cp936ToUtf8("/图片.png")), std::string::npos)
        << "the name reaches the disk as UTF-8";
    ASSERT_TRUE(SavePictureFileNative(source.get(), PictureFormat::Png, 0, native));
    Picture picture;
    ASSERT_TRUE(LoadPictureFile(gbkPath.c_str(), picture));
    EXPECT_EQ(picture.Width(), 3);
    // The picture still holds the 3 x 3 image here, so a failed load has to empty it as well as
    // return false.
    EXPECT_FALSE(LoadPictureFile((gbkPath + "x").c_str(), picture));
    EXPECT_TRUE(picture.Empty());

    // A read-only file is left as it was.
    ASSERT_EQ(chmod(native.c_str(), 0444), 0);
    // A different size from the first image, so that a width of 3 after the refused save proves
    // the old content is still there.
    SurfacePtr other = MakeSurface(7, 7, Pattern);
    EXPECT_FALSE(SavePictureFileNative(other.get(), PictureFormat::Png, 0, native));
    ASSERT_TRUE(LoadPictureFile(gbkPath.c_str(), picture));
    EXPECT_EQ(picture.Width(), 3);
}

// A picture to be shrunk is decoded no larger than needed: a JPEG at the smallest eighth,
// quarter or half whose long side still reaches the wanted side; other formats whole. The
// file's own size comes back either way, and the colours survive the scaled decode.
TEST(PictureFiles, ReducedLoadDecodesAJpegNoLargerThanNeeded) {
    platform::testing::ScopedTempFolder folder;
    const std::string base = platform::FromNativePath(folder.Path());
    // A single flat colour stays the same at any scale, so the small tolerance below has to cover
    // JPEG loss alone.
    SurfacePtr wide = MakeSurface(800, 600, [](int, int) { return 0xFF3366CCu; });
    const std::string jpeg = base + "\\wide.jpg", png = base + "\\wide.png";
    ASSERT_TRUE(SavePictureFileNative(wide.get(), PictureFormat::Jpeg, 95, platform::ToNativePath(jpeg.c_str())));
    ASSERT_TRUE(SavePictureFileNative(wide.get(), PictureFormat::Png, 0, platform::ToNativePath(png.c_str())));
    struct Case {
        const std::string* file;
        int longSide, width, height;
    };
    // An eighth of 800 x 600 is 100 x 75, enough for 100, but 101 needs the quarter at 200 x 150.
    // Likewise 400 is met by the half and 401 needs the whole picture. A wanted side of 0 asks for
    // no reduction.
    for (Case c : {Case{&jpeg, 100, 100, 75}, Case{&jpeg, 101, 200, 150}, Case{&jpeg, 150, 200, 150},
                   Case{&jpeg, 400, 400, 300}, Case{&jpeg, 401, 800, 600}, Case{&jpeg, 0, 800, 600},
                   Case{&png, 100, 800, 600}}) {
        SCOPED_TRACE(*c.file + " to " + std::to_string(c.longSide));
        Picture picture;
        int fullWidth = 0, fullHeight = 0;
        ASSERT_TRUE(LoadPictureFileReduced(c.file->c_str(), c.longSide, picture, &fullWidth, &fullHeight));
        EXPECT_EQ(picture.Width(), c.width);
        EXPECT_EQ(picture.Height(), c.height);
        EXPECT_EQ(fullWidth, 800);
        EXPECT_EQ(fullHeight, 600);
        const uint32_t middle = PixelAt(picture.Surface(), c.width / 2, c.height / 2);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>(middle >> shift & 0xFF), static_cast<int>(0xFF3366CCu >> shift & 0xFF), 6);
    }
    // A missing file has to fail and leave the picture empty, here with null given for both size
    // pointers.
    Picture none;
    EXPECT_FALSE(LoadPictureFileReduced((base + "\\missing.jpg").c_str(), 100, none, nullptr, nullptr));
    EXPECT_TRUE(none.Empty());
}
