// The caret service: shown by count, blinking on the platform clock, drawn by its owner.
#include <gtest/gtest.h>

#include "platform/testing/headless_fixture.h"
#include "platform/ui/caret.h"
#include "platform/ui/headless.h"
#include "platform/ui/paint.h"
#include "platform/ui/winpos.h"

namespace {

// Paints white and lets the caret draw itself.
LRESULT CALLBACK CaretWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // Drawn after the white fill, which would otherwise paint over the caret.
        platform::ui::PaintCaret(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The display member is built before the constructor body runs, so the window is created on a
// headless display whose clock the test moves by hand.
class CaretTest : public ::testing::Test {
protected:
    CaretTest() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = CaretWindowProc;
        wc.lpszClassName = "CaretTestWindow";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "CaretTestWindow", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr,
                               nullptr, nullptr);
    }
    // The body runs before the members are destroyed, so the caret goes while the display still
    // exists.
    ~CaretTest() override { DestroyCaret(); }
    // Handles the pending paint and queued messages first, so the pixel shows the caret's present
    // state; the mask drops the top byte and leaves the colour to compare.
    uint32_t At(int x, int y) {
        UpdateWindow(hwnd);
        platform::ui::PumpPending();
        return platform::ui::headless::PixelAt(hwnd, x, y) & 0xFFFFFF;
    }
    platform::testing::HeadlessDisplay display;
    HWND hwnd = nullptr;
};

TEST_F(CaretTest, ShowsByCountBlinksAndMoves) {
    ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 10));
    ASSERT_TRUE(SetCaretPos(20, 5));
    EXPECT_FALSE(platform::ui::CaretVisible(hwnd));  // created hidden
    EXPECT_EQ(At(20, 8), 0xFFFFFFu);
    ShowCaret(hwnd);
    EXPECT_TRUE(platform::ui::CaretVisible(hwnd));
    // Two pixels wide from x 20, the caret covers 20 and 21 but not 22; ten high from y 5, it
    // crosses row 8.
    EXPECT_EQ(At(21, 8), 0x000000u);
    EXPECT_EQ(At(22, 8), 0xFFFFFFu);

    // One blink time on the clock turns the caret off, and the next turns it on again.
    display.clock.Advance(GetCaretBlinkTime());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !platform::ui::CaretVisible(hwnd); }, 2000));
    EXPECT_EQ(At(20, 8), 0xFFFFFFu);
    display.clock.Advance(GetCaretBlinkTime());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::CaretVisible(hwnd); }, 2000));

    SetCaretPos(50, 5);  // moving wipes the old place and shows the caret at once
    EXPECT_EQ(At(20, 8), 0xFFFFFFu);
    EXPECT_EQ(At(50, 8), 0x000000u);
    POINT p{};
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 50);

    // Hides add up: after two of them the first show leaves one outstanding, and the second show
    // clears it.
    HideCaret(hwnd);
    HideCaret(hwnd);
    ShowCaret(hwnd);
    EXPECT_FALSE(platform::ui::CaretVisible(hwnd));  // still hidden once
    ShowCaret(hwnd);
    EXPECT_TRUE(platform::ui::CaretVisible(hwnd));

    DestroyCaret();
    EXPECT_FALSE(platform::ui::CaretVisible(hwnd));
    EXPECT_EQ(At(50, 8), 0xFFFFFFu);
    EXPECT_FALSE(ShowCaret(hwnd));
}

}  // namespace
