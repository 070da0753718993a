// The main window's secondary windows (history, find contacts, the own details) pressed open
// through the display, minimised with their own buttons and asked for again: each comes back
// at its normal size, in front.
#include <gtest/gtest.h>

#include <string>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/history/history_viewer.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/input.h"

namespace palbook {
namespace {

class SecondaryWindowsTest : public testing::PalbookClientTest {
protected:
    void SetUp() override {
        PalbookClientTest::SetUp();
        RegisterContactTemplates(nullptr);
        parts.makeUserInfo = [] { return std::make_unique<UserInfoDialog>(); };
    }
    // A press and release of a control of `window` through the display; the control reports
    // the release 100 ms later.
    void Press(CWnd& window, const veneer::TCtrl& ctrl) {
        POINT at = ctrl.GetRect().CenterPoint();
        window.ClientToScreen(&at);
        platform::ui::input::MouseMove(at);
        platform::ui::input::MouseButton(at, VK_LBUTTON, true);
        platform::ui::input::MouseButton(at, VK_LBUTTON, false);
        for (int i = 0; i < 4; ++i) {
            display.clock.Advance(100);
            platform::ui::PumpPending();
        }
    }
    // Minimised with its own button, then asked for again with the main window's.
    void MinimiseThenAskAgain(CWnd& shown, const veneer::TCtrl& minimise, const veneer::TCtrl& ask, const char* what) {
        ASSERT_TRUE(shown.IsWindowVisible()) << what;
        Press(shown, minimise);
        ASSERT_TRUE(shown.IsIconic()) << what;
        Press(Window(), ask);
        EXPECT_FALSE(shown.IsIconic()) << what;
        EXPECT_TRUE(shown.IsWindowVisible()) << what;
        EXPECT_EQ(::GetForegroundWindow(), shown.GetSafeHwnd()) << what;
    }
};

TEST_F(SecondaryWindowsTest, HistoryFindAndDetailsComeBackAtTheirNormalSize) {
    Press(Window(), Window().HistoryButton());
    auto* history = dynamic_cast<history::HistoryPart*>(Window().HistoryDialog());
    ASSERT_TRUE(history && history->Window());
    MinimiseThenAskAgain(*history->Window(), history->Window()->MinimizeButton(), Window().HistoryButton(), "history");
    // Each window opens over the main window: closed, it leaves the next button free.
    Press(*history->Window(), history->Window()->CloseButton());
    ASSERT_FALSE(history->Window()->IsWindowVisible());

    Press(Window(), Window().FindButton());
    auto* find = dynamic_cast<FindContactsDialog*>(Window().FindDialog());
    ASSERT_TRUE(find && find->HasWindow());
    auto* findWindow = dynamic_cast<TDlgFindFrdWnd*>(find->Window());
    ASSERT_NE(findWindow, nullptr);
    // The minimise button sits left of the close button, as on the other windows.
    EXPECT_EQ(findWindow->MinimizeButton().GetRect().right, findWindow->CloseButton().GetRect().left);
    MinimiseThenAskAgain(*findWindow, findWindow->MinimizeButton(), Window().FindButton(), "find");
    Press(*findWindow, findWindow->CloseButton());
    ASSERT_EQ(Window().FindDialog(), nullptr);

    Press(Window(), Window().FaceButton());
    auto* details = dynamic_cast<UserInfoDialog*>(Window().UserDetails(a));
    ASSERT_TRUE(details && details->Window());
    MinimiseThenAskAgain(*details->Window(), details->Window()->MinimizeButton(), Window().FaceButton(), "details");
}

}  // namespace
}  // namespace palbook
