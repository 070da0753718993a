/*
 * Checks the notification, timer, property and buffer functions of TObject and the counted start
 * and stop of the runtime behind them. A sender's PostMsg queues a notification, and pumping the
 * delivery thread calls OnMessage on the observers advised at the time of posting. Recorders write
 * these calls to one shared list, so the order across observers can be compared, while ticks and
 * property changes stay in each recorder. Deliveries need a running runtime and a pump, so nothing
 * is heard until the test pumps.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corekit/corekit.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/base/mmtimer.h"
#include "platform/base/thread.h"
#include "platform/net/winsock.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/message.h"

namespace {

using corekit::TObject;
using corekit::testing::ScopedRuntime;

// The sender is kept as a bare address for comparison only; it may be dangling by the time a test
// reads the list.
struct Event {
    std::string who;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    void* sender;
    DWORD thread;
};

// Filled without a lock, which works because the notifications are delivered on the test's own
// thread, even when a worker posts them.
std::vector<Event> g_events;

class Recorder : public TObject {
public:
    explicit Recorder(std::string name) : name_(std::move(name)) {}
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override {
        g_events.push_back({name_, message, wParam, lParam, sender, GetCurrentThreadId()});
        // Runs after the event is recorded, so a handler that pumps or deletes objects cannot
        // disturb the order of the list.
        if (onMessage) onMessage(message);
        return 0;
    }
    int OnTTimer(UINT id, UINT_PTR v1, LONG_PTR v2) override {
        ticks.push_back({id, v1, v2});
        return 0;
    }
    // Writes '=' for a text change and '#' for an integer change, so the list shows which callback
    // ran and in what order.
    int OnPropertyChange(const char* name, const char* value) override {
        changes.push_back(std::string(name) + "=" + value);
        return 0;
    }
    int OnPropertyChangeInt(const char* name, int value) override {
        changes.push_back(std::string(name) + "#" + std::to_string(value));
        // An unusual result, so that a test can recognise it when TSetInt passes it on.
        return 77;
    }
    std::function<void(UINT)> onMessage;
    struct Tick {
        UINT id;
        UINT_PTR v1;
        LONG_PTR v2;
    };
    std::vector<Tick> ticks;
    std::vector<std::string> changes;

private:
    std::string name_;
};

std::vector<std::string> Who() {
    std::vector<std::string> out;
    for (auto& e : g_events) out.push_back(e.who);
    return out;
}

class ObserverTest : public ::testing::Test {
protected:
    void SetUp() override { g_events.clear(); }
};

TEST_F(ObserverTest, StartAndStopCountCallsAndOwnTheHiddenWindow) {
    EXPECT_FALSE(corekit::IsInitialized());
    int periods = platform::ActiveTimerPeriods();
    // With argument 1 the start is not counted and makes no window, yet it raises the timer
    // period. The starts with 0 then count 1 and 2, and only the stop that brings the count back
    // to 0 destroys the window.
    EXPECT_EQ(Initialize(1), 0);
    EXPECT_EQ(corekit::HiddenWindow(), nullptr);
    EXPECT_EQ(platform::ActiveTimerPeriods(), periods + 1);
    EXPECT_EQ(Initialize(0), 1);
    EXPECT_EQ(Initialize(0), 2);
    HWND hwnd = corekit::HiddenWindow();
    ASSERT_TRUE(IsWindow(hwnd));
    TObject o;
    EXPECT_EQ(o.TGetSafeHwnd(), hwnd);
    // Keys that reach the hidden window do nothing.
    EXPECT_EQ(SendMessage(hwnd, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_EQ(SendMessage(hwnd, WM_KEYDOWN, VK_RETURN, 0), 0);
    EXPECT_EQ(Uninitialize(), 1);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Uninitialize(), 0);
    EXPECT_FALSE(IsWindow(hwnd));
    // The object was made while the window existed, so null here shows that it asks for the
    // current window and keeps no copy.
    EXPECT_EQ(o.TGetSafeHwnd(), nullptr);
    EXPECT_EQ(Uninitialize(), 0);  // never below zero
    EXPECT_EQ(platform::net::WinsockStartups(), 0);
    // A later start makes a new window.
    EXPECT_EQ(Initialize(0), 1);
    EXPECT_TRUE(IsWindow(corekit::HiddenWindow()));
    EXPECT_EQ(Uninitialize(), 0);
}

TEST_F(ObserverTest, NothingIsDeliveredOrAdvisedBeforeStartUp) {
    TObject sender;
    Recorder early("early");
    // The result is 1 even though nothing is running and the notification is lost, so it does not
    // prove delivery.
    EXPECT_EQ(sender.PostMsg(2000, 1, 2), 1);
    EXPECT_EQ(sender.Advise(&early), 1);
    ScopedRuntime runtime;
    sender.PostMsg(2001, 0, 0);
    runtime.Pump();
    EXPECT_TRUE(g_events.empty());
    // Advising again is "already there" and still does not reach the table...
    sender.Advise(&early);
    sender.PostMsg(2002, 0, 0);
    runtime.Pump();
    EXPECT_TRUE(g_events.empty());
    // ...until the observer is unadvised and advised again.
    EXPECT_EQ(sender.Unadvise(&early), 1);
    sender.Advise(&early);
    sender.PostMsg(2003, 0, 0);
    runtime.Pump();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, 2003u);
    sender.Unadvise(&early);
}

TEST_F(ObserverTest, OnlyNumbersAbove1024AreDeliveredOncePerObserverWithTheSender) {
    ScopedRuntime runtime;
    TObject sender;
    Recorder a("a");
    sender.Advise(&a);
    sender.Advise(&a);
    // 1024 is the last number refused and 1025 the first accepted. 0x90000000 is refused too; as a
    // signed 32-bit number it is negative. The second Advise above must not double the calls, so
    // two events are left.
    for (UINT m : {0u, 1u, 1024u, 1025u, 0x90000000u, 525317u}) sender.PostMsg(m, 11, -12);
    runtime.Pump();
    ASSERT_EQ(g_events.size(), 2u);
    EXPECT_EQ(g_events[0].message, 1025u);
    EXPECT_EQ(g_events[1].message, 525317u);
    EXPECT_EQ(g_events[1].wParam, 11u);
    EXPECT_EQ(g_events[1].lParam, -12);
    EXPECT_EQ(g_events[1].sender, static_cast<void*>(&sender));
    Recorder stranger("x");
    EXPECT_EQ(sender.Unadvise(&stranger), 0);
    sender.Unadvise(&a);
}

TEST_F(ObserverTest, ObserversAreCalledInAdviseOrder) {
    ScopedRuntime runtime;
    TObject sender;
    Recorder a("A"), b("B");
    sender.Advise(&a);
    sender.Advise(&b);
    sender.PostMsg(1100, 0, 0);
    runtime.Pump();
    EXPECT_EQ(Who(), (std::vector<std::string>{"A", "B"}));

    g_events.clear();
    // Advising again puts an observer at the end. B was last already, so the order stays; A, moved
    // the same way below, ends up behind B.
    sender.Unadvise(&b);
    sender.Advise(&b);
    sender.PostMsg(1100, 0, 0);
    runtime.Pump();
    EXPECT_EQ(Who(), (std::vector<std::string>{"A", "B"}));

    g_events.clear();
    sender.Unadvise(&a);
    sender.Advise(&a);
    sender.PostMsg(1100, 0, 0);
    runtime.Pump();
    EXPECT_EQ(Who(), (std::vector<std::string>{"B", "A"}));
    sender.Unadvise(&a);
    sender.Unadvise(&b);
}

TEST_F(ObserverTest, NotificationsQueuedBeforeAnAdviseDoNotReachTheNewObserver) {
    ScopedRuntime runtime;
    TObject sender;
    Recorder a("A");
    sender.PostMsg(1200, 0, 0);
    // The advise takes effect in its place among the queued notifications: 1200 is ahead of it and
    // 1201 behind it.
    sender.Advise(&a);
    sender.PostMsg(1201, 0, 0);
    runtime.Pump();
    ASSERT_EQ(g_events.size(), 1u);
    EXPECT_EQ(g_events[0].message, 1201u);
    sender.Unadvise(&a);
}

// Advise, unadvise and post in a row before the hidden window runs: a notification reaches an
// observer only through the advise that was in force when it was posted, never through a later
// one whose request is still queued.
TEST_F(ObserverTest, AnAdviseRequestSwitchesOnOnlyThePairItMade) {
    struct Case {
        const char* script;  // +x advises x, -x unadvises it, a number is posted
        const char* heard;   // observer and number of each OnMessage, in call order
    };
    // In the first script 2001 belongs to an advise that is withdrawn before the pump and 2002 to
    // none, so only 2003 is heard. In the fourth, b hears all three, and comes before a for 2003
    // because a was advised again later.
    const Case cases[] = {
        {"+a 2001 -a 2002 +a 2003", "a2003"},
        {"+a -a 2001 +a 2002", "a2002"},
        {"+a -a +a -a +a 2001", "a2001"},
        {"+a +b 2001 -a 2002 +a 2003", "b2001 b2002 b2003 a2003"},
        {"+a 2001 -a 2002", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        g_events.clear();
        ScopedRuntime runtime;
        TObject sender;
        Recorder a("a"), b("b");
        std::istringstream script(c.script);
        for (std::string step; script >> step;) {
            // For a number the second character is a digit, so this picks b, but the posting
            // branch does not use it.
            Recorder& who = step[1] == 'a' ? a : b;
            if (step[0] == '+')
                sender.Advise(&who);
            else if (step[0] == '-')
                sender.Unadvise(&who);
            else
                sender.PostMsg(static_cast<UINT>(std::stoul(step)), 0, 0);
        }
        // The whole script is queued before anything runs, so requests and notifications meet in
        // the queue.
        runtime.Pump();
        std::string heard;
        for (const Event& e : g_events) heard += (heard.empty() ? "" : " ") + e.who + std::to_string(e.message);
        EXPECT_EQ(heard, c.heard);
        sender.Unadvise(&a);
        sender.Unadvise(&b);
    }
}

TEST_F(ObserverTest, WorkerThreadNotificationsArriveOnTheDeliveryThreadInOrder) {
    ScopedRuntime runtime;
    TObject sender;
    Recorder a("A");
    sender.Advise(&a);
    // Settles the advise first, so the worker's notifications are the only thing under test.
    runtime.Pump();
    std::thread worker([&] {
        for (UINT i = 0; i < 100; ++i) sender.PostMsg(2000 + i, i, 0);
    });
    // The list is read here while the worker still runs; the worker only posts, and the entries
    // are added by this thread's own pump.
    ASSERT_TRUE(runtime.PumpUntil([] { return g_events.size() == 100; }));
    worker.join();
    for (UINT i = 0; i < 100; ++i) {
        EXPECT_EQ(g_events[i].message, 2000 + i);
        EXPECT_EQ(g_events[i].thread, GetCurrentThreadId());
    }
    sender.Unadvise(&a);
}

// Notifications posted in a row travel together while the delivery thread has not caught up;
// they still keep their place among the thread's other messages, also when a handler runs a
// message loop of its own in the middle of them.
TEST_F(ObserverTest, NotificationsKeepTheirPlaceAmongOtherMessagesThroughAHandlersMessageLoop) {
    // The socket handler below captures nothing, so it reaches the current log through this static
    // pointer, which is set again in each round.
    static std::string* log = nullptr;
    // 0 matches no posted number and is the plain case. With 5001 the nested pump has to deliver
    // 5002, the socket event, 5003 and 5004 while the outer delivery is still in its first call,
    // and the log must come out the same.
    for (UINT looping : {0u, 5001u, 5002u, 5003u}) {
        SCOPED_TRACE(looping);
        g_events.clear();
        std::string heard;
        log = &heard;
        ScopedRuntime runtime;
        corekit::SetSocketEventHandler([](WPARAM w, LPARAM) { *log += " s" + std::to_string(w); });
        TObject sender;
        Recorder a("A");
        a.onMessage = [&](UINT message) {
            heard += " " + std::to_string(message);
            if (message == looping) runtime.Pump();
        };
        sender.Advise(&a);
        runtime.Pump();
        sender.PostMsg(5001, 0, 0);
        sender.PostMsg(5002, 0, 0);
        // Posted straight to the window between the two pairs, so 5003 must not travel with 5001
        // and 5002 and overtake it.
        PostMessageA(corekit::HiddenWindow(), TWM_SOCKET, 1, 0);
        sender.PostMsg(5003, 0, 0);
        sender.PostMsg(5004, 0, 0);
        runtime.Pump();
        EXPECT_EQ(heard, " 5001 5002 s1 5003 5004");
        sender.Unadvise(&a);
        // Taken out before the log string it writes to goes out of scope.
        corekit::SetSocketEventHandler(nullptr);
    }
}

// Queued notifications must never reach an object that was deleted or unadvised meanwhile.
TEST_F(ObserverTest, QueuedNotificationsSpareDeletedAndUnadvisedObjects) {
    ScopedRuntime runtime;
    Recorder keeper("keeper");
    auto sender = std::make_unique<TObject>();
    auto doomed = std::make_unique<Recorder>("doomed");
    Recorder quitter("quitter");
    sender->Advise(doomed.get());
    sender->Advise(&quitter);
    sender->Advise(&keeper);
    // Puts all three advises in force, so only the deletion and the Unadvise below can keep an
    // observer from hearing 3000.
    runtime.Pump();

    sender->PostMsg(3000, 0, 0);
    doomed.reset();  // went without unadvising
    sender->Unadvise(&quitter);
    runtime.Pump();
    EXPECT_EQ(Who(), (std::vector<std::string>{"keeper"}));

    // A sender deleted with notifications still queued: nobody hears from it.
    g_events.clear();
    sender->PostMsg(3001, 0, 0);
    sender.reset();
    // If the address is reused, a queued notification matched by address alone would look like one
    // from the new object.
    auto reborn = std::make_unique<TObject>();  // may take the same address
    reborn->Advise(&keeper);
    runtime.Pump();
    EXPECT_TRUE(g_events.empty());
    reborn->Unadvise(&keeper);
}

TEST_F(ObserverTest, AHandlerMayDeleteALaterObserverOfTheSameNotification) {
    ScopedRuntime runtime;
    TObject sender;
    Recorder first("first");
    auto second = std::make_unique<Recorder>("second");
    Recorder third("third");
    sender.Advise(&first);
    sender.Advise(second.get());
    sender.Advise(&third);
    // Destroys the second observer while the notification is being handed round, so each observer
    // has to be checked right before its call and not once at the start.
    first.onMessage = [&](UINT) { second.reset(); };
    sender.PostMsg(4000, 0, 0);
    runtime.Pump();
    EXPECT_EQ(Who(), (std::vector<std::string>{"first", "third"}));
    sender.Unadvise(&first);
    sender.Unadvise(&third);
}

// Virtual inheritance gives Both a single TObject. With plain inheritance each side would have its
// own observers, and advising through both would make two separate registrations.
struct Left : virtual TObject {};
struct Right : virtual TObject {};
struct Both : Left, Right {};

TEST_F(ObserverTest, AVirtualBaseReachedThroughTwoPathsIsOneObserverSet) {
    ScopedRuntime runtime;
    Both both;
    Recorder a("A");
    static_cast<Left&>(both).Advise(&a);
    static_cast<Right&>(both).Advise(&a);
    static_cast<Right&>(both).PostMsg(5000, 0, 0);
    runtime.Pump();
    EXPECT_EQ(Who(), (std::vector<std::string>{"A"}));
    EXPECT_EQ(static_cast<Left&>(both).Unadvise(&a), 1);
    // The first Unadvise already emptied the shared set, so the other path finds nothing to
    // remove.
    EXPECT_EQ(static_cast<Right&>(both).Unadvise(&a), 0);
}

TEST_F(ObserverTest, ThreadTimersCarryTheirValuesAndDieWithTheirOwner) {
    platform::testing::ScopedVirtualClock clock;
    ScopedRuntime runtime;
    auto owner = std::make_unique<Recorder>("owner");
    UINT t1 = owner->SetTTimer(100, 7, -8);
    UINT t2 = owner->SetTTimer(200, 9, 10);
    UINT t3 = owner->SetTTimer(300, 0, 0);
    ASSERT_TRUE(t1 && t2 && t3);
    EXPECT_TRUE(t1 != t2 && t2 != t3);
    // At 100 ms t1 ticks, at 200 t1 and t2, which makes three. With t1 killed, only t3 is due at
    // 300, since t2 comes next at 400, so the total is four.
    clock.Advance(100);
    runtime.Pump();
    ASSERT_EQ(owner->ticks.size(), 1u);
    EXPECT_EQ(owner->ticks[0].id, t1);
    EXPECT_EQ(owner->ticks[0].v1, 7u);
    EXPECT_EQ(owner->ticks[0].v2, -8);
    clock.Advance(100);
    runtime.Pump();
    EXPECT_EQ(owner->ticks.size(), 3u);  // t1 again and t2
    EXPECT_EQ(owner->KillTTimer(t1), 1);
    // Killing a timer that is already gone still gives 1, so the result does not tell whether it
    // was running.
    EXPECT_EQ(owner->KillTTimer(t1), 1);
    clock.Advance(100);
    runtime.Pump();
    EXPECT_EQ(owner->ticks.size(), 4u);  // t3 only

    // t2 and t3 are still set when the owner goes; the pump must then find nothing to do, although
    // both would have been due.
    owner.reset();
    clock.Advance(1000);
    EXPECT_EQ(runtime.Pump(), 0);
}

TEST_F(ObserverTest, TimerTicksRunOnTheThreadThatSetThem) {
    // There is no runtime in this test: timers depend on the message loop of the thread that sets
    // them and not on the hidden window.
    platform::testing::ScopedVirtualClock clock;
    Recorder owner("owner");
    // Holds the main thread back until the timer exists; if the clock moved first, the timer would
    // start from the later time and not come due.
    std::atomic<bool> set{false};
    DWORD workerId = 0;
    std::thread worker([&] {
        workerId = GetCurrentThreadId();
        UINT id = owner.SetTTimer(50, 1, 2);
        set = true;
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return !owner.ticks.empty(); }));
        owner.KillTTimer(id);
    });
    while (!set) std::this_thread::yield();
    clock.Advance(50);
    // The ticks are written by the worker, so they are read only after it has ended.
    worker.join();
    ASSERT_EQ(owner.ticks.size(), 1u);
}

TEST_F(ObserverTest, PropertiesAndBuffer) {
    Recorder o("o");
    char buf[8];
    EXPECT_EQ(o.TGet("name", buf, sizeof(buf)), 0);
    o.TSet("name", "abcd");
    // "abcd" needs five bytes with its terminator, so a size of 4 fails and 5 is just enough.
    EXPECT_EQ(o.TGet("name", buf, 4), 0);
    EXPECT_EQ(o.TGet("name", buf, 5), 1);
    EXPECT_STREQ(buf, "abcd");
    // Names are case sensitive: "Name" is another property and leaves "name" as it was.
    o.TSet("Name", "x");
    EXPECT_EQ(o.TGet("name", buf, sizeof(buf)), 1);
    EXPECT_STREQ(buf, "abcd");

    o.changes.clear();
    EXPECT_EQ(o.TSetInt("n", 5), 77);
    // An integer is stored as text first, which reports the text change, and then reported as an
    // integer; the second callback's 77 becomes the result of TSetInt.
    EXPECT_EQ(o.changes, (std::vector<std::string>{"n=5", "n#5"}));
    int v = -1;
    EXPECT_EQ(o.TGetInt("n", &v), 1);
    EXPECT_EQ(v, 5);
    // A failed read leaves the caller's variable alone, so a default put there beforehand
    // survives.
    EXPECT_EQ(o.TGetInt("missing", &v), 0);
    EXPECT_EQ(v, 5);
    // A text of 1024 digits is too long to be read as an integer, so the read below fails.
    o.TSet("long", std::string(1024, '1').c_str());
    EXPECT_EQ(o.TGetInt("long", &v), 0);

    char out[16];
    std::memset(out, '#', sizeof(out));
    // The zero in the middle shows that the given length counts, not a terminator. A size of 2 is
    // too small for three bytes, and a successful read adds no terminator, so the fourth byte
    // stays '#'.
    o.TSetBuf("\x01\x00\x02", 3);
    EXPECT_EQ(o.TGetBuf(out, 2), 0);
    EXPECT_EQ(o.TGetBuf(out, sizeof(out)), 1);
    EXPECT_EQ(std::string(out, 4), std::string("\x01\x00\x02#", 4));
    // Replaces the old contents. The \x02 left in the third byte comes from the earlier read and
    // shows that only two bytes were copied.
    o.TSetBuf("zz", 2);
    EXPECT_EQ(o.TGetBuf(out, 2), 1);
    EXPECT_EQ(std::string(out, 3), "zz\x02");
}

}  // namespace
