// A journey of one client on the default display: its services, its X input and the client.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"

namespace journey {

class OneClientJourney : public ::testing::Test {
protected:
    // Starts the client with the quick-start bar's `quickStart` modules and, unless `account` is
    // null, signs that account in. The caller's SetUp returns when this skipped or failed.
    void StartClient(std::vector<int> quickStart = {}, const char* account = "zhangwei") {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_TRUE(x.Connected());
        client = std::make_unique<JourneyClient>(services.server(), std::move(quickStart));
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
        if (account) {
            ASSERT_TRUE(client->SignIn(x, account, "demo1234"));
        }
    }
    bool Started() const { return !IsSkipped() && !HasFatalFailure(); }
    // The client ends before anything a derived journey holds (a window manager, say).
    void TearDown() override { client.reset(); }

    services::testing::ScopedServices services;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
};

}  // namespace journey
