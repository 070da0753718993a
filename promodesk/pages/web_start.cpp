/*
 * Runs the start page of the website diagnosis as a child dialog. A press of the start button
 * leads to Start, which checks the typed address and either opens the diagnosis at once or uploads
 * the domain and waits for the engine's answer. OnEngineEvent takes the engine's events on its
 * threads and posts them to the window, so labels, message boxes and the diagnosis page are
 * handled on the UI thread. Answer texts cross over in domainAnswers_, under answersLock_. The
 * window must exist before RequestCheckResult is called, as events are dropped while hwnd_ is
 * null.
 */
#include "promodesk/pages/web_start.h"

#include <cstring>

#include "interfaces/wirelink/im.h"
#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/check_summary.h"
#include "promodesk/pages/page_ids.h"
#include "veneer/dialog_template.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

constexpr COLORREF kValueBlue = RGB(61, 113, 184);
constexpr COLORREF kTitleGrey = RGB(97, 96, 96);

struct WebStartTemplateAtLoad {
    WebStartTemplateAtLoad() { RegisterWebStartTemplate(); }
} g_webStartTemplateAtLoad;

std::string CtrlText(const veneer::TCtrl& ctrl) {
    CString text;
    ctrl.GetText(text);
    return static_cast<const char*>(text);
}

}  // namespace

// The once flag lives inside the function, so the load-time object above can call it without
// depending on the order in which globals of different files are constructed. The page's
// constructor calls it again and finds the work done.
void RegisterWebStartTemplate() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto t = veneer::SongDialogTemplate(WS_CHILD | WS_CLIPCHILDREN | DS_SETFONT, 200, 300);
        platform::ui::DialogItem edit;
        edit.id = IDC_WEB_START_ADDRESS;
        edit.className = "EDIT";
        edit.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
        edit.x = 7;
        edit.y = 7;
        edit.cx = 116;
        edit.cy = 14;
        t.items.push_back(edit);
        platform::ui::RegisterDialogTemplate(IDD_WEB_START, t);
    });
}

bool IsDiagnosableAddress(const std::string& address) {
    for (const char* ending : {".com", ".net", ".org", ".cn"}) {
        const size_t at = address.find(ending);
        // Something must stand before the ending. "site.com/a" has .com at 4 and passes; ".com"
        // alone is found at 0 and fails; ".com.cn" fails on .com but passes on .cn at 4.
        if (at != std::string::npos && at > 0) return true;
    }
    return false;
}

BEGIN_MESSAGE_MAP(TFive_Check_DlgWebStart, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnMktEventMessage)
    ON_MESSAGE(WM_WEBCHECK_BACK, OnBackMessage)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TFive_Check_DlgWebStart::TFive_Check_DlgWebStart(CWnd* parent) : veneer::TDialog(IDD_WEB_START, parent) {
    RegisterWebStartTemplate();
}

TFive_Check_DlgWebStart::~TFive_Check_DlgWebStart() {
    // DestroyWindow runs OnDestroy, which calls RemoveEngineCallback a second time; registered_ is
    // false by then, so nothing is unregistered twice.
    RemoveEngineCallback();
    if (m_hWnd) DestroyWindow();
}

void TFive_Check_DlgWebStart::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_WEB_START_ADDRESS, address_);
}

BOOL TFive_Check_DlgWebStart::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    hwnd_ = m_hWnd;
    PaintRectangle(CRect(0, 0, kWidth, kHeight), veneer::SkinPicturePath("gb_sub.png"), 255);

    picture_.Create(CRect(154, 82, 274, 185), this, veneer::TCTRL_PUSH);
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        picture_.SetImage(veneer::SkinPicturePath("TFive_Check_DlgWebCheck_Origin.png"), state, 0);

    veneer::TFont titleFont = veneer::SongFont(11, kTitleGrey, true);
    veneer::TStrFormat left{4100, 0, 3};
    title_.Create(CRect(286, 100, 596, 115), this, veneer::TCTRL_PUSH);
    title_.SetText("想知道您的网站的优化情况吗？", &titleFont, &left);

    lastTimeLabel_.SelectFont(&titleFont);
    lastTimeLabel_.Create(CRect(279, 125, 389, 145), this, veneer::TCTRL_PASSIVE);
    lastTimeLabel_.SetTexts("上次诊断时间:", "", "", FALSE);
    lastIndexLabel_.Create(CRect(279, 145, 399, 165), this, veneer::TCTRL_PASSIVE);
    lastIndexLabel_.SetTexts("上次诊断优化指数:", "", "", FALSE);

    veneer::TFont blue = veneer::SongFont(9, kValueBlue);
    addressCaption_.Create(CRect(289, 175, 369, 195), this, veneer::TCTRL_PASSIVE);
    addressCaption_.SetText("网址", &blue, &left);
    if (address_.m_hWnd) {
        // GetWindowRect answers in screen coordinates, but only the width and height are used, so
        // no conversion to client coordinates is needed.
        CRect now;
        address_.GetWindowRect(&now);
        address_.MoveWindow(373, 175, now.Width(), now.Height(), TRUE);
        wirelink::userinfo self;
        if (DM_GetSelfInfo(&self, wirelink::kUserInfoSize) > 0 && self.homepage[0]) address_.SetWindowText(self.homepage);
    }
    lastTime_.Create(CRect(391, 121, 531, 141), this, veneer::TCTRL_PASSIVE);
    lastTime_.SetText("-", &blue, &left);
    lastIndex_.Create(CRect(401, 141, 501, 161), this, veneer::TCTRL_PASSIVE);
    lastIndex_.SetText("-", &blue, &left);

    start_.Create(CRect(584, 97, 764, 160), this, veneer::TCTRL_PUSH);
    start_.SetImage(veneer::SkinPicturePath("immediately_check_normal.png"), veneer::TIMG_NORMAL, 0);
    start_.SetImage(veneer::SkinPicturePath("immediately_check_hover.png"), veneer::TIMG_HOVER, 0);
    start_.SetImage(veneer::SkinPicturePath("immediately_check_press.png"), veneer::TIMG_CLICKED, 0);
    return TRUE;
}

std::string TFive_Check_DlgWebStart::LastTimeText() const { return CtrlText(lastTime_); }
std::string TFive_Check_DlgWebStart::LastIndexText() const { return CtrlText(lastIndex_); }

void TFive_Check_DlgWebStart::RequestCheckResult() {
    hwnd_ = m_hWnd;
    // The callback is registered before the request goes out, so a quick answer already has a
    // receiver. registered_ stays false if the engine refuses, and RemoveEngineCallback then has
    // nothing to undo.
    registered_ = MKT_SetEventCallback(&TFive_Check_DlgWebStart::OnEngineEvent, reinterpret_cast<LONG_PTR>(this)) >= 0;
    CHK_RequestCheckResult(MKT_MODULE_DIAGNOSIS);
}

void TFive_Check_DlgWebStart::RemoveEngineCallback() {
    // The handle is cleared before unregistering: an engine thread that enters OnEngineEvent in
    // the meantime reads null and leaves.
    hwnd_ = nullptr;
    if (registered_) MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this));
    registered_ = false;
}

void CALLBACK TFive_Check_DlgWebStart::OnEngineEvent(int module, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
    auto* self = reinterpret_cast<TFive_Check_DlgWebStart*>(user);
    if (!self || module != MKT_MODULE_DIAGNOSIS || value == MKT_EV_SESSIONINVALID) return;
    const HWND page = self->hwnd_.load();
    if (!page) return;
    if (event == MKT_EV_DOMAINUPLOADED) {
        // Numbers (0, a failed request) are failures; anything else is the engine's answer text,
        // valid only until its next answer, so it is copied here, before the post.
        if (value <= 0) {
            value = 0;
        } else {
            // The text is queued before the message is posted, so the handler finds it there. The
            // message itself carries just 1: after two answers, two texts wait and each of the two
            // messages takes one from the front.
            std::lock_guard<std::mutex> guard(self->answersLock_);
            self->domainAnswers_.emplace_back(reinterpret_cast<const char*>(value));
            value = 1;
        }
    }
    ::PostMessage(page, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

LRESULT TFive_Check_DlgWebStart::OnMktEventMessage(WPARAM event, LPARAM value) {
    OnMktEvent(static_cast<int>(event), static_cast<MKT_EVENT_VALUE>(value));
    return 0;
}

void TFive_Check_DlgWebStart::OnMktEvent(int event, MKT_EVENT_VALUE value) {
    switch (event) {
        case MKT_EV_CHECKUPLOADED:
            CHK_RequestCheckResult(MKT_MODULE_DIAGNOSIS);
            break;
        case MKT_EV_CHECKRESULT:
            ShowStoredResult();
            break;
        case MKT_EV_DOMAINUPLOADED: {
            if (value == 0) {
                VnrMessageBox("网络故障，请稍后再试", 1, nullptr, nullptr, nullptr, nullptr);
                break;
            }
            std::string site;
            {
                std::lock_guard<std::mutex> guard(answersLock_);
                // Calling front() on an empty deque is undefined, so a message without a waiting
                // text ends here.
                if (domainAnswers_.empty()) break;
                site = std::move(domainAnswers_.front());
                domainAnswers_.pop_front();
            }
            // The block above has released answersLock_, so an engine thread bringing another
            // answer need not wait while the diagnosis page is built.
            OpenDiagnosis(site);
            break;
        }
        case MKT_EV_SEOSERVICE:
            VnrMessageBox(value == 1 ? "您的SEO优化请求已经提交\r\n我们技术人员稍后马上和您取得联系"
                                     : "网络故障\r\n请稍后在提交您的SEO请求",
                          0, nullptr, nullptr, nullptr, nullptr);
            break;
        default:
            break;
    }
}

void TFive_Check_DlgWebStart::ShowStoredResult() {
    // Zeroed first: if the engine fills in nothing, lastdate stays 0 and the page says that no
    // diagnosis was made, with an index of 0.
    tagCHK_RESULT result{};
    CHK_GetCheckResult(&result, MKT_MODULE_DIAGNOSIS);
    veneer::TFont blue = veneer::SongFont(9, kValueBlue);
    veneer::TStrFormat left{4100, 0, 3};
    const std::string time = result.lastdate <= 0 ? std::string("从未诊断") : CheckTimeText(result.lastdate);
    lastTime_.SetText(time.c_str(), &blue, &left);
    lastIndex_.SetText(std::to_string(result.score).c_str(), &blue, &left);
    Invalidate(FALSE);
}

int TFive_Check_DlgWebStart::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &start_) {
        Start();
        return 1;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TFive_Check_DlgWebStart::Start() {
    if (!start_.IsEnable()) return;
    // The button goes off before the address is looked at, so a refused address costs the pause
    // too. OnTTimer switches it on again.
    start_.Enable(0);
    // After a quick return from the diagnosis the button is enabled while the old timer still
    // runs. A press then keeps that timer; a second one would overwrite its id, and the first
    // could no longer be killed.
    if (buttonTimer_ == 0) buttonTimer_ = SetTTimer(kButtonPause, 0, 0);

    CString typed;
    if (address_.m_hWnd) address_.GetWindowText(typed);
    const std::string text = static_cast<const char*>(typed);
    if (text.empty()) {
        VnrMessageBox("请输入您的要诊断的网站地址", 1, nullptr, nullptr, nullptr, nullptr);
        return;
    }
    if (!IsDiagnosableAddress(text)) {
        VnrMessageBox("请输入正确的网站地址", 0, this, nullptr, nullptr, nullptr);
        return;
    }
    wirelink::userinfo self;
    // An exact match with the profile's home page opens at once, without an upload. For other
    // addresses the diagnosis opens later, when MKT_EV_DOMAINUPLOADED brings the answer text.
    if (DM_GetSelfInfo(&self, wirelink::kUserInfoSize) > 0 && text == self.homepage) {
        OpenDiagnosis(text);
        return;
    }
    CHK_UploadUserDomain(text.c_str());
}

int TFive_Check_DlgWebStart::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (timerId != 0 && timerId == buttonTimer_) {
        KillTTimer(buttonTimer_);
        buttonTimer_ = 0;
        start_.Enable(1);
    }
    return veneer::TDialog::OnTTimer(timerId, value1, value2);
}

void TFive_Check_DlgWebStart::ShowStartControls(bool show) {
    picture_.Visible(show ? 1 : 0);
    start_.Visible(show ? 1 : 0);
    // Showing also enables, since the start button may still be off from the press that opened the
    // diagnosis.
    if (show) {
        picture_.Enable(1);
        start_.Enable(1);
    }
    if (address_.m_hWnd) address_.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void TFive_Check_DlgWebStart::OpenDiagnosis(const std::string& site) {
    if (!m_hWnd) return;
    ShowStartControls(false);
    if (!check_) {
        auto check = std::make_unique<TFive_Check_DlgWebCheck>();
        check->Advise(this);
        // Site name, type and callback are set before Create, so they are in place when the
        // window's creation code runs.
        check->TSet("sitename", site.c_str());
        tagTDLG_TYPE type{};
        type.frame = 1;
        type.child = 1;
        check->SetType(&type);
        check->SetCallback(&TFive_Check_DlgWebStart::OnCheckPageBack, this);
        check_ = std::move(check);
        check_->Create(IDD_WEB_CHECK, this);
    }
    if (check_->m_hWnd) {
        CRect client;
        GetClientRect(&client);
        check_->MoveWindow(0, 0, client.Width(), client.Height(), FALSE);
        check_->ShowWindow(SW_SHOW);
    }
}

int TFive_Check_DlgWebStart::OnCheckPageBack(int, int, int, void* user) {
    auto* self = static_cast<TFive_Check_DlgWebStart*>(user);
    if (!self || !self->m_hWnd) return 0;
    // Posted, not handled here: BackToStart deletes the page whose callback is still running, so
    // that has to wait until this call has returned.
    return self->PostMessage(WM_WEBCHECK_BACK, 0, 0);
}

LRESULT TFive_Check_DlgWebStart::OnBackMessage(WPARAM, LPARAM) {
    BackToStart();
    return 0;
}

void TFive_Check_DlgWebStart::BackToStart() {
    if (check_) {
        if (check_->m_hWnd) check_->ShowWindow(SW_HIDE);
        check_->Unadvise(this);
        // The window is destroyed before reset() deletes its object, as a window must not outlive
        // the object that handles its messages.
        if (check_->m_hWnd) check_->DestroyWindow();
        check_.reset();
    }
    ShowStartControls(true);
    Invalidate(FALSE);
}

void TFive_Check_DlgWebStart::OnDestroy() {
    if (buttonTimer_) KillTTimer(buttonTimer_);
    buttonTimer_ = 0;
    if (check_) {
        check_->Unadvise(this);
        if (check_->m_hWnd) check_->DestroyWindow();
        check_.reset();
    }
    RemoveEngineCallback();
    veneer::TDialog::OnDestroy();
    // Emptied after RemoveEngineCallback, since until then the callback may still queue texts.
    std::lock_guard<std::mutex> guard(answersLock_);
    domainAnswers_.clear();
}

}  // namespace promodesk
