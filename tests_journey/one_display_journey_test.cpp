// Two users' clients on one X display, as two programs share a desktop: a click on a window of
// either client gives that client the keyboard, whichever had it before.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/desktop.h"
#include "tests_journey/journey_client.h"

namespace journey {
namespace {

class OneDisplayJourney : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* why = platform::ui::testing::ScreenTestUnavailable()) GTEST_SKIP() << why;
        ASSERT_TRUE(services.Started());
        ASSERT_TRUE(x.Connected());
    }

    // A client on the journey's display, signed in by typing.
    std::unique_ptr<JourneyClient> SignedIn(const char* account) {
        auto c = std::make_unique<JourneyClient>(services.server(), std::vector<int>{});
        if (!c->Running() || !c->SignIn(x, account, "demo1234")) return nullptr;
        return c;
    }

    // A point of `r` where the display shows the X window `of` (nothing covers it there), on
    // the line `y`; nullopt when none does.
    std::optional<int> Uncovered(const ScreenRect& r, int y, unsigned long of) {
        for (int px = r.left + 8; px < r.right - 8; px += 8)
            if (desktop.WindowAt(px, y) == of) return px;
        return std::nullopt;
    }

    // The window dragged by its caption by (dx, dy); the window at its new place once the client
    // and the display show it there.
    std::optional<TopWindow> MoveBy(JourneyClient& c, const TopWindow& w, int dx, int dy) {
        const ScreenRect r = w.rect;
        if (!x.Drag(r.left + 60, r.top + 10, r.left + 60 + dx, r.top + 10 + dy)) return std::nullopt;
        std::optional<TopWindow> moved;
        Until([&] {
            for (const TopWindow& now : c.Windows())
                if (now.hwnd == w.hwnd && now.rect.left == r.left + dx && now.rect.top == r.top + dy) moved = now;
            return moved && x.TopLevelAt(moved->rect.CentreX(), moved->rect.CentreY()).left == moved->rect.left;
        });
        return moved;
    }

    static std::string Layout(JourneyClient& c) {
        std::string out;
        for (const TopWindow& w : c.Windows())
            out += " '" + w.title + "' " + std::to_string(w.rect.left) + "," + std::to_string(w.rect.top) + "-" +
                   std::to_string(w.rect.right) + "," + std::to_string(w.rect.bottom) + ";";
        return out;
    }

    services::testing::ScopedServices services;
    platform::testing::XInput x;
    Desktop desktop;
};

TEST_F(OneDisplayJourney, AClickGivesEitherClientsChatTheKeyboard) {
    auto a = SignedIn("zhangwei");
    ASSERT_TRUE(a) << "zhangwei's client did not sign in";
    const auto opened = OpenChat(*a, x, "李娜(10002)");
    ASSERT_TRUE(opened) << "zhangwei's chat did not open";
    // He keeps his chat at the screen's left edge, dragged there by its caption; her windows,
    // opened later, then leave a strip of it in sight.
    const auto chatA = MoveBy(*a, *opened, 10 - opened->rect.left, 0);
    ASSERT_TRUE(chatA) << "zhangwei's chat did not move";
    const unsigned long xChatA = desktop.WindowAt(chatA->rect.CentreX(), chatA->rect.CentreY());

    auto b = SignedIn("lina");
    ASSERT_TRUE(b) << "lina's client did not sign in";
    const auto chatB = OpenChat(*b, x, "张伟(10001)");
    ASSERT_TRUE(chatB) << "lina's chat did not open";
    const unsigned long xChatB = desktop.WindowAt(chatB->rect.CentreX(), chatB->rect.CentreY());
    const auto partsA = PartsOf(*a, *chatA);
    const auto partsB = PartsOf(*b, *chatB);
    ASSERT_TRUE(partsA && partsB);

    // Each click on a chat's input, where it shows, gives that chat the display's keyboard; what
    // is typed there arrives in that input only.
    struct Turn {
        JourneyClient& client;
        const ChatParts& parts;
        unsigned long xChat;
        const char* typed;
        const char* who;
    };
    std::string inA, inB;
    int visit = 0;
    for (const Turn& turn : {Turn{*b, *partsB, xChatB, "乙一", "lina"}, Turn{*a, *partsA, xChatA, "甲一", "zhangwei"},
                             Turn{*b, *partsB, xChatB, "乙二", "lina"}, Turn{*a, *partsA, xChatA, "甲二", "zhangwei"}}) {
        const ScreenRect& in = turn.parts.input.rect;
        // A chat clicked again soon at the same spot would take a double click (selecting a word).
        const int y = in.CentreY() + (visit++ < 2 ? -10 : 10);
        const auto px = Uncovered(in, y, turn.xChat);
        ASSERT_TRUE(px) << turn.who << "'s input shows nowhere: " << in.left << "," << in.top << "-" << in.right << ","
                        << in.bottom << "; his windows" << Layout(*a) << " hers" << Layout(*b);
        ASSERT_TRUE(x.Click(*px, y));
        ASSERT_TRUE(Until([&] { return x.KeyboardFocus() == turn.xChat; }))
            << "the click on " << turn.who << "'s chat did not give it the keyboard";
        ASSERT_TRUE(Until([&] { return turn.client.FocusNow().hwnd == turn.parts.input.hwnd; }));
        ASSERT_TRUE(x.TypeToFocus(turn.typed));
        // Where the click put the caret: only the chat clicked gains the text.
        (&turn.client == a.get() ? inA : inB) += turn.typed;
        EXPECT_TRUE(Until([&] {
            const std::string nowA = a->Text(partsA->input.hwnd), nowB = b->Text(partsB->input.hwnd);
            const std::string& clicked = &turn.client == a.get() ? nowA : nowB;
            return nowA.size() == inA.size() && nowB.size() == inB.size() &&
                   clicked.find(turn.typed) != std::string::npos;
        })) << turn.typed << " typed after the click on " << turn.who << "'s chat; zhangwei's input: "
            << a->Text(partsA->input.hwnd) << ", lina's: " << b->Text(partsB->input.hwnd);
        // Raised too: the chat clicked shows whole.
        EXPECT_TRUE(Until([&] {
            const ScreenRect& r = (&turn.client == a.get() ? chatA : chatB)->rect;
            return desktop.WindowAt(r.CentreX(), r.CentreY()) == turn.xChat;
        })) << turn.who << "'s chat was not raised";
    }
}

}  // namespace
}  // namespace journey
