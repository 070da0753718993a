// Deliveries and timer ticks against other threads, and payloads handed over in a notification:
// no table lock is held while a handler runs, an object removed or deleted meanwhile is never
// called, and a payload is freed by its receiver or, when it reaches nobody, by its release.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/observer_query.h"
#include "corekit/testing/notification_recorder.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/base/thread.h"
#include "platform/ui/window.h"

namespace {

using corekit::HasObservers;
using corekit::TObject;
using corekit::testing::NotificationRecorder;
using corekit::testing::ScopedRuntime;

// One thread waits until another opens it. The wait is bounded so that a fault (the opener
// stuck behind the waiter) fails the test rather than hanging it.
class Gate {
public:
    void Open() {
        {
            std::lock_guard<std::mutex> g(lock_);
            open_ = true;
        }
        opened_.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> g(lock_);
        return opened_.wait_for(g, std::chrono::seconds(30), [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Where a parked handler waits; outside the observer, so that it outlives a deleted one.
struct Parking {
    Gate entered, release;
    std::atomic<bool> released{false};  // opened, not given up on
    std::atomic<bool> returned{false};
};

// Its handlers tell that they run, then park until the release opens.
class ParkingObserver : public TObject {
public:
    explicit ParkingObserver(Parking& parking) : parking_(parking) {}
    int OnMessage(UINT, WPARAM, LPARAM, void*) override { return Park(); }
    int OnTTimer(UINT, UINT_PTR, LONG_PTR) override { return Park(); }

private:
    int Park() {
        Parking& parking = parking_;  // the object may be under destruction once it is entered
        parking.entered.Open();
        parking.released = parking.release.Wait();
        parking.returned = true;
        return 1;
    }
    Parking& parking_;
};

TEST(ObserverHandlerTest, ARunningHandlerHoldsUpNoOtherThreadsAdviseUnadviseQueryOrDelete) {
    ScopedRuntime runtime;
    TObject sender;
    Parking parking;
    ParkingObserver parked(parking);
    NotificationRecorder removed, late;
    auto deleted = std::make_unique<NotificationRecorder>();
    sender.Advise(&parked);
    sender.Advise(&removed);
    sender.Advise(deleted.get());
    runtime.Pump();

    std::thread other([&] {
        if (!parking.entered.Wait()) return;
        EXPECT_TRUE(HasObservers(&sender));
        sender.Unadvise(&removed);
        deleted.reset();
        sender.Advise(&late);
        TObject more;
        more.Advise(&late);
        more.Unadvise(&late);
        parking.release.Open();
    });
    sender.PostMsg(3000, 0, 0);
    runtime.Pump();
    other.join();
    EXPECT_TRUE(parking.released) << "another thread waited for the handler";
    // Removed during the walk: not called; the deleted one is not touched (the address checker
    // would see it).
    EXPECT_EQ(removed.Count(3000), 0);
    EXPECT_EQ(late.Count(3000), 0);
    sender.PostMsg(3001, 0, 0);
    runtime.Pump();
    EXPECT_EQ(late.Count(3001), 1);
    sender.Unadvise(&parked);
    sender.Unadvise(&late);
}

TEST(ObserverHandlerTest, ARunningTimerTickHoldsUpNoOtherThreadsTimersOrDelete) {
    platform::testing::ScopedVirtualClock clock;
    Parking parking;
    ParkingObserver owner(parking);
    auto deleted = std::make_unique<TObject>();
    deleted->SetTTimer(1000, 0, 0);
    owner.SetTTimer(100, 0, 0);

    std::thread other([&] {
        if (!parking.entered.Wait()) return;
        TObject more;
        UINT id = more.SetTTimer(50, 0, 0);
        EXPECT_NE(id, 0u);
        more.KillTTimer(id);
        deleted.reset();  // with a timer of its own
        parking.release.Open();
    });
    clock.Advance(100);
    ScopedRuntime::Pump();
    other.join();
    EXPECT_TRUE(parking.released) << "another thread waited for the tick";
}

// The other side of not holding the lock: an object deleted on another thread while one of its
// handlers runs is freed only once that handler has returned.
TEST(ObserverHandlerTest, DeletingAnObjectWaitsForItsHandlerRunningOnAnotherThread) {
    ScopedRuntime runtime;
    TObject sender;
    Parking parking;
    Gate destroying;
    struct Doomed : ParkingObserver {
        Doomed(Parking& parking, Gate& destroying) : ParkingObserver(parking), destroying_(destroying) {}
        ~Doomed() override { destroying_.Open(); }
        Gate& destroying_;
    };
    auto doomed = std::make_unique<Doomed>(parking, destroying);
    sender.Advise(doomed.get());
    runtime.Pump();

    std::atomic<bool> freedAfterReturn{false};
    std::thread deleter([&] {
        if (!parking.entered.Wait()) return;
        doomed.reset();
        freedAfterReturn = parking.returned.load();
    });
    std::thread opener([&] {
        if (destroying.Wait()) parking.release.Open();
    });
    sender.PostMsg(3000, 0, 0);
    runtime.Pump();
    deleter.join();
    opener.join();
    EXPECT_TRUE(parking.released);
    EXPECT_TRUE(freedAfterReturn);
}

// Heap texts handed over in wParam, as the skinned edits post them.
std::atomic<int> g_released{0};

WPARAM NewText(const char* text) {
    char* copy = new char[4096];
    std::strcpy(copy, text);
    return reinterpret_cast<WPARAM>(copy);
}

void ReleaseText(WPARAM payload) {
    ++g_released;
    delete[] reinterpret_cast<char*>(payload);
}

// Frees what it receives, as receivers of such texts must.
class TextReceiver : public TObject {
public:
    int OnMessage(UINT, WPARAM wParam, LPARAM, void*) override {
        texts.emplace_back(reinterpret_cast<char*>(wParam));
        delete[] reinterpret_cast<char*>(wParam);
        return 1;
    }
    std::vector<std::string> texts;
};

TEST(ObserverPayloadTest, APayloadIsFreedByItsReceiverOrWhenItReachesNobody) {
    struct Scene {
        ScopedRuntime runtime;
        std::unique_ptr<TObject> sender = std::make_unique<TObject>();
        std::unique_ptr<TextReceiver> receiver = std::make_unique<TextReceiver>();
    };
    struct Case {
        const char* name;
        UINT message;
        std::function<void(Scene&)> beforeDelivery;
        bool received;
    };
    const Case cases[] = {
        {"advised", 3000, [](Scene&) {}, true},
        {"unadvised", 3000, [](Scene& s) { s.sender->Unadvise(s.receiver.get()); }, false},
        {"receiver deleted", 3000, [](Scene& s) { s.receiver.reset(); }, false},
        {"sender deleted", 3000, [](Scene& s) { s.sender.reset(); }, false},
        {"number not delivered", 1024, [](Scene&) {}, false},
        {"runtime stopped", 3000, [](Scene&) { Uninitialize(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_released = 0;
        Scene scene;
        scene.sender->Advise(scene.receiver.get());
        scene.runtime.Pump();
        ASSERT_TRUE(HasObservers(scene.sender.get()));  // what a sender asks before it makes a copy
        // Two in a row, which travel to the delivery thread together.
        scene.sender->PostMsg(c.message, NewText("text"), 7, ReleaseText);
        scene.sender->PostMsg(c.message, NewText("more"), 7, ReleaseText);
        EXPECT_EQ(g_released, 0) << "released before the delivery";
        c.beforeDelivery(scene);
        scene.runtime.Pump();
        EXPECT_EQ(g_released, c.received ? 0 : 2);
        if (scene.receiver) {
            const std::vector<std::string> heard = c.received ? std::vector<std::string>{"text", "more"}
                                                              : std::vector<std::string>{};
            EXPECT_EQ(scene.receiver->texts, heard);
            if (scene.sender) scene.sender->Unadvise(scene.receiver.get());
        }
    }

    // Posted before the runtime starts: released at once.
    g_released = 0;
    TObject early;
    early.PostMsg(3000, NewText("early"), 0, ReleaseText);
    EXPECT_EQ(g_released, 1);
}

// Another thread posts while the delivery thread stops and starts the runtime: every payload
// is released, whether its post came before the shut-down or found the runtime gone.
TEST(ObserverPayloadTest, PayloadsPostedWhileTheRuntimeStopsAreAllReleased) {
    g_released = 0;
    TObject sender;
    std::atomic<bool> done{false};
    std::atomic<int> posted{0};
    std::thread poster([&] {
        while (!done) {
            sender.PostMsg(3000, NewText("x"), 0, ReleaseText);
            ++posted;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 300; ++i) {
        ScopedRuntime runtime;
        runtime.Pump();
    }
    done = true;
    poster.join();
    ScopedRuntime().Pump();  // a delivery left for a later runtime would come now
    EXPECT_EQ(g_released.load(), posted.load());
}

// A library that stays loaded keeps its start of the runtime, and the thread's windows are swept
// away (a test display's end): the delivery window goes with them. Posts meanwhile reach nobody
// and are released; the next start makes a new window, and notifications are delivered again.
TEST(ObserverPayloadTest, TheDeliveryWindowSweptAwayComesBackWithTheNextStart) {
    Initialize(0);  // the library's own start, never undone while it stays loaded
    TObject sender;
    TextReceiver receiver;
    {
        ScopedRuntime first;
        sender.Advise(&receiver);
        first.Pump();
        g_released = 0;
        sender.PostMsg(3000, NewText("queued"), 0, ReleaseText);
        for (HWND h : platform::ui::ThreadWindows(GetCurrentThreadId())) DestroyWindow(h);
        EXPECT_EQ(g_released, 1) << "the queued delivery went with its window";
        sender.PostMsg(3000, NewText("gone"), 0, ReleaseText);
        EXPECT_EQ(g_released, 2) << "a post without a window";
    }
    ScopedRuntime second;
    sender.Advise(&receiver);
    second.Pump();
    sender.PostMsg(3000, NewText("heard"), 0, ReleaseText);
    second.Pump();
    EXPECT_EQ(receiver.texts, std::vector<std::string>{"heard"});
    sender.Unadvise(&receiver);
    Uninitialize();
}

}  // namespace
