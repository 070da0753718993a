#include "palbook/list/panel_model.h"

#include <gtest/gtest.h>

namespace palbook::list {
namespace {

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(GroupCaptions, NameCountAndTheDefaultGroup) {
    EXPECT_EQ(GroupCaption("name#12"), "name(12)");
    EXPECT_EQ(GroupCaption("name"), "name(0)");
    EXPECT_EQ(GroupCaption("我的行业#a#b"), "我的行业(0)");
    EXPECT_EQ(GroupCaption(""), "我的好友[0/0]");
    EXPECT_EQ(DefaultGroupCaption(12, 3), "我的好友[3/12]");
    EXPECT_EQ(DefaultGroupCaption(-1, -5), "我的好友[0/0]");
}

TEST(Accordion, ClickOpensClosedGroupsAndStepsAwayFromTheOpenOne) {
    const std::vector<int> three{1, 2, 3};
    struct Case {
        std::vector<int> groups;
        int current, clicked, opens;
    } cases[] = {
        {{1}, 1, 1, 1},     // only group stays open
        {three, 1, 3, 3},   // closed group opens
        {three, 1, 1, 2},   // open group: the next one
        {three, 3, 3, 2},   // open last group: the one above
        {three, 2, 9, 2},   // not a group button
    };
    for (const Case& c : cases) EXPECT_EQ(AccordionTarget(c.groups, c.current, c.clicked), c.opens);
}

TEST(Accordion, ButtonsAboveAndBelowTheContainer) {
    const RECT panel{1, 111, 229, 411};
    GroupLayout l = LayoutGroups(panel, 3, 1);
    ASSERT_EQ(l.buttons.size(), 3u);
    EXPECT_TRUE(Same(l.buttons[0], RECT{1, 111, 229, 136}));
    EXPECT_TRUE(Same(l.buttons[1], RECT{1, 136, 229, 161}));
    EXPECT_TRUE(Same(l.buttons[2], RECT{1, 386, 229, 411}));
    ASSERT_TRUE(l.hasContainer);
    EXPECT_TRUE(Same(l.container, RECT{1, 161, 229, 386}));

    l = LayoutGroups(panel, 2, 1);  // last group open: container to the panel's bottom
    EXPECT_TRUE(Same(l.container, RECT{1, 161, 229, 411}));

    l = LayoutGroups(panel, 2, -1);  // nothing open: all from the top, no container
    EXPECT_FALSE(l.hasContainer);
    EXPECT_TRUE(Same(l.buttons[1], RECT{1, 136, 229, 161}));
}

}  // namespace
}  // namespace palbook::list
