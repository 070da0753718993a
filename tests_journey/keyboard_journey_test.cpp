// A user signs in with the keyboard alone: the account typed where the sign-in window puts the
// focus, Tab, the password, Return; the password never shows as text in any box or caption.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

class KeyboardJourney : public OneClientJourney {
protected:
    void SetUp() override { StartClient({}, nullptr); }

    // Nothing the window shows holds `secret` as text: no box, no caption.
    void ExpectNotShown(uintptr_t window, const std::string& secret) {
        const Tree tree = client->TreeOf(window);
        for (const Node& n : tree.windows) EXPECT_EQ(n.text.find(secret), std::string::npos) << "box " << n.cls;
        for (const Ctrl& c : tree.ctrls) EXPECT_EQ(c.text.find(secret), std::string::npos) << "caption";
    }

    // The keyboard to the sign-in window, the account typed where the window puts the focus, then
    // Tab: the password box the focus went to, in `password`.
    void TypeAccountThenTab(const TopWindow& login, Focus* password) {
        ASSERT_TRUE(x.KeysToWindowAt(login.rect.CentreX(), login.rect.CentreY()));
        ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd != 0; })) << "nothing has the focus";
        const Focus account = client->FocusNow();
        ASSERT_TRUE(x.Type("zhangwei"));
        EXPECT_EQ(client->TypedText("zhangwei"), "zhangwei");
        ASSERT_TRUE(x.Press("Tab"));
        ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd != account.hwnd; })) << "Tab left the focus in the account box";
        *password = client->FocusNow();
    }
};

TEST_F(KeyboardJourney, SignsInWithTypingTabAndReturnOnly) {
    const auto login = client->SignInWindow(x);
    ASSERT_TRUE(login);
    // The focus is in the account box when the window opens.
    Focus password;
    ASSERT_NO_FATAL_FAILURE(TypeAccountThenTab(*login, &password));
    ASSERT_TRUE(x.Type("demo1234"));
    // On to the sign-in button: once the focus has left the password box, all of it arrived.
    ASSERT_TRUE(x.Press("Tab"));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd != password.hwnd; }));
    EXPECT_NE(client->TreeOf(login->hwnd).CtrlWithText("zhangwei"), nullptr) << "the account box lost the account";
    ExpectNotShown(login->hwnd, "demo1234");

    ASSERT_TRUE(x.Press("Return"));
    EXPECT_TRUE(client->WaitWindow("Lumora", 60000)) << "the main window did not open";
}

// A refused password is typed again at once: the keyboard is back in the password box.
TEST_F(KeyboardJourney, AfterAWrongPasswordTheRetypedOneSignsIn) {
    const auto login = client->SignInWindow(x);
    ASSERT_TRUE(login);
    Focus password;
    ASSERT_NO_FATAL_FAILURE(TypeAccountThenTab(*login, &password));
    // Signed in from the button, as the keyboard reaches it.
    ASSERT_TRUE(x.Type("wrong-one"));
    ASSERT_TRUE(x.Press("Tab"));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd != password.hwnd; }));
    ASSERT_TRUE(x.Press("Return"));
    ASSERT_TRUE(Until([&] { return client->TreeOf(login->hwnd).CtrlWithText("账号或密码错误，请重新输入") != nullptr; }))
        << "the wrong password was not refused";

    ASSERT_TRUE(x.Type("demo1234\n"));
    EXPECT_TRUE(client->WaitWindow("Lumora", 60000)) << "the password typed again did not sign in";
}

}  // namespace
}  // namespace journey
