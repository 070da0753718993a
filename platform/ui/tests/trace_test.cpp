// The window manager's trace: what is sent and dispatched and what DefWindowProc drops, by
// message name; flags it ignores, once.
#include "platform/base/thread.h"
#include "platform/testing/trace_capture.h"
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

using platform::testing::ScopedTraceCapture;
using platform::trace::Bit;
using platform::trace::Channel;

// Builds a whole expected trace line. The id is that of the calling thread, so it fits only lines
// traced on the test's own thread.
std::string MsgLine(const std::string& text) {
    return "[msg " + std::to_string(GetCurrentThreadId()) + "] " + text;
}

using UiTraceTest = WindowFixture;

TEST_F(UiTraceTest, DefWindowProcTracesOnlyWhatItDrops) {
    HWND h = Popup({0, 0, 50, 50});
    // The capture starts after the window exists, so the messages of its creation are not among
    // the lines.
    ScopedTraceCapture capture(Bit(Channel::msg));
    EXPECT_EQ(DefWindowProc(h, WM_USER + 9, 1, 2), 0);
    EXPECT_EQ(DefWindowProc(h, WM_NCCREATE, 0, 0), TRUE);
    EXPECT_EQ(DefWindowProc(h, WM_GETDLGCODE, 0, 0), 0);  // the Windows answer, not a drop
    // Three calls, one line: the two messages DefWindowProc has an answer for leave no trace.
    EXPECT_EQ(capture.LinesWith("DefWindowProc"),
              std::vector<std::string>{MsgLine("DefWindowProc drops " + platform::DescribeMessage(h, WM_USER + 9, 1, 2))});
    // The expected line above takes its text from DescribeMessage itself, so this check pins the
    // actual wording: the name as an offset from WM_USER and the parameters in hex.
    EXPECT_NE(capture.Lines().front().find(" WM_USER+9 wParam=0x1 lParam=0x2"), std::string::npos);
}

TEST_F(UiTraceTest, SentAndDispatchedMessagesAreTracedByName) {
    HWND h = Popup({0, 0, 50, 50});
    // Empties the queue first, so that nothing left from creation is dispatched inside the
    // capture.
    Pump();
    {
        ScopedTraceCapture capture(Bit(Channel::msg));
        SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("title"));
        PostMessage(h, WM_APP + 1, 3, 4);
        Pump();
        EXPECT_EQ(capture.LinesWith("WM_SETTEXT"),
                  std::vector<std::string>{
                      MsgLine("Send " + platform::DescribeMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("title")))});
        // The recording procedure hands the posted message on to DefWindowProc, which drops it.
        EXPECT_EQ(capture.LinesWith("WM_APP+1"),
                  (std::vector<std::string>{MsgLine("Dispatch " + platform::DescribeMessage(h, WM_APP + 1, 3, 4)),
                                            MsgLine("DefWindowProc drops " + platform::DescribeMessage(h, WM_APP + 1, 3, 4))}));
    }
    // The same send and post as before, now with two other channels on: no line of the msg channel
    // may slip in.
    ScopedTraceCapture otherChannels(Bit(Channel::paint) | Bit(Channel::unsupported));
    SendMessage(h, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("again"));
    PostMessage(h, WM_APP + 1, 3, 4);
    Pump();
    EXPECT_TRUE(otherChannels.LinesWith("[msg ").empty());
}

TEST_F(UiTraceTest, IgnoredSetWindowPosFlagsAreToldOnceUnderUnsupported) {
    HWND h = Popup({0, 0, 50, 50});
    // With these flags the call has nothing to change, so a trace line can only come from the flag
    // added to them.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE;
    {
        ScopedTraceCapture quiet(Bit(Channel::msg));
        // This call must not use up the one report: the same flag is still expected to be told
        // below, once its channel is captured.
        EXPECT_TRUE(SetWindowPos(h, nullptr, 0, 0, 0, 0, keep | SWP_ASYNCWINDOWPOS));
        EXPECT_TRUE(quiet.LinesWith("SetWindowPos").empty());
    }
    ScopedTraceCapture capture(Bit(Channel::unsupported));
    EXPECT_TRUE(SetWindowPos(h, nullptr, 0, 0, 0, 0, keep));
    EXPECT_TRUE(capture.Lines().empty());
    EXPECT_TRUE(SetWindowPos(h, nullptr, 0, 0, 0, 0, keep | SWP_ASYNCWINDOWPOS));
    EXPECT_TRUE(SetWindowPos(h, nullptr, 0, 0, 0, 0, keep | SWP_DEFERERASE));
    // 0x4000 is SWP_ASYNCWINDOWPOS. The later SWP_DEFERERASE, 0x2000, adds no second line, so
    // "once" holds for the function and not for each flag.
    EXPECT_EQ(capture.Lines(), std::vector<std::string>{"[unsupported " + std::to_string(GetCurrentThreadId()) +
                                                        "] SetWindowPos: flags 0x4000 ignored"});
}

}  // namespace
}  // namespace uitest
