// CMenu: the framework's menu object over the menu handles of platform/ui/menu.h.
#pragma once

#include "platform/afx/cwnd.h"
#include "platform/base/export.h"
#include "platform/ui/menu.h"

PLATFORM_PUBLIC_BEGIN

class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu() = default;
    // Two copies would both destroy the same menu.
    CMenu(const CMenu&) = delete;
    CMenu& operator=(const CMenu&) = delete;
    ~CMenu() override;  // destroys the menu it holds

    HMENU m_hMenu = nullptr;

    operator HMENU() const noexcept { return m_hMenu; }
    HMENU GetSafeHmenu() const noexcept;
    // The result belongs to the framework: don't delete it or keep it beyond the menu's life.
    static CMenu* FromHandle(HMENU menu);
    // Takes ownership on success; on FALSE the caller still owns the handle.
    BOOL Attach(HMENU menu);
    // Gives ownership back to the caller and leaves the object empty.
    HMENU Detach();

    BOOL CreatePopupMenu();
    BOOL CreateMenu();
    BOOL DestroyMenu();
    // With MF_POPUP in flags, idOrSubmenu is the submenu's handle instead of a command id.
    BOOL AppendMenu(UINT flags, UINT_PTR idOrSubmenu = 0, LPCSTR text = nullptr);
    BOOL InsertMenu(UINT position, UINT flags, UINT_PTR idOrSubmenu = 0, LPCSTR text = nullptr);
    BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR idOrSubmenu = 0, LPCSTR text = nullptr);
    // Destroys the submenu the item opens, whereas RemoveMenu leaves it alive for the caller.
    BOOL DeleteMenu(UINT position, UINT flags);
    BOOL RemoveMenu(UINT position, UINT flags);
    UINT EnableMenuItem(UINT item, UINT enable);
    UINT CheckMenuItem(UINT item, UINT check);
    UINT GetMenuItemCount() const;
    UINT GetMenuItemID(int position) const;
    UINT GetMenuState(UINT item, UINT flags) const;
    int GetMenuString(UINT item, CString& text, UINT flags) const;
    CMenu* GetSubMenu(int position) const;
    BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
};

PLATFORM_PUBLIC_END
