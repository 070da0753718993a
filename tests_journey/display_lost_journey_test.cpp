// The display goes away under a signed-in client (its X server killed): nobody can see or answer
// its windows, so it ends its session as a quit does without asking, signs out (its friends no
// longer see it online) and ends, instead of staying online for ever.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "outside/services/im_server.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/second_display.h"

namespace journey {
namespace {

constexpr int kZhangwei = 10001;

TEST(DisplayLostJourney, ASignedInClientWhoseDisplayDiesSignsOutAndEnds) {
    if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
    services::testing::ScopedServices services;
    ASSERT_TRUE(services.Started());
    SecondDisplay screen;
    ASSERT_FALSE(screen.Name().empty()) << "no virtual display of its own";
    auto x = std::make_unique<platform::testing::XInput>(screen.Name());
    ASSERT_TRUE(x->Connected());
    JourneyClient client(services.server(), std::vector<int>{}, screen.Name());
    ASSERT_TRUE(client.Running()) << "LMR did not start with its probe";
    ASSERT_TRUE(client.SignIn(*x, "zhangwei", "demo1234"));
    ASSERT_TRUE(Until([&] { return services.server().Im().IsOnline(kZhangwei); }));

    // The test's own connection goes first: Xlib would end this process with the server.
    x.reset();
    ASSERT_TRUE(screen.Kill());

    EXPECT_TRUE(Until([&] { return !services.server().Im().IsOnline(kZhangwei); }, 10000))
        << "the client stayed signed in without a display";
    EXPECT_TRUE(Until(
        [&] {
            client.Windows();
            return !client.Running();
        },
        10000))
        << "the client did not end without its display";
}

}  // namespace
}  // namespace journey
