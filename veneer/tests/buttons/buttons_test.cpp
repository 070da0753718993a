// Push buttons, check boxes, three-band pictures and the frame animation, driven through the
// headless display's mouse and the virtual clock, and probed in the presented pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "veneer/tamctrl.h"
#include "veneer/tbutton.h"
#include "veneer/tctrlex3.h"
#include "veneer/tests/buttons/buttons_fixture.h"

namespace veneer {
namespace {

using platform::ui::headless::Click;
using platform::ui::headless::MouseDown;
using platform::ui::headless::MouseUp;
using platform::ui::headless::MoveMouse;
using Messages = std::vector<UINT>;

// Written as 0xRRGGBB without alpha, so a comparison with a presented pixel needs Opaque() around
// them. The four differ, so one probe tells both the checked state and the hover state.
constexpr uint32_t kCheckedNormal = 0xC00000, kUncheckedNormal = 0x0000C0, kCheckedHover = 0xFF8080,
                   kUncheckedHover = 0x8080FF;

class ButtonsTest : public testing::ButtonsFixture {
protected:
    // Gives the box its four pictures in the order SetBgs takes them: checked, unchecked, checked
    // under the mouse, unchecked under the mouse. They are 16 x 16, the size of the boxes created
    // here (10 to 26), so no scaling can blur the probed colour.
    void Bgs(TCheckBox& box) {
        box.SetBgs(Solid("cn.png", 16, 16, kCheckedNormal).c_str(), Solid("un.png", 16, 16, kUncheckedNormal).c_str(),
                   Solid("ch.png", 16, 16, kCheckedHover).c_str(), Solid("uh.png", 16, 16, kUncheckedHover).c_str());
    }
};

TEST_F(ButtonsTest, ButtonReportsPressClickAndTheDelayedRelease) {
    TButton button;
    ASSERT_EQ(button.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PUSH), 1);
    Observe(&button);

    // Press and release come together, yet only the press and the click are reported once the
    // queue settles. The release notice hangs on the virtual clock and appears after the further
    // 100 ms below.
    Click(dlg->m_hWnd, 20, 20);
    Settle();
    EXPECT_EQ(recorder.MessagesOf(&button), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK}));
    Advance(100);
    EXPECT_EQ(recorder.MessagesOf(&button), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));
    EXPECT_EQ(dlg->Only("down").size(), 1u);
    EXPECT_EQ(dlg->Only("up").size(), 1u);
    // The pointer was left at (20, 20), inside the button, so the finished press falls back to
    // hover and not to normal.
    EXPECT_EQ(button.GetStatus(), TSTATUS_HOVER);
}

TEST_F(ButtonsTest, NewCheckBoxIsCheckedAndShowsNothingUntilItsPictures) {
    TCheckBox box;
    ASSERT_EQ(box.Create(CRect(10, 10, 26, 26), dlg.get(), TCTRL_PUSH), 1);
    EXPECT_EQ(box.GetChecked(), 1);
    EXPECT_EQ(Px(18, 18), kWhitePixel);

    // Any non-zero value counts as checked and is kept as given.
    EXPECT_EQ(box.SetChecked(0), 1);
    // The box was unchecked before it had pictures, and SetBgs puts up the checked picture
    // regardless of the state. The picture falls in line with the state only at a later
    // SetChecked.
    Bgs(box);
    EXPECT_EQ(Px(18, 18), Opaque(kCheckedNormal)) << "the checked picture even on an unchecked box";
    EXPECT_EQ(box.SetChecked(5), 1);
    EXPECT_EQ(box.GetChecked(), 5);
    // Going from 5 to 0 is a real change of state, and it is this call that brings the unchecked
    // picture up.
    EXPECT_EQ(box.SetChecked(0), 1);
    EXPECT_EQ(Px(18, 18), Opaque(kUncheckedNormal));
}

TEST_F(ButtonsTest, CheckBoxTogglesOnACompletedClickAndObserversSeeTheNewState) {
    TCheckBox box;
    ASSERT_EQ(box.Create(CRect(10, 10, 26, 26), dlg.get(), TCTRL_PUSH), 1);
    Bgs(box);
    Observe(&box);
    std::vector<int> seenAtClick;
    // Reads the state from inside the click notification. The 0 recorded for the first click shows
    // that the box toggles before it notifies, so an observer can rely on GetChecked() there.
    dlg->onClick = [&](LONG_PTR) { seenAtClick.push_back(box.GetChecked()); };

    MoveMouse(dlg->m_hWnd, 18, 18);
    Settle();
    EXPECT_EQ(Px(18, 18), Opaque(kCheckedHover));
    MouseDown(dlg->m_hWnd, 18, 18);
    Settle();
    EXPECT_EQ(box.GetChecked(), 1) << "a press alone changes nothing";
    MouseUp(dlg->m_hWnd, 18, 18);
    Settle();
    EXPECT_EQ(box.GetChecked(), 0);
    EXPECT_EQ(seenAtClick, std::vector<int>{0});
    // The pointer has not moved, so the toggle must go from one hover picture to the other:
    // 0xFF8080 before the click, 0x8080FF after it.
    EXPECT_EQ(Px(18, 18), Opaque(kUncheckedHover));
    Advance(100);
    EXPECT_EQ(recorder.MessagesOf(&box), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));

    // Leaving the box keeps the new state and changes only the picture, from unchecked hover to
    // unchecked normal.
    MoveMouse(dlg->m_hWnd, 100, 100);
    Settle();
    EXPECT_EQ(Px(18, 18), Opaque(kUncheckedNormal));

    Advance(1000);  // a second click this soon would be a double click
    Click(dlg->m_hWnd, 18, 18);
    Settle();
    EXPECT_EQ(box.GetChecked(), 1);
    EXPECT_EQ(seenAtClick, (std::vector<int>{0, 1}));
}

TEST_F(ButtonsTest, CheckBoxPressedAndReleasedElsewhereDoesNotToggle) {
    TCheckBox box;
    ASSERT_EQ(box.Create(CRect(10, 10, 26, 26), dlg.get(), TCTRL_PUSH), 1);
    Bgs(box);
    Observe(&box);

    MoveMouse(dlg->m_hWnd, 18, 18);
    MouseDown(dlg->m_hWnd, 18, 18);
    // The release lands at (120, 120), outside the 10 to 26 box, so the press never becomes a
    // click.
    MoveMouse(dlg->m_hWnd, 120, 120);
    MouseUp(dlg->m_hWnd, 120, 120);
    Settle();
    // Twice the 100 ms after which a completed click reports its release. A late
    // TMSG_CTRL_LBUTTONUP would have arrived by now, so the single press message is final.
    Advance(200);
    EXPECT_EQ(box.GetChecked(), 1);
    EXPECT_EQ(recorder.MessagesOf(&box), Messages{TMSG_CTRL_LBUTTONDOWN});
    EXPECT_EQ(box.GetStatus(), TSTATUS_NORMAL);
}

TEST_F(ButtonsTest, CheckBoxWithoutAnOwnerWindowStillTogglesAndSaysSo) {
    // Create is not called, so the handler runs with no window and no parent to notify. The box
    // starts checked: the first call gives 0 and the second gives 1 again, with a return of 0 both
    // times.
    TCheckBox box;
    EXPECT_EQ(box.OnLButtonClick(0, CPoint(1, 1)), 0);
    EXPECT_EQ(box.GetChecked(), 0);
    EXPECT_EQ(box.OnLButtonClick(0, CPoint(1, 1)), 0);
    EXPECT_EQ(box.GetChecked(), 1);
}

// ---- three bands -------------------------------------------------------------------------------

class Ex3Test : public testing::ButtonsFixture {
protected:
    // One colour per band, so a probe on either side of a cut shows which band was drawn there.
    static constexpr uint32_t kLeft = 0xD00000, kMiddle = 0x00A000, kRight = 0x0000D0;
    // 30 x 20: left band 8 red, middle green, right band 8 blue.
    std::string BandedPicture(const std::string& name) {
        const std::string path = folder.Path() + "/" + name;
        // The right band starts at 22 because 30 - 8 = 22, which leaves the 14 columns from 8 to
        // 21 for the middle.
        EXPECT_TRUE(testing::WritePicture(path, 30, 20, [](int x, int) {
            return 0xFF000000u | (x < 8 ? kLeft : x >= 22 ? kRight : kMiddle);
        }));
        return path;
    }
};

TEST_F(Ex3Test, BandWidthsKeepTheControlWideEnough) {
    TCtrlEx3 narrow;
    ASSERT_EQ(narrow.Create(CRect(10, 10, 22, 30), dlg.get(), TCTRL_PUSH), 1);
    // The control is 12 wide and the two bands need 10 + 10 = 20, so the right edge moves from 22
    // to 30 while the left edge stays.
    EXPECT_EQ(narrow.SetSizeBand(10, 10), 1);
    EXPECT_EQ(narrow.GetRect(), CRect(10, 10, 30, 30));

    TCtrlEx3 shrinking;
    ASSERT_EQ(shrinking.Create(CRect(10, 50, 70, 70), dlg.get(), TCTRL_PUSH), 1);
    shrinking.SetSizeBand(8, 8);
    // 60 - 50 would leave 10 pixels, less than the 8 + 8 of the bands. The width stops at 16,
    // which puts the right edge at 26, and the call still reports 1.
    EXPECT_EQ(shrinking.ReSize(-50, 0), 1);
    EXPECT_EQ(shrinking.GetRect(), CRect(10, 50, 26, 70));
}

TEST_F(Ex3Test, GrowingStretchesOnlyTheMiddleBandOfEveryStatePicture) {
    TCtrlEx3 ctrl;
    ASSERT_EQ(ctrl.Create(CRect(10, 10, 40, 30), dlg.get(), TCTRL_PUSH), 1);
    ctrl.SetSizeBand(8, 8);
    const std::string banded = BandedPicture("band.png");
    ASSERT_EQ(ctrl.SetImage(banded.c_str(), TIMG_NORMAL, 0), 1);
    ASSERT_EQ(ctrl.SetImage(Solid("hover.png", 30, 20, 0x808080).c_str(), TIMG_HOVER, 0), 1);
    // A refused picture must leave the earlier one in place: the probes below still find the bands
    // of band.png.
    EXPECT_EQ(ctrl.SetImage(static_cast<const char*>(nullptr), TIMG_NORMAL, 0), 0) << "refusals are reported";

    EXPECT_EQ(ctrl.ReSize(70, 10), 1);
    ASSERT_EQ(ctrl.GetRect(), CRect(10, 10, 110, 40));
    struct Probe { int x; uint32_t rgb; };
    // At 100 pixels wide the bands lie at 10 to 17, 18 to 101 and 102 to 109, and the probes sit
    // on both sides of each cut. Row 35 is below the old bottom edge of 30, so the added height
    // has to be filled as well.
    for (const Probe& p : {Probe{10, kLeft}, Probe{17, kLeft}, Probe{18, kMiddle}, Probe{60, kMiddle},
                           Probe{101, kMiddle}, Probe{102, kRight}, Probe{109, kRight}}) {
        EXPECT_EQ(Px(p.x, 35), Opaque(p.rgb)) << "x " << p.x;
    }
    EXPECT_EQ(Px(111, 35), kWhitePixel);

    // Growing again starts from the bands as cut, not from the stretched picture.
    ctrl.ReSize(-60, 0);
    EXPECT_EQ(Px(17, 20), Opaque(kLeft));
    EXPECT_EQ(Px(18, 20), Opaque(kMiddle));
    EXPECT_EQ(Px(42, 20), Opaque(kRight));
    EXPECT_EQ(Px(50, 20), kWhitePixel);
}

// ---- frame animation ---------------------------------------------------------------------------

class AmCtrlTest : public testing::ButtonsFixture {
protected:
    // The centre of the 16 x 16 control at (10, 10). Reading it repaints the dialog first, but
    // does not move the clock.
    uint32_t Shown() { return Px(18, 18); }
};

TEST_F(AmCtrlTest, SetFlashStartsAtFrameZeroAndStepsEvery200Ms) {
    const std::string frames = Frames("frames", 3);
    TAmCtrl anm;
    ASSERT_EQ(anm.Create(CRect(10, 10, 26, 26), dlg.get(), TCTRL_PASSIVE), 1);
    // The result is 0 here and also for the refused folders further down, so it tells nothing
    // about success. The pixels have to show whether the frames were taken.
    EXPECT_EQ(anm.SetFlash(frames.c_str(), 3), 0);
    EXPECT_EQ(Shown(), Opaque(Frame(0)));
    // 199 ms and then 1 ms pin the period from both sides: a step that came early would fail the
    // first probe, a late one the second.
    Advance(199);
    EXPECT_EQ(Shown(), Opaque(Frame(0)));
    Advance(1);
    EXPECT_EQ(Shown(), Opaque(Frame(1)));
    Advance(200);
    EXPECT_EQ(Shown(), Opaque(Frame(2)));
    Advance(200);
    EXPECT_EQ(Shown(), Opaque(Frame(0))) << "after the last frame comes the first";

    // A folder that does not exist changes nothing, and the animation goes on.
    EXPECT_EQ(anm.SetFlash((folder.Path() + "/nowhere").c_str(), 3), 0);
    EXPECT_EQ(anm.SetFlash(nullptr, 3), 0);
    // Frame 1 follows the frame 0 shown before the two refused calls, so they neither restarted
    // the sequence nor stopped its timer.
    Advance(200);
    EXPECT_EQ(Shown(), Opaque(Frame(1)));
}

TEST_F(AmCtrlTest, MissingFrameKeepsThePreviousOneAndTheAnimationGoesOn) {
    const std::string frames = Frames("frames", 2);
    TAmCtrl anm;
    ASSERT_EQ(anm.Create(CRect(10, 10, 26, 26), dlg.get(), TCTRL_PASSIVE), 1);
    // Only 0.png and 1.png exist, but three frames are announced, so every third step finds no
    // file.
    anm.SetFlash(frames.c_str(), 3);
    Advance(200);
    Advance(200);
    // The counter names the frame due next, not the one on screen. The step for frame 2 has
    // already wrapped it to 0 while the picture of frame 1 stays up.
    EXPECT_EQ(anm.GetCurFrame(), 0) << "frame 2 was due";
    EXPECT_EQ(Shown(), Opaque(Frame(1)));
    Advance(200);
    EXPECT_EQ(Shown(), Opaque(Frame(0)));
}

TEST_F(AmCtrlTest, PressesEndWhileItAnimates) {
    const std::string frames = Frames("frames", 2);
    TAmCtrl anm;
    // Created as TCTRL_PUSH, unlike the other animations here, because this one has to react to
    // the mouse.
    ASSERT_EQ(anm.Create(CRect(10, 10, 26, 26), dlg.get(), TCTRL_PUSH), 1);
    anm.SetFlash(frames.c_str(), 2);
    Observe(&anm);

    Click(dlg->m_hWnd, 18, 18);
    Settle();
    // The delayed release is due after 100 ms and the first frame step only after 200 ms. The two
    // timings must run side by side on one control without one cancelling the other.
    Advance(100);
    EXPECT_EQ(recorder.MessagesOf(&anm), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));
    EXPECT_EQ(anm.GetStatus(), TSTATUS_HOVER);
    EXPECT_EQ(dlg->Only("up").size(), 1u);
}

}  // namespace
}  // namespace veneer
