/*
 * Drives the drawing functions against memory surfaces and reads the pixels back: a test writes a
 * picture into a temporary folder or fills a canvas, lets a function load, copy, blend or render
 * it, and compares the result as 0xAARRGGBB values. The fixtures stack: DrawTest holds GDI+ and
 * the folder, StringDCTest adds a reference DC and a font, DesktopTest a headless display. The
 * start-count test uses no fixture, because it needs a count of zero and makes its own starts and
 * stops.
 */
#include "veneer/draw.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/headless_fixture.h"
#include "platform/testing/memory_canvas.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/ui.h"
#include "veneer/testing/test_pictures.h"

namespace {

using platform::testing::MemoryCanvas;
using veneer::testing::StoredArgb;

// A CDC over a DC someone else owns.
struct BorrowedDC : CDC {
    explicit BorrowedDC(HDC dc) { Attach(dc); }
    // Detaching first leaves the base destructor no handle, so the DC stays with its owner;
    // without this the CDC would delete it.
    ~BorrowedDC() override { Detach(); }
};

class DrawTest : public ::testing::Test {
protected:
    std::string File(const char* name) const { return folder.Path() + "/" + name; }

    // Declared before the folder, so it is built first and destroyed last; DCs local to a test
    // body are gone before either.
    veneer::testing::ScopedGdiplus gdiplus;
    platform::testing::ScopedTempFolder folder;
};

TEST(VnrInitializeTest, CountsNestedStartsAndStopsGdiplusWithTheLast) {
    int base = veneer::GdiplusStartCount();
    ASSERT_EQ(base, 0) << "another test left GDI+ running";
    platform::testing::ScopedTempFolder folder;
    std::string png = folder.Path() + "/p.png";

    // A start returns the count before it and a stop returns the count left, so from zero the
    // starts give 0, 1, 2 and the stops 2, 1, 0. The call with flag 1 returns 0 and adds nothing,
    // which is why the start after it gives 2 and not 3.
    EXPECT_EQ(VnrInitialize(0), 0);
    EXPECT_EQ(VnrInitialize(0), 1);
    EXPECT_EQ(VnrInitialize(1), 0);  // other flags do nothing
    EXPECT_EQ(VnrInitialize(0), 2);
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 3, 2, 0xFF00FF00));

    CDC out;
    int size[2] = {-1, -1};
    EXPECT_EQ(VnrUninitialize(), 2);
    EXPECT_EQ(VnrUninitialize(), 1);
    EXPECT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &out, size), 1);  // still running
    EXPECT_EQ(size[0], 3);
    EXPECT_EQ(VnrUninitialize(), 0);
    // The size still holds 3 by 2 from the load before, so the zeros below must have been written
    // by the failing call.
    EXPECT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &out, size), 0);  // stopped: nothing loads
    EXPECT_EQ(size[0], 0);
    EXPECT_EQ(size[1], 0);
    EXPECT_EQ(DeleteSafeDC(&out), 1);
}

TEST(GenTCtrlIdTest, CountsThroughTheRangeThenReusesFreedIdsOldestFirst) {
    veneer::TCtrlIdPool pool;
    EXPECT_EQ(pool.Next(), 100001);
    EXPECT_EQ(pool.Next(), 100002);
    pool.Release(100001);  // freed early: not handed out again before the range is used up
    int last = 0;
    // The range 100001 to 999999 holds 899999 ids. Two calls were made above, so call 899999
    // returns 100000 + 899999 = 999999, and the id released early has still not come back.
    for (int call = 3; call <= 899999; ++call) last = pool.Next();
    EXPECT_EQ(last, 999999);
    // With the range used up, the pool turns to the released ids; 100001 is the one there is, and
    // the next call finds nothing and returns -1.
    EXPECT_EQ(pool.Next(), 100001);
    EXPECT_EQ(pool.Next(), -1);

    pool.Release(500000);
    pool.Release(200000);
    pool.Release(200000);   // twice: once
    pool.Release(-1);       // what exhaustion handed out
    pool.Release(1000000);  // outside the range
    // Five releases leave two usable ids, handed out in the order of release and not by value. A
    // duplicate or an out-of-range number that had been kept would show up in place of the final
    // -1.
    EXPECT_EQ(pool.Next(), 500000);
    EXPECT_EQ(pool.Next(), 200000);
    EXPECT_EQ(pool.Next(), -1);
}

TEST(GenTCtrlIdTest, ProcessIdsStayInRange) {
    int a = GenTCtrlId();
    int b = GenTCtrlId();
    // Other code in the process may have taken ids already, so the test checks difference and
    // range rather than exact numbers, and gives both ids back.
    EXPECT_NE(a, b);
    for (int id : {a, b}) {
        EXPECT_GE(id, 100001);
        EXPECT_LE(id, 999999);
        veneer::ReleaseTCtrlId(id);
    }
}

TEST_F(DrawTest, TransparentDrawFadesByPercentAndNeverBelowZero) {
    Gdiplus::Bitmap red(4, 4, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics g(&red);
        g.Clear(Gdiplus::Color(255, 255, 0, 0));
    }
    struct Case {
        int percent;
        uint32_t pixel;
    };
    // The percentage is transparency, not opacity: 0 paints solid red, 100 leaves the white canvas
    // as it was, and 150 acts like 100 instead of wrapping to a visible colour.
    for (Case c : {Case{0, 0xFFFF0000u}, Case{100, 0xFFFFFFFFu}, Case{150, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.percent);
        MemoryCanvas canvas(8, 8, RGB(255, 255, 255));
        {
            // The inner block destroys the Graphics before the canvas is read, so that no drawing
            // is still pending in it.
            Gdiplus::Graphics g(canvas.dc());
            EXPECT_EQ(TransparentDraw(&g, &red, 2, 2, 4, 4, c.percent), 1);
        }
        EXPECT_EQ(canvas.Argb(3, 3), c.pixel);
        // The picture covers 2 to 5 in both directions, so the corner must keep its white.
        EXPECT_EQ(canvas.Argb(0, 0), 0xFFFFFFFFu);
    }
    MemoryCanvas canvas(8, 8, RGB(255, 255, 255));
    {
        Gdiplus::Graphics g(canvas.dc());
        EXPECT_EQ(TransparentDraw(&g, &red, 0, 0, 8, 8, 50), 1);
        EXPECT_EQ(TransparentDraw(nullptr, &red, 0, 0, 8, 8, 0), 0);
        EXPECT_EQ(TransparentDraw(&g, nullptr, 0, 0, 8, 8, 0), 0);
    }
    // Half-transparent red over white keeps red at 255 and brings green to about 255 * 0.5 =
    // 127.5; the tolerance allows for rounding in the blend.
    uint32_t half = canvas.Argb(4, 4);
    EXPECT_EQ(platform::testing::R(half), 255);
    EXPECT_NEAR(platform::testing::G(half), 128, 2);
}

TEST_F(DrawTest, MemDCFromFileHoldsThePictureWithItsAlpha) {
    std::string png = File("pic.png");
    // One odd pixel in the last column and row shows that neither axis is flipped or shifted, and
    // its half alpha shows how alpha is stored.
    ASSERT_TRUE(veneer::testing::WritePicture(png, 5, 3, [](int x, int y) {
        return x == 4 && y == 2 ? 0x800000FFu : 0xFFFF0000u;
    }));
    CDC out;
    int size[2] = {};
    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &out, size), 1);
    EXPECT_EQ(size[0], 5);
    EXPECT_EQ(size[1], 3);
    EXPECT_EQ(StoredArgb(out.m_hDC, 0, 0), 0xFFFF0000u);
    // Blue is scaled by its alpha: 255 * 0x80 / 255 = 0x80. AlphaBlend expects its source pixels
    // in this form.
    EXPECT_EQ(StoredArgb(out.m_hDC, 4, 2), 0x80000080u);  // premultiplied

    // The DIB-section form holds the same picture.
    CDC dib;
    ASSERT_EQ(MkDIBMemDCFromFile(png.c_str(), nullptr, &dib, size, nullptr), 1);
    EXPECT_EQ(StoredArgb(dib.m_hDC, 4, 2), 0x80000080u);
    EXPECT_EQ(DeleteSafeDC(&dib), 1);
}

// A large picture loaded again is copied from the pixels kept of its first load: each DC has
// its own, a first load drawn on since is not copied, and a file changed since is read anew.
TEST_F(DrawTest, LargePictureLoadedAgainHasItsOwnPixelsAndAChangedFileIsReadAnew) {
    std::string png = File("large.png");
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 600, 500, 0xFF102030));
    CDC first, second, third, fourth;
    int size[2] = {};
    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &first, size), 1);
    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &second, size), 1);
    EXPECT_EQ(size[0], 600);
    EXPECT_EQ(size[1], 500);
    EXPECT_EQ(StoredArgb(second.m_hDC, 599, 499), 0xFF102030u);
    first.FillSolidRect(0, 0, 10, 10, RGB(255, 255, 255));
    // Had the two DCs shared one bitmap, the white square drawn on the first would show here.
    EXPECT_EQ(StoredArgb(second.m_hDC, 5, 5), 0xFF102030u);
    // The first load's pixels were what the next load would copy: drawn on, they are not.
    size[0] = size[1] = 0;
    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &fourth, size), 1);
    EXPECT_EQ(size[0], 600);
    EXPECT_EQ(size[1], 500);
    // (5, 5) lies inside the white square painted on the first DC and (599, 499) far outside it,
    // so both the touched and the untouched part are compared with the file.
    EXPECT_EQ(StoredArgb(fourth.m_hDC, 5, 5), 0xFF102030u);
    EXPECT_EQ(StoredArgb(fourth.m_hDC, 599, 499), 0xFF102030u);

    const auto stamp = std::filesystem::last_write_time(png);
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 600, 500, 0xFF405060));
    // Both versions have the same dimensions and may be written within one tick of the file clock;
    // moving the time on by a second makes sure the file's time differs.
    std::filesystem::last_write_time(png, stamp + std::chrono::seconds(1));
    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &third, size), 1);
    EXPECT_EQ(StoredArgb(third.m_hDC, 5, 5), 0xFF405060u);
    for (CDC* dc : {&first, &second, &third, &fourth}) EXPECT_EQ(DeleteSafeDC(dc), 1);
}

TEST_F(DrawTest, MemDCFromMissingOrBrokenFileIsEmptyZeroSizedAndReportsFailure) {
    std::string broken = File("broken.png");
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // load reads it.
    std::ofstream(broken) << "not a picture";
    for (const std::string& file : {File("missing.png"), broken}) {
        SCOPED_TRACE(file);
        CDC out;
        // Starting from 7 shows that failure writes zeros, rather than leaving the caller's
        // values.
        int size[2] = {7, 7};
        EXPECT_EQ(MkMemDCFromFile(file.c_str(), nullptr, &out, size), 0);
        EXPECT_EQ(size[0], 0);
        EXPECT_EQ(size[1], 0);
        EXPECT_NE(out.m_hDC, nullptr);  // an empty DC: blending from it draws nothing
    }
}

TEST_F(DrawTest, RefillingOrDeletingAMemDCReleasesItsBitmap) {
    std::string png = File("p.png");
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 4, 4, 0xFF00FF00));
    CDC out;
    int size[2] = {};
    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &out, size), 1);
    // The handle is only borrowed for observation. Once the bitmap is deleted GetObjectType
    // returns 0 for it, which is how the checks below see the release.
    HGDIOBJ first = GetCurrentObject(out.m_hDC, OBJ_BITMAP);
    ASSERT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BITMAP));

    ASSERT_EQ(MkMemDCFromFile(png.c_str(), nullptr, &out, size), 1);
    EXPECT_EQ(GetObjectType(first), 0u);
    HGDIOBJ second = GetCurrentObject(out.m_hDC, OBJ_BITMAP);

    EXPECT_EQ(DeleteSafeDC(&out), 1);
    EXPECT_EQ(out.m_hDC, nullptr);
    EXPECT_EQ(GetObjectType(second), 0u);
    // The first call cleared the handle, so a second one finds nothing to delete and still reports
    // success, as a null pointer does.
    EXPECT_EQ(DeleteSafeDC(&out), 1);  // no DC
    EXPECT_EQ(DeleteSafeDC(nullptr), 1);
}

// Deleting a DC does not delete the bitmap selected into it, so a CDC that goes out of scope
// without DeleteSafeDC leaves its bitmap behind. Later calls that fill DCs have to collect such
// bitmaps.
TEST_F(DrawTest, BitmapsOfDCsTheirCDCDeletedAreSweptLater) {
    MemoryCanvas source(4, 4, RGB(1, 2, 3));
    BorrowedDC src(source.dc());
    auto copyInto = [&](CDC& out) {
        int size[2] = {};
        ClipDC(&src, 0, 0, 2, 2, &out, size);
        return GetCurrentObject(out.m_hDC, OBJ_BITMAP);
    };
    std::vector<HGDIOBJ> orphans;
    {
        std::vector<CDC> dcs(100);
        for (CDC& dc : dcs) orphans.push_back(copyInto(dc));
    }  // the CDCs delete their DCs themselves
    // These 200 fills give the sweep its chances to run. The test doesn't fix when a bitmap goes,
    // just that the 100 orphans are gone by the end.
    std::vector<CDC> more(200);
    for (CDC& dc : more) copyInto(dc);
    for (HGDIOBJ bitmap : orphans) EXPECT_EQ(GetObjectType(bitmap), 0u);
    // The sweep must tell orphans from bitmaps whose DC is alive, such as this one.
    EXPECT_EQ(GetObjectType(GetCurrentObject(more.back().m_hDC, OBJ_BITMAP)),
              static_cast<DWORD>(OBJ_BITMAP));
}

TEST_F(DrawTest, ClipDCCopiesTheRectangleWithItsSize) {
    MemoryCanvas source(40, 30, RGB(0, 0, 255));
    source.Fill(RECT{10, 5, 20, 15}, RGB(255, 0, 0));
    BorrowedDC src(source.dc());
    CDC part;
    int size[2] = {};
    // The four numbers are edges, not a size: 30 - 10 and 25 - 5 give 20 by 20. The red area
    // starts at the same corner and is 10 wide and high, so the copy is red up to (9, 9) and blue
    // from (10, 10).
    ASSERT_EQ(ClipDC(&src, 10, 5, 30, 25, &part, size), 1);
    EXPECT_EQ(size[0], 20);
    EXPECT_EQ(size[1], 20);
    EXPECT_EQ(StoredArgb(part.m_hDC, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(StoredArgb(part.m_hDC, 9, 9), 0xFFFF0000u);
    EXPECT_EQ(StoredArgb(part.m_hDC, 10, 10), 0xFF0000FFu);
    EXPECT_EQ(StoredArgb(part.m_hDC, 19, 19), 0xFF0000FFu);

    CDC none;
    EXPECT_EQ(ClipDC(nullptr, 0, 0, 1, 1, &part, size), 0);
    // A CDC that holds no DC is refused like a null pointer.
    EXPECT_EQ(ClipDC(&none, 0, 0, 1, 1, &part, size), 0);
}

TEST_F(DrawTest, AlphaDrawBlendsWithConstantAndPixelAlpha) {
    MemoryCanvas source(4, 4, RGB(255, 0, 0));
    MemoryCanvas target(8, 8, RGB(0, 0, 0));
    BorrowedDC src(source.dc()), dst(target.dc());
    EXPECT_EQ(AlphaDraw(&dst, 0, 0, 8, 8, &src, 0, 0, 4, 4, 128), 1);  // stretched
    // Red at constant alpha 128 over black gives 255 * 128 / 255 = 128. The far corner is read to
    // show that 4 by 4 was stretched over the whole 8 by 8.
    EXPECT_NEAR(platform::testing::R(target.Argb(7, 7)), 128, 1);
    EXPECT_EQ(AlphaDraw(nullptr, 0, 0, 8, 8, &src, 0, 0, 4, 4, 255), 0);
    EXPECT_EQ(AlphaDraw(&dst, 0, 0, 8, 8, nullptr, 0, 0, 4, 4, 255), 0);
    EXPECT_EQ(AlphaDraw(&dst, 0, 0, 8, 8, &src, 0, 0, 9, 9, 255), 0);  // outside the source
}

class StringDCTest : public DrawTest {
protected:
    StringDCTest() {
        font.size = 12;
        font.color = RGB(255, 255, 255);
        strcpy(font.face, "宋体");
    }
    // Pixels of the rendered text that anything was drawn on.
    int Covered(const veneer::TStrFormat& format, int shadow) {
        // The font is shared by the fixture, so the shadow is set on every call and does not leak
        // from an earlier one.
        font.shadow = shadow;
        veneer::TStrFormat f = format;
        CDC out;
        // The -1 for a failed rendering lies below any real count, so a caller's greater-than
        // check fails on it.
        if (MkMemDCFromString("中W", 60, 30, &ref, &out, &font, &f) != 1) return -1;
        int covered = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x) covered += StoredArgb(out.m_hDC, x, y) != 0;
        return covered;
    }

    MemoryCanvas screen{4, 4, RGB(0, 0, 0)};
    // Declared after the canvas whose DC it borrows, so it is built after it and detached before
    // it is destroyed.
    BorrowedDC ref{screen.dc()};
    veneer::TFont font;
};

TEST_F(StringDCTest, NegativeSizeOrMissingReferenceLeavesTheTargetUntouched) {
    veneer::TStrFormat format{4100, 0, 3};
    CDC out;
    // The target gets a real DC first, so an unchanged handle shows that the calls were refused
    // before anything was replaced.
    ASSERT_TRUE(out.CreateCompatibleDC(nullptr));
    HDC before = out.m_hDC;
    EXPECT_EQ(MkMemDCFromString("x", -1, 10, &ref, &out, &font, &format), 0);
    EXPECT_EQ(MkMemDCFromString("x", 10, -1, &ref, &out, &font, &format), 0);
    EXPECT_EQ(MkMemDCFromString("x", 10, 10, nullptr, &out, &font, &format), 0);
    EXPECT_EQ(out.m_hDC, before);
}

TEST_F(StringDCTest, ShadowAddsAHaloAroundTheTextInBothForms) {
    for (veneer::TStrFormat format : {veneer::TStrFormat{4, 0, 0}, veneer::TStrFormat{4100, 0, 3}}) {
        SCOPED_TRACE(format.nFlags);
        int plain = Covered(format, 0);
        int halo = Covered(format, 1);
        // A floor of 20 pixels makes sure that text was drawn at all before the two counts are
        // compared.
        EXPECT_GT(plain, 20);
        EXPECT_GT(halo, plain);  // the outline reaches two pixels beyond the glyphs
    }
}

TEST_F(StringDCTest, MeasureStrGrowsWithTheText) {
    veneer::TStrFormat format{4, 0, 0};
    int one[2] = {}, two[2] = {};
    ASSERT_EQ(MeasureStr(screen.dc(), "中", &font, &format, one), 1);
    // A null DC is accepted for measuring, while a null font is refused below.
    ASSERT_EQ(MeasureStr(nullptr, "中中中", &font, &format, two), 1);
    EXPECT_GT(one[0], 0);
    EXPECT_GT(one[1], 0);
    EXPECT_GT(two[0], 2 * one[0]);
    EXPECT_EQ(two[1], one[1]);
    EXPECT_EQ(MeasureStr(screen.dc(), "x", nullptr, &format, one), 0);
}

// Fonts made for captions are kept for the next caption: one font after another, more fonts
// than are kept and back again, each text measures as it did the first time in its own font.
TEST_F(StringDCTest, MeasureStrOfManyFontsInTurnMeasuresEachInItsOwn) {
    veneer::TStrFormat format{4, 0, 0};
    std::vector<veneer::TFont> fonts;
    // Seven sizes, each plain and then bold, and one more face make 15 fonts. Index 0 is size 8
    // plain and index 2 is size 10 plain, the pair compared for growth below.
    for (int size = 8; size <= 20; size += 2) {
        veneer::TFont f = font;
        f.size = size;
        fonts.push_back(f);
        f.bold = 1;
        fonts.push_back(f);
    }
    veneer::TFont sans = font;
    std::strcpy(sans.face, "Tahoma");
    fonts.push_back(sans);
    std::vector<std::array<int, 2>> first;
    for (veneer::TFont& f : fonts) {
        int size[2] = {};
        ASSERT_EQ(MeasureStr(nullptr, "中文 Text 123", &f, &format, size), 1);
        first.push_back({size[0], size[1]});
    }
    EXPECT_LT(first[0][0], first[2][0]) << "a larger size measures larger";
    EXPECT_NE(first[0][0], first.back()[0]) << "another face measures otherwise";
    // Walking backwards twice changes which font was used last before each lookup, so a kept font
    // returned for the wrong record would give another size. These calls pass a screen DC where
    // the first ones passed null, and the results must still agree.
    for (int round = 0; round < 2; ++round)
        for (size_t i = fonts.size(); i-- > 0;) {
            int size[2] = {};
            ASSERT_EQ(MeasureStr(screen.dc(), "中文 Text 123", &fonts[i], &format, size), 1);
            EXPECT_EQ(size[0], first[i][0]) << i;
            EXPECT_EQ(size[1], first[i][1]) << i;
        }
}

class DesktopTest : public DrawTest {
protected:
    // As a member of the derived fixture, the display is made after GDI+ and the folder and goes
    // before them.
    platform::testing::HeadlessDisplay display;
};

TEST_F(DesktopTest, MkCenterCentresOnThePrimaryScreen) {
    platform::ui::headless::SetScreenSize(801, 600);
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "veneer_draw_test";
    RegisterClassA(&wc);
    HWND h = CreateWindowExA(0, "veneer_draw_test", "", WS_POPUP, 5, 5, 200, 101, nullptr,
                             nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(MkCenter(h), 1);
    RECT r{};
    GetWindowRect(h, &r);
    // Odd differences show the rounding: (801 - 200) / 2 = 300.5 becomes 300 and (600 - 101) / 2 =
    // 249.5 becomes 249. The window started at (5, 5), so it must have moved, and its size must
    // not change.
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 249);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 101);
    EXPECT_EQ(MkCenter(nullptr), 0);
}

TEST_F(DesktopTest, DrawToDesktopShowsOnTheScreen) {
    MemoryCanvas source(4, 4, RGB(255, 0, 0));
    EXPECT_EQ(DrawToDesktop(10, 10, 4, 4, source.dc(), 0, 0, 4, 4), 1);
    EXPECT_EQ(platform::ui::headless::ScreenPixelAt(11, 11), 0xFFFF0000u);
}

}  // namespace
