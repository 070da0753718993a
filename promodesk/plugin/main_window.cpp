/*
 * Runs the main marketing window: builds its title buttons, application bars and bottom band,
 * makes page windows on demand, keeps the shown page fitted between the bars, and passes events
 * between the engine, the application manager and the pages. Built-in calls and the manager's page
 * events both end in ShowPage, which hides the other pages, has MakePage create the window, marks
 * the upper tab and fits the page. Engine events enter through RouteEngineEvent and manager events
 * through OnAppEvent; the offline prompt and the lower caption's update are posted, so they run
 * after the call that caused them.
 */
#include "promodesk/plugin/main_window.h"

#include <algorithm>
#include <string>

#include "corekit/text_helpers.h"
#include "interfaces/wirelink/im.h"
#include "platform/ui/winpos.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/plugin/app_mgr.h"
#include "promodesk/plugin/empty_page.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/main_window_hook.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/plugin/text_cut.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

constexpr int kOfflineEvent = 15;  // the engine's "session ended" event
constexpr UINT WM_PNL_UNREAD = 11036;
constexpr int kButtonHeight = 21;
constexpr int kLeastHeight = 600;  // the least the user can size the window to

// As tall as the work area allows, where that is lower than the window (a netbook's screen):
// taller, its bottom band would be off the screen, with no way to bring it on.
int FittedHeight(int height) {
    // When the work area can't be read, the asked height stands. With 637 asked, a work area 728
    // high leaves 637, one 620 high gives 620, and one 560 high gives 600, the floor that
    // OnGetMinMaxInfo also sets.
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || work.bottom - work.top >= height) return height;
    return std::max(kLeastHeight, static_cast<int>(work.bottom - work.top));
}

// The offline prompt shows once at a time, whichever window asks.
bool g_offlinePrompt = false;

// What MakePage needs to create a page's window: its template and whether it gets a size band of 2
// on each side.
struct PageInfo {
    UINT templateId;
    bool sizeBand;
};
// Indexed by page code, so the order must match PageWnd and PageName. Pages 2 and 3 share one
// template and differ only in the size band.
constexpr PageInfo kPages[7] = {{IDD_PAGE_SEARCH, true},   {IDD_PAGE_TRADE, true},   {IDD_MARKETING_PNL, false},
                                {IDD_MARKETING_PNL, true}, {IDD_USUAL_ABOUT, true},   {IDD_PAGE_CHECK, false},
                                {IDD_PAGE_WEBDIAG, true}};

}  // namespace

BEGIN_MESSAGE_MAP(TDlgMarketing, veneer::TDialog)
    ON_MESSAGE(WM_MKT_OFFLINE, OnOffline)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SHOWWINDOW()
    ON_MESSAGE(WM_MKT_LOWERBAR, OnLowerBarChanged)
END_MESSAGE_MAP()

TDlgMarketing::TDlgMarketing()
    : veneer::TDialog(IDD_MARKETING_CLASS, nullptr) {
    GetCurModulePath(exeFolder_, sizeof(exeFolder_));
    GetTheme(theme_, sizeof(theme_));
    pageType_.child = 1;
    TDlgProduct::SetEditorSlotSink(&SetHtmlEditSlot);
}

// Destroying the window here runs OnDestroy while the pages and bars are still alive. The last
// call covers an object whose window was never made; after OnDestroy it finds both bars null and
// does nothing.
TDlgMarketing::~TDlgMarketing() {
    RemoveMainWindowHook(this);
    if (m_hWnd) DestroyWindow();
    DestroyBars();
}

bool TDlgMarketing::CreateMain() {
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    SetSizeBand(2, 2, 2, 2);
    return Create(IDD_MARKETING, CWnd::GetDesktopWindow()) && m_hWnd;
}

// The order matters: the manager must exist before a callback can be set, and both bars are made
// before APM_Load and APM_RequestList, so they are in place when applications are reported. Chrome
// comes last because its caption depends on what the lower bar holds.
BOOL TDlgMarketing::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    InstallMainWindowHook(this);  // the compose editors' keys; removed at OnDestroy

    SetWindowText("LumoraV6全网营销系统");
    // Sized before the lower bar is made, since BandTop reads the client height. The OnSize this
    // causes returns early, as the close button has no parent yet.
    MoveWindow(0, 0, kWidth, FittedHeight(kHeight));
    MkCenter(m_hWnd);

    APM_Create();
    APM_SetCallback(&TDlgMarketing::OnAppEvent, this);

    auto upper = std::make_unique<tdlgappmgr>();
    upper->Advise(this);
    if (upper->CreateBar(this)) {
        upper->SetWindowPos(nullptr, 8, 28, 730, 86, SWP_NOZORDER | SWP_NOACTIVATE);
        upper->ShowWindow(SW_SHOW);
        upper->TransParent((SkinFolder() + "/bg.png").c_str());
    }
    // The bar object is kept even when its window could not be made, so users of either bar test
    // m_hWnd as well as the pointer.
    upperBar_ = std::move(upper);

    auto lower = std::make_unique<tdlgstartup>();
    lower->Advise(this);
    if (lower->CreateBar(this)) {
        lower->SetWindowPos(nullptr, 110, BandTop(), 660, kPageBottomGap, SWP_NOZORDER | SWP_NOACTIVATE);
        lower->ShowWindow(SW_SHOW);
    }
    lowerBar_ = std::move(lower);

    APM_Load();
    APM_RequestList();
    Chrome();
    return TRUE;
}

// The rectangles given here are first positions; LayoutButtons and LayoutBottom at the end set the
// final ones, and OnSize calls the same two later.
void TDlgMarketing::Chrome() {
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    close_.Create(CRect(w - 42, 0, w, kButtonHeight), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close", theme_);
    maximize_.Create(CRect(w - 84, 0, w - 42, kButtonHeight), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(maximize_, "window_maxmize", theme_);
    maximize_.Enable(0);
    minimize_.Create(CRect(w - 126, 0, w - 84, kButtonHeight), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(minimize_, "window_minimize", theme_);

    veneer::TFont white = veneer::SongFont(11, RGB(255, 255, 255));
    veneer::TStrFormat nearFormat{4100, 0, 3};
    title_.Create(CRect(13, 5, 300, 25), this, veneer::TCTRL_PASSIVE);
    title_.SetText("LumoraV6全网营销系统1.0", &white, &nearFormat);

    veneer::TFont black = veneer::SongFont(9, RGB(0, 0, 0));
    black.shadow = 1;
    veneer::TStrFormat farFormat{4100, 2, 3};
    bottomLabel_.Create(CRect(0, BandTop() + 8, 87, BandTop() + 28), this, veneer::TCTRL_PASSIVE);
    bottomLabel_.SetText("商务应用", &black, &farFormat);
    ShowBottomLabel();
    LayoutButtons();
    LayoutBottom();
}

// Top edge of the bottom band in client coordinates: a client height of 637 gives 637 - 35 = 602.
// Pages end at this line too.
int TDlgMarketing::BandTop() {
    CRect client;
    GetClientRect(&client);
    return client.bottom - kPageBottomGap;
}

// The bottom band, with the lower bar and its caption, keeps to the window's bottom; the
// background takes the height above it.
void TDlgMarketing::LayoutBottom() {
    CRect client;
    GetClientRect(&client);
    const int band = BandTop();
    const std::string skin = SkinFolder();
    PaintRectangle(CRect(0, 0, client.right, band), (skin + "/bg.png").c_str(), 255);
    PaintRectangle(CRect(0, band, client.right, client.bottom), (skin + "/bottom_mask.png").c_str(), 255);
    bottomLabel_.Clip(CRect(0, band + 8, 87, band + 28));
    bottomLabel_.ResetRect();
    if (lowerBar_ && lowerBar_->m_hWnd)
        lowerBar_->SetWindowPos(nullptr, 110, band, 660, kPageBottomGap, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDlgMarketing::ShowBottomLabel() {
    // Manager events can lead here before Chrome has created the caption.
    if (!bottomLabel_.GetParent()) return;
    const bool holds = lowerBar_ && !lowerBar_->Ids().empty();
    if (bottomLabel_.IsVisible() == holds) return;
    bottomLabel_.Visible(holds ? 1 : 0);
    // Repaints just the caption's rectangle, and only when its visibility really changed.
    InvalidateRect(bottomLabel_.GetRect(), FALSE);
}

LRESULT TDlgMarketing::OnLowerBarChanged(WPARAM, LPARAM) {
    ShowBottomLabel();
    return 0;
}

// Places the buttons from the right edge with one pixel between them. For a client width of 902,
// close takes 859 to 902, maximize 815 to 858, and minimize ends at 814, keeping the width it has.
void TDlgMarketing::LayoutButtons() {
    CRect client;
    GetClientRect(&client);
    const int r = client.right;
    const int t = client.top;
    auto move = [](veneer::TCtrl& button, CRect rect) {
        button.Clip(rect);
        button.ResetRect();
    };
    move(close_, CRect(r - 43, t, r, t + kButtonHeight));
    move(maximize_, CRect(r - 87, t, r - 44, t + kButtonHeight));
    const int width = minimize_.GetRect().Width();
    move(minimize_, CRect(r - 88 - width, t, r - 88, t + kButtonHeight));
}

void TDlgMarketing::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (!close_.GetParent()) return;  // before the chrome
    LayoutButtons();
    LayoutBottom();
    // The trade, check and website-diagnosis pages are fitted when they are shown.
    for (veneer::TDialog* page :
         std::initializer_list<veneer::TDialog*>{productPnl_.get(), brandPnl_.get(), mbPnl_.get(), customSrv_.get(), semStartup_.get(),
                                                bsmStartup_.get()}) {
        // One page is shown at a time, so the search stops at the first visible one. Hidden pages
        // keep their old size until ShowPage fits them.
        if (page->m_hWnd && page->IsWindowVisible()) {
            Fit(*page);
            break;
        }
    }
}

void TDlgMarketing::Fit(veneer::TDialog& page) {
    if (!page.m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    // The page fills the client width between the upper bar and the bottom band. With a client
    // height of 637 it starts at 114 and is 602 - 114 = 488 high.
    page.MoveWindow(client.left, client.top + kPageTop, client.right - client.left,
                    (client.bottom - kPageBottomGap) - (client.top + kPageTop), TRUE);
}

// The limits are filled in first, so the base handler receives them already set. The least height
// is the constant FittedHeight uses; a lower value there would give a window smaller than the user
// may size it to.
void TDlgMarketing::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = 800;
    info->ptMinTrackSize.y = kLeastHeight;
    info->ptMaxSize.y =
        GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    veneer::TDialog::OnGetMinMaxInfo(info);
}

void TDlgMarketing::OnClose() {
    HideWnd();
    veneer::TDialog::OnClose();
}

void TDlgMarketing::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    // The compose pages' progress dialogs are top-level windows of their own: they go and come
    // with this window instead of floating over whatever the user turns to next.
    semStartup_->Compose().FollowMarketingWindow(show != FALSE);
    bsmStartup_->Compose().FollowMarketingWindow(show != FALSE);
}

void TDlgMarketing::OnBkgndChange() {
    for (veneer::TCtrl* button : {&close_, &maximize_, &minimize_}) button->OnBkgndChange();
}

// Cancelling hides the window, as the close button does, so the pages and the manager stay alive
// for the next ShowPage.
void TDlgMarketing::OnCancel() { HideWnd(); }
// Left empty so that the Enter key, which a dialog turns into OK, does not close the window.
void TDlgMarketing::OnOK() {}

int TDlgMarketing::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // The clicked control arrives as its address, so the buttons are told apart by comparing it
    // with the members.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        HideWnd();
    } else if (ctrl == &minimize_) {
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else if (ctrl == &maximize_) {
        // The system command is only posted, so IsZoomed still tells the state before the change.
        // The picture set is the one for the coming state: restore after maximizing, maximize
        // after restoring.
        if (IsZoomed()) {
            PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
            veneer::SetButtonImages(maximize_, "window_maxmize", theme_);
        } else {
            PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            veneer::SetButtonImages(maximize_, "window_restore", theme_);
        }
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

const char* TDlgMarketing::PageName(int code) {
    static const char* const names[] = {"搜索营销", "商贸营销", "微博营销", "新闻营销", "商务应用", "营销指数检测", "网站诊断"};
    return code >= 0 && code < 7 ? names[code] : "";
}

// The codes do not run parallel to the pages: 30003 opens page 4, and the news page, 3, has no
// code here. The result -1 makes OnBuiltinCall do nothing.
int TDlgMarketing::PageOfBuiltinCall(int code) {
    switch (code) {
        case 30000: return 0;
        case 30001: return 1;
        case 30002: return 2;
        case 30003: return 4;
        case 30010: return 5;
        case 30011: return 6;
        default: return -1;
    }
}

// For codes 0 to 6 the result is not null, because the page objects are made together with this
// one; ShowPage relies on that when it reads m_hWnd of the other pages. The page's window may
// still be missing.
veneer::TDialog* TDlgMarketing::PageWnd(int code) {
    if (code == 0) return semStartup_.get();
    if (code == 1) return bsmStartup_.get();
    if (code == 2) return mbPnl_.get();
    if (code == 3) return brandPnl_.get();
    if (code == 4) return customSrv_.get();
    if (code == 5) return check_.get();
    if (code == 6) return webStart_.get();
    return nullptr;
}

// A window handle is the mark of a page already made, so a page whose creation failed is tried
// again at the next ShowPage. Observer, type, size band and callback are set before Create, so
// they already hold while the window is being initialized.
bool TDlgMarketing::MakePage(int code, veneer::TDialog& page) {
    if (page.m_hWnd) return true;
    page.Advise(this);
    page.SetType(&pageType_);
    if (kPages[code].sizeBand) page.SetSizeBand(2, 2, 2, 2);
    if (code == 5) check_->SetCallback(&TDlgMarketing::OnCheckPage, this);
    if (!page.Create(kPages[code].templateId, this) || !page.m_hWnd) return false;
    // Counterpart of RefreshWebDiag: if the engine was ready before this window existed, the
    // request is made now.
    if (code == 6 && engineReady_) webStart_->RequestCheckResult();
    return true;
}

// Gives 1 in every case, so the result does not tell whether the page was shown; CurrentPage does,
// as page_ changes only once the page has a window.
int TDlgMarketing::ShowPage(int code) {
    if (!m_hWnd) return 1;
    if (veneer::TDialog* page = PageWnd(code)) {
        // The other pages are hidden, not destroyed, so coming back to one reuses its window.
        for (int other = 0; other < 7; ++other)
            if (other != code && PageWnd(other)->m_hWnd) PageWnd(other)->HideWnd();
        if (MakePage(code, *page)) {
            page_ = code;
            // Pages are also reached without the upper bar (the panel's icons, the host's calls):
            // its tab marks the page shown whichever way it came.
            if (upperBar_ && upperBar_->m_hWnd) upperBar_->MarkPage(code);
            // Pages 2, 3 and 5 are shown through their own methods, the others by ShowWindow. Each
            // case also fits the page, because OnSize passes over hidden pages and the window may
            // have been resized meanwhile.
            switch (code) {
                case 0:
                case 1:
                    page->ShowWindow(SW_SHOW);
                    Fit(*page);
                    break;
                case 2:
                    Fit(*page);
                    mbPnl_->ShowPanel();
                    break;
                case 3:
                    brandPnl_->ShowPanel();
                    Fit(*page);
                    break;
                case 4:
                    Fit(*page);
                    page->ShowWindow(SW_SHOW);
                    break;
                case 5:
                    check_->ShowPage();
                    Fit(*page);
                    break;
                default:
                    if (page->m_hWnd) page->ShowWindow(SW_SHOW);
                    Fit(*page);
                    break;
            }
        }
    }
    // Reached for unknown codes and failed pages too. SW_SHOWNORMAL also brings a minimized window
    // back.
    ShowWindow(SW_SHOWNORMAL);
    SetForegroundWindow();
    Invalidate(FALSE);
    return 1;
}

void TDlgMarketing::OnBuiltinCall(int code) {
    const int page = PageOfBuiltinCall(code);
    if (page >= 0) ShowPage(page);
}

int TDlgMarketing::SetUnreadCount(int count) {
    // Kept even when the panel has no window, so UnreadCount gives the latest number.
    unread_ = count;
    if (productPnl_->m_hWnd) productPnl_->PostMessage(WM_PNL_UNREAD, static_cast<WPARAM>(count), 0);
    return count;
}

void TDlgMarketing::NotifyAudit(int productId, int passed) {
    if (semStartup_->m_hWnd)
        semStartup_->PostMessage(WM_MKT_AUDITNOTICE, static_cast<WPARAM>(productId), static_cast<LPARAM>(passed));
}

void TDlgMarketing::RefreshWebDiag() {
    engineReady_ = true;
    if (webStart_->m_hWnd) webStart_->RequestCheckResult();
}

BOOL TDlgMarketing::PreTranslateMessage(MSG* msg) {
    // A message the trade page took has been dispatched: offering it again would deliver it twice.
    if (bsmStartup_->m_hWnd && bsmStartup_->PreTranslateMessage(msg)) return TRUE;
    return veneer::TDialog::PreTranslateMessage(msg);
}

void TDlgMarketing::RouteEngineEvent(int module, int event, MKT_EVENT_VALUE value) {
    // Posted, so the engine's call returns without waiting for the prompt. The message carries
    // event and value because OnOffline may have to pass them on; the module's own panel still
    // gets the event below.
    if (event == kOfflineEvent && m_hWnd) PostMessage(WM_MKT_OFFLINE, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
    switch (module) {
        case MKT_MODULE_SEARCH:
        case MKT_MODULE_TRADE:
            productPnl_->OnMarketingEvent(event, value);
            break;
        case MKT_MODULE_WEIBO:
            mbPnl_->OnMarketingEvent(event, value);
            break;
        case MKT_MODULE_NEWS:
            brandPnl_->OnMarketingEvent(event, value);
            break;
        default:
            break;
    }
}

bool TDlgMarketing::OfflinePromptOpen() { return g_offlinePrompt; }

LRESULT TDlgMarketing::OnOffline(WPARAM wParam, LPARAM lParam) {
    // The message box runs its own message loop, so another offline notice can arrive while it is
    // open; it is dropped instead of opening a second prompt.
    if (g_offlinePrompt) return 0;
    g_offlinePrompt = true;
    int pressed = VNR_MSGBOX_OK;
    const bool elsewhere = lParam == TNW_LOGOUT_SIGNED_IN_ELSEWHERE;
    VnrMessageBox(elsewhere ? "您的账号已在别处登录\r\n是否立即退出重新登录" : "您已掉线，需重新登录\r\n是否立即退出重新登录", 1,
                  this, nullptr, nullptr, &pressed);
    // Only the OK button logs out: the box answers OK for its close box too.
    if (pressed == VNR_MSGBOX_OK) {
        // No logout happens here: the request is handed on for an observer of this window to carry
        // out.
        PostMsg(TMSG_MKT_RELOGIN, 0, 0);
    } else {
        const int event = static_cast<int>(wParam);
        const auto value = static_cast<MKT_EVENT_VALUE>(lParam);
        // The user stays, so all three panels learn of the lost session, whichever module reported
        // it.
        productPnl_->OnMarketingEvent(event, value);
        brandPnl_->OnMarketingEvent(event, value);
        mbPnl_->OnMarketingEvent(event, value);
    }
    g_offlinePrompt = false;
    return 1;
}

int TDlgMarketing::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // Pages are advised to this window, so their messages arrive here. These two are passed on
    // unchanged to its own observers; the rest go to the base.
    if (message == TMSG_MKT_RELOGIN || message == TMSG_MKT_MSGREAD) {
        PostMsg(message, wParam, lParam);
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

// The user pointer is the window given to APM_SetCallback in OnInitDialog. Panel changes are also
// seen by the bars through their own callbacks, which is why the caption is only updated by a
// posted message.
int TDlgMarketing::OnAppEvent(int event, int value, void* data, void* user) {
    auto* self = static_cast<TDlgMarketing*>(user);
    if (!self) return 0;
    if (event == APM_EV_PANEL_ADDED || event == APM_EV_PANEL_REMOVED || event == APM_EV_REMOVED) {
        // Looked at once every callback had the event: the bar takes it in its own.
        if (self->m_hWnd) self->PostMessage(WM_MKT_LOWERBAR, 0, 0);
    }
    if (event == APM_EV_SHOW_PAGE) {
        self->ShowPage(value);
    } else if (event == APM_EV_APP_MESSAGE && data) {
        // Read during the call only: the manager frees the record.
        const auto* msg = static_cast<const tagAPP_MSG*>(data);
        // Passes the number and both parameters by value, so nothing keeps the record's address
        // after the call.
        self->PostMsg(static_cast<UINT>(msg->message), msg->wParam, msg->lParam);
    }
    return 0;
}

void TDlgMarketing::OnCheckPage(int event, WPARAM, LPARAM, void*) {
    // Event 2 of the check page leads to the website diagnosis: the request goes through the
    // manager and comes back to OnAppEvent, which calls ShowPage(6). The user pointer is therefore
    // not needed.
    if (event == 2) APM_PostEvent(APM_EV_SHOW_PAGE, 6, nullptr);
}

void TDlgMarketing::DestroyBars() {
    for (veneer::TDialog* bar : {static_cast<veneer::TDialog*>(upperBar_.get()),
                                 static_cast<veneer::TDialog*>(lowerBar_.get())}) {
        if (!bar) continue;
        // Observation ends before the window is destroyed, so the bar's teardown sends no messages
        // to this window.
        bar->Unadvise(this);
        if (bar->GetSafeHwnd()) bar->DestroyWindow();
    }
    // Clearing the pointers makes a second call harmless; both OnDestroy and the destructor call
    // this.
    upperBar_.reset();
    lowerBar_.reset();
}

void TDlgMarketing::OnDestroy() {
    veneer::TDialog::OnDestroy();
    // The callback is withdrawn before the manager goes, with the same user pointer it was set
    // with, so no event reaches a window being torn down.
    APM_SetCallback(nullptr, this);
    APM_Destroy();
    for (veneer::TDialog* page : std::initializer_list<veneer::TDialog*>{productPnl_.get(), brandPnl_.get(), mbPnl_.get(), customSrv_.get(), check_.get(), webStart_.get()})
        DestroyChildDlg(this, page);
    // These two pages are only detached here; their windows, created with this one as parent, are
    // destroyed by Windows along with it.
    semStartup_->Unadvise(this);
    bsmStartup_->Unadvise(this);
    RemoveMainWindowHook(this);
    DestroyBars();
}

}  // namespace promodesk
