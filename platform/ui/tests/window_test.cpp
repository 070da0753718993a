/*
 * Checks window classes, creation and destruction, message queues, timers and the pump. Most
 * windows here run RecordingProc, which logs each message with the thread it ran on before
 * answering it, and the tests compare that log with what they sent or posted. The log is shared by
 * the whole suite and emptied before each test; a lock guards it because windows are also made on
 * other threads. Posted messages and timers arrive only while a test pumps, whereas a send on the
 * owner's thread runs at once.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/thread.h"
#include "platform/testing/message_names.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/message.h"
#include "platform/ui/pump.h"

namespace {

using platform::testing::MessageList;
using platform::testing::Msg;

// One call of RecordingProc. `thread` is the thread the procedure ran on, which for a send from
// elsewhere is not the sender's.
struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    DWORD thread;
};

std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}
std::mutex g_logLock;

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    {
        // The lock must be released before DefWindowProc is called: that can send further
        // messages, which come back into this procedure on the same thread, and a std::mutex taken
        // twice by one thread deadlocks.
        std::lock_guard<std::mutex> g(g_logLock);
        Log().push_back({hwnd, msg, wParam, lParam, GetCurrentThreadId()});
    }
    // A result that depends on the argument, so a sender can tell that the answer came from here:
    // 21 gives 42.
    if (msg == WM_USER + 50) return static_cast<LRESULT>(wParam * 2);
    return DefWindowProc(hwnd, msg, wParam, lParam);
}

class WindowTest : public ::testing::Test {
protected:
    // Runs once for the suite, since registering the same name a second time fails.
    static void SetUpTestSuite() {
        WNDCLASS wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = RecordingProc;
        wc.lpszClassName = "test_window_class";
        ASSERT_NE(RegisterClass(&wc), 0);
    }
    void SetUp() override { Log().clear(); }

    // Returns a copy made under the lock, in order of arrival, so the caller can compare it
    // without holding anything.
    MessageList Messages(HWND hwnd) {
        std::lock_guard<std::mutex> g(g_logLock);
        MessageList out;
        for (auto& s : Log())
            if (s.hwnd == hwnd) out.push_back(s.msg);
        return out;
    }

    HWND Make(HWND parent = nullptr, DWORD style = WS_POPUP) {
        // The name differs in case from the registered one and still finds it. With a parent,
        // `style` is ignored and the window is a plain WS_CHILD.
        return CreateWindowEx(0, "TEST_WINDOW_CLASS", "", parent ? WS_CHILD : style, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, nullptr, nullptr);
    }
};

TEST_F(WindowTest, ClassesAreCaseInsensitiveAndRegisteredOnce) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Test_Window_Class";
    EXPECT_EQ(RegisterClass(&wc), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_EQ(CreateWindowEx(0, "no_such_class", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);

    // Only letters fold: B7 41 and B7 61 are two different characters of code page 936, whose
    // second bytes read as 'A' and 'a'.
    wc.lpszClassName = "\xb7\x41";
    ASSERT_NE(RegisterClass(&wc), 0);
    wc.lpszClassName = "\xb7\x61";
    // Folding byte by byte would turn 0x61 into 0x41 and refuse this name as a duplicate of the
    // one before.
    EXPECT_NE(RegisterClass(&wc), 0);
    EXPECT_TRUE(UnregisterClass("\xb7\x41", nullptr));
    EXPECT_TRUE(UnregisterClass("\xb7\x61", nullptr));
}

TEST_F(WindowTest, CreationMessagesUserDataAndText) {
    HWND h = Make();
    ASSERT_TRUE(IsWindow(h));
    // As on Windows, a new window hears its size and place right after WM_CREATE.
    EXPECT_EQ(Messages(h), (MessageList{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_FALSE(IsWindowVisible(h));
    int object = 0;
    SetWindowLongPtr(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&object));
    EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
    SetWindowText(h, "标题");
    char buf[8];
    // The length counts bytes: two characters of two bytes each make 4. A buffer of 3 holds one
    // whole character and the NUL, which gives 2.
    EXPECT_EQ(GetWindowText(h, buf, sizeof(buf)), 4);
    EXPECT_STREQ(buf, "标题");
    EXPECT_EQ(GetWindowText(h, buf, 3), 2);  // cut to the buffer, NUL kept
    DestroyWindow(h);
}

TEST_F(WindowTest, ExtraBytesHoldPointerSlotsInsideTheClassSize) {
    WNDCLASS wc{};
    wc.lpfnWndProc = RecordingProc;
    // Room for two slots, at offsets 0 and sizeof(LONG_PTR).
    wc.cbWndExtra = 2 * sizeof(LONG_PTR);
    wc.lpszClassName = "Test_Extra_Class";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND h = CreateWindowEx(0, "Test_Extra_Class", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(IsWindow(h));
    EXPECT_EQ(GetWindowLongPtr(h, 0), 0);  // zeroed at creation
    int object = 0;
    EXPECT_EQ(SetWindowLongPtr(h, sizeof(LONG_PTR), reinterpret_cast<LONG_PTR>(&object)), 0);
    EXPECT_EQ(GetWindowLongPtr(h, sizeof(LONG_PTR)), reinterpret_cast<LONG_PTR>(&object));
    // A slot that would reach past the bytes is refused, not read.
    SetLastError(0);
    // With 8-byte slots the class has bytes 0 to 15, and a read at offset 9 would need byte 16.
    // Since 0 is also a valid slot value, only the last error tells a refusal apart.
    EXPECT_EQ(GetWindowLongPtr(h, sizeof(LONG_PTR) + 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
    EXPECT_EQ(SetWindowLongPtr(h, 2 * sizeof(LONG_PTR), 1), 0);
    DestroyWindow(h);
}

TEST_F(WindowTest, PostedMessagesAreDispatchedAndSentOnesRunDirectly) {
    HWND h = Make();
    EXPECT_EQ(SendMessage(h, WM_USER + 50, 21, 0), 42);
    ASSERT_TRUE(PostMessage(h, WM_USER + 1, 1, 2));
    ASSERT_TRUE(PostMessage(h, WM_USER + 2, 3, 4));
    // Counts the two posted messages only; the sent one had already run inside SendMessage.
    EXPECT_EQ(platform::ui::PumpPending(), 2);
    EXPECT_EQ(Messages(h),
              (MessageList{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_USER + 50, WM_USER + 1, WM_USER + 2}));
    DestroyWindow(h);
}

TEST_F(WindowTest, SendFromAnotherThreadRunsOnTheOwnerAndWaits) {
    HWND h = Make();
    std::atomic<LRESULT> result{0};
    std::atomic<bool> done{false};
    std::thread sender([&] {
        result = SendMessage(h, WM_USER + 50, 5, 0);
        done = true;
    });
    // The sender stays blocked in SendMessage until this thread handles the message, so the pump
    // has to come before the join; the other way round, both would wait forever.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return done.load(); }));
    sender.join();
    EXPECT_EQ(result.load(), 10);
    std::lock_guard<std::mutex> g(g_logLock);
    EXPECT_EQ(Msg(Log().back().msg), Msg(WM_USER + 50));
    EXPECT_EQ(Log().back().thread, GetCurrentThreadId());
}

TEST_F(WindowTest, DestroyTakesChildrenAndOnlyWorksOnTheOwnerThread) {
    HWND parent = Make();
    HWND child = Make(parent);
    HWND grandchild = Make(child);
    EXPECT_TRUE(IsChild(parent, grandchild));
    EXPECT_EQ(GetParent(child), parent);
    // Starts as TRUE, so the FALSE below can only be the answer of the refused call.
    BOOL fromOther = TRUE;
    std::thread([&] { fromOther = DestroyWindow(parent); }).join();
    EXPECT_FALSE(fromOther);
    EXPECT_TRUE(IsWindow(parent));

    // Posted but not pumped, so it is still in the queue when its window goes.
    PostMessage(child, WM_USER + 3, 0, 0);
    ASSERT_TRUE(DestroyWindow(parent));
    for (HWND h : {parent, child, grandchild}) {
        EXPECT_FALSE(IsWindow(h));
        auto msgs = Messages(h);
        ASSERT_GE(msgs.size(), 2u);
        // For each window of the tree these are the last two messages, in this order.
        EXPECT_EQ(msgs[msgs.size() - 2], Msg(WM_DESTROY));
        EXPECT_EQ(msgs.back(), Msg(WM_NCDESTROY));
    }
    // A message queued for a window that went is dropped at dispatch.
    platform::ui::PumpPending();
    // Had the queued message been delivered, WM_USER + 3 would now stand after WM_NCDESTROY.
    EXPECT_EQ(Messages(child).back(), Msg(WM_NCDESTROY));
    EXPECT_FALSE(PostMessage(child, WM_USER, 0, 0));
}

TEST_F(WindowTest, WindowFilterIncludesDescendants) {
    HWND a = Make();
    HWND achild = Make(a);
    HWND b = Make();
    PostMessage(b, WM_USER + 7, 0, 0);
    PostMessage(achild, WM_USER + 8, 0, 0);
    MSG m;
    // The message for `b` is the older one, but the filter passes over it and finds the one for
    // the child of `a`.
    ASSERT_TRUE(PeekMessage(&m, a, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, achild);
    EXPECT_FALSE(PeekMessage(&m, a, 0, 0, PM_REMOVE));
    // The filtered calls left the message for `b` in the queue, and a peek without a filter still
    // gets it.
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.hwnd, b);
    DestroyWindow(a);
    DestroyWindow(b);
}

std::atomic<int> g_threadTicks{0};
// Called in place of a window procedure when the thread timer's WM_TIMER is dispatched, so these
// ticks leave nothing in the log.
void CALLBACK ThreadTick(HWND, UINT, UINT_PTR, DWORD) { ++g_threadTicks; }

TEST_F(WindowTest, WindowAndThreadTimersTickThroughDispatch) {
    platform::testing::ScopedVirtualClock clock;
    HWND h = Make();
    ASSERT_NE(SetTimer(h, 7, 100, nullptr), 0u);
    // Without a window the requested id does not count: the returned one is the timer's name and
    // is what KillTimer needs.
    UINT_PTR threadTimer = SetTimer(nullptr, 0, 100, ThreadTick);
    ASSERT_NE(threadTimer, 0u);
    g_threadTicks = 0;
    clock.Advance(100);
    platform::ui::PumpPending();
    EXPECT_EQ(g_threadTicks.load(), 1);
    {
        std::lock_guard<std::mutex> g(g_logLock);
        ASSERT_EQ(Msg(Log().back().msg), Msg(WM_TIMER));
        EXPECT_EQ(Log().back().wParam, 7u);
    }
    // Killing from another thread finds the thread timer by its id.
    BOOL killed = FALSE;
    std::thread([&] { killed = KillTimer(nullptr, threadTimer); }).join();
    EXPECT_TRUE(killed);
    DestroyWindow(h);
    clock.Advance(1000);
    // Ten periods later nothing is pending: the thread timer was killed, and the window's timer
    // went with its window.
    EXPECT_EQ(platform::ui::PumpPending(), 0);
    EXPECT_EQ(g_threadTicks.load(), 1);
}

TEST_F(WindowTest, PumpUntilGivesUpAfterItsTimeout) {
    EXPECT_FALSE(platform::ui::PumpUntil([] { return false; }, 30));
}

// Also while messages keep coming: a window that posts itself a message each time it handles one
// (as a flood of input or of a peer's datagrams keeps a queue full) must not keep the wait going
// until the flood stops.
TEST_F(WindowTest, PumpUntilGivesUpAfterItsTimeoutWhileMessagesKeepComing) {
    // Static because a lambda that serves as a WNDPROC cannot capture, and a static local is
    // reachable without that.
    static int reposts = 0;
    // Gives the flood an end, so that a wait which ignores its timeout fails the check below
    // instead of hanging the run.
    constexpr int kFloodEnds = 3'000'000;
    WNDCLASS wc{};
    wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_USER + 77) {
            // Posting again from inside the handler means the queue has a new message as soon as
            // the last one is handled.
            if (++reposts < kFloodEnds) PostMessage(hwnd, WM_USER + 77, 0, 0);
            return 0;
        }
        return DefWindowProc(hwnd, msg, wParam, lParam);
    };
    wc.lpszClassName = "flooding_window_class";
    ASSERT_NE(RegisterClass(&wc), 0);
    HWND flood = CreateWindowEx(0, "flooding_window_class", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    ASSERT_NE(flood, nullptr);
    reposts = 0;
    PostMessage(flood, WM_USER + 77, 0, 0);
    EXPECT_FALSE(platform::ui::PumpUntil([] { return false; }, 30));
    EXPECT_LT(reposts, kFloodEnds) << "the wait went on until the flood stopped";
    DestroyWindow(flood);
    // The last repost is still queued for the destroyed window; this clears it away before the
    // next test pumps.
    platform::ui::PumpPending();
}

}  // namespace

namespace {

TEST_F(WindowTest, WindowsOfAThreadThatEndedAreGone) {
    HWND orphan = nullptr;
    std::thread([&] { orphan = Make(); }).join();
    EXPECT_FALSE(IsWindow(orphan));
    EXPECT_FALSE(PostMessage(orphan, WM_USER, 0, 0));
    // The window vanishes with its thread without hearing WM_DESTROY. The log can be read without
    // the lock here, as the thread that wrote to it has been joined.
    EXPECT_TRUE(std::find_if(Log().begin(), Log().end(), [&](const Seen& s) {
                    return s.hwnd == orphan && s.msg == WM_DESTROY;
                }) == Log().end());
}

}  // namespace
