// A user on a small screen (1024x600, a netbook's): every window the client opens comes up with
// its title band on the screen, where its caption and its buttons can be reached; one taller than
// the screen (the main window, 960x640) opens at the screen's top edge, and the user can still
// drag it by its caption. The main window and the marketing window, taller than the screen, fit
// its height, their bottom bars on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/second_display.h"

namespace journey {
namespace {

constexpr int kSmallWidth = 1024, kSmallHeight = 600;
constexpr int kMicroBlog = 30002;  // the quick-start item that opens the marketing window

std::string Describe(const TopWindow& w) {
    const ScreenRect& r = w.rect;
    return "'" + w.title + "' at " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) +
           "," + std::to_string(r.bottom);
}

// Inside the screen, or at its left (top) edge where the window is wider (taller) than it.
::testing::AssertionResult FitsTheScreen(const TopWindow& w) {
    const ScreenRect& r = w.rect;
    const int width = r.right - r.left, height = r.bottom - r.top;
    const bool across = width >= kSmallWidth ? r.left == 0 : r.left >= 0 && r.right <= kSmallWidth;
    const bool down = height >= kSmallHeight ? r.top == 0 : r.top >= 0 && r.bottom <= kSmallHeight;
    if (across && down) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Describe(w) << " does not fit the " << kSmallWidth << "x" << kSmallHeight
                                         << " screen";
}

class SmallScreenJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_FALSE(screen.Name().empty()) << "the small screen did not start";
        x = std::make_unique<platform::testing::XInput>(screen.Name());
        ASSERT_TRUE(x->Connected());
        client = std::make_unique<JourneyClient>(services.server(), std::vector<int>{kMicroBlog}, screen.Name());
        ASSERT_TRUE(client->Running()) << "LMR did not start with its probe";
    }
    void TearDown() override { client.reset(); }

    services::testing::ScopedServices services;
    SecondDisplay screen{kSmallWidth, kSmallHeight};
    std::unique_ptr<platform::testing::XInput> x;
    std::unique_ptr<JourneyClient> client;
};

TEST_F(SmallScreenJourney, WindowsOpenWithTheirTitleBandsOnTheScreen) {
    const auto login = client->SignInWindow(*x);
    ASSERT_TRUE(login);
    EXPECT_TRUE(FitsTheScreen(*login));
    ASSERT_TRUE(client->SignIn(*x, "zhangwei", "demo1234"));
    const auto main = client->WaitWindow("Lumora");
    const auto list = client->WaitWindow("企业通讯");
    ASSERT_TRUE(main && list);
    EXPECT_TRUE(FitsTheScreen(*main));
    EXPECT_TRUE(FitsTheScreen(*list));
    // What the display shows there is the window's own title band (its close button among it).
    EXPECT_EQ(x->TopLevelAt(main->rect.right - 20, main->rect.top + 10).top, main->rect.top)
        << "the main window's close button is not on the screen: " << Describe(*main);

    // A window the buddy list opens fits too.
    std::optional<ScreenRect> find;
    ASSERT_TRUE(Until([&] {
        const ScreenRect top = x->TopLevelAt(list->rect.CentreX(), list->rect.CentreY());
        if (top.left != list->rect.left || top.top != list->rect.top) return false;
        for (const Ctrl& c : client->TreeOf(list->hwnd).ctrls)
            if (c.text.find("查找联系人") != std::string::npos && c.rect.top >= 0 && c.rect.bottom <= kSmallHeight)
                find = c.rect;
        return find.has_value();
    })) << "the buddy list shows no 查找联系人 on the screen: " << Describe(*list);
    std::vector<uintptr_t> before;
    for (const TopWindow& w : client->Windows()) before.push_back(w.hwnd);
    ASSERT_TRUE(x->Click(find->CentreX(), find->CentreY()));
    std::optional<TopWindow> opened;
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (std::find(before.begin(), before.end(), w.hwnd) == before.end() && !w.title.empty()) opened = w;
        return opened.has_value();
    })) << "查找联系人 did not open";
    EXPECT_TRUE(FitsTheScreen(*opened));

    // The main window, taller than the screen, is dragged by its caption from the screen's top
    // edge; it stays where it was dropped.
    const auto now = client->WaitWindow("Lumora");
    ASSERT_TRUE(now);
    const auto moved = MoveBy(*client, *x, *now, 30, 20);
    ASSERT_TRUE(moved) << "the main window did not move by its caption from " << Describe(*now);
}

// Each window's bar at its bottom is on the screen, where the display shows it as that window's
// and the user clicks it; the window's bottom edge (the status line beside the quick-start bar,
// the band under the lower bar) is on the screen too.
TEST_F(SmallScreenJourney, TheBottomBarsOfWindowsTallerThanTheScreenAreOnIt) {
    ASSERT_TRUE(client->SignInWindow(*x));
    ASSERT_TRUE(client->SignIn(*x, "zhangwei", "demo1234"));
    const auto quickStart = [&](const TopWindow& w) -> std::optional<ScreenRect> {
        const Tree tree = client->TreeOf(w.hwnd);
        if (const Ctrl* item = tree.CtrlWithTips("quickstart " + std::to_string(kMicroBlog))) return item->rect;
        return std::nullopt;
    };
    struct Case {
        const char* title;
        const char* bar;
        // What the user does to open the window, with the windows before it open.
        std::function<void()> open;
        std::function<std::optional<ScreenRect>(const TopWindow&)> find;
    };
    const Case cases[] = {
        {"Lumora", "the quick-start bar", [] {}, quickStart},
        {"LumoraV6全网营销系统", "the lower bar",
         [&] {
             const auto main = client->WaitWindow("Lumora");
             ASSERT_TRUE(main);
             const auto item = quickStart(*main);
             ASSERT_TRUE(item);
             ASSERT_TRUE(x->Click(item->CentreX(), item->CentreY()));
         },
         [&](const TopWindow& w) -> std::optional<ScreenRect> {
             // The bar of applications, 660 wide, 110 from the window's left.
             for (const Node& n : client->TreeOf(w.hwnd).windows)
                 if (n.parent == w.hwnd && n.rect.left - w.rect.left == 110 && n.rect.right - n.rect.left == 660)
                     return n.rect;
             return std::nullopt;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_NO_FATAL_FAILURE(c.open());
        const auto w = client->WaitWindow(c.title);
        ASSERT_TRUE(w);
        std::optional<ScreenRect> bar;
        EXPECT_TRUE(Until([&] {
            bar = c.find(*w);
            if (!bar || bar->top < 0 || bar->bottom > kSmallHeight) return false;
            const ScreenRect shown = x->TopLevelAt(bar->CentreX(), bar->CentreY());
            return shown.left == w->rect.left && shown.top == w->rect.top;
        })) << c.bar << " is not on the screen: " << Describe(*w)
            << (bar ? ", the bar at " + std::to_string(bar->top) + "-" + std::to_string(bar->bottom) : ", no bar");
        EXPECT_LE(w->rect.bottom, kSmallHeight) << "the window's bottom is below the screen: " << Describe(*w);
    }
}

}  // namespace
}  // namespace journey
