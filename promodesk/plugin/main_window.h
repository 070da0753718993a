// The main marketing window: a top-level window with the desktop as parent that holds the
// module pages. Closing it only hides it. The module pages are shown by page code (0 search,
// 1 trade, 2 micro-blog, 3 news, 4 business applications, 5 marketing-index check, 6 website
// diagnosis); a page that is not built yet shows as an empty page under its name.
#pragma once

#include "promodesk/engine/mkt_interface.h"
#include "veneer/tdialog.h"

namespace promodesk {

class TDlgMarketing : public veneer::TDialog {
public:
    TDlgMarketing();
    ~TDlgMarketing() override;

    // Creates the window from its template with the desktop as parent; false when it failed.
    bool CreateMain();

    // Shows the page of `code`, shows the window and brings it up; codes outside 0..6 do nothing.
    void ShowPage(int code);
    int CurrentPage() const { return page_; }
    // 30000 search, 30001 trade, 30002 micro-blog, 30003 business applications, 30010
    // marketing-index check, 30011 website diagnosis; other codes do nothing.
    void OnBuiltinCall(int code);
    // The page code a built-in call opens; -1 for none.
    static int PageOfBuiltinCall(int code);
    static const char* PageName(int code);

    void SetUnreadCount(int count) { unread_ = count; }
    int UnreadCount() const { return unread_; }
    // Tells the search page about a review result once it exists.
    void NotifyAudit(int productId, int passed);
    // An engine event of a module the window's pages handle.
    void RouteEngineEvent(int module, int event, MKT_EVENT_VALUE value);
    void UpdateGroup() {}

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnOK() override;

private:
    int page_ = -1;
    int unread_ = 0;
};

}  // namespace promodesk
