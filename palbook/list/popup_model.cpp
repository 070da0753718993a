/*
 * Keeps menu rows unique by id and derives the hover card's place from the container, the cursor
 * and the screen size.
 */
#include "palbook/list/popup_model.h"

#include <algorithm>

namespace palbook::list {

bool AddMenuItem(std::vector<MenuItem>& items, MenuItem item) {
    if (std::any_of(items.begin(), items.end(), [&](const MenuItem& m) { return m.id == item.id; })) return false;
    items.push_back(std::move(item));
    return true;
}

POINT CardPosition(const RECT& container, POINT cursor, int screenWidth, int screenHeight) {
    constexpr int kCardWidth = 250;
    int x = container.left - 254;
    if (x < 0) x = container.right + 4;
    // For a container from 100 to 700 on an 800 wide screen, 704 + 250 does not fit, so the card
    // lies over the container at 355.
    if (x + kCardWidth > screenWidth) x = container.left + 255;
    const int y = std::min(cursor.y - 80, screenHeight - 210);
    return POINT{x, y};
}

}  // namespace palbook::list
