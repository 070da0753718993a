#include "promodesk/pages/product.h"

#include <cstdio>
#include <cstring>

#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

constexpr int kEditIds[5] = {4001, 4051, 4013, 4052, 4053};  // title, description, keywords 1..3

struct TemplateAtLoad {
    TemplateAtLoad() {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
        t.cx = 362;
        t.cy = 318;
        t.caption = "搜索营销 信息发布";
        platform::ui::RegisterDialogTemplate(IDD_PRD_PRODUCT, t);
    }
} g_templateAtLoad;

TDlgProduct::EditorSlotSink g_slotSink = nullptr;

void Copy(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

}  // namespace

BEGIN_MESSAGE_MAP(TDlgProduct, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_PROGRESS_NOTIFY, OnProgressNotify)
    ON_WM_DESTROY()
    ON_WM_GETMINMAXINFO()
END_MESSAGE_MAP()

TDlgProduct::TDlgProduct()
    : veneer::TDialog(IDD_PRD_PRODUCT, nullptr),
      link_(MKT_MODULE_SEARCH, WM_MKT_EVENT),
      idRequest_(1),
      editor_(nullptr),
      record_(std::make_unique<tagPRD_INFO>()) {}

TDlgProduct::~TDlgProduct() {
    CloseProgress();
    if (m_hWnd) DestroyWindow();
}

void TDlgProduct::SetEditorSlotSink(EditorSlotSink sink) { g_slotSink = sink; }

bool TDlgProduct::CreateCompose() {
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    if (!Create(IDD_PRD_PRODUCT, nullptr) || !m_hWnd) return false;
    SetWindowPos(nullptr, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    return true;
}

CEdit& TDlgProduct::Field(int id) {
    for (int i = 0; i < 5; ++i)
        if (kEditIds[i] == id) return edits_[i];
    return edits_[0];
}

BOOL TDlgProduct::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(RGB(0xF4, 0xF8, 0xFD));
    const int tops[5] = {40, 70, 100, 100, 100};
    const int lefts[5] = {80, 80, 80, 230, 380};
    const int widths[5] = {440, 440, 140, 140, 140};
    for (int i = 0; i < 5; ++i)
        edits_[i].Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL,
                         CRect(lefts[i], tops[i], lefts[i] + widths[i], tops[i] + 22), this, kEditIds[i]);
    edits_[0].SetLimitText(255);
    edits_[1].SetLimitText(1023);
    if (editor_.Create(IDD_HTML_EDIT, this)) {
        editor_.MoveWindow(80, 130, 440, 270, TRUE);
        editor_.ShowWindow(SW_SHOW);
        editor_.NavigateEmpty();
        if (g_slotSink) g_slotSink(1, &editor_.editor);
    }
    veneer::TFont font = veneer::SongFont(9, RGB(0, 0, 0));
    veneer::TStrFormat centred{4100, 1, 3};
    publish_.Create(CRect(420, 420, 520, 450), this, 0);
    veneer::SetButtonImages(publish_, "chat_button");
    publish_.SetText("发布", &font, &centred);
    spinner_.Create(CRect(80, 425, 96, 441), this, 0);
    spinner_.SetAnm((ThemeFolder() + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    spinner_.SetAnmText("正在准备发布");
    spinner_.Stop();
    link_.Register(m_hWnd);
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    return TRUE;
}

std::string TDlgProduct::Text(int id) {
    CString text;
    Field(id).GetWindowText(text);
    return static_cast<const char*>(text);
}

ProductFields TDlgProduct::ReadFields() {
    ProductFields f;
    f.title = Text(4001);
    f.description = Text(4051);
    f.keywords[0] = Text(4013);
    f.keywords[1] = Text(4052);
    f.keywords[2] = Text(4053);
    CString html, text;
    if (editor_.m_hWnd && editor_.GetBodyHtml(html) == 0) f.bodyHtml = static_cast<const char*>(html);
    if (editor_.m_hWnd && editor_.GetBodyText(text) == 0) f.bodyText = static_cast<const char*>(text);
    return f;
}

void TDlgProduct::EnableInputs(bool enable) {
    inputsEnabled_ = enable;
    publish_.Enable(enable ? 1 : 0);
    for (CEdit& e : edits_)
        if (e.m_hWnd) e.EnableWindow(enable);
    if (editor_.m_hWnd) editor_.EnableWindow(enable);
    if (enable)
        spinner_.Stop();
    else
        spinner_.Start(5);
}

void TDlgProduct::Fail(const std::string& message, int type) {
    step_ = IDLE;
    VnrMessageBox(message.c_str(), type, this, nullptr, nullptr, nullptr);
    EnableInputs(true);
}

void TDlgProduct::Publish() {
    if (step_ != IDLE) return;
    const ProductFields f = ReadFields();
    const std::string failed = ValidateProduct(f, EngineSensitiveFinder());
    if (!failed.empty()) {
        VnrMessageBox(failed.c_str(), 0, this, nullptr, nullptr, nullptr);
        return;
    }
    bodyHtml_ = f.bodyHtml;
    EnableInputs(false);
    step_ = RIGHTS;
    if (MKT_RequestPostRights(MKT_MODULE_SEARCH) != 0) Fail(kBusyText);
}

LRESULT TDlgProduct::OnEngineEvent(WPARAM event, LPARAM lValue) {
    const auto value = static_cast<MKT_EVENT_VALUE>(lValue);
    switch (static_cast<int>(event)) {
        case MKT_EV_POSTRIGHTS:
            if (step_ == RIGHTS) OnRights(value);
            break;
        case MKT_EV_TITLEREPEAT:
            if (step_ == TITLE) OnTitleChecked(value);
            break;
        case MKT_EV_SAVED:
            if (step_ == SAVE) OnSaved(value);
            break;
        case MKT_EV_POSTPROGRESS:
            if (progress_ && value >= 0 && value <= 100) progress_->SetPercent(static_cast<int>(value));
            break;
        case MKT_EV_POSTDONE:
            if (step_ == PUBLISHING) {
                if (progress_ && progress_->m_hWnd) progress_->SendMessage(WM_PROGRESS_COMPLETE, 0, 0);
                ResetForm();
            }
            break;
        default:
            break;
    }
    return 0;
}

void TDlgProduct::OnRights(MKT_EVENT_VALUE value) {
    tagMKT_RIGHTS rights{};
    MKT_GetPostRights(&rights);
    int left = 0;
    const std::string message = RightsMessage(value, rights.maxinday, &left);
    if (!message.empty()) return Fail(message);
    char confirm[256];
    std::snprintf(confirm, sizeof(confirm), "你确定要发布吗？发完这条信息\r\n今天还可以发布%d条", left);
    int pressed = VNR_MSGBOX_CANCEL;
    VnrMessageBox(confirm, 1, this, nullptr, nullptr, &pressed);
    if (pressed != VNR_MSGBOX_OK) {
        step_ = IDLE;
        EnableInputs(true);
        return;
    }
    step_ = TITLE;
    const std::string title = ReplaceDash(TrimBlanks(Text(4001)));
    if (PRD_CheckTitleRepeat(title.c_str(), MKT_MODULE_SEARCH) != 0) Fail("网络故障，请稍后再试", 1);
}

void TDlgProduct::OnTitleChecked(MKT_EVENT_VALUE value) {
    const std::string message = TitleCheckMessage(value);
    if (!message.empty()) return Fail(message, value == 801 || value == 802 ? 0 : 1);
    step_ = INFOID;
    idRequest_.Start([this](int id, int64_t time) { OnInfoId(id, time); });
}

void TDlgProduct::OnInfoId(int id, int64_t time) {
    if (step_ != INFOID) return;
    if (id < 1) return Fail(kBusyText);
    std::memset(record_.get(), 0, sizeof(tagPRD_INFO));
    record_->mid = id;
    record_->time = static_cast<int32_t>(time);
    Copy(record_->title, sizeof(record_->title), RecordTitle(Text(4001)));
    Copy(record_->description, sizeof(record_->description), RecordDescription(Text(4051)));
    const std::string keys[3] = {Text(4013), Text(4052), Text(4053)};
    Copy(record_->keywords, sizeof(record_->keywords), RecordKeywords(keys));
    Copy(record_->content, sizeof(record_->content), bodyHtml_);
    step_ = SAVE;
    if (PRD_SaveProduct(record_.get(), MKT_MODULE_SEARCH) != 0) Fail(kBusyText);
}

void TDlgProduct::OnSaved(MKT_EVENT_VALUE value) {
    const SaveAnswer answer = ReadSaveAnswer(value);
    if (answer != SaveAnswer::Saved) return Fail(SaveAnswerText(answer));
    step_ = PUBLISHING;
    ShowWindow(SW_HIDE);
    CloseProgress();
    progress_ = std::make_unique<TDlgProgress>(nullptr, m_hWnd);
    progress_->Advise(this);
    if (progress_->CreateProgress()) progress_->ShowWindow(SW_SHOW);
    PRD_PublishProduct(record_.get(), MKT_MODULE_SEARCH);
    PostMsg(TMSG_PRD_PUBLISHED, static_cast<WPARAM>(record_->mid), reinterpret_cast<LPARAM>(this));
}

void TDlgProduct::ResetForm() {
    step_ = IDLE;
    for (CEdit& e : edits_)
        if (e.m_hWnd) e.SetWindowText("");
    if (editor_.m_hWnd) editor_.NavigateEmpty();
    bodyHtml_.clear();
    EnableInputs(true);
}

LRESULT TDlgProduct::OnProgressNotify(WPARAM which, LPARAM) {
    if (which == 0) {
        // The publication's own id: a stop of id 0 would match no publication.
        PRD_StopPublish(record_->mid);
        return 0;
    }
    CloseProgress();
    ShowWindow(SW_HIDE);
    if (step_ == PUBLISHING) ResetForm();
    if (notify_) ::PostMessage(notify_, WM_MKT_SHOWRESULTS, 0, which == 1 ? 0 : 1);
    return 0;
}

void TDlgProduct::CloseProgress() {
    if (!progress_) return;
    progress_->Unadvise(this);
    if (progress_->m_hWnd) progress_->DestroyWindow();
    progress_.reset();
}

int TDlgProduct::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &publish_) Publish();
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

void TDlgProduct::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kWidth;
    info->ptMinTrackSize.y = kHeight;
    info->ptMaxSize.y =
        GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    veneer::TDialog::OnGetMinMaxInfo(info);
}

void TDlgProduct::OnDestroy() {
    veneer::TDialog::OnDestroy();
    link_.Remove();
    idRequest_.Stop();
    CloseProgress();
    if (g_slotSink) g_slotSink(1, nullptr);
    if (editor_.m_hWnd) editor_.DestroyWindow();
}

}  // namespace promodesk
