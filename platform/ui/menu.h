// Popup menus: menu handles with their items, and TrackPopupMenu, which shows a self-drawn
// topmost tool window at the point and runs a modal loop (timers and posted messages keep
// being served) until an item is chosen, Esc is pressed or the mouse is pressed outside.
// Items of MF_POPUP kind are shown but open no cascade: the suite's menus are flat.
#pragma once

#include <functional>

#include "platform/base/export.h"
#include "platform/base/geometry.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define MF_INSERT 0x00000000L
#define MF_CHANGE 0x00000080L
#define MF_APPEND 0x00000100L
#define MF_DELETE 0x00000200L
#define MF_REMOVE 0x00001000L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L
#define MF_SEPARATOR 0x00000800L
#define MF_ENABLED 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_UNCHECKED 0x00000000L
#define MF_CHECKED 0x00000008L
#define MF_STRING 0x00000000L
#define MF_BITMAP 0x00000004L
#define MF_OWNERDRAW 0x00000100L
#define MF_POPUP 0x00000010L
#define MF_MENUBARBREAK 0x00000020L
#define MF_MENUBREAK 0x00000040L
#define MF_HILITE 0x00000080L
#define MF_DEFAULT 0x00001000L

#define TPM_LEFTBUTTON 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_LEFTALIGN 0x0000L
#define TPM_CENTERALIGN 0x0004L
#define TPM_RIGHTALIGN 0x0008L
#define TPM_TOPALIGN 0x0000L
#define TPM_VCENTERALIGN 0x0010L
#define TPM_BOTTOMALIGN 0x0020L
#define TPM_HORIZONTAL 0x0000L
#define TPM_VERTICAL 0x0040L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

typedef struct tagTPMPARAMS {
    UINT cbSize;
    RECT rcExclude;
} TPMPARAMS, *LPTPMPARAMS;

HMENU CreatePopupMenu();
HMENU CreateMenu();
// Destroys the menu and its submenus.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
#define AppendMenu AppendMenuA
// Before the item at `position` (MF_BYPOSITION; -1 appends) or before the item with that id.
BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
#define InsertMenu InsertMenuA
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idOrSubmenu, LPCSTR text);
#define ModifyMenu ModifyMenuA
// DeleteMenu also destroys a submenu; RemoveMenu leaves it to the caller.
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
// The previous state (MF_GRAYED | MF_DISABLED bits), or -1 (as UINT) when there is no such item.
UINT EnableMenuItem(HMENU menu, UINT item, UINT enable);
// The previous MF_CHECKED bit, or -1 (as DWORD) when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
int GetMenuItemCount(HMENU menu);  // -1 for an invalid menu
UINT GetMenuItemID(HMENU menu, int position);  // -1 (as UINT) for separators, popups, no item
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
int GetMenuStringA(HMENU menu, UINT item, LPSTR buffer, int size, UINT flags);
#define GetMenuString GetMenuStringA
HMENU GetSubMenu(HMENU menu, int position);

// Without TPM_RETURNCMD: TRUE (also when dismissed) and WM_COMMAND(id) posted to `owner` for
// a chosen item; with it: the chosen id, 0 when dismissed. FALSE / 0 for a bad menu.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* ignored);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
// Dismisses the menu being tracked on the calling thread.
BOOL EndMenu();


namespace platform::ui::testing {

// Runs with the menu window each time a popup menu has been shown, before its loop takes
// input: tests click items from here (MenuItemScreenRect gives where). Empty: no hook.
void SetMenuTrackHook(std::function<void(HWND menuWindow)> hook);
// An item's rectangle on the screen; false when the window is not a tracked menu or the
// index is out of range.
bool MenuItemScreenRect(HWND menuWindow, int index, RECT* rect);

}  // namespace platform::ui::testing

PLATFORM_PUBLIC_END
