// Two users' clients on one X display, as two programs share a desktop: a click on a window of
// either client gives that client the keyboard, whichever had it before; a box that needs an
// answer opens over the window it belongs to and above that client's other windows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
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
    const auto chatA = MoveBy(*a, x, *opened, 10 - opened->rect.left, 0);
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

// The box the client shows when the account signs in elsewhere needs an answer: it opens over
// the main window it belongs to, and stays above that client's windows when the user comes
// back to one of them.
TEST_F(OneDisplayJourney, TheSignedInElsewhereBoxOpensOverItsOwnerAboveItsClientsWindows) {
    auto a = SignedIn("zhangwei");
    ASSERT_TRUE(a) << "the first client did not sign in";
    // He keeps the main window and the buddy list at places of his own, dragged there by their
    // captions: the list at the screen's right edge, where the other client's windows leave a
    // strip of it in sight.
    const auto main = a->WaitWindow("Lumora");
    const auto list = a->WaitWindow("企业通讯");
    ASSERT_TRUE(main && list);
    const auto listA = MoveBy(*a, x, *list, kScreenWidth - list->rect.right, 0);
    ASSERT_TRUE(listA) << "the buddy list did not move:" << Layout(*a);
    const auto mainA = MoveBy(*a, x, *main, 10 - main->rect.left, 10 - main->rect.top);
    ASSERT_TRUE(mainA) << "the main window did not move";
    const unsigned long xMain = desktop.WindowAt(mainA->rect.CentreX(), mainA->rect.CentreY());
    const unsigned long xList = desktop.WindowAt(listA->rect.CentreX(), listA->rect.CentreY());

    // The same account signs in from another client on the same display.
    auto b = SignedIn("zhangwei");
    ASSERT_TRUE(b) << "the second client did not sign in";
    std::optional<TopWindow> box;
    ASSERT_TRUE(Until([&] {
        // The skinned box goes by its window text (the display shows its own title).
        for (const TopWindow& w : a->Windows())
            if (w.title == "__lmr_module_dialog_windows_name__")
                for (const Ctrl& c : a->TreeOf(w.hwnd).ctrls)
                    if (c.text.find("别处登录") != std::string::npos) box = w;
        return box.has_value();
    })) << "the first client did not say it was signed in elsewhere";
    const ScreenRect& m = mainA->rect;
    const ScreenRect& r = box->rect;
    EXPECT_TRUE(r.left >= m.left && r.right <= m.right && r.top >= m.top && r.bottom <= m.bottom &&
                std::abs((r.left + r.right) - (m.left + m.right)) <= 2 &&
                std::abs((r.top + r.bottom) - (m.top + m.bottom)) <= 2)
        << "the box (" << r.left << "," << r.top << "-" << r.right << "," << r.bottom
        << ") is not centred over its main window (" << m.left << "," << m.top << "-" << m.right << "," << m.bottom
        << ")";

    auto boxAt = [&](int bx, int by) {
        const ScreenRect w = desktop.RectOf(desktop.WindowAt(bx, by));
        return w.left == r.left && w.top == r.top && w.right == r.right && w.bottom == r.bottom;
    };
    // The user comes back to the first client by clicking one of its windows where it shows:
    // the main window the box waits on, then the buddy list. Either way the box comes up above
    // them for its answer.
    const ScreenRect& l = listA->rect;
    for (const auto& [window, xwin, y] : {std::tuple{m, xMain, m.top + 200}, std::tuple{l, xList, l.top + 100}}) {
        const auto px = Uncovered(window, y, xwin);
        ASSERT_TRUE(px) << "the window shows nowhere:" << Layout(*a) << " the other client's" << Layout(*b);
        // The other client's main window first comes over the box again.
        const auto other = b->WaitWindow("Lumora");
        ASSERT_TRUE(other);
        const int ox = other->rect.left + 40, oy = other->rect.bottom - 30;
        ASSERT_TRUE(x.Click(ox, oy));
        // Taken once the other client holds the keyboard (it may raise its window late).
        ASSERT_TRUE(Until([&] { return x.KeyboardFocus() == desktop.WindowAt(ox, oy) && !boxAt(r.left + 5, r.top + 5); }));
        ASSERT_TRUE(x.Click(*px, y));
        // (Looked at left of where the other client's buddy list may come up by itself.)
        EXPECT_TRUE(Until([&] { return boxAt(r.left + 5, r.top + 5) && boxAt(r.left + 100, r.bottom - 5); }))
            << "the box is not above its client's windows after a click at " << *px << "," << y << ":" << Layout(*a)
            << " the other client's" << Layout(*b) << [&] {
                   std::string o = " stack:";
                   for (const ScreenRect& w : desktop.MappedWindows())
                       o += " " + std::to_string(w.left) + "," + std::to_string(w.top) + "-" + std::to_string(w.right) +
                            "," + std::to_string(w.bottom);
                   return o;
               }();
    }
}

// The same box while the other client opens its windows over it: it stays above them, and a
// click on the first client's chat (a window the box does not disable) brings the box up with
// the keyboard, so Return answers it instead of reaching the chat behind it.
TEST_F(OneDisplayJourney, ABoxWaitingForItsAnswerStaysAboveTheNewClientAndTakesTheKeyboard) {
    auto a = SignedIn("zhangwei");
    ASSERT_TRUE(a) << "the first client did not sign in";
    const auto opened = OpenChat(*a, x, "李娜(10002)");
    ASSERT_TRUE(opened) << "zhangwei's chat did not open";
    // His chat at the screen's left edge, where the other client's windows leave it in sight.
    const auto chat = MoveBy(*a, x, *opened, 10 - opened->rect.left, 0);
    ASSERT_TRUE(chat) << "the chat did not move";
    const unsigned long xChat = desktop.WindowAt(chat->rect.CentreX(), chat->rect.CentreY());

    auto b = SignedIn("zhangwei");
    ASSERT_TRUE(b) << "the second client did not sign in";
    ASSERT_TRUE(b->WaitWindow("企业通讯")) << "the second client's buddy list did not open";
    std::optional<TopWindow> box;
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : a->Windows())
            if (w.title == "__lmr_module_dialog_windows_name__")
                for (const Ctrl& c : a->TreeOf(w.hwnd).ctrls)
                    if (c.text.find("别处登录") != std::string::npos) box = w;
        return box.has_value();
    })) << "the first client did not say it was signed in elsewhere";
    const ScreenRect r = box->rect;
    auto boxShows = [&] {
        for (const auto& [px, py] : {std::pair{r.left + 5, r.top + 5}, std::pair{r.right - 5, r.bottom - 5},
                                     std::pair{r.CentreX(), r.CentreY()}}) {
            const ScreenRect w = desktop.RectOf(desktop.WindowAt(px, py));
            if (w.left != r.left || w.top != r.top || w.right != r.right || w.bottom != r.bottom) return false;
        }
        return true;
    };
    EXPECT_TRUE(Until(boxShows)) << "the box is under the other client's windows:" << Layout(*a) << " the other client's"
                                 << Layout(*b);
    const unsigned long xBox = desktop.WindowAt(r.CentreX(), r.CentreY());

    // The other client has the keyboard now; he comes back with a click on his chat.
    // (On what the chat shows of the conversation: nothing there acts on a click.)
    const int y = chat->rect.top + 120;
    const auto px = Uncovered(chat->rect, y, xChat);
    ASSERT_TRUE(px) << "his chat shows nowhere:" << Layout(*a) << " the other client's" << Layout(*b);
    ASSERT_TRUE(x.Click(*px, y));
    EXPECT_TRUE(Until([&] { return boxShows() && x.KeyboardFocus() == xBox; }))
        << "the box did not come up with the keyboard: the X focus is on " << x.KeyboardFocus() << ", the box is "
        << xBox << ", the chat " << xChat;
    // Return, where the keyboard is, answers the box.
    ASSERT_TRUE(x.TypeToFocus("\n"));
    EXPECT_TRUE(Until([&] {
        for (const TopWindow& w : a->Windows())
            if (w.hwnd == box->hwnd) return false;
        return true;
    })) << "Return did not answer the box";
}

}  // namespace
}  // namespace journey
