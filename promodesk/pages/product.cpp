/*
 * Drives a compose window whose publish attempt is a state machine held in step_. Publish checks
 * the form and takes step_ out of IDLE; engine messages and the information-id callback then carry
 * it forward, and OnEngineEvent drops a rights, title or save answer that does not fit the current
 * step. The edits keep the typed text throughout, while record_ is filled once an id is known and
 * then serves the save, the publication, its retry and its stop. bound_ is started for each wait,
 * so a silent service ends in Fail, which returns to IDLE with the inputs enabled.
 */
#include "promodesk/pages/product.h"

#include <cstdio>
#include <algorithm>
#include <cstring>

#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/ctl_color.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {
namespace {

// The order matches edits_: Field turns an id into an index here, while Relayout and ResetForm use
// the indexes directly, so both must change together.
constexpr int kEditIds[5] = {4001, 4051, 4013, 4052, 4053};  // title, description, keywords 1..3
constexpr const char* kHelpTips[4] = {"如何编写标题", "如何编写描述", "如何编写关键词", "如何编写内容"};

// The constructor of the static object below registers the template while the program or module
// loads, so it is known before CreateCompose asks for IDD_PRD_PRODUCT.
struct ProductTemplateAtLoad {
    ProductTemplateAtLoad() {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
        t.cx = 362;
        t.cy = 318;
        t.caption = "搜索营销 信息发布";
        platform::ui::RegisterDialogTemplate(IDD_PRD_PRODUCT, t);
    }
} g_productTemplateAtLoad;

// One sink serves all pages in the process; until it is set, ToEditorSlot does nothing.
TDlgProduct::EditorSlotSink g_slotSink = nullptr;

// The "%s" keeps percent signs in the user's text from being read as formats. At most size - 1
// bytes are copied and a terminator follows, so size must be that of the whole destination array.
void Copy(char* out, size_t size, const std::string& text) { std::snprintf(out, size, "%s", text.c_str()); }

}  // namespace

// The literal ids must stay equal to the first two of kEditIds. Only title and description need
// these notices, since the keywords carry no hint.
BEGIN_MESSAGE_MAP(TDlgProduct, veneer::TDialog)
    ON_MESSAGE(WM_MKT_EVENT, OnEngineEvent)
    ON_MESSAGE(WM_PROGRESS_NOTIFY, OnProgressNotify)
    ON_WM_DESTROY()
    ON_WM_GETMINMAXINFO()
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
    ON_WM_SETFOCUS()
    ON_WM_SHOWWINDOW()
    ON_EN_SETFOCUS(4001, OnTitleFocus)
    ON_EN_KILLFOCUS(4001, OnTitleBlur)
    ON_EN_CHANGE(4001, OnTitleChange)
    ON_EN_SETFOCUS(4051, OnDescriptionFocus)
    ON_EN_KILLFOCUS(4051, OnDescriptionBlur)
    ON_EN_CHANGE(4051, OnDescriptionChange)
END_MESSAGE_MAP()

TDlgProduct::TDlgProduct()
    : veneer::TDialog(IDD_PRD_PRODUCT, nullptr),
      link_(MKT_MODULE_SEARCH, WM_MKT_EVENT),
      idRequest_(1),
      editor_(nullptr),
      record_(std::make_unique<tagPRD_INFO>()),
      bound_([this] { OnBoundPassed(); }) {}

// The window must go here, while the object is still a TDlgProduct: in the base destructor the
// message map would no longer lead to OnDestroy, and the members it cleans up would be gone.
TDlgProduct::~TDlgProduct() {
    CloseProgress();
    if (m_hWnd) DestroyWindow();
}

void TDlgProduct::SetEditorSlotSink(EditorSlotSink sink) { g_slotSink = sink; }

void TDlgProduct::ToEditorSlot(int slot, veneer::CHtmlEditCtrl2* editor) {
    if (g_slotSink) g_slotSink(slot, editor);
}

// Create runs OnInitDialog before it returns, so the controls already exist when SetWindowPos
// gives the pixel size and OnSize lays them out again. Centring comes last because it depends on
// the final size.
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

// An id outside the five falls back to the title edit, so a mistyped id would read or overwrite
// the title instead of failing.
CEdit& TDlgProduct::Field(int id) {
    for (int i = 0; i < 5; ++i)
        if (kEditIds[i] == id) return edits_[i];
    return edits_[0];
}

// The rectangles given to the controls here are mostly placeholders; Relayout, called near the
// end, gives the real positions once everything exists.
BOOL TDlgProduct::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(RGB(0xF4, 0xF8, 0xFD));
    const char* bands[3] = {"top_mask.png", "mid_mask.png", "bottom_mask.png"};
    for (int i = 0; i < 3; ++i) {
        bands_[i].Create(CRect(0, 0, 1, 1), this, veneer::TCTRL_PASSIVE);
        bands_[i].SetImage(veneer::SkinPicturePath(bands[i]), veneer::TIMG_NORMAL, 0);
    }
    titleBar_.Create(this, "搜索营销 信息发布", CRect(5, 0, 400, 30));
    // The edits draw their frame: on the page's light ground nothing else shows where they are.
    for (int i = 0; i < 5; ++i)
        edits_[i].Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | WS_BORDER, CRect(0, 0, 100, 20), this,
                         kEditIds[i]);
    // The limit holds for typing and pasting, not for text set by the program; Copy bounds the
    // text again when the record is filled.
    edits_[0].SetLimitText(255);
    edits_[1].SetLimitText(1023);
    edits_[0].SetHint(kTitleHint);
    edits_[1].SetHint(kDescriptionHint);
    const char* parts[4][2] = {{"主  题：", "*"}, {"描  述：", ""}, {"关键字：", ""}, {"内  容：", "*"}};
    for (int i = 0; i < 4; ++i) {
        labels_[i].Create(CRect(0, 0, 70, 17), this, veneer::TCTRL_PASSIVE);
        labels_[i].SetTexts(parts[i][0], parts[i][1], "", FALSE);
    }
    // The page still opens if the editor cannot be made. That is why later uses of it test
    // editor_.m_hWnd first.
    if (editor_.Create(IDD_HTML_EDIT, this)) {
        editor_.ShowWindow(SW_SHOW);
        editor_.NavigateEmpty();
        ToEditorSlot(1, &editor_.editor);
    }
    note_.Create(CRect(0, 0, 150, 10), this, veneer::TCTRL_PASSIVE);
    SetNoteText();
    publish_.Create(CRect(0, 0, 85, 21), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(publish_, "onekey_release");
    spinner_.Create(CRect(0, 0, 200, 16), this, 0);
    spinner_.SetAnm((ThemeFolder() + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    spinner_.SetAnmText("正在准备发布");
    spinner_.Stop();
    for (int i = 0; i < 4; ++i) {
        // Push controls: their hover and pressed pictures and their tips follow the pointer.
        helps_[i].Create(CRect(0, 0, 19, 19), this, veneer::TCTRL_PUSH);
        SetHelpIconPictures(helps_[i]);
        helps_[i].SetTips(kHelpTips[i]);
        helps_[i].Visible(0);  // this page never shows them
    }
    tips_.Create(this);
    edits_[0].SetWindowText(kTitleHint);
    edits_[1].SetWindowText(kDescriptionHint);
    // Set after the hints are written, so a change notice raised by those writes cannot leave the
    // hints marked as the user's text.
    titleUser_ = descUser_ = false;
    CRect client;
    GetClientRect(&client);
    Relayout(client.Width(), client.Height());
    // The link is registered only when the controls are complete, and before the site list is
    // requested, so engine messages meet a finished page.
    link_.Register(m_hWnd);
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    return TRUE;
}

void TDlgProduct::Relayout(int cx, int cy) {
    const int W = cx, H = cy, R = cx, B = cy;
    // Top and bottom bands have a fixed width of 1600 and are clipped by the window; only the
    // middle one follows its width. At a height of 489 the middle band runs from 36 to 454 and the
    // bottom one from there to 489.
    bands_[0].Place(CRect(0, 0, 1600, 36));
    bands_[1].Place(CRect(0, 36, R, B - 35));
    bands_[2].Place(CRect(0, B - 35, 1600, B));
    titleBar_.Layout(R);
    CRect label(10, 48, 80, 65);
    CRect labels[4];
    // Tops advance by 22 but bottoms by 42, so these rectangles overlap: the tops are 48, 70, 92
    // and 114. With the offsets -5, +5, +15 and +25 used below, the boxes start at 43, 75, 107 and
    // 139, an even 32 pixels apart.
    for (int i = 0; i < 4; ++i) {
        labels[i] = label;
        label = CRect(labels[i].left, labels[i].top + 22, labels[i].right, labels[i].bottom + 42);
    }
    // The boxes follow the rectangles above, but a caption writes its line at the top of its
    // control: each goes on its box's first row (5 pixels down, as the title's), not at those
    // rectangles' tops, where "关键字：" stood above its boxes and "内  容：" beside them.
    const int boxTops[4] = {labels[0].top - 5, labels[1].top + 5, labels[2].top + 15, labels[3].top + 25};
    for (int i = 0; i < 4; ++i)
        labels_[i].Place(CRect(labels[i].left, boxTops[i] + 5, labels[i].right, boxTops[i] + 5 + labels[0].Height()));
    // A narrow window can make the computed width negative; it then becomes 0. At a width of 543
    // the title gets 543 - 100 - 80 = 363 pixels and ends at 443, leaving room for the help icon
    // at 448.
    const auto place = [&](int index, int x, int y, int w, int h) {
        if (edits_[index].m_hWnd) edits_[index].MoveWindow(x, y, w > 0 ? w : 0, h, TRUE);
    };
    place(0, labels[0].right, labels[0].top - 5, W - 100 - labels[0].right, 20);
    place(1, labels[1].right, labels[1].top + 5, W - 100 - labels[1].right, 20);
    // The keyword boxes do not stretch: they start at 80, 193 and 306, each 103 wide with a gap of
    // 10.
    for (int k = 0; k < 3; ++k) place(2 + k, labels[2].right + 113 * k, labels[2].top + 15, 103, 20);
    // The height is chosen so that the editor ends 60 pixels above the bottom: at a height of 489
    // it starts at 139, is 290 high and ends at 429, ten above the note.
    if (editor_.m_hWnd)
        editor_.MoveWindow(labels[3].right, labels[3].top + 25, std::max(0, R - 30 - labels[3].right),
                           std::max(0, H - 60 - labels[3].top - 25), TRUE);
    note_.Place(CRect(labels[3].right, H - 50, labels[3].right + 150, H - 40));
    SetNoteText();  // a caption goes where its control is only when it is set again
    const CRect button(R - 115, H - 29, R - 30, H - 8);
    publish_.Place(button);
    spinner_.Place(CRect(button.left - 200, button.top, button.left, button.top + 16));
    spinner_.RePos();
    // The third icon follows the last keyword box, not the window's edge: 226 is two steps of 113,
    // and 108 is the box width plus 5, so it starts at 414.
    const CRect beside[4] = {CRect(W - 95, labels[0].top - 5, W - 76, labels[0].top + 14),
                             CRect(W - 95, labels[1].top + 5, W - 76, labels[1].top + 24),
                             CRect(labels[2].right + 226 + 108, labels[2].top + 15, labels[2].right + 226 + 127,
                                   labels[2].top + 34),
                             CRect(labels[3].right + 155, H - 52, labels[3].right + 174, H - 33)};
    for (int i = 0; i < 4; ++i) helps_[i].Place(beside[i]);
    // A new size leaves the keyboard where the user had it.
    Invalidate(FALSE);
}

void TDlgProduct::SetNoteText() {
    veneer::TFont grey = veneer::SongFont(9, RGB(97, 96, 96));
    veneer::TStrFormat near{4100, 0, 3};
    note_.SetText("其中带“*”为必填项！", &grey, &near);
}

void TDlgProduct::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // The fifth edit is the last one created, so sizes arriving before the edits exist are
    // skipped. A minimised window reports no useful size, and the old layout is kept.
    if (type != SIZE_MINIMIZED && edits_[4].m_hWnd) Relayout(cx, cy);
}

// The page opens on its first field, the title, whose hint then goes: the dialog's own choice
// (the first empty box) took the first keyword, as the title holds its hint. Coming back to the
// page later keeps the dialog's own return to the field the user left.
void TDlgProduct::OnSetFocus(CWnd* oldWnd) {
    // The visibility test keeps a focus received while the page is still hidden from using up
    // opening_.
    if (opening_ && edits_[0].m_hWnd && edits_[0].IsWindowEnabled() && IsWindowVisible()) {
        opening_ = false;
        edits_[0].SetFocus();
        return;
    }
    veneer::TDialog::OnSetFocus(oldWnd);
}

void TDlgProduct::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    // The hide in OnSaved passes here too, so after a publication the page opens on its title
    // again.
    if (!show && status == 0) opening_ = true;  // hidden, not a sibling's zoom
}

// The flag is set even if the box was empty, so what is typed next is drawn in black from the
// first character.
void TDlgProduct::HintFocus(int id, bool& user, const char* hint) {
    if (Text(id) == hint) Field(id).SetWindowText("");
    user = true;
    Invalidate(FALSE);
}

// No flag is passed because writing the hint raises a change notice, and HintChange then marks the
// field as not the user's.
void TDlgProduct::HintBlur(int id, const char* hint) {
    if (Text(id).empty()) Field(id).SetWindowText(hint);
    Invalidate(FALSE);
}

// The comparison is by text alone: a user who types exactly the hint's words is treated as having
// typed nothing.
void TDlgProduct::HintChange(int id, bool& user, const char* hint) {
    user = Text(id) != hint;
    Invalidate(FALSE);
}

void TDlgProduct::OnTitleFocus() { HintFocus(4001, titleUser_, kTitleHint); }
void TDlgProduct::OnTitleBlur() { HintBlur(4001, kTitleHint); }
void TDlgProduct::OnTitleChange() { HintChange(4001, titleUser_, kTitleHint); }
void TDlgProduct::OnDescriptionFocus() { HintFocus(4051, descUser_, kDescriptionHint); }
void TDlgProduct::OnDescriptionBlur() { HintBlur(4051, kDescriptionHint); }
void TDlgProduct::OnDescriptionChange() { HintChange(4051, descUser_, kDescriptionHint); }

// The shared helper runs first and supplies the brush; the hint or user colour is set afterwards
// so that it is the one in force when the edit draws.
HBRUSH TDlgProduct::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    HBRUSH brush = veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kStatics);
    const int id = wnd ? wnd->GetDlgCtrlID() : 0;
    if (kind == CTLCOLOR_EDIT && (id == 4001 || id == 4051)) {
        const bool user = id == 4001 ? titleUser_ : descUser_;
        dc->SetTextColor(user ? RGB(0, 0, 0) : kHintColour);
        if (id == 4051 && user) dc->SetBkMode(TRANSPARENT);
    }
    return brush;
}

std::string TDlgProduct::Text(int id) {
    CString text;
    Field(id).GetWindowText(text);
    return static_cast<const char*>(text);
}

// An untouched title or description comes back as its hint text, so whoever uses these fields must
// allow for that. The body stays empty when there is no editor or it reports an error.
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
    f.bodyIsHint = editor_.m_hWnd && editor_.ShowsHint();
    return f;
}

// Each path that sets step_ back to IDLE must also call this with true, or the page would be idle
// with its publish button still disabled.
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

// The bound is stopped and step_ reset before the box opens, because messages keep arriving while
// it is up: a late answer then finds IDLE and is ignored. The inputs return only after the box is
// closed, so no new attempt starts beneath it.
void TDlgProduct::Fail(const std::string& message, int type) {
    bound_.Stop();
    step_ = IDLE;
    VnrMessageBox(message.c_str(), type, this, nullptr, nullptr, nullptr);
    EnableInputs(true);
}

// Until the inputs are disabled nothing has changed, so a failed check or a refused question
// simply returns with the form as it was.
void TDlgProduct::Publish() {
    if (step_ != IDLE) return;
    const ProductFields f = ReadFields();
    const std::string failed = ValidateProduct(f, EngineSensitiveFinder());
    if (!failed.empty()) {
        VnrMessageBox(failed.c_str(), 0, this, nullptr, nullptr, nullptr);
        return;
    }
    const bool goOn = GoOnWithPendingUploads(upfiles_.GetPendingCount(), [this](const char* question) {
        // Starting from cancel means that a box closed without reporting a button counts as a
        // refusal.
        int pressed = VNR_MSGBOX_CANCEL;
        VnrMessageBox(question, 1, this, nullptr, nullptr, &pressed);
        return pressed;
    });
    if (!goOn) return;
    // The body is kept from the moment it was checked, and OnInfoId puts this copy in the record.
    // The other fields are read again there, which gives the same text because the edits are
    // disabled meanwhile.
    bodyHtml_ = f.bodyHtml;
    EnableInputs(false);
    // The step is set before the request so that the answer is accepted however soon it comes. A
    // non-zero return means no answer is to be waited for, and the attempt ends at once.
    step_ = RIGHTS;
    bound_.Start();
    if (MKT_RequestPostRights(MKT_MODULE_SEARCH) != 0) Fail(kBusyText);
}

// The step the services left unanswered ends the attempt with what is known: nothing is
// published; a save sent may or may not have landed. Its answer, when it comes, finds the page
// idle and is dropped; the next attempt saves under the same id, so the row stays one.
void TDlgProduct::OnBoundPassed() {
    switch (step_) {
        case RIGHTS:
        case TITLE:
            break;
        case INFOID:
            idRequest_.Stop();
            break;
        case SAVE:
            // The id and time are kept so that OnTitleChecked can use them again in the next
            // attempt instead of asking for a new id.
            bound_.SaveUnanswered(record_->mid, record_->time);
            break;
        default:
            return;
    }
    // The argument is worked out before Fail sets step_ to IDLE, so the wording still depends on
    // the step that was waiting.
    Fail(TComposeBound::Words(step_ == SAVE));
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
                // A held end leaves step_ at PUBLISHING. Publish therefore refuses a new attempt,
                // record_ is not overwritten, and OnProgressNotify still accepts a retry.
                const PublishOutcome outcome = ReadPublishOutcome(record_->mid);
                // Held, the record stays for 重试 until the dialog is closed.
                if (ShowPublishEnd(progress_.get(), value, outcome) == PublishEnd::Held) break;
                // Nothing was published: the article stays in the form for another attempt.
                if (outcome.AllFailed()) {
                    step_ = IDLE;
                    EnableInputs(true);
                } else {
                    ResetForm();
                }
            }
            break;
        default:
            break;
    }
    return 0;
}

// RightsMessage answers with a refusal text, or with an empty string when publishing may go on;
// left then holds the number shown in the question.
void TDlgProduct::OnRights(MKT_EVENT_VALUE value) {
    tagMKT_RIGHTS rights{};
    MKT_GetPostRights(&rights);
    int left = 0;
    const std::string message = RightsMessage(value, rights.maxinday, &left);
    if (!message.empty()) return Fail(message);
    char confirm[256];
    std::snprintf(confirm, sizeof(confirm), "你确定要发布吗？发完这条信息\r\n今天还可以发布%d条", left);
    // If the clock ran on while the question is open, OnBoundPassed would see RIGHTS and fail the
    // attempt under the user's hands.
    bound_.Stop();
    int pressed = VNR_MSGBOX_CANCEL;
    VnrMessageBox(confirm, 1, this, nullptr, nullptr, &pressed);
    if (pressed != VNR_MSGBOX_OK) {
        step_ = IDLE;
        EnableInputs(true);
        return;
    }
    step_ = TITLE;
    bound_.Start();
    const std::string title = ReplaceDash(TrimBlanks(Text(4001)));
    if (PRD_CheckTitleRepeat(title.c_str(), MKT_MODULE_SEARCH) != 0) Fail("网络故障，请稍后再试", 1);
}

void TDlgProduct::OnTitleChecked(MKT_EVENT_VALUE value) {
    const std::string message = TitleCheckMessage(value);
    if (!message.empty()) return Fail(message, value == 801 || value == 802 ? 0 : 1);
    step_ = INFOID;
    // An id kept from an unanswered save skips the request. OnInfoId is called directly, which
    // works only because step_ is already INFOID, and it starts the bound again for the save.
    if (bound_.UnansweredId() > 0) return OnInfoId(bound_.UnansweredId(), bound_.UnansweredTime());
    bound_.Start();
    idRequest_.Start([this](int id, int64_t time) { OnInfoId(id, time); });
}

void TDlgProduct::OnInfoId(int id, int64_t time) {
    if (step_ != INFOID) return;
    if (id < 1) return Fail(kBusyText);
    // Clearing the whole record removes what an earlier, longer article left behind. It requires
    // tagPRD_INFO to stay a plain structure: a member with a constructor, such as std::string,
    // would be corrupted.
    std::memset(record_.get(), 0, sizeof(tagPRD_INFO));
    record_->mid = id;
    record_->time = static_cast<int32_t>(time);
    Copy(record_->title, sizeof(record_->title), RecordTitle(Text(4001)));
    // The untouched description shows its hint: that is no description of the user's.
    const std::string description = Text(4051);
    Copy(record_->description, sizeof(record_->description),
         RecordDescription(description == kDescriptionHint ? std::string() : description));
    const std::string keys[3] = {Text(4013), Text(4052), Text(4053)};
    Copy(record_->keywords, sizeof(record_->keywords), RecordKeywords(keys));
    Copy(record_->content, sizeof(record_->content), bodyHtml_);
    step_ = SAVE;
    bound_.Start();
    if (PRD_SaveProduct(record_.get(), MKT_MODULE_SEARCH) != 0) Fail(kBusyText);
}

void TDlgProduct::OnSaved(MKT_EVENT_VALUE value) {
    bound_.Stop();
    const SaveAnswer answer = ReadSaveAnswer(value);
    if (answer != SaveAnswer::Saved) return Fail(SaveAnswerText(answer));
    // Reached only for a save that succeeded; after any other answer an id kept from an earlier
    // attempt is left as it is.
    bound_.SaveAnswered();
    step_ = PUBLISHING;
    ShowWindow(SW_HIDE);
    // The dialog of an earlier publication may still be open, since ResetForm does not close it.
    // It has to be unadvised and destroyed before progress_ is given a new one.
    CloseProgress();
    progress_ = std::make_unique<TDlgProgress>(nullptr, m_hWnd);
    progress_->Advise(this);
    // If the dialog cannot be created, the publication still goes ahead, and its end is handled
    // through MKT_EV_POSTDONE.
    if (progress_->CreateProgress()) progress_->ShowWindow(SW_SHOW);
    PRD_PublishProduct(record_.get(), MKT_MODULE_SEARCH);
    PostMsg(TMSG_PRD_PUBLISHED, static_cast<WPARAM>(record_->mid), reinterpret_cast<LPARAM>(this));
}

// The hints must be written after the clearing loop: their change notices are what turn titleUser_
// and descUser_ back to false. record_ is left alone, because a stop from a dialog still open
// needs its id.
void TDlgProduct::ResetForm() {
    step_ = IDLE;
    for (CEdit& e : edits_)
        if (e.m_hWnd) e.SetWindowText("");
    if (edits_[0].m_hWnd) edits_[0].SetWindowText(kTitleHint);
    if (edits_[1].m_hWnd) edits_[1].SetWindowText(kDescriptionHint);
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
    if (which == 3) {
        // 重试 of a held publication: the same record again; the engine posts only to the sites
        // that never had it, and sends the report again.
        if (step_ == PUBLISHING && progress_ && progress_->m_hWnd) {
            progress_->SetState(TDlgProgress::STATE_PUBLISHING);
            PRD_PublishProduct(record_.get(), MKT_MODULE_SEARCH);
        }
        return 0;
    }
    CloseProgress();
    ShowWindow(SW_HIDE);
    // When the step is already IDLE the form has either been reset or holds an article kept
    // because every site failed, and that text must not be wiped.
    if (step_ == PUBLISHING) ResetForm();
    if (notify_) ::PostMessage(notify_, WM_MKT_SHOWRESULTS, 0, which == 1 ? 0 : 1);
    return 0;
}

void TDlgProduct::FollowMarketingWindow(bool shown) {
    if (!ProgressFollowsWindow(progress_.get(), progressHidden_, shown)) return;
    CloseProgress();
    // A publication held for retry is still at PUBLISHING; closing its dialog gives up the retry,
    // so the form is freed for a new article.
    if (step_ == PUBLISHING) ResetForm();
}

// Unadvising comes first so that the dialog cannot notify this page while it is being destroyed.
// With no dialog it only clears the flag, so OnDestroy and the destructor can both call it.
void TDlgProduct::CloseProgress() {
    progressHidden_ = false;
    if (!progress_) return;
    progress_->Unadvise(this);
    if (progress_->m_hWnd) progress_->DestroyWindow();
    progress_.reset();
}

int TDlgProduct::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    // Both sides are compared as TCtrl pointers, because the address of a base part may differ
    // from that of the whole button.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == static_cast<veneer::TCtrl*>(&publish_)) Publish();
    switch (titleBar_.Which(lParam)) {
        case TTitleBar::CLOSE:
            // The first keyword has no hint, so moving the focus there lets an empty title or
            // description get its hint back through the blur handler.
            if (edits_[2].m_hWnd) edits_[2].SetFocus();
            if (titleBar_.MaximisedImages()) {
                PostMessage(WM_SHOWWINDOW, 0, SW_OTHERZOOM);
                titleBar_.ShowMaximised(false);
            } else {
                HideWnd();
            }
            break;
        case TTitleBar::MAXIMISE: titleBar_.ToggleMaximise(this); break;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); break;
        default: break;
    }
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

// Windows sends this before WM_INITDIALOG as well, so it must not depend on any control.
// SM_CYFULLSCREEN leaves out the taskbar and the caption; adding the caption and frame back lets
// the captionless page fill the height above the taskbar.
void TDlgProduct::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kWidth;
    info->ptMinTrackSize.y = kHeight;
    info->ptMaxSize.y =
        GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    veneer::TDialog::OnGetMinMaxInfo(info);
}

// For a control that is not one of the help icons, text stays null and is passed on to Follow that
// way.
int TDlgProduct::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    auto* control = reinterpret_cast<veneer::TCtrl*>(ctrl);
    const char* text = nullptr;
    for (int i = 0; i < 4; ++i)
        if (control && control == static_cast<veneer::TCtrl*>(&helps_[i])) text = kHelpTips[i];
    tips_.Follow(this, show, control, text);
    return 1;
}

// The bound stops first so that no timeout can open a message box during the teardown. The slot is
// emptied before the editor's window is destroyed, so the sink is told while the editor still
// exists.
void TDlgProduct::OnDestroy() {
    bound_.Stop();
    veneer::TDialog::OnDestroy();
    link_.Remove();
    idRequest_.Stop();
    CloseProgress();
    tips_.Destroy();
    ToEditorSlot(1, nullptr);
    if (editor_.m_hWnd) editor_.DestroyWindow();
}

}  // namespace promodesk
