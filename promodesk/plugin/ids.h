// Dialog templates and private window messages of the marketing plug-in's windows.
#pragma once

#include "platform/base/wintypes.h"

#define IDD_MARKETING 4000         // the main marketing window's template
#define IDD_MARKETING_PNL 4009     // the panel in the host window
#define IDD_MARKETING_CLASS 4017   // the main window's own dialog id (it is made from 4000)
#define IDD_MKT_MSG 4021           // a message popup
#define IDD_PAGE_CHECK 4033        // the marketing-index check page
#define IDD_PAGE_SEARCH 4037       // the search start page
#define IDD_PAGE_TRADE 4038        // the trade start page
#define IDD_PAGE_WEBDIAG 4043      // the website-diagnosis start page

#define WM_MKT_OFFLINE 0x1401      // main window to itself: the offline notice
#define WM_MKT_LOWERBAR 0x1402     // main window to itself: the lower bar's applications changed
#define WM_PNL_OPENSEARCH 0x1401   // panel to itself: wParam product id, lParam the popup
#define WM_PNL_CLOSEPOPUP 0x1402   // panel to itself: wParam product id, lParam the popup
#define WM_PNL_ENGINEEVENT 0x1403  // panel to itself: wParam module << 16 | event, lParam value

// Observer messages of the marketing windows.
#define TMSG_MKT_MSGREAD 9268       // a page read one unread review notice; wParam product id
#define TMSG_MKT_POPUP_DETAIL 9269  // a popup's link; wParam product id, lParam the popup
#define TMSG_MKT_POPUP_CLOSE 9270   // a popup's close button; wParam product id, lParam the popup

namespace promodesk {

// Registers the windows' templates for `module` (null: shared by every module).
void RegisterTemplates(HINSTANCE module);
void UnregisterTemplates(HINSTANCE module);

}  // namespace promodesk
