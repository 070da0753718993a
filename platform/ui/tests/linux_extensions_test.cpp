// The extensions the code above the layer uses instead of the backend and the pixel surfaces:
// the average colour of a DC's stored pixels, the screen read back, choosing the display.
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/testing/memory_canvas.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/tests/recording_window.h"
#include "platform/testing/dib.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;
using platform::testing::MemoryCanvas;
using platform::ui::AverageDcColor;

std::optional<COLORREF> Average(HDC dc, const RECT& area) {
    COLORREF average = 0;
    if (!AverageDcColor(dc, area, &average)) return std::nullopt;
    return average;
}

TEST(AverageDcColor, MeanOfTheStoredBytesRoundedDownInsideTheBitmapOnly) {
    // Left 30 columns one colour, right 10 another.
    MemoryCanvas canvas(40, 30, RGB(200, 100, 0));
    canvas.Fill(RECT{30, 0, 40, 30}, RGB(0, 50, 255));
    const struct {
        RECT area;
        std::optional<COLORREF> average;
    } cases[] = {
        {{0, 0, 30, 30}, RGB(200, 100, 0)},
        {{30, 0, 40, 30}, RGB(0, 50, 255)},
        {{20, 5, 40, 6}, RGB(100, 75, 127)},   // half and half: 127.5 rounds down
        {{27, 0, 31, 2}, RGB(150, 87, 63)},    // three to one: 87.5 and 63.75 round down
        {{0, 0, 40, 30}, RGB(150, 87, 63)},    // the whole bitmap
        {{39, 29, 40, 30}, RGB(0, 50, 255)},   // the last pixel
        {{5, 5, 5, 9}, std::nullopt},          // empty
        {{9, 5, 5, 9}, std::nullopt},          // inverted
        {{-1, 0, 4, 4}, std::nullopt},         // left of the bitmap
        {{0, -1, 4, 4}, std::nullopt},         // above it
        {{30, 0, 41, 30}, std::nullopt},       // one column past its right edge
        {{0, 20, 4, 31}, std::nullopt},        // one row past its bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.area.left << "," << c.area.top << "-" << c.area.right << ","
                                        << c.area.bottom);
        EXPECT_EQ(Average(canvas.dc(), c.area), c.average);
    }
}

TEST(AverageDcColor, ReadsPremultipliedBytesAsStoredAndRefusesWhatHasNoPixels) {
    // A half-transparent blue DIB section: stored as premultiplied 0x80000080, read as 0x80.
    HDC mem = CreateCompatibleDC(nullptr);
    uint32_t* px = nullptr;
    HBITMAP dib = platform::testing::NewDib32(mem, 4, 4, &px);
    ASSERT_NE(dib, nullptr);
    for (int i = 0; i < 16; ++i) px[i] = 0x80000080u;
    HGDIOBJ old = SelectObject(mem, dib);
    EXPECT_EQ(Average(mem, RECT{0, 0, 4, 4}), RGB(0, 0, 0x80));
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);

    EXPECT_EQ(Average(mem, RECT{0, 0, 1, 1}), std::nullopt);  // deleted
    EXPECT_EQ(Average(nullptr, RECT{0, 0, 1, 1}), std::nullopt);
    MemoryCanvas canvas(4, 4, RGB(1, 2, 3));
    EXPECT_FALSE(AverageDcColor(canvas.dc(), RECT{0, 0, 1, 1}, nullptr));
}

class LinuxExtensionsTest : public WindowFixture {};

TEST_F(LinuxExtensionsTest, AverageOfAWindowDcIsInItsOwnCoordinates) {
    HWND parent = Popup({0, 0, 100, 80}, WS_VISIBLE);
    HWND child = Child(parent, {20, 10, 60, 50});
    Pump();
    HDC parentDc = GetDC(parent);
    HDC childDc = GetDC(child);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT all{0, 0, 100, 80}, childArea{0, 0, 40, 40};
    FillRect(parentDc, &all, red);
    FillRect(childDc, &childArea, blue);
    EXPECT_EQ(Average(childDc, childArea), RGB(0, 0, 255));
    EXPECT_EQ(Average(parentDc, RECT{0, 0, 20, 80}), RGB(255, 0, 0));
    EXPECT_EQ(Average(parentDc, RECT{20, 10, 60, 50}), RGB(0, 0, 255));
    ReleaseDC(child, childDc);
    ReleaseDC(parent, parentDc);
    DeleteObject(red);
    DeleteObject(blue);
}

TEST_F(LinuxExtensionsTest, CaptureScreenGivesOpaqueRowsOfTheComposedScreen) {
    HWND h = Popup({100, 50, 160, 90}, WS_VISIBLE);  // white: the class brush
    Pump();
    // 20 x 10 around the window's top-left corner: white inside it, the black desktop outside.
    const RECT around{90, 45, 110, 55};
    std::vector<uint32_t> expected;
    for (int y = around.top; y < around.bottom; ++y)
        for (int x = around.left; x < around.right; ++x)
            expected.push_back(x >= 100 && y >= 50 ? 0xFFFFFFFFu : 0xFF000000u);
    std::vector<uint32_t> argb;
    ASSERT_TRUE(platform::ui::CaptureScreen(around, argb));
    EXPECT_EQ(argb, expected);

    ShowWindow(h, SW_HIDE);
    Pump();
    ASSERT_TRUE(platform::ui::CaptureScreen(around, argb));
    EXPECT_EQ(argb, std::vector<uint32_t>(200, 0xFF000000u));

    EXPECT_FALSE(platform::ui::CaptureScreen(RECT{10, 10, 10, 20}, argb));
    EXPECT_TRUE(argb.empty());
    EXPECT_FALSE(platform::ui::CaptureScreen(RECT{10, 20, 20, 10}, argb));
}

TEST_F(LinuxExtensionsTest, CaptureWindowGivesTheWindowsOwnPixelsWhateverCoversIt) {
    HWND h = Popup({100, 50, 140, 80}, WS_VISIBLE);  // white: the class brush
    HWND child = Child(h, {10, 10, 20, 20});
    Handlers()[child] = [](HWND w, UINT msg, WPARAM wp, LPARAM) -> std::optional<LRESULT> {
        if (msg != WM_ERASEBKGND) return std::nullopt;
        RECT r;
        GetClientRect(w, &r);
        HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(reinterpret_cast<HDC>(wp), &r, red);
        DeleteObject(red);
        return 1;
    };
    InvalidateRect(child, nullptr, TRUE);
    // Another top-level window over half of it, as the watchdog's overlay lies over the client.
    Popup({120, 40, 200, 100}, WS_VISIBLE | WS_EX_TOPMOST);
    Pump();
    std::vector<uint32_t> argb;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(h, argb, &size));
    ASSERT_EQ(size.cx, 40);
    ASSERT_EQ(size.cy, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inChild = x >= 10 && x < 20 && y >= 10 && y < 20;
            ASSERT_EQ(argb[static_cast<size_t>(y * 40 + x)], inChild ? 0xFFFF0000u : 0xFFFFFFFFu) << x << "," << y;
        }

    EXPECT_FALSE(platform::ui::CaptureWindow(child, argb, &size));  // only top-level windows
    EXPECT_FALSE(platform::ui::CaptureWindow(nullptr, argb, &size));
    EXPECT_TRUE(argb.empty());
}

TEST_F(LinuxExtensionsTest, ChoosingTheDisplayKeepsTheOneInUseWhenNothingElseCanBeHad) {
    HWND h = Popup({0, 0, 30, 30}, WS_VISIBLE);
    Pump();
    ASSERT_TRUE(hl::IsShown(h));
    // Asking again for the headless display keeps it, and what it shows.
    platform::ui::UseHeadlessDisplay();
    EXPECT_TRUE(hl::IsShown(h));

    // No X display to open: refused, and the headless display stays.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    unsetenv("DISPLAY");
    EXPECT_FALSE(platform::ui::UseX11Display());
    if (display) setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_TRUE(hl::IsShown(h));
    EXPECT_EQ(hl::ScreenPixelAt(10, 10), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace uitest
