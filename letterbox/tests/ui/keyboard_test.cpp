// The mail windows from the keyboard: where the focus is when each opens, and where each Tab
// takes it (keys through the headless display's input, delivered as the program's loop does).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/composer.h"
#include "letterbox/ui/contact_dialogs.h"
#include "letterbox/ui/mail_status.h"
#include "platform/base/paths.h"
#include "platform/ui/headless.h"
#include "veneer/testing/keyboard.h"

namespace letterbox {
namespace {

class MailWindowKeysTest : public testing::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The composer's body starts from the program folder's clear.html, as the product ships it.
        platform::SetProgramFolderOverride(LETTERBOX_PROGRAM_DIR);
    }
    void TearDown() override {
        platform::SetProgramFolderOverride("");
        UiFixture::TearDown();
    }
    // Shown and active, as a window the user opened.
    static void Bring(CWnd& window) {
        window.ShowWindow(SW_SHOW);
        ::SetActiveWindow(window.m_hWnd);
        platform::ui::PumpPending();
    }
    // A composer whose body has loaded its page and is being edited, as the user meets it.
    static std::shared_ptr<TDlgNewMail> OpenComposer() {
        auto d = std::make_shared<TDlgNewMail>();
        EXPECT_TRUE(d->Create(IDD_NEW_MAIL, nullptr));
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return d->Editor().IsDesignMode() == 1; }));
        return d;
    }
};

TEST_F(MailWindowKeysTest, EachWindowOpensWithTheFocusWhereTheUserTypesAndTabWalksItsControls) {
    struct Case {
        const char* window;
        std::function<std::shared_ptr<CWnd>()> open;
        std::string first;
        // After each Tab, round the window in reading order and back to the first.
        std::vector<std::string> round;
    };
    const std::vector<Case> cases = {
        {"composer",
         [&] { return OpenComposer(); },
         "#6019",
         // Recipients, title, bold, italic, underline, font, the body, save, send, exit, and
         // +收件人 (before the recipients' box in reading order), the one way to choose them.
         {"#6020", "[at 86,104]", "[at 174,104]", "[at 262,104]", "[at 350,104]", "box 84,141", "[at 501,570]",
          "[at 599,570]", "[at 697,570]", "[+收件人]", "#6019"}},
        {"report",
         [&] {
             auto d = std::make_shared<TDlgMailStatus>();
             EXPECT_TRUE(d->Create(IDD_MAIL_STATUS, nullptr));
             return d;
         },
         "window",
         {"#6028", "#6029", "#6028"}},
        {"add contact",
         [&] {
             auto d = std::make_shared<TDlgAddUser>();
             EXPECT_TRUE(d->Create(IDD_ADD_USER, nullptr));
             return d;
         },
         "#6054",
         {"#6065", "#6055", "#6060", "#6056", "#6057", "#6061", "#6058", "#6062", "#6063", "#6054"}},
        {"group name",
         [&] {
             auto d = std::make_shared<TDlgSkinUpdateName>();
             EXPECT_TRUE(d->Create(IDD_UPDATE_NAME, nullptr));
             return d;
         },
         "#6054",
         {"#1", "#2", "#6054"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        std::shared_ptr<CWnd> window = c.open();
        ASSERT_TRUE(window->GetSafeHwnd());
        Bring(*window);
        const HWND hwnd = window->m_hWnd;
        EXPECT_EQ(veneer::testing::FocusName(hwnd), c.first);
        const auto round = veneer::testing::TabRound(hwnd, static_cast<int>(c.round.size()));
        std::string seen;
        for (const auto& n : round) seen += n + " | ";
        EXPECT_EQ(round, c.round) << seen;
        window->DestroyWindow();
        platform::ui::PumpPending();
    }
}

// +收件人 is reached by Tab and pressed by Enter and by Space: each asks for the recipients'
// picker, as a click does.
TEST_F(MailWindowKeysTest, TheRecipientsLinkIsAStopThatEnterAndSpacePress) {
    const std::shared_ptr<TDlgNewMail> composer = OpenComposer();
    corekit::testing::NotificationRecorder observer;
    composer->Advise(&observer);
    Bring(*composer);
    const HWND hwnd = composer->m_hWnd;
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 1, true), std::vector<std::string>{"[+收件人]"});
    veneer::testing::PressKey(VK_RETURN);
    platform::ui::PumpPending();
    EXPECT_EQ(observer.Count(TMSG_PICK_RECIPIENTS), 1) << "Enter";
    veneer::testing::PressKey(VK_SPACE);
    platform::ui::PumpPending();
    EXPECT_EQ(observer.Count(TMSG_PICK_RECIPIENTS), 2) << "Space";
    EXPECT_EQ(veneer::testing::FocusName(hwnd), "[+收件人]");
    composer->Unadvise(&observer);
    composer->DestroyWindow();
    platform::ui::PumpPending();
}

// The body is a stop like any other: Tab and Shift+Tab leave it for the controls beside it and
// come back, while what it is there for (typing, Enter's new paragraph) stays in it.
TEST_F(MailWindowKeysTest, TheComposersBodyKeepsItsTypingAndEnterAndLetsTabMoveOn) {
    const std::shared_ptr<TDlgNewMail> composer = OpenComposer();
    Bring(*composer);
    const HWND hwnd = composer->m_hWnd;
    veneer::testing::TabRound(hwnd, 6);
    ASSERT_EQ(veneer::testing::FocusName(hwnd), "box 84,141");
    platform::ui::headless::Type("第一行");
    veneer::testing::PressKey(VK_RETURN);
    platform::ui::headless::Type("第二行");
    platform::ui::PumpPending();
    EXPECT_EQ(veneer::testing::FocusName(hwnd), "box 84,141") << "Enter stays in the body";
    // On to save and back; back again to the font button, and forth into the body.
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 1), std::vector<std::string>{"[at 501,570]"});
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 2, true), (std::vector<std::string>{"box 84,141", "[at 350,104]"}));
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 1), std::vector<std::string>{"box 84,141"});
    platform::ui::headless::Type("。");
    platform::ui::PumpPending();
    CString html;
    composer->Editor().GetDocumentBody(html, 0);
    const std::string body = static_cast<const char*>(html);
    EXPECT_NE(body.find("第一行</p>"), std::string::npos) << body;
    EXPECT_NE(body.find("第二行。"), std::string::npos) << body;
    EXPECT_EQ(body.find('\t'), std::string::npos) << body;
    composer->DestroyWindow();
    platform::ui::PumpPending();
}

}  // namespace
}  // namespace letterbox
