/*
 * Drives the contact form from filling and submitting to the engine's answer, and through
 * cancelling. Message boxes are scripted: each text is collected in boxes and answered with OK, so
 * nothing blocks. No engine takes part; the tests call OnEngineEvent themselves with the page's
 * address and pump messages before looking at the result. The form is judged by its name box, its
 * visibility and the collected texts.
 */
#include "promodesk/workspace/pop_contact.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/afx/cedit.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "veneer/msgbox.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class PopContactTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The script captures this fixture, so TearDown has to remove it before the fixture is
        // gone.
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return VNR_MSGBOX_OK;
        });
        // The engine events in the tests repeat these numbers: 2 as the first argument, 4 in the
        // high word of the third.
        page.SetCallerId(2);
        page.SetSrvType(4);
        ASSERT_TRUE(page.Create(IDD_POP_CONTACT, nullptr));
        page.SetWindowPos(nullptr, 0, 0, 450, 300, SWP_NOZORDER);
        page.ShowWindow(SW_SHOW);
        platform::ui::PumpPending();
    }
    void TearDown() override {
        if (page.GetSafeHwnd()) page.DestroyWindow();
        platform::ui::PumpPending();
        veneer::testing::ScriptVnrMessageBox(nullptr);
    }
    void Fill(const char* name, const char* tel, const char* qq, const char* text) {
        page.GetDlgItem(IDC_POP_CONTACT_NAME)->SetWindowText(name);
        page.GetDlgItem(IDC_POP_CONTACT_TEL)->SetWindowText(tel);
        page.GetDlgItem(IDC_POP_CONTACT_QQ)->SetWindowText(qq);
        page.GetDlgItem(IDC_POP_CONTACT_TEXT)->SetWindowText(text);
    }
    std::string Name() {
        CString s;
        page.GetDlgItem(IDC_POP_CONTACT_NAME)->GetWindowText(s);
        return s.GetString();
    }
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    TDlgPopContact page;
    std::vector<std::string> boxes;
};

TEST_F(PopContactTest, LatinNameAcceptedAndSuccessHidesWithEmptyBoxes) {
    EXPECT_EQ(page.GetDlgItem(IDC_POP_CONTACT_NAME)->SendMessage(EM_GETLIMITTEXT, 0, 0), 63);
    EXPECT_EQ(page.GetDlgItem(IDC_POP_CONTACT_QQ)->SendMessage(EM_GETLIMITTEXT, 0, 0), 23);
    Fill("Tom", "010-1", "", "hello");
    page.Submit();
    EXPECT_TRUE(boxes.empty());
    // Submitting only starts the request: the name box is locked and no message appears until an
    // event brings the outcome.
    EXPECT_FALSE(page.GetDlgItem(IDC_POP_CONTACT_NAME)->IsWindowEnabled());

    const LONG_PTR self = reinterpret_cast<LONG_PTR>(&page);
    // Carries 3 where the page's caller id is 2, so it must be dropped without a message.
    TDlgPopContact::OnEngineEvent(3, 37, 1, self);  // another module
    platform::ui::PumpPending();
    EXPECT_TRUE(boxes.empty());
    // High word 4, low word 0, together 262144: the request failed. The form stays open with its
    // text, so the user can submit again.
    TDlgPopContact::OnEngineEvent(2, 37, (4 << 16) | 0, self);
    platform::ui::PumpPending();
    EXPECT_EQ(boxes, std::vector<std::string>{"留言失败！"});
    EXPECT_EQ(Name(), "Tom");
    EXPECT_TRUE(page.IsWindowVisible());

    // The same event with low word 1, 262145, means success: the form is emptied and hidden.
    TDlgPopContact::OnEngineEvent(2, 37, (4 << 16) | 1, self);
    platform::ui::PumpPending();
    // The failure text is still first in boxes, so only the last entry is compared.
    EXPECT_EQ(boxes.back(), "您的要求已经提交成功，我们会尽快联系您");
    EXPECT_EQ(Name(), "");
    EXPECT_FALSE(page.IsWindowVisible());
}

TEST_F(PopContactTest, CancelEmptiesAndHidesAndLayoutFollowsTheSize) {
    Fill("", "", "", "");
    page.Submit();
    // All four fields are empty, yet exactly one message appears: checking stops at the name.
    EXPECT_EQ(boxes, std::vector<std::string>{"姓名不能为空"});
    CRect client;
    page.GetClientRect(&client);
    // The buttons are tied to the client area's edges, the close button flush with the right and
    // the submit button 5 above the bottom.
    EXPECT_EQ(page.CloseButton().GetRect().right, client.right);
    EXPECT_EQ(page.SubmitButton().GetRect().bottom, client.bottom - 5);
    Fill("张三", "1", "", "x");
    ASSERT_TRUE(veneer::testing::Press(page.CancelButton()));
    EXPECT_EQ(Name(), "");
    EXPECT_FALSE(page.IsWindowVisible());
}

}  // namespace
}  // namespace promodesk
