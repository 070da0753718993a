#include "promodesk/engine/market_mgr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <chrono>
#include <future>
#include <thread>

#include "interfaces/wirelink/im.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"

namespace promodesk {
namespace {

using testing::EngineEnvironment;
using testing::EventRecorder;

constexpr UINT kTestNotify = 3000;  // a test engine's thread message that raises an event

// An engine whose worker can be told to raise an event, as the worker-side replies do.
class TestEngine : public TMarketMgr {
public:
    ~TestEngine() override { StopWorker(); }
    std::function<void()> onTestMessage;

protected:
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kTestNotify) {
            if (onTestMessage) onTestMessage();
            Notify(static_cast<int>(wParam), MKT_EV_URLS, lParam);
            return;
        }
        TMarketMgr::OnThreadMessage(message, wParam, lParam);
    }
};

class MarketMgrTest : public ::testing::Test {
protected:
    EngineEnvironment env_;
    TestEngine engine_;
};

std::vector<LONG_PTR> g_order;
void CALLBACK OrderCallback(int, int, MKT_EVENT_VALUE, LONG_PTR user) { g_order.push_back(user); }
void CALLBACK OtherCallback(int, int, MKT_EVENT_VALUE, LONG_PTR user) { g_order.push_back(-user); }

TEST_F(MarketMgrTest, CallbackRegistrationRules) {
    g_order.clear();
    EXPECT_EQ(engine_.SetEventCallback(OrderCallback, 0), 0);  // ignored
    engine_.SetEventCallback(nullptr, 5);                     // nothing to remove
    engine_.SetEventCallback(OrderCallback, 30);
    engine_.SetEventCallback(OrderCallback, 10);
    engine_.SetEventCallback(OrderCallback, 20);
    engine_.SetEventCallback(OtherCallback, 20);  // replaces
    engine_.Notify(0, MKT_EV_LIST, 1);
    EXPECT_EQ(g_order, (std::vector<LONG_PTR>{10, -20, 30}));
    engine_.SetEventCallback(nullptr, 10);
    g_order.clear();
    engine_.Notify(0, MKT_EV_LIST, 1);
    EXPECT_EQ(g_order, (std::vector<LONG_PTR>{-20, 30}));
    engine_.SetEventCallback(nullptr, 20);
    engine_.SetEventCallback(nullptr, 30);
}

// wirelink's end of a session: a lost connection raises the offline notice for the main window's
// prompt; the user's own sign-out does not.
TEST_F(MarketMgrTest, ALostConnectionRaisesTheOfflineEvent) {
    EventRecorder page(engine_);
    int reason = TNW_LOGOUT_SIGNED_OUT;
    TMarketMgr::OnNetworkEvent(TNW_EVENT_LOGOUT, &reason, &engine_);
    EXPECT_TRUE(page.Of(MKT_EV_OFFLINE).empty());
    reason = TNW_LOGOUT_CONNECTION_LOST;
    TMarketMgr::OnNetworkEvent(TNW_EVENT_LOGOUT, &reason, &engine_);
    const auto offline = page.Of(MKT_EV_OFFLINE);
    ASSERT_EQ(offline.size(), 1u);
    EXPECT_EQ(offline[0].module, MKT_MODULE_SEARCH);
    EXPECT_EQ(offline[0].value, 0);
    // Signed in elsewhere: the value says so, for the prompt's text.
    reason = TNW_LOGOUT_SIGNED_IN_ELSEWHERE;
    TMarketMgr::OnNetworkEvent(TNW_EVENT_LOGOUT, &reason, &engine_);
    ASSERT_EQ(page.Of(MKT_EV_OFFLINE).size(), 2u);
    EXPECT_EQ(page.Of(MKT_EV_OFFLINE)[1].value, TNW_LOGOUT_SIGNED_IN_ELSEWHERE);
}

TEST_F(MarketMgrTest, OnlyTheFirstSessionInvalidEventAfterASignInGoesOut) {
    EventRecorder page(engine_);
    engine_.Notify(0, MKT_EV_LIST, MKT_EV_SESSIONINVALID);
    engine_.Notify(3, MKT_EV_STATUS, MKT_EV_SESSIONINVALID);
    engine_.Notify(0, MKT_EV_LIST, MKT_EV_DOWNLOADFAILED);
    ASSERT_EQ(page.Events().size(), 2u);
    EXPECT_EQ(page.Events()[0].value, MKT_EV_SESSIONINVALID);
    engine_.OnLoginStateChanged(1, 0);
    engine_.Notify(3, MKT_EV_STATUS, MKT_EV_SESSIONINVALID);
    EXPECT_EQ(page.Of(MKT_EV_STATUS).size(), 1u);
    // A pair whose halves are all ones is not the session event.
    engine_.Notify(0, MKT_EV_URLS, MKT_EvPair(0xFFFF, 0xFFFF));
    engine_.Notify(0, MKT_EV_URLS, MKT_EvPair(0xFFFF, 0xFFFF));
    EXPECT_EQ(page.Of(MKT_EV_URLS).size(), 2u);
}

TEST_F(MarketMgrTest, WorkerEventsReachPagesOnTheWorkerAndRepliesOnTheUiThread) {
    EventRecorder page(engine_);
    ASSERT_TRUE(engine_.PostToWorker(kTestNotify, 0, MKT_EvPair(70000, 3)));
    ASSERT_TRUE(page.WaitFor(MKT_EV_URLS));
    const auto fromWorker = page.Of(MKT_EV_URLS)[0];
    EXPECT_EQ(fromWorker.thread, engine_.WorkerThreadId());
    EXPECT_EQ(MKT_EvHigh(fromWorker.value), 70000);  // an id above 16 bits stays whole
    EXPECT_EQ(MKT_EvLow(fromWorker.value), 3);

    env_.Controls().Script("/request_marketing_mbstatus.php", services::ScriptedReply::Of(200, "2"));
    engine_.SendRequest(catalogue::WeiboStatus(engine_.SessionId(), 81234));
    ASSERT_TRUE(page.WaitFor(MKT_EV_STATUS));
    const auto reply = page.Of(MKT_EV_STATUS)[0];
    EXPECT_EQ(reply.thread, std::this_thread::get_id());
    EXPECT_EQ(reply.module, 2);
    EXPECT_EQ(reply.value, 81234);
    EXPECT_EQ(engine_.RequestsInFlight(), 0);
}

TEST_F(MarketMgrTest, SensitiveWordsArriveWithTheWorkersFirstMessage) {
    {
        std::ofstream out(env_.Folder().File("sensitive.txt"), std::ios::binary);
        out << "违禁\r\n";
    }
    TestEngine engine;
    char word[16] = {};
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine.ReloadSensitiveWords() == 0; }));
    EXPECT_EQ(engine.FindSensitiveWord("含违禁词", word, sizeof(word)), 1);
    EXPECT_STREQ(word, "违禁");
}

TEST_F(MarketMgrTest, RemovingACallbackWaitsForItsCallOnTheWorker) {
    std::promise<void> entered;
    std::atomic<bool> release{false}, finished{false};
    struct Page {
        std::promise<void>* entered;
        std::atomic<bool>* release;
        std::atomic<bool>* finished;
    } state{&entered, &release, &finished};
    engine_.SetEventCallback(
        [](int, int, MKT_EVENT_VALUE, LONG_PTR user) {
            auto* s = reinterpret_cast<Page*>(user);
            s->entered->set_value();
            while (!s->release->load()) std::this_thread::yield();
            s->finished->store(true);
        },
        reinterpret_cast<LONG_PTR>(&state));
    engine_.PostToWorker(kTestNotify, 0, 1);
    entered.get_future().wait();
    auto removal = std::async(std::launch::async, [&] {
        engine_.SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(&state));
        return finished.load();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    EXPECT_TRUE(removal.get()) << "the removal returned while the callback still ran";
}

TEST_F(MarketMgrTest, RepliesAndRestoredSessionsRunWithoutEngineLocksHeld) {
    // A page that, on an event, changes step records and sends or cancels requests: with a map
    // lock held around replies or the session restore this would deadlock or fail.
    struct Page {
        TMarketMgr* engine;
        std::atomic<int> calls{0};
    } page{&engine_};
    engine_.SetEventCallback(
        [](int module, int, MKT_EVENT_VALUE, LONG_PTR user) {
            auto* p = reinterpret_cast<Page*>(user);
            MktStepRecord step;
            step.step = 3;
            p->engine->SetModuleStep(module, &step);
            p->engine->SetModuleStep(module, nullptr);
            p->engine->CancelRequestsOfKind(MKT_REQ_WEIBOHOST);
            p->calls++;
        },
        reinterpret_cast<LONG_PTR>(&page));
    env_.Controls().Script("/request_score_perms_t1.php",
                           services::ScriptedReply::Of(200, "<lmr><result>1</result><left>5</left></lmr>"));
    MktStepRecord rights;
    rights.step = 1;
    engine_.SetModuleStep(0, &rights);
    engine_.OnLoginStateChanged(1, 0);  // replays step 1 on the worker: a rights request
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return page.calls.load() >= 1; }));
    engine_.SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(&page));
    EXPECT_EQ(env_.Controls().Hits("/request_score_perms_t1.php"), 1);
}

TEST_F(MarketMgrTest, UserChangeLoadsOnlyThatUsersPendingReports) {
    struct Recorder : TestEngine {
        std::vector<std::pair<int, int>> reported;
        std::atomic<int> changes{0};
        void ReportResults(int mid, int module) override { reported.emplace_back(mid, module); }
        void OnUserChanged(int userId) override {
            TMarketMgr::OnUserChanged(userId);
            changes++;
        }
    } engine;
    TMktDB db;
    ASSERT_EQ(db.Open(7), 0);
    db.SaveRecordRemarks(100, 1, 0);  // user 7: pending, trade module
    ASSERT_EQ(db.Open(8), 0);
    db.SaveRecordRemarks(200, 0, 0);  // user 8: pending
    db.Close();
    engine.TSetInt("userid", 7);
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine.changes.load() == 1; }));
    EXPECT_EQ(engine.reported, (std::vector<std::pair<int, int>>{{100, 1}}));
}

TEST_F(MarketMgrTest, DestroyingTheEngineWithRequestsInFlightDeliversNothingLater) {
    services::ScriptedReply slow = services::ScriptedReply::Of(200, "1");
    slow.delayBeforeHeadersMs = 200;
    env_.Controls().Script("/request_marketing_mbstatus.php", slow);
    std::vector<testing::RecordedEvent> seen;
    {
        TestEngine engine;
        EventRecorder page(engine);
        for (int i = 0; i < 5; ++i) engine.SendRequest(catalogue::WeiboStatus(engine.SessionId(), i + 1));
        engine.PostToWorker(TM_MKT_USERCHANGED, 3, 0);
        EXPECT_EQ(engine.RequestsInFlight(), 5);
        // The service holds its answers 200 ms: the engine goes while they are on their way.
        ASSERT_TRUE(
            services::testing::WaitUntil([&] { return env_.Controls().Hits("/request_marketing_mbstatus.php") >= 1; }));
        seen = page.Events();
    }
    // The answers arrive for no one: nothing may touch the destroyed engine.
    for (int i = 0; i < 20; ++i) corekit::testing::ScopedRuntime::Pump();
    EXPECT_TRUE(seen.empty());
}

// A page's request for a result's sites still queued when the engine goes: nothing of it is left
// behind (the sanitized run reports what the worker never freed when the process ends).
TEST_F(MarketMgrTest, ARequestStillQueuedWhenTheEngineGoesLeavesNothingBehind) {
    constexpr UINT kFiller = 3001;
    {
        TestEngine engine;
        std::atomic<bool> holding{false};
        // The worker is held in a message until the engine stops taking messages: what was queued
        // behind it is never handled.
        engine.onTestMessage = [&] {
            holding = true;
            while (engine.PostToWorker(kFiller, 0, 0)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        };
        ASSERT_TRUE(engine.PostToWorker(kTestNotify, 0, 0));
        ASSERT_TRUE(services::testing::WaitUntil([&] { return holding.load(); }));
        EXPECT_EQ(engine.RequestResultUrls(70001, -1, 0, 0), 0);
    }
}

}  // namespace
}  // namespace promodesk
