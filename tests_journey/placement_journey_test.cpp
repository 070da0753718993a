// Journey 3: the windows a user opens from the buddy list and the main window (find contacts,
// the message history, the mail manager and, from it, the composer) open on the screen, not in
// its top-left corner and not past its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/desktop.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

class PlacementJourney : public OneClientJourney {
protected:
    void SetUp() override { StartClient(); }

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
        return ClickAndWaitForNewWindow(*at, window->rect);
    }

    // A click on the part of `at` that no other window of the client covers (the windows
    // opened before, with their shadows, may cover some of it, and a user clicks what is seen);
    // the titled top-level window the click opened, once it shows.
    std::optional<TopWindow> ClickAndWaitForNewWindow(const ScreenRect& at, const ScreenRect& in) {
        const std::vector<TopWindow> shown = client->Windows();
        // The probe lists the windows top first: those before `in` are above it.
        auto seen = [&](int px, int py) {
            for (const TopWindow& w : shown) {
                const ScreenRect& r = w.rect;
                if (r.left == in.left && r.top == in.top && r.right == in.right && r.bottom == in.bottom) break;
                if (r.left <= px && px < r.right && r.top <= py && py < r.bottom) return false;
            }
            const ScreenRect top = x.TopLevelAt(px, py);
            return top.left == in.left && top.top == in.top && top.right == in.right && top.bottom == in.bottom;
        };
        std::optional<int> seenX;
        const int y = at.CentreY();
        for (int dx = 0; !seenX && dx <= (at.right - at.left) / 2; dx += 2)
            for (int px : {at.CentreX() - dx, at.CentreX() + dx})
                if (!seenX && seen(px, y)) seenX = px;
        if (!seenX) return std::nullopt;
        return ClickForWindow(*seenX, y);
    }

    Desktop desktop;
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
    if (desktop.WindowManagerRuns()) {
        // The buddy list's own "—" (left of its maximise and close buttons in its title band),
        // then the task bar's restore.
        const auto list = client->WaitWindow("企业通讯");
        ASSERT_TRUE(list);
        // Drawn: the title band's blue over most of the band (its buttons' white signs and the
        // title aside), where the server's blank of a window not yet drawn is black.
        const auto titleBand = [](const std::vector<uint32_t>& px) {
            const long blue = std::count_if(px.begin(), px.end(), [](uint32_t p) {
                const int red = (p >> 16) & 0xFF, blue = p & 0xFF;
                return blue > 0xB0 && blue > red + 0x60;
            });
            return blue * 2 > static_cast<long>(px.size());
        };
        EXPECT_TRUE(MinimiseAndRestore(*client, desktop, x, list->hwnd, list->rect.right - 64, list->rect.top + 10,
                                       titleBand))
            << "the buddy list";
    }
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
    EXPECT_TRUE(OnScreen(ClickAndWaitForNewWindow(*write, mail->rect), "the composer"));
    EXPECT_TRUE(OnlyOpenedWindowsShow(*client, desktop));
    if (desktop.WindowManagerRuns()) {
        // What a task bar or window switcher offers of them is what a user can see and use: no
        // shadow or other helper without a title.
        for (const Desktop::Offered& o : desktop.TaskList())
            EXPECT_FALSE(o.title.empty()) << "an untitled window is offered in the window list: " << o.rect.left << ","
                                          << o.rect.top << " " << o.rect.right - o.rect.left << "x"
                                          << o.rect.bottom - o.rect.top;
    }
}

}  // namespace
}  // namespace journey
