#include "letterbox/ui/composer.h"

#include <algorithm>
#include <random>

#include "corekit/text_helpers.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/kept_mail.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/mail_hook.h"
#include "letterbox/ui/window_kit.h"
#include "platform/controls/progress.h"
#include "platform/ui/keys.h"
#include "platform/ui/linux_extensions.h"
#include "veneer/ctl_color.h"
#include "veneer/msgbox.h"

namespace letterbox {

namespace {
constexpr int kEditorRightGap = 25;
constexpr int kEditorBottomGap = 60;

// A new mail's name for the services: random, so that no two clients or composers share one.
std::string NewSaveKey() {
    std::random_device random;
    static const char hex[] = "0123456789abcdef";
    std::string key;
    for (int i = 0; i < 32; ++i) key.push_back(hex[random() & 15]);
    return key;
}
}  // namespace

class TDlgNewMail::EditorBody : public TMailBody {
public:
    explicit EditorBody(veneer::CHtmlEditCtrl2& editor) : editor_(editor) {}
    std::string Text() override { return Read(1); }
    std::string Html() override { return Read(0); }
    void SetHtml(const std::string& html) override {
        if (editor_.m_hWnd) editor_.SetDocumentHTML(html.c_str());
    }

private:
    std::string Read(int textOnly) {
        CString body;
        if (editor_.m_hWnd) editor_.GetDocumentBody(body, textOnly);
        return static_cast<const char*>(body);
    }
    veneer::CHtmlEditCtrl2& editor_;
};

BEGIN_MESSAGE_MAP(TDlgNewMail, veneer::TDialog)
    ON_WM_SIZE()
    ON_WM_GETMINMAXINFO()
    ON_WM_DESTROY()
    ON_WM_CTLCOLOR()
    ON_WM_ACTIVATE()
    ON_MESSAGE(WM_QUERYENDSESSION, OnQueryEndSession)
    ON_BN_CLICKED(IDC_NM_BOLD, OnBold)
    ON_BN_CLICKED(IDC_NM_ITALIC, OnItalic)
    ON_BN_CLICKED(IDC_NM_UNDERLINE, OnUnderline)
    ON_BN_CLICKED(IDC_NM_FONT, OnFont)
    ON_BN_CLICKED(IDC_NM_SAVE, OnSaveCommand)
    ON_BN_CLICKED(IDC_NM_SEND, OnSendCommand)
    ON_BN_CLICKED(IDC_NM_EXIT, OnExitCommand)
    ON_CONTROL(STN_CLICKED, IDC_NM_PICK, OnPickCommand)
END_MESSAGE_MAP()

TDlgNewMail::TDlgNewMail()
    : veneer::TDialog(IDD_NEW_MAIL, nullptr), editorBody_(std::make_unique<EditorBody>(editor_)) {}

TDlgNewMail::~TDlgNewMail() = default;

TMailBody& TDlgNewMail::Body() { return testBody_ ? *testBody_ : *editorBody_; }

void TDlgNewMail::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_NM_RECIPIENTS, recipientEdit_);
    DDX_Control(dx, IDC_NM_TITLE, titleEdit_);
    DDX_Control(dx, IDC_NM_PICK, pick_);
    DDX_Control(dx, IDC_NM_EDITOR, editor_);
}

void TDlgNewMail::CreateSkinControls() {
    SetWindowText("Lumora 新建邮件");
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    topMask_.Create(CRect(0, 0, 1600, 36), this, veneer::TCTRL_PASSIVE);
    topMask_.SetImage(SkinFile("top_mask.png").c_str(), 3, 0);
    midMask_.Create(CRect(0, 36, 1600, 602), this, veneer::TCTRL_PASSIVE);
    midMask_.SetImage(SkinFile("mid_mask.png").c_str(), 3, 0);
    bottomMask_.Create(CRect(0, 567, 1600, 602), this, veneer::TCTRL_PASSIVE);
    bottomMask_.SetImage(SkinFile("bottom_mask.png").c_str(), 3, 0);
    MakeTitle(title_, CRect(0, 0, 400, 32), this, "Lumora 新建邮件", 11, RGB(255, 255, 255));
    MakeSkinButton(close_, CRect(w - 43, 0, w, 21), this, "window_close");
    MakeSkinButton(maximize_, CRect(w - 86, 0, w - 43, 21), this, "window_maxmize");
    MakeSkinButton(minimize_, CRect(w - 129, 0, w - 86, 21), this, "window_minimize");
    recipientsLabel_.Create(CRect(20, 50, 90, 65), this, veneer::TCTRL_PUSH);
    veneer::TFont pickFont = veneer::SongFont(10, 0x610000, true);
    recipientsLabel_.SetText("+收件人", &pickFont);
    // The only way to choose recipients (a typed address is refused): a Tab stop that Enter and
    // Space press, as a link.
    AddLinkCtrl(&recipientsLabel_);
    titleLabel_.Create(CRect(20, 80, 90, 95), this, veneer::TCTRL_PUSH);
    veneer::TFont labelFont = veneer::SongFont(9, 0x606061);
    titleLabel_.SetText("标   题", &labelFont);
    contentLabel_.Create(CRect(20, 110, 90, 125), this, veneer::TCTRL_PUSH);
    contentLabel_.SetText("内   容", &labelFont);
    CRect edit;
    recipientEdit_.GetWindowRect(&edit);
    ScreenToClient(&edit);
    int x = edit.left;
    const char* stems[] = {"market\\v6_blod", "market\\v6_italics", "market\\v6_underline", "market\\v6_font"};
    TSkinCtrl* buttons[] = {&bold_, &italic_, &underline_, &font_};
    for (int i = 0; i < 4; ++i) {
        MakeSkinButton(*buttons[i], CRect(x, 104, x + 78, 130), this, stems[i]);
        x += 88;
    }
    MakeSkinButton(save_, CRect(502, h - 31, 580, h - 5), this, "market\\v6_save");
    MakeSkinButton(send_, CRect(600, h - 31, 678, h - 5), this, "market\\v6_send");
    MakeSkinButton(exit_, CRect(698, h - 31, 776, h - 5), this, "market\\v6_exit");
    for (int i = 0; i < 4; ++i) {
        lines_[i].Create(CRect(0, 0, 0, 0), this, veneer::TCTRL_PUSH);
        lines_[i].SetImage(SkinFile(i < 2 ? "horiz_line.png" : "vert_line.png").c_str(), 3, 0);
    }
    pick_.SetBackColor(RGB(255, 255, 255), 0, 0);
    pick_.SetTextColor(0xFF0000);
    pick_.SetUnderline(1);
    pick_.SetLink(1, 1);
    pick_.SetLinkCursor(::LoadCursorA(nullptr, IDC_HAND));
    pick_.ShowWindow(SW_HIDE);
    for (UINT id : {IDC_NM_BOLD, IDC_NM_ITALIC, IDC_NM_UNDERLINE, IDC_NM_FONT, IDC_NM_SAVE, IDC_NM_SEND, IDC_NM_EXIT})
        if (CWnd* b = GetDlgItem(static_cast<int>(id))) b->ShowWindow(SW_HIDE);
}

BOOL TDlgNewMail::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    CreateSkinControls();
    Relayout();
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    const std::string page = std::string("file:///") + folder + "\\clear.html";
    if (editor_.m_hWnd) {
        // Design mode again once the page has loaded (NavigateComplete2).
        editor_.AdviseEvents([this](DISPID id, DISPPARAMS*) {
            if (id == 252) editor_.SetDesignMode(1);
        });
        editor_.Navigate(page.c_str());
        editor_.SetDesignMode(1);
    }
    recipients_ = MAIL_GROUP{};
    initialised_ = 1;
    // The manager's hook gives this editor its editing keys.
    PublishComposerEditor(&editor_);
    return TRUE;
}

CRect TDlgNewMail::EditorRect() {
    CRect rc;
    if (editor_.m_hWnd) {
        editor_.GetWindowRect(&rc);
        ScreenToClient(&rc);
    }
    return rc;
}

void TDlgNewMail::Relayout() {
    if (!m_hWnd) return;
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    topMask_.Place(CRect(0, 0, 1600, 36));
    midMask_.Place(CRect(0, 36, w, h - 35));
    bottomMask_.Place(CRect(0, h - 35, 1600, h));
    const int bw = close_.GetRect().Width();
    close_.Place(CRect(w - 2 - bw, 0, w - 2, close_.GetRect().Height()));
    maximize_.Place(CRect(close_.GetRect().left - 2 - bw, 0, close_.GetRect().left - 2, close_.GetRect().Height()));
    minimize_.Place(CRect(maximize_.GetRect().left - 2 - bw, 0, maximize_.GetRect().left - 2, close_.GetRect().Height()));
    for (CEdit* e : {&recipientEdit_, &titleEdit_}) {
        if (!e->m_hWnd) continue;
        CRect rc;
        e->GetWindowRect(&rc);
        ScreenToClient(&rc);
        e->MoveWindow(rc.left, rc.top, w - kEditorRightGap - rc.left, rc.Height());
    }
    const CRect now = EditorRect();
    const int l = now.left - 2, t = now.top - 1;  // the frame sits one pixel left of and above the editor
    const int r = w - kEditorRightGap, b = h - kEditorBottomGap;
    lines_[2].Place(CRect(l + 1, t, l + 2, b));
    lines_[0].Place(CRect(l + 1, t, r - 1, t + 1));
    lines_[3].Place(CRect(r - 2, t, r - 1, b));
    lines_[1].Place(CRect(l + 1, b, r - 1, b + 1));
    if (editor_.m_hWnd)
        editor_.SetWindowPos(&CWnd::wndTop, l + 2, t + 1, r - 2 - (l + 2), b - (t + 1), SWP_SHOWWINDOW);
    if (frame_) RemoveDrawRectangle(frame_);
    CRect framed = EditorRect();
    framed.InflateRect(1, 1);
    frame_ = DrawRectangle(framed, RGB(255, 255, 255), 1, 0xB99D7F);
    exit_.Place(CRect(w - 103, h - 30, w - 25, h - 4));
    send_.Place(CRect(w - 201, h - 30, w - 123, h - 4));
    save_.Place(CRect(w - 299, h - 30, w - 221, h - 4));
    const struct {
        UINT id;
        TSkinCtrl* like;
    } moved[] = {{IDC_NM_EXIT, &exit_}, {IDC_NM_SEND, &send_}, {IDC_NM_SAVE, &save_}};
    for (const auto& m : moved)
        if (CWnd* b = GetDlgItem(static_cast<int>(m.id))) {
            const CRect rc = m.like->GetRect();
            b->MoveWindow(&rc, FALSE);
        }
    InvalidateRect(nullptr, FALSE);
}

void TDlgNewMail::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    if (type != SIZE_MINIMIZED && initialised_) Relayout();
}

void TDlgNewMail::OnGetMinMaxInfo(MINMAXINFO* info) {
    info->ptMinTrackSize.x = kMinWidth;
    info->ptMinTrackSize.y = kMinHeight;
    info->ptMaxSize.y = GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) + GetSystemMetrics(SM_CYCAPTION);
    Default();
}

void TDlgNewMail::OnDestroy() {
    EndQuitWait();
    veneer::TDialog::OnDestroy();
    if (PublishedComposerEditor() == &editor_) PublishComposerEditor(nullptr);
}

// A window the composer raised and owns while it waits for its answer (the mailing's) keeps the
// keyboard over it: the composer brought forward (a click on it, which a window manager answers by
// raising it) hands the keyboard, and the front, back to that window.
void TDlgNewMail::OnActivate(UINT state, CWnd* other, BOOL minimized) {
    veneer::TDialog::OnActivate(state, other, minimized);
    if (state == WA_INACTIVE) return;
    struct Search {
        HWND owner;
        HWND found;
    } search{m_hWnd, nullptr};
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            if (::GetWindow(hwnd, GW_OWNER) != s->owner || !::IsWindowVisible(hwnd) || !::IsWindowEnabled(hwnd)) return TRUE;
            s->found = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) ::SetForegroundWindow(search.found);
}

HBRUSH TDlgNewMail::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    return veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kStatics);
}

void TDlgNewMail::SetRecipients(const MAIL_GROUP* group) {
    if (!group) return;
    recipients_ = *group;
    if (recipientEdit_.m_hWnd) recipientEdit_.SetWindowText(recipients_.name);
}

void TDlgNewMail::LoadMail(const MAIL_MSG* mail) {
    if (!mail) return;
    mail_.loaded = *mail;
    recipients_.id = mail->cateId;
    SetField(recipients_.name, mail->cateName);
    if (recipientEdit_.m_hWnd) recipientEdit_.SetWindowText(mail->cateName);
    // What the server stores carries the marker; the person reads "&".
    if (titleEdit_.m_hWnd) titleEdit_.SetWindowText(FromMarker(mail->title).c_str());
    Body().SetHtml(FromMarker(mail->content));
}

void TDlgNewMail::OpenMail(const MAIL_MSG& mail) {
    const Closer who{nullptr, false, std::make_shared<const MAIL_MSG>(mail), false};
    if (DecideClose(who) == Closing::kNow) ShowOpened(*who.opens);
}

void TDlgNewMail::ShowOpened(const MAIL_MSG& mail) {
    StartAnotherMail(true);
    LoadMail(&mail);
    // Closed or replaced unchanged, the mail opened is not offered as a draft again.
    mail_.stored = Typed();
}

void TDlgNewMail::SetEditMode(int mode) { StartAnotherMail(mode != 0); }

// What is typed stays as it is: only which mail its saves change. A save of the mail before that
// is still to be answered stores that mail, and its answer is not taken for this one. What was
// kept on disk is the mail before: it stays for the next sign-in, and keeping this one does not
// replace it. A close that waited for the mail before is over: its save was of that mail.
void TDlgNewMail::StartAnotherMail(bool opened) {
    if (const Closer who = mail_.closer) {
        EndQuitWait();
        CloseRefused(who);
    }
    HeldMail next;
    next.number = mail_.number + 1;
    next.opened = opened;
    next.requested = std::move(mail_.requested);
    mail_ = std::move(next);
}

TDlgNewMail::MailStage TDlgNewMail::Stage() {
    if (mail_.closer) return MailStage::kClosing;
    if (mail_.sending) return MailStage::kSending;
    CString title;
    if (titleEdit_.m_hWnd) titleEdit_.GetWindowText(title);
    if (title.GetLength() == 0 && Body().Text().empty()) return MailStage::kNone;
    if (mail_.sent && *mail_.sent == Typed()) return MailStage::kSent;
    return Unsaved() ? MailStage::kTyped : MailStage::kSaved;
}

bool TDlgNewMail::StartNewMail() {
    const MailStage stage = Stage();
    if (stage == MailStage::kTyped || stage == MailStage::kSending || stage == MailStage::kClosing) return false;
    StartAnotherMail(false);
    if (stage != MailStage::kNone) {
        // What shows is decided (the server holds it as it stands, or it went out): the new mail
        // starts empty, not as a copy of it.
        if (titleEdit_.m_hWnd) titleEdit_.SetWindowText("");
        Body().SetHtml("");
        recipients_ = MAIL_GROUP{};
        if (recipientEdit_.m_hWnd) recipientEdit_.SetWindowText("");
    }
    return true;
}

void TDlgNewMail::SendEnded() { mail_.sending.reset(); }

int TDlgNewMail::SaveMail() { return SaveMail(false, false); }

const char* TDlgNewMail::Refusal(const SavedForm& form) {
    if (form.group == 0) return "请选择收件人！";
    if (form.title.empty()) return "请您输入邮件标题，再保存！";
    if (Body().Text().empty()) return "内容不能为空！";
    // A mail that does not fit its fields is not saved cut short.
    if (form.title.size() >= sizeof(MAIL_MSG::title) || form.content.size() >= sizeof(MAIL_MSG::content))
        return "邮件标题或内容过长，请删减后再保存！";
    return nullptr;
}

int TDlgNewMail::SaveMail(bool announce, bool send) {
    const SavedForm form = Typed();
    if (const char* refusal = Refusal(form)) {
        MailMessageBox(refusal);
        return 0;
    }
    const std::string& title = form.title;
    const std::string& content = form.content;
    MAIL_MSG msg{};
    msg.eid = HeldEid();
    msg.cateId = recipients_.id;
    SetField(msg.cateName, recipients_.name);
    SetField(msg.title, title.c_str());
    SetField(msg.content, content.c_str());
    msg.created = mail_.opened ? mail_.loaded.created : mail_.created;
    if (announce && intent_ && !intent_(send, recipients_.id)) return 0;
    if (msg.eid > 0) {
        // An update names its mail already; asked twice it stores the same text twice.
        if (MailSvcSaveMail(msg) != 1) return 0;
    } else {
        // The same mail saved again before its last save was settled (its answer lost, the
        // mailing cancelled or given up) goes under the same key: the services keep one copy.
        if (mail_.key.empty() || !(mail_.keyForm == form)) {
            mail_.key = NewSaveKey();
            mail_.keyForm = form;
        }
        if (MailSvcSaveMailOnce(msg, mail_.key.c_str()) != 1) return 0;
    }
    mail_.requested.push_back({form, mail_.number});
    return 1;
}

TDlgNewMail::SavedForm TDlgNewMail::Typed() {
    CString typed;
    if (titleEdit_.m_hWnd) titleEdit_.GetWindowText(typed);
    return {ToMarker(static_cast<const char*>(typed)), ToMarker(Body().Html()), recipients_.id};
}

void TDlgNewMail::OnMailStored(const MAIL_MSG& stored) {
    const SavedForm form{stored.title, stored.content, stored.cateId};
    auto it = std::find_if(mail_.requested.begin(), mail_.requested.end(), [&](const Requested& r) { return r.form == form; });
    if (it == mail_.requested.end()) return;
    const bool thisMail = it->mail == mail_.number;
    mail_.requested.erase(it);
    mail_.stored = form;
    if (!mail_.opened && thisMail && stored.eid > 0) {
        mail_.eid = stored.eid;
        mail_.created = stored.created;
    }
    // The server holds what was kept on disk, or what is typed now: the next sign-in has nothing
    // to store.
    if (mail_.kept && (*mail_.kept == form || form == Typed())) ForgetKept();
    // Only the close's own draft lets it go on, and only while the close still waits for it.
    if (mail_.closer && mail_.closeForm && *mail_.closeForm == form && !Unsaved()) {
        const Closer who = mail_.closer;
        EndQuitWait();
        CloseGoesOn(who);
    }
}

void TDlgNewMail::MailWentOut() {
    const SavedForm out = mail_.sending.value_or(Typed());
    // Kept on disk before it went out, it would come back as a draft at the next sign-in.
    if (mail_.kept && *mail_.kept == out) ForgetKept();
    // The same text is held as stored and sent; its saves from now on store a new mail. A close
    // waiting for it goes on waiting.
    HeldMail next;
    next.number = mail_.number + 1;
    next.requested = std::move(mail_.requested);
    next.stored = mail_.stored;
    next.sent = out;
    next.closer = mail_.closer;
    next.closeForm = mail_.closeForm;
    mail_ = std::move(next);
}

void TDlgNewMail::OnMailNotStored() { QuitSaveFailed(true); }

void TDlgNewMail::QuitSaveFailed(bool answered) {
    const Closer who = mail_.closer;
    EndQuitWait();
    if (!who) return;
    // The draft service is down or does not answer: the close still goes on as the user asked,
    // the mail kept for the next sign-in. When even the disk refuses, the user chooses between the
    // mail and the close.
    if (KeepTyped()) {
        // Unanswered, the save may yet land: said as unknown, so its late "邮件保存成功!" does not
        // contradict it. The disk's copy goes under the same key: one draft either way.
        const std::string when = StoredWhen(who);
        MailMessageBox((answered ? "草稿未能保存到服务器，已保存在本机，" + when + "将存入草稿件箱。"
                                 : "服务器没有及时答复，草稿是否已保存尚不知道；已保存在本机，" + when + "将存入草稿件箱，不会重复。")
                           .c_str(),
                       0, this);
        CloseGoesOn(who);
    } else if (MayLoseTyped(who, answered ? "草稿未能保存到服务器，也未能保存到本机，" + EndWord() + "后这封邮件将丢失。"
                                     : "服务器没有及时答复，草稿可能未保存；也未能保存到本机，" + EndWord() +
                                           "后这封邮件可能丢失。")) {
        CloseGoesOn(who);
    } else {
        CloseRefused(who);
    }
}

// What ends the session, in the words of the question: the program's end, or a sign-in again.
std::string TDlgNewMail::EndWord() const { return endSigningInAgain_ ? "重新登录" : "退出"; }

// When a mail kept on disk is stored: the account's next sign-in stores what the disk keeps, and
// so does the mail manager's next opening in the same session.
std::string TDlgNewMail::StoredWhen(const Closer& who) {
    return who.sessionEnds ? "下次登录后" : "再次打开邮件管理或下次登录后";
}

bool TDlgNewMail::MayLoseTyped(const Closer& who, const std::string& why) {
    int pressed = 0;
    const std::string text = why + "\r\n是否仍要" + EndWord() + "?";
    // The keyboard opens on 取消: Enter meant for keeping the mail never loses it.
    if (MailMessageBox(text.c_str(), VNR_MSGBOX_OKCANCEL_KEEP, this, &pressed) != IDOK || pressed != 0) return false;
    // One more try before the mail goes: the user may have made room on the disk meanwhile.
    if (KeepTyped()) MailMessageBox(("邮件已保存在本机，" + StoredWhen(who) + "将存入草稿件箱。").c_str(), 0, this);
    else mail_.lost = Typed();
    return true;
}

void TDlgNewMail::AnswerEnd(HWND closing, bool goesOn) {
    if (closing && ::IsWindow(closing)) ::PostMessageA(closing, WM_ENDSESSION, goesOn ? TRUE : FALSE, 0);
}

void TDlgNewMail::CloseGoesOn(const Closer& who) {
    if (who.endWindow) AnswerEnd(who.endWindow, true);
    else if (who.own) CloseNow();
    else if (who.opens) ShowOpened(*who.opens);
}

// The composer's own close (or a mail's opening) refused leaves the composer as it is, the mail
// in it.
void TDlgNewMail::CloseRefused(const Closer& who) {
    if (who.endWindow) AnswerEnd(who.endWindow, false);
}

void TDlgNewMail::CloseNow() {
    PostMsg(TMSG_WINDOW_CLOSED, 0, reinterpret_cast<LPARAM>(this));
    initialised_ = 0;
}

bool TDlgNewMail::KeepTyped() {
    const SavedForm form = Typed();
    KeptMail mail;
    mail.eid = HeldEid();
    if (mail.eid <= 0) {
        if (mail_.key.empty() || !(mail_.keyForm == form)) {
            mail_.key = NewSaveKey();
            mail_.keyForm = form;
        }
        mail.key = mail_.key;
    }
    mail.cateId = recipients_.id;
    mail.cateName = recipients_.name;
    mail.title = form.title;
    mail.content = form.content;
    const TEmailService* client = MailSvcClient();
    std::string path;
    if (!KeepMail(client ? client->SelfId() : 0, mail, &path)) return false;
    // A mail kept before and changed since under a new key: only the newest is the user's.
    if (!mail_.keptPath.empty() && mail_.keptPath != path) ForgetKeptMail(mail_.keptPath);
    mail_.kept = form;
    mail_.keptPath = path;
    return true;
}

void TDlgNewMail::ForgetKept() {
    if (!mail_.keptPath.empty()) ForgetKeptMail(mail_.keptPath);
    mail_.kept.reset();
    mail_.keptPath.clear();
}

void TDlgNewMail::EndQuitWait() {
    mail_.closer = {};
    mail_.closeForm.reset();
    quitBound_.Stop();
}

int TDlgNewMail::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (!quitBound_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    // The draft was not stored in time.
    QuitSaveFailed(false);
    return 0;
}

bool TDlgNewMail::Unsaved() {
    CString typed;
    if (titleEdit_.m_hWnd) titleEdit_.GetWindowText(typed);
    const bool changed = !mail_.stored || !(*mail_.stored == Typed());
    return (typed.GetLength() > 0 || !Body().Text().empty()) && changed;
}

void TDlgNewMail::Pressed(bool send) {
    // A second press (a double click, an impatient click) while this mail's send is under way
    // would only send or store it again: the press is nothing.
    if (mail_.sending && *mail_.sending == Typed()) return;
    Save(send);
}

bool TDlgNewMail::Save(bool send) {
    // A save or send of the user's own is a new request: the close that waited is over.
    if (const Closer who = mail_.closer) {
        EndQuitWait();
        CloseRefused(who);
    }
    if (SaveMail(true, send) != 1) return false;
    if (send) {
        mail_.sending = Typed();
        PostMsg(TMSG_SEND_REQUESTED, static_cast<WPARAM>(recipients_.id), 0);
    }
    else PostMsg(TMSG_SAVE_STARTED, 0, 0);
    return true;
}

// Every close meets here: the composer's own (退出, ×, Esc, the window manager's), the program's
// end (its quit, signing in again, signed in elsewhere), and a draft or sent mail opened over what
// is typed, which replaces it as a close would. A mail the server already holds
// as it stands (saved, or saved and sent) is not offered as a draft again: saving it would only add
// a copy to the drafts.
TDlgNewMail::Closing TDlgNewMail::DecideClose(Closer who) {
    // Only the program's end speaks of signing in again; the composer's own close or an opening
    // after a cancelled sign-in again is not one.
    if (!who.sessionEnds) endSigningInAgain_ = false;
    // An earlier close still waiting for its draft is over; a program's end that waited is told
    // so, unless it is the one asking again.
    const Closer before = mail_.closer;
    EndQuitWait();
    if (before.endWindow && before.endWindow != who.endWindow) AnswerEnd(before.endWindow, false);
    if (!Unsaved()) return Closing::kNow;
    // Going out as it stands: its mailing stores it, and the close waits for that as for its own
    // save; asked, a draft of it would be a second request for the same mail.
    if (mail_.sending && *mail_.sending == Typed()) {
        mail_.closer = who;
        mail_.closeForm = Typed();
        quitBound_.Start();
        return Closing::kWaits;
    }
    // Kept on disk as it stands when a close's save did not reach the server: the account's next
    // sign-in stores it.
    if (mail_.kept && *mail_.kept == Typed()) return Closing::kNow;
    // Neither the server nor the disk took it, and the user chose to lose it as it stands.
    if (mail_.lost && *mail_.lost == Typed()) return Closing::kNow;
    int pressed = VNR_MSGBOX_CLOSE;
    if (MailMessageBox("是否保存草稿?", 1, this, &pressed) != IDOK || pressed != VNR_MSGBOX_OK) {
        // On its own close (or an opening) the user declined the draft (取消): the mail goes, and
        // what was kept of it on disk with it. The program's end cancelled, or the question closed
        // unanswered, keeps the mail open.
        if ((who.own || who.opens) && pressed == VNR_MSGBOX_CANCEL) {
            ForgetKept();
            return Closing::kNow;
        }
        return Closing::kStays;
    }
    // No draft is saved without recipients (and none can be chosen while the services are away):
    // the mail is kept on disk as an unsent one, which the account's next sign-in stores.
    if (recipients_.id == 0) {
        if (KeepTyped()) {
            MailMessageBox(("邮件没有选择收件人，现在不能保存为草稿；已保存在本机，" + StoredWhen(who) + "将存入草稿件箱。").c_str(),
                           0, this);
            return Closing::kNow;
        }
        return MayLoseTyped(who, "邮件没有选择收件人，现在不能保存为草稿；也未能保存到本机，" + EndWord() + "后这封邮件将丢失。")
                   ? Closing::kNow
                   : Closing::kStays;
    }
    // The session ends (its quit, a sign-in again): a mail the server would refuse as it stands
    // (no title, no content, too long) is kept on disk as any mail the end cannot store is.
    // Refused back into the composer, the end would stay refused with the user's word given.
    if (who.sessionEnds) {
        const SavedForm typed = Typed();
        if (Refusal(typed)) {
            const char* why = typed.title.empty() ? "没有标题" : Body().Text().empty() ? "内容为空" : "标题或内容过长";
            const std::string head = std::string("邮件") + why + "，现在不能保存为草稿；";
            if (KeepTyped()) {
                MailMessageBox((head + "已保存在本机，下次登录后将存入草稿件箱。").c_str(), 0, this);
                return Closing::kNow;
            }
            return MayLoseTyped(who, head + "也未能保存到本机，" + EndWord() + "后这封邮件将丢失。") ? Closing::kNow
                                                                                            : Closing::kStays;
        }
    }
    // The save is a request to the server: the close waits for its answer, not going unanswered.
    // A save refused here (no title, no content) has told the user why.
    if (!Save(false)) return Closing::kStays;
    mail_.closer = who;
    mail_.closeForm = Typed();
    quitBound_.Start();
    return Closing::kWaits;
}

void TDlgNewMail::Exit() {
    // Asked again while its draft is awaited: the same close goes on waiting.
    if (mail_.closer.own && mail_.closeForm && *mail_.closeForm == Typed()) return;
    if (DecideClose({nullptr, true, nullptr, false}) == Closing::kNow) CloseNow();
}

void TDlgNewMail::OnCancel() { Exit(); }

void TDlgNewMail::OnOK() {}

BOOL TDlgNewMail::MayEndProgram(HWND closing) {
    switch (DecideClose({closing, false, nullptr, true})) {
        case Closing::kNow: return TRUE;
        case Closing::kWaits: return FALSE;
        case Closing::kStays: break;
    }
    AnswerEnd(closing, false);
    return FALSE;
}

LRESULT TDlgNewMail::OnQueryEndSession(WPARAM wParam, LPARAM lParam) {
    if (!initialised_) return TRUE;
    endSigningInAgain_ = (lParam & ENDSESSION_LOGOFF) != 0;
    if (!(lParam & ENDSESSION_CRITICAL)) return MayEndProgram(reinterpret_cast<HWND>(wParam));
    // The program ends whatever the answer and nobody can be asked (the display is gone): the
    // typed mail goes to the server as a draft without the question. The program does not wait
    // for the answer, so the mail is kept on disk first (under the same key, one draft either
    // way) and the account's next sign-in stores it.
    EndQuitWait();
    if (Unsaved()) {
        KeepTyped();
        // Only a mail the server can take is sent: a refusal would ask nobody in a box.
        if (!Refusal(Typed())) Save(false);
    }
    return TRUE;
}

void TDlgNewMail::SetMaximizeImages(int which) {
    maximizeStem_ = which;
    SetButtonStem(maximize_, which ? "window_maxmize" : "window_restore");
}

int TDlgNewMail::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_ || ctrl == &exit_) {
        Exit();
    } else if (ctrl == &maximize_) {
        const bool zoomed = IsZoomed() != FALSE;
        PostMessage(WM_SYSCOMMAND, zoomed ? SC_RESTORE : SC_MAXIMIZE);
        SetMaximizeImages(zoomed ? 1 : 0);
    } else if (ctrl == &minimize_) {
        OnMinimize();
        PostMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (ctrl == &bold_) {
        OnBold();
    } else if (ctrl == &italic_) {
        OnItalic();
    } else if (ctrl == &underline_) {
        OnUnderline();
    } else if (ctrl == &font_) {
        OnFont();
    } else if (ctrl == &save_) {
        Pressed(false);
    } else if (ctrl == &send_) {
        Pressed(true);
    } else if (ctrl == &recipientsLabel_) {
        PostMsg(TMSG_PICK_RECIPIENTS, 0, 0);
    }
    return 1;
}

void TDlgNewMail::OnBold() { editor_.Bold(); }
void TDlgNewMail::OnItalic() { editor_.Italic(); }
void TDlgNewMail::OnUnderline() { editor_.Underline(); }
void TDlgNewMail::OnFont() { editor_.Font(); }
void TDlgNewMail::OnSaveCommand() { Pressed(false); }
void TDlgNewMail::OnSendCommand() { Pressed(true); }
void TDlgNewMail::OnExitCommand() { Exit(); }
void TDlgNewMail::OnPickCommand() { PostMsg(TMSG_PICK_RECIPIENTS, 0, 0); }

TDlgProgress::TDlgProgress() : CDialog(IDD_PROGRESS, nullptr) {}

void TDlgProgress::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_PG_BAR, bar_);
}

BOOL TDlgProgress::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText("Lumora 群发邮件");
    bar_.SendMessage(PBM_SETRANGE32, 0, 100);
    bar_.SendMessage(PBM_SETSTEP, 1, 0);
    bar_.SendMessage(PBM_SETPOS, 0, 0);
    return TRUE;
}

int TDlgProgress::SetProgress(int value) {
    int pos = value;
    if (value < 0) {
        SetDlgItemText(IDCANCEL, "取消");
        SetDlgItemText(IDC_PG_TEXT, "正在发送邮件");
        pos = 0;
    } else if (value >= 100) {
        SetDlgItemText(IDCANCEL, "确定");
        SetDlgItemText(IDC_PG_TEXT, "邮件发送成功");
        pos = 100;
    }
    if (bar_.m_hWnd) bar_.SendMessage(PBM_SETPOS, static_cast<WPARAM>(pos), 0);
    history_.push_back(pos);
    return pos;
}

int TDlgProgress::Position() { return bar_.m_hWnd ? static_cast<int>(bar_.SendMessage(PBM_GETPOS, 0, 0)) : 0; }

void TDlgProgress::Tell(const std::string& words) {
    SetDlgItemText(IDC_PG_TEXT, words.c_str());
    SetDlgItemText(IDCANCEL, "关闭");
}

void TDlgProgress::OnCancel() {
    if (onCancel_ && onCancel_()) return;
    ShowWindow(SW_HIDE);
    if (bar_.m_hWnd) bar_.SendMessage(PBM_SETPOS, 0, 0);
}

}  // namespace letterbox
