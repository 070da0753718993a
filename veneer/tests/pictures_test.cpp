/*
 * Exercises the picture helpers on real files: file length, pixel size, encoder lookup, shrinking,
 * saving a bitmap, copying from a device context, opening a picture through the shell, and window
 * transparency. The picture tests share a fixture with GDI+ and a temporary folder: they write a
 * solid picture there, call a helper and judge it by reading the resulting file back. The shell
 * test records launches through a hook and compares the whole list at the end. The window test
 * runs on a headless display and reads style and alpha back from the window.
 */
#include "veneer/pictures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/memory_canvas.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/shellapi.h"
#include "platform/ui/ui.h"
#include "veneer/testing/test_pictures.h"

namespace {

using veneer::testing::IsJpeg;
using veneer::testing::IsPng;

class PicturesTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return folder.Path() + "/" + name; }
    // Starts from -1 x -1, which is not a picture size, so an expected 0 x 0 proves that
    // GetTBitmapSize wrote zeros and did not just leave the output alone.
    CSize SizeOf(const std::string& file) {
        CSize size(-1, -1);
        GetTBitmapSize(file.c_str(), &size);
        return size;
    }

    // Members are built in declaration order and destroyed in reverse, so this one exists before
    // the folder and outlives it.
    veneer::testing::ScopedGdiplus gdiplus;
    platform::testing::ScopedTempFolder folder;
};


TEST_F(PicturesTest, FileSizeIsWholeAndWorksOnReadOnlyFiles) {
    std::string small = File("small.bin");
    std::ofstream(small) << std::string(1234, 'x');
    // The length has to be obtained without asking for write access, or this file would fail.
    ASSERT_TRUE(SetFileAttributesA(small.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetTFileSize(small.c_str()), 1234u);

    // Beyond 4 GiB (a sparse file costs nothing).
    std::string big = File("big.bin");
    { std::ofstream(big).put('\0'); }
    // 5 x 2^30 + 7 is 5368709127. A result cut to 32 bits would come back as 1073741831, so the
    // check catches a lost high half.
    ASSERT_EQ(truncate(big.c_str(), (5LL << 30) + 7), 0);
    EXPECT_EQ(GetTFileSize(big.c_str()), (5ULL << 30) + 7);

    // A missing file, a folder and a null path all give 0, so a caller cannot take 0 as proof that
    // an empty file exists.
    EXPECT_EQ(GetTFileSize(File("missing").c_str()), 0u);
    EXPECT_EQ(GetTFileSize(folder.Path().c_str()), 0u);
    EXPECT_EQ(GetTFileSize(nullptr), 0u);
}

TEST_F(PicturesTest, BitmapSizeOfAPictureOrZero) {
    std::string png = File("中文.png");
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 7, 5, 0xFF123456));
    EXPECT_EQ(SizeOf(png), (CSize(7, 5)));
    EXPECT_EQ(SizeOf(File("missing.png")), (CSize(0, 0)));
    EXPECT_EQ(GetTBitmapSize(png.c_str(), nullptr), 0);
}

TEST_F(PicturesTest, EncoderClsidMatchesTheMimeTypeExactly) {
    CLSID clsid{};
    // The result is the encoder's position in the GDI+ list (BMP, JPEG, GIF, TIFF, PNG, from 0),
    // not a status; -1 means no match.
    EXPECT_EQ(GetEncoderClsid(u"image/jpeg", &clsid), 1);
    CLSID untouched{};
    // A marker value: if it is still 42 after the failed lookups, they did not write to the
    // output.
    untouched.Data1 = 42;
    CLSID probe = untouched;
    EXPECT_EQ(GetEncoderClsid(u"image/JPEG", &probe), -1);
    EXPECT_EQ(GetEncoderClsid(u"image/x-none", &probe), -1);
    EXPECT_EQ(probe.Data1, 42u);
    EXPECT_EQ(GetEncoderClsid(u"image/png", &clsid), 4);
}

TEST_F(PicturesTest, CompressByMaxLengthKeepsTheAspect) {
    // The longer side is brought down to max and the other follows: 800x600 with 400 gives 400 and
    // 600 * 400 / 800 = 300. A picture already within max, such as 300x200, keeps its size and is
    // not enlarged.
    struct Case {
        int w, h, max;
        CSize expected;
    };
    // JPEG sources are decoded reduced (down to an eighth) before the shrink: same sizes.
    for (Case c : {Case{800, 600, 400, CSize(400, 300)}, Case{600, 800, 400, CSize(300, 400)},
                   Case{300, 200, 400, CSize(300, 200)}, Case{500, 500, 400, CSize(400, 400)},
                   Case{1600, 1200, 100, CSize(100, 75)}, Case{1200, 1600, 32, CSize(24, 32)}}) {
        for (const char* ext : {"png", "jpg"}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << ext);
            const bool jpeg = std::string(ext) == "jpg";
            std::string source = File(std::string("src.") + ext), target = File("dst.png");
            ASSERT_TRUE(veneer::testing::WriteSolidPicture(source, c.w, c.h, 0xFF336699, jpeg ? u"image/jpeg" : u"image/png"));
            // Guards the set-up: a PNG written under a .jpg name could leave the reduced JPEG
            // decode untested.
            if (jpeg) {
                ASSERT_TRUE(IsJpeg(source));
            }
            EXPECT_EQ(CompressBitmapByMaxLength(source.c_str(), target.c_str(), c.max), 0);
            EXPECT_EQ(SizeOf(target), c.expected);
        }
    }
}

TEST_F(PicturesTest, CompressByPercentTruncates) {
    std::string source = File("a.png"), target = File("b.png");
    // Odd sides make the rounding visible: half of 101x51 is 50.5x25.5, which must become 50x25
    // and not 51x26.
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(source, 101, 51, 0xFF336699));
    EXPECT_EQ(CompressBitmapByPercent(source.c_str(), target.c_str(), 50), 0);
    EXPECT_EQ(SizeOf(target), (CSize(50, 25)));
    EXPECT_NE(CompressBitmapByPercent(source.c_str(), target.c_str(), 0), 0);  // empty picture
}

TEST_F(PicturesTest, CompressWritesTheFormatOfTheDestination) {
    std::string png = File("a.PNG");
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 20, 10, 0xFF336699));
    std::string jpeg = File("b.jpg");
    ASSERT_EQ(CompressBitmapByPercent(png.c_str(), jpeg.c_str(), 50), 0);
    EXPECT_TRUE(IsJpeg(jpeg));
    // The JPEG written above is 10x5, so a longest side of 5 gives 5 x 2.5, cut to 5x2. The
    // upper-case extension must still select PNG.
    std::string upper = File("c.PNG");
    ASSERT_EQ(CompressBitmapByMaxLength(jpeg.c_str(), upper.c_str(), 5), 0);
    EXPECT_TRUE(IsPng(upper));
    EXPECT_EQ(SizeOf(upper), (CSize(5, 2)));

    std::string unknown = File("d.xyz");
    EXPECT_NE(CompressBitmapByPercent(png.c_str(), unknown.c_str(), 50), 0);
    // The refusal must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(unknown));
    EXPECT_NE(CompressBitmapByPercent(File("missing.png").c_str(), jpeg.c_str(), 50), 0);
}

TEST_F(PicturesTest, SaveBitmapPicksTheFormatAndTellsTheNameItUsed) {
    platform::testing::MemoryCanvas canvas(6, 4, RGB(0, 128, 255));
    CBitmap bitmap;
    bitmap.Attach(GetHBitmapFromDC(canvas.dc(), 0, 0, 6, 4));
    ASSERT_NE(bitmap.m_hObject, nullptr);

    struct Case {
        const char* path;
        const char* saved;
        bool (*isFormat)(const std::string&);
    };
    // A recognised extension is kept with its letter case; otherwise .jpg is appended and the old
    // ending stays, so x.tif becomes x.tif.jpg and not x.jpg.
    for (Case c : {Case{"x.tif", "x.tif.jpg", IsJpeg}, Case{"x", "x.jpg", IsJpeg},
                   Case{"y.PNG", "y.PNG", IsPng}, Case{"z.jpeg", "z.jpeg", IsJpeg}}) {
        SCOPED_TRACE(c.path);
        CString saved;
        // The third argument receives the full path really written, which can differ from the one
        // requested, so later access has to use it.
        EXPECT_EQ(SaveBitmap(&bitmap, File(c.path).c_str(), &saved), 1);
        EXPECT_EQ(std::string(saved.GetString()), File(c.saved));
        EXPECT_TRUE(c.isFormat(File(c.saved)));
        EXPECT_EQ(SizeOf(File(c.saved)), (CSize(6, 4)));
    }
    EXPECT_EQ(SaveBitmap(&bitmap, File("no/such/folder/a.png").c_str()), 0);
    CBitmap empty;
    EXPECT_EQ(SaveBitmap(&empty, File("e.png").c_str()), 0);
    EXPECT_EQ(SaveBitmap(nullptr, File("e.png").c_str()), 0);
}

TEST_F(PicturesTest, HBitmapFromDCCopiesTheRectangle) {
    platform::testing::MemoryCanvas canvas(20, 20, RGB(0, 0, 255));
    // The right and bottom edges are exclusive, so red covers pixels 5 to 9. In the copy, canvas
    // (5,5) becomes (0,0), red, and canvas (10,10) becomes (5,5), blue.
    canvas.Fill(RECT{5, 5, 10, 10}, RGB(255, 0, 0));
    HBITMAP copy = GetHBitmapFromDC(canvas.dc(), 5, 5, 10, 10);
    ASSERT_NE(copy, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, copy);
    EXPECT_EQ(veneer::testing::StoredArgb(mem, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(veneer::testing::StoredArgb(mem, 5, 5), 0xFF0000FFu);
    // The copy must be out of the device context before it is deleted, since GDI does not delete a
    // selected bitmap.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(copy);
    EXPECT_EQ(GetHBitmapFromDC(nullptr, 0, 0, 1, 1), nullptr);
}

TEST(SysShowPictureTest, ShowsAnExistingPictureThroughTheShellAndNothingElse) {
    platform::testing::ScopedProgramFolder program;
    std::vector<std::vector<std::string>> started;
    platform::ui::testing::SetShellLaunchHook(
        [&](const std::string& opener, const std::vector<std::string>& args) {
            // The opener is put in front of its arguments, so one vector holds the whole command
            // line for the comparison below.
            started.push_back(args);
            started.back().insert(started.back().begin(), opener);
        });
    const std::string gbk = program.Path() + "/a b;$(x) 图.png";  // literals are code page 936
    const std::string native = platform::Cp936ToUtf8(gbk);
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(gbk, 4, 4, 0xFF00FF00u));
    const std::string notPicture = program.Path() + "/notes.png";
    // Has a picture's extension but a script's content, so the extension alone must not be enough
    // to open it.
    std::ofstream(notPicture) << "#!/bin/sh\n";
    // All three calls return 1 whether or not something is opened; the recorded launches are what
    // tells them apart.
    EXPECT_EQ(SysShowPicture((program.Path() + "/missing.png").c_str()), 1);
    EXPECT_EQ(SysShowPicture(notPicture.c_str()), 1);
    EXPECT_EQ(SysShowPicture(gbk.c_str()), 1);
    platform::ui::testing::SetShellLaunchHook(nullptr);
    // Only the picture was handed on, as one absolute argument.
    EXPECT_EQ(started, (std::vector<std::vector<std::string>>{{"xdg-open", native}}));
}

class TransTest : public ::testing::Test {
protected:
    TransTest() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "veneer_trans_test";
        RegisterClassA(&wc);
    }
    HWND Make(DWORD exStyle) {
        return CreateWindowExA(exStyle, "veneer_trans_test", "", WS_POPUP | WS_VISIBLE, 0, 0, 20,
                               20, nullptr, nullptr, nullptr, nullptr);
    }
    // Members are built before the constructor body runs, so the display exists when the window
    // class is registered.
    platform::testing::HeadlessDisplay display;
};

TEST_F(TransTest, TransDialogMakesTheWindowLayeredAndSetsItsAlpha) {
    // The second start style checks that the layered bit is added to the existing bits:
    // overwriting them would lose WS_EX_TOOLWINDOW.
    for (DWORD exStyle : {DWORD{0}, DWORD{WS_EX_LAYERED | WS_EX_TOOLWINDOW}}) {
        SCOPED_TRACE(exStyle);
        HWND h = Make(exStyle);
        EXPECT_EQ(TransDialog(h, 200), 1);
        EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(h, GWL_EXSTYLE)),
                  exStyle | WS_EX_LAYERED);
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 200);
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
        EXPECT_EQ(SetDlgTrans(h, 90), 1);
        GetLayeredWindowAttributes(h, nullptr, &alpha, &flags);
        EXPECT_EQ(alpha, 90);
        DestroyWindow(h);
    }
}

}  // namespace
