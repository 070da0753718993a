#include "palbook/list/popup_model.h"

#include <gtest/gtest.h>

namespace palbook::list {
namespace {

TEST(PopupMenu, ASecondRowWithTheSameIdIsDropped) {
    std::vector<MenuItem> items;
    EXPECT_TRUE(AddMenuItem(items, {2001, "a", ""}));
    EXPECT_FALSE(AddMenuItem(items, {2001, "b", ""}));
    EXPECT_TRUE(AddMenuItem(items, {2004, "", ""}));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].text, "a");
}

TEST(HoverCard, PlacedBesideTheContainerOnTheScreen) {
    struct Case {
        RECT container;
        POINT cursor;
        POINT at;
    } cases[] = {
        {{600, 100, 830, 700}, {700, 300}, {346, 220}},   // room on the left
        {{200, 100, 430, 700}, {300, 300}, {434, 220}},   // too close to the left edge: right
        {{100, 100, 700, 700}, {300, 300}, {355, 220}},   // neither side fits the screen
        {{600, 100, 830, 700}, {700, 760}, {346, 558}},   // kept above the bottom edge
    };
    for (const Case& c : cases) {
        const POINT p = CardPosition(c.container, c.cursor, 800, 768);
        EXPECT_EQ(p.x, c.at.x) << c.container.left;
        EXPECT_EQ(p.y, c.at.y) << c.container.left;
    }
}

}  // namespace
}  // namespace palbook::list
