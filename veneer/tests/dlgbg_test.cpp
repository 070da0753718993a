/*
 * Checks a dialog background that is composed from a picture cut into nine parts, on a 300 x 200
 * popup window of the headless display. The calls depend on each other: SetHost ties the
 * background to a window, SetSizeBand and SetBkgnd supply the cuts and the picture, ClipOrgDC cuts
 * it, RestoreRect lays the parts out for the current window size, and RestoreBg composes them into
 * m_dcPicture. After a size change the last two are repeated. Results are read as stored pixels
 * from that memory DC, not from the screen. The window region that rounds the corners is tested
 * separately.
 */
#include "veneer/dlgbg.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/ui.h"
#include "veneer/draw.h"
#include "veneer/testing/test_pictures.h"

namespace {

using veneer::TDlgBg;
using veneer::testing::StoredArgb;

// Colours of the nine-part test picture: each part of a 100 x 100 picture cut at 18 pixels
// has its own colour.
constexpr uint32_t kTopLeft = 0xFF100000, kTop = 0xFF200000, kTopRight = 0xFF300000,
                   kLeft = 0xFF400000, kCentre = 0xFF500000, kRight = 0xFF600000,
                   kBottomLeft = 0xFF700000, kBottom = 0xFF800000, kBottomRight = 0xFF900000;

uint32_t NinePartColour(int x, int y) {
    // The second cut is at 100 - 18 = 82, so columns 0 to 17, 18 to 81 and 82 to 99 form the three
    // parts, and rows likewise.
    int col = x < 18 ? 0 : x < 82 ? 1 : 2;
    int row = y < 18 ? 0 : y < 82 ? 1 : 2;
    static constexpr uint32_t grid[3][3] = {{kTopLeft, kTop, kTopRight},
                                            {kLeft, kCentre, kRight},
                                            {kBottomLeft, kBottom, kBottomRight}};
    // Row first, then column: (90, 5) gives row 0 and column 2, the top right colour.
    return grid[row][col];
}

class DlgBgTest : public ::testing::Test {
protected:
    DlgBgTest() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "veneer_dlgbg_test";
        // The constructor runs for each test. The result is not checked, because the window
        // creation below needs only that a class of this name exists.
        RegisterClassA(&wc);
        // A plain popup has no caption or border, so its client area is the full 300 x 200 that
        // the expected rectangles are worked out from.
        wnd.Attach(CreateWindowExA(0, "veneer_dlgbg_test", "", WS_POPUP, 0, 0, 300, 200, nullptr,
                                   nullptr, nullptr, nullptr));
    }
    ~DlgBgTest() override {
        // Detached first, so that the CWnd member no longer holds the handle when it is destroyed
        // after this body.
        HWND h = wnd.Detach();
        if (h) DestroyWindow(h);
    }
    std::string File(const char* name) const { return folder.Path() + "/" + name; }

    // Members are built in this order and destroyed in reverse, so the display is there before
    // GDI+ starts and still there when GDI+ shuts down.
    platform::testing::HeadlessDisplay display;
    veneer::testing::ScopedGdiplus gdiplus;
    platform::testing::ScopedTempFolder folder;
    CWnd wnd;
};

TEST_F(DlgBgTest, ANewBackgroundHasDefinedDefaults) {
    TDlgBg bg;
    EXPECT_EQ(bg.m_nMode, 3);
    // The frame flag is the only one set. The others are added up so that one comparison with 0
    // covers all five.
    EXPECT_EQ(bg.m_tType.frame, 1);
    EXPECT_EQ(bg.m_tType.shadow + bg.m_tType.resize + bg.m_tType.round + bg.m_tType.move +
                  bg.m_tType.child,
              0);
    EXPECT_EQ(bg.m_clrFrame, RGB(85, 85, 85));
    EXPECT_EQ(bg.m_clrBkgnd, RGB(255, 255, 255));  // what modes 2 and 3 show before a picture
    EXPECT_EQ(bg.m_pCurDC, nullptr);
    EXPECT_EQ(bg.m_bRectColor, 0);
    EXPECT_EQ(bg.m_nBandL + bg.m_nBandR + bg.m_nBandT + bg.m_nBandB, 64);
    EXPECT_EQ(bg.SetFrmColor(RGB(1, 2, 3)), 0);
    EXPECT_EQ(bg.EraseRectColor(), 0);
}

TEST_F(DlgBgTest, PicturesNeedAHostAndAColourKeepsItsMode) {
    std::string png = File("bg.png");
    ASSERT_TRUE(veneer::testing::WriteSolidPicture(png, 10, 10, 0xFF00FF00));
    TDlgBg bg;
    // Without a host the picture is refused although the file exists. No DC is selected, and each
    // of the three later steps returns 0 as well.
    EXPECT_EQ(bg.SetBkgnd(png.c_str(), 255, 0, 0), 0);
    EXPECT_EQ(bg.m_pCurDC, nullptr);
    EXPECT_EQ(bg.ClipOrgDC(), 0);
    EXPECT_EQ(bg.RestoreRect(), 0);
    EXPECT_EQ(bg.RestoreBg(), 0);

    ASSERT_EQ(bg.SetHost(wnd.GetDC(), &wnd), 1);
    EXPECT_EQ(bg.SetBkgnd(RGB(1, 2, 3)), 1);
    // The last two arguments are the offset, of which the 4 is read back below. Loading the
    // picture does not leave mode 1, which the colour chose.
    EXPECT_EQ(bg.SetBkgnd(png.c_str(), 255, 4, 5), 1);
    EXPECT_EQ(bg.m_nMode, 1);  // the colour still shows
    EXPECT_EQ(bg.m_szPicture, CSize(10, 10));
    EXPECT_EQ(bg.m_nOffX, 4);
    EXPECT_EQ(bg.m_pCurDC, &bg.m_dcPicture);
    EXPECT_EQ(bg.ClipOrgDC(), 0);  // nine parts only in mode 3
    // A failed load does not fall back to the earlier picture: its size of 10 x 10 is cleared to 0
    // x 0.
    EXPECT_EQ(bg.SetBkgnd(File("missing.png").c_str(), 255, 0, 0), 0);
    EXPECT_EQ(bg.m_szPicture, CSize(0, 0));

    EXPECT_EQ(bg.ReleaseHost(), 1);
    EXPECT_EQ(bg.ReleaseHost(), 0);  // released once; the destructor does not again
}

TEST_F(DlgBgTest, NinePartsKeepCornersAndStretchEdgesAndCentre) {
    std::string png = File("nine.png");
    ASSERT_TRUE(veneer::testing::WritePicture(png, 100, 100, NinePartColour));
    TDlgBg bg;
    bg.SetHost(wnd.GetDC(), &wnd);
    bg.SetSizeBand(18, 18, 18, 18);
    ASSERT_EQ(bg.SetBkgnd(png.c_str(), 255, 0, 0), 1);
    // The order matters: the parts are cut from the loaded picture first, then placed for the
    // window, then drawn.
    ASSERT_EQ(bg.ClipOrgDC(), 1);
    ASSERT_EQ(bg.RestoreRect(), 1);
    ASSERT_EQ(bg.RestoreBg(), 1);

    EXPECT_EQ(bg.m_szPart[TDlgBg::PART_TOPLEFT], CSize(18, 18));
    // 100 - 18 - 18 = 64 for the centre of the picture. In the window it is stretched to 264 x
    // 164, from (18, 18) to (282, 182).
    EXPECT_EQ(bg.m_szPart[TDlgBg::PART_CENTER], CSize(64, 64));
    EXPECT_EQ(bg.m_rcPart[TDlgBg::PART_CENTER], CRect(18, 18, 282, 182));
    EXPECT_EQ(bg.m_rcPart[TDlgBg::PART_BOTTOMRIGHT], CRect(282, 182, 300, 200));
    ASSERT_EQ(bg.m_pCurDC, &bg.m_dcPicture);

    HDC dc = bg.m_dcPicture.m_hDC;
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // Probes on both sides of a cut, such as (17, 17) and (18, 18), would catch a corner that was
    // scaled or an edge that was off by one pixel.
    for (Probe p : {Probe{0, 0, kTopLeft},       Probe{17, 17, kTopLeft},   Probe{18, 18, kCentre},
                    Probe{281, 181, kCentre},    Probe{150, 100, kCentre},  Probe{282, 182, kBottomRight},
                    Probe{299, 199, kBottomRight}, Probe{290, 5, kTopRight}, Probe{5, 190, kBottomLeft},
                    Probe{150, 5, kTop},         Probe{150, 195, kBottom},  Probe{5, 100, kLeft},
                    Probe{295, 100, kRight}}) {
        SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
        EXPECT_EQ(StoredArgb(dc, p.x, p.y), p.colour);
    }

    // A composition much smaller than the last gets a bitmap of its own and releases the old.
    HGDIOBJ composed = GetCurrentObject(dc, OBJ_BITMAP);
    wnd.SetWindowPos(nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    ASSERT_EQ(bg.RestoreRect(), 1);
    ASSERT_EQ(bg.RestoreBg(), 1);
    // GetObjectType returns 0 for a handle that is no longer a valid object, which shows that the
    // old bitmap was deleted.
    EXPECT_EQ(GetObjectType(composed), 0u);
    EXPECT_EQ(StoredArgb(bg.m_dcPicture.m_hDC, 119, 89), kBottomRight);
    EXPECT_EQ(StoredArgb(bg.m_dcPicture.m_hDC, 60, 45), kCentre);
}

// A picture whose parts a size change can tell apart: edges graded across and along their
// length, half-transparent corners, a wholly transparent centre (as a shadow's).
uint32_t GradedPartColour(int x, int y) {
    const bool midX = x >= 18 && x < 82, midY = y >= 18 && y < 82;
    if (midX && midY) return 0;
    // The largest x + y on an edge is 99 + 81 = 180, and 0x40 + 180 = 244 still fits the alpha
    // byte. Because alpha changes with each step along an edge, a part drawn from the wrong offset
    // gives different pixels.
    const uint32_t alpha = midX || midY ? 0x40u + static_cast<uint32_t>(x + y) : 0x80u;
    return alpha << 24 | static_cast<uint32_t>(x * 2) << 16 | static_cast<uint32_t>(y * 2) << 8 | 0x30u;
}

TEST_F(DlgBgTest, ACompositionKeptThroughSizeChangesEqualsAFreshOneAtTheLastSize) {
    std::string png = File("graded.png");
    ASSERT_TRUE(veneer::testing::WritePicture(png, 100, 100, GradedPartColour));
    // ASSERT_* returns only from the lambda, so the test goes on after a failure in here. The
    // lambda has to return void for the macro to compile.
    auto setUp = [&](TDlgBg& bg, CWnd& host) {
        bg.SetHost(host.GetDC(), &host);
        bg.SetSizeBand(18, 18, 18, 18);
        ASSERT_EQ(bg.SetBkgnd(png.c_str(), 255, 0, 0), 1);
        ASSERT_EQ(bg.ClipOrgDC(), 1);
    };
    auto compose = [](TDlgBg& bg, CWnd& host, CSize size) {
        host.SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
        ASSERT_EQ(bg.RestoreRect(), 1);
        ASSERT_EQ(bg.RestoreBg(), 1);
    };
    TDlgBg kept;
    setUp(kept, wnd);
    // A drag's steps both ways on both axes, a jump past the kept bitmap's room and back, and
    // sizes whose bands overlap.
    const CSize steps[] = {{300, 200}, {300, 199}, {299, 195}, {310, 205}, {296, 207}, {620, 400},
                           {600, 390}, {30, 25},   {40, 40},   {300, 200}, {290, 190}, {298, 201}};
    // The fresh background gets a window of its own, so that resizing for it does not touch the
    // host of the kept one.
    CWnd other;
    other.Attach(CreateWindowExA(0, "veneer_dlgbg_test", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr));
    // The kept background goes through all sizes, while a new one is built for each size as the
    // reference. At 30 x 25 the two 18-pixel bands need 36 pixels and overlap on both axes.
    for (CSize size : steps) {
        SCOPED_TRACE(testing::Message() << size.cx << "x" << size.cy);
        compose(kept, wnd, size);
        TDlgBg fresh;
        setUp(fresh, other);
        compose(fresh, other, size);
        ASSERT_EQ(kept.m_pCurDC, &kept.m_dcPicture);
        // Differences are counted, so a bad size gives one failure and not one for each of up to
        // 248000 pixels.
        int differ = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                differ += StoredArgb(kept.m_dcPicture.m_hDC, x, y) != StoredArgb(fresh.m_dcPicture.m_hDC, x, y);
        EXPECT_EQ(differ, 0);
        // Two empty compositions would also be equal. A visible pixel on the right edge rules that
        // out.
        EXPECT_NE(StoredArgb(kept.m_dcPicture.m_hDC, size.cx - 1, size.cy / 2), 0u);  // the right edge is there
        // Released while the other window still exists; that window is destroyed only after the
        // loop.
        fresh.ReleaseHost();
    }
    HWND h = other.Detach();
    DestroyWindow(h);
}

TEST_F(DlgBgTest, MkRoundCutsTheCornersWhenTheTypeAsks) {
    TDlgBg bg;
    bg.SetHost(wnd.GetDC(), &wnd);
    RECT box{};
    EXPECT_EQ(bg.MkRound(6), 1);  // round flag clear: nothing to do
    // GetWindowRgnBox returns ERROR for a window without a region, so the call above succeeded
    // without setting one.
    EXPECT_EQ(GetWindowRgnBox(wnd.GetSafeHwnd(), &box), ERROR);

    tagTDLG_TYPE type;
    type.round = 1;
    bg.SetType(&type);
    // The client area is 300 wide, so 301 is the smallest value that is too large for it.
    EXPECT_EQ(bg.MkRound(301), 0);  // wider than the client area
    ASSERT_EQ(bg.MkRound(6), 1);
    // GetWindowRgn copies into a region that must already exist, so an empty one is made first.
    // The copy belongs to the test and is deleted at the end.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(wnd.GetSafeHwnd(), region), ERROR);
    // The outermost corner pixels must be cut off. (3, 3), a few pixels further in, and points in
    // the middle of the sides must remain, so that the cut does not take more than the corners.
    EXPECT_FALSE(PtInRegion(region, 0, 0));
    EXPECT_FALSE(PtInRegion(region, 299, 199));
    EXPECT_TRUE(PtInRegion(region, 3, 3));
    EXPECT_TRUE(PtInRegion(region, 0, 100));
    EXPECT_TRUE(PtInRegion(region, 150, 0));
    EXPECT_TRUE(PtInRegion(region, 299, 100));
    DeleteObject(region);
}

}  // namespace
