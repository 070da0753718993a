/*
 * Drives the contact page through its submit button and checks the message boxes it shows and
 * whether it is waiting for an answer. Each test opens a new page, fills the fields, presses
 * submit and reads the texts gathered in the boxes list. Answers go in through the static event
 * handler, and their effect is checked after the pending messages are pumped.
 */
#include "promodesk/workspace/contact_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/headless_fixture.h"
#include "promodesk/workspace/testing/contact_page_bed.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class ContactPageTest : public ::testing::Test, protected testing::ContactPageBed {
protected:
    void SetUp() override { OpenPage(kHostTemplate); }
    void TearDown() override { ClosePage(); }
    static constexpr UINT kHostTemplate = 64012;
    // Both members outlive TearDown, so the page is closed while the display and the runtime still
    // exist.
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
};

TEST_F(ContactPageTest, ValidationStopsAtTheFirstFailure) {
    const struct {
        const char *name, *tel, *qq, *text, *box;
    } cases[] = {
        {"", "1", "", "x", "姓名不能为空"},
        {"Tom", "1", "", "x", "姓名只能输入汉字"},
        {"张三", "", "", "x", "至少留下一种联系方式"},
        {"张三", "", "123", "", "留言内容不能为空"},
    };
    for (const auto& c : cases) {
        // The list grows with every box, so it is emptied for each row; exactly one entry then
        // proves that checking stopped at the first failure.
        boxes.clear();
        Fill(c.name, c.tel, c.qq, c.text);
        ASSERT_TRUE(veneer::testing::Press(page->SubmitButton()));
        ASSERT_EQ(boxes.size(), 1u) << c.box;
        EXPECT_EQ(boxes[0], c.box);
        EXPECT_FALSE(page->Pending());
    }
}

TEST_F(ContactPageTest, SentFormWaitsForItsOwnAnswerAndKeepsTheTexts) {
    EXPECT_EQ(page->GetDlgItem(IDC_CONTACT_NAME)->SendMessage(EM_GETLIMITTEXT, 0, 0), 63);
    EXPECT_EQ(page->GetDlgItem(IDC_CONTACT_TEL)->SendMessage(EM_GETLIMITTEXT, 0, 0), 23);
    EXPECT_EQ(page->GetDlgItem(IDC_CONTACT_TEXT)->SendMessage(EM_GETLIMITTEXT, 0, 0), 256);
    Fill("张三", "", "12345", "请联系我");
    ASSERT_TRUE(veneer::testing::Press(page->SubmitButton()));
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(page->Pending());
    EXPECT_FALSE(page->GetDlgItem(IDC_CONTACT_NAME)->IsWindowEnabled());
    page->EnableInput(TRUE);  // ignored while waiting
    EXPECT_FALSE(page->GetDlgItem(IDC_CONTACT_NAME)->IsWindowEnabled());

    const LONG_PTR self = reinterpret_cast<LONG_PTR>(page.get());
    TDlgContact::OnEngineEvent(2, 37, (5 << 16) | 1, self);  // another module
    TDlgContact::OnEngineEvent(3, 37, -1, self);
    // Pumping gives a wrongly accepted answer the chance to take effect before Pending is checked;
    // without it the next check could pass too early.
    platform::ui::PumpPending();
    EXPECT_TRUE(page->Pending());
    TDlgContact::OnEngineEvent(3, 37, (5 << 16) | 1, self);
    platform::ui::PumpPending();
    EXPECT_FALSE(page->Pending());
    EXPECT_EQ(boxes, std::vector<std::string>{"您的要求已经提交成功，我们会尽快联系您"});
    CString name;
    page->GetDlgItem(IDC_CONTACT_NAME)->GetWindowText(name);
    EXPECT_STREQ(name.GetString(), "张三");
    EXPECT_TRUE(page->GetDlgItem(IDC_CONTACT_NAME)->IsWindowEnabled());

    // No refill is needed: the second submit relies on the texts kept after the successful answer.
    ASSERT_TRUE(veneer::testing::Press(page->SubmitButton()));
    // Called directly, this skips the event handler; the success text is still in the list, so
    // only the last entry is compared.
    page->OnPostResult(0);
    EXPECT_EQ(boxes.back(), "留言失败！");
}

}  // namespace
}  // namespace promodesk
