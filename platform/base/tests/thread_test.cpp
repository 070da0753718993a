/*
 * Exercises the thread, event, critical section, multimedia timer and tick count calls through
 * real handles and threads. Short finite waits check that something has not happened, while long
 * or infinite ones check that it has. Timer callbacks receive the address of a struct on the
 * test's stack as their user value and report back through its atomics and events. Two of the
 * tests move a virtual clock by hand, so long delays pass without sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/base/mmtimer.h"
#include "platform/base/sync.h"
#include "platform/base/thread.h"
#include "platform/testing/virtual_clock_fixture.h"

namespace {

TEST(Thread, WaitGivesExitCodeAndSuspendedThreadWaitsForResume) {
    // Static, so the lambda can reach it without a capture; only a captureless lambda converts to
    // the plain function pointer CreateThread takes.
    static std::atomic<int> ran{0};
    ran = 0;
    DWORD id = 0;
    HANDLE h = CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { ran = 1; return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p)); },
        reinterpret_cast<LPVOID>(42), CREATE_SUSPENDED, &id);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(GetThreadId(h), id);
    EXPECT_EQ(WaitForSingleObject(h, 50), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    // Until the thread has ended, its exit code reads as the placeholder 259.
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_EQ(ran.load(), 0);
    ResumeThread(h);
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(h, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(h));
    // The first close removed the handle, so closing it again fails, and a wait on it reports
    // failure rather than a timeout.
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED);
}

TEST(Event, AutoResetReleasesOneWaitManualResetStaysSet) {
    HANDLE autoEv = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEv, 10), WAIT_TIMEOUT);
    SetEvent(autoEv);
    // A successful wait on an auto-reset event consumes the signal, which is why the same wait
    // right after it times out.
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEv, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // The order of the two threads does not matter: if SetEvent runs first, the event stays set
    // until the wait takes it.
    std::thread setter([&] { SetEvent(autoEv); });
    EXPECT_EQ(WaitForSingleObject(autoEv, INFINITE), WAIT_OBJECT_0);
    setter.join();
    CloseHandle(autoEv);
    CloseHandle(manual);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    bool otherGot = true;
    // The attempt has to come from another thread, since the owner would simply enter again.
    // Joining before the check makes the write to otherGot visible here.
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        // Ownership belongs to the thread that entered, so that thread must also leave before it
        // ends.
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

struct TimerHits {
    std::atomic<int> count{0};
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    ~TimerHits() { CloseHandle(event); }
};

void CALLBACK CountHit(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* hits = reinterpret_cast<TimerHits*>(user);
    // Counted before the event is set, so a test woken by the event already sees the new count.
    hits->count++;
    SetEvent(hits->event);
}

TEST(TimerDevice, OneShotAndPeriodicFollowTheVirtualClock) {
    platform::testing::ScopedVirtualClock clock;
    TimerHits once, periodic;
    UINT a = timeSetEvent(20000, 1, CountHit, reinterpret_cast<DWORD_PTR>(&once), TIME_ONESHOT);
    UINT b = timeSetEvent(100, 1, CountHit, reinterpret_cast<DWORD_PTR>(&periodic), TIME_PERIODIC);
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    EXPECT_EQ(WaitForSingleObject(once.event, 30), WAIT_TIMEOUT);
    // Advances one period at a time and waits for each hit, because an auto-reset event would
    // merge several firings into a single signal.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(100);
        ASSERT_EQ(WaitForSingleObject(periodic.event, 5000), WAIT_OBJECT_0);
    }
    EXPECT_EQ(once.count.load(), 0);
    // The clock now stands 20300 ms past the start, beyond the 20000 ms delay of the one-shot.
    clock.Advance(20000);
    ASSERT_EQ(WaitForSingleObject(once.event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(timeKillEvent(b), static_cast<MMRESULT>(TIMERR_NOERROR));
    // The long jump may have left the event set; clearing it after the kill means the wait below
    // could only succeed on a new firing.
    ResetEvent(periodic.event);
    int before = periodic.count.load();
    clock.Advance(1000);
    EXPECT_EQ(WaitForSingleObject(periodic.event, 30), WAIT_TIMEOUT);
    EXPECT_EQ(periodic.count.load(), before);
    EXPECT_EQ(once.count.load(), 1);
    // A one-shot event is gone after it fired.
    EXPECT_EQ(timeKillEvent(a), static_cast<MMRESULT>(TIMERR_NOCANDO));
}

// Lets a test hold a timer callback in the middle of its run: the callback sets `entered`, waits
// for `release`, and sets `finished` last. Both events are manual-reset, so they stay set once
// signalled.
struct BlockingShot {
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> finished{false};
    ~BlockingShot() {
        CloseHandle(entered);
        CloseHandle(release);
    }
};

void CALLBACK BlockUntilReleased(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
    auto* shot = reinterpret_cast<BlockingShot*>(user);
    SetEvent(shot->entered);
    // Released by the killer once timeKillEvent returned; a kill that waits runs this out.
    WaitForSingleObject(shot->release, 300);
    shot->finished = true;
}

TEST(TimerDevice, KillWaitsForAOneShotWhoseCallbackIsRunning) {
    BlockingShot shot;
    UINT id = timeSetEvent(1, 1, BlockUntilReleased, reinterpret_cast<DWORD_PTR>(&shot), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(shot.entered, 5000), WAIT_OBJECT_0);
    bool finishedWhenKilled = false;
    std::thread killer([&] {
        timeKillEvent(id);
        // Read before `release` is set. Had the kill returned early, the callback would still be
        // in its 300 ms wait and this would read false.
        finishedWhenKilled = shot.finished;
        SetEvent(shot.release);
    });
    killer.join();
    EXPECT_TRUE(finishedWhenKilled);
}

TEST(TimerDevice, CapsAndPeriodsBalance) {
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof(caps)), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_LE(caps.wPeriodMin, caps.wPeriodMax);
    // Compared with the starting value, so periods already active before the test do not disturb
    // it.
    int before = platform::ActiveTimerPeriods();
    EXPECT_EQ(timeBeginPeriod(caps.wPeriodMin), static_cast<MMRESULT>(TIMERR_NOERROR));
    EXPECT_EQ(platform::ActiveTimerPeriods(), before + 1);
    timeEndPeriod(caps.wPeriodMin);
    EXPECT_EQ(platform::ActiveTimerPeriods(), before);
    EXPECT_EQ(timeBeginPeriod(0), static_cast<MMRESULT>(TIMERR_NOCANDO));
}

TEST(Clock, TickCountFollowsVirtualClock) {
    platform::testing::ScopedVirtualClock clock;
    DWORD t0 = GetTickCount();
    clock.Advance(21000);
    // Unsigned subtraction gives 21000 even if the tick count wraps past zero between the two
    // readings.
    EXPECT_EQ(GetTickCount() - t0, 21000u);
}

}  // namespace
