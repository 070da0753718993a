/*
 * Exercises scroll bars from the parent's side: a bar reports presses and drags as scroll
 * messages, and its position changes when the parent sets it. The fixture's onScroll hook plays
 * that parent, so a simulated click travels from the bar to the recorder, through the hook, and
 * back into the bar through SetScrollPos. The tests then compare the recorded codes with the
 * resulting position. Repeats of a held press depend on the display's clock, which a test advances
 * by hand and follows with a pump.
 */
#include <gtest/gtest.h>

#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// A vertical bar 17 x 200 over 0..999 with a page of 100: arrows 17 high, a 16-pixel thumb
// on a 166-pixel track, positions 0..900.
class ScrollBarControl : public ::testing::Test {
protected:
    void SetUp() override {
        bar = parent.Child("SCROLLBAR", SBS_VERT, 10, 10, 17, 200, 4032);
        ASSERT_NE(bar, nullptr);
        // The last position is 999 - 100 + 1 = 900, where the final page just fits.
        SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 999, 100, 0, 0};
        SetScrollInfo(bar, SB_CTL, &si, TRUE);
        // The parent moves the bar the way the suite's pages do.
        parent.onScroll = [this](const lists_test::Event& e) {
            // The hook need not check bounds, since SetScrollPos clamps. Codes it does not handle,
            // such as SB_THUMBTRACK and SB_ENDSCROLL, write the same position back.
            int pos = GetScrollPos(bar, SB_CTL);
            if (e.code == SB_LINEDOWN) pos += 10;
            if (e.code == SB_LINEUP) pos -= 10;
            if (e.code == SB_PAGEDOWN) pos += 100;
            if (e.code == SB_PAGEUP) pos -= 100;
            if (e.code == SB_THUMBPOSITION) pos = e.pos;
            SetScrollPos(bar, SB_CTL, pos, TRUE);
        };
        PumpPending();
    }
    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND bar = nullptr;
};

TEST_F(ScrollBarControl, InfoIsClampedToTheLastPageAndReadBack) {
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 5000, 0};
    // SetScrollInfo answers the position after clamping, 5000 cut to 900, whereas SetScrollPos and
    // SBM_SETPOS answer the one before the call.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &si, TRUE), 900);
    EXPECT_EQ(SendMessageA(bar, SBM_SETPOS, 1000, TRUE), 900);  // answers the previous position
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 900);
    EXPECT_EQ(SetScrollPos(bar, SB_CTL, -5, TRUE), 900);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
    SCROLLINFO all{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &all));
    EXPECT_EQ(all.nMin, 0);
    EXPECT_EQ(all.nMax, 999);
    EXPECT_EQ(all.nPage, 100u);
    // A page larger than the range is cut to it; then nothing scrolls.
    SCROLLINFO big{sizeof(SCROLLINFO), SIF_PAGE | SIF_POS, 0, 0, 5000, 300, 0};
    // The page is cut to the 1000 units of 0..999, so the last position is 999 - 1000 + 1 = 0 and
    // the requested 300 becomes 0.
    EXPECT_EQ(SetScrollInfo(bar, SB_CTL, &big, TRUE), 0);
    // SB_CTL on a window that is no scroll bar does nothing.
    EXPECT_FALSE(GetScrollInfo(parent.hwnd, SB_CTL, &all));
}

TEST_F(ScrollBarControl, ArrowClickSendsLineThenEnd) {
    // The bar is 200 high with arrows of 17, so 195 hits the bottom arrow and 3 the top one.
    hl::Click(bar, 8, 195);
    PumpPending();
    EXPECT_EQ(parent.Codes(WM_VSCROLL), (std::vector<UINT>{SB_LINEDOWN, SB_ENDSCROLL}));
    EXPECT_EQ(parent.events.front().from, bar);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 10);
    hl::Click(bar, 8, 3);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_LINEUP), 1);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 0);
}

TEST_F(ScrollBarControl, HeldPagePressRepeatsOnTheClockUntilTheThumbReachesThePointer) {
    // At position 0 the thumb covers 17 to 32, so 150 is on the track below it and pages down at
    // once.
    hl::MouseDown(bar, 8, 150);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_PAGEDOWN), 1);
    display.clock.Advance(platform::controls::kScrollFirstRepeatMs);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_PAGEDOWN), 2);
    // More ticks than are needed, to show that the repeat stops by itself. The thumb's top moves
    // 150 pixels over 900 positions: at 700 it starts near 133 and ends just above 150, while at
    // 800 it starts near 150 and has reached the pointer. That makes eight pages in all.
    for (int i = 0; i < 20; ++i) {
        display.clock.Advance(platform::controls::kScrollRepeatMs);
        PumpPending();
    }
    // The thumb covers y = 150 at position 800: the repeat stops there.
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_PAGEDOWN), 8);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 800);
    hl::MouseUp(bar, 8, 150);
    PumpPending();
    EXPECT_EQ(parent.Codes(WM_VSCROLL).back(), static_cast<UINT>(SB_ENDSCROLL));
    // With the button up, further time must bring no more pages.
    display.clock.Advance(1000);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_PAGEDOWN), 8);
}

TEST_F(ScrollBarControl, ThumbDragTracksThenSetsThePosition) {
    // Grabs the thumb within 17 to 32. Moving 75 of the 150 free pixels is half the way, hence
    // position 450.
    hl::MouseDown(bar, 8, 20);
    hl::MoveMouse(bar, 8, 95);
    PumpPending();
    const auto* track = parent.Last(WM_VSCROLL, SB_THUMBTRACK);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->pos, 450);
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_TRACKPOS | SIF_POS, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &si);
    EXPECT_EQ(si.nTrackPos, 450);
    EXPECT_EQ(si.nPos, 0);  // the parent sets the position, not the drag
    hl::MoveMouse(bar, 8, 400);  // far below: the last position
    hl::MouseUp(bar, 8, 400);
    PumpPending();
    const auto codes = parent.Codes(WM_VSCROLL);
    ASSERT_GE(codes.size(), 3u);
    // The release sends the final position first and the end notice last; the hook acts on the
    // former, which is what moves the bar to 900.
    EXPECT_EQ(codes[codes.size() - 2], static_cast<UINT>(SB_THUMBPOSITION));
    EXPECT_EQ(codes.back(), static_cast<UINT>(SB_ENDSCROLL));
    EXPECT_EQ(parent.Last(WM_VSCROLL, SB_THUMBPOSITION)->pos, 900);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 900);
}

TEST_F(ScrollBarControl, HorizontalBarReportsItsOwnMessage) {
    HWND horz = parent.Child("SCROLLBAR", SBS_HORZ, 40, 250, 200, 17, 4031);
    SetScrollRange(horz, SB_CTL, 0, 10, TRUE);
    // SB_LINERIGHT and SB_LINELEFT share their values with the vertical codes, so the hook answers
    // by moving the vertical bar; hence only the messages are checked here, not a position.
    hl::Click(horz, 195, 8);
    hl::Click(horz, 3, 8);
    PumpPending();
    EXPECT_EQ(parent.Codes(WM_HSCROLL), (std::vector<UINT>{SB_LINERIGHT, SB_ENDSCROLL, SB_LINELEFT, SB_ENDSCROLL}));
    EXPECT_TRUE(parent.Codes(WM_VSCROLL).empty());
}

TEST_F(ScrollBarControl, DisabledBarIgnoresPresses) {
    EnableWindow(bar, FALSE);
    PumpPending();
    hl::Click(bar, 8, 195);
    PumpPending();
    EXPECT_TRUE(parent.Codes(WM_VSCROLL).empty());
}

TEST_F(ScrollBarControl, WindowOwnBarShowsWhileItCanScrollAndNotifiesWithoutHandle) {
    HWND box = parent.Child("ListsTestParent", 0, 50, 10, 200, 150, 7);
    ASSERT_NE(box, nullptr);
    // The box has the recorder's window class but no Parent object of its own. Sharing the user
    // data sends its scroll messages to the same events list.
    SetWindowLongPtrA(box, GWLP_USERDATA, GetWindowLongPtrA(parent.hwnd, GWLP_USERDATA));
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE, 0, 499, 100, 0, 0};
    SetScrollInfo(box, SB_VERT, &si, TRUE);
    HWND own = platform::controls::OwnScrollBar(box, SB_VERT);
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(IsWindowVisible(own));
    EXPECT_EQ(platform::controls::OwnScrollBarExtent(box, SB_VERT), GetSystemMetrics(SM_CXVSCROLL));
    RECT r{};
    GetWindowRect(own, &r);
    RECT b{};
    GetWindowRect(box, &b);
    EXPECT_EQ(r.right, b.right);
    // The box is 150 high, so y 145 falls on the down arrow of its bar.
    hl::Click(own, 5, 145);
    PumpPending();
    const auto* line = parent.Last(WM_VSCROLL, SB_LINEDOWN);
    ASSERT_NE(line, nullptr);
    // A window's own bar sends a null handle, which is how a parent tells it from a scroll bar
    // control.
    EXPECT_EQ(line->from, nullptr);
    // The range in si is still 0..499, so a page of 600 covers all of it; with nothing left to
    // scroll, the bar hides and gives its width back.
    si.nPage = 600;
    SetScrollInfo(box, SB_VERT, &si, TRUE);
    EXPECT_FALSE(IsWindowVisible(own));
    EXPECT_EQ(platform::controls::OwnScrollBarExtent(box, SB_VERT), 0);
}

}  // namespace
