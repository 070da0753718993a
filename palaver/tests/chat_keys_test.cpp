// The chat window from the keyboard: the input box has the focus when the window opens, and Tab
// walks the window's controls (keys through the headless display's input).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "palaver/testing/chat_window_bed.h"
#include "platform/afx/commdlg.h"
#include "platform/ui/menu.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace palaver::testing {
namespace {

class ChatWindowKeysTest : public ChatWindowBed {
protected:
    void TearDown() override {
        platform::ui::testing::ScriptCommonDialog(nullptr);
        platform::ui::testing::SetMenuTrackHook(nullptr);
        ChatWindowBed::TearDown();
    }
    // Tab from the input box until the keyboard reaches `name` (FocusName).
    static bool TabTo(HWND top, const std::string& name) {
        for (int i = 0; i < 12; ++i) {
            veneer::testing::PressKey(VK_TAB);
            if (veneer::testing::FocusName(top) == name) return true;
        }
        return false;
    }
    static void PressWithControlShift(UINT vk) {
        platform::ui::headless::KeyDown(VK_CONTROL);
        platform::ui::headless::KeyDown(VK_SHIFT);
        platform::ui::headless::KeyPress(vk);
        platform::ui::headless::KeyUp(VK_SHIFT);
        platform::ui::headless::KeyUp(VK_CONTROL);
        platform::testing::PumpThroughPreTranslate();
    }
};

TEST_F(ChatWindowKeysTest, TheInputBoxHasTheFocusAndTabWalksTheWindowsControls) {
    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    platform::ui::PumpPending();
    ASSERT_NE(w->InputEdit(), nullptr);
    EXPECT_EQ(::GetFocus(), w->InputEdit()->m_hWnd) << veneer::testing::FocusName(w->m_hWnd);

    // From the input box: the buttons under it (关闭, 发送 and its options), the status strip's
    // close button, the conversation, the tool bar, and the input box again.
    const std::vector<std::string> round = {"[at 161,512]", "[at 250,512]", "[at 319,512]", "[at 454,0]",
                                            "#1225",        "[表情]",       "[图片]",       "[文件]",
                                            "[截屏]",       "[聊天记录]",   "#1225"};
    EXPECT_EQ(veneer::testing::TabRound(w->m_hWnd, static_cast<int>(round.size())), round);
    EXPECT_EQ(::GetFocus(), w->InputEdit()->m_hWnd);
    EXPECT_EQ(veneer::testing::TabRound(w->m_hWnd, 1, true).front(), "[聊天记录]");
}

// Each button of the tool bar the keyboard reached is pressed by Enter and by Space as a click
// presses it: the picker opens, the file dialogs ask, the screenshot and the history are asked
// for. They used to do nothing from the keyboard.
TEST_F(ChatWindowKeysTest, EnterAndSpacePressTheToolBarButtonTheKeyboardReached) {
    int dialogs = 0;
    platform::ui::testing::ScriptCommonDialog([&](platform::ui::testing::CommonDialogRequest&) {
        ++dialogs;
        return false;
    });
    struct Case {
        const char* button;
        std::function<bool(TestChatWnd*)> done;
    };
    const Case cases[] = {
        {"[表情]", [](TestChatWnd* w) { return w->EmoticonPicker() && ::IsWindowVisible(w->EmoticonPicker()->hWnd); }},
        {"[图片]", [&](TestChatWnd*) { return dialogs == 1; }},
        {"[文件]", [&](TestChatWnd*) { return dialogs == 1; }},
        {"[截屏]", [&](TestChatWnd*) { return recorder_.Count(TMSG_CHAT_SCREENSHOT) == 1; }},
        {"[聊天记录]", [&](TestChatWnd*) { return recorder_.Count(TMSG_CHAT_SHOWHISTORY) == 1; }},
    };
    for (const Case& c : cases)
        for (UINT key : {VK_RETURN, VK_SPACE}) {
            SCOPED_TRACE(std::string(c.button) + (key == VK_RETURN ? " Enter" : " Space"));
            TestChatWnd* w = Open(1);
            ASSERT_NE(w, nullptr);
            platform::ui::PumpPending();
            recorder_.heard.clear();
            dialogs = 0;
            ASSERT_TRUE(TabTo(w->m_hWnd, c.button));
            veneer::testing::PressKey(key);
            EXPECT_TRUE(PumpUntil([&] { return c.done(w); }));
            EXPECT_EQ(recorder_.Count(TMSG_CHAT_SEND), 0) << "Enter on a button sends nothing";
            windows_.clear();
        }
}

// Ctrl+Shift+A, as the 截屏 button's tip says, asks for the screenshot from anywhere in the
// window, the input box too, and leaves what is typed there as it was.
TEST_F(ChatWindowKeysTest, ControlShiftAAsksForTheScreenshotAsTheButtonDoes) {
    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    platform::ui::PumpPending();
    ASSERT_EQ(::GetFocus(), w->InputEdit()->m_hWnd);
    platform::ui::headless::Type("截图前");
    ASSERT_TRUE(PumpUntil([&] { return InputText(w) == "截图前"; }));
    recorder_.heard.clear();
    PressWithControlShift('A');
    EXPECT_TRUE(PumpUntil([&] { return recorder_.Count(TMSG_CHAT_SCREENSHOT) == 1; }));
    for (const RequestRecorder::Request& q : recorder_.heard)
        if (q.message == TMSG_CHAT_SCREENSHOT) {
            EXPECT_EQ(q.lParam, reinterpret_cast<LPARAM>(static_cast<TDlgMbChat*>(w)));
        }
    platform::ui::headless::Type("后");
    EXPECT_TRUE(PumpUntil([&] { return InputText(w) == "截图前后"; })) << InputText(w);
}

// The send-key menu beside 发送, opened from the keyboard, closes on Esc and changes nothing.
// The chat service offers every key of the window to the window first, which kept Esc for
// itself: the menu stayed up. A key after the Esc that still finds the menu up says so (and
// ends it, so the test does not wait forever).
LRESULT CALLBACK AfterEscape(int code, WPARAM wParam, LPARAM lParam);
HWND g_menu = nullptr;
bool g_upAfterEscape = false;
LRESULT CALLBACK AfterEscape(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && m->message == WM_KEYDOWN && m->wParam == VK_F9 && g_menu && ::IsWindow(g_menu)) {
        g_upAfterEscape = true;
        ::PostMessageA(g_menu, WM_CANCELMODE, 0, 0);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(ChatWindowKeysTest, TheSendKeyMenuClosesOnEscape) {
    ASSERT_TRUE(SetShortCutKeyType(0, DM_GetSelfID()));
    TestChatWnd* w = Open(1);
    ASSERT_NE(w, nullptr);
    platform::ui::PumpPending();
    const CRect options = w->Control(TDlgMbChat::kBtnKeyChange).GetRect();
    const std::string name = "[at " + std::to_string(options.left) + "," + std::to_string(options.top) + "]";
    ASSERT_TRUE(TabTo(w->m_hWnd, name));
    g_menu = nullptr;
    g_upAfterEscape = false;
    HHOOK hook = ::SetWindowsHookExA(WH_GETMESSAGE, &AfterEscape, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    int shown = 0;
    platform::ui::testing::SetMenuTrackHook([&](HWND menu) {
        ++shown;
        g_menu = menu;
        platform::ui::headless::KeyPress(VK_ESCAPE);
        platform::ui::headless::KeyPress(VK_F9);
    });
    veneer::testing::PressKey(VK_SPACE);
    platform::ui::PumpPending();
    ::UnhookWindowsHookEx(hook);
    EXPECT_EQ(shown, 1) << "Space on the options button opens the menu";
    EXPECT_FALSE(g_upAfterEscape) << "the menu stayed up after Esc";
    EXPECT_FALSE(g_menu && ::IsWindow(g_menu));
    EXPECT_EQ(TDlgMbChat::SendKeyType(), 0);
    EXPECT_STREQ(w->TipsOf(TDlgMbChat::kBtnSend), "按Ctrl+Enter键发送消息，Enter键换行");
}

}  // namespace
}  // namespace palaver::testing
