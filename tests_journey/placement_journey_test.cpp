// Journey 3: the windows a user opens from the buddy list and the main window (find contacts,
// the message history, the mail manager and, from it, the composer) open on the screen, not in
// its top-left corner and not past its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"

namespace journey {
namespace {

constexpr int kScreenWidth = 1280, kScreenHeight = 1024;  // the journeys' virtual display

class PlacementJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_TRUE(x.Connected());
        client = std::make_unique<JourneyClient>(services.server(), std::vector<int>{});
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
        ASSERT_TRUE(client->SignIn(x, "zhangwei", "demo1234"));
    }

    // The control with `text` in the window titled `title`, clicked; the top-level window that
    // the click opened, once it shows.
    std::optional<TopWindow> Open(const std::string& title, const std::string& text) {
        const auto window = client->WaitWindow(title);
        if (!window) return std::nullopt;
        std::optional<ScreenRect> at;
        Until([&] {
            const Tree tree = client->TreeOf(window->hwnd);
            if (const Ctrl* c = tree.CtrlWithText(text)) at = c->rect;
            return at.has_value();
        });
        if (!at) return std::nullopt;
        return ClickAndWaitForNewWindow(*at);
    }

    // A click at the centre of `at`; the titled top-level window it opened, once it shows.
    std::optional<TopWindow> ClickAndWaitForNewWindow(const ScreenRect& at) {
        std::set<uintptr_t> before;
        for (const TopWindow& w : client->Windows()) before.insert(w.hwnd);
        if (!x.Click(at.CentreX(), at.CentreY())) return std::nullopt;
        std::optional<TopWindow> opened;
        Until([&] {
            for (const TopWindow& w : client->Windows())
                if (!before.count(w.hwnd) && !w.title.empty()) opened = w;
            return opened.has_value();
        });
        return opened;
    }

    services::testing::ScopedServices services;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
};

// Whole on the screen, and not where a window nobody placed would stay.
::testing::AssertionResult OnScreen(const std::optional<TopWindow>& w, const char* what) {
    if (!w) return ::testing::AssertionFailure() << what << " did not open";
    const ScreenRect& r = w->rect;
    if (r.left < 0 || r.top < 0 || r.right > kScreenWidth || r.bottom > kScreenHeight)
        return ::testing::AssertionFailure() << what << " '" << w->title << "' runs off the screen: " << r.left << "," << r.top
                                             << " - " << r.right << "," << r.bottom;
    if (r.left == 0 && r.top == 0)
        return ::testing::AssertionFailure() << what << " '" << w->title << "' sits in the screen's top-left corner";
    return ::testing::AssertionSuccess();
}

TEST_F(PlacementJourney, WindowsOpenOnTheScreen) {
    EXPECT_TRUE(OnScreen(Open("企业通讯", "查找联系人"), "find contacts"));
    EXPECT_TRUE(OnScreen(Open("企业通讯", "消息记录"), "the message history"));
    const auto mail = Open("Lumora", "邮件");
    ASSERT_TRUE(OnScreen(mail, "the mail manager"));
    // The mail manager's first button, a picture without a caption at (13, 45) in the window,
    // writes a new mail.
    std::optional<ScreenRect> write;
    Until([&] {
        const Tree tree = client->TreeOf(mail->hwnd);
        for (const Ctrl& c : tree.ctrls)
            if (c.rect.left - mail->rect.left == 13 && c.rect.top - mail->rect.top == 45) write = c.rect;
        return write.has_value();
    });
    ASSERT_TRUE(write) << "the mail manager shows no new-mail button";
    EXPECT_TRUE(OnScreen(ClickAndWaitForNewWindow(*write), "the composer"));
}

}  // namespace
}  // namespace journey
