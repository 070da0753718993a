#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/msgqueue.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/testing/message_names.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/testing/wait_until.h"

namespace {

// The worker pattern of the suite: the creator posts WM_USER every 1 ms until the thread's
// queue exists, then sends commands; WM_COMMAND 18 ends the loop.
TEST(ThreadQueue, PostFailsUntilFirstPeekThenDeliversInOrder) {
    HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    platform::testing::MessageList got;
    std::atomic<DWORD> tid{0};
    std::thread worker([&] {
        tid = GetCurrentThreadId();
        WaitForSingleObject(go, INFINITE);
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
        while (GetMessage(&m, nullptr, 0, 0)) {
            got.push_back(m.message);
            if (m.message == WM_COMMAND && m.wParam == 18) break;
        }
    });
    while (!tid) std::this_thread::yield();
    EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    SetEvent(go);
    int tries = 0;
    while (!PostThreadMessage(tid, WM_USER, 0, 0)) {
        Sleep(1);
        ++tries;
    }
    EXPECT_TRUE(PostThreadMessage(tid, 1025, 0, 0));
    EXPECT_TRUE(PostThreadMessage(tid, 1026, 0, 0));
    EXPECT_TRUE(PostThreadMessage(tid, WM_COMMAND, 18, 0));
    worker.join();
    EXPECT_EQ(got, (platform::testing::MessageList{WM_USER, 1025, 1026, WM_COMMAND}));
    // The queue went with its thread.
    EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
    CloseHandle(go);
}

TEST(ThreadQueue, QuitComesAfterPostedMessagesAndPeekCanLeaveMessages) {
    std::thread([] {
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        PostThreadMessage(GetCurrentThreadId(), WM_USER + 1, 7, 8);
        PostQuitMessage(3);
        PostThreadMessage(GetCurrentThreadId(), WM_USER + 2, 0, 0);
        ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
        // A range filter skips over the first message.
        ASSERT_TRUE(PeekMessage(&m, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 2));
        ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 1));
        EXPECT_EQ(m.wParam, 7u);
        EXPECT_EQ(m.lParam, 8);
        EXPECT_FALSE(GetMessage(&m, nullptr, 0, 0));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_QUIT));
        EXPECT_EQ(m.wParam, 3u);
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    }).join();
}

// A joining post folds into the newest message still waiting, never into one already taken
// nor across another message; the held rest of a message is fetched before anything else.
TEST(ThreadQueue, APostJoinsOnlyTheNewestWaitingMessageAndAHeldRestComesFirst) {
    auto q = platform::CurrentThreadQueue(true);
    const platform::ThreadQueue::PostJoin sum = [](MSG& newest, const MSG& msg) {
        if (newest.message != msg.message) return false;
        newest.lParam += msg.lParam;
        return true;
    };
    auto post = [&](UINT message, LPARAM value) { ASSERT_TRUE(q->Post(MSG{nullptr, message, 0, value, 0, {0, 0}}, sum)); };
    auto next = [] {
        MSG m{};
        return PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) ? std::to_string(m.message) + ":" + std::to_string(m.lParam)
                                                         : std::string("none");
    };
    post(1100, 1);
    post(1100, 2);
    post(1200, 4);
    post(1100, 8);
    EXPECT_EQ(next(), "1100:3");
    post(1100, 16);
    EXPECT_EQ(next(), "1200:4");
    EXPECT_EQ(next(), "1100:24");
    post(1100, 32);  // the newest was taken: a message of its own
    EXPECT_EQ(next(), "1100:32");

    post(1100, 1);
    ASSERT_TRUE(q->Hold(MSG{nullptr, 1300, 0, 5, 0, {0, 0}}));
    EXPECT_FALSE(q->Hold(MSG{nullptr, 1400, 0, 0, 0, {0, 0}})) << "one rest at a time";
    MSG held{};
    EXPECT_TRUE(q->TakeHeld(&held));
    EXPECT_EQ(held.message, 1300u);
    EXPECT_FALSE(q->TakeHeld(&held));
    ASSERT_TRUE(q->Hold(held));
    EXPECT_EQ(next(), "1300:5");
    EXPECT_FALSE(q->TakeHeld(&held)) << "a fetch took it";
    EXPECT_EQ(next(), "1100:1");
    EXPECT_EQ(next(), "none");
}

TEST(ThreadQueue, SentWorkRunsOnTheReceiverInsideItsMessageLoop) {
    std::atomic<DWORD> tid{0};
    std::thread receiver([&] {
        MSG m;
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        while (GetMessage(&m, nullptr, 0, 0)) {
        }
    });
    while (!tid) std::this_thread::yield();
    auto q = platform::ThreadQueueOf(tid);
    ASSERT_TRUE(q);
    DWORD ranOn = 0;
    LRESULT result = 0;
    ASSERT_TRUE(q->Send([&] { ranOn = GetCurrentThreadId(); return LRESULT(99); }, &result));
    EXPECT_EQ(ranOn, tid.load());
    EXPECT_EQ(result, 99);
    q->PostQuit(0);
    receiver.join();
    // Sending to a thread that has gone fails instead of hanging.
    EXPECT_FALSE(q->Send([] { return LRESULT(1); }, &result));
}

TEST(ThreadQueue, TwoThreadsSendingToEachOtherDoNotDeadlock) {
    auto mine = platform::CurrentThreadQueue(true);
    std::atomic<bool> done{false};
    std::thread other([&] {
        auto q = platform::CurrentThreadQueue(true);
        LRESULT r = 0;
        // The nested send back to this thread is served while we wait for our own reply.
        mine->Send([&] {
            LRESULT inner = 0;
            q->Send([] { return LRESULT(5); }, &inner);
            return inner + 1;
        }, &r);
        EXPECT_EQ(r, 6);
        done = true;
    });
    MSG m;
    while (!done) PeekMessage(&m, nullptr, 0, 0, PM_REMOVE);
    other.join();
}

TEST(ThreadQueue, ThreadTimersFireOnlyWhilePumpingAndFollowTheClock) {
    platform::testing::ScopedVirtualClock clock;
    std::thread([&] {
        auto q = platform::CurrentThreadQueue(true);
        UINT_PTR id = q->SetTimer(nullptr, 0, 1000, [](HWND, UINT, UINT_PTR, DWORD) {});
        ASSERT_NE(id, 0u);
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        clock.Advance(999);
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        // Three periods pass while the thread is busy: one tick, as on Windows.
        clock.Advance(3001);
        ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
        EXPECT_EQ(m.wParam, id);
        EXPECT_NE(m.lParam, 0);
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        clock.Advance(1000);
        EXPECT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_TRUE(q->KillTimer(nullptr, id));
        EXPECT_FALSE(q->KillTimer(nullptr, id));
        clock.Advance(5000);
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    }).join();
}

TEST(ThreadQueue, GetMessageWakesWhenVirtualTimeReachesATimer) {
    platform::testing::ScopedVirtualClock clock;
    std::atomic<bool> waiting{false};
    std::thread pumper([&] {
        auto q = platform::CurrentThreadQueue(true);
        q->SetTimer(nullptr, 0, 21000, nullptr);
        waiting = true;
        MSG m;
        ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_TIMER));
    });
    while (!waiting) std::this_thread::yield();
    Sleep(20);
    clock.Advance(21000);
    pumper.join();
}

TEST(ThreadQueue, ReadyDescriptorRunsItsNotifierOnTheQueueThread) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::atomic<bool> registered{false};
    std::thread pumper([&] {
        auto q = platform::CurrentThreadQueue(true);
        DWORD me = GetCurrentThreadId();
        q->AddNotifier(fds[0], POLLIN, [&, me](short) {
            char c;
            ASSERT_EQ(read(fds[0], &c, 1), 1);
            EXPECT_EQ(GetCurrentThreadId(), me);
            PostThreadMessage(me, WM_USER + c, 0, 0);
        });
        registered = true;
        MSG m;
        ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
        EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 'x'));
    });
    while (!registered) std::this_thread::yield();
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    pumper.join();
    close(fds[0]);
    close(fds[1]);
}

// A message source (as the window manager's input queue is) filled from another thread, which
// wakes the queue's thread, just after that thread looked at it and found it empty, and before
// the thread went to sleep: the thread looks again instead of sleeping with the message there.
class FilledJustAfterTheLook : public platform::MessageSource {
public:
    bool Fetch(platform::ThreadQueue& queue, MSG* msg, HWND, UINT, UINT, bool remove) override {
        if (queue.ThreadId() != thread.load()) return false;
        if (filled) {
            *msg = MSG{nullptr, WM_APP + 7, 0, 0, 0, {0, 0}};
            if (remove) filled = false;
            return true;
        }
        if (armed.exchange(false)) {
            // The other thread's whole fill and wake-up fall between this look and the sleep.
            std::thread([&] {
                filled = true;
                queue.Wake();
            }).join();
        }
        return false;
    }
    std::atomic<DWORD> thread{0};
    std::atomic<bool> armed{false}, filled{false};
};

TEST(ThreadQueue, AWakeUpJustBeforeTheThreadSleepsIsNotLost) {
    static FilledJustAfterTheLook source;
    static const bool added = [] {
        platform::AddMessageSource(&source);
        return true;
    }();
    (void)added;
    std::atomic<DWORD> tid{0};
    std::atomic<UINT> got{0};
    std::thread pumper([&] {
        platform::CurrentThreadQueue(true);
        source.thread = GetCurrentThreadId();
        source.armed = true;
        tid = GetCurrentThreadId();
        MSG m;
        if (GetMessage(&m, nullptr, 0, 0)) got = m.message;
        source.thread = 0;
    });
    // A thread that slept with the message there is let go after the bound, and the test fails.
    if (!platform::testing::WaitUntil([&] { return got.load() != 0; }, 5000)) {
        while (!tid) std::this_thread::yield();
        PostThreadMessage(tid, WM_APP + 8, 0, 0);
    }
    pumper.join();
    EXPECT_EQ(got.load(), static_cast<UINT>(WM_APP + 7)) << "the thread slept with the message there";
}

}  // namespace
