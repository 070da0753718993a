// Replacing a foreign window's procedure, as the HTML editor does with the browser window
// inside it: found through the child chain and its class name, the replacement swallows some
// messages and hands the rest to the old procedure.
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;

// The procedure the window had before the swap. Replacement calls through it, so it must be set
// before the window gets its next message.
WNDPROC g_previous = nullptr;
MessageList g_seen;

LRESULT CALLBACK Replacement(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back(msg);
    if (msg == WM_RBUTTONDOWN) {
        // The press ends here and the old procedure never learns of it, so the focus is taken by
        // hand.
        SetFocus(hwnd);
        return 0;
    }
    if (msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK) return 0;
    return CallWindowProc(g_previous, hwnd, msg, wParam, lParam);
}

using SubclassTest = WindowFixture;

TEST_F(SubclassTest, ReplacedProcedureSwallowsSomeMessagesAndPassesTheRest) {
    HWND top = Popup({10, 10, 210, 210}, WS_VISIBLE);
    HWND shell = Child(top, {0, 0, 200, 200});
    HWND inner = CreateWindowEx(0, "uitest_window", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, shell, nullptr,
                                nullptr, nullptr);
    ASSERT_EQ(GetWindow(top, GW_CHILD), shell);
    ASSERT_EQ(GetWindow(shell, GW_CHILD), inner);
    char name[64] = {};
    EXPECT_EQ(GetClassName(inner, name, 63), 13);
    EXPECT_STREQ(name, "uitest_window");
    char cut[6] = {};
    // The size counts the terminator: six bytes leave room for five characters, and the result is
    // that five, not the full thirteen.
    EXPECT_EQ(GetClassName(inner, cut, sizeof(cut)), 5) << "a short buffer gets the cut, terminated name";
    EXPECT_STREQ(cut, "uites");

    g_seen.clear();
    g_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(inner, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Replacement)));
    ASSERT_EQ(g_previous, RecordingProc);
    EXPECT_EQ(GetWindowLongPtr(inner, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(Replacement));

    hl::RightClick(inner, 5, 5);
    hl::DoubleClick(inner, 5, 5);
    Pump();
    EXPECT_EQ(GetFocus(), inner);
    for (UINT m : {WM_RBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONUP})
        EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), m), g_seen.end()) << platform::MessageName(m);
    // Replacement saw this message, yet the old procedure has no record of it: together that shows
    // it was swallowed and not merely undelivered.
    EXPECT_TRUE(Of(inner, WM_RBUTTONDOWN).empty());
    EXPECT_TRUE(Of(inner, WM_LBUTTONDBLCLK).empty());
    // A double click arrives as press, release, WM_LBUTTONDBLCLK, release, so only its first press
    // is a WM_LBUTTONDOWN.
    EXPECT_EQ(Of(inner, WM_LBUTTONDOWN).size(), 1u) << "the first click passes through";
    EXPECT_EQ(Of(inner, WM_RBUTTONUP).size(), 1u);
    EXPECT_EQ(SendMessage(inner, WM_USER + 7, 0, 0), 0) << "sent messages reach the replacement too";
    // A send on the window's own thread calls the procedure directly, so the message is the last
    // one seen without any pump.
    EXPECT_EQ(g_seen.back(), Msg(WM_USER + 7));
}

}  // namespace
}  // namespace uitest
