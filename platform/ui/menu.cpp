/*
 * Keeps menus as lists of items in one table keyed by handle and implements the menu calls on it.
 * The public functions take the state's lock and then either look the menu up directly or go
 * through Owner, which turns a position or command into a list and an index. Submenus are ordinary
 * entries of the same table, and a popup item refers to one by holding its handle as the id. The
 * helpers expect the lock to be held already, since it is not recursive. Displaying a menu works
 * from a copy made by MenuSnapshot, so tracking does not hold the lock.
 */
#include "platform/ui/menu.h"
#include "platform/ui/ui_state_internal.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using platform::ui::detail::MenuState;
using Item = platform::ui::detail::UiState::Menus::Item;

HMENU NewMenu() {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto menu = reinterpret_cast<HMENU>(MenuState().next);
    // Handles are numbers from a counter, not addresses, and must not be dereferenced. Destroying
    // a menu does not give its number back.
    MenuState().next += 4;
    // Indexing the map creates the empty entry, which is what makes the handle valid for the other
    // calls.
    MenuState().menus[menu];
    return menu;
}

// The item addressed by position or command (searching submenus too, as Windows does);
// null when there is none. Called with the lock held.
std::vector<Item>* Owner(HMENU menu, UINT item, UINT flags, size_t* index) {
    auto it = MenuState().menus.find(menu);
    if (it == MenuState().menus.end()) return nullptr;
    auto& items = it->second;
    // MF_BYCOMMAND is 0, so the absence of MF_BYPOSITION means a search by command. A position is
    // looked up in this menu only.
    if (flags & MF_BYPOSITION) {
        if (item >= items.size()) return nullptr;
        *index = item;
        return &items;
    }
    for (size_t i = 0; i < items.size(); ++i) {
        // A popup item never matches by command, because its id is a submenu handle. The search
        // goes depth first: for command 5, held as the first item of a submenu, it returns the
        // submenu's list with index 0. Callers therefore may change a different menu from the one
        // they named.
        if (items[i].flags & MF_POPUP) {
            if (auto* sub = Owner(reinterpret_cast<HMENU>(items[i].id), item, flags, index)) return sub;
        } else if (!(items[i].flags & MF_SEPARATOR) && items[i].id == item) {
            *index = i;
            return &items;
        }
    }
    return nullptr;
}

Item MakeItem(UINT flags, UINT_PTR id, LPCSTR text) {
    Item item;
    // Addressing bits are dropped so that they are not stored as item state: MF_BYPOSITION with
    // MF_CHECKED, 0x408, is kept as 0x008.
    item.flags = flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_DEFAULT | MF_BITMAP |
                          MF_OWNERDRAW | MF_MENUBREAK | MF_MENUBARBREAK);
    item.id = id;
    // Bitmap and owner-drawn items carry no text here.
    if (text && !(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW))) item.text = text;
    return item;
}

void DestroyTree(HMENU menu) {
    auto it = MenuState().menus.find(menu);
    if (it == MenuState().menus.end()) return;
    // The items are taken out and the entry erased before the recursion, so a submenu reached a
    // second time is no longer found and the walk ends there.
    std::vector<Item> items = std::move(it->second);
    MenuState().menus.erase(it);
    for (auto& item : items)
        if (item.flags & MF_POPUP) DestroyTree(reinterpret_cast<HMENU>(item.id));
}

}  // namespace

HMENU CreatePopupMenu() { return NewMenu(); }
HMENU CreateMenu() { return NewMenu(); }

BOOL DestroyMenu(HMENU menu) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    if (!MenuState().menus.count(menu)) return FALSE;
    DestroyTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    return MenuState().menus.count(menu) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto it = MenuState().menus.find(menu);
    if (it == MenuState().menus.end()) return FALSE;
    it->second.push_back(MakeItem(flags, id, text));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto it = MenuState().menus.find(menu);
    if (it == MenuState().menus.end()) return FALSE;
    Item item = MakeItem(flags, id, text);
    // Owner rejects a position past the end, so appending is handled first. A position of -1
    // arrives as the largest UINT and takes this path too.
    if ((flags & MF_BYPOSITION) && position >= it->second.size()) {
        it->second.push_back(item);
        return TRUE;
    }
    size_t index = 0;
    auto* items = Owner(menu, position, flags, &index);
    if (!items) return FALSE;
    // With a command the new item goes in front of the match, in whichever submenu holds it.
    items->insert(items->begin() + static_cast<std::ptrdiff_t>(index), item);
    return TRUE;
}

BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    size_t index = 0;
    auto* items = Owner(menu, position, flags, &index);
    // The whole item is replaced, so state that is not passed again, such as MF_CHECKED, is lost.
    if (!items) return FALSE;
    (*items)[index] = MakeItem(flags, id, text);
    return TRUE;
}

namespace {

BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroySubmenu) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    size_t index = 0;
    auto* items = Owner(menu, position, flags, &index);
    if (!items) return FALSE;
    // Copied because the erase invalidates the element, and its flags and id are needed
    // afterwards.
    Item item = (*items)[index];
    items->erase(items->begin() + static_cast<std::ptrdiff_t>(index));
    // DestroyMenu would try to take the lock held here and block, so the helper is called
    // directly.
    if (destroySubmenu && (item.flags & MF_POPUP)) DestroyTree(reinterpret_cast<HMENU>(item.id));
    return TRUE;
}

}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

UINT EnableMenuItem(HMENU menu, UINT item, UINT enable) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    size_t index = 0;
    // One argument carries both the addressing bit and the new state.
    auto* items = Owner(menu, item, enable, &index);
    if (!items) return static_cast<UINT>(-1);
    UINT& flags = (*items)[index].flags;
    UINT previous = flags & (MF_GRAYED | MF_DISABLED);
    // MF_ENABLED is 0 and so clears both bits. An item with flags 0x0A set to MF_GRAYED becomes
    // 0x09 and 0x02 is returned; its check mark survives.
    flags = (flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return previous;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    size_t index = 0;
    auto* items = Owner(menu, item, check, &index);
    if (!items) return static_cast<DWORD>(-1);
    UINT& flags = (*items)[index].flags;
    DWORD previous = flags & MF_CHECKED;
    // Only the check bit changes. MF_UNCHECKED is 0 and clears it.
    flags = (flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return previous;
}

int GetMenuItemCount(HMENU menu) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto it = MenuState().menus.find(menu);
    return it == MenuState().menus.end() ? -1 : static_cast<int>(it->second.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto it = MenuState().menus.find(menu);
    if (it == MenuState().menus.end() || position < 0 || static_cast<size_t>(position) >= it->second.size())
        return static_cast<UINT>(-1);
    const Item& item = it->second[static_cast<size_t>(position)];
    if (item.flags & MF_POPUP) return static_cast<UINT>(-1);
    // A separator answers 0 whatever id it was given.
    return item.flags & MF_SEPARATOR ? 0 : static_cast<UINT>(item.id);
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    size_t index = 0;
    auto* items = Owner(menu, item, flags, &index);
    if (!items) return static_cast<UINT>(-1);
    const Item& found = (*items)[index];
    // For an ordinary item the stored flags are the state; a popup's state is put together
    // differently below.
    UINT state = found.flags & ~MF_POPUP;
    if (found.flags & MF_POPUP) {
        auto sub = MenuState().menus.find(reinterpret_cast<HMENU>(found.id));
        UINT count = sub == MenuState().menus.end() ? 0 : static_cast<UINT>(sub->second.size());
        // The submenu's item count goes above the low byte, so flags beyond that byte are masked
        // off to keep them out of it. A grayed popup with 3 items gives 0x311. A submenu already
        // destroyed counts as 0.
        state = (count << 8) | MF_POPUP | (found.flags & 0xFF & ~MF_POPUP);
    }
    return state;
}

int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    size_t index = 0;
    auto* items = Owner(menu, item, flags, &index);
    if (!items) return 0;
    const std::string& text = (*items)[index].text;
    // Without a usable buffer the full length is returned, so a caller can measure first and add
    // one for the terminator.
    if (!buffer || size <= 0) return static_cast<int>(text.size());
    // One byte is kept for the terminator: "Paste" into a buffer of 4 gives "Pas" and returns 3.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

HMENU GetSubMenu(HMENU menu, int position) {
    std::lock_guard<std::mutex> g(MenuState().lock);
    auto it = MenuState().menus.find(menu);
    if (it == MenuState().menus.end() || position < 0 || static_cast<size_t>(position) >= it->second.size())
        return nullptr;
    const Item& item = it->second[static_cast<size_t>(position)];
    // The handle is returned as stored, without checking that the submenu still exists.
    return item.flags & MF_POPUP ? reinterpret_cast<HMENU>(item.id) : nullptr;
}

namespace platform::ui::detail {
// The items of a menu as they are now (the tracker works on a snapshot).
std::vector<std::pair<UINT, std::pair<UINT_PTR, std::string>>> MenuSnapshot(HMENU menu, bool* valid) {
    // Everything is copied under the lock, so the menu may change or be destroyed while the copy
    // is in use. The valid flag tells an unknown handle from a menu without items, as both give an
    // empty list.
    std::lock_guard<std::mutex> g(MenuState().lock);
    std::vector<std::pair<UINT, std::pair<UINT_PTR, std::string>>> out;
    auto it = MenuState().menus.find(menu);
    *valid = it != MenuState().menus.end();
    if (*valid)
        for (auto& item : it->second) out.push_back({item.flags, {item.id, item.text}});
    return out;
}
}  // namespace platform::ui::detail
