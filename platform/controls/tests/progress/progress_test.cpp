// The progress bar through the headless display: range, position, step and what is drawn.
#include <gtest/gtest.h>

#include "platform/controls/progress.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"

namespace {

namespace hl = platform::ui::headless;

// A 202 by 20 bar placed at 10, 10 in a plain host window. Send talks to the bar, and Pixel reads
// the host's drawn surface, so its x includes the bar's offset of 10.
class ProgressBar : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 240, 60, nullptr, nullptr, nullptr,
                                nullptr);
        bar_ = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD | WS_VISIBLE, 10, 10, 202, 20, host_, nullptr,
                               nullptr, nullptr);
        ASSERT_TRUE(bar_);
    }
    LRESULT Send(UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageA(bar_, msg, w, l); }
    uint32_t Pixel(int x) {
        UpdateWindow(host_);
        platform::ui::PumpPending();
        // y 20 is the middle of the bar, which runs from 10 to 30. The mask drops the alpha byte.
        return hl::PixelAt(host_, x, 20) & 0xFFFFFF;
    }

    platform::testing::HeadlessDisplay display_;
    HWND host_ = nullptr;
    HWND bar_ = nullptr;
};

TEST_F(ProgressBar, PositionsStayWithinTheRange) {
    // The rows run in order on one bar, each starting from the state the last one left. The answer
    // is the old value (position, step or packed range), and pos is the position afterwards:
    // setting 150 answers 45 and leaves 100, and shrinking the range to 0..20 pulls 31 down to 20.
    struct Step {
        UINT msg;
        WPARAM w;
        LPARAM l;
        LRESULT answer;
        int pos;
    } steps[] = {
        {PBM_SETPOS, 45, 0, 0, 45},      {PBM_SETPOS, 150, 0, 45, 100},    {PBM_SETPOS, static_cast<WPARAM>(-5), 0, 100, 0},
        {PBM_DELTAPOS, 30, 0, 0, 30},    {PBM_SETSTEP, 1, 0, 10, 30},      {PBM_STEPIT, 0, 0, 30, 31},
        {PBM_SETRANGE, 0, MAKELPARAM(0, 20), MAKELPARAM(0, 100), 20},       {PBM_SETRANGE32, 10, 50, MAKELPARAM(0, 20), 20},
        {PBM_SETPOS, 5, 0, 20, 10},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Send(s.msg, s.w, s.l), s.answer) << s.msg;
        EXPECT_EQ(Send(PBM_GETPOS), s.pos) << s.msg;
    }
    PBRANGE range {};
    // TRUE asks for the lower limit and FALSE for the upper; the structure receives both.
    EXPECT_EQ(Send(PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range)), 10);
    EXPECT_EQ(range.iHigh, 50);
    EXPECT_EQ(Send(PBM_GETRANGE, FALSE), 50);
}

TEST_F(ProgressBar, DrawsTheDoneShareInTheBarColour) {
    Send(PBM_SETBARCOLOR, 0, RGB(0, 0, 255));
    Send(PBM_SETBKCOLOR, 0, RGB(255, 255, 255));
    Send(PBM_SETPOS, 50);
    EXPECT_EQ(Pixel(12), 0x0000FFu) << "start of the bar";
    EXPECT_EQ(Pixel(105), 0x0000FFu);
    // Half of the bar ends near x 111, so 105 is filled and 115 still shows the background.
    EXPECT_EQ(Pixel(115), 0xFFFFFFu);
    Send(PBM_SETPOS, 100);
    EXPECT_EQ(Pixel(205), 0x0000FFu);
}

}  // namespace
