/*
 * Runs WH_GETMESSAGE hooks through the message loop and checks what the caller, the window and the
 * queue see afterwards. A test gives a slot a body and hooks it. GetMessage or PeekMessage then
 * runs the chain, where the slot's procedure logs the message as it arrived, lets the body change
 * it and passes it on or stops. The slots and the log are globals because a hook procedure is a
 * plain function with no context argument. Each test therefore starts with an empty log and ends
 * with its remaining hooks removed.
 */
#include <future>
#include <thread>

#include "platform/testing/trace_capture.h"
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;

// Three hook procedures a test gives behaviour to. Each records its call, runs its body (which
// may change the message or unhook) and calls the next hook unless the body says no.
struct HookCall {
    // The message and lParam are those the slot received, copied before its own body could change
    // them.
    int slot;
    int code;
    WPARAM removeFlag;
    UINT message;
    LPARAM lParam;
    DWORD thread;
};
struct Slot {
    HHOOK handle = nullptr;
    std::function<bool(WPARAM removeFlag, MSG* msg)> body;  // false: end the chain here
};
constexpr int kSlots = 3;
// A hook runs on the thread that retrieves the message, so two threads may append to the log. The
// tests read it without the lock, which holds only while no other hooked thread is running.
std::mutex g_callsLock;
std::vector<HookCall> g_calls;
Slot g_slots[kSlots];

// Each N yields a separate function with its own address, which is how a call finds its slot.
template <int N>
LRESULT CALLBACK SlotProc(int code, WPARAM wParam, LPARAM lParam) {
    auto* msg = reinterpret_cast<MSG*>(lParam);
    {
        // The lock ends with this block. The next hook runs inside CallNextHookEx on the same
        // thread and takes the same non-recursive mutex, so holding it longer would deadlock.
        std::lock_guard<std::mutex> g(g_callsLock);
        g_calls.push_back({N, code, wParam, msg->message, msg->lParam, GetCurrentThreadId()});
    }
    bool next = g_slots[N].body ? g_slots[N].body(wParam, msg) : true;
    // The handle is read after the body has run, so a body that unhooked itself and cleared its
    // slot passes null here. UnhookingInsideTheChain expects the chain to go on even then.
    return next ? CallNextHookEx(g_slots[N].handle, code, wParam, lParam) : 0;
}
constexpr HOOKPROC kProcs[kSlots] = {SlotProc<0>, SlotProc<1>, SlotProc<2>};

class MessageHookTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        g_calls.clear();
    }
    void TearDown() override {
        // Hooks go before the base teardown: some bodies point at locals of the test function,
        // which has already returned.
        UnhookAll();
        WindowFixture::TearDown();
    }
    // Only slots with a handle are unhooked, so a test that unhooks one itself must also null that
    // handle.
    static void UnhookAll() {
        for (Slot& s : g_slots) {
            if (s.handle) UnhookWindowsHookEx(s.handle);
            s = Slot{};
        }
        g_calls.clear();
    }
    // The body is stored before the hook is set, so the first call already finds it. The default
    // thread is the caller's, evaluated at each call. A refused hook leaves a null handle in the
    // slot.
    static HHOOK Install(int slot, std::function<bool(WPARAM, MSG*)> body = nullptr,
                         DWORD thread = GetCurrentThreadId()) {
        g_slots[slot].body = std::move(body);
        g_slots[slot].handle = SetWindowsHookEx(WH_GETMESSAGE, kProcs[slot], nullptr, thread);
        return g_slots[slot].handle;
    }
    // Gives the slots in call order, matched on the message as each slot received it, so unrelated
    // messages in the log don't disturb the comparison.
    static std::vector<int> SlotsCalled(UINT message) {
        std::vector<int> out;
        for (const HookCall& c : g_calls)
            if (c.message == message) out.push_back(c.slot);
        return out;
    }
};

TEST_F(MessageHookTest, RewrittenKeyReachesTheWindowAsRewritten) {
    HWND h = Popup({0, 0, 100, 100}, WS_VISIBLE);
    SetFocus(h);
    Pump();
    ASSERT_NE(Install(0,
                      [](WPARAM removeFlag, MSG* msg) {
                          if (removeFlag == PM_REMOVE && msg->message == WM_KEYDOWN && msg->wParam == 'A')
                              msg->wParam = 'B';
                          return true;
                      }),
              nullptr);
    Log().clear();
    hl::KeyPress('A');
    Pump();
    auto downs = Of(h, WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>('B'));
    ASSERT_EQ(Of(h, WM_KEYUP).size(), 1u);
    EXPECT_EQ(Of(h, WM_KEYUP)[0].wParam, static_cast<WPARAM>('A')) << "only the key-down was rewritten";
    for (const HookCall& c : g_calls) EXPECT_EQ(c.code, HC_ACTION);
}

// The hook writes 99 only on a peek that leaves the message. The later GetMessage therefore
// returns 1 only if the peek's change went to the caller's copy and not to the queued message.
TEST_F(MessageHookTest, PeekThatLeavesTheMessageSeesNoRemoveAndTheQueueKeepsTheOriginal) {
    HWND h = Popup({0, 0, 100, 100});
    Pump();
    Install(0, [](WPARAM removeFlag, MSG* msg) {
        if (removeFlag == PM_NOREMOVE) msg->lParam = 99;
        return true;
    });
    PostMessage(h, WM_APP + 1, 0, 1);
    MSG m{};
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(m.lParam, 99);
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_APP + 1));
    EXPECT_EQ(m.lParam, 1);
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].removeFlag, static_cast<WPARAM>(PM_NOREMOVE));
    EXPECT_EQ(g_calls[1].removeFlag, static_cast<WPARAM>(PM_REMOVE));
}

// GetMessage normally returns FALSE for WM_QUIT, so TRUE in the second case shows that the answer
// follows the message as the hook left it.
TEST_F(MessageHookTest, EmptiedMessageComesBackAsNull) {
    struct Case {
        const char* name;
        UINT message;  // posted to the window, or WM_QUIT
    } cases[] = {{"a window message", WM_APP + 2}, {"the quit message", WM_QUIT}};
    HWND h = Popup({0, 0, 100, 100});
    Pump();
    Install(0, [](WPARAM removeFlag, MSG* msg) {
        if (removeFlag == PM_REMOVE) msg->message = WM_NULL;
        return true;
    });
    for (const Case& c : cases) {
        Log().clear();
        if (c.message == WM_QUIT)
            PostQuitMessage(3);
        else
            PostMessage(h, c.message, 0, 0);
        MSG m{};
        EXPECT_TRUE(GetMessage(&m, nullptr, 0, 0)) << c.name << ": GetMessage answers for the emptied message";
        EXPECT_EQ(m.message, static_cast<UINT>(WM_NULL)) << c.name;
        DispatchMessage(&m);
        EXPECT_TRUE(Of(h, c.message).empty()) << c.name;
        // The hook leaves PM_NOREMOVE peeks alone, so a message still queued would show up here
        // unchanged.
        EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE)) << c.name << ": the message was taken";
    }
}

TEST_F(MessageHookTest, ChainRunsLastInstalledFirstAndStopsWhereAHookDoesNotPassOn) {
    HWND h = Popup({0, 0, 100, 100});
    Pump();
    bool middlePassesOn = true;
    // Each hook adds its digit, so the final lParam spells the order and shows each saw the
    // change of the one before.
    auto addDigit = [&](int digit, bool* passOn) {
        // The digit and the pointer are copied because the hook outlives this call. The flag
        // behind the pointer is read at each run, so the test can flip it without installing
        // again.
        return [digit, passOn](WPARAM, MSG* msg) {
            msg->lParam = msg->lParam * 10 + digit;
            return passOn ? *passOn : true;
        };
    };
    Install(0, addDigit(1, nullptr));
    Install(1, addDigit(2, &middlePassesOn));
    Install(2, addDigit(3, nullptr));

    PostMessage(h, WM_APP + 3, 0, 0);
    MSG m{};
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    // The lParam grows 0, 3, 32, 321 as slots 2, 1 and 0 run. When the middle one stops the chain
    // it ends at 32.
    EXPECT_EQ(m.lParam, 321);
    EXPECT_EQ(SlotsCalled(WM_APP + 3), (std::vector<int>{2, 1, 0}));

    g_calls.clear();
    middlePassesOn = false;
    PostMessage(h, WM_APP + 3, 0, 0);
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.lParam, 32);
    EXPECT_EQ(SlotsCalled(WM_APP + 3), (std::vector<int>{2, 1}));

    EXPECT_EQ(CallNextHookEx(g_slots[0].handle, HC_ACTION, PM_REMOVE, reinterpret_cast<LPARAM>(&m)), 0)
        << "outside a chain there is no next hook";
    // Both entries are from the second message; the direct call above ran no slot.
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(MessageHookTest, UnhookingInsideTheChain) {
    struct Case {
        const char* name;
        int unhooked;                 // the slot the middle hook removes while it runs
        std::vector<int> firstRun;    // slots called for the first message
        std::vector<int> secondRun;   // and for the next one
    } cases[] = {
        {"itself: the chain goes on past it", 1, {2, 1, 0}, {2, 0}},
        {"the next one: it is skipped at once", 0, {2, 1}, {2, 1}},
    };
    HWND h = Popup({0, 0, 100, 100});
    Pump();
    for (const Case& c : cases) {
        Install(0);
        int unhooked = c.unhooked;
        Install(1, [unhooked](WPARAM, MSG*) {
            // In the second case the middle hook runs again for the second message, when slot 0 is
            // already gone.
            if (g_slots[unhooked].handle) {
                EXPECT_TRUE(UnhookWindowsHookEx(g_slots[unhooked].handle));
                // Only the handle is cleared. Resetting the whole slot would destroy the function
                // object that is running when the hook removes itself.
                g_slots[unhooked].handle = nullptr;
            }
            return true;
        });
        Install(2);
        MSG m{};
        PostMessage(h, WM_APP + 4, 0, 0);
        ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
        EXPECT_EQ(SlotsCalled(WM_APP + 4), c.firstRun) << c.name;
        g_calls.clear();
        PostMessage(h, WM_APP + 4, 0, 0);
        ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
        EXPECT_EQ(SlotsCalled(WM_APP + 4), c.secondRun) << c.name;
        UnhookAll();
    }
    HHOOK gone = Install(0);
    ASSERT_TRUE(UnhookWindowsHookEx(gone));
    // Cleared so that teardown does not unhook it again; the local copy keeps the stale handle for
    // the check below.
    g_slots[0].handle = nullptr;
    SetLastError(0);
    EXPECT_FALSE(UnhookWindowsHookEx(gone));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HOOK_HANDLE));
}

// Two promises fix the order: the worker creates its queue and reports its id, the test installs
// both hooks, and only then does the worker post to itself and retrieve the message.
TEST_F(MessageHookTest, HooksBelongToTheirThread) {
    std::promise<DWORD> workerReady;
    std::promise<void> hooked;
    std::thread worker([&] {
        MSG m{};
        PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE);  // the worker's queue
        workerReady.set_value(GetCurrentThreadId());
        hooked.get_future().wait();
        PostThreadMessage(GetCurrentThreadId(), WM_APP + 5, 0, 0);
        GetMessage(&m, nullptr, 0, 0);
    });
    DWORD workerId = workerReady.get_future().get();
    Install(0, nullptr, workerId);  // installed from here for the worker
    Install(1);                     // the test thread's own
    ASSERT_NE(g_slots[0].handle, nullptr);
    ASSERT_NE(g_slots[1].handle, nullptr);
    hooked.set_value();
    // After the join the log can be read without the lock, and the worker's id names a thread that
    // has ended, which the last check needs.
    worker.join();
    ASSERT_EQ(SlotsCalled(WM_APP + 5), std::vector<int>{0}) << "only the worker's hook sees the worker's message";
    EXPECT_EQ(g_calls[0].thread, workerId);

    PostThreadMessage(GetCurrentThreadId(), WM_APP + 6, 0, 0);
    MSG m{};
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(SlotsCalled(WM_APP + 6), std::vector<int>{1});

    SetLastError(0);
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, kProcs[2], nullptr, workerId), nullptr) << "the worker has ended";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageHookTest, OtherKindsAreRefusedAndToldOnce) {
    using platform::trace::Bit;
    using platform::trace::Channel;
    platform::testing::ScopedTraceCapture capture(Bit(Channel::unsupported));
    for (int kind : {WH_KEYBOARD, WH_CALLWNDPROC, WH_CBT, WH_MOUSE, WH_MSGFILTER, WH_KEYBOARD_LL}) {
        SetLastError(0);
        EXPECT_EQ(SetWindowsHookEx(kind, kProcs[0], nullptr, GetCurrentThreadId()), nullptr) << kind;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << kind;
    }
    // Six refusals of different kinds leave a single line, so the notice is given once for the
    // function and not once per kind.
    EXPECT_EQ(capture.LinesWith("SetWindowsHookEx").size(), 1u);
    EXPECT_EQ(SetWindowsHookEx(WH_GETMESSAGE, kProcs[0], nullptr, 0), nullptr) << "hooks for every thread";
}

}  // namespace
}  // namespace uitest
