// The display goes away under a signed-in client (its X server killed): nobody can see or answer
// its windows, so it ends its session as a quit does without asking, signs out (its friends no
// longer see it online) and ends, instead of staying online for ever. What a quit keeps of the
// user's chats is kept then too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "outside/services/im_server.h"
#include "outside/services/leave_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/second_display.h"

namespace journey {
namespace {

constexpr int kZhangwei = 10001, kLina = 10002;

// zhangwei signed in on a display of the journey's own, which the journey then kills.
class DisplayLostJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_TRUE(ForgetLeaveMessages(services.server()));
        ASSERT_FALSE(screen.Name().empty()) << "no virtual display of its own";
        x = std::make_unique<platform::testing::XInput>(screen.Name());
        ASSERT_TRUE(x->Connected());
        client = std::make_unique<JourneyClient>(services.server(), std::vector<int>{}, screen.Name());
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(client->SignIn(*x, "zhangwei", "demo1234"));
        ASSERT_TRUE(Until([&] { return services.server().Im().IsOnline(kZhangwei); }));
    }

    // The display's X server killed; true once it has ended.
    bool KillDisplay() {
        // The test's own connection goes first: Xlib would end this process with the server.
        x.reset();
        return screen.Kill();
    }
    // True once the client has ended.
    bool ClientEnds() {
        return Until(
            [&] {
                client->Windows();
                return !client->Running();
            },
            10000);
    }

    services::testing::ScopedServices services;
    SecondDisplay screen;
    std::unique_ptr<platform::testing::XInput> x;
    std::unique_ptr<JourneyClient> client;
};

TEST_F(DisplayLostJourney, ASignedInClientWhoseDisplayDiesSignsOutAndEnds) {
    ASSERT_TRUE(KillDisplay());
    EXPECT_TRUE(Until([&] { return !services.server().Im().IsOnline(kZhangwei); }, 10000))
        << "the client stayed signed in without a display";
    EXPECT_TRUE(ClientEnds()) << "the client did not end without its display";
}

// zhangwei's text for lina, who is away with ten texts of his already waiting, comes back into
// the input box; the display dies before he sends it again. The history keeps it, as it keeps a
// text the end finds still held, where it went with the window.
TEST_F(DisplayLostJourney, ATextThatCameBackIntoTheInputIsKeptInTheHistoryWhenTheDisplayDies) {
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(services::SeedLeaveMessage(services.server(), kZhangwei, kLina, "2026-12-14 09:30:00", "left.txt",
                                               "left before"));
    }
    const auto chat = OpenChat(*client, *x, "李娜(10002)");
    ASSERT_TRUE(chat) << "the chat with lina did not open";
    const auto parts = PartsOf(*client, *chat);
    ASSERT_TRUE(parts);
    const std::string text = "came back before the display died";
    ASSERT_TRUE(x->Click(parts->input.rect.CentreX(), parts->input.rect.CentreY()));
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == parts->input.hwnd; }));
    ASSERT_TRUE(x->Type(text));
    ASSERT_TRUE(Until([&] { return client->Text(parts->input.hwnd) == text; })) << client->Text(parts->input.hwnd);
    ASSERT_TRUE(x->Click(parts->send.CentreX(), parts->send.CentreY()));
    const std::string full = "你给(10002)的留言已经达到了10条，不能再留言。";
    ASSERT_TRUE(Until([&] { return client->Text(parts->view.hwnd).find(full) != std::string::npos; }))
        << client->Text(parts->view.hwnd);
    ASSERT_TRUE(Until([&] { return client->Text(parts->input.hwnd) == text; })) << client->Text(parts->input.hwnd);

    ASSERT_TRUE(KillDisplay());
    ASSERT_TRUE(ClientEnds()) << "the client did not end without its display";
    EXPECT_EQ(StoredTexts(client->Folder(), text), 1) << "the text that came back is not in the history";
}

}  // namespace
}  // namespace journey
