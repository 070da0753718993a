/*
 * Computes captions, the group to open and the button rectangles from plain values; no function
 * keeps state or depends on another.
 */
#include "palbook/list/panel_model.h"

#include <algorithm>
#include <cstdio>

namespace palbook::list {

std::string GroupCaption(const std::string& name) {
    if (name.empty()) return "我的好友[0/0]";
    const auto hash = name.find('#');
    int count = 0;
    // sscanf leaves count at 0 when no number follows the first '#', so "name#a#b" becomes
    // "name(0)".
    if (hash != std::string::npos) std::sscanf(name.c_str() + hash + 1, "%d", &count);
    return name.substr(0, hash) + "(" + std::to_string(count) + ")";
}

std::string DefaultGroupCaption(int total, int online) {
    char text[64];
    std::snprintf(text, sizeof text, "我的好友[%d/%d]", std::max(online, 0), std::max(total, 0));
    return text;
}

int AccordionTarget(const std::vector<int>& groups, int current, int clicked) {
    const auto it = std::find(groups.begin(), groups.end(), clicked);
    if (it == groups.end()) return current;
    if (clicked != current) return clicked;
    if (groups.size() == 1) return current;
    if (it + 1 == groups.end()) return *(it - 1);
    return *(it + 1);
}

GroupLayout LayoutGroups(const RECT& panel, int count, int openIndex) {
    GroupLayout out;
    out.buttons.resize(static_cast<size_t>(std::max(count, 0)));
    // The last button stacked from the top: the open group's, or the very last when none is open.
    // A count of 0 gives -1 and the loop is skipped.
    const int stackedTop = openIndex < 0 || openIndex >= count ? count - 1 : openIndex;
    int y = panel.top;
    for (int i = 0; i <= stackedTop; ++i, y += kGroupButtonHeight)
        out.buttons[i] = RECT{panel.left, y, panel.right, y + kGroupButtonHeight};
    if (openIndex < 0 || openIndex >= count) return out;
    int bottom = panel.bottom;
    // Runs upwards from the panel's bottom: with count 3, openIndex 1 and a bottom of 411, button
    // 2 gets 386 to 411.
    for (int i = count - 1; i > openIndex; --i, bottom -= kGroupButtonHeight)
        out.buttons[i] = RECT{panel.left, bottom - kGroupButtonHeight, panel.right, bottom};
    const int top = out.buttons[openIndex].bottom;
    const int end = openIndex + 1 < count ? out.buttons[openIndex + 1].top : panel.bottom;
    // In a panel too low for its buttons the two stacks overlap; the container then gets height 0
    // instead of a negative one.
    out.container = RECT{panel.left, top, panel.right, std::max(end, top)};
    out.hasContainer = true;
    return out;
}

}  // namespace palbook::list
