/*
 * Exercises the about column on a bare host dialog: its message badge, its introduction text and
 * the note its check button posts. The page is driven through its own setters and through
 * simulated presses. Posted notes reach the recorder only while messages are pumped, so the press
 * test waits before it counts.
 */
#include "promodesk/workspace/usual_about.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/afx/afxwin.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// The page is a plain member created on the host's window, so TearDown unhooks the recorder, then
// destroys the page's window before the host's.
class UsualAboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
        t.cx = 300;
        t.cy = 500;
        platform::ui::RegisterDialogTemplate(kHostTemplate, t);
        host = std::make_unique<CDialog>(kHostTemplate, nullptr);
        ASSERT_TRUE(host->Create(kHostTemplate, nullptr));
        ASSERT_TRUE(page.Create(IDD_USUAL_ABOUT, host.get()));
        page.Advise(&recorder);
        page.ShowWindow(SW_SHOW);
        platform::ui::PumpPending();
    }
    void TearDown() override {
        page.Unadvise(&recorder);
        if (page.GetSafeHwnd()) page.DestroyWindow();
        if (host && host->GetSafeHwnd()) host->DestroyWindow();
        platform::ui::PumpPending();
    }
    static constexpr UINT kHostTemplate = 64009;
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    std::unique_ptr<CDialog> host;
    corekit::testing::NotificationRecorder recorder;
    TDlgUsualAbout page;
};

TEST_F(UsualAboutTest, BadgeShowsOnlyPositiveCounts) {
    const struct {
        int count;
        bool shown;
    } cases[] = {{3, true}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        // The count comes back unchanged even when it is zero or negative and nothing is shown.
        EXPECT_EQ(page.SetMsgCount(c.count), c.count);
        EXPECT_EQ(page.CheckButton().GetTip()->IsVisible() != 0, c.shown) << c.count;
        if (c.shown) {
            CString text;
            page.CheckButton().GetTip()->GetText(text);
            EXPECT_EQ(std::string(text.GetString()), std::to_string(c.count));
        }
    }
}

TEST_F(UsualAboutTest, IntroductionIsReadOnlyAndShowsFromItsTopEachTime) {
    ASSERT_NE(page.Intro().GetSafeHwnd(), nullptr);
    EXPECT_NE(page.Intro().GetStyle() & ES_READONLY, 0u);
    std::string text;
    // Edit controls break lines at \r\n; sixty such lines give the box a long text to return to
    // the top of.
    for (int i = 0; i < 60; ++i) text += "关于搜索营销的介绍文字第" + std::to_string(i) + "行\r\n";
    EXPECT_EQ(page.SetIntroText(text.c_str()), 1);
    page.Intro().SetSel(-1, -1);
    // Hiding and showing again is what should put the caret back at the start.
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    // Starting from -1 means the zeros below can only have come from GetSel.
    long start = -1, end = -1;
    page.Intro().GetSel(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
}

TEST_F(UsualAboutTest, CheckButtonPostsDetail) {
    ASSERT_TRUE(veneer::testing::Press(page.CheckButton()));
    // Pressing the title must post nothing, so the total stays at one.
    ASSERT_TRUE(veneer::testing::Press(page.Title()));
    runtime.PumpUntil([&] { return recorder.Count(TMSG_MKT_DETAIL) > 0; }, 2000);
    // The wait above stops at the first note; this extra round lets a second one arrive and spoil
    // the count.
    runtime.Pump();
    EXPECT_EQ(recorder.Count(TMSG_MKT_DETAIL), 1);
}

}  // namespace
}  // namespace promodesk
