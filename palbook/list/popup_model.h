// The popups over the friend list: the skinned menu's rows, and where the hover card goes.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace palbook::list {

constexpr UINT TMSG_MENU_CHOSEN = 332809;

struct MenuItem {
    int id = 0;
    std::string text;
    std::string icon;
};

// Adds the row unless a row with its id exists (a duplicate id in a menu file is dropped).
bool AddMenuItem(std::vector<MenuItem>& items, MenuItem item);

// The hover card's top-left: left of the list container, else right of it, kept on the screen.
POINT CardPosition(const RECT& container, POINT cursor, int screenWidth, int screenHeight);

}  // namespace palbook::list
