// The combo control: clicks on its tip belong to the tip, the tip's completed press is reported
// as TMSG_CMBCFRL_TIP_UP, and the tip's rectangle follows the outer control.
#include <gtest/gtest.h>

#include "veneer/tcmbcfrl.h"
#include "veneer/tests/edits/edits_fixture.h"

namespace veneer {
namespace {


using Messages = std::vector<UINT>;

using TCmbCfrlTest = testing::EditsDialogFixture;

TEST_F(TCmbCfrlTest, ClickOnTheVisibleTipReachesOnlyTheTip) {
    TCmbCfrl tab;
    // The place is an offset from the outer control's corner plus a size, and may be given before
    // Create. With the corner at (20, 20), 130 and 5 become 150 and 25, and the size of 20 ends
    // the tip at (170, 45).
    tab.SetTipCtrlPos(130, 5, 20, 20);
    ASSERT_EQ(tab.Create(CRect(20, 20, 180, 60), dlg.get(), TCTRL_PUSH), 1);
    Observe(&tab);
    Observe(tab.GetTip());
    EXPECT_EQ(tab.GetTip()->GetRect(), CRect(150, 25, 170, 45));

    ClickAt(160, 35);
    // The point lies in both rectangles, yet the outer control reports no press or click of its
    // own, just the tip's release.
    EXPECT_EQ(recorder.MessagesOf(&tab), Messages{TMSG_CMBCFRL_TIP_UP});
    EXPECT_EQ(recorder.First(TMSG_CMBCFRL_TIP_UP)->wParam, 0u);
    EXPECT_EQ(recorder.MessagesOf(tab.GetTip()),
              (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));
    EXPECT_NE(tab.GetStatus(), TSTATUS_PRESSED);

    // Once the tip is hidden the same click is the outer control's.
    recorder.notes.clear();
    EXPECT_EQ(tab.VisibleTip(0), 0);
    ClickAt(160, 35);
    EXPECT_EQ(recorder.MessagesOf(&tab), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));
    EXPECT_TRUE(recorder.MessagesOf(tab.GetTip()).empty());
}

TEST_F(TCmbCfrlTest, TipWithoutAPlaceIsEmptyAndTakesNoClicks) {
    TCmbCfrl tab;
    ASSERT_EQ(tab.Create(CRect(20, 20, 180, 60), dlg.get(), TCTRL_PUSH), 1);
    Observe(&tab);
    EXPECT_TRUE(tab.GetTip()->GetRect().IsRectEmpty());
    // This point is just inside the outer corner, where a tip with a zero offset would sit if it
    // had any size.
    ClickAt(22, 22);
    EXPECT_EQ(recorder.MessagesOf(&tab), (Messages{TMSG_CTRL_LBUTTONDOWN, TMSG_CTRL_CLICK, TMSG_CTRL_LBUTTONUP}));
}

TEST_F(TCmbCfrlTest, TipIsCutToTheOuterRectangleWhenLaidOutNotAtCreation) {
    TCmbCfrl tab;
    tab.SetTipCtrlPos(150, -5, 40, 20);
    ASSERT_EQ(tab.Create(CRect(20, 20, 180, 60), dlg.get(), TCTRL_PUSH), 1);
    // At creation the place is taken as it is, so the tip sticks out 5 above and 30 to the right
    // of the outer control.
    EXPECT_EQ(tab.GetTip()->GetRect(), CRect(170, 15, 210, 35));
    // The outer rectangle stays as it was, but the call lays the tip out again and cuts it: top 15
    // becomes 20 and right 210 becomes 180.
    EXPECT_EQ(tab.ReSize(10, 10), 1);
    EXPECT_EQ(tab.GetRect(), CRect(20, 20, 180, 60));
    EXPECT_EQ(tab.GetTip()->GetRect(), CRect(170, 20, 180, 35));
    // Once the tip exists, a new place takes effect at once without another layout call.
    EXPECT_EQ(tab.SetTipCtrlPos(0, 0, 16, 16), 1);
    EXPECT_EQ(tab.GetTip()->GetRect(), CRect(20, 20, 36, 36));
}

TEST_F(TCmbCfrlTest, TipStateFollowsTheOuterControlAndItsOwnSetters) {
    TCmbCfrl tab;
    // Before the tip exists only the pictures and the place are kept.
    EXPECT_EQ(tab.SetTipText("x", nullptr, nullptr), 0);
    // The return value is the index passed in, even for -1 and with no tip yet.
    EXPECT_EQ(tab.SetTipImage("a.png", 3), 3);
    EXPECT_EQ(tab.SetTipImage("a.png", -1), -1);
    tab.SetTipCtrlPos(130, 5, 20, 20);
    ASSERT_EQ(tab.Create(CRect(20, 20, 180, 60), dlg.get(), TCTRL_PUSH), 1);

    EXPECT_EQ(tab.SetTipText("×", nullptr, nullptr), 1);
    EXPECT_EQ(Caption(*tab.GetTip()), "×");
    EXPECT_EQ(tab.EnableTip(0), 0);
    EXPECT_EQ(tab.EnableTip(1), 1);
    // This switches visibility and enablement together, unlike EnableTip above.
    tab.SubCtrlVisible(0);
    EXPECT_EQ(tab.GetTip()->IsVisible(), 0);
    EXPECT_EQ(tab.GetTip()->IsEnable(), 0);
    tab.SubCtrlVisible(1);
    EXPECT_EQ(tab.GetTip()->IsVisible(), 1);
    EXPECT_EQ(tab.GetTip()->IsEnable(), 1);
    tab.Visible(0);
    EXPECT_EQ(tab.GetTip()->IsVisible(), 0);
    tab.Visible(1);
    // The outer control is visible again here, so the tip's disabled state comes from Enable
    // alone.
    tab.Enable(0);
    EXPECT_EQ(tab.GetTip()->IsEnable(), 0);

    // Pictures given later reach the tip that exists now.
    std::string red = ThemePicture("tip_red.png", 20, 20, 0xFFFF0000);
    // The picture given before creation went to index 3, so the normal state has none until index
    // 0 is set.
    EXPECT_EQ(tab.GetTip()->GetNormalDC(), nullptr);
    EXPECT_EQ(tab.SetTipImage(red.c_str(), 0), 0);
    EXPECT_NE(tab.GetTip()->GetNormalDC(), nullptr);
}

}  // namespace
}  // namespace veneer
