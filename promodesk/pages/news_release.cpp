/*
 * Runs one news release from typed text to the service's outcome. Submit validates the fields,
 * builds a record, locks the inputs and then either posts the record or, when the same release
 * earlier got no answer, holds it until the services' list has been checked. Engine events arrive
 * through NewsPageEventCallback as posted window messages, and OnMarketingEvent turns them into a
 * verdict on the held record or the end of the post. submitting_ spans the whole wait, while held_
 * is set just for the list check, so the two together tell which answer is due. The rest builds
 * the controls at provisional places and lets LayoutControls position them from the client size.
 */
#include "promodesk/pages/news_release.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <list>

#include "platform/ui/dialog_templates.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/help_tips.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/product_rules.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/msgbox.h"
#include "veneer/skin.h"
#include "veneer/types.h"
#include "veneer/veneer_app.h"

namespace promodesk {
namespace {

// COLORREF stores its bytes as blue, green, red, so this is red 0x61 with green and blue 0x60.
constexpr COLORREF kCaptionColour = 0x606061;
constexpr const char* kFailedText = "提交失败，请您稍后再试";
// The post got no answer: the services may have stored it when they went on.
constexpr const char* kUnknownText =
    "服务器没有及时答复：新闻可能已经提交\r\n请稍后在新闻营销处理结果中查看\r\n再点发布会先查询，已提交的不会重复提交";
constexpr const char* kStillUnknownText =
    "服务器没有及时答复：仍无法确认上次的新闻\r\n是否已经提交，请稍后再点发布，\r\n或在新闻营销处理结果中查看";
constexpr const char* kTitleCaption = "文章标题：";
constexpr const char* kKeywordCaption = "文章关键字：";
constexpr const char* kKeywordHint = "如果有多个关键词，请用“；”隔开。";
constexpr const char* kHelpTips[3] = {"如何编写标题", "如何编写关键词", "如何编写内容"};

// Registers the template during static initialisation, so it exists before a window is created
// from IDD_NEWS_RELEASE. Just the two edits come from the template, because DDX_Control binds them
// by id; they carry no position here since LayoutControls moves them.
struct NewsReleaseTemplateAtLoad {
    NewsReleaseTemplateAtLoad() {
        platform::ui::DialogTemplate t;
        t.style = WS_POPUP | WS_CLIPCHILDREN | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | DS_SETFONT;
        t.cx = 512;
        t.cy = 337;
        t.caption = "新闻营销信息发布";
        auto edit = [](WORD id) {
            platform::ui::DialogItem e;
            e.id = id;
            e.className = "EDIT";
            e.style = WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;
            e.cx = 200;
            e.cy = 12;
            return e;
        };
        t.items = {edit(IDC_REL_TITLE), edit(IDC_REL_KEYWORDS)};
        platform::ui::RegisterDialogTemplate(IDD_NEWS_RELEASE, t);
    }
} g_newsReleaseTemplateAtLoad;

// One byte of the field is kept for the terminator, so size must be at least 1. The cut avoids
// half a character: with size 8, six ASCII letters followed by a two-byte character make 8 bytes,
// the limit of 7 falls inside that character, and six bytes remain.
void Copy(char* out, size_t size, const std::string& text) {
    const std::string cut = CutAtCharBoundary(text, size - 1);
    std::snprintf(out, size, "%s", cut.c_str());
}

void SetCaption(veneer::TCtrl& ctrl, const char* text) {
    veneer::TFont font = veneer::SongFont(9, kCaptionColour);
    veneer::TStrFormat format{4100, 0, 3};
    ctrl.SetText(text, &font, &format);
}

}  // namespace

void CALLBACK NewsPageEventCallback(int module, int event, MKT_EVENT_VALUE value, LONG_PTR userData) {
    if (module != MKT_MODULE_NEWS || !userData) return;
    // A list event with this value is dropped as well, so a release held for the list gets no
    // verdict from it and is left to OnTTimer.
    if (value == MKT_EV_SESSIONINVALID && event != MKT_EV_POSTDONE) return;
    // The engine waits for this call before a window removes its callback, so the window is alive.
    const HWND wnd = reinterpret_cast<CWnd*>(userData)->m_hWnd;
    // Posting instead of calling means the handler runs later from the window's own message loop,
    // whichever thread the engine calls on.
    if (wnd) ::PostMessage(wnd, WM_MKT_EVENT, static_cast<WPARAM>(event), static_cast<LPARAM>(value));
}

BEGIN_MESSAGE_MAP(T_DlgRel, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_DESTROY()
    ON_WM_GETMINMAXINFO()
    ON_MESSAGE(WM_MKT_EVENT, OnMarketingEvent)
    ON_MESSAGE(WM_MKT_LISTASKED, OnListAsked)
END_MESSAGE_MAP()

T_DlgRel::T_DlgRel(CWnd* parent) : veneer::TDialog(IDD_NEWS_RELEASE, parent), editor_(this), contact_(this) {}

// The window must go while this is still a T_DlgRel: in the base destructor OnDestroy would no
// longer be reached and the members it uses would be gone.
T_DlgRel::~T_DlgRel() {
    if (m_hWnd) DestroyWindow();
}

// The body is judged empty by its plain text, since markup alone can make the HTML non-empty. The
// length check counts HTML bytes, tags included, and the limit itself passes: 20000 bytes are
// accepted, 20001 refused.
T_DlgRel::Complaint T_DlgRel::CheckInput(const std::string& title, const std::string& bodyHtml,
                                         const std::string& bodyText, const std::string& keywords) {
    if (title.empty()) return {"标题不能为空", false};
    if (bodyText.empty()) return {"内容不能为空", false};
    if (bodyHtml.size() > kMaxBodyBytes) return {"您输入的日志正文长度超出20000字节", true};
    if (keywords.empty()) return {"关键字不能为空", false};
    return {};
}

// The record is reset first, so fields not set here stay zero rather than keeping an earlier
// release's data. The caller supplies now, which later identifies the post together with its text.
void T_DlgRel::FillNewsRecord(tagBRD_INFO& record, const std::string& title, const std::string& bodyHtml,
                              const std::string& keywords, int32_t now) {
    record = tagBRD_INFO{};
    record.bid = 0;
    Copy(record.title, sizeof(record.title), title);
    record.type = 1;
    record.func = 2;
    Copy(record.content, sizeof(record.content), bodyHtml);
    Copy(record.keywords, sizeof(record.keywords), keywords);
    record.time = now;
}

void T_DlgRel::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_REL_TITLE, title_);
    DDX_Control(dx, IDC_REL_KEYWORDS, keywords_);
}

BOOL T_DlgRel::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetWindowText("新闻营销信息发布");
    SetBkgnd(RGB(0xF4, 0xF8, 0xFD));
    // News is module 3: its site lists, not the business applications' (4), which have none.
    MKT_SyncSiteList(MKT_MODULE_NEWS);
    // The callback reads the user data back as a CWnd*, so the pointer is converted to CWnd*
    // before it becomes an integer. OnDestroy must pass the same value to remove the registration.
    registered_ = MKT_SetEventCallback(&NewsPageEventCallback, reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(this))) == 0;
    CreateControls();
    CreateEditor();
    if (editor_.m_hWnd) {
        editor_.NavigateClear();
        // Slot 2 of the main window's key hook: the editing keys reach this editor, not the dialog.
        TDlgProduct::ToEditorSlot(2, &editor_.editor);
    }
    CreateContact();
    // The fields' sizes bound the edits; a longer text set by code is cut when the record is made.
    if (title_.m_hWnd) title_.SetLimitText(static_cast<UINT>(kTitleBytes));
    if (keywords_.m_hWnd) keywords_.SetLimitText(static_cast<UINT>(kKeywordBytes));
    if (title_.m_hWnd) title_.SetFocus();
    CreateTips();
    CRect client;
    GetClientRect(&client);
    LayoutControls(client.Width(), client.Height());
    // FALSE tells the dialog manager that the focus was already set, so it leaves it on the title
    // edit.
    return FALSE;
}

// The rectangles that depend on the window's size are placeholders until LayoutControls runs.
// OnSize takes release_ having a parent as the sign that layout may start.
void T_DlgRel::CreateControls() {
    const char* bands[3] = {"top_mask.png", "mid_mask.png", "bottom_mask.png"};
    for (int i = 0; i < 3; ++i) {
        bands_[i].Create(CRect(0, 0, 1, 1), this, veneer::TCTRL_PASSIVE);
        bands_[i].SetImage(veneer::SkinPicturePath(bands[i]), veneer::TIMG_NORMAL, 0);
    }
    // The caption alone, without the title icon, and buttons of 43 pixels.
    titleBar_.Create(this, "新闻营销信息发布", CRect(10, 5, 200, 20), TTitleBar::Look{kButtonWidth, false});
    for (int state : {veneer::TIMG_NORMAL, veneer::TIMG_HOVER, veneer::TIMG_CLICKED})
        titleBar_.MaximiseButton().SetImage(veneer::SkinPicturePath("window_maxmize_normal.png"), state, 0);
    separator_.Create(CRect(0, 0, 2, 1), this, veneer::TCTRL_PASSIVE);
    separator_.SetImage(veneer::SkinPicturePath("vert_line.png"), veneer::TIMG_NORMAL, 0);
    release_.Create(CRect(0, 0, 99, 26), this, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(release_, "market/t3_bt_release_Mb");
    waiting_.Create(CRect(0, 0, 120, 16), this, 0);
    waiting_.SetAnm((ThemeFolder() + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    waiting_.SetAnmText("正在发布新闻");
    // The animation is prepared here but runs just between Submit and EndSubmitting.
    waiting_.Stop();
    titleLabel_.Create(CRect(15, 45, 100, 60), this, veneer::TCTRL_PASSIVE);
    titleLabel_.SetTexts(kTitleCaption, "*", "", FALSE);
    contentLabel_.Create(CRect(20, 75, 100, 92), this, veneer::TCTRL_PASSIVE);
    SetCaption(contentLabel_, "文章内容：");
    keywordLabel_.Create(CRect(5, 0, 100, 17), this, veneer::TCTRL_PASSIVE);
    keywordLabel_.SetTexts(kKeywordCaption, "*", "", FALSE);
    keywordHint_.Create(CRect(95, 0, 400, 17), this, veneer::TCTRL_PASSIVE);
    SetCaption(keywordHint_, kKeywordHint);
    for (int i = 0; i < 3; ++i) {
        helps_[i].Create(CRect(0, 0, 19, 19), this, veneer::TCTRL_PUSH);
        SetHelpIconPictures(helps_[i]);
        helps_[i].SetTips(kHelpTips[i]);
        helps_[i].Visible(0);
    }
}

// If creation fails, editor_.m_hWnd stays null and the rest of the page skips the editor;
// ValidateInput then finds no body text and refuses the release. The Advise made here is undone in
// OnDestroy.
void T_DlgRel::CreateEditor() {
    if (editor_.m_hWnd) return;
    tagTDLG_TYPE type{};
    type.resize = 1;
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    type.child = 1;
    editor_.SetType(&type);
    editor_.SetSizeBand(2, 2, 2, 2);
    editor_.Advise(this);
    if (editor_.Create(IDD_HTML_EDIT, this)) editor_.ShowWindow(SW_SHOWNORMAL);
}

void T_DlgRel::CreateContact() {
    if (contact_.m_hWnd) return;
    tagTDLG_TYPE type{};
    type.child = 1;
    contact_.SetType(&type);
    contact_.SetSizeBand(2, 2, 2, 2);
    contact_.Advise(this);
    if (!contact_.Create(IDD_CONTACT, this)) return;
    contact_.SetPrompt("更多新闻营销服务，请联系我们！");
    contact_.MoveWindow(680, 36, 180, 488, TRUE);
    contact_.ShowWindow(SW_SHOW);
}

void T_DlgRel::CreateTips() { tips_.Create(this); }

// Positions chain downwards from the title label, and the right-hand column hangs off the right
// edge. For a client area of 768 by 518 the content label starts at 60 + 15 = 75, the editor is
// 418 by 318 and ends at 393, the keyword label starts at 75 + 518 - 190 = 403, and the release
// button spans 419 to 518 across and 435 to 461 down. The message form takes 548 to 766. Changing
// one offset therefore means checking those derived from it.
void T_DlgRel::LayoutControls(int cx, int cy) {
    const int L = 0, T = 0, R = cx, B = cy, W = cx, H = cy;
    bands_[0].Place(CRect(0, 0, 1600, 36));
    bands_[1].Place(CRect(L, T + 36, R, B - 35));
    bands_[2].Place(CRect(L, B - 35, 1600, B));
    separator_.Place(CRect(R - 222, T + 36, R - 220, B - 35));
    titleBar_.Layout(R);
    const CRect titleLabel(15, 45, 100, 60);
    PlaceLabel(titleLabel_, titleLabel, kTitleCaption);
    if (title_.m_hWnd) title_.MoveWindow(titleLabel.right, titleLabel.top - 3, std::max(0, W - 430), 20, TRUE);
    const CRect contentLabel(20, titleLabel.bottom + 15, 100, titleLabel.bottom + 32);
    contentLabel_.Place(contentLabel);
    CRect keywordLabel(5, contentLabel.top + H - 190, 100, contentLabel.top + H - 190 + 17);
    if (editor_.m_hWnd) {
        // The lower bound of 0 keeps a very small client area from giving a negative size: a width
        // of 300 would otherwise yield -50.
        editor_.MoveWindow(L + 100, contentLabel.top, std::max(0, W - 350), std::max(0, H - 200), TRUE);
        editor_.ShowWindow(SW_SHOW);
        PlaceLabel(keywordLabel_, keywordLabel, kKeywordCaption);
        const CRect hint(95, contentLabel.top + H - 160, 400, contentLabel.top + H - 160 + 17);
        // The hint moves with the client height alone, so a purely horizontal resize skips placing
        // it and setting its text again.
        if (keywordHint_.GetRect() != hint) {
            keywordHint_.Place(hint);
            SetCaption(keywordHint_, kKeywordHint);
        }
        keywordHint_.Visible(1);
    }
    if (keywords_.m_hWnd) keywords_.MoveWindow(L + 100, keywordLabel.top - 3, std::max(0, W - 460), 20, TRUE);
    const CRect release(R - 349, keywordLabel.bottom + 15, R - 250, keywordLabel.bottom + 41);
    release_.Place(release);
    // The animation occupies the 120 pixels left of the button, so it follows wherever the button
    // goes.
    waiting_.Place(CRect(release.left - 120, release.top, release.left, release.top + 16));
    waiting_.RePos();
    if (contact_.m_hWnd) {
        contact_.MoveWindow(R - 220, 36, 218, std::max(0, H - 71), TRUE);
        contact_.ShowWindow(SW_SHOW);
    }
    helps_[0].Place(CRect(titleLabel.right + W - 425, titleLabel.top - 3, titleLabel.right + W - 406, titleLabel.top + 16));
    helps_[1].Place(CRect(40, contentLabel.bottom + 10, 59, contentLabel.bottom + 29));
    helps_[2].Place(CRect(R - 355, keywordLabel.top - 3, R - 336, keywordLabel.top + 16));
    Invalidate(FALSE);
    UpdateWindow();
}

// An unchanged rectangle ends the call early. The title label is created where the layout wants it
// and so keeps its first texts, while the keyword label moves with each change of height.
void T_DlgRel::PlaceLabel(TPlaced<TMultiTextLabel>& label, const CRect& rect, const char* caption) {
    if (label.GetRect() == rect) return;
    label.Place(rect);
    label.SetTexts(caption, "*", "", FALSE);
}

// Size messages can arrive while the window is being created, before the controls exist, and a
// minimised window reports a size that would collapse the layout; both are passed over.
void T_DlgRel::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED && release_.GetParent()) LayoutControls(cx, cy);
}

// SM_CYFULLSCREEN is the client height of a full-screen window on the primary monitor, so frame
// and caption heights are added back to get a whole window's height. The base handler runs last
// and sees these values.
void T_DlgRel::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kWidth;
    info->ptMinTrackSize.y = kHeight;
    info->ptMaxSize.y =
        GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    veneer::TDialog::OnGetMinMaxInfo(info);
}

// GetWindowRect answers in screen co-ordinates, hence the conversion. A child without a window
// gives an empty rectangle.
CRect T_DlgRel::ChildRect(CWnd& child) const {
    if (!child.m_hWnd) return CRect();
    CRect r;
    child.GetWindowRect(&r);
    ScreenToClient(&r);
    return r;
}

CRect T_DlgRel::TitleEditRect() const { return ChildRect(const_cast<CEdit&>(title_)); }
CRect T_DlgRel::KeywordEditRect() const { return ChildRect(const_cast<CEdit&>(keywords_)); }
CRect T_DlgRel::EditorRect() const { return ChildRect(const_cast<TDlgHtmlEdit&>(editor_)); }
CRect T_DlgRel::ContactRect() const { return ChildRect(const_cast<TDlgContact&>(contact_)); }

std::string T_DlgRel::EditText(CEdit& edit) const {
    if (!edit.m_hWnd) return {};
    CString text;
    edit.GetWindowText(text);
    return static_cast<const char*>(text);
}

// On success bodyHtml_ holds the body that Submit puts in the record; it is cleared first so an
// earlier attempt's body cannot linger. With an empty title the editor is not read at all, because
// CheckInput refuses the title before it looks at the body.
bool T_DlgRel::ValidateInput() {
    const std::string title = EditText(title_);
    std::string text;
    bodyHtml_.clear();
    if (!title.empty() && editor_.m_hWnd) {
        CString html, plain;
        if (editor_.GetBodyHtml(html) == 0) bodyHtml_ = static_cast<const char*>(html);
        if (editor_.GetBodyText(plain) == 0) text = static_cast<const char*>(plain);
        // The empty page's hint, still showing after a release, is no news of the user's.
        if (editor_.ShowsHint()) {
            bodyHtml_.clear();
            text.clear();
        }
    }
    const Complaint complaint = CheckInput(title, bodyHtml_, text, EditText(keywords_));
    if (complaint.text.empty()) return true;
    VnrMessageBox(complaint.text.c_str(), 0, complaint.owned ? this : nullptr, nullptr, nullptr, nullptr);
    return false;
}

void T_DlgRel::EnableInputs(bool enable) {
    if (title_.m_hWnd) title_.EnableWindow(enable);
    if (keywords_.m_hWnd) keywords_.EnableWindow(enable);
    if (editor_.m_hWnd) editor_.EnableWindow(enable);
    release_.Enable(enable ? 1 : 0);
    Invalidate(FALSE);
}

// The line break keeps the two parts apart: title "ab" with keywords "c" must not equal title "a"
// with keywords "bc".
std::string T_DlgRel::ListedText(const char* title, const char* keywords) {
    return std::string(title) + '\n' + keywords;
}

// submitting_ is set before Post, because a post that fails at once calls EndSubmitting, which
// clears it; set afterwards, it would block further submits.
void T_DlgRel::Submit() {
    if (submitting_ || !ValidateInput()) return;
    auto record = std::make_unique<tagBRD_INFO>();
    FillNewsRecord(*record, EditText(title_), bodyHtml_, EditText(keywords_), static_cast<int32_t>(std::time(nullptr)));
    EnableInputs(false);
    waiting_.Start(5);
    submitting_ = true;
    // The comparison uses the record's fields, already cut to size, rather than the edits' text,
    // so it matches what was remembered from the earlier post.
    if (!unanswered_.Holds(ListedText(record->title, record->keywords))) {
        Post(std::move(record));
        return;
    }
    // The same release again after a post that got no answer: the services may hold it.
    held_ = std::move(record);
    // held_ must be filled before this call: Check can return a verdict at once, and OnCheck
    // ignores verdicts when nothing is held.
    OnCheck(unanswered_.Check([](int begin, int count) { return BRD_RequestNewsList(begin, count) != 0 ? -1 : 0; },
                              [] {
                                  std::list<tagBRD_INFO> listed;
                                  BRD_GetNewsList(&listed);
                                  std::vector<TUnansweredPost::Item> items;
                                  for (const tagBRD_INFO& release : listed)
                                      items.push_back({ListedText(release.title, release.keywords), release.time});
                                  return items;
                              }));
}

// The record is destroyed when this returns, while the outcome comes later as an event, so its
// text and time are kept for OnMarketingEvent to remember. The time is that of the submit, even if
// a list check came between.
void T_DlgRel::Post(std::unique_ptr<tagBRD_INFO> record) {
    postedText_ = ListedText(record->title, record->keywords);
    postedAt_ = record->time;
    // Without an engine no outcome ever comes: the wait ends here.
    if (BRD_PublishNews(record.get(), nullptr) != 0) {
        EndSubmitting();
        VnrMessageBox(kFailedText, 0, nullptr, nullptr, nullptr, nullptr);
    }
}

LRESULT T_DlgRel::OnListAsked(WPARAM which, LPARAM) {
    unanswered_.OnAsked(which);
    return 0;
}

// A verdict counts once: taking the record out of held_ makes a later list or timer verdict fall
// through. It also has to be out before Post, since OnMarketingEvent ignores a post's outcome
// while held_ is set. When the release is not listed, submitting_ stays true and the inputs stay
// locked until that outcome.
void T_DlgRel::OnCheck(TUnansweredPost::Verdict verdict) {
    if (!held_ || verdict == TUnansweredPost::WAITING) return;
    std::unique_ptr<tagBRD_INFO> record = std::move(held_);
    if (verdict == TUnansweredPost::NOT_LISTED) return Post(std::move(record));
    EndSubmitting();
    if (verdict == TUnansweredPost::LISTED) return Released();
    // The list did not come: whether the release landed is still unknown, and it is not posted.
    VnrMessageBox(kStillUnknownText, 0, nullptr, nullptr, nullptr, nullptr);
}

// When the list check's time is up it ends as UNKNOWN, which unlocks the inputs without posting.
// Other timers go to the base class.
int T_DlgRel::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (!unanswered_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    OnCheck(TUnansweredPost::UNKNOWN);
    return 1;
}

// Each path calls this before its message box, so the animation has stopped and the inputs are
// usable again by the time the user reads the result.
void T_DlgRel::EndSubmitting() {
    submitting_ = false;
    waiting_.Stop();
    EnableInputs(true);
}

// Also reached when the list check finds the earlier post, so the user sees the same success
// either way. The window is hidden rather than destroyed, which is why the fields are emptied for
// the next release.
void T_DlgRel::Released() {
    VnrMessageBox("您的新闻已经提交成功\r\n我们会尽快发布，请耐心等候", 0, nullptr, nullptr, nullptr, nullptr);
    if (title_.m_hWnd) title_.SetWindowText("");
    if (keywords_.m_hWnd) keywords_.SetWindowText("");
    if (editor_.m_hWnd) editor_.NavigateEmpty();
    HideWnd();
}

LRESULT T_DlgRel::OnMarketingEvent(WPARAM event, LPARAM value) {
    if (static_cast<int>(event) == MKT_EV_LIST) {
        OnCheck(unanswered_.OnList(static_cast<MKT_EVENT_VALUE>(value)));
        return 0;
    }
    // Only the outcome of this window's own release is waited for.
    if (static_cast<int>(event) != MKT_EV_POSTDONE || !submitting_ || held_) return 0;
    EndSubmitting();
    // Positive means accepted and MKT_EV_DOWNLOADFAILED means no answer; the remaining values,
    // zero and the invalid session among them, count as refusals. A refusal leaves unanswered_ as
    // it was.
    if (value > 0) {
        unanswered_.Forget();
        Released();
    } else if (value == MKT_EV_DOWNLOADFAILED) {
        // No answer within the post's bound is not a refusal: the services may have stored it.
        unanswered_.Remember(postedText_, postedAt_);
        VnrMessageBox(kUnknownText, 0, nullptr, nullptr, nullptr, nullptr);
    } else {
        VnrMessageBox(kFailedText, 0, nullptr, nullptr, nullptr, nullptr);
    }
    return 0;
}

int T_DlgRel::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    switch (titleBar_.Which(lParam)) {
        case TTitleBar::CLOSE: HideWnd(); return 1;
        case TTitleBar::MINIMISE: TTitleBar::Minimise(this); return 1;
        case TTitleBar::MAXIMISE:
            // The system command is posted and takes effect after this click returns, so IsZoomed
            // still tells the old state and the button's look is switched here for the new one.
            if (IsZoomed()) {
                PostMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
                titleBar_.ShowMaximised(false);
            } else {
                PostMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
                titleBar_.ShowMaximised(true);
            }
            return 1;
        default: break;
    }
    // Both sides are compared as TCtrl*, the type the click carries, so the addresses refer to the
    // same base part. A button locked by EnableInputs starts nothing.
    if (ctrl == static_cast<veneer::TCtrl*>(&release_) && release_.IsEnable()) Submit();
    return 1;
}

void T_DlgRel::ShowTips(int kind, int x, int y, const char* text) { tips_.ShowAt(kind, x, y, text); }

// Controls other than the help icons leave text null, and Follow is still called for them.
int T_DlgRel::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    auto* control = reinterpret_cast<veneer::TCtrl*>(ctrl);
    const char* text = nullptr;
    for (int i = 0; i < 3; ++i)
        if (control && control == static_cast<veneer::TCtrl*>(&helps_[i])) text = kHelpTips[i];
    tips_.Follow(this, show, control, text);
    return 1;
}

// The order matters: the engine callback goes first so no further events are aimed at this window,
// then the key hook's slot is cleared before the editor it points to is destroyed. Unadvise
// precedes DestroyWindow so the editor no longer has this window as its listener while it closes.
void T_DlgRel::OnDestroy() {
    veneer::TDialog::OnDestroy();
    if (registered_) MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(this)));
    registered_ = false;
    TDlgProduct::ToEditorSlot(2, nullptr);
    if (editor_.m_hWnd) {
        editor_.Unadvise(this);
        editor_.DestroyWindow();
    }
    tips_.Destroy();
}

}  // namespace promodesk
