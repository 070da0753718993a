// The plain edit control: its edit window over the caption while focused, the typed text back
// as caption, and a caption set from code that survives clicks elsewhere.
#include <gtest/gtest.h>

#include "veneer/tedit.h"
#include "veneer/tests/edits/edits_fixture.h"

namespace veneer {
namespace {

using platform::ui::headless::Type;

using TEditTest = testing::EditsDialogFixture;

TEST_F(TEditTest, NoEditWindowWithoutAnOwnerWindow) {
    TEdit edit;
    EXPECT_EQ(edit.OnCreate(0, 0), 0);
    EXPECT_FALSE(IsWindow(edit.GetEdit()->GetSafeHwnd()));
}

TEST_F(TEditTest, FocusOpensTheEditWindowAndLosingItKeepsTheTypedText) {
    TEdit edit;
    ASSERT_EQ(edit.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    HWND box = edit.GetEdit()->GetSafeHwnd();
    ASSERT_TRUE(IsWindow(box));
    EXPECT_EQ(ChildRect(box), CRect(20, 18, 204, 38));
    EXPECT_FALSE(Shown(box));

    edit.SetText("初始");
    ClickAt(30, 25);
    EXPECT_TRUE(Shown(box));
    EXPECT_EQ(GetFocus(), box);
    EXPECT_EQ(WindowText(box), "初始");
    Type("改");
    Settle();
    ClickAt(250, 150);
    EXPECT_FALSE(Shown(box));
    EXPECT_FALSE(IsWindowEnabled(box));
    EXPECT_EQ(Caption(edit), "改");
}

TEST_F(TEditTest, CaptionFromCodeSurvivesClicksElsewhere) {
    TEdit edit;
    testing::LoggingCtrl other("other", nullptr);
    ASSERT_EQ(edit.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    ASSERT_EQ(other.Create(CRect(10, 100, 100, 130), dlg.get(), TCTRL_PUSH), 1);
    edit.SetText("keep me");
    ClickAt(50, 115);
    ClickAt(250, 150);
    EXPECT_EQ(Caption(edit), "keep me");
}

}  // namespace
}  // namespace veneer
