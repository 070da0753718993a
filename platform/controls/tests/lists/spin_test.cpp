/*
 * Drives an up-down control and its buddy edit with messages, simulated mouse and keys and a clock
 * advanced by hand, then checks the position, the buddy's text and what the parent was told. The
 * fixture ties the two windows together and empties the parent's event log, so a test starts from
 * position 2 with nothing recorded. The step tests call PumpPending after simulated input and
 * before checking its effect. Position and buddy text act as one shared state: a step writes the
 * text, and reading the position parses it again.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/edit.h"
#include "platform/controls/tests/lists/parent_recorder.h"

namespace {

using lists_test::Parent;
using platform::ui::PumpPending;
namespace hl = platform::ui::headless;

// The page-number edit and its up-down control, range 1..5 at page 2.
class SpinControl : public ::testing::Test {
protected:
    void SetUp() override {
        edit = parent.Child("EDIT", ES_AUTOHSCROLL, 10, 10, 60, 21, 4067);
        HWND h = parent.Child(UPDOWN_CLASSA, UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 70, 10, 15, 21, 4066);
        ASSERT_NE(h, nullptr);
        ASSERT_TRUE(spin.SubclassWindow(h));
        spin.SetBuddy(CWnd::FromHandle(edit));
        spin.SetRange32(1, 5);
        spin.SetPos32(2);
        PumpPending();
        // Creating and binding the windows may already have sent messages; dropping them lets
        // tests count from zero.
        parent.events.clear();
    }
    void TearDown() override { spin.UnsubclassWindow(); }
    std::string BuddyText() {
        char text[64] = {};
        GetWindowTextA(edit, text, sizeof(text));
        return text;
    }
    // Declared first, so it is constructed before the parent window and destroyed after it.
    platform::testing::HeadlessDisplay display;
    Parent parent;
    HWND edit = nullptr;
    CSpinButtonCtrl spin;
};

TEST_F(SpinControl, PositionIsKeptInRangeAndWrittenIntoTheBuddy) {
    EXPECT_EQ(BuddyText(), "2");
    int lo = 0, hi = 0;
    spin.GetRange32(lo, hi);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 5);
    // The return value is the previous position, 2; the new one, 99, is clamped to the upper limit
    // 5.
    EXPECT_EQ(spin.SetPos32(99), 2);
    EXPECT_EQ(spin.GetPos32(), 5);
    EXPECT_EQ(BuddyText(), "5");
    // The position is read back from what the buddy shows.
    SetWindowTextA(edit, "3");
    BOOL error = TRUE;
    EXPECT_EQ(spin.GetPos32(&error), 3);
    EXPECT_FALSE(error);
    SetWindowTextA(edit, "abc");
    // Text that is not a number leaves the last good position, 3, and reports the failure through
    // the flag.
    EXPECT_EQ(spin.GetPos32(&error), 3);
    EXPECT_TRUE(error);
    EXPECT_NE(HIWORD(spin.GetPos()), 0);
    EXPECT_EQ(spin.GetBuddy()->GetSafeHwnd(), edit);
}

TEST_F(SpinControl, ThousandsAreGroupedUnlessAskedNotTo) {
    HWND h = parent.Child(UPDOWN_CLASSA, UDS_SETBUDDYINT, 90, 10, 15, 21, 4068);
    SendMessageA(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    SendMessageA(h, UDM_SETRANGE32, 0, 100000);
    // 1234567 is clamped to 100000 first, then written with a separator because this control lacks
    // UDS_NOTHOUSANDS.
    SendMessageA(h, UDM_SETPOS32, 0, 1234567);
    EXPECT_EQ(BuddyText(), "100,000");
}

TEST_F(SpinControl, AlignRightSitsAtTheBuddysEdgeAndNarrowsIt) {
    HWND box = parent.Child("EDIT", 0, 10, 40, 60, 21, 4001);
    HWND h = parent.Child(UPDOWN_CLASSA, UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 200, 200, 15, 10, 4068);
    SendMessageA(h, UDM_SETBUDDY, reinterpret_cast<WPARAM>(box), 0);
    RECT b{}, s{};
    GetWindowRect(box, &b);
    GetWindowRect(h, &s);
    // A RECT is passed as two POINTs, turning screen coordinates into the parent's.
    MapWindowPoints(nullptr, parent.hwnd, reinterpret_cast<POINT*>(&b), 2);
    MapWindowPoints(nullptr, parent.hwnd, reinterpret_cast<POINT*>(&s), 2);
    EXPECT_EQ(b.left, 10);
    // The edit covered 10 to 70; the 15-pixel control takes 55 to 70, so the edit now ends at 55.
    // The control's own position and height (200, 200, 10) give way to the edit's 40 to 61.
    EXPECT_EQ(b.right, 55);
    EXPECT_EQ(s.left, 55);
    EXPECT_EQ(s.right, 70);
    EXPECT_EQ(s.top, 40);
    EXPECT_EQ(s.bottom, 61);
}

TEST_F(SpinControl, ArrowClickAsksTheParentThenScrolls) {
    hl::Click(spin.m_hWnd, 7, 4);  // the upper arrow
    PumpPending();
    const auto* delta = parent.Last(WM_NOTIFY, UDN_DELTAPOS);
    ASSERT_NE(delta, nullptr);
    // The notice comes before the move, so iPos is still the old position 2 and the step is in
    // iDelta.
    EXPECT_EQ(delta->updown.iPos, 2);
    EXPECT_EQ(delta->updown.iDelta, 1);
    EXPECT_EQ(spin.GetPos32(), 3);
    EXPECT_EQ(BuddyText(), "3");
    const auto* scroll = parent.Last(WM_VSCROLL, SB_THUMBPOSITION);
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->pos, 3);
    EXPECT_EQ(scroll->from, spin.m_hWnd);
    EXPECT_EQ(parent.Codes(WM_VSCROLL).back(), static_cast<UINT>(SB_ENDSCROLL));
    hl::Click(spin.m_hWnd, 7, 17);  // the lower arrow
    PumpPending();
    EXPECT_EQ(parent.Last(WM_NOTIFY, UDN_DELTAPOS)->updown.iDelta, -1);
    EXPECT_EQ(spin.GetPos32(), 2);
}

TEST_F(SpinControl, NonZeroAnswerRefusesTheStep) {
    // Nonzero for the position notice alone, zero for other notifications.
    parent.onNotify = [](NMHDR* h) -> LRESULT { return h->code == UDN_DELTAPOS; };
    hl::Click(spin.m_hWnd, 7, 4);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_NOTIFY, UDN_DELTAPOS), 1);
    EXPECT_EQ(spin.GetPos32(), 2);
    EXPECT_EQ(BuddyText(), "2");
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_THUMBPOSITION), 0);
}

TEST_F(SpinControl, EndsStillAskButDoNotMove) {
    // At the upper limit the parent is asked with iPos 5, but the clamped result equals the old
    // position, so no scroll message follows.
    spin.SetPos32(5);
    hl::Click(spin.m_hWnd, 7, 4);
    PumpPending();
    EXPECT_EQ(parent.Count(WM_NOTIFY, UDN_DELTAPOS), 1);
    EXPECT_EQ(parent.Last(WM_NOTIFY, UDN_DELTAPOS)->updown.iPos, 5);
    EXPECT_EQ(spin.GetPos32(), 5);
    EXPECT_EQ(parent.Count(WM_VSCROLL, SB_THUMBPOSITION), 0);
}

TEST_F(SpinControl, HeldArrowRepeatsOnTheClock) {
    hl::MouseDown(spin.m_hWnd, 7, 17);
    PumpPending();
    EXPECT_EQ(spin.GetPos32(), 1);
    // The press itself already stepped 2 to 1, the lower limit. Moving to 4 leaves room for the
    // two timed repeats, 4 to 3 and 3 to 2, to show.
    spin.SetPos32(4);
    display.clock.Advance(platform::controls::kScrollFirstRepeatMs);
    PumpPending();
    EXPECT_EQ(spin.GetPos32(), 3);
    display.clock.Advance(platform::controls::kScrollRepeatMs);
    PumpPending();
    EXPECT_EQ(spin.GetPos32(), 2);
    hl::MouseUp(spin.m_hWnd, 7, 17);
    PumpPending();
    // After release the clock runs on; a surviving repeat would take 2 down to 1.
    display.clock.Advance(1000);
    PumpPending();
    EXPECT_EQ(spin.GetPos32(), 2);
}

TEST_F(SpinControl, ArrowKeysInTheBuddyStep) {
    // The keys go to the focused edit, not to the control, which picks them up through
    // UDS_ARROWKEYS.
    SetFocus(edit);
    hl::KeyPress(VK_UP);
    PumpPending();
    EXPECT_EQ(spin.GetPos32(), 3);
    EXPECT_EQ(BuddyText(), "3");
    hl::KeyPress(VK_DOWN);
    hl::KeyPress(VK_DOWN);
    PumpPending();
    EXPECT_EQ(spin.GetPos32(), 1);
}

// The page binds its own object to the edit after the up-down control hooked it; the up-down
// control going first must not cut that object off.
TEST_F(SpinControl, LaterSubclassOfTheBuddyOutlivesTheControl) {
    CWnd bound;
    ASSERT_TRUE(bound.SubclassWindow(edit));
    // Read after the second subclassing, so it is the outermost procedure, the one that must still
    // be installed when the control is gone.
    const LONG_PTR boundProc = GetWindowLongPtrA(edit, GWLP_WNDPROC);
    HWND control = spin.UnsubclassWindow();
    DestroyWindow(control);
    EXPECT_EQ(GetWindowLongPtrA(edit, GWLP_WNDPROC), boundProc);
    EXPECT_EQ(CWnd::FromHandlePermanent(edit), &bound);
    SetFocus(edit);
    hl::KeyPress(VK_UP);  // reaches the edit through the forwarding hook, steps nothing
    SetWindowTextA(edit, "4");
    EXPECT_EQ(BuddyText(), "4");
    // Detaches before the local object goes out of scope, while the edit still exists.
    EXPECT_EQ(bound.UnsubclassWindow(), edit);
}

}  // namespace
