// The buddy list as a user meets it with the mouse wheel: zhangwei, with a circle of friends
// longer than the list shows, turns the wheel over the list right after signing in (nothing in
// the list has been clicked): the list scrolls, a whole friend's row a notch.
// And its quick search through the display's own input, bare and under a window manager: what
// is typed into [搜索好友] lists the matching friends in the drop-down beneath it, which shows
// without taking the keyboard from the box.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <strings.h>

#include "outside/services/im_demo_friends.h"
#include "outside/services/im_server.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "tests_journey/desktop.h"
#include "tests_journey/journey_client.h"
#include "tests_journey/one_client_journey.h"

namespace journey {
namespace {

constexpr int kFriendRow = 35;  // a friend's row in the buddy list, in pixels

class BuddyListJourney : public OneClientJourney {
protected:
    void SetUp() override {
        // The demo account's full circle, as the stand-alone services give it.
        services::AddDemoFriendCircle(services.server().Im().Store());
        StartClient();
        if (!Started()) return;
        const auto shown = client->WaitWindow("企业通讯");
        ASSERT_TRUE(shown);
        list = *shown;
    }

    // The friends' rows (by the number in their captions) and their tops on the screen.
    std::map<std::string, int> Rows() {
        std::map<std::string, int> rows;
        for (const Ctrl& c : client->TreeOf(list.hwnd).ctrls) {
            const auto open = c.text.find("(101"), close = c.text.find(')', open);
            if (open != std::string::npos && close != std::string::npos)
                rows[c.text.substr(open, close - open)] = c.rect.top;
        }
        return rows;
    }

    TopWindow list;
};

TEST_F(BuddyListJourney, TheWheelScrollsTheListUnderThePointerARowANotch) {
    // A row the 我的好友 section shows (the list's container: the window of its scroll bar,
    // 9000), where a user reads the rows.
    std::optional<ScreenRect> at;
    std::string row;
    ASSERT_TRUE(Until([&] {
        const Tree tree = client->TreeOf(list.hwnd);
        std::optional<ScreenRect> view;
        for (const Node& bar : tree.windows)
            if (bar.id == 9000)
                for (const Node& container : tree.windows)
                    if (container.hwnd == bar.parent) view = container.rect;
        if (!view) return false;
        for (const Ctrl& c : tree.ctrls) {
            const auto open = c.text.find("(101"), close = c.text.find(')', open);
            if (open != std::string::npos && close != std::string::npos && c.rect.top >= view->top &&
                c.rect.bottom <= view->bottom && !at) {
                at = c.rect;
                row = c.text.substr(open, close - open);
            }
        }
        return at.has_value();
    })) << "the 我的好友 section shows no friend's row";
    std::map<std::string, int> before = Rows();
    // (A row is as wide as the list's window may grow: pointed at left, where its name is.)
    const int px = std::max(at->left, list.rect.left) + 60, py = at->CentreY();
    ASSERT_TRUE(x.Wheel(px, py, -3)) << "no window at " << px << "," << py;
    // Three notches down: the rows move up by three rows, whole ones, once the moves held back
    // while the wheel turned fast are applied.
    int moved = 0;
    EXPECT_TRUE(Until([&] {
        const auto now = Rows();
        const auto it = now.find(row);
        moved = it == now.end() ? 0 : before[row] - it->second;
        return moved == 3 * kFriendRow;
    })) << "three notches of the wheel moved the list by " << moved << " pixels";
    // And back up.
    ASSERT_TRUE(x.Wheel(px, py, 3));
    EXPECT_TRUE(Until([&] {
        const auto now = Rows();
        const auto it = now.find(row);
        moved = it == now.end() ? -1 : before[row] - it->second;
        return moved == 0;
    })) << "the list stayed " << moved << " pixels up";
}

// zhangwei with his plain circle (李娜 10002, 王芳 10003, 刘洋 10004), keys and pointer through the
// X server's own input path, where a window manager sees a window mapped and may hand it the
// keyboard.
class BuddyListSearchJourney : public OneClientJourney {
protected:
    void SetUp() override {
        StartClient();
        if (!Started()) return;
        ASSERT_TRUE(x.ThroughServer()) << "the X server has no XTest";
        const auto shown = client->WaitWindow("企业通讯");
        ASSERT_TRUE(shown);
        list = *shown;
    }

    // The search box's edit window, open in the buddy list; 0 while it is closed.
    uintptr_t OpenBox() {
        for (const Node& n : client->TreeOf(list.hwnd).windows)
            if (strcasecmp(n.cls.c_str(), "Edit") == 0) return n.hwnd;
        return 0;
    }

    // What the drop-down shows: its count caption and its rows, as the client lists the window's
    // controls, and where it lies; no caption while no drop-down shows.
    struct Shown {
        std::string caption;
        std::vector<std::string> rows;
        ScreenRect rect;
    };
    Shown DropDown() {
        Shown shown;
        for (const TopWindow& w : client->Windows()) {
            if (w.hwnd == list.hwnd) continue;
            const Tree tree = client->TreeOf(w.hwnd);
            for (const Ctrl& c : tree.ctrls)
                if (c.text.find("条") != std::string::npos) {
                    shown.caption = c.text;
                    shown.rect = w.rect;
                }
            if (shown.caption.empty()) continue;
            for (const Ctrl& c : tree.ctrls)
                if (c.text != shown.caption && c.text.find_first_not_of(' ') != std::string::npos)
                    shown.rows.push_back(c.text.substr(c.text.find_first_not_of(' ')));
            std::sort(shown.rows.begin(), shown.rows.end());
            return shown;
        }
        return shown;
    }

    TopWindow list;
};

// Each step's keys go on from what the box holds (or, with `replace`, over it, Ctrl+A first);
// the drop-down then reads the caption and the rows (the friend's name and number, in any
// order).
struct SearchStep {
    const char* keys;
    bool replace;
    const char* caption;
    std::vector<std::string> rows;
};

TEST_F(BuddyListSearchJourney, WhatIsTypedListsTheMatchingFriendsAndTheBoxKeepsTheKeyboard) {
    std::optional<ScreenRect> search;
    ASSERT_TRUE(Until([&] {
        const Tree tree = client->TreeOf(list.hwnd);
        if (const Ctrl* c = tree.CtrlWithText("[搜索好友]")) search = c->rect;
        return search.has_value();
    })) << "the buddy list shows no search box";
    // The box drops the first settled text after its caption was set from code, as the sign-in
    // set it (a user who types 1000 and waits sees nothing yet, and sees the rows once he types
    // 2): here the user clicks into the box, leaves it by Tab, which the box shows by closing its
    // edit, and comes back by Shift+Tab, so that each text typed next is searched, whatever the
    // machine's speed, and each step waits on what the drop-down shows.
    ASSERT_TRUE(x.Click(search->CentreX(), search->CentreY()));
    ASSERT_TRUE(Until([&] { return OpenBox() != 0; })) << "the click did not open the search box";
    ASSERT_TRUE(x.Press("Tab"));
    ASSERT_TRUE(Until([&] { return OpenBox() == 0; })) << "Tab did not leave the search box";
    ASSERT_TRUE(x.Press("shift+Tab"));
    uintptr_t box = 0;
    ASSERT_TRUE(Until([&] { return (box = OpenBox()) != 0 && client->FocusNow().hwnd == box; }))
        << "Shift+Tab did not bring the keyboard back to the search box";
    // The mouse put aside, over the empty desktop: nothing under it gives the keyboard back to
    // the buddy list should the drop-down take it.
    ASSERT_TRUE(x.MoveTo(kScreenWidth - 5, kScreenHeight - 5));

    const SearchStep steps[] = {
        {"1000", false, "(3)条", {"李娜(10002)", "王芳(10003)", "刘洋(10004)"}},
        {"2", false, "(1)条", {"李娜(10002)"}},
        {"99999", true, "(0)条, 去Lumora查找", {}},
    };
    // The drop-down's own X window, heard from its first showing on: it is hidden and shown again
    // for each text.
    Desktop desktop;
    unsigned long dropDown = 0;
    std::string typed;
    for (SearchStep step : steps) {
        std::sort(step.rows.begin(), step.rows.end());
        SCOPED_TRACE(std::string("typed ") + typed + (step.replace ? " then over it " : " then ") + step.keys);
        if (step.replace) {
            ASSERT_TRUE(x.Press("ctrl+a"));
            typed.clear();
        }
        // Through the server the keys go where its keyboard focus is: into the box only while a
        // drop-down shown before has not taken it.
        ASSERT_TRUE(x.Type(step.keys));
        typed += step.keys;
        EXPECT_TRUE(Until([&] { return client->Text(box) == typed; }))
            << "the box holds " << client->Text(box) << ": the keys went elsewhere";
        Shown shown;
        EXPECT_TRUE(Until([&] {
            shown = DropDown();
            return shown.caption == step.caption && shown.rows == step.rows;
        })) << "the drop-down shows " << (shown.caption.empty() ? "nothing" : shown.caption) << " with "
            << shown.rows.size() << " rows";
        if (shown.caption.empty()) continue;
        // Shown on the display too, where the client placed it; and the display's keyboard never
        // came to it.
        if (dropDown) {
            EXPECT_TRUE(Until([&] { return desktop.Viewable(dropDown); })) << "the display does not show the drop-down";
            EXPECT_FALSE(desktop.KeyboardCameTo(dropDown)) << "the drop-down took the keyboard as it showed";
        } else {
            ASSERT_TRUE(Until([&] { return (dropDown = desktop.WindowOver(shown.rect)) != 0; }))
                << "the display shows no window where the drop-down lies";
            desktop.WatchKeyboard(dropDown);
        }
        EXPECT_GE(shown.rect.top, search->bottom) << "the drop-down lies over the box";
        EXPECT_EQ(client->FocusNow().hwnd, box) << "the drop-down took the keyboard from the box";
    }
}

}  // namespace
}  // namespace journey
