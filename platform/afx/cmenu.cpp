/*
 * Implements menu objects that own a menu handle and forward their operations to the menu
 * functions. A handle comes in through Attach, which the creating methods also use, and leaves
 * through Detach or destruction. Handles that arrive from elsewhere, such as submenus, get a
 * wrapper from a per-thread table in FromHandle.
 */
#include "platform/afx/cmenu.h"

#include <map>
#include <memory>
#include <utility>

IMPLEMENT_DYNCREATE(CMenu, CObject)

// ---- CMenu ----------------------------------------------------------------------------------

namespace {
// Wrappers made by FromHandle, one per handle and thread; the table owns them.
thread_local std::map<HMENU, std::unique_ptr<CMenu>> t_tempMenus;
}

CMenu::~CMenu() {
    if (m_hMenu) ::DestroyMenu(m_hMenu);
}

HMENU CMenu::GetSafeHmenu() const noexcept {
    auto self = reinterpret_cast<uintptr_t>(this);
    // The compiler may assume this is not null and drop the test below; the empty asm hides the
    // value's origin.
    asm("" : "+r"(self));  // called through pointers that may be null
    return self ? reinterpret_cast<const CMenu*>(self)->m_hMenu : nullptr;
}

CMenu* CMenu::FromHandle(HMENU menu) {
    if (!::IsMenu(menu)) return nullptr;
    // Drops wrappers of destroyed menus. Pointers from earlier calls to those wrappers become
    // invalid here.
    std::erase_if(t_tempMenus, [](const auto& entry) { return !::IsMenu(entry.first); });
    auto& temp = t_tempMenus[menu];
    if (!temp) {
        temp = std::make_unique<CMenu>();
        temp->m_hMenu = menu;
    }
    return temp.get();
}

BOOL CMenu::Attach(HMENU menu) {
    // Refuses to replace a held menu, which would otherwise lose its owner.
    if (m_hMenu || !::IsMenu(menu)) return FALSE;
    m_hMenu = menu;
    return TRUE;
}

HMENU CMenu::Detach() { return std::exchange(m_hMenu, nullptr); }

BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::DestroyMenu() {
    // Detaching first leaves the member null, so the destructor has nothing left to destroy.
    HMENU menu = Detach();
    return menu ? ::DestroyMenu(menu) : FALSE;
}
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, LPCSTR text) { return ::AppendMenuA(m_hMenu, flags, id, text); }
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    return ::InsertMenuA(m_hMenu, position, flags, id, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR id, LPCSTR text) {
    return ::ModifyMenuA(m_hMenu, position, flags, id, text);
}
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
UINT CMenu::EnableMenuItem(UINT item, UINT enable) { return ::EnableMenuItem(m_hMenu, item, enable); }
UINT CMenu::CheckMenuItem(UINT item, UINT check) { return ::CheckMenuItem(m_hMenu, item, check); }
UINT CMenu::GetMenuItemCount() const { return static_cast<UINT>(::GetMenuItemCount(m_hMenu)); }
UINT CMenu::GetMenuItemID(int position) const { return ::GetMenuItemID(m_hMenu, position); }
UINT CMenu::GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
    // A null buffer asks for the length; the extra byte below holds the terminator.
    int length = ::GetMenuStringA(m_hMenu, item, nullptr, 0, flags);
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    int n = ::GetMenuStringA(m_hMenu, item, buffer.data(), length + 1, flags);
    text = CString(buffer.data(), n);
    return n;
}
// Null when the item at position opens no submenu.
CMenu* CMenu::GetSubMenu(int position) const { return FromHandle(::GetSubMenu(m_hMenu, position)); }
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
    return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}
