// An in-process services host on free loopback ports for the length of a test, its test
// controls on.
#pragma once

#include "outside/services/server.h"
#include "platform/base/unique_fd.h"
#include "platform/net/posix_io.h"
#include "platform/testing/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace services::testing {

// Enough rounds to keep the hashing path real, few enough that starting a host stays cheap.
inline constexpr int kTestPasswordIterations = 1000;

// Options for a host a test starts itself: a cheap hashing strength, nothing else changed.
inline ServerOptions TestOptions() {
    ServerOptions options;
    options.passwordIterations = kTestPasswordIterations;
    return options;
}

class ScopedServices {
public:
    explicit ScopedServices(ServerOptions options = ServerOptions()) : server_(WithControls(std::move(options))) {
        started_ = server_.Start();
        EXPECT_TRUE(started_) << "local services did not start";
    }
    bool Started() const { return started_; }
    Server& server() { return server_; }
    std::string BaseUrl() const { return server_.BaseUrl(); }

private:
    static ServerOptions WithControls(ServerOptions options) {
        options.testControls = true;
        if (options.passwordIterations == ServerOptions().passwordIterations)
            options.passwordIterations = kTestPasswordIterations;
        return options;
    }
    Server server_;
    bool started_ = false;
};

// Holds a loopback port for its lifetime, so that a host started meanwhile cannot take it (as
// when another program took the port a state file's host had kept).
class HeldPort {
public:
    explicit HeldPort(int port) : fd_(platform::net::OpenLoopbackListener(port, 1, nullptr)) {}
    bool Held() const { return fd_.Valid(); }

private:
    platform::UniqueFd fd_;
};

using platform::testing::WaitUntil;

}  // namespace services::testing
