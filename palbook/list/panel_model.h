// The friends panel's arithmetic: group captions, the accordion step and where the group
// buttons and the list container go. The panel control applies the results to its windows.
#pragma once

#include <string>
#include <vector>

#include "platform/base/geometry.h"

namespace palbook::list {

constexpr int kGroupButtonHeight = 25;

// A group button's caption from its wirelink name: empty for the default group, else
// "name#count" shown as "name(count)" (count 0 when missing).
std::string GroupCaption(const std::string& name);
// The default group's caption, online first; negative values show as 0.
std::string DefaultGroupCaption(int total, int online);

// The group a click on `clicked` opens: the clicked one when closed; when it is the open one,
// the next group, or the previous one for the last; the only group stays open.
int AccordionTarget(const std::vector<int>& groups, int current, int clicked);

struct GroupLayout {
    std::vector<RECT> buttons;  // in the order of the groups
    RECT container{0, 0, 0, 0};
    bool hasContainer = false;
};
// The open group's button and those above it stack from the top, the rest from the bottom, and
// the container fills the space between. No open group (-1): every button from the top.
GroupLayout LayoutGroups(const RECT& panel, int count, int openIndex);

}  // namespace palbook::list
