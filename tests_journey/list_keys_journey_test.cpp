// The buddy list and the chat history viewer with the keyboard alone, as a user without a mouse
// meets them: Tab goes round every part of the window once, each stop shows where the focus is
// (the dotted mark the display shows), a list of friends is one stop whose rows the arrows move
// through, Enter opens what the row stands for, and Esc closes the history viewer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "outside/services/im_demo_friends.h"
#include "outside/services/im_server.h"
#include "outside/services/mail_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/chat_parts.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

// One reading of what the display shows of a window.
struct Shot {
    ScreenRect rect;
    std::vector<uint32_t> px;
    uint32_t At(int x, int y) const {
        return px[static_cast<size_t>(y - rect.top) * static_cast<size_t>(rect.right - rect.left) +
                  static_cast<size_t>(x - rect.left)];
    }
};

// The part of a control its window and the windows around it show (a list's row runs on past
// the list's edge).
ScreenRect Shown(const Tree& tree, const Ctrl& c) {
    ScreenRect r = c.rect;
    for (uintptr_t h = c.window; h;) {
        const Node* n = nullptr;
        for (const Node& w : tree.windows)
            if (w.hwnd == h) n = &w;
        if (!n) break;
        r = {std::max(r.left, n->rect.left), std::max(r.top, n->rect.top), std::min(r.right, n->rect.right),
             std::min(r.bottom, n->rect.bottom)};
        h = n->parent;
    }
    return r;
}

// Whether the dotted focus mark shows along the top edge of a control at `c`, two pixels inside
// it, where a skinned window draws it, over the part `shown` of it the windows show: a dotted line
// changes every other pixel, a plain face or a picture's edge hardly at all.
bool Marked(const Shot& s, const ScreenRect& c, const ScreenRect& shown) {
    const int y = c.top + 2;
    const int left = std::max(shown.left, s.rect.left) + 4, right = std::min(shown.right, s.rect.right) - 4;
    if (s.px.empty() || y < s.rect.top || y >= s.rect.bottom || y < shown.top || y >= shown.bottom || right - left < 8)
        return false;
    int changes = 0;
    for (int x = left + 1; x < right; ++x) changes += s.At(x, y) != s.At(x - 1, y);
    return changes * 3 >= right - left;
}

// The friend a row's caption names: "company\r\nname(10002)" -> 10002; 0 for another caption (a
// group's "电子电工(14)").
int FriendIn(const std::string& caption) {
    const auto open = caption.rfind('('), close = caption.rfind(')');
    if (caption.find('\n') == std::string::npos) return 0;
    if (open == std::string::npos || close != caption.size() - 1 || close <= open + 1) return 0;
    const std::string digits = caption.substr(open + 1, close - open - 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return std::stoi(digits);
}
// ... and by name: "李娜".
std::string NameIn(const std::string& caption) {
    const auto line = caption.rfind('\n'), open = caption.rfind('(');
    const size_t from = line == std::string::npos ? 0 : line + 1;
    return open == std::string::npos || open < from ? std::string() : caption.substr(from, open - from);
}

// Where the keyboard is in a window: the control that shows the focus mark, or the window that
// holds the focus (a box for typing, the history's text).
struct Stop {
    uintptr_t focus = 0;
    std::string cls;        // the focus window's class
    bool marked = false;    // a control shows the mark
    ScreenRect at;          // that control, the smallest one marked
    std::string text;       // its caption
    int friendId = 0;       // the friend of a row
    bool Same(const Stop& o) const {
        // A list scrolled under the mark shows the next row where the last one was.
        return focus == o.focus && marked == o.marked &&
               (!marked || (at.left == o.at.left && at.top == o.at.top && text == o.text));
    }
    std::string Describe() const {
        if (!marked) return "the window " + cls;
        return "'" + text + "' at " + std::to_string(at.left) + "," + std::to_string(at.top);
    }
};

class ListKeysJourney : public OneClientJourney {
protected:
    // The keyboard goes to `w` (as to a window that opens); the display's look of it before any
    // key, against which a control's mark is told from its own look. That look is read once the
    // display shows the window itself, painted: a window just opened over another at the same
    // place (the composer over the mail manager) shows the other's pixels until the X window
    // manager has mapped it and it has painted, and a control lying over the other's marked
    // button passed for one that looks marked by itself, for good.
    void KeysTo(const TopWindow& w) {
        window = w;
        ASSERT_TRUE(x.KeysToWindowAt(w.rect.left + 120, w.rect.top + 12));
        ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd != 0; })) << "nothing has the focus";
        std::vector<ScreenRect> last;
        bool once = false;
        ASSERT_TRUE(Until([&] {
            if (x.TitleAt(w.rect.left + 120, w.rect.top + 12) != w.title || !client->Painted(w.hwnd)) return false;
            std::vector<ScreenRect> looks;
            const Shot s{w.rect, x.Pixels(w.rect)};
            const Tree tree = client->TreeOf(w.hwnd);
            for (const Ctrl& c : tree.ctrls)
                if (Marked(s, c.rect, Shown(tree, c))) looks.push_back(c.rect);
            // The same look twice: a paint that went out meanwhile is not half read.
            const bool steady = once && looks == last;
            once = true;
            last = std::move(looks);
            return steady;
        })) << "the display does not show " << w.title << " painted on top";
        unmarked = last;
    }

    Stop Now() {
        Stop stop;
        const Focus f = client->FocusNow();
        stop.focus = f.hwnd;
        stop.cls = f.cls;
        // The display first: a mark it shows was painted with the caption the tree then gives (a
        // row scrolled into view gets its caption when first painted).
        const Shot s{window.rect, x.Pixels(window.rect)};
        const Tree tree = client->TreeOf(window.hwnd);
        long smallest = -1;
        for (const Ctrl& c : tree.ctrls) {
            // The mark is the focused window's: another window may still show the one it had.
            if (c.window != f.hwnd) continue;
            const bool plain = std::find(unmarked.begin(), unmarked.end(), c.rect) != unmarked.end();
            if (plain || !Marked(s, c.rect, Shown(tree, c))) continue;
            const long area = static_cast<long>(c.rect.right - c.rect.left) * (c.rect.bottom - c.rect.top);
            if (smallest >= 0 && area >= smallest) continue;
            smallest = area;
            stop.marked = true;
            stop.at = c.rect;
            stop.text = c.text;
            stop.friendId = FriendIn(c.text);
        }
        return stop;
    }

    // One look at where the keyboard is, true once it is steady: the window has painted what it
    // had to and the look before agrees. A mark not painted yet reads as none, and a look taken
    // between a key's handling and its paint as the stop before: either, taken for where the
    // keyboard is, put the journey a key out of step (the keyboard restored to a friend's row
    // after a chat closed read as elsewhere, so one Tab too many went past the row).
    bool Look(Stop& stop) {
        if (!client->Painted(window.hwnd)) {
            looked.reset();
            return false;
        }
        stop = Now();
        const bool steady = looked && looked->Same(stop);
        looked = stop;
        return steady;
    }
    // Where the keyboard is once the look is steady (as it is after the bound, else).
    Stop Settled() {
        Stop stop;
        looked.reset();
        if (!Until([&] { return Look(stop); }, 5000)) stop = Now();
        return stop;
    }

    // The key pressed; where the keyboard is once it has moved from `from` and the window shows
    // it (a skinned window holding the focus itself draws the mark once it has painted). A stop
    // that never shows its mark is given as it is; none when the keyboard did not move.
    std::optional<Stop> Press(const char* key, const Stop& from) {
        if (!x.Press(key)) return std::nullopt;
        Stop stop;
        looked.reset();
        if (Until([&] { return Look(stop) && !stop.Same(from) && (stop.marked || !Skinned(stop)); }, 5000))
            return stop;
        stop = Now();
        if (stop.Same(from)) return std::nullopt;
        return stop;
    }
    // The focus is on a window that marks its control itself (a dialog's class), not a box.
    static bool Skinned(const Stop& s) { return s.cls == "#32770"; }
    static bool Typing(const Stop& s) { return !s.marked && (s.cls == "EDIT" || s.cls == "Edit"); }

    // Tab pressed until the keyboard is back where the round began: each stop once.
    std::vector<Stop> TabRound(int most = 40) {
        std::vector<Stop> round;
        Stop at = Settled();
        for (int i = 0; i < most; ++i) {
            const auto next = Press("Tab", at);
            if (!next) {
                ADD_FAILURE() << "Tab " << i + 1 << " left the keyboard at " << at.Describe();
                break;
            }
            at = *next;
            if (!round.empty() && at.Same(round.front())) return round;
            round.push_back(at);
        }
        ADD_FAILURE() << "Tab did not come round in " << most << " presses";
        return round;
    }

    // Tab until a friend's row shows the mark.
    std::optional<Stop> TabToRow() {
        Stop at = Settled();
        for (int i = 0; i < 40 && at.friendId == 0; ++i) {
            const auto next = Press("Tab", at);
            if (!next) return std::nullopt;
            at = *next;
        }
        if (at.friendId == 0) return std::nullopt;
        return at;
    }

    // Tab until `reached` says the keyboard is there.
    std::optional<Stop> TabTo(const std::function<bool(const Stop&)>& reached) {
        Stop at = Settled();
        for (int i = 0; i < 40 && !reached(at); ++i) {
            const auto next = Press("Tab", at);
            if (!next) return std::nullopt;
            at = *next;
        }
        if (!reached(at)) return std::nullopt;
        return at;
    }

    TopWindow window;
    std::vector<ScreenRect> unmarked;  // controls whose own look passes for the mark
    std::optional<Stop> looked;        // the look before, while looks are taken until one is steady
};

// 企业通讯, zhangwei's buddy list with a circle of friends longer than it shows.
class BuddyListKeysJourney : public ListKeysJourney {
protected:
    void SetUp() override {
        services::AddDemoFriendCircle(services.server().Im().Store());
        StartClient();
        if (!Started()) return;
        const auto shown = client->WaitWindow("企业通讯");
        ASSERT_TRUE(shown);
        // Once the rows show.
        ASSERT_TRUE(Until([&] {
            for (const Ctrl& c : client->TreeOf(shown->hwnd).ctrls)
                if (FriendIn(c.text)) return true;
            return false;
        })) << "the buddy list shows no friend";
        KeysTo(*shown);
    }
};

TEST_F(BuddyListKeysJourney, TabReachesEveryPartOnceWithItsMarkAndEnterOpensTheRowsChat) {
    const std::vector<Stop> round = TabRound();
    ASSERT_FALSE(round.empty());
    int rows = 0;
    bool searchBox = false, group = false, history = false, find = false;
    std::string walked;
    for (const Stop& s : round) {
        walked += " -> " + s.Describe();
        rows += s.friendId != 0;
        searchBox = searchBox || Typing(s);
        group = group || s.text.rfind("我的好友", 0) == 0;
        history = history || s.text == "消息记录";
        find = find || s.text == "查找联系人";
        // Every stop shows where the keyboard is: a mark, or the caret of the box it opened.
        EXPECT_TRUE(s.marked || Typing(s)) << s.Describe() << " shows no focus mark";
    }
    EXPECT_EQ(rows, 1) << "the friends' rows are not one stop:" << walked;
    EXPECT_TRUE(searchBox) << "Tab never reached the search box:" << walked;
    EXPECT_TRUE(group) << "Tab never reached the group 我的好友:" << walked;
    EXPECT_TRUE(history) << "Tab never reached 消息记录:" << walked;
    EXPECT_TRUE(find) << "Tab never reached 查找联系人:" << walked;

    // On the list: Down moves the mark from friend to friend, past the rows the list first
    // showed (the list follows the mark), and Up back.
    auto row = TabToRow();
    ASSERT_TRUE(row) << "Tab never reached a friend's row";
    std::vector<int> met{row->friendId};
    for (int down = 0; down < 14; ++down) {
        const auto next = Press("Down", *row);
        ASSERT_TRUE(next && next->friendId) << "Down " << down + 1 << " left the mark on " << row->Describe() << " for "
                                            << (next ? next->Describe() : "nowhere");
        EXPECT_EQ(std::count(met.begin(), met.end(), next->friendId), 0) << "Down came back to " << next->Describe();
        met.push_back(next->friendId);
        row = next;
    }
    const auto up = Press("Up", *row);
    ASSERT_TRUE(up && up->friendId);
    EXPECT_EQ(up->friendId, met[met.size() - 2]) << "Up did not go back one friend";

    // Enter opens the chat with the friend the mark is on.
    const std::string name = NameIn(up->text);
    ASSERT_FALSE(name.empty()) << up->text;
    ASSERT_TRUE(x.Press("Return"));
    EXPECT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd != window.hwnd && w.title.find(name) != std::string::npos) return true;
        return false;
    })) << "Enter on " << up->Describe() << " opened no chat with " << name;
}

// A chat closed by its Alt shortcut leaves no Alt held: Tab and Enter work in the buddy list
// again, as before the chat opened.
TEST_F(BuddyListKeysJourney, AChatClosedWithAltCLeavesTabAndEnterWorking) {
    auto keysIn = [&](uintptr_t top) {
        const Focus f = client->FocusNow();
        for (const Node& n : client->TreeOf(top).windows)
            if (n.hwnd == f.hwnd) return true;
        return false;
    };
    // The chat opens as a keyboard user opens it, and takes the keyboard.
    auto openChat = [&]() -> std::optional<TopWindow> {
        const auto row = TabToRow();
        if (!row) return std::nullopt;
        const std::string name = NameIn(row->text);
        if (name.empty() || !x.Press("Return")) return std::nullopt;
        std::optional<TopWindow> chat;
        Until([&] {
            for (const TopWindow& w : client->Windows())
                if (w.hwnd != window.hwnd && w.title.find(name) != std::string::npos) chat = w;
            return chat && keysIn(chat->hwnd);
        });
        return chat;
    };
    const auto chat = openChat();
    ASSERT_TRUE(chat) << "Tab and Enter on a friend's row opened no chat with the keyboard in it";
    ASSERT_TRUE(x.KeysToWindowAt(chat->rect.CentreX(), chat->rect.CentreY()));
    ASSERT_TRUE(x.Press("alt+c"));
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd == chat->hwnd) return false;
        return true;
    })) << "Alt+C did not close the chat";

    // Back in the buddy list (its band clicked, as a user gives it the keyboard).
    ASSERT_TRUE(x.Click(window.rect.left + 120, window.rect.top + 12));
    ASSERT_TRUE(Until([&] { return keysIn(window.hwnd); })) << "the buddy list has not the keyboard";
    EXPECT_TRUE(openChat()) << "after Alt+C, Tab and Enter no longer open a chat from the buddy list";
}

// The marketing window by keys alone: opened from the main window's panel, its start page's
// buttons are pressed with Enter and Space as the keyboard reaches them.
class MarketingKeysJourney : public ListKeysJourney {
protected:
    void SetUp() override {
        StartClient();
        if (!Started()) return;
        const auto main = client->WaitWindow("Lumora");
        ASSERT_TRUE(main);
        ASSERT_TRUE(Until([&] { return client->TreeOf(main->hwnd).CtrlWithText("邮件") != nullptr; }));
        // The buddy list opens over it with the keyboard: a click on the band gives it back.
        GiveKeysTo(*main);
    }

    void GiveKeysTo(const TopWindow& w) {
        ASSERT_TRUE(x.Click(w.rect.left + 300, w.rect.top + 12));
        ASSERT_TRUE(Until([&] {
            const Focus f = client->FocusNow();
            for (const Node& n : client->TreeOf(w.hwnd).windows)
                if (n.hwnd == f.hwnd) return true;
            return false;
        })) << w.title << " did not take the keyboard";
        KeysTo(w);
    }

};

TEST_F(MarketingKeysJourney, TheStartPagesButtonsArePressedWithEnterAndSpace) {
    // The panel's first icon, top left in the plug-in area (68, 76 of the main window), opens
    // the marketing window on its start page.
    const TopWindow main = window;
    const auto icon = TabTo([&](const Stop& s) {
        return s.marked && s.at.left - main.rect.left >= 68 && s.at.top - main.rect.top >= 76;
    });
    ASSERT_TRUE(icon) << "Tab never reached the panel's icons";
    ASSERT_TRUE(x.Press("Return"));
    const auto market = client->WaitWindow("LumoraV6全网营销系统");
    ASSERT_TRUE(market) << "Enter on the panel's first icon did not open the marketing window";

    struct Case {
        int button;  // from the left: 发布信息, 查看结果, 展示效果
        const char* key;
        const char* opens;
    };
    for (const Case& c : {Case{0, "Return", "搜索营销 信息发布"}, Case{1, "space", "搜索营销 信息查看"}}) {
        SCOPED_TRACE(std::string(c.key) + " on start button " + std::to_string(c.button));
        GiveKeysTo(*market);
        // The start page's buttons are the window's 218 x 165 stops.
        auto startButton = [](const Stop& s) {
            return s.marked && s.at.right - s.at.left == 218 && s.at.bottom - s.at.top == 165;
        };
        const auto at = TabTo([&](const Stop& s) { return startButton(s) && s.at.left - market->rect.left == 104 + 238 * c.button; });
        ASSERT_TRUE(at) << "Tab never reached the start page's button";
        ASSERT_TRUE(x.Press(c.key));
        EXPECT_TRUE(client->WaitWindow(c.opens)) << c.key << " on " << at->Describe() << " did not open " << c.opens;
    }
}

// The history viewer (聊天记录), opened from zhangwei's chat with lina, whose texts it shows (the
// demo account's history holds some).
class HistoryKeysJourney : public ListKeysJourney {
protected:
    void SetUp() override {
        StartClient();
        if (!Started()) return;
        const auto chat = OpenChat(*client, x, "李娜(10002)");
        ASSERT_TRUE(chat) << "the chat with lina did not open";
        std::optional<ScreenRect> button;
        ASSERT_TRUE(Until([&] {
            const Tree tree = client->TreeOf(chat->hwnd);
            if (const Ctrl* k = tree.CtrlWithText("聊天记录")) button = Visible(*k, chat->rect);
            return button.has_value();
        }));
        ASSERT_TRUE(x.Click(button->CentreX(), button->CentreY()));
        std::optional<TopWindow> viewer;
        ASSERT_TRUE(Until([&] {
            for (const TopWindow& w : client->Windows())
                if (w.title.find("的聊天记录") != std::string::npos) viewer = w;
            if (viewer) window = *viewer;
            return viewer && !Shown().empty();
        })) << "the history viewer did not show lina's texts";
        linaSaid = Shown();
        KeysTo(*viewer);
    }

    // The text the viewer shows.
    std::string Shown() {
        for (const Node& n : client->TreeOf(window.hwnd).windows)
            if (n.cls == "RichEdit20A") return client->Text(n.hwnd);
        return std::string();
    }

    std::string linaSaid;
};

TEST_F(HistoryKeysJourney, TheFriendsAreOneTabStopTheArrowsMoveEnterShowsAndEscCloses) {
    // One round of Tab: the friend list once, then the text and the page buttons.
    const std::vector<Stop> round = TabRound();
    ASSERT_FALSE(round.empty());
    int rows = 0, text = 0, buttons = 0;
    std::string walked;
    for (const Stop& s : round) {
        walked += " -> " + s.Describe();
        rows += s.friendId != 0;
        text += !s.marked && s.cls == "RichEdit20A";
        buttons += s.marked && s.friendId == 0;
        EXPECT_TRUE(s.marked || s.cls == "RichEdit20A") << s.Describe() << " shows no focus mark";
    }
    EXPECT_EQ(rows, 1) << "the friends' rows are not one stop:" << walked;
    EXPECT_EQ(text, 1) << "Tab does not reach the text once:" << walked;
    // (The page buttons are stops while there is a page to go to: one page here.)
    (void)buttons;

    // On the list, Down moves the mark from friend to friend down to lina, and Enter shows her
    // texts; Up moves it to the friend above her and Enter shows that friend's instead.
    auto row = TabToRow();
    ASSERT_TRUE(row) << "Tab never reached a friend's row";
    for (int down = 0; down < 10 && row->friendId != 10002; ++down) {
        const auto next = Press("Down", *row);
        ASSERT_TRUE(next && next->friendId) << "Down left the mark on " << row->Describe();
        EXPECT_GT(next->at.top, row->at.top) << "Down moved the mark up to " << next->Describe();
        row = next;
    }
    ASSERT_EQ(row->friendId, 10002) << "Down never reached lina";
    const auto other = Press("Up", *row);
    ASSERT_TRUE(other && other->friendId && other->friendId != 10002) << "Up did not leave lina";
    EXPECT_LT(other->at.top, row->at.top);
    ASSERT_TRUE(x.Press("Return"));
    EXPECT_TRUE(Until([&] { return Shown() != linaSaid; }))
        << "Enter on " << other->Describe() << " still shows lina's texts: " << Shown();
    const auto lina = Press("Down", *other);
    ASSERT_TRUE(lina && lina->friendId == 10002);
    ASSERT_TRUE(x.Press("Return"));
    EXPECT_TRUE(Until([&] { return Shown() == linaSaid; })) << "Enter on lina did not show her texts: " << Shown();

    // Tab goes on from the list.
    const auto after = Press("Tab", Settled());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->friendId, 0) << "Tab stayed in the list at " << after->Describe();

    // Esc closes the viewer.
    ASSERT_TRUE(x.Press("Escape"));
    EXPECT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd == window.hwnd) return false;
        return true;
    })) << "Esc did not close the history viewer";
}

// A day by keys alone through the display's own keyboard: the X server's input path, where keys
// go wherever the server's keyboard focus is, as a physical keyboard types (not sent to a chosen
// window). Signed in after a wrong password, the buddy list takes Tab at once; Alt+Esc moves the
// keyboard between the program's windows (the main window lies beneath the buddy list); a mail
// goes out from the main window's 邮件, a contact is added on the way, 查找联系人 opens, a chat
// opened by keys sends a text and is closed with Alt+C, and a product is published from the
// marketing panel; after each window goes, the next key works in the window beneath. Run bare
// and under openbox.
class KeyboardDayJourney : public ListKeysJourney {
protected:
    void SetUp() override {
        StartClient({}, nullptr);
        if (!Started()) return;
        ASSERT_TRUE(x.ThroughServer()) << "the X server has no XTest";
    }

    // The keyboard is in the top-level window: its focus is that window or inside it.
    bool KeysIn(uintptr_t top) {
        const Focus f = client->FocusNow();
        if (!f.hwnd) return false;
        for (const Node& n : client->TreeOf(top).windows)
            if (n.hwnd == f.hwnd) return true;
        return false;
    }

    // The window the key opens: the first new titled top-level window, once the keyboard is in
    // it (Tab then reads its stops).
    std::optional<TopWindow> KeyOpens(const char* key) {
        std::set<uintptr_t> before;
        for (const TopWindow& w : client->Windows()) before.insert(w.hwnd);
        if (!x.Press(key)) return std::nullopt;
        std::optional<TopWindow> opened;
        if (!Until([&] {
                for (const TopWindow& w : client->Windows())
                    if (!before.count(w.hwnd) && !w.title.empty()) opened = w;
                return opened && KeysIn(opened->hwnd);
            }))
            return std::nullopt;
        KeysTo(*opened);
        return opened;
    }

    // Esc closes `w` and the keyboard is back in `beneath`, which Tab reads again.
    void EscCloses(const TopWindow& w, const TopWindow& beneath) {
        ASSERT_TRUE(x.Press("Escape"));
        ASSERT_TRUE(Gone(*client, w.hwnd)) << "Esc did not close " << w.title;
        ASSERT_TRUE(Until([&] { return KeysIn(beneath.hwnd); }))
            << "the keyboard did not come back to " << beneath.title << " once " << w.title << " closed";
        KeysTo(beneath);
    }

    // The focus on the window `hwnd` (a box, a tree) by Tab.
    bool TabToWindow(uintptr_t hwnd) {
        return TabTo([&](const Stop& s) { return s.focus == hwnd; }).has_value();
    }

    // A mail to the group Customers, written and sent from the main window by keys; a contact
    // added to that group on the way, in the recipients' picker, with Enter.
    void MailByKeys(const TopWindow& main);
    // A product published from the main window's marketing panel by keys, its result opened.
    void MarketingByKeys(const TopWindow& main);
};

constexpr int kDayRecipients = 6019, kDayTitle = 6020, kDayGroupTree = 6051;
constexpr int kDayContactName = 6054, kDayContactEmail = 6055, kDayContactPhone = 6060;

void KeyboardDayJourney::MarketingByKeys(const TopWindow& main) {
    // The panel's first icon, top left in the plug-in area (68, 76 of the main window), opens
    // the marketing window on its start page.
    ASSERT_TRUE(TabTo([&](const Stop& s) {
        return s.marked && s.at.left - main.rect.left >= 68 && s.at.top - main.rect.top >= 76;
    })) << "Tab never reached the panel's icons";
    const auto market = KeyOpens("Return");
    ASSERT_TRUE(market) << "Enter on the panel's first icon opened no marketing window with the keyboard in it";
    ASSERT_TRUE(TabTo([&](const Stop& s) {
        return s.marked && s.at.right - s.at.left == 218 && s.at.bottom - s.at.top == 165 && s.at.left - market->rect.left == 104;
    })) << "Tab never reached 发布信息";
    const auto compose = KeyOpens("Return");
    ASSERT_TRUE(compose && compose->title == "搜索营销 信息发布") << "Enter on 发布信息 opened no compose page with the keyboard in it";

    // The title typed where the page puts the keyboard, the content in the editor Tab reaches;
    // 发布 pressed with Enter, and its question answered with Enter.
    const auto titleBox = Child(compose->hwnd, 4001);
    ASSERT_TRUE(titleBox);
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == titleBox->hwnd; })) << "the title box has not the keyboard";
    ASSERT_TRUE(x.Type("键盘发布的产品"));
    ASSERT_TRUE(Until([&] { return client->Text(titleBox->hwnd) == "键盘发布的产品"; })) << "the title holds " << client->Text(titleBox->hwnd);
    ASSERT_TRUE(TabTo([](const Stop& s) { return s.cls == "Internet Explorer_Server"; })) << "Tab never reached the content";
    ASSERT_TRUE(x.Type("长安镇厂家直供"));
    ASSERT_TRUE(TabTo([&](const Stop& s) {
        return s.marked && compose->rect.right - s.at.left == 115 && compose->rect.bottom - s.at.top == 29;
    })) << "Tab never reached 发布";
    ASSERT_TRUE(x.Press("Return"));
    // The question, a box of its own with the keyboard: Enter is its 确定.
    auto boxSaying = [&](const std::string& words) -> std::optional<TopWindow> {
        for (const TopWindow& w : client->Windows())
            for (const Ctrl& c : client->TreeOf(w.hwnd).ctrls)
                if (c.text.rfind(words, 0) == 0) return w;
        return std::nullopt;
    };
    std::optional<TopWindow> question;
    ASSERT_TRUE(Until([&] { return (question = boxSaying("你确定要发布吗")) && KeysIn(question->hwnd); }))
        << "Enter on 发布 asked nothing with the keyboard in the question";
    ASSERT_TRUE(x.Press("Return"));
    ASSERT_TRUE(Gone(*client, question->hwnd)) << "Enter did not answer the question";
    // The publication runs to its end: the progress box says so, with the keyboard in it, and
    // 立即查看 opens the result.
    std::optional<TopWindow> progress;
    ASSERT_TRUE(Until([&] { return (progress = boxSaying("发布已完成")).has_value(); }, 120000)) << "the publication did not end";
    ASSERT_TRUE(Until([&] { return KeysIn(progress->hwnd); })) << "the progress box has not the keyboard";
    KeysTo(*progress);
    ASSERT_TRUE(TabTo([](const Stop& s) { return s.marked && s.text == "立即查看"; })) << "Tab never reached 立即查看";
    const auto result = KeyOpens("Return");
    ASSERT_TRUE(result && result->title == "搜索营销 信息查看") << "立即查看 opened no result list with the keyboard in it";
    // The list shows the product (in a control's caption or a window's text).
    ASSERT_TRUE(Until([&] {
        const Tree tree = client->TreeOf(result->hwnd);
        for (const Ctrl& c : tree.ctrls)
            if (c.text.find("键盘发布的产品") != std::string::npos) return true;
        for (const Node& n : tree.windows)
            if (client->Text(n.hwnd).find("键盘发布的产品") != std::string::npos) return true;
        return false;
    })) << "the result list does not show the product published";

    // Esc closes the result list and the marketing window, the keyboard back beneath each.
    ASSERT_NO_FATAL_FAILURE(EscCloses(*result, *market));
    ASSERT_NO_FATAL_FAILURE(EscCloses(*market, main));
}

void KeyboardDayJourney::MailByKeys(const TopWindow& main) {
    // 邮件, marked as Tab reaches it, opens the mail manager with Enter.
    ASSERT_TRUE(TabTo([](const Stop& s) { return s.marked && s.text == "邮件"; })) << "Tab never reached 邮件";
    const auto manager = KeyOpens("Return");
    ASSERT_TRUE(manager) << "Enter on 邮件 opened no mail manager with the keyboard in it";
    // Its first button, 新建, opens the composer with the keyboard in the recipients' box.
    ASSERT_TRUE(TabTo([&](const Stop& s) {
        return s.marked && s.at.left - manager->rect.left == 13 && s.at.top - manager->rect.top == 45;
    })) << "Tab never reached 新建";
    const auto composer = KeyOpens("Return");
    ASSERT_TRUE(composer) << "Enter on 新建 opened no composer with the keyboard in it";
    const auto recipients = Child(composer->hwnd, kDayRecipients);
    const auto title = Child(composer->hwnd, kDayTitle);
    ASSERT_TRUE(recipients && title);

    // +收件人 (the stop before the box) opens the picker; Tab reaches the groups' tree and Down
    // the group Customers.
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == recipients->hwnd; })) << "the recipients' box has not the keyboard";
    ASSERT_TRUE(TabTo([](const Stop& s) { return s.marked && s.text == "+收件人"; })) << "Tab never reached +收件人";
    const auto picker = KeyOpens("Return");
    ASSERT_TRUE(picker) << "Enter on +收件人 opened no picker with the keyboard in it";
    const auto groups = Child(picker->hwnd, kDayGroupTree);
    ASSERT_TRUE(groups);
    ASSERT_TRUE(TabToWindow(groups->hwnd)) << "Tab never reached the groups' tree";
    int downs = 0;
    {
        std::istringstream lines(client->Text(groups->hwnd));
        for (std::string line; std::getline(lines, line) && line.substr(0, line.find('\t')) != "Customers";) ++downs;
    }
    for (int i = 0; i <= downs; ++i) ASSERT_TRUE(x.Press("Down"));
    int customersId = 0;
    for (const std::string& row : services::ProductGroups(services.server(), 10001))
        if (row.substr(row.find(':') + 1) == "Customers") customersId = std::stoi(row);
    ASSERT_GT(customersId, 0);

    // The group's menu from the keyboard (Shift+F10), 添加联系人 (Down, Return): a contact typed
    // box by box, Tab between them, is stored with Enter.
    const size_t contacts = services::ProductContacts(services.server(), 10001, customersId).size();
    const size_t shown = client->Windows().size();
    ASSERT_TRUE(x.Press("shift+F10"));
    // The menu is a window of its own, untitled; it takes the keys while it is up.
    ASSERT_TRUE(Until([&] { return client->Windows().size() > shown; })) << "Shift+F10 opened no menu";
    ASSERT_TRUE(x.Press("Down"));
    ASSERT_TRUE(x.Press("Return"));
    const auto contact = client->WaitWindow("Lumora 联系人资料");
    ASSERT_TRUE(contact) << "添加联系人 opened no contact dialog";
    ASSERT_TRUE(Until([&] { return KeysIn(contact->hwnd); })) << "the contact dialog has not the keyboard";
    KeysTo(*contact);
    for (const auto& [id, text] : {std::pair{kDayContactName, std::string("DayUser")}, std::pair{kDayContactEmail, std::string("day@example.com")},
                                   std::pair{kDayContactPhone, std::string("13900000001")}}) {
        const auto box = Child(contact->hwnd, id);
        ASSERT_TRUE(box);
        ASSERT_TRUE(TabToWindow(box->hwnd)) << "Tab never reached the contact's box " << id;
        ASSERT_TRUE(x.Type(text));
        ASSERT_TRUE(Until([&] { return client->Text(box->hwnd) == text; })) << "typed " << text << ", the box holds " << client->Text(box->hwnd);
    }
    ASSERT_TRUE(x.Press("Return"));
    if (!Gone(*client, contact->hwnd)) {
        std::string shown;
        for (const TopWindow& w : client->Windows()) shown += " [" + w.title + "]";
        for (const Node& n : client->TreeOf(contact->hwnd).windows) shown += " {" + n.cls + ":" + n.text + "}";
        FAIL() << "Enter did not close the contact dialog; focus " << client->FocusNow().cls << ";" << shown;
    }
    ASSERT_TRUE(Until([&] { return services::ProductContacts(services.server(), 10001, customersId).size() == contacts + 1; }))
        << "Enter stored no contact";
    EXPECT_NE(services::ProductContacts(services.server(), 10001, customersId).back().find(":day@example.com:DayUser"), std::string::npos);

    // Back in the picker, Enter chooses Customers, the picker goes and the composer has the keys.
    ASSERT_TRUE(Until([&] { return client->FocusNow().hwnd == groups->hwnd; })) << "the groups' tree did not get the keyboard back";
    ASSERT_TRUE(x.Press("Return"));
    ASSERT_TRUE(Until([&] { return client->Text(recipients->hwnd) == "Customers"; })) << "no recipients were chosen";
    ASSERT_TRUE(Gone(*client, picker->hwnd)) << "the picker stayed";
    ASSERT_TRUE(Until([&] { return KeysIn(composer->hwnd); })) << "the composer did not get the keyboard back";
    KeysTo(*composer);

    // A title and a body typed where Tab puts the keyboard; 发送 pressed with Enter.
    ASSERT_TRUE(TabToWindow(title->hwnd)) << "Tab never reached the title";
    ASSERT_TRUE(x.Type("键盘的邮件"));
    ASSERT_TRUE(Until([&] { return client->Text(title->hwnd) == "键盘的邮件"; })) << "the title holds " << client->Text(title->hwnd);
    ASSERT_TRUE(TabTo([](const Stop& s) { return s.cls == "Internet Explorer_Server"; })) << "Tab never reached the body";
    ASSERT_TRUE(x.Type("body typed by keys"));
    const auto send = TabTo([&](const Stop& s) {
        return s.marked && composer->rect.right - s.at.left == 201 && s.at.top > composer->rect.bottom - 40;
    });
    ASSERT_TRUE(send) << "Tab never reached 发送";
    ASSERT_TRUE(x.Press("Return"));
    std::optional<TopWindow> progress;
    ASSERT_TRUE(Until([&] {
        progress = client->WaitWindow("Lumora 群发邮件", 1000);
        if (!progress) return false;
        for (const Node& n : client->TreeOf(progress->hwnd).windows)
            if (n.text == "邮件发送成功") return true;
        return false;
    }, 60000)) << "Enter on 发送 sent no mail";
    ASSERT_TRUE(Until([&] { return KeysIn(progress->hwnd); })) << "the sending box has not the keyboard";
    ASSERT_NO_FATAL_FAILURE(EscCloses(*progress, *composer));

    // Esc closes the composer (the mail sent, nothing to ask) and the mail manager; the main
    // window has the keyboard again.
    ASSERT_NO_FATAL_FAILURE(EscCloses(*composer, *manager));
    ASSERT_NO_FATAL_FAILURE(EscCloses(*manager, main));
}

TEST_F(KeyboardDayJourney, AfterEachWindowGoesTheNextKeyWorks) {
    // The sign-in window takes the keyboard as it opens: the first typing arrives.
    const auto login = client->SignInWindow(x);
    ASSERT_TRUE(login);
    ASSERT_TRUE(Until([&] { return KeysIn(login->hwnd); })) << "the sign-in window has not the keyboard";
    ASSERT_TRUE(x.Type("zhangwei"));
    ASSERT_EQ(client->TypedText("zhangwei"), "zhangwei") << "the first typing into the sign-in window was lost";
    // The password box clicked and typed into at once: the keys go where the click put the focus.
    const Tree form = client->TreeOf(login->hwnd);
    const Ctrl* label = form.CtrlWithText("密码");
    ASSERT_NE(label, nullptr);
    const ScreenRect password{label->rect.right + 10, label->rect.top, label->rect.right + 200, label->rect.bottom};
    ASSERT_TRUE(x.Click(password.CentreX(), password.CentreY()));
    ASSERT_TRUE(x.Type("wrong-one\n"));
    ASSERT_TRUE(Until([&] { return client->TreeOf(login->hwnd).CtrlWithText("账号或密码错误，请重新输入") != nullptr; }))
        << "the wrong password was not refused";
    EXPECT_NE(client->TreeOf(login->hwnd).CtrlWithText("zhangwei"), nullptr)
        << "what was typed after the click went into the account box";
    ASSERT_TRUE(x.Type("demo1234\n"));
    ASSERT_TRUE(client->WaitWindow("Lumora", 60000)) << "the password typed again did not sign in";

    // The buddy list opens last, with the keyboard, and takes Tab from its first show.
    const auto buddies = client->WaitWindow("企业通讯");
    ASSERT_TRUE(buddies);
    ASSERT_TRUE(Until([&] {
        for (const Ctrl& c : client->TreeOf(buddies->hwnd).ctrls)
            if (FriendIn(c.text)) return true;
        return false;
    })) << "the buddy list shows no friend";
    ASSERT_TRUE(Until([&] { return KeysIn(buddies->hwnd); })) << "the buddy list has not the keyboard";
    KeysTo(*buddies);
    ASSERT_TRUE(Press("Tab", Settled())) << "Tab changed nothing in the buddy list after the sign-in";

    // Alt+Esc passes the keyboard to the main window beneath, as the desktop's window order does;
    // Tab moves the mark among its entries.
    const auto main = client->WaitWindow("Lumora");
    ASSERT_TRUE(main);
    ASSERT_TRUE(x.Press("alt+Escape"));
    ASSERT_TRUE(Until([&] { return KeysIn(main->hwnd); })) << "Alt+Esc did not give the main window the keyboard";
    KeysTo(*main);
    ASSERT_NO_FATAL_FAILURE(MailByKeys(*main));

    // Alt+Esc again: the buddy list has the keyboard back. 查找联系人 opens with Enter and
    // closes with Esc.
    ASSERT_TRUE(x.Press("alt+Escape"));
    ASSERT_TRUE(Until([&] { return KeysIn(buddies->hwnd); })) << "Alt+Esc did not give the buddy list the keyboard back";
    KeysTo(*buddies);
    ASSERT_TRUE(TabTo([](const Stop& s) { return s.marked && s.text == "查找联系人"; })) << "Tab never reached 查找联系人";
    const auto find = KeyOpens("Return");
    ASSERT_TRUE(find) << "Enter on 查找联系人 opened no window with the keyboard in it";
    ASSERT_NO_FATAL_FAILURE(EscCloses(*find, *buddies));

    // A chat opened by keys takes the keyboard; a text typed there is sent with Ctrl+Enter.
    const auto row = TabToRow();
    ASSERT_TRUE(row) << "Tab never reached a friend's row";
    const std::string name = NameIn(row->text);
    ASSERT_FALSE(name.empty());
    ASSERT_TRUE(x.Press("Return"));
    std::optional<TopWindow> chat;
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd != buddies->hwnd && w.title.find(name) != std::string::npos) chat = w;
        return chat && KeysIn(chat->hwnd);
    })) << "Enter on " << row->Describe() << " opened no chat with the keyboard in it";
    const auto parts = PartsOf(*client, *chat);
    ASSERT_TRUE(parts);
    ASSERT_TRUE(x.Type("sent by keys"));
    ASSERT_TRUE(Until([&] { return client->Text(parts->input.hwnd).find("sent by keys") != std::string::npos; }))
        << "the text did not arrive in the chat's input";
    ASSERT_TRUE(x.Press("ctrl+Return"));
    EXPECT_TRUE(Until([&] { return client->Text(parts->view.hwnd).find("sent by keys") != std::string::npos; }))
        << "Ctrl+Enter did not send the text";

    // Alt+C closes the chat: the buddy list has the keyboard again, without a click, and no Alt
    // is held (the Alt's release may reach no window once the chat is gone).
    ASSERT_TRUE(x.Press("alt+c"));
    ASSERT_TRUE(Gone(*client, chat->hwnd)) << "Alt+C did not close the chat";
    ASSERT_TRUE(Until([&] { return KeysIn(buddies->hwnd); })) << "the buddy list did not get the keyboard back";
    const auto again = TabToRow();
    ASSERT_TRUE(again) << "after Alt+C, Tab no longer moves in the buddy list";
    ASSERT_TRUE(x.Press("Return"));
    chat.reset();
    ASSERT_TRUE(Until([&] {
        for (const TopWindow& w : client->Windows())
            if (w.hwnd != buddies->hwnd && w.title.find(NameIn(again->text)) != std::string::npos) chat = w;
        return chat && KeysIn(chat->hwnd);
    })) << "after Alt+C, Enter no longer opens a chat from the buddy list";

    // The chat closed again, Alt+Esc gives the main window the keyboard, and its panel opens
    // the marketing window, where a product is published by keys.
    ASSERT_TRUE(x.Press("alt+c"));
    ASSERT_TRUE(Gone(*client, chat->hwnd)) << "Alt+C did not close the chat";
    ASSERT_TRUE(Until([&] { return KeysIn(buddies->hwnd); })) << "the buddy list did not get the keyboard back";
    ASSERT_TRUE(x.Press("alt+Escape"));
    ASSERT_TRUE(Until([&] { return KeysIn(main->hwnd); })) << "Alt+Esc did not give the main window the keyboard";
    KeysTo(*main);
    ASSERT_NO_FATAL_FAILURE(MarketingByKeys(*main));
}

}  // namespace
}  // namespace journey

