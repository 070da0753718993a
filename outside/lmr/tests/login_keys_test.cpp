// The sign-in window from the keyboard alone: keys through the headless display's input, what
// the window's boxes then hold and show read back.
#include <string>

#include "outside/lmr/login_dialog.h"
#include "outside/lmr/probe.h"
#include "outside/lmr/tests/lmr_fixture.h"
#include "platform/controls/edit.h"
#include "platform/testing/app_loop.h"
#include "platform/ui/headless.h"

namespace lmr::testing {
namespace {

namespace hl = platform::ui::headless;

class LmrSignInKeysTest : public HostFixture {
protected:
    // Keys go through the program's loop: offered to the windows' PreTranslateMessage first.
    void Deliver() { platform::testing::PumpThroughPreTranslate(); }
    void Key(UINT vk, bool shift = false) {
        if (shift) hl::KeyDown(VK_SHIFT);
        hl::KeyPress(vk);
        if (shift) hl::KeyUp(VK_SHIFT);
        Deliver();
    }
    void Type(const char* text) {
        hl::Type(text);
        Deliver();
    }
    // Which box or button has the focus: "账号" or "密码" for the box right of that label,
    // the caption of a button the keyboard reached, "" for anything else.
    std::string FocusName(TDlgLogin* login) {
        const HWND focus = ::GetFocus();
        if (focus && focus == login->GetSafeHwnd()) {
            CString caption;
            if (veneer::TCtrl* button = login->KeyFocusButton()) button->GetText(caption);
            return std::string(caption);
        }
        if (!focus || !::IsWindowVisible(focus) || ::GetParent(focus) != login->GetSafeHwnd()) return "";
        RECT box{};
        ::GetWindowRect(focus, &box);
        for (const char* label : {"账号", "密码"}) {
            const RECT at = ShownControlRect(login->GetSafeHwnd(), label);
            if (at.right > at.left && box.top < at.bottom && at.top < box.bottom && box.left >= at.right) return label;
        }
        return "";
    }
    // No edit window of the sign-in window shows `secret` unmasked, and no control has it as
    // its caption.
    void ExpectNowhereInClear(TDlgLogin* login, const char* secret) {
        for (HWND child = ::GetWindow(login->GetSafeHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            char text[256] = {};
            ::GetWindowTextA(child, text, sizeof text);
            if (std::string(text).find(secret) != std::string::npos) {
                EXPECT_NE(::SendMessageA(child, EM_GETPASSWORDCHAR, 0, 0), 0) << "an edit shows the password";
            }
        }
        const RECT shown = ShownControlRect(login->GetSafeHwnd(), secret);
        EXPECT_EQ(shown.right - shown.left, 0) << "a control shows the password as its caption";
    }
};

TEST_F(LmrSignInKeysTest, TypingTabAndEnterSignInWithThePasswordNeverShownInClear) {
    StartHost(MakeOptions("", nullptr));
    TDlgLogin* login = host->SignInWindow();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(::IsWindowVisible(login->GetSafeHwnd()));
    EXPECT_EQ(FocusName(login), "账号") << "the window opens with the focus in the account box";

    Type("zhangwei");
    Key(VK_TAB);
    EXPECT_EQ(FocusName(login), "密码");
    Type("demo1234");
    EXPECT_EQ(std::string(login->Account()), "zhangwei");
    EXPECT_EQ(std::string(login->Password()), "demo1234");
    ExpectNowhereInClear(login, "demo1234");

    // Round the order both ways: 登录 after 密码, then back and round again.
    Key(VK_TAB);
    EXPECT_EQ(FocusName(login), "登录");
    ExpectNowhereInClear(login, "demo1234");
    Key(VK_TAB);
    EXPECT_EQ(FocusName(login), "账号");
    Key(VK_TAB, true);
    EXPECT_EQ(FocusName(login), "登录");
    Key(VK_TAB, true);
    EXPECT_EQ(FocusName(login), "密码");
    EXPECT_EQ(std::string(login->Account()), "zhangwei");
    EXPECT_EQ(std::string(login->Password()), "demo1234");

    Key(VK_RETURN);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return host->State() == HostState::kSignedIn; }, 30000));
}

TEST_F(LmrSignInKeysTest, AKnownAccountPutsTheFocusInThePasswordAndEscCloses) {
    StartHost(MakeOptions("zhangwei", nullptr));
    TDlgLogin* login = host->SignInWindow();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(FocusName(login), "密码");
    Type("wrong-one");
    Key(VK_RETURN);
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] { return host->State() == HostState::kSignIn && !login->Message().IsEmpty() && login->Message() != "正在登录……"; },
        30000));
    // Refused: the emptied password box has the focus again, for the next try.
    EXPECT_EQ(FocusName(login), "密码");
    Type("demo1234");
    EXPECT_EQ(std::string(login->Password()), "demo1234");
    ExpectNowhereInClear(login, "demo1234");

    Key(VK_ESCAPE);
    EXPECT_TRUE(host->QuitRequested());
}

}  // namespace
}  // namespace lmr::testing
