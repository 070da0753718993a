// Test fixture parts for the marketing engine: the UI loop, the local services with the
// configuration pointed at them, and a page that records every event it receives.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "promodesk/engine/engine_variants.h"
#include "promodesk/engine/market_mgr.h"

namespace promodesk::testing {

// One event as a page received it.
struct RecordedEvent {
    int module;
    int event;
    MKT_EVENT_VALUE value;
    std::thread::id thread;
};

// A page: registers itself (its address as user data) and records what arrives.
class EventRecorder {
public:
    explicit EventRecorder(TMarketMgr& engine) : engine_(engine) {
        engine_.SetEventCallback(&EventRecorder::Callback, reinterpret_cast<LONG_PTR>(this));
    }
    ~EventRecorder() { engine_.SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this)); }

    std::vector<RecordedEvent> Events() const {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    // The events of one number, in arrival order.
    std::vector<RecordedEvent> Of(int event) const {
        std::vector<RecordedEvent> out;
        for (const auto& e : Events())
            if (e.event == event) out.push_back(e);
        return out;
    }
    // Pumps the UI loop until `count` events of that number have arrived.
    bool WaitFor(int event, size_t count = 1) const {
        return corekit::testing::ScopedRuntime::PumpUntil([&] { return Of(event).size() >= count; }, 10000);
    }

private:
    static void CALLBACK Callback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
        auto* self = reinterpret_cast<EventRecorder*>(user);
        std::lock_guard<std::mutex> guard(self->lock_);
        self->events_.push_back({module, event, value, std::this_thread::get_id()});
    }
    TMarketMgr& engine_;
    mutable std::mutex lock_;
    std::vector<RecordedEvent> events_;
};

// The UI loop, the services and a configuration whose url_* keys point at them.
class EngineEnvironment {
public:
    EngineEnvironment() {
        EXPECT_TRUE(services_.Started());
        config_.WriteSettings("<debug>0</debug>", "127.0.0.1:" + std::to_string(services_.server().HttpPort()));
        corekit::testing::ScopedConfigFolder::InitAndRefresh();
    }
    // Points the configuration at other services (a services process of the test's own, on
    // `httpPort`): the url_* keys then name that host.
    void PointAt(int httpPort) {
        // A configuration made anew: the stored values of the first services go with their cache.
        UnInitCfg();
        std::error_code ec;
        std::filesystem::remove(config_.File("syscfg.db"), ec);
        config_.WriteSettings("<debug>0</debug>", "127.0.0.1:" + std::to_string(httpPort));
        corekit::testing::ScopedConfigFolder::InitAndRefresh();
    }
    services::TestControls& Controls() { return services_.server().Controls(); }
    services::Server& Server() { return services_.server(); }
    std::string BaseUrl() const { return services_.BaseUrl(); }
    const corekit::testing::ScopedConfigFolder& Folder() const { return config_; }

private:
    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    corekit::testing::ScopedConfigFolder config_;
};

// A signed-in account of the services and the holder with its engine, as the plug-in sets them
// up after the permission answer: the user's caches loaded, the session handed over.
class SignedInEngine {
public:
    SignedInEngine(EngineEnvironment& env, int srctype, const std::string& account = "seller") : env_(env) {
        env_.Server().Im().AddAccount(account, "secret-pass");
        SignIn(account);
        Start(srctype);
    }
    // An account of other services (a services process the test runs), signed in at the IM
    // server on `imPort`.
    SignedInEngine(EngineEnvironment& env, int srctype, int imPort, const std::string& account,
                   const std::string& password)
        : env_(env), imPort_(imPort), password_(password) {
        SignIn(account);
        Start(srctype);
    }
    TMarketMgr& Engine() { return *holder_.GetManager(); }
    TMarketMgrHolder& Holder() { return holder_; }
    const std::string& Session() const { return session_; }
    // Ends the IM connection: the service forgets the session.
    void SignOut() {
        im_.reset();
        EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil(
            [&] { return env_.Server().Im().UserOfSession(session_) == 0; }, 10000));
    }
    // Signs in again and hands the engine the new session, then replays the interrupted steps.
    void SignInAgain(const std::string& account = "seller") {
        SignIn(account);
        Engine().TSetInt("sessionidinvalid", 0);
        holder_.OnPropertyChange("sessionid", session_.c_str());
        Engine().PostToWorker(TM_MKT_SESSIONRESTORED, 1, 0);
    }

private:
    void Start(int srctype) {
        holder_.CreateManager(srctype);
        holder_.OnPropertyChangeInt("userid", 7);
        holder_.OnPropertyChange("sessionid", session_.c_str());
        // Until the user's caches are loaded, a record stored now would be replaced by the load.
        EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return Engine().LoadedUser() == 7; }, 10000));
    }
    void SignIn(const std::string& account) {
        im_ = std::make_unique<services::testing::FrameClient>(imPort_ ? imPort_ : env_.Server().ImPort());
        session_ = im_->SignIn(account, password_).Text("session");
        EXPECT_FALSE(session_.empty());
    }
    EngineEnvironment& env_;
    int imPort_ = 0;  // 0: the environment's own services
    std::string password_ = "secret-pass";
    std::unique_ptr<services::testing::FrameClient> im_;
    std::string session_;
    TMarketMgrHolder holder_;
};

}  // namespace promodesk::testing
