// The main window in the suite's skin: a title band with the user, the tool area with the
// host's own buttons beside it, the tab area, the plug-in area, the quick-start area and a status line. The
// bars inside the areas belong to dockyard; the plug-in area to the plug-ins it shows.
#pragma once

#include <memory>

#include "platform/base/cstring.h"
#include "veneer/tdialog.h"

class TDlgTips;

namespace lmr {

class Host;

constexpr UINT IDD_LMR_MAIN = 102;
constexpr int kMainWidth = 960;
constexpr int kMainHeight = 640;

// Areas in client coordinates. The window is as tall as the work area allows (a netbook's
// screen is lower than it): the quick-start area and the status line keep to its bottom, where
// they can be seen, and the tab and plug-in areas take the height left between.
struct MainLayout {
    static int Height();
    static CRect Title() { return CRect(0, 0, kMainWidth, 40); }
    static CRect ToolBar() { return CRect(300, 44, 650, 72); }
    // The host's own buttons, right of the tool area: the title band drags the window.
    static CRect HostButton(int index) { return CRect(660 + 92 * index, 47, 745 + 92 * index, 68); }
    static CRect TabBar() { return CRect(4, 76, 64, Height() - 40); }
    static CRect View() { return CRect(68, 76, 952, Height() - 40); }
    static CRect QuickStart() { return CRect(8, Height() - 34, 308, Height() - 10); }
    // The status area: the indicator of waiting messages, the unread reviews, the status line.
    static CRect Pending() { return CRect(320, Height() - 34, 470, Height() - 10); }
    static CRect Reviews() { return CRect(475, Height() - 34, 615, Height() - 10); }
    static CRect Status() { return CRect(620, Height() - 34, 952, Height() - 10); }
    static constexpr int kQuickStartIconWidth = 24;
};

class TDlgMain : public veneer::TDialog {
public:
    TDlgMain(Host* host, const char* userName);
    ~TDlgMain() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnDlgMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    // The tips of the bars' items (dockyard puts them on this window): 5 shows, 0 hides.
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;
    void OnCancel() override;
    void OnOK() override;
    void OnBkgndChange() override;

    // The status line at the bottom.
    void SetStatus(const char* text);
    const CString& Status() const { return status_; }
    // How many friends' messages wait (the indicator shows while there are any), and how many
    // review notices are unread (shown while there are any; a click opens the marketing window).
    void SetPendingCount(int friends);
    void SetUnreadReviews(int count);
    const veneer::TCtrl& PendingIndicator() const { return pending_; }
    const veneer::TCtrl& ReviewCount() const { return reviews_; }

    // The tips window of the bars' items (null until the window is made).
    const TDlgTips* Tips() const { return tips_.get(); }

    static void RegisterTemplate();

protected:
    afx_msg LRESULT OnNetwork(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnRelogin(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnAudit(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg LRESULT OnEndSession(WPARAM wParam, LPARAM lParam);
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    Host* host_;
    CString userName_;
    CString status_;
    veneer::TCtrl title_;
    veneer::TCtrl minimize_;
    veneer::TCtrl close_;
    veneer::TCtrl friends_;
    veneer::TCtrl mail_;
    veneer::TCtrl poster_;
    veneer::TCtrl statusLine_;
    veneer::TCtrl pending_;
    veneer::TCtrl reviews_;
    int pendingCount_ = 0;
    int unreadReviews_ = 0;
    std::unique_ptr<TDlgTips> tips_;
    bool overPending_ = false;  // the pointer is over the indicator of waiting messages
    void LeavePending();
};

}  // namespace lmr
