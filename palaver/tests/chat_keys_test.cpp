// The chat window from the keyboard: the input box has the focus when the window opens, and Tab
// walks the window's controls (keys through the headless display's input).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "palaver/testing/chat_window_bed.h"
#include "veneer/testing/keyboard.h"

namespace palaver::testing {
namespace {

class ChatWindowKeysTest : public ChatWindowBed {};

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

}  // namespace
}  // namespace palaver::testing
