// Test fixture parts for the marketing engine: the UI loop, the local services with the
// configuration pointed at them, and a page that records every event it receives.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/testing/config_fixture.h"
#include "corekit/testing/runtime_fixture.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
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
    services::TestControls& Controls() { return services_.server().Controls(); }
    services::Server& Server() { return services_.server(); }
    std::string BaseUrl() const { return services_.BaseUrl(); }
    const corekit::testing::ScopedConfigFolder& Folder() const { return config_; }

private:
    corekit::testing::ScopedRuntime runtime_;
    services::testing::ScopedServices services_;
    corekit::testing::ScopedConfigFolder config_;
};

}  // namespace promodesk::testing
