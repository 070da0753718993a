/*
 * Drives a panel that switches between a processing strip and a result list with an about page
 * beside it. Engine events enter through OnMarketingEvent and child notices through OnMessage;
 * nearly all are reposted as private window messages, so the handlers run later from the message
 * queue. Those handlers create the child windows on first use and show or hide them. When the
 * strip reaches 100 it reports completion and offers a button, whose click leads to OnDetail,
 * which loads the first page of results. A file-level flag and tick, shared by all panels, space
 * those loads out.
 */
#include "promodesk/pages/product_pnl.h"

#include <cstdio>

#include "corekit/markup.h"
#include "platform/base/clock.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/product_rules.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

// The constructor runs during static initialisation, so the template is registered before the
// program can create a TDlgStatus window.
struct ProductPnlTemplateAtLoad {
    ProductPnlTemplateAtLoad() {
        platform::ui::RegisterDialogTemplate(IDD_PRD_STATUS,
                                             veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 410, 307));
    }
} g_productPnlTemplateAtLoad;

constexpr const char* kWorking = "信息处理进行中......";
// Milliseconds, compared with a difference of GetTickCount values. The test is strict: exactly
// 3000 is still too soon, 3001 is enough.
constexpr DWORD kRequestGap = 3000;
constexpr int kOfflineEvent = 15;  // the engine's "session ended" event

// The last result request of any older search panel.
bool g_requestedOnce = false;
// Has a meaning only while g_requestedOnce is true, since 0 is also a tick GetTickCount can
// return.
DWORD g_lastRequest = 0;

}  // namespace

// ---- TDlgStatus ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgStatus, veneer::TDialog)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

TDlgStatus::TDlgStatus() : veneer::TDialog(IDD_PRD_STATUS, nullptr), status_(kWorking), percentText_("0 %") {}

// The window goes while the control members still exist; they are destroyed only after this body
// ends.
TDlgStatus::~TDlgStatus() {
    if (m_hWnd) DestroyWindow();
}

// Creates every control before the three calls at the end, which write to the controls as soon as
// m_hWnd is set. Those calls also reset any status or percentage set before the window existed.
BOOL TDlgStatus::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string theme = ThemeFolder();
    SetBkgnd(RGB(255, 255, 255));
    text_.Create(CRect(90, 138, 300, 160), this, veneer::TCTRL_PASSIVE);
    const std::string m = theme + "/market/";
    bar_.Create(CRect(90, 165, 405, 205), this, 0);
    bar_.SetBgs((m + "pro_bg_left.png").c_str(), (m + "pro_bg_mid.png").c_str(), (m + "pro_bg_right.png").c_str(),
                (m + "pro_thm_left.png").c_str(), (m + "pro_thm_mid.png").c_str(), (m + "pro_thm_right.png").c_str());
    bar_.SetDescType(0);
    percentLabel_.Create(CRect(192, 210, 326, 246), this, veneer::TCTRL_PASSIVE);
    picture_.Create(CRect(481, 30, 746, 350), this, veneer::TCTRL_PASSIVE);
    picture_.SetImage((m + "lbl_bg_resut_image.png").c_str(), veneer::TIMG_NORMAL, 0);
    detail_.Create(CRect(548, 225, 688, 260), this, veneer::TCTRL_PUSH);
    detail_.SetImage((m + "btn_check_result_normerl.png").c_str(), veneer::TIMG_NORMAL, 0);
    veneer::TFont white = veneer::SongFont(9, RGB(255, 255, 255));
    veneer::TStrFormat centred{4100, 1, 3};
    detail_.SetText("查看详细", &white, &centred);
    SetStatus(kWorking);
    SetPercent(0);
    ShowDetail(false);
    return TRUE;
}

// The text is kept even without a window, so StatusText answers correctly at any time.
void TDlgStatus::SetStatus(const char* text) {
    status_ = text;
    veneer::TFont font = veneer::SongFont(9, RGB(0, 0, 0));
    veneer::TStrFormat near{4100, 0, 3};
    if (m_hWnd) text_.SetText(text, &font, &near);
}

void TDlgStatus::ShowDetail(bool show) {
    detailShown_ = show;
    if (!m_hWnd) return;
    picture_.Visible(show ? 1 : 0);
    detail_.Visible(show ? 1 : 0);
    detail_.Enable(show ? 1 : 0);
}

// Clamps first, so -5 becomes 0 and 130 becomes 100 with the text "100 %". Below 100 only the bar
// and the label change. Each call that ends at 100 runs the whole completion part again, including
// the TMSG_STATUS_DONE notice.
void TDlgStatus::SetPercent(int percent) {
    percent_ = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    char text[32];
    std::snprintf(text, sizeof(text), "%d %s", percent_, "%");
    percentText_ = text;
    if (m_hWnd) {
        bar_.SetPos(percent_);
        veneer::TFont big = veneer::SongFont(24, RGB(0xCF, 0x35, 0x01));  // COLORREF 0x0135CF
        veneer::TStrFormat centred{4100, 1, 3};
        percentLabel_.SetText(text, &big, &centred);
    }
    if (percent_ < 100) return;
    SetStatus("信息处理完成！");
    // The panel answers this notice by posting itself a message, so the strip is widened only
    // after this method has finished.
    PostMsg(TMSG_STATUS_DONE, 0, 0);
    int total = 0, successful = 0;
    PRD_GetResultStats(&total, &successful, infoId_);
    ShowDetail(true);
    Invalidate(FALSE);
}

// Every change from hidden to visible starts the strip afresh at 0. Windows sends this message
// during ShowWindow, and not when the window is already visible, so repeated progress events do
// not reset the bar.
void TDlgStatus::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    if (!show) return;
    ShowDetail(false);
    SetStatus(kWorking);
    SetPercent(0);
}

int TDlgStatus::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // lParam carries the address of the clicked control, so comparing pointers is enough to tell
    // which one it was.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &detail_) PostMsg(TMSG_MKT_DETAIL, 0, 0);
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// ---- TDlgProductPnl -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(TDlgProductPnl, veneer::TDialog)
    ON_MESSAGE(WM_PNL_PUBLISHED, OnPublished)
    ON_MESSAGE(WM_PNL_PROGRESS, OnProgress)
    ON_MESSAGE(WM_PNL_DETAIL, OnDetail)
    ON_MESSAGE(WM_PNL_STATUSDONE, OnStatusDone)
    ON_MESSAGE(WM_PNL_LIST, OnResultEvent)
    ON_MESSAGE(WM_PNL_URLS, OnResultEvent)
    ON_MESSAGE(WM_PNL_STATUS, OnResultEvent)
    ON_MESSAGE(WM_PNL_COMMENTS, OnResultEvent)
    ON_MESSAGE(WM_PNL_SAVED, OnComposeEvent)
    ON_MESSAGE(WM_PNL_RIGHTS, OnComposeEvent)
    ON_MESSAGE(WM_PNL_EVENT15, OnComposeEvent)
    ON_MESSAGE(WM_PNL_MSGCOUNT, OnMsgCount)
    ON_MESSAGE(WM_PNL_AUDIT, OnAudit)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgProductPnl::TDlgProductPnl() : veneer::TDialog(IDD_USUAL_ABOUT, nullptr) { childType_.child = 1; }

// DestroyWindow leads to OnDestroy, which uses the child members, so it must run while they are
// still alive.
TDlgProductPnl::~TDlgProductPnl() {
    if (m_hWnd) DestroyWindow();
}

DWORD TDlgProductPnl::LastRequest() { return g_requestedOnce ? g_lastRequest : 0; }
void TDlgProductPnl::ResetLastRequest() {
    g_requestedOnce = false;
    g_lastRequest = 0;
}

// The Find and Into calls move one cursor through the document: the root, then "about" inside it,
// then its child "text". GetChildData reads the child found last, so the order of the calls
// matters.
std::string TDlgProductPnl::AboutText(const std::string& skinFolder) {
    corekit::CMarkup doc;
    if (!doc.Load((skinFolder + "/market/xml/product.xml").c_str()) || !doc.FindElem()) return {};
    doc.IntoElem();
    if (!doc.FindElem("about") || !doc.FindChildElem("text")) return {};
    return CutAtCharBoundary(doc.GetChildData().GetString(), 1023);
}

// Paints two background layers, the second over the left 615 pixels where the strip and the list
// are placed later. No child page is created here; MakeChild does that on demand.
BOOL TDlgProductPnl::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string theme = ThemeFolder();
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    PaintRectangle(CRect(0, 0, 800, 467), (theme + "/market/cont_bg_2.png").c_str(), 255);
    PaintRectangle(CRect(0, 0, 615, 462), (theme + "/market/cont_bg_write.png").c_str(), 255);
    separator_.Create(CRect(583, 0, 585, 460), this, veneer::TCTRL_PASSIVE);
    separator_.SetImage((theme + "/sep_v.png").c_str(), veneer::TIMG_NORMAL, 0);
    return TRUE;
}

// The value travels in wParam for most events, but in lParam for the list and the addresses.
// OnResultEvent unpacks them by the same rule, so both places must change together.
void TDlgProductPnl::OnMarketingEvent(int event, MKT_EVENT_VALUE value) {
    if (!m_hWnd) return;
    const auto w = static_cast<WPARAM>(value);
    const auto l = static_cast<LPARAM>(value);
    switch (event) {
        case MKT_EV_POSTPROGRESS: PostMessage(WM_PNL_PROGRESS, w, 0); break;
        case MKT_EV_POSTDONE:
            // Reloads only when the first page is on show, so a user reading a later page is not
            // moved. This load is made directly and neither checks nor updates the request gap.
            if (result_.m_hWnd && result_.CurrentPageIndex() == 0) result_.Load(0, TDlgResult::kPageSize);
            break;
        case MKT_EV_LIST:
            // A zero value is dropped here and never reaches the result list; the same holds for
            // MKT_EV_URLS below.
            if (value != 0) PostMessage(WM_PNL_LIST, MKT_EV_LIST, l);
            break;
        case MKT_EV_URLS:
            if (value != 0) PostMessage(WM_PNL_URLS, MKT_EV_URLS, l);
            break;
        case MKT_EV_SAVED: PostMessage(WM_PNL_SAVED, w, 0); break;
        case MKT_EV_STATUS: PostMessage(WM_PNL_STATUS, w, 0); break;
        case MKT_EV_POSTRIGHTS: PostMessage(WM_PNL_RIGHTS, w, 0); break;
        case kOfflineEvent: PostMessage(WM_PNL_EVENT15, w, 0); break;
        case MKT_EV_COMMENTS: PostMessage(WM_PNL_COMMENTS, w, 0); break;
        default: break;
    }
}

// An existing window returns at once, so callers can ask for the child each time they want to show
// it. The listener, type and size band are set before Create so that they already apply while the
// window is being made.
bool TDlgProductPnl::MakeChild(veneer::TDialog& child, UINT templateId) {
    if (child.m_hWnd) return true;
    child.Advise(this);
    child.SetType(&childType_);
    child.SetSizeBand(2, 2, 2, 2);
    return child.Create(templateId, this) && child.m_hWnd;
}

// The strip and the result list share the same rectangle, so the list is hidden first. MoveWindow
// also undoes OnStatusDone, which stretches the strip over the full width.
void TDlgProductPnl::ShowStatus() {
    if (product_.m_hWnd) product_.ShowWindow(SW_HIDE);
    if (result_.m_hWnd) result_.ShowWindow(SW_HIDE);
    if (!MakeChild(status_, IDD_PRD_STATUS)) return;
    status_.MoveWindow(0, 2, 615, 460, TRUE);
    status_.ShowWindow(SW_SHOW);
}

LRESULT TDlgProductPnl::OnPublished(WPARAM id, LPARAM) {
    ShowStatus();
    // SetPercent passes this id to PRD_GetResultStats at 100, so it has to be stored before the
    // last progress event.
    status_.SetInfoId(static_cast<int>(id));
    return 0;
}

// Showing must come first. A hidden strip resets itself to 0 when shown, so setting 40 before
// ShowStatus would end with 0 on screen.
LRESULT TDlgProductPnl::OnProgress(WPARAM percent, LPARAM) {
    ShowStatus();
    status_.SetPercent(static_cast<int>(percent));
    return 0;
}

LRESULT TDlgProductPnl::OnDetail(WPARAM, LPARAM) {
    // While a visible strip is below 100 the request for details is ignored and the strip stays.
    if (status_.m_hWnd && status_.IsWindowVisible() && status_.Percent() != 100) {
        status_.ShowWindow(SW_SHOW);
        return 0;
    }
    if (product_.m_hWnd) product_.ShowWindow(SW_HIDE);
    if (status_.m_hWnd) status_.ShowWindow(SW_HIDE);
    if (MakeChild(result_, IDD_PRD_RESULT)) {
        result_.MoveWindow(0, 2, 615, 460, TRUE);
        result_.ShowWindow(SW_SHOW);
    }
    if (MakeChild(about_, IDD_USUAL_ABOUT)) {
        about_.SetTitle("关于搜索营销");
        about_.SetIntroText(AboutText(ThemeFolder()).c_str());
        CRect rect;
        // The rectangle is in screen coordinates, but only its width is used, which is the same in
        // any coordinates.
        about_.GetWindowRect(&rect);
        about_.MoveWindow(622, 0, rect.Width(), 462, TRUE);
        about_.ShowWindow(SW_SHOW);
    }
    const DWORD now = GetTickCount();
    // requested_ stops this panel from asking again until a list answer clears it, while the
    // shared tick keeps loads from different panels apart. The unsigned subtraction survives the
    // wrap of the tick count: from 0xFFFFFF00 to 0x00000C00 gives 0xD00, or 3328, which passes.
    if (!requested_ && (!g_requestedOnce || now - g_lastRequest > kRequestGap)) {
        result_.Load(0, TDlgResult::kPageSize);
        g_requestedOnce = true;
        g_lastRequest = now;
        requested_ = true;
    }
    return 0;
}

// With the about page hidden, the strip takes the whole client width and keeps its height.
// ShowStatus and OnDetail restore the two-column layout.
LRESULT TDlgProductPnl::OnStatusDone(WPARAM, LPARAM) {
    if (status_.m_hWnd) {
        CRect client;
        GetClientRect(&client);
        CRect rect;
        status_.GetWindowRect(&rect);
        status_.MoveWindow(0, 2, client.right, rect.Height(), TRUE);
    }
    if (about_.m_hWnd) about_.ShowWindow(SW_HIDE);
    return 0;
}

// The result list reads the whole event value (ids and totals above 16 bits stay whole).
LRESULT TDlgProductPnl::OnResultEvent(WPARAM, LPARAM) {
    const MSG* m = GetCurrentMessage();
    if (!m) return 0;
    // Cleared before the window check, so a list answer frees the next request even when there is
    // no result window.
    if (m->message == WM_PNL_LIST) requested_ = false;
    if (!result_.m_hWnd) return 0;
    switch (m->message) {
        case WM_PNL_LIST: result_.SendMessage(WM_MKT_EVENT, MKT_EV_LIST, m->lParam); break;
        case WM_PNL_URLS: result_.SendMessage(WM_MKT_EVENT, MKT_EV_URLS, m->lParam); break;
        case WM_PNL_STATUS: result_.SendMessage(WM_MKT_EVENT, MKT_EV_STATUS, static_cast<LPARAM>(m->wParam)); break;
        case WM_PNL_COMMENTS: result_.SendMessage(WM_MKT_EVENT, MKT_EV_COMMENTS, static_cast<LPARAM>(m->wParam)); break;
        default: break;
    }
    return 0;
}

// Three messages share this handler, and the message number is turned back into the engine's
// event. A negative answer such as -3 survives the unsigned wParam, because LPARAM has the same
// width and the cast gives -3 again.
LRESULT TDlgProductPnl::OnComposeEvent(WPARAM value, LPARAM) {
    const MSG* m = GetCurrentMessage();
    if (!m || !product_.m_hWnd) return 0;
    const int event = m->message == WM_PNL_SAVED ? MKT_EV_SAVED : m->message == WM_PNL_RIGHTS ? MKT_EV_POSTRIGHTS
                                                                                                : kOfflineEvent;
    product_.SendMessage(WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
    return 0;
}

LRESULT TDlgProductPnl::OnMsgCount(WPARAM count, LPARAM) {
    if (about_.m_hWnd) about_.SetMsgCount(static_cast<int>(count));
    return 0;
}

LRESULT TDlgProductPnl::OnAudit(WPARAM id, LPARAM passed) {
    if (result_.m_hWnd) result_.OnAudit(static_cast<int>(id), static_cast<int>(passed));
    return 0;
}

// Reposting lets the child finish its own call first: the detail button's notice leads to hiding
// the strip that holds the button. Returning 1 marks the notice as handled. TMSG_MKT_MSGREAD is
// instead passed on to the panel's own listener.
int TDlgProductPnl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
        case TMSG_PRD_PUBLISHED: PostMessage(WM_PNL_PUBLISHED, wParam, lParam); return 1;
        case TMSG_MKT_DETAIL: PostMessage(WM_PNL_DETAIL, wParam, lParam); return 1;
        case TMSG_STATUS_DONE: PostMessage(WM_PNL_STATUSDONE, wParam, lParam); return 1;
        case TMSG_MKT_MSGREAD: PostMsg(message, wParam, lParam); return 1;
        default: return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
}

void TDlgProductPnl::OnDestroy() {
    veneer::TDialog::OnDestroy();
    for (veneer::TDialog* child : {static_cast<veneer::TDialog*>(&product_), static_cast<veneer::TDialog*>(&status_),
                                   static_cast<veneer::TDialog*>(&about_), static_cast<veneer::TDialog*>(&result_)}) {
        // Detached before its window goes, so that notices sent during the teardown do not come
        // back to this panel.
        child->Unadvise(this);
        if (child->m_hWnd) child->DestroyWindow();
    }
}

}  // namespace promodesk
