// Journey 4: a lost connection as a chat-only user meets it (the marketing pages never opened):
// the services stop, the buddy list's own status shows offline, the client offers the way back
// in once; the services come back, the user takes that way, signs in again by typing and is back
// with the status online.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"

namespace journey {
namespace {

class ReloginJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        services = std::make_unique<services::testing::ScopedServices>();
        ASSERT_TRUE(services->Started());
        ASSERT_TRUE(x.Connected());
        client = std::make_unique<JourneyClient>(services->server(), std::vector<int>{});
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
    }

    // The services stop, keeping the ports they had, and later start again on them.
    void StopServices() {
        const services::Server& s = services->server();
        ports.httpPort = s.HttpPort();
        ports.uploadPort = s.UploadPort();
        ports.imPort = s.ImPort();
        ports.relayPort = s.RelayPort();
        services.reset();
    }
    bool StartServicesAgain() {
        services = std::make_unique<services::testing::ScopedServices>(ports);
        return services->Started();
    }

    // The buddy list shows a control reading `text`.
    bool BuddyListShows(const std::string& text) {
        const auto list = client->WaitWindow("企业通讯", 1000);
        return list && client->TreeOf(list->hwnd).CtrlWithText(text) != nullptr;
    }

    // The client's windows that offer to sign in again: their OK buttons.
    std::vector<ScreenRect> Offers() {
        std::vector<ScreenRect> oks;
        for (const TopWindow& w : client->Windows()) {
            const Tree tree = client->TreeOf(w.hwnd);
            bool offer = false;
            for (const Ctrl& c : tree.ctrls) offer = offer || c.text.find("重新登录") != std::string::npos;
            const Ctrl* ok = tree.CtrlWithText("确定");
            if (offer && ok) oks.push_back(ok->rect);
        }
        return oks;
    }

    std::unique_ptr<services::testing::ScopedServices> services;
    services::ServerOptions ports;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
};

TEST_F(ReloginJourney, AChatOnlyClientShowsItselfOfflineAndIsOfferedTheWayBackOnce) {
    ASSERT_TRUE(Until([&] { return BuddyListShows("在线"); })) << "the own status before the loss";

    StopServices();
    EXPECT_TRUE(Until([&] { return BuddyListShows("离线") && !BuddyListShows("在线"); }))
        << "the own status still shows a state nobody can see";
    ASSERT_TRUE(Until([&] { return !Offers().empty(); })) << "no way back in is offered";

    ASSERT_TRUE(StartServicesAgain()) << "the services did not come back on their ports";
    const std::vector<ScreenRect> offers = Offers();
    ASSERT_EQ(offers.size(), 1u) << "the way back is offered more than once";
    ASSERT_TRUE(x.Click(offers.front().CentreX(), offers.front().CentreY()));

    ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234")) << "not signed in again";
    EXPECT_TRUE(Until([&] { return BuddyListShows("在线"); })) << "the own status after signing in again";
    EXPECT_TRUE(Offers().empty());
}

}  // namespace
}  // namespace journey
