#include "outside/services/testing/services_fixture.h"

#include <httplib.h>

TEST(ServicesHost, ListensOnLoopbackAndStops) {
    services::testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    EXPECT_GT(services.server().HttpPort(), 0);
    services.server().Http().Get("/ping", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pong", "text/plain");
    });
    httplib::Client client("127.0.0.1", services.server().HttpPort());
    auto reply = client.Get("/ping");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, "pong");
    services.server().Stop();
}
