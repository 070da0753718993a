// The main marketing window: a frameless top-level window with the desktop as parent that
// holds every module page as a member and shows one at a time below its title area (0 search,
// 1 trade, 2 micro-blog, 3 news, 4 business applications, 5 marketing-index check, 6 website
// diagnosis), with the two application bars above and below. Closing it only hides it. It
// owns the process's application manager from its OnInitDialog to its OnDestroy.
#pragma once

#include <memory>

#include "promodesk/engine/mkt_interface.h"
#include "promodesk/plugin/app_bars.h"
#include "promodesk/pages/bsm_pnl.h"
#include "promodesk/pages/product_pnl.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/pages/check_panel.h"
#include "promodesk/pages/startup.h"
#include "promodesk/pages/trade_startup.h"
#include "promodesk/pages/web_start.h"
#include "promodesk/workspace/custom_srv.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace promodesk {

class TDlgMarketing : public veneer::TDialog {
public:
    TDlgMarketing();
    ~TDlgMarketing() override;

    // Creates the window from its template with the desktop as parent; false when it failed.
    bool CreateMain();

    // Shows the page of `code` (made on first use) and always ends by showing, raising and
    // repainting the window, also for codes outside 0..6; returns 1.
    int ShowPage(int code);
    int CurrentPage() const { return page_; }
    // 30000 search, 30001 trade, 30002 micro-blog, 30003 business applications, 30010
    // marketing-index check, 30011 website diagnosis; other codes do nothing at all.
    void OnBuiltinCall(int code);
    void ShowSearchPage() { ShowPage(0); }
    // The page code a built-in call opens; -1 for none.
    static int PageOfBuiltinCall(int code);
    static const char* PageName(int code);
    // The window of any page; null outside 0..6.
    veneer::TDialog* PageWnd(int code);
    T1_sem_DlgStartup& SearchPage() { return *semStartup_; }
    T2_bsm_DlgStartup& TradePage() { return *bsmStartup_; }
    TDlgMbPnl& MbPanel() { return *mbPnl_; }
    TDlgBrandPnl& BrandPanel() { return *brandPnl_; }
    TDlgCustomSrv& AppsPage() { return *customSrv_; }
    TFive_Check_DlgPnl& CheckPage() { return *check_; }
    TFive_Check_DlgWebStart& WebStartPage() { return *webStart_; }

    // Posts the count to the older search panel when it has a window; returns it.
    int SetUnreadCount(int count);
    int UnreadCount() const { return unread_; }
    // Tells the search page about a review result when it has a window.
    void NotifyAudit(int productId, int passed);
    void RouteEngineEvent(int module, int event, MKT_EVENT_VALUE value);
    void UpdateGroup() {}
    // The panel registered its engine callback: the website diagnosis page asks for its stored
    // result now when its window exists, else once it is made.
    void RefreshWebDiag();
    bool WebDiagEngineReady() const { return engineReady_; }

    // The older panels the main window routes engine events to but never shows.
    TDlgProductPnl& ProductPanel() { return *productPnl_; }
    TDlgBsm& TradePanel() { return *bsm_; }
    tdlgappmgr* UpperBar() const { return upperBar_.get(); }
    tdlgstartup* LowerBar() const { return lowerBar_.get(); }
    veneer::TCtrl& BottomLabel() { return bottomLabel_; }
    veneer::TCtrl& CloseButton() { return close_; }
    veneer::TCtrl& MaximizeButton() { return maximize_; }
    veneer::TCtrl& MinimizeButton() { return minimize_; }
    // The offline prompt is open.
    static bool OfflinePromptOpen();

    static int OnAppEvent(int event, int value, void* data, void* user);
    static void OnCheckPage(int event, WPARAM unused1, LPARAM unused2, void* user);

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnBkgndChange() override;
    void OnCancel() override;
    void OnOK() override;

    static constexpr int kWidth = 902;
    static constexpr int kHeight = 637;
    static constexpr int kPageTop = 114;
    static constexpr int kPageBottomGap = 35;

protected:
    afx_msg LRESULT OnOffline(WPARAM wParam, LPARAM lParam);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnGetMinMaxInfo(MINMAXINFO* info);
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg LRESULT OnLowerBarChanged(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void Chrome();
    // The caption of the lower bar shows only while the bar holds applications.
    void ShowBottomLabel();
    void LayoutButtons();
    void LayoutBottom();
    int BandTop();
    void Fit(veneer::TDialog& page);
    // Makes the page's window on first use; false when it could not be made.
    bool MakePage(int code, veneer::TDialog& page);
    void DestroyBars();

    veneer::TCtrl close_;
    veneer::TCtrl maximize_;
    veneer::TCtrl minimize_;
    veneer::TCtrl title_;
    veneer::TCtrl bottomLabel_;
    // The pages are made with the window and live as long as it; they are held apart because
    // together they outgrow what a single object should carry (over a megabyte), which also
    // defeats the sanitizer's check of calls through the window's virtual base.
    // Older search panel: engine events of modules 0 and 1, never shown.
    std::unique_ptr<TDlgProductPnl> productPnl_ = std::make_unique<TDlgProductPnl>();
    std::unique_ptr<TDlgBrandPnl> brandPnl_ = std::make_unique<TDlgBrandPnl>();      // page 3
    std::unique_ptr<TDlgMbPnl> mbPnl_ = std::make_unique<TDlgMbPnl>();               // page 2
    std::unique_ptr<TDlgCustomSrv> customSrv_ = std::make_unique<TDlgCustomSrv>();   // page 4
    std::unique_ptr<TDlgBsm> bsm_ = std::make_unique<TDlgBsm>();  // older trade panel, never shown
    std::unique_ptr<TFive_Check_DlgPnl> check_ = std::make_unique<TFive_Check_DlgPnl>();  // page 5
    std::unique_ptr<TFive_Check_DlgWebStart> webStart_ = std::make_unique<TFive_Check_DlgWebStart>();  // page 6
    std::unique_ptr<T1_sem_DlgStartup> semStartup_ = std::make_unique<T1_sem_DlgStartup>();  // page 0
    std::unique_ptr<T2_bsm_DlgStartup> bsmStartup_ = std::make_unique<T2_bsm_DlgStartup>();  // page 1
    std::unique_ptr<tdlgappmgr> upperBar_;
    std::unique_ptr<tdlgstartup> lowerBar_;
    char exeFolder_[1024] = {};
    char theme_[1024] = {};
    tagTDLG_TYPE pageType_{};
    int page_ = -1;
    int unread_ = 0;
    bool engineReady_ = false;
};

}  // namespace promodesk
