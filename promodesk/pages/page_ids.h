// Templates and private window messages of the module pages (each message private to the pair
// of windows that use it).
#pragma once

#include "platform/base/wintypes.h"

namespace promodesk {

constexpr UINT IDD_RELEASE_WEBS = 4000;  // the published-sites window (the marketing windows' top-level template)
constexpr UINT IDD_PRD_PRODUCT = 4001;   // the search compose page
constexpr UINT IDD_PRD_RESULT = 4005;    // the search result list
constexpr UINT IDD_PRD_PROGRESS = 4021;  // the publishing progress dialog (the popup's template)
constexpr UINT IDD_CHECK_PANEL = 4033;   // the marketing-index check page (page 5)
constexpr UINT IDD_CHECK_SUMMARY = 4034; // its summary
constexpr UINT IDD_CHECK_DATA = 4035;    // its account data column
constexpr UINT IDD_CHECK_RESULT = 4036;  // its check run and result page
constexpr UINT IDD_SEM_STARTUP = 4037;   // the search start page
constexpr UINT IDD_PRD_STATUS = 4004;    // the older search panel's status strip
constexpr UINT IDD_BSM_POST = 4029;      // the older trade panel's posting form
constexpr UINT IDD_BSM_STARTUP = 4038;   // the trade start page
constexpr UINT IDD_BSM_RESULT = 4049;    // the trade result list
constexpr UINT IDD_BSM_MGR = 4055;       // the platform management window
constexpr UINT IDD_WEB_CHECK = 4040;     // the website diagnosis display
constexpr UINT IDD_SEO_GUIDE = 4041;     // the SEO service request form
constexpr UINT IDD_WEB_START = 4043;     // the website diagnosis start page (page 6)

constexpr UINT WM_MKT_EVENT = 2025;          // a page's engine event: wParam event, lParam value
constexpr UINT WM_MKT_STARTUP_EVENT = 2026;  // the same on the start pages
constexpr UINT WM_PROGRESS_NOTIFY = 2026;    // progress dialog to its owner
constexpr UINT WM_PROGRESS_COMPLETE = 2027;  // owner to its progress dialog
constexpr UINT WM_MKT_SHOWRESULTS = 2028;    // compose page to its start page
constexpr UINT WM_RELEASEWEBS_CLOSE = 2033;  // published-sites window to its opener
constexpr UINT WM_MKT_AUDITNOTICE = 2034;    // main window to the search start page
constexpr UINT WM_MKT_LISTASKED = 2035;      // a page to itself: its list request was made (wParam: which)
constexpr UINT WM_CHECK_REPLY = 2025;        // the check result page's own download, re-posted
constexpr UINT WM_WEBCHECK_BACK = 2026;      // diagnosis display to its start page

}  // namespace promodesk
