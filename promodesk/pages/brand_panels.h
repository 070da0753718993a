// The micro-blog and news panels (pages 2 and 3 of the main marketing window): each owns its
// module's pages, makes their windows on first use, switches between them and turns the
// engine's events of its module into calls of the right page.
#pragma once

#include <atomic>
#include <cstdint>

#include "promodesk/pages/page_ids.h"  // before the workspace headers, which define WM_MKT_EVENT too
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/pages/brand_explain.h"
#include "promodesk/pages/brand_result.h"
#include "promodesk/pages/mb_compose.h"
#include "promodesk/pages/news_release.h"
#include "promodesk/workspace/contact_page.h"
#include "promodesk/workspace/online_service.h"
#include "veneer/tdialog.h"

// Observer messages the pages send their panel (lParam the page, except PGM_SHOWRESULTS).
#define PGM_OPENNEWSRELEASE 9217
#define PGM_STARTRELEASE 9219
#define PGM_SHOWRESULTS 9221
#define PGM_GOHOME 9255
#define PGM_GOBACK 9264

namespace promodesk {

constexpr UINT IDD_BRAND_PNL = 4009;
constexpr UINT IDD_MB_RESULT = 4000;  // the result windows (the marketing windows' top-level template)
constexpr UINT IDD_REL_WINDOW = 4061;  // the news release window

// The micro-blog panel's own window messages.
constexpr UINT WM_MBPNL_OPENCOMPOSE = 31025;
constexpr UINT WM_MBPNL_POSTDONE = 31026;
constexpr UINT WM_MBPNL_SAVED = 31029;
constexpr UINT WM_MBPNL_LIST = 31030;
constexpr UINT WM_MBPNL_STATUS = 31031;
constexpr UINT WM_MBPNL_URLS = 31032;
constexpr UINT WM_MBPNL_SHOWRESULTS = 31033;
constexpr UINT WM_MBPNL_COMMENTS = 31037;
// The news panel's.
constexpr UINT WM_BRDPNL_OPENRELEASE = 21025;
constexpr UINT WM_BRDPNL_SHOWRESULTS = 21028;
constexpr UINT WM_BRDPNL_LIST = 21031;
constexpr UINT WM_BRDPNL_URLS = 21032;
constexpr UINT WM_BRDPNL_STATUS = 21033;
constexpr UINT WM_BRDPNL_COMMENTS = 21037;

// What both panels share: the window handle engine events are posted to from any thread, the
// page-window recipe and the first-page gate.
class TModulePanel : public veneer::TDialog {
public:
    static constexpr uint32_t kFirstPageGapMs = 3000;

    explicit TModulePanel(CWnd* parent);

    // Stops observing `child` and destroys its window; 0 when it had none.
    int DestroyChildDlg(veneer::TDialog& child);
    int FirstPageFlag() const { return firstPage_; }
    // Every engine event the main window handed over, handled or not, and the last value.
    int EventsSeen() const { return seen_.load(); }
    MKT_EVENT_VALUE LastValue() const { return lastValue_.load(); }

    // The gate of the automatic first page: more than 3000 ms since `last` on the unsigned
    // 32-bit tick (a wrapped counter still counts forward) and the flag clear.
    static bool FirstPageDue(uint32_t now, uint32_t last, int flag) {
        return static_cast<uint32_t>(now - last) > kFirstPageGapMs && flag == 0;
    }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    // Notes an event the main window handed over.
    void Heard(MKT_EVENT_VALUE value) {
        ++seen_;
        lastValue_.store(value);
    }
    // Posts `message` (wParam the value) to the panel's window when it has one.
    void PostEvent(UINT message, MKT_EVENT_VALUE value);
    // Observes the page, gives it the type and size band (none for a negative left) and makes
    // its window; true when the window exists afterwards.
    bool CreatePage(veneer::TDialog& page, UINT templateId, CWnd* parent, const tagTDLG_TYPE& type, int bandLeft,
                    int bandTop, int bandRight, int bandBottom);
    void ShowAt(veneer::TDialog& page, int x, int y, int cx, int cy);
    void ForgetWindow() { hwnd_.store(nullptr); }

    char folder_[260] = {};
    char theme_[260] = {};
    tagTDLG_TYPE childType_{};
    int firstPage_ = 0;

private:
    std::atomic<HWND> hwnd_{nullptr};
    std::atomic<int> seen_{0};
    std::atomic<MKT_EVENT_VALUE> lastValue_{0};
};

class TDlgMbPnl : public TModulePanel {
public:
    explicit TDlgMbPnl(CWnd* parent = nullptr);
    ~TDlgMbPnl() override;

    int ShowPanel();
    // Engine events of module 2; only posts, so any thread may call it.
    void OnMarketingEvent(int event, MKT_EVENT_VALUE value);

    int ShowIntroPage();
    int ShowComposePage();
    int ShowContactPane();
    int ShowResultWindow();
    int OnOpenCompose();
    int OnShowResults();

    TDlgMBExplain& IntroPage() { return intro_; }
    TDlgMb& ComposePage() { return compose_; }
    TDlgOnlineService& ServicePane() { return service_; }
    TDlgContact& ContactPane() { return contact_; }
    TDlgMbResult& ResultWindow() { return result_; }
    static uint32_t LastFirstPageTick() { return lastFirstPage_; }

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

protected:
    afx_msg void OnDestroy();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    bool CreateIntroPage();
    bool CreateComposePage();
    bool CreateServicePane();
    bool CreateContactPane();
    bool CreateResultWindow();

    TDlgMBExplain intro_;
    TDlgMb compose_;
    TDlgOnlineService service_;
    TDlgContact contact_;
    TDlgMbResult result_;
    static uint32_t lastFirstPage_;
};

class TDlgBrandPnl : public TModulePanel {
public:
    explicit TDlgBrandPnl(CWnd* parent = nullptr);
    ~TDlgBrandPnl() override;

    int ShowPanel();
    // Engine events of module 3; only posts, so any thread may call it.
    void OnMarketingEvent(int event, MKT_EVENT_VALUE value);

    int ShowIntroPage();
    int ShowResultWindow();
    int ShowReleaseWindow();
    int OnShowResults();

    TDlgBrandExplain& IntroPage() { return intro_; }
    TDlgOnlineService& ServicePane() { return service_; }
    T_DlgRel& ReleaseWindow() { return release_; }
    TDlgBrdResult& ResultWindow() { return result_; }
    static uint32_t LastFirstPageTick() { return lastFirstPage_; }

    BOOL OnInitDialog() override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

protected:
    afx_msg void OnDestroy();
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

private:
    bool CreateIntroPage();
    bool CreateServicePane();
    bool CreateResultWindow();

    TDlgBrandExplain intro_;
    TDlgOnlineService service_;
    T_DlgRel release_;
    TDlgBrdResult result_;
    static uint32_t lastFirstPage_;
};

}  // namespace promodesk
