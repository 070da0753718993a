/*
 * Runs the trade start page: three picture buttons over labels with the module's totals.
 * OnInitDialog registers for engine events and then requests the figures; the answers come back
 * through OnEngineEvent, and ShowSummary puts them into figures_ for the labels. The compose,
 * result and platform windows are created when first opened. OnShowResults leads from the compose
 * page to the result list and refreshes the totals. The page owns all three windows and must cut
 * their links to it before it goes.
 */
#include "promodesk/pages/trade_startup.h"

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/platform_mgr.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// The platform management window behind the page's seam.
class TManagerWindow : public TPlatformWindow {
public:
    // In a destructor this call resolves to this class's own Destroy, which does nothing when
    // there is no window.
    ~TManagerWindow() override { Destroy(); }
    bool HasWindow() const override { return window_.m_hWnd != nullptr; }
    bool Create() override { return window_.CreateManager(nullptr); }
    void Show() override {
        // The size is set before MkCenter, which has to centre the window at its final dimensions.
        // SWP_NOMOVE makes the zero coordinates irrelevant.
        window_.SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        MkCenter(window_.m_hWnd);
        window_.ShowWindow(SW_SHOWNORMAL);
    }
    BOOL PreTranslateMessage(MSG* msg) override { return window_.PreTranslateMessage(msg); }
    void Destroy() override {
        if (window_.m_hWnd) window_.DestroyWindow();
    }

private:
    T2_Mgr_Child window_;
};

constexpr const char* kComposeText = "在发布过程中注意行业匹配，\n更详细真实描述产品信息，搭\n配实拍图片一定能吸引更多客户！";
constexpr const char* kPlatformText =
    "还想发布信息到更多的平台，\n500家分类信息网，B2B商贸网，\n博客平台，BBS论坛等海量商贸平\n台资源，商机无限！";

}  // namespace

// Hands out the interface alone, so the concrete window class can stay private to this namespace.
std::unique_ptr<TPlatformWindow> MakePlatformWindow() { return std::make_unique<TManagerWindow>(); }

BEGIN_MESSAGE_MAP(T2_bsm_DlgStartup, veneer::TDialog)
    ON_MESSAGE(WM_MKT_STARTUP_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_MKT_SHOWRESULTS, OnShowResults)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

T2_bsm_DlgStartup::T2_bsm_DlgStartup()
    : veneer::TDialog(IDD_BSM_STARTUP, nullptr),
      link_(MKT_MODULE_TRADE, WM_MKT_STARTUP_EVENT),
      platform_(MakePlatformWindow()) {
    // The placeholder stays on the labels until ShowSummary gets its first valid totals.
    figures_.fill("-");
}

// Engine events are cut off first. Destroying the window runs OnDestroy, which closes the compose
// window; the result window is closed by its own destructor when the member goes.
T2_bsm_DlgStartup::~T2_bsm_DlgStartup() {
    link_.Remove();
    if (m_hWnd) DestroyWindow();
    rel_.Unadvise(this);
    result_.Unadvise(this);
    if (platform_) platform_->Destroy();
}

void T2_bsm_DlgStartup::SetPlatformWindow(std::unique_ptr<TPlatformWindow> window) {
    // A null argument is ignored, so platform_ stays set. OpenPlatform and PreTranslateMessage
    // rely on that, as they use it without a test.
    if (window) platform_ = std::move(window);
}

BOOL T2_bsm_DlgStartup::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // Registration comes before RequestFigures so that the answers have a window to go to.
    link_.Register(m_hWnd);
    SetBkgnd((ThemeFolder() + "/gb_sub.png").c_str(), 255, 0, 0);
    const struct {
        veneer::TButton* button;
        CRect rect;
        const char* stem;
    } buttons[] = {{&compose_, CRect(104, 60, 322, 225), "T2_sem_send"},
                   {&results_, CRect(342, 60, 560, 225), "T1_sem_infomation_show"},
                   {&platformButton_, CRect(580, 60, 798, 225), "T2_sem_manager"}};
    for (const auto& b : buttons) {
        b.button->Create(b.rect, this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*b.button, b.stem);
    }
    published_.Create(CRect(104, 255, 322, 275), this, 0);
    composeText_.Create(CRect(104, 275, 322, 475), this, 0);
    composeText_.SetTexts(kComposeText, "", "", FALSE);
    success_.Create(CRect(362, 255, 580, 270), this, 0);
    sites_.Create(CRect(362, 270, 580, 290), this, 0);
    platformText_.Create(CRect(590, 255, 808, 300), this, 0);
    platformText_.SetTexts(kPlatformText, "", "", FALSE);
    // Fills the labels with the placeholders first, since the totals arrive later as events.
    ShowFigures();
    RequestFigures();
    return TRUE;
}

// Returns without figures: the answers are announced as MKT_EV_SUMMARY and MKT_EV_INCLUSION.
void T2_bsm_DlgStartup::RequestFigures() {
    MKT_RequestSummary(MKT_MODULE_TRADE);
    MKT_RequestInclusionData(MKT_MODULE_TRADE);
}

void T2_bsm_DlgStartup::ShowFigures() {
    published_.SetTexts("信息发布", figures_[0].c_str(), "条", TRUE);
    success_.SetTexts("你的", figures_[1].c_str(), "条信息已成功", TRUE);
    sites_.SetTexts("发布到", figures_[2].c_str(), "个不同网站的页面", FALSE);
    Invalidate(FALSE);
}

void T2_bsm_DlgStartup::ShowSummary() {
    tagMKT_SUMMARY summary{};
    // The answer is the module's total; -1 only without an engine.
    if (MKT_GetModuleSummary(&summary, MKT_MODULE_TRADE) < 0) return;
    // One total feeds two labels, and suc supplies the number of sites. A total of 12 with suc 30
    // gives "12", "12" and "30". A negative result above leaves the earlier figures standing.
    figures_[0] = std::to_string(summary.total);
    figures_[1] = std::to_string(summary.total);
    figures_[2] = std::to_string(summary.suc);
    ShowFigures();
}

LRESULT T2_bsm_DlgStartup::OnEngineEvent(WPARAM event, LPARAM) {
    switch (static_cast<int>(event)) {
        case MKT_EV_SUMMARY: ShowSummary(); break;
        case MKT_EV_INCLUSION: {
            tagMKT_INCLUSION counts{};
            MKT_GetInclusionData(&counts, MKT_MODULE_TRADE);  // read, not shown
            Invalidate(FALSE);
            break;
        }
        default: break;
    }
    return 0;
}

// Keeps to one compose window: an existing one is brought back from its minimised state and shown
// rather than created again.
void T2_bsm_DlgStartup::OpenCompose() {
    if (rel_.m_hWnd) {
        rel_.ShowWindow(SW_RESTORE);
        rel_.ShowWindow(SW_SHOW);
        return;
    }
    // Both links to this page are set before creation, so the compose window has them from its
    // first message on.
    rel_.Advise(this);
    rel_.SetNotifyWnd(m_hWnd);
    if (rel_.CreateCompose()) rel_.ShowWindow(SW_SHOWNORMAL);
}

// Closing the result window merely hides it, so the handle usually survives and creation is
// skipped.
void T2_bsm_DlgStartup::OpenResults() {
    if (!result_.m_hWnd) {
        result_.Advise(this);
        if (!result_.CreateResult()) return;
    }
    result_.SetWindowPos(nullptr, 0, 0, T2_Reuslt_Check::kWidth, T2_Reuslt_Check::kHeight,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(result_.m_hWnd);
    result_.ShowWindow(SW_SHOWNORMAL);
    // Each opening goes back to the first page. If that page's list is still awaited, RequestPage
    // ignores the repeat.
    result_.RequestPage(0, T2_Reuslt_Check::kPageSize);
}

void T2_bsm_DlgStartup::OpenPlatform() {
    // Creates the window on first use. If that fails nothing is shown, and the next click tries
    // again.
    if (!platform_->HasWindow() && !platform_->Create()) return;
    platform_->Show();
}

// "立即查看" of the compose page: the result list on its first page (asked once: a second
// request of the same page would mix its answers with the first's), and the totals anew.
LRESULT T2_bsm_DlgStartup::OnShowResults(WPARAM, LPARAM lParam) {
    // Requests with a nonzero lParam are not for this page's list and are dropped.
    if (lParam != 0) return 0;
    OpenResults();
    RequestFigures();
    return 0;
}

BOOL T2_bsm_DlgStartup::PreTranslateMessage(MSG* msg) {
    // Taken there means dispatched there: it must not be handled again.
    if (platform_->HasWindow() && platform_->PreTranslateMessage(msg)) return TRUE;
    return veneer::TDialog::PreTranslateMessage(msg);
}

int T2_bsm_DlgStartup::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    // The sender is identified by its address. The base class gets the click afterwards in every
    // case.
    if (ctrl == &compose_)
        OpenCompose();
    else if (ctrl == &results_)
        OpenResults();
    else if (ctrl == &platformButton_)
        OpenPlatform();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void T2_bsm_DlgStartup::OnDestroy() {
    veneer::TDialog::OnDestroy();
    link_.Remove();
    // The compose window has no place without this page. Unadvise comes first so that its closing
    // isn't reported to a page being destroyed. The result and platform windows are left to the
    // destructor.
    if (rel_.m_hWnd) {
        rel_.Unadvise(this);
        rel_.DestroyWindow();
    }
}

}  // namespace promodesk
