/*
 * Builds a page of three picture buttons over count labels and keeps it filled by engine events,
 * not by the return values of its requests. OnInitDialog makes the controls, registers the engine
 * link and asks for the figures; the answers arrive as window messages, and OnEngineEvent picks
 * the method that fetches the data and rewrites the labels. The effect button runs a wait of its
 * own, whose flag, timer and saved cursor are set in ShowEffect and cleared in EndWait. The
 * compose, results and published-sites windows are made on demand and taken down in OnDestroy.
 */
#include "promodesk/pages/startup.h"

#include <list>

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/skin.h"

namespace promodesk {
namespace {

constexpr int kButtonWidth = 218;
constexpr int kButtonHeight = 165;
constexpr int kButtonGap = 20;
// Rows follow the INC_ enum, the same order InclusionTexts fills, so a name and its count share
// one index.
constexpr const char* kInclusionNames[T1_sem_DlgStartup::INC_COUNT] = {"百度收录", "谷歌收录", "搜狗收录", "搜搜收录",
                                                                       "360 收录"};

std::string Number(int n) { return std::to_string(n); }

}  // namespace

BEGIN_MESSAGE_MAP(T1_sem_DlgStartup, veneer::TDialog)
    ON_MESSAGE(WM_MKT_STARTUP_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_MKT_SHOWRESULTS, OnShowResults)
    ON_MESSAGE(WM_RELEASEWEBS_CLOSE, OnReleaseWebsClose)
    ON_MESSAGE(WM_MKT_AUDITNOTICE, OnAuditNotice)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

T1_sem_DlgStartup::T1_sem_DlgStartup()
    : veneer::TDialog(IDD_SEM_STARTUP, nullptr), link_(MKT_MODULE_SEARCH, WM_MKT_STARTUP_EVENT) {
    // Slots 0 to 2 hold the published, success and sites texts, slots 3 to 7 the inclusion rows.
    figures_.fill("-");
}

T1_sem_DlgStartup::~T1_sem_DlgStartup() {
    // Remove runs again from OnDestroy when the window still exists, so it has to bear a second
    // call. The window is destroyed here, not left to the base destructor, because by then this
    // class's OnDestroy and the members it uses would be gone.
    link_.Remove();
    if (m_hWnd) DestroyWindow();
}

std::array<std::string, T1_sem_DlgStartup::INC_COUNT> T1_sem_DlgStartup::InclusionTexts(
    const tagMKT_INCLUSION& counts) {
    // The record is read by field name and laid out in display order. With inc_sogou 7 and
    // inc_soso 0, row 2 becomes "7" and row 3 becomes "-".
    const int display[INC_COUNT] = {counts.inc_baidu, counts.inc_google, counts.inc_sogou, counts.inc_soso,
                                    counts.inc_360};
    std::array<std::string, INC_COUNT> out;
    for (int i = 0; i < INC_COUNT; ++i) out[i] = display[i] == 0 ? "-" : Number(display[i]);
    return out;
}

BOOL T1_sem_DlgStartup::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    theme_ = ThemeFolder();
    SetBkgnd((theme_ + "/gb_sub.png").c_str(), 255, 0, 0);

    // Each button is the previous one moved right by 218 + 20 = 238, so the left edges are 104,
    // 342 and 580, and all three end at y 225. The labels below are placed from these rectangles
    // and move with them.
    const CRect send(104, 60, 104 + kButtonWidth, 60 + kButtonHeight);
    const CRect check = send + CPoint(kButtonWidth + kButtonGap, 0);
    const CRect show = check + CPoint(kButtonWidth + kButtonGap, 0);
    const struct {
        veneer::TButton* button;
        CRect rect;
        const char* stem;
    } buttons[] = {{&publish_, send, "T1_sem_infomation_send"},
                   {&results_, check, "T1_sem_infomation_check"},
                   {&effect_, show, "T1_sem_infomation_show"}};
    for (const auto& b : buttons) {
        b.button->Create(b.rect, this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*b.button, b.stem);
    }

    published_.Create(CRect(send.left, send.bottom + 30, send.left + 218, send.bottom + 50), this, 0);
    published_.SetTexts("信息发布", figures_[0].c_str(), "条", TRUE);
    cheer_.Create(CRect(send.left, send.bottom + 50, send.left + 218, send.bottom + 250), this, 0);
    cheer_.SetTexts("再接再厉，在发布过程中提升文\n章内容原创度，选择恰当的长度\n关键词，一定能战胜更多竞争对手！", "", "", TRUE);
    success_.Create(CRect(check.left + 10, check.bottom + 30, check.left + 228, check.bottom + 45), this, 0);
    success_.SetTexts("您的 ", figures_[1].c_str(), "条信息已成功发布", TRUE);
    sites_.Create(CRect(check.left + 10, check.bottom + 45, check.left + 228, check.bottom + 65), this, 0);
    sites_.SetTexts("到 ", figures_[2].c_str(), "个不同网站的页面", FALSE);
    for (int i = 0; i < INC_COUNT; ++i) {
        // Rows are 20 high and start 30 below the button: row 0 at y 255, row 4 at y 335.
        const int top = show.bottom + 30 + 20 * i;
        inclusion_[i].Create(CRect(show.left + 50, top, show.left + 268, top + 20), this, 0);
        inclusion_[i].SetTexts(kInclusionNames[i], figures_[3 + i].c_str(), "条", TRUE);
    }

    // Registering needs the window handle and comes before the requests, so that their answers
    // have a window to reach. The labels those answers rewrite exist by now.
    link_.Register(m_hWnd);
    RequestFigures();
    return TRUE;
}

void T1_sem_DlgStartup::RequestFigures() {
    MKT_RequestSummary(MKT_MODULE_SEARCH);
    MKT_RequestInclusionData(MKT_MODULE_SEARCH);
}

LRESULT T1_sem_DlgStartup::OnEngineEvent(WPARAM event, LPARAM value) {
    switch (static_cast<int>(event)) {
        case MKT_EV_SUMMARY:
            ShowSummary();
            break;
        case MKT_EV_INCLUSION:
            ShowInclusion();
            break;
        case MKT_EV_LIST:
            // List events outside a wait are dropped here, so paging in the result list opens
            // nothing.
            if (waiting_) OnNewestProduct(static_cast<MKT_EVENT_VALUE>(value));
            break;
        default:
            break;
    }
    return 0;
}

void T1_sem_DlgStartup::ShowSummary() {
    tagMKT_SUMMARY summary{};
    // The answer is the module's total (any count), -1 only without an engine.
    if (MKT_GetModuleSummary(&summary, MKT_MODULE_SEARCH) < 0) return;
    figures_[0] = Number(summary.total);
    figures_[1] = Number(summary.total);
    figures_[2] = Number(summary.suc);
    published_.SetTexts("信息发布", figures_[0].c_str(), "条", TRUE);
    success_.SetTexts("您的 ", figures_[1].c_str(), "条信息已成功发布", TRUE);
    sites_.SetTexts("到 ", figures_[2].c_str(), "个不同网站的页面", FALSE);
    Invalidate(FALSE);
}

void T1_sem_DlgStartup::ShowInclusion() {
    tagMKT_INCLUSION counts{};
    // A negative answer leaves the earlier texts standing.
    if (MKT_GetInclusionData(&counts, MKT_MODULE_SEARCH) < 0) return;
    const auto texts = InclusionTexts(counts);
    for (int i = 0; i < INC_COUNT; ++i) {
        figures_[3 + i] = texts[i];
        inclusion_[i].SetTexts(kInclusionNames[i], texts[i].c_str(), "条", TRUE);
    }
    Invalidate(FALSE);
}

void T1_sem_DlgStartup::ShowEffect() {
    if (waiting_) return;  // one request at a time; its answer ends the wait
    // Raised before the request, since OnEngineEvent ignores list events while the flag is down.
    waiting_ = true;
    // The engine reports its (empty) cached list at once, before the service's answer.
    savedCursor_ = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    bound_.Start();
    // A nonzero return means no answer is to be expected, so the wait ends at once and the button
    // works again.
    if (PRD_RequestResult(0, 1, MKT_MODULE_SEARCH) != 0) EndWait();
}

void T1_sem_DlgStartup::EndWait() {
    // Shared by the refused request, the timeout, the answer and the window's end, so timer, flag
    // and cursor are put back together.
    bound_.Stop();
    waiting_ = false;
    ::SetCursor(savedCursor_);
    savedCursor_ = nullptr;
}

// The effect button's wait the services left unanswered ends in words, not in a wait cursor and a
// button that does nothing; the late answer finds no wait and opens nothing.
int T1_sem_DlgStartup::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (!bound_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    EndWait();
    TellWaitEnded(*this, "服务器没有及时答复：最新发布的信息未载入，可再点展示效果重试");
    return 0;
}

// The answer to the effect button's request ends the wait whatever it holds: an empty module or
// a failed download must not leave the wait cursor, nor let a later list open another product.
void T1_sem_DlgStartup::OnNewestProduct(MKT_EVENT_VALUE) {
    std::list<tagPRD_INFO> products;
    // Only the answer to its own request (begin 0, count 1): the result list's pages are not it.
    const int state = PRD_GetResultPage(MKT_MODULE_SEARCH, 0, 1, &products, nullptr);
    // State 0 keeps the wait running, so an event that does not carry the requested page changes
    // nothing.
    if (state == 0) return;
    // Comes before the empty check, so a module without products also gets its cursor and button
    // back.
    EndWait();
    if (products.empty()) return;
    effectMid_ = products.front().mid;
    OpenReleaseWebs(effectMid_);
}

void T1_sem_DlgStartup::OpenReleaseWebs(int mid) { TDlgReleaseWebs::OpenIn(webs_, *this, mid); }

void T1_sem_DlgStartup::CloseReleaseWebs() { TDlgReleaseWebs::CloseIn(webs_, *this); }

void T1_sem_DlgStartup::OpenCompose() {
    // A window that exists is just restored; advising and creating again would disturb the typed
    // data.
    if (product_.m_hWnd) {
        product_.ShowWindow(SW_RESTORE);
        return;
    }
    product_.Advise(this);
    product_.SetNotifyWnd(m_hWnd);
    if (product_.CreateCompose()) product_.ShowWindow(SW_SHOWNORMAL);
}

void T1_sem_DlgStartup::OpenResults() {
    if (result_.m_hWnd) {
        // SWP_NOMOVE makes the zero position count for nothing. The size is reset first because
        // centring depends on it.
        result_.SetWindowPos(nullptr, 0, 0, TDlgResult::kWidth, TDlgResult::kHeight,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        MkCenter(result_.m_hWnd);
        result_.ShowWindow(SW_SHOWNORMAL);
        result_.RefreshPending();
        result_.Load(0, TDlgResult::kPageSize);
        return;
    }
    result_.Advise(this);
    if (result_.CreateResult()) result_.ShowWindow(SW_SHOWNORMAL);
}

LRESULT T1_sem_DlgStartup::OnShowResults(WPARAM, LPARAM lParam) {
    // Zero opens the list. Other values reload it if it stands on its first page, so a user
    // further on is not thrown back. The figures are asked again in both cases.
    if (lParam == 0)
        OpenResults();
    else if (result_.m_hWnd && result_.CurrentPageIndex() == 0)
        result_.Load(0, TDlgResult::kPageSize);
    RequestFigures();
    return 0;
}

// The result list's read notice goes on to the main window, which lowers the panel's count.
int T1_sem_DlgStartup::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    // The sender arrives as an untyped pointer, so it is compared with the list's TObject address,
    // which may differ from the address of the whole object.
    if (message == TMSG_MKT_MSGREAD && sender == static_cast<corekit::TObject*>(&result_)) {
        PostMsg(message, wParam, lParam);
        return 1;
    }
    return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
}

LRESULT T1_sem_DlgStartup::OnReleaseWebsClose(WPARAM, LPARAM) {
    CloseReleaseWebs();
    return 0;
}
LRESULT T1_sem_DlgStartup::OnAuditNotice(WPARAM id, LPARAM passed) {
    // Without a result window the notice is dropped.
    if (result_.m_hWnd) result_.OnAudit(static_cast<int>(id), static_cast<int>(passed));
    return 0;
}

int T1_sem_DlgStartup::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // The click carries the control's address, which identifies the button; the base class still
    // gets the click afterwards.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &effect_)
        ShowEffect();
    else if (ctrl == &publish_)
        OpenCompose();
    else if (ctrl == &results_)
        OpenResults();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void T1_sem_DlgStartup::OnDestroy() {
    veneer::TDialog::OnDestroy();
    // The link goes first, before the windows below are taken down. Each child is unadvised before
    // it is destroyed, so its closing notices do not come back to a page that is itself ending.
    link_.Remove();
    if (waiting_) EndWait();
    product_.Unadvise(this);
    if (product_.m_hWnd) product_.DestroyWindow();
    CloseReleaseWebs();
    result_.Unadvise(this);
    if (result_.m_hWnd) result_.DestroyWindow();
}

}  // namespace promodesk
