// The plain edit control: its edit window over the caption while focused, the typed text back
// as caption, and a caption set from code that survives clicks elsewhere.
#include <gtest/gtest.h>

#include "platform/testing/app_loop.h"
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

// In a skinned dialog Tab leaves the focused box for the next real edit window, Shift+Tab comes
// back, and no box takes the Tab's character.
TEST_F(TEditTest, TabMovesBetweenTheBoxAndTheDialogsEditWindows) {
    TEdit edit;
    ASSERT_EQ(edit.Create(CRect(10, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
    auto real = [&](int y) {
        return ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10, y, 200, 24,
                                 dlg->GetSafeHwnd(), nullptr, nullptr, nullptr);
    };
    const HWND name = real(60), phone = real(100);
    ClickAt(30, 25);
    const HWND box = edit.GetEdit()->GetSafeHwnd();
    ASSERT_EQ(GetFocus(), box);
    Type("甲");
    using platform::ui::headless::KeyDown, platform::ui::headless::KeyPress, platform::ui::headless::KeyUp;
    for (HWND next : {name, phone}) {
        KeyPress(VK_TAB);
        platform::testing::PumpThroughPreTranslate();
        EXPECT_EQ(GetFocus(), next);
    }
    Type("乙");
    KeyDown(VK_SHIFT);
    KeyPress(VK_TAB);
    KeyUp(VK_SHIFT);
    platform::testing::PumpThroughPreTranslate();
    EXPECT_EQ(GetFocus(), name);
    EXPECT_EQ(WindowText(box), "甲");
    EXPECT_EQ(WindowText(name), "");
    EXPECT_EQ(WindowText(phone), "乙");
}

}  // namespace
}  // namespace veneer
