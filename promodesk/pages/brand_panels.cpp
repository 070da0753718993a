/*
 * Runs the micro-blog and news panels, which create their pages on first use and switch between
 * them. Engine events enter through OnMarketingEvent, possibly on another thread, and are only
 * posted to the panel's window; WindowProc then hands them to the page concerned. Requests from
 * the pages come in through OnMessage, and those that open a window are posted as well. The stored
 * window handle ties this together: it is set in OnInitDialog and must be cleared before the
 * window goes, so that late events are dropped.
 */
#include "promodesk/pages/brand_panels.h"

#include <cstdio>
#include "corekit/text_helpers.h"
#include "platform/base/clock.h"
#include "promodesk/engine/mkt_flat.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace promodesk {

// Static, so the time of the last automatic request outlives a closed panel, while the flag it is
// combined with belongs to one panel object. Across a wrapped tick counter, last 4294967000 and
// now 3000 give a gap of 3296 ms, which is past the 3000 limit.
uint32_t TDlgMbPnl::lastFirstPage_ = 0;
uint32_t TDlgBrandPnl::lastFirstPage_ = 0;

// ---- shared -------------------------------------------------------------------------------

TModulePanel::TModulePanel(CWnd* parent) : veneer::TDialog(IDD_BRAND_PNL, parent) {
    GetCurModulePath(folder_, sizeof folder_);
    GetTheme(theme_, sizeof theme_);
    // For pages living inside the panel; the windows parented to the desktop are given types of
    // their own.
    childType_.child = 1;
}

BOOL TModulePanel::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    // Until this store, engine events are counted by Heard but not posted.
    hwnd_.store(m_hWnd);
    return TRUE;
}

void TModulePanel::PostEvent(UINT message, MKT_EVENT_VALUE value) {
    // The handle is loaded once into a local, so the test and the post use the same value even if
    // another thread sees ForgetWindow run in between.
    if (HWND wnd = hwnd_.load()) ::PostMessage(wnd, message, static_cast<WPARAM>(value), 0);
}

int TModulePanel::DestroyChildDlg(veneer::TDialog& child) {
    if (!child.m_hWnd) return 0;
    // Observation ends first, so nothing the child reports while closing reaches the panel.
    child.Unadvise(this);
    child.DestroyWindow();
    return 1;
}

bool TModulePanel::CreatePage(veneer::TDialog& page, UINT templateId, CWnd* parent, const tagTDLG_TYPE& type,
                              int bandLeft, int bandTop, int bandRight, int bandBottom) {
    // Repeated calls are harmless: an existing window is kept, and the page is not observed a
    // second time.
    if (page.m_hWnd) return true;
    page.Advise(this);
    // SetType takes a pointer to a non-const type, so it gets a copy and the shared childType_
    // stays as it is.
    tagTDLG_TYPE copy = type;
    page.SetType(&copy);
    // The order changes here from left, top, right, bottom to left, right, top, bottom: the
    // micro-blog intro's 2, 20, 2, 2 is passed on as 2, 2, 20, 2.
    if (bandLeft >= 0) page.SetSizeBand(bandLeft, bandRight, bandTop, bandBottom);
    return page.Create(templateId, parent) && page.m_hWnd;
}

void TModulePanel::ShowAt(veneer::TDialog& page, int x, int y, int cx, int cy) {
    page.ShowWindow(SW_SHOW);
    page.MoveWindow(x, y, cx, cy, TRUE);
}

namespace {

// The result windows' recipe: shown normally, 902 x 542 and centred.
void ShowResult(veneer::TDialog& result) {
    result.ShowWindow(SW_SHOWNORMAL);
    result.MoveWindow(0, 0, 902, 542, TRUE);
    // Centring comes last because it depends on the size just set.
    MkCenter(result.m_hWnd);
}

}  // namespace

// ---- micro-blog ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgMbPnl, TModulePanel)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgMbPnl::TDlgMbPnl(CWnd* parent) : TModulePanel(parent) {}

TDlgMbPnl::~TDlgMbPnl() {
    // The handle is cleared before anything is torn down, so the engine's thread stops posting.
    // The window is then destroyed while the page members still exist, as OnDestroy works on them.
    ForgetWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgMbPnl::OnInitDialog() {
    TModulePanel::OnInitDialog();
    MB_SyncSiteIcons();
    // Large enough for the longest case: two 259-character parts, 18 fixed characters and the
    // terminating zero make 537 bytes.
    char file[600];
    std::snprintf(file, sizeof file, "%s/skins/%s/gb_sub.png", folder_, theme_);
    SetBkgnd(file, 255, 0, 0);
    return TRUE;
}

int TDlgMbPnl::ShowPanel() {
    ShowWindow(SW_SHOW);
    // The intro page is opened only the first time; later calls leave whichever page was last
    // visible in place.
    if (!intro_.m_hWnd) ShowIntroPage();
    return 1;
}

void TDlgMbPnl::OnMarketingEvent(int event, MKT_EVENT_VALUE value) {
    // Comes before the switch, so events this panel does not forward are counted too. As this may
    // run off the window's thread, only atomics and PostEvent are used here; the pages must not be
    // touched.
    Heard(value);
    UINT message = 0;
    switch (event) {
        case MKT_EV_POSTDONE: message = WM_MBPNL_POSTDONE; break;
        case MKT_EV_SAVED: message = WM_MBPNL_SAVED; break;
        case MKT_EV_LIST: message = WM_MBPNL_LIST; break;
        case MKT_EV_STATUS: message = WM_MBPNL_STATUS; break;
        case MKT_EV_URLS: message = WM_MBPNL_URLS; break;
        case MKT_EV_COMMENTS: message = WM_MBPNL_COMMENTS; break;
        default: return;
    }
    PostEvent(message, value);
}

bool TDlgMbPnl::CreateIntroPage() { return CreatePage(intro_, IDD_BRAND_PNL, this, childType_, 2, 20, 2, 2); }
bool TDlgMbPnl::CreateComposePage() { return CreatePage(compose_, IDD_MB_COMPOSE, this, childType_, 2, 2, 2, 2); }
bool TDlgMbPnl::CreateServicePane() {
    return CreatePage(service_, IDD_ONLINE_SERVICE, this, childType_, 2, 2, 2, 2);
}
bool TDlgMbPnl::CreateContactPane() {
    // The early return keeps the prompt from being set again each time the pane is shown.
    if (contact_.m_hWnd) return true;
    if (!CreatePage(contact_, IDD_CONTACT, this, childType_, 2, 2, 2, 2)) return false;
    contact_.SetPrompt("更多社交营销服务，请联系我们！");
    return true;
}
bool TDlgMbPnl::CreateResultWindow() {
    // A top-level window with its own type and the desktop as parent, so it can be moved apart
    // from the panel.
    tagTDLG_TYPE type{};
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    return CreatePage(result_, IDD_MB_RESULT, CWnd::GetDesktopWindow(), type, 2, 2, 2, 2);
}

int TDlgMbPnl::ShowIntroPage() {
    if (!CreateIntroPage()) return 0;
    ShowAt(intro_, 0, 0, 680, 488);
    // The service pane is optional: if it cannot be made, the intro still counts as shown. It
    // starts at 679, one pixel over the page's right edge, and ends at 679 + 221 = 900.
    if (CreateServicePane()) ShowAt(service_, 679, 0, 221, 486);
    return 1;
}

int TDlgMbPnl::ShowComposePage() {
    if (!CreateComposePage()) return 0;
    compose_.MoveWindow(0, 0, 680, 488, TRUE);
    compose_.ShowWindow(SW_SHOW);
    // The result is the contact pane's, so 0 can also mean that the compose page is visible
    // without its side pane.
    return ShowContactPane();
}

int TDlgMbPnl::ShowContactPane() {
    if (!CreateContactPane()) return 0;
    contact_.SetSrvType(4);
    contact_.SetCallerId(2);
    ShowAt(contact_, 680, 35, 220, 446);
    return 1;
}

int TDlgMbPnl::ShowResultWindow() {
    if (!CreateResultWindow()) return 0;
    ShowResult(result_);
    return 1;
}

// The compose page uses the same 680 by 488 area as the intro, so the intro and its side pane are
// hidden, not destroyed, and can be shown again on the way back.
int TDlgMbPnl::OnOpenCompose() {
    if (intro_.m_hWnd && service_.m_hWnd) {
        intro_.ShowWindow(SW_HIDE);
        service_.ShowWindow(SW_HIDE);
    }
    ShowComposePage();
    return 1;
}

int TDlgMbPnl::OnShowResults() {
    if (!ShowResultWindow()) return 0;
    result_.SetForegroundWindow();
    const uint32_t now = GetTickCount();
    // The automatic request for page 0 with 10 entries is made only when the gate allows it;
    // otherwise the window comes up with what it already holds. The flag and tick are set right
    // away, so a quick second opening does not ask again.
    if (FirstPageDue(now, lastFirstPage_, firstPage_)) {
        result_.RequestPage(0, 10);
        lastFirstPage_ = now;
        firstPage_ = 1;
    }
    return 0;
}

LRESULT TDlgMbPnl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto value = static_cast<MKT_EVENT_VALUE>(wParam);
    switch (message) {
        case WM_MBPNL_OPENCOMPOSE: return OnOpenCompose();
        case WM_MBPNL_POSTDONE:
            // Every page is checked for a window first, since an event can arrive before the page
            // was opened or after it was closed.
            if (compose_.m_hWnd) compose_.OnPublished(value);
            return 0;
        case WM_MBPNL_SAVED:
            if (compose_.m_hWnd) compose_.OnSaved(value);
            return 0;
        case WM_MBPNL_LIST:
            // The flag stays set once a list has arrived, so this panel object makes no further
            // automatic request. The news panel clears it at the same point.
            firstPage_ = 1;
            if (result_.m_hWnd) result_.OnListArrived(value);
            return 0;
        case WM_MBPNL_STATUS:
            if (result_.m_hWnd) result_.OnStatus(static_cast<int>(value));
            return 0;
        case WM_MBPNL_URLS:
            if (result_.m_hWnd) result_.UrlWindow().OnUrlsArrived();
            return 0;
        case WM_MBPNL_SHOWRESULTS: return OnShowResults();
        case WM_MBPNL_COMMENTS:
            if (result_.m_hWnd) result_.OnComments(static_cast<int>(value));
            return 0;
        default: return TModulePanel::WindowProc(message, wParam, lParam);
    }
}

int TDlgMbPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
        case PGM_STARTRELEASE:
            // Posted rather than called, so the page's click handler returns before the panel
            // hides that page.
            if (m_hWnd) PostMessage(WM_MBPNL_OPENCOMPOSE, 0, 0);
            break;
        case PGM_SHOWRESULTS:
            if (m_hWnd) PostMessage(WM_MBPNL_SHOWRESULTS, wParam, lParam);
            break;
        case PGM_GOHOME:
        case PGM_GOBACK:
            // Leaving the compose page only hides it and its contact pane; the windows survive, so
            // reopening finds them again.
            if (compose_.m_hWnd) {
                compose_.ShowWindow(SW_HIDE);
                if (contact_.m_hWnd) contact_.ShowWindow(SW_HIDE);
            }
            ShowIntroPage();
            break;
        default: break;
    }
    (void)sender;
    return 1;
}

void TDlgMbPnl::OnDestroy() {
    ForgetWindow();
    TModulePanel::OnDestroy();
    DestroyChildDlg(compose_);
    DestroyChildDlg(intro_);
    // The result window's parent is the desktop, so it would not close along with the panel and is
    // destroyed explicitly.
    DestroyChildDlg(result_);
    service_.Unadvise(this);
    contact_.Unadvise(this);
}

// ---- news ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgBrandPnl, TModulePanel)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgBrandPnl::TDlgBrandPnl(CWnd* parent) : TModulePanel(parent) {}

// Same order as in the micro-blog panel: handle first, then the window, with the page members
// still alive for OnDestroy.
TDlgBrandPnl::~TDlgBrandPnl() {
    ForgetWindow();
    if (m_hWnd) DestroyWindow();
}

BOOL TDlgBrandPnl::OnInitDialog() {
    TModulePanel::OnInitDialog();
    BRD_SyncSiteIcons();
    char file[600];
    std::snprintf(file, sizeof file, "%s/skins/%s/gb_sub.png", folder_, theme_);
    PaintRectangle(CRect(0, 0, 902, 488), file, 255);
    return TRUE;
}

int TDlgBrandPnl::ShowPanel() {
    ShowWindow(SW_SHOW);
    if (!intro_.m_hWnd) ShowIntroPage();
    return 1;
}

void TDlgBrandPnl::OnMarketingEvent(int event, MKT_EVENT_VALUE value) {
    // Counts the events dropped below as well, so EventsSeen can exceed the number of messages
    // posted.
    Heard(value);
    UINT message = 0;
    switch (event) {
        case MKT_EV_LIST: message = WM_BRDPNL_LIST; break;
        case MKT_EV_URLS: message = WM_BRDPNL_URLS; break;
        case MKT_EV_STATUS: message = WM_BRDPNL_STATUS; break;
        case MKT_EV_COMMENTS: message = WM_BRDPNL_COMMENTS; break;
        default: return;  // the release window hears its own post's outcome
    }
    PostEvent(message, value);
}

bool TDlgBrandPnl::CreateIntroPage() { return CreatePage(intro_, IDD_BRAND_PNL, this, childType_, 2, 2, 2, 2); }
bool TDlgBrandPnl::CreateServicePane() {
    return CreatePage(service_, IDD_ONLINE_SERVICE, this, childType_, 2, 2, 2, 2);
}
bool TDlgBrandPnl::CreateResultWindow() {
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    return CreatePage(result_, IDD_MB_RESULT, CWnd::GetDesktopWindow(), type, 2, 2, 2, 2);
}

int TDlgBrandPnl::ShowIntroPage() {
    if (!CreateIntroPage()) return 0;
    ShowAt(intro_, 0, 0, 680, 488);
    if (CreateServicePane()) ShowAt(service_, 679, 0, 221, 486);
    return 1;
}

int TDlgBrandPnl::ShowResultWindow() {
    if (!CreateResultWindow()) return 0;
    ShowResult(result_);
    return 1;
}

int TDlgBrandPnl::ShowReleaseWindow() {
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.move = 1;
    type.frame = 1;
    // The negative left value means no size band. The result is not used, because the handle check
    // that follows covers both a new and an existing window.
    CreatePage(release_, IDD_REL_WINDOW, CWnd::GetDesktopWindow(), type, -1, 0, 0, 0);
    if (!release_.m_hWnd) return 0;
    // With SWP_NOMOVE the zero position is ignored and only the size applies; MkCenter then places
    // the window before it is shown. A window that is already open is also put back to 768 by 518
    // and recentred.
    release_.SetWindowPos(nullptr, 0, 0, 768, 518, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(release_.m_hWnd);
    release_.ShowWindow(SW_SHOW);
    return 1;
}

int TDlgBrandPnl::OnShowResults() {
    if (!ShowResultWindow()) return 0;
    result_.SetForegroundWindow();
    const uint32_t now = GetTickCount();
    // Here the flag marks a request still waiting for its list, so opening the window again in the
    // meantime does not send another.
    if (FirstPageDue(now, lastFirstPage_, firstPage_)) {
        result_.RequestPage(0, 10);
        lastFirstPage_ = now;
        firstPage_ = 1;
    }
    return 0;
}

LRESULT TDlgBrandPnl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const auto value = static_cast<MKT_EVENT_VALUE>(wParam);
    switch (message) {
        case WM_BRDPNL_OPENRELEASE: ShowReleaseWindow(); return 1;
        case WM_BRDPNL_SHOWRESULTS: return OnShowResults();
        case WM_BRDPNL_LIST:
            // Clearing the flag ends that wait: reopening the results more than 3000 ms after the
            // last automatic request fetches the first page afresh.
            firstPage_ = 0;
            if (result_.m_hWnd) result_.OnListArrived(value);
            return 0;
        case WM_BRDPNL_URLS:
            if (result_.m_hWnd) result_.UrlWindow().OnUrlsArrived();
            return 0;
        case WM_BRDPNL_STATUS:
            if (result_.m_hWnd) result_.OnStatus(static_cast<int>(value));
            return 0;
        case WM_BRDPNL_COMMENTS:
            if (result_.m_hWnd) result_.OnComments(static_cast<int>(value));
            return 0;
        default: return TModulePanel::WindowProc(message, wParam, lParam);
    }
}

int TDlgBrandPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (!m_hWnd) return 1;
    // The news page sends this only after a positive rights answer, so no further check is made
    // here.
    if (message == PGM_OPENNEWSRELEASE) PostMessage(WM_BRDPNL_OPENRELEASE, wParam, lParam);
    else if (message == PGM_SHOWRESULTS) PostMessage(WM_BRDPNL_SHOWRESULTS, wParam, lParam);
    (void)sender;
    return 1;
}

void TDlgBrandPnl::OnDestroy() {
    ForgetWindow();
    TModulePanel::OnDestroy();
    DestroyChildDlg(intro_);
    // Parented to the desktop like the result window, so the release window has to be closed
    // explicitly along with the panel.
    DestroyChildDlg(release_);
    service_.Unadvise(this);
    result_.Unadvise(this);
}

}  // namespace promodesk
