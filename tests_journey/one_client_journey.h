// A journey of one client on the default display: its services, its X input and the client.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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

    // The window `hwnd`'s descendant with the control id, once it shows.
    std::optional<Node> Child(uintptr_t hwnd, int id) {
        std::optional<Node> found;
        Until([&] {
            for (const Node& n : client->TreeOf(hwnd).windows)
                if (n.id == id && n.hwnd != hwnd) found = n;
            return found.has_value();
        });
        return found;
    }

    // A click on `at`; the first new titled top-level window of the client, once it shows.
    std::optional<TopWindow> ClickForWindow(int px, int py) {
        std::set<uintptr_t> before;
        for (const TopWindow& w : client->Windows()) before.insert(w.hwnd);
        if (!x.Click(px, py)) return std::nullopt;
        std::optional<TopWindow> opened;
        Until([&] {
            for (const TopWindow& w : client->Windows())
                if (!before.count(w.hwnd) && !w.title.empty()) opened = w;
            return opened.has_value();
        });
        return opened;
    }

    // The mail manager from the main window's 邮件 (the main window in `main`, its close button
    // in `close`).
    void OpenMailManager() {
        main = client->WaitWindow("Lumora");
        ASSERT_TRUE(main);
        std::optional<ScreenRect> mailTab;
        ASSERT_TRUE(Until([&] {
            for (const Ctrl& c : client->TreeOf(main->hwnd).ctrls) {
                if (c.text == "邮件") mailTab = c.rect;
                if (c.rect.right == main->rect.right && c.rect.top == main->rect.top) close = c.rect;
            }
            return mailTab && close;
        })) << "the main window shows no 邮件 or no close button";
        manager = ClickForWindow(mailTab->CentreX(), mailTab->CentreY());
        ASSERT_TRUE(manager) << "the mail manager did not open";
    }

    // The composer from the mail manager's first button (新建).
    void OpenComposerFromManager() {
        std::optional<ScreenRect> write;
        ASSERT_TRUE(Until([&] {
            for (const Ctrl& c : client->TreeOf(manager->hwnd).ctrls)
                if (c.rect.left - manager->rect.left == 13 && c.rect.top - manager->rect.top == 45) write = c.rect;
            return write.has_value();
        }));
        composer = ClickForWindow(write->CentreX(), write->CentreY());
        ASSERT_TRUE(composer) << "the composer did not open";
    }
    // The client ends before anything a derived journey holds (a window manager, say).
    void TearDown() override { client.reset(); }

    services::testing::ScopedServices services;
    platform::testing::XInput x;
    std::unique_ptr<JourneyClient> client;
    std::optional<TopWindow> main, manager, composer;
    std::optional<ScreenRect> close;
};

}  // namespace journey
