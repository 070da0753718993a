#include "platform/base/modules.h"
#include "platform/gfx/surface.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests/recording_window.h"
#include "platform/testing/dib.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;

class LayeredTest : public WindowFixture {
protected:
    // A 32-bpp memory DC whose left half is opaque red and right half half-transparent blue,
    // with a fully transparent strip of 5 rows at the bottom.
    HDC HalfAndHalf(int w, int h) {
        HDC mem = CreateCompatibleDC(nullptr);
        uint32_t* px = nullptr;
        bitmap = platform::testing::NewDib32(mem, w, h, &px);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) px[y * w + x] = y >= h - 5 ? 0 : x < w / 2 ? 0xFFFF0000u : 0x80000080u;  // premultiplied
        old = SelectObject(mem, bitmap);
        return mem;
    }
    void Free(HDC mem) {
        SelectObject(mem, old);
        DeleteObject(bitmap);
        DeleteDC(mem);
    }
    // Gives `h` the 40 x 20 half-and-half picture at `dst` on the screen, blended at `alpha`.
    bool ShowHalfAndHalf(HWND h, POINT dst, BYTE alpha = 255) {
        HDC src = HalfAndHalf(40, 20);
        POINT at{0, 0};
        SIZE size{40, 20};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, AC_SRC_ALPHA};
        const bool shown = UpdateLayeredWindow(h, nullptr, &dst, &size, src, &at, 0, &blend, ULW_ALPHA);
        Free(src);
        return shown;
    }
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

TEST_F(LayeredTest, UpdateLayeredWindowPresentsPerPixelAlphaAndStopsPainting) {
    HWND h = Popup({0, 0, 40, 20}, WS_VISIBLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    Pump();
    EXPECT_EQ(hl::PresentCount(h), 0);  // a layered window shows once it is given pixels
    ASSERT_TRUE(ShowHalfAndHalf(h, {100, 50}));
    EXPECT_TRUE(hl::PresentedPerPixelAlpha(h));
    EXPECT_EQ(hl::PixelAt(h, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(hl::PixelAt(h, 30, 5), 0x800000FFu);
    EXPECT_EQ(hl::ScreenRect(h).left, 100);
    // On the black desktop, half-transparent blue shows half as bright.
    EXPECT_EQ(hl::ScreenPixelAt(130, 55), 0xFF000080u);
    // The pointer goes through where the window is fully transparent.
    EXPECT_EQ(WindowFromPoint(POINT{105, 55}), h);
    EXPECT_EQ(WindowFromPoint(POINT{105, 67}), nullptr);

    Log().clear();
    InvalidateRect(h, nullptr, TRUE);
    Pump();
    EXPECT_TRUE(Of(h, WM_PAINT).empty());
}

// A drop shadow stands over what it shades (a layered window with WS_EX_TRANSPARENT): every
// press, on its dense pixels too, goes to the window beneath, whose point it stays.
TEST_F(LayeredTest, ALayeredWindowWithTheTransparentStyleLetsEveryPressThrough) {
    HWND back = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND shade = Popup({0, 0, 40, 20}, WS_VISIBLE, WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    ASSERT_TRUE(ShowHalfAndHalf(shade, {10, 10}));
    Pump();
    const POINT opaque{15, 15}, translucent{40, 15};
    EXPECT_EQ(WindowFromPoint(opaque), shade);
    EXPECT_EQ(WindowFromPoint(translucent), shade);

    SetWindowLongA(shade, GWL_EXSTYLE, GetWindowLongA(shade, GWL_EXSTYLE) | WS_EX_TRANSPARENT);
    Pump();
    // The shade still shows: only the pointer passes.
    EXPECT_EQ(hl::ScreenPixelAt(opaque.x, opaque.y), 0xFFFF0000u);
    for (POINT p : {opaque, translucent}) {
        SCOPED_TRACE(p.x);
        EXPECT_EQ(WindowFromPoint(p), back);
        Log().clear();
        hl::Click(back, p.x, p.y);
        Pump();
        EXPECT_TRUE(Of(shade, WM_LBUTTONDOWN).empty());
        ASSERT_EQ(Of(back, WM_LBUTTONDOWN).size(), 1u);
        EXPECT_EQ(Of(back, WM_LBUTTONDOWN)[0].lParam, MAKELPARAM(p.x, p.y));
        EXPECT_EQ(Of(back, WM_LBUTTONUP).size(), 1u);
        BringWindowToTop(shade);  // the click raised the window beneath
    }
}

// The composed screen the program reads for itself (what a compositing desktop shows of its
// windows, the shadows' faint pixels too) is what the headless display composes.
TEST_F(LayeredTest, TheComposedScreenIsTheDisplaysComposition) {
    Popup({0, 0, 100, 60}, WS_VISIBLE);
    HWND faint = Popup({0, 0, 20, 20}, WS_VISIBLE, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(faint, 0, 120, LWA_ALPHA));
    HWND shade = Popup({0, 0, 40, 20}, WS_VISIBLE, WS_EX_LAYERED | WS_EX_TRANSPARENT);
    ASSERT_TRUE(ShowHalfAndHalf(shade, {50, 30}, 200));
    Pump();
    const RECT area{-5, -5, 120, 70};  // the black desktop around them too
    std::vector<uint32_t> composed, shown;
    ASSERT_TRUE(platform::ui::CaptureComposedScreen(area, composed));
    ASSERT_TRUE(platform::ui::CaptureScreen(area, shown));
    ASSERT_EQ(composed.size(), shown.size());
    EXPECT_EQ(composed, shown);
    EXPECT_EQ(composed[static_cast<size_t>(35 + 5) * 125 + (80 + 5)], hl::ScreenPixelAt(80, 35)) << "half-transparent blue over white";
}

TEST_F(LayeredTest, ConstantAlphaFromAttributes) {
    HWND h = Popup({0, 0, 20, 20}, WS_VISIBLE, WS_EX_LAYERED);
    ASSERT_TRUE(SetLayeredWindowAttributes(h, 0, 120, LWA_ALPHA));
    Pump();
    EXPECT_EQ(hl::PresentedAlpha(h), 120);
    EXPECT_FALSE(hl::PresentedPerPixelAlpha(h));
    EXPECT_EQ(hl::PixelAt(h, 5, 5), 0xFFFFFFFFu);  // painted white by its class brush
    EXPECT_EQ(hl::ScreenPixelAt(5, 5), 0xFF787878u);
    BYTE alpha = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
    EXPECT_EQ(alpha, 120);
    // Without the layered style there is nothing to set.
    HWND plain = Popup({0, 0, 20, 20});
    EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 10, LWA_ALPHA));
}

TEST_F(LayeredTest, TheUser32ExportsAreFoundByName) {
    HMODULE user32 = LoadLibraryA("User32.DLL");
    ASSERT_NE(user32, nullptr);
    EXPECT_EQ(GetModuleHandleA("user32.dll"), user32);
    using Ulw = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*, DWORD);
    using Slwa = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
    auto ulw = reinterpret_cast<Ulw>(GetProcAddress(user32, "UpdateLayeredWindow"));
    auto slwa = reinterpret_cast<Slwa>(GetProcAddress(user32, "SetLayeredWindowAttributes"));
    ASSERT_NE(ulw, nullptr);
    ASSERT_NE(slwa, nullptr);
    EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
    HWND h = Popup({0, 0, 10, 10}, WS_VISIBLE, WS_EX_LAYERED);
    EXPECT_TRUE(slwa(h, 0, 200, LWA_ALPHA));
    Pump();
    EXPECT_EQ(hl::PresentedAlpha(h), 200);
    EXPECT_TRUE(FreeLibrary(user32));
}

TEST_F(LayeredTest, WindowRegionClipsHitTestingAndTheScreen) {
    HWND back = Popup({0, 0, 100, 100}, WS_VISIBLE);
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    // Only the left half of the front window exists.
    ASSERT_TRUE(SetWindowRgn(h, CreateRectRgn(0, 0, 50, 100), TRUE));
    Pump();
    EXPECT_EQ(WindowFromPoint(POINT{25, 50}), h);
    EXPECT_EQ(WindowFromPoint(POINT{75, 50}), back);
    Log().clear();
    hl::Click(h, 75, 50);
    Pump();
    EXPECT_TRUE(Of(h, WM_LBUTTONDOWN).empty());
    EXPECT_EQ(Of(back, WM_LBUTTONDOWN).size(), 1u);
    ASSERT_EQ(hl::Shape(h).size(), 1u);
    EXPECT_EQ(hl::Shape(h)[0].right, 50);

    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(h, copy), SIMPLEREGION);
    RECT box;
    GetRgnBox(copy, &box);
    EXPECT_EQ(box.right, 50);
    DeleteObject(copy);
    SetWindowRgn(h, nullptr, TRUE);
    BringWindowToTop(h);  // the click raised the window behind
    EXPECT_EQ(WindowFromPoint(POINT{75, 50}), h);
}

}  // namespace
}  // namespace uitest
