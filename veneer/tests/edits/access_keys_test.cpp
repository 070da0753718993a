// A skinned window's access keys over its windowless controls, read by the same lookup as the
// native dialogs': Alt with a caption's "&" letter presses that button, a label's letter opens
// the box after it, a letter alone works where a button has the keyboard but is typed into a
// box, and two buttons sharing a letter take the keyboard in turn.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "platform/testing/app_loop.h"
#include "veneer/tedit.h"
#include "veneer/testing/keyboard.h"
#include "veneer/tests/edits/edits_fixture.h"

namespace veneer {
namespace {

using platform::ui::headless::KeyDown;
using platform::ui::headless::KeyPress;
using platform::ui::headless::KeyUp;

class AccessKeysTest : public testing::EditsDialogFixture {
protected:
    void SetUp() override {
        EditsDialogFixture::SetUp();
        ASSERT_EQ(label.Create(CRect(10, 10, 60, 40), dlg.get(), TCTRL_PASSIVE), 1);
        label.SetText("姓名(&M):");
        ASSERT_EQ(box.Create(CRect(70, 10, 210, 40), dlg.get(), TCTRL_PUSH), 1);
        using Button = std::tuple<testing::LoggingCtrl*, const char*, int>;
        for (const auto& [button, caption, left] :
             {Button{&next, "下一步(&N)", 10}, Button{&saveOne, "&Save one", 100}, Button{&saveTwo, "&Save two", 190}}) {
            ASSERT_EQ(button->Create(CRect(left, 60, left + 80, 90), dlg.get(), TCTRL_PUSH), 1);
            button->SetText(caption);
            dlg->AddLinkCtrl(button);  // a control Tab stops at
        }
        Settle();
    }
    void Alt(UINT vk) {
        KeyDown(VK_MENU);
        KeyPress(vk);
        KeyUp(VK_MENU);
        platform::testing::PumpThroughPreTranslate();
    }
    std::string Focus() { return testing::FocusName(dlg->GetSafeHwnd()); }

    testing::LoggingCtrl label{"label", nullptr};
    TEdit box;
    testing::LoggingCtrl next{"next", nullptr}, saveOne{"one", nullptr}, saveTwo{"two", nullptr};
};

TEST_F(AccessKeysTest, AltWithACaptionsLetterPressesOrMovesAndALetterAloneOnlyOutsideABox) {
    // The label's key opens the box after it; typed letters are the box's.
    Alt('M');
    const HWND edit = box.GetEdit()->GetSafeHwnd();
    ASSERT_EQ(::GetFocus(), edit);
    platform::ui::headless::Type("n");
    platform::testing::PumpThroughPreTranslate();
    EXPECT_TRUE(dlg->Only("click").empty()) << "a letter typed into the box pressed a button";
    // Alt+N from the box presses 下一步(&N).
    Alt('N');
    EXPECT_EQ(dlg->Only("click"), std::vector<std::string>{"click:next"});
    // A key two buttons share moves the keyboard to each in turn and presses neither.
    dlg->log.clear();
    Alt('S');
    EXPECT_EQ(Focus(), "[&Save one]");
    Alt('S');
    EXPECT_EQ(Focus(), "[&Save two]");
    Alt('S');
    EXPECT_EQ(Focus(), "[&Save one]");
    EXPECT_TRUE(dlg->Only("click").empty());
    // Where a button has the keyboard, N alone presses 下一步(&N).
    platform::ui::headless::Type("n");
    platform::testing::PumpThroughPreTranslate();
    EXPECT_EQ(dlg->Only("click"), std::vector<std::string>{"click:next"});
}

}  // namespace
}  // namespace veneer
