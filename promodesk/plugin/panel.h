// The marketing panel in the host window: one icon per marketing module read from the skin's
// marketing/marketing.xml, an unread badge over icon 0, the engine callback, the stack of
// review-notice popups and, from its first use, the main marketing window.
#pragma once

#include <list>
#include <memory>
#include <string>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/plugin/panel_link.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tpanel.h"

namespace promodesk {

class TDlgMarketing;
class TDlgMktMsg;

// The unread badge: a windowless control the panel places over icon 0.
class TBadge : public veneer::TCtrl {
public:
    void Place(CRect rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

class TDlgMarketingPnl : public veneer::TDialog, public TPanelLink {
public:
    TDlgMarketingPnl();
    ~TDlgMarketingPnl() override;

    // Creates the window from its template as a child of `parent`; false when it failed.
    bool CreatePanel(CWnd* parent);

    // TPanelLink
    bool HasWindow() const override { return m_hWnd != nullptr; }
    void OnSize(int width, int height) override;
    void OnPosition(int left, int top) override;
    void ApplyBackground(const char* file) override;
    void OnBuiltinCall(int code) override;
    void OnAuditNotice(int productId, int passed) override;
    void ShowMainWindow() override;
    void UpdateGroup() override;
    bool PreTranslate(MSG* msg) override;
    void RegisterEngine() override;

    void SetUnreadCount(int count);
    int UnreadCount() const { return unread_; }
    const TBadge& Badge() const { return badge_; }
    veneer::TPanel& Icons() { return icons_; }
    // The main window; null before its first use.
    TDlgMarketing* MainWindow() const { return main_.get(); }
    void EnsureMainWindow();

    // Review-notice popups, oldest first.
    const std::list<std::unique_ptr<TDlgMktMsg>>& Popups() const { return popups_; }
    void ShowMsgPopup(int productId, const char* text);
    // Takes the popup off the stack and destroys it; the others move down after 200 ms.
    void RemovePopup(TDlgMktMsg* popup);
    int RestackPopups();
    int DestroyPopups();
    // How many popups fit above each other in the work area (at least 1).
    static int MostPopups();
    // The text of a review notice: the time, the title cut to 50 bytes at a character boundary.
    static std::string AuditNotice(const char* time, const char* title, int passed);

    // The engine callback; the panel is the user data.
    static void CALLBACK OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user);

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    static constexpr UINT kRestackDelayMs = 200;

protected:
    afx_msg LRESULT OnOpenSearch(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnClosePopup(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnEngineMessage(WPARAM wParam, LPARAM lParam);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void BuildIconPanel(int width, int height);
    void PlacePopup(TDlgMktMsg& popup, int slot, int lift);
    void DestroyMainWindow();

    veneer::TPanel icons_;
    bool iconsCreated_ = false;
    TBadge badge_;
    bool badgeCreated_ = false;
    int unread_ = 0;
    bool engineRegistered_ = false;  // a main window made later learns it too
    int left_ = 0;
    int top_ = 0;
    std::list<std::unique_ptr<TDlgMktMsg>> popups_;
    std::unique_ptr<TDlgMarketing> main_;
    UINT restackTimer_ = 0;
};

}  // namespace promodesk
