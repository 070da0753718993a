// The mail windows from the keyboard: where the focus is when each opens, and where each Tab
// takes it (keys through the headless display's input, delivered as the program's loop does).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/composer.h"
#include "letterbox/ui/contact_dialogs.h"
#include "letterbox/ui/mail_status.h"
#include "veneer/testing/keyboard.h"

namespace letterbox {
namespace {

class KeysMailBody : public TMailBody {
public:
    std::string Text() override { return ""; }
    std::string Html() override { return ""; }
    void SetHtml(const std::string&) override {}
};

class MailWindowKeysTest : public testing::UiFixture {
protected:
    // Shown and active, as a window the user opened.
    static void Bring(CWnd& window) {
        window.ShowWindow(SW_SHOW);
        ::SetActiveWindow(window.m_hWnd);
        platform::ui::PumpPending();
    }
};

TEST_F(MailWindowKeysTest, EachWindowOpensWithTheFocusWhereTheUserTypesAndTabWalksItsControls) {
    struct Case {
        const char* window;
        std::function<std::shared_ptr<CWnd>()> open;
        std::string first;
        // After each Tab, round the window in reading order and back to the first (the
        // composer's body, an HTML editor, keeps Tab for itself).
        std::vector<std::string> round;
    };
    KeysMailBody body;
    const std::vector<Case> cases = {
        {"composer",
         [&] {
             auto d = std::make_shared<TDlgNewMail>();
             d->SetBodyForTest(&body);
             EXPECT_TRUE(d->Create(IDD_NEW_MAIL, nullptr));
             return d;
         },
         "#6019",
         {"#6020", "[at 86,104]", "[at 174,104]", "[at 262,104]", "[at 350,104]", "box 84,141"}},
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

}  // namespace
}  // namespace letterbox
