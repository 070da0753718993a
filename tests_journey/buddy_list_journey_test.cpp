// The buddy list as a user meets it with the mouse wheel: zhangwei, with a circle of friends
// longer than the list shows, turns the wheel over the list right after signing in (nothing in
// the list has been clicked): the list scrolls, a whole friend's row a notch.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "outside/services/im_demo_friends.h"
#include "outside/services/im_server.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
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

}  // namespace
}  // namespace journey
