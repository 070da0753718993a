#include "letterbox/ui/mail_window.h"

#include <cstdio>
#include <ctime>

#include "interfaces/wirelink/im.h"
#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/mail_hook.h"
#include "veneer/ctl_color.h"

namespace letterbox {

namespace {

const char* StatusText(int status) {
    switch (status) {
        case -1: return "暂不发送";
        case 2: return "正在发送";
        case 3: return "发送完成";
        default: return "等待发送";
    }
}

std::string SendTimeText(long long seconds) {
    std::tm local{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    char out[64] = {};
    if (localtime_r(&t, &local))
        std::snprintf(out, sizeof(out), "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                      local.tm_hour, local.tm_min);
    return out;
}

std::string Decimal(long long v) { return std::to_string(v); }

constexpr int kSendDelaySeconds = 300;

// Why a wait ended without what it waited for: unanswered within its bound, or failed.
constexpr const char* kNoAnswer = "服务器没有及时答复";
constexpr const char* kFailed = "网络繁忙";
constexpr const char* kMailNotOpened = "邮件未能打开，可再双击该邮件重试";
constexpr const char* kStatsNotLoaded = "统计报告未载入，可再点详情>>重试";

}  // namespace

BEGIN_MESSAGE_MAP(TDlgMail, veneer::TDialog)
    ON_MESSAGE(WM_MAIL_NEW, OnNewMail)
    ON_MESSAGE(WM_MAIL_COMPOSER_CLOSED, OnComposerClosed)
    ON_MESSAGE(WM_MAILSVC_RESULT, OnMailServiceResult)
    ON_MESSAGE(WM_MAIL_REPORT_CLOSED, OnReportClosed)
    ON_MESSAGE(WM_MAIL_PICK_RECIPIENTS, OnPickRecipients)
    ON_MESSAGE(WM_MAIL_SEND_STARTED, OnSendStarted)
    ON_MESSAGE(TMSG_RECIPIENTS_CHOSEN, OnRecipientsChosen)
    ON_NOTIFY(TVN_SELCHANGED, IDC_MAIL_TREE, OnFolderChanged)
    ON_NOTIFY(NM_CLICK, IDC_MAIL_TREE, OnFolderClick)
    ON_NOTIFY(NM_DBLCLK, IDC_MAIL_LIST, OnListDblClk)
    ON_BN_CLICKED(IDC_MAIL_SEND, OnSendCommand)
    ON_BN_CLICKED(IDC_MAIL_NEW, OnNewCommand)
    ON_BN_CLICKED(IDC_MAIL_ADDRBOOK, OnAddrBookCommand)
    ON_BN_CLICKED(IDC_MAIL_SETTINGS, OnSettingsCommand)
    ON_BN_CLICKED(IDC_PREV_PAGE, OnPrevCommand)
    ON_BN_CLICKED(IDC_NEXT_PAGE, OnNextCommand)
    ON_WM_CTLCOLOR()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgMail::TDlgMail() : veneer::TDialog(IDD_MAIL, nullptr) {
    reportType_.move = 1;
    reportType_.frame = 1;
}

TDlgMail::~TDlgMail() = default;

void TDlgMail::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_MAIL_TREE, tree_);
    DDX_Control(dx, IDC_MAIL_LIST, list_);
}

void TDlgMail::CreateSkinControls() {
    SetWindowText("Lumora 邮件管理");
    CRect client;
    GetClientRect(&client);
    const int w = client.Width(), h = client.Height();
    MakeTitle(title_, CRect(0, 0, 400, 32), this, "Lumora 邮件管理", 11, RGB(255, 255, 255));
    MakeSkinButton(close_, CRect(w - 43, 0, w, 21), this, "window_close");
    MakeSkinButton(minimize_, CRect(w - 86, 0, w - 43, 21), this, "window_minimize");
    MakeSkinButton(new_, CRect(13, 45, 88, 66), this, "market\\v6_new_mail");
    MakeSkinButton(send_, CRect(113, 45, 188, 66), this, "market\\v6_send_mail");
    MakeSkinButton(addrBookButton_, CRect(213, 45, 288, 66), this, "market\\tr_addr_mail");
    addrBookButton_.Visible(0);
    MakeSkinButton(settings_, CRect(313, 45, 388, 66), this, "market\\v6_set_mail");
    settings_.Visible(0);
    MakeSkinButton(next_, CRect(w - 98, h - 27, w - 23, h - 6), this, "market\\v6_next");
    MakeSkinButton(prev_, CRect(w - 198, h - 27, w - 123, h - 6), this, "market\\v6_pre");
    if (CWnd* b = GetDlgItem(IDC_NEXT_PAGE)) b->MoveWindow(w - 97, h - 26, 75, 21, FALSE);
    if (CWnd* b = GetDlgItem(IDC_PREV_PAGE)) b->MoveWindow(w - 197, h - 26, 75, 21, FALSE);
    for (UINT id : {IDC_NEXT_PAGE, IDC_PREV_PAGE, IDC_MAIL_NEW, IDC_MAIL_SEND, IDC_MAIL_ADDRBOOK, IDC_MAIL_SETTINGS})
        if (CWnd* b = GetDlgItem(static_cast<int>(id))) b->ShowWindow(SW_HIDE);
}

void TDlgMail::BuildFolderTree() {
    auto add = [&](const char* text, DWORD_PTR data, HTREEITEM parent) {
        HTREEITEM item = tree_.InsertItem(text, parent, TVI_LAST);
        tree_.SetItemData(item, data);
        return item;
    };
    add("已发件箱 （0）", 1, TVI_ROOT);
    add("草稿件箱 （0）", 2, TVI_ROOT);
    HTREEITEM subs = add("订阅邮箱", 3, TVI_ROOT);
    add("行业信息 （0）", 31, subs);
    add("新闻资讯 （0）", 32, subs);
    add("娱乐搞笑 （0）", 33, subs);
}

BOOL TDlgMail::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    SetBkgnd(SkinFile("bg_T1_T2_release.png").c_str(), 255, 0, 0);
    InstallMailHook(this);
    CreateSkinControls();
    BuildFolderTree();
    list_.SetExtendedStyle(list_.GetExtendedStyle() | LVS_EX_UNDERLINEHOT | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    list_.Advise(this);
    addrBook_.Advise(this);
    SetColumns(1);
    if (HTREEITEM sent = FindFolderItem(tree_.GetRootItem(), 1)) tree_.SelectItem(sent);
    MailSvcRequestMsgCount();
    return TRUE;
}

HTREEITEM TDlgMail::FindFolderItem(HTREEITEM item, DWORD_PTR data) {
    for (; item; item = tree_.GetNextSiblingItem(item)) {
        if (tree_.GetItemData(item) == data) return item;
        if (HTREEITEM child = tree_.GetChildItem(item))
            if (HTREEITEM found = FindFolderItem(child, data)) return found;
    }
    return nullptr;
}

void TDlgMail::SetColumns(int folder) {
    if (folder == 3) return;
    list_.DeleteAllItems();
    while (list_.DeleteColumn(0)) {
    }
    struct Col {
        const char* heading;
        int format;
        int width;
    };
    static const Col sent[] = {{"编号", LVCFMT_LEFT, 60},      {"标题", LVCFMT_LEFT, 160},  {"收件群", LVCFMT_LEFT, 80},
                               {"发送时间", LVCFMT_CENTER, 120}, {"状态", LVCFMT_LEFT, 60},  {"刷新", LVCFMT_CENTER, 49},
                               {"详情", LVCFMT_CENTER, 70}};
    static const Col drafts[] = {{"编号", LVCFMT_LEFT, 60}, {"标题", LVCFMT_LEFT, 160}, {"收件群", LVCFMT_LEFT, 80},
                                 {"保存时间", LVCFMT_CENTER, 120}};
    const Col* cols = folder == 1 ? sent : drafts;
    const int n = folder == 1 ? 7 : 4;
    for (int i = 0; i < n; ++i) list_.InsertColumn(i, cols[i].heading, cols[i].format, cols[i].width, i);
}

void TDlgMail::RequestPage() {
    if (folder_ != 1 && folder_ != 2) return;
    pageGivenUp_ = false;
    pageBound_.Start();
    if (countsUnknown_) MailSvcRequestMsgCount();
    if (folder_ == 1) MailSvcRequestTaskList(offset_, kPageRows);
    else MailSvcRequestMsgList(offset_, kPageRows);
}

// The downloader gives up only after minutes, and then shows the folder as empty: an empty list
// is not "no mails". The page's answer, should it still come, fills the list as any answer does.
// A page that failed leaves the client its last page, of another offset or an earlier visit:
// shown, it passed old rows off as the page asked for, so the list is emptied all the same.
void TDlgMail::GiveUpPage(const char* cause) {
    pageBound_.Stop();
    pageGivenUp_ = true;
    list_.DeleteAllItems();
    SetPager(0);
    const std::string folder = folder_ == 1 ? "已发件箱" : "草稿件箱";
    TellNotLoaded(cause, folder + "未载入，可再点" + folder + "重试");
}

// Closed meanwhile, the window has no one to tell; opened again it asks again.
void TDlgMail::TellNotLoaded(const char* cause, const std::string& what) {
    if (IsWindowVisible()) MailMessageBox((std::string(cause) + "：" + what).c_str(), 0, this);
}

// A click on the folder shown asks for its page again once it did not come; the tree reports no
// change of selection for it.
void TDlgMail::OnFolderClick(NMHDR*, LRESULT* result) {
    *result = 0;
    if (!pageGivenUp_ || pageBound_.Waiting()) return;
    CPoint pt;
    ::GetCursorPos(&pt);
    tree_.ScreenToClient(&pt);
    HTREEITEM item = tree_.HitTest(pt);
    if (item && item == tree_.GetSelectedItem() && static_cast<int>(tree_.GetItemData(item)) == folder_) RequestPage();
}

void TDlgMail::SelectFolder(int data) {
    if (HTREEITEM item = FindFolderItem(tree_.GetRootItem(), static_cast<DWORD_PTR>(data))) tree_.SelectItem(item);
}

void TDlgMail::OnFolderChanged(NMHDR* nm, LRESULT* result) {
    *result = 0;
    auto* tv = reinterpret_cast<NMTREEVIEWA*>(nm);
    if (!tv->itemNew.hItem) return;
    folder_ = static_cast<int>(tree_.GetItemData(tv->itemNew.hItem));
    if (folder_ == 3) {
        // No page of this folder is awaited: the words would name another folder.
        pageBound_.Stop();
        return;
    }
    SetColumns(folder_);
    offset_ = 0;
    RequestPage();
}

void TDlgMail::PageBack() {
    offset_ -= kPageStep;
    if (offset_ < 0) offset_ = 0;
    prev_.Enable(0);
    RequestPage();
}

void TDlgMail::PageForward() {
    offset_ += kPageStep;
    prev_.Enable(0);
    RequestPage();
}

void TDlgMail::OnPrevCommand() {
    offset_ = std::max(0, offset_ - kPageStep);
    RequestPage();
}

void TDlgMail::OnNextCommand() {
    offset_ += kPageStep;
    RequestPage();
}

void TDlgMail::SetPager(int rows) {
    if (offset_ > 0) {
        prev_.Enable(1);
        if (CWnd* b = GetDlgItem(IDC_PREV_PAGE)) b->EnableWindow(TRUE);
    } else {
        offset_ = 0;
        prev_.Enable(0);
        if (CWnd* b = GetDlgItem(IDC_PREV_PAGE)) b->EnableWindow(FALSE);
    }
    const bool more = rows >= kPageRows;
    next_.Enable(more ? 1 : 0);
    if (CWnd* b = GetDlgItem(IDC_NEXT_PAGE)) b->EnableWindow(more);
}

void TDlgMail::OnTaskPage(int value) {
    std::list<MAIL_TASK> page;
    MailSvcGetTaskList(page);
    if (folder_ != 1) return;
    if (value < 0) {
        // Only the page the user waits for is told; a failed refresh (详情>>'s, the report's)
        // leaves the rows shown as they are.
        if (pageBound_.Waiting()) GiveUpPage(kFailed);
        return;
    }
    pageBound_.Stop();
    pageGivenUp_ = false;
    list_.DeleteAllItems();
    sent_ = page;
    int row = 0;
    for (const MAIL_TASK& t : sent_) {
        const int at = list_.InsertItem(row, "", 0);
        if (at < 0) continue;
        list_.SetItemData(at, static_cast<DWORD_PTR>(t.taskId));
        list_.SetItemText(at, 0, Decimal(t.taskId).c_str());
        // The title as the person wrote it; the server keeps the "&" marker.
        list_.SetItemText(at, 1, FromMarker(t.tplName).c_str());
        list_.SetItemText(at, 2, t.cateName);
        // A mailing that has not ended yet shows when it was sent.
        list_.SetItemText(at, 3, ListTime(t.endTime ? t.endTime : t.sendTime).c_str());
        list_.SetItemText(at, 4, StatusText(t.sendStatus));
        list_.SetCellLink(at, 5, "刷新", 0);
        list_.SetCellLink(at, 6, "详情>>", 1);
        MailSvcRequestTaskStatus(t.taskId);
        ++row;
    }
    SetPager(static_cast<int>(page.size()));
    TInvalidateRect(CRect(0, 0, 4000, 4000));
    if (report_ && report_->m_hWnd) report_->ShowStats(report_->TaskId());
}

void TDlgMail::AppendDraftRow(const MAIL_MSG& m) {
    const int at = list_.InsertItem(list_.GetItemCount(), "", 0);
    if (at < 0) return;
    list_.SetItemData(at, static_cast<DWORD_PTR>(m.eid));
    list_.SetItemText(at, 0, Decimal(m.eid).c_str());
    list_.SetItemText(at, 1, FromMarker(m.title).c_str());
    list_.SetItemText(at, 2, m.cateName);
    list_.SetItemText(at, 3, ListTime(m.created).c_str());
}

void TDlgMail::OnMailPage(int value) {
    std::list<MAIL_MSG> page;
    MailSvcGetMsgList(page);
    if (folder_ != 2) return;
    if (value < 0) {
        if (pageBound_.Waiting()) GiveUpPage(kFailed);
        return;
    }
    pageBound_.Stop();
    pageGivenUp_ = false;
    list_.DeleteAllItems();
    drafts_ = page;
    int n = 0;
    for (const MAIL_MSG& m : drafts_) {
        if (n++ >= kPageStep) break;
        AppendDraftRow(m);
    }
    SetPager(static_cast<int>(page.size()));
    TInvalidateRect(CRect(0, 0, 4000, 4000));
    if (report_ && report_->m_hWnd) report_->ShowStats(report_->TaskId());
}

void TDlgMail::OnTaskStatus(int taskId) {
    if (folder_ != 1) return;
    const char* text = StatusText(MailSvcGetTaskStatus(taskId));
    for (int r = 0; r < list_.GetItemCount(); ++r)
        if (static_cast<int>(list_.GetItemData(r)) == taskId) list_.SetItemText(r, 4, text);
}

void TDlgMail::OnCellClick(THyperLink* cell) {
    int cmd = -1, row = -1;
    cell->TGetInt("cmd", &cmd);
    cell->TGetInt("row", &row);
    const int taskId = static_cast<int>(list_.GetItemData(row));
    if (cmd == 0) {
        MailSvcRequestTaskStatus(taskId);
    } else if (cmd == 1) {
        detailsTask_ = taskId;
        statsBound_.Start();
        MailSvcRequestTaskStats(taskId);
        // The task's times come with the page only: a row whose status has moved to 发送完成
        // since the page came still holds no end time, so the report asks for the page as its
        // own 刷新 does and shows it again when it arrives.
        MailSvcRequestTaskList(offset_, kPageRows);
    }
}

void TDlgMail::OpenSelected() {
    if (busy_) return;
    const int row = list_.GetSelectionMark();
    if (row < 0) return;
    const int id = static_cast<int>(list_.GetItemData(row));
    if (folder_ == 1) {
        for (const MAIL_TASK& t : sent_)
            if (t.taskId == id) {
                openingEid_ = t.eid;
                contentBound_.Start();
                MailSvcRequestTaskContent(t.eid);
                return;
            }
    } else if (folder_ == 2) {
        // The newest copy of the draft: a save replaces the row's copy in place.
        for (const MAIL_MSG& m : drafts_)
            if (m.eid == id) {
                const MAIL_MSG copy = m;
                OpenInComposer(copy);
                return;
            }
    }
}

void TDlgMail::OnTaskContent(int eid) {
    const bool awaited = eid > 0 && eid == openingEid_;
    if (awaited) {
        openingEid_ = 0;
        contentBound_.Stop();
    } else if (eid > 0 && eid == lateContentEid_) {
        lateContentEid_ = 0;
        return;
    }
    // The content did not come: a composer with an empty body would pass for the mail.
    if (MailSvcGetTaskContent(nullptr, 0, eid) < 0) {
        if (awaited) TellNotLoaded(kFailed, kMailNotOpened);
        return;
    }
    for (const MAIL_TASK& t : sent_) {
        if (t.eid != eid) continue;
        auto mail = std::make_unique<MAIL_MSG>();
        mail->eid = t.eid;
        mail->cateId = t.cateId;
        SetField(mail->cateName, t.cateName);
        SetField(mail->title, t.tplName);
        MailSvcGetTaskContent(mail->content, sizeof(mail->content), eid);
        mail->created = t.sendTime;
        mail->updated = t.endTime;
        mail->taskId = t.taskId;
        OpenInComposer(*mail);
        return;
    }
}

void TDlgMail::OnTaskStats(int taskId) {
    if (taskId > 0 && taskId == detailsTask_) {
        detailsTask_ = 0;
        statsBound_.Stop();
        // The statistics did not come: a report of blank figures would pass for the task's.
        if (MailSvcGetTaskStats(nullptr, taskId) < 0) {
            TellNotLoaded(kFailed, kStatsNotLoaded);
            return;
        }
    } else if (taskId > 0 && taskId == lateStatsTask_ && !(report_ && report_->m_hWnd && report_->TaskId() == taskId)) {
        lateStatsTask_ = 0;
        return;
    }
    ShowReport(taskId);
}

// Counts that did not come are not told as none (nor as the last ones, which a mailing since may
// have changed): "（？）" until a page asked for asks for them again.
void TDlgMail::OnMailCount(int value) {
    if (!tree_.m_hWnd) return;
    countsUnknown_ = value < 0;
    int counters[2] = {0, 0};
    MailSvcGetMsgCount(counters);
    auto show = [&](int data, const char* folder, int count) {
        char text[64];
        if (countsUnknown_) std::snprintf(text, sizeof(text), "%s （？）", folder);
        else std::snprintf(text, sizeof(text), "%s （%d）", folder, count);
        if (HTREEITEM item = FindFolderItem(tree_.GetRootItem(), static_cast<DWORD_PTR>(data))) tree_.SetItemText(item, text);
    };
    show(1, "已发件箱", counters[0]);
    show(2, "草稿件箱", counters[1]);
}

bool TDlgMail::CreateComposer() {
    if (composer_ && composer_->m_hWnd) return true;
    composer_ = std::make_unique<TDlgNewMail>();
    composer_->Advise(this);
    composer_->SetIntentHandler([this](bool send, int group) { return OnComposerIntent(send, group); });
    tagTDLG_TYPE type{};
    type.move = 1;
    type.frame = 1;
    type.resize = 1;
    composer_->SetType(&type);
    composer_->SetSizeBand(2, 2, 2, 2);
    if (!composer_->Create(IDD_NEW_MAIL, nullptr)) {
        composer_->Unadvise(this);
        composer_.reset();
        return false;
    }
    return true;
}

// 新建 over an open composer that still holds its mail brings that mail to the front as it is:
// the same text under another identity would be stored twice.
int TDlgMail::ShowComposer(int mode) {
    const bool shown = composer_ && composer_->m_hWnd && composer_->IsWindowVisible();
    if (!CreateComposer()) return 1;
    if (mode == 0) composer_->StartNewMail();
    else composer_->SetEditMode(mode);
    composer_->ShowWindow(SW_SHOWNORMAL);
    if (shown) composer_->SetForegroundWindow();
    return 1;
}

void TDlgMail::OpenInComposer(const MAIL_MSG& mail) {
    if (!CreateComposer()) return;
    composer_->OpenMail(mail);
    composer_->ShowWindow(SW_SHOWNORMAL);
}

bool TDlgMail::CreateReport() {
    if (report_ && report_->m_hWnd) return true;
    report_ = std::make_unique<TDlgMailStatus>();
    report_->Advise(this);
    report_->SetType(&reportType_);
    report_->SetSizeBand(2, 2, 2, 2);
    if (!report_->Create(IDD_MAIL_STATUS, nullptr)) {
        report_->Unadvise(this);
        report_.reset();
        return false;
    }
    MkCenter(report_->m_hWnd);
    return true;
}

void TDlgMail::ShowReport(int taskId) {
    if (!CreateReport()) return;
    report_->ShowWindow(SW_SHOWNORMAL);
    report_->ShowStats(taskId);
}

void TDlgMail::CreateProgress() {
    if (progress_.m_hWnd) return;
    progress_.SetCancelHandler([this] {
        if (state_ == MailingState::kIdle || state_ == MailingState::kPlainSave) return false;
        GiveUpMailing(true);
        return true;
    });
    if (progress_.Create(IDD_PROGRESS, nullptr)) MkCenter(progress_.m_hWnd);
}

// The mailing's window stands over the composer that sent the mail, as its own box does, and
// holds the keyboard: an Enter meant for its button is not typed into the mail that went out.
void TDlgMail::ShowProgressOverComposer() {
    if (!progress_.m_hWnd) return;
    if (composer_ && composer_->m_hWnd)
        ::SetWindowLongPtrA(progress_.m_hWnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(composer_->m_hWnd));
    progress_.ShowWindow(SW_SHOW);
    progress_.SetForegroundWindow();
    if (CWnd* button = progress_.GetDlgItem(IDCANCEL)) button->SetFocus();
}

void TDlgMail::SetProgress(int value) {
    if (progress_.m_hWnd) progress_.SetProgress(value);
}

void TDlgMail::EnableTemplateButtons(bool on) {
    for (UINT id : {IDC_MAIL_SEND, IDC_MAIL_NEW})
        if (CWnd* b = GetDlgItem(static_cast<int>(id))) b->EnableWindow(on);
}

void TDlgMail::EndBusy() {
    EnableTemplateButtons(true);
    busy_ = 0;
}

// The composer tells the manager before its save request goes out, so a save result that comes
// back at once still finds the send or the plain save recorded. A send while a mailing runs is
// refused: one mailing at a time owns the mailing fields.
bool TDlgMail::OnComposerIntent(bool send, int group) {
    const bool mailing = state_ != MailingState::kIdle && state_ != MailingState::kPlainSave;
    if (send) {
        if (mailing || plainSaves_ > 0) {
            MailMessageBox("正在发送邮件，请稍后再发送!");
            return false;
        }
        // A mailing given up while its task was being made may still have one: another could
        // send the mail twice.
        if (givenUp_ == MailingState::kTask) {
            MailMessageBox("上次群发是否已建立尚不知道，请稍后到已发件箱查看，再决定是否发送。");
            return false;
        }
        givenUp_ = MailingState::kIdle;
        EnableTemplateButtons(false);
        busy_ = 1;
        CreateProgress();
        ShowProgressOverComposer();
        // From "正在发送邮件" and 取消 again: a mailing before may have left its words.
        SetProgress(-1);
        groupId_ = group;
        state_ = MailingState::kAnnounced;
        stepBound_.Start();
        return true;
    }
    EnableTemplateButtons(false);
    busy_ = 1;
    ++plainSaves_;
    if (!mailing) {
        state_ = MailingState::kPlainSave;
        stepBound_.Start();
    }
    return true;
}

int TDlgMail::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) {
    if (pageBound_.Passed(timerId)) {
        GiveUpPage(kNoAnswer);
        return 0;
    }
    if (contentBound_.Passed(timerId)) {
        lateContentEid_ = openingEid_;
        openingEid_ = 0;
        TellNotLoaded(kNoAnswer, kMailNotOpened);
        return 0;
    }
    if (statsBound_.Passed(timerId)) {
        lateStatsTask_ = detailsTask_;
        detailsTask_ = 0;
        TellNotLoaded(kNoAnswer, kStatsNotLoaded);
        return 0;
    }
    if (!stepBound_.Passed(timerId)) return veneer::TDialog::OnTTimer(timerId, value1, value2);
    const bool mailing = state_ != MailingState::kIdle && state_ != MailingState::kPlainSave;
    if (mailing) GiveUpMailing(false);
    else if (plainSaves_ > 0) GiveUpPlainSaves();
    return 0;
}

// The saves' answers come one after another (the client sends the next save once the last one
// was answered): the next answers are theirs, to be told as they come, never a later mailing's.
void TDlgMail::GiveUpPlainSaves() {
    lateSaves_ += plainSaves_;
    plainSaves_ = 0;
    state_ = MailingState::kIdle;
    EndBusy();
    // A quit waiting for its draft tells the user itself what became of the mail.
    if (composer_ && composer_->m_hWnd && composer_->ClosingWhenStored()) return;
    MailMessageBox((std::string(kNoAnswer) + "：是否已保存尚不知道，可再点保存重试").c_str());
}

void TDlgMail::TellGivenUp(const char* what) {
    std::string words = givenUpByUser_ ? "已取消发送：" : "服务器没有及时答复：";
    words += what;
    if (progress_.m_hWnd) progress_.Tell(words);
}

// What has happened stays as it is (a stored mail stays one draft, a task the services made is
// theirs); what has not happened yet is not asked for any more. A request already sent cannot be
// called back: its answer, when it comes, only completes what the words say.
void TDlgMail::GiveUpMailing(bool byUser) {
    stepBound_.Stop();
    // Given up, the mail may be sent again (under its first save's key: still one copy); a mailing
    // that made its task went out (below).
    if (state_ != MailingState::kMarking && composer_ && composer_->m_hWnd) composer_->SendEnded();
    givenUp_ = state_;
    givenUpByUser_ = byUser;
    state_ = MailingState::kIdle;
    if (plainSaves_ == 0) EndBusy();
    ShowProgressOverComposer();
    // Sent again, the same mail goes under the key of its first save: still one copy.
    const char* retry = byUser ? "" : "，可再点发送重试";
    switch (givenUp_) {
        case MailingState::kAnnounced:
            TellGivenUp((std::string("邮件未发出；是否已存为草稿，待服务器答复") + retry).c_str());
            break;
        case MailingState::kTemplate:
        case MailingState::kSynchronising:
            TellGivenUp((std::string("邮件未发出，已存为草稿") + retry).c_str());
            givenUp_ = MailingState::kIdle;
            break;
        case MailingState::kTask:
            TellGivenUp("邮件已存为草稿；群发任务是否已建立尚不知道");
            break;
        default:
            TellGivenUp("群发任务已建立，邮件将按时发出");
            givenUp_ = MailingState::kIdle;
            if (composer_ && composer_->m_hWnd) composer_->MailWentOut();
            break;
    }
}

bool TDlgMail::OnGivenUpSave(int eid) {
    if (givenUp_ != MailingState::kAnnounced || plainSaves_ > 0) return false;
    givenUp_ = MailingState::kIdle;
    MAIL_MSG stored{};
    if (eid > 0 && MailSvcGetMsg(&stored, eid) >= 0 && stored.eid == eid) {
        if (composer_ && composer_->m_hWnd) composer_->OnMailStored(stored);
        TellGivenUp("邮件未发出，已存为草稿");
        MailSvcRequestMsgCount();
        if (folder_ == 2) MailSvcRequestMsgList(offset_, kPageRows);
    } else {
        if (composer_ && composer_->m_hWnd) composer_->OnMailNotStored();
        TellGivenUp(eid == 0 ? "邮件未发出，也没有存为草稿" : "邮件未发出；服务器没有答复是否已存为草稿");
    }
    return true;
}

bool TDlgMail::OnGivenUpTask(int taskId) {
    if (givenUp_ != MailingState::kTask) return false;
    givenUp_ = MailingState::kIdle;
    if (taskId > 0) {
        // The services made the task before the stop reached them: it will go out, so it is
        // recorded on the mail and listed, not hidden.
        MailSvcSetMsgSent(eid_, taskId);
        if (composer_ && composer_->m_hWnd) composer_->MailWentOut();
        TellGivenUp("群发任务已由服务器建立，邮件将按时发出");
    } else {
        TellGivenUp("邮件已存为草稿；群发任务没有建立");
    }
    return true;
}

void TDlgMail::FailMailing() {
    stepBound_.Stop();
    if (composer_ && composer_->m_hWnd) composer_->SendEnded();
    MailMessageBox("邮件发送失败!");
    state_ = MailingState::kIdle;
    if (plainSaves_ == 0) EndBusy();
    if (progress_.m_hWnd) progress_.ShowWindow(SW_HIDE);
}

void TDlgMail::OnMailSaved(int eid) {
    if (OnGivenUpSave(eid)) return;
    // A save given up unanswered: its answer only says what became of it.
    const bool late = lateSaves_ > 0;
    if (late) --lateSaves_;
    // The mailing's save is the one announced; any other save result is a plain save's.
    const bool forMailing = !late && state_ == MailingState::kAnnounced && plainSaves_ == 0;
    if (!forMailing && !late && plainSaves_ > 0) --plainSaves_;
    const bool mailingRuns = state_ != MailingState::kIdle && state_ != MailingState::kPlainSave;
    if (eid <= 0) {
        // A quit waiting for this draft tells the user itself what became of the mail.
        const bool quitting = composer_ && composer_->m_hWnd && composer_->ClosingWhenStored();
        // The mailing's own save is told where the mailing shows (the progress window), once: a
        // box over it left the window at "正在发送邮件" with nothing in progress.
        if (!quitting && !forMailing) MailMessageBox("邮件保存失败!");
        if (composer_ && composer_->m_hWnd) composer_->OnMailNotStored();
        if (forMailing) {
            stepBound_.Stop();
            if (composer_ && composer_->m_hWnd) composer_->SendEnded();
            state_ = MailingState::kIdle;
            EndBusy();
            ShowProgressOverComposer();
            if (progress_.m_hWnd) progress_.Tell("邮件保存失败：邮件未发出，也没有存为草稿");
        } else if (!mailingRuns && plainSaves_ == 0) {
            stepBound_.Stop();
            state_ = MailingState::kIdle;
            EndBusy();
        }
        return;
    }
    MAIL_MSG stored{};
    const bool found = MailSvcGetMsg(&stored, eid) >= 0 && stored.eid == eid;
    if (found) {
        bool replaced = false;
        for (MAIL_MSG& m : drafts_)
            if (m.eid == eid) {
                m = stored;
                replaced = true;
            }
        if (!replaced && folder_ == 2 && list_.GetItemCount() < 26) {
            drafts_.push_back(stored);
            AppendDraftRow(stored);
        }
        if (composer_ && composer_->m_hWnd) composer_->OnMailStored(stored);
    }
    if (forMailing) {
        if (!found) {
            // The client did not keep the mail: nothing would be sent but an empty template.
            FailMailing();
            return;
        }
        eid_ = eid;
        mailing_ = stored;
        MAIL_TEMPLATE tpl{};
        const std::string title = FromMarker(stored.title);
        SetField(tpl.name, title.c_str());
        SetField(tpl.subject, title.c_str());
        tpl.content = FromMarker(stored.content).c_str();
        state_ = MailingState::kTemplate;
        stepBound_.Start();
        MailSvcAddTemplate(tpl);
        SetProgress(10);
        return;
    }
    // The same mail's second answer: a send given up and sent again before the first save's answer
    // came saved it twice under one key, and the services answered both with this mail.
    if (mailingRuns && plainSaves_ == 0 && eid == eid_) return;
    // Over the composer that saved it, which it leaves in front with the keyboard when answered;
    // owned by the manager when the composer closes (or has just closed) once its draft is
    // stored: it takes no box with it. One button: there is nothing to cancel.
    const bool overComposer = composer_ && composer_->m_hWnd && composer_->Initialised() && composer_->IsWindowVisible() &&
                              !composer_->ClosingWhenStored();
    MailMessageBox("邮件保存成功!", 0, overComposer ? static_cast<CWnd*>(composer_.get()) : this);
    if (!mailingRuns && plainSaves_ == 0) {
        stepBound_.Stop();
        state_ = MailingState::kIdle;
        EndBusy();
    }
    MailSvcRequestMsgCount();
    if (folder_ == 2) MailSvcRequestMsgList(offset_, kPageRows);
}

LRESULT TDlgMail::OnMailServiceResult(WPARAM wParam, LPARAM lParam) {
    const int code = static_cast<int>(wParam);
    const int value = static_cast<int>(lParam);
    switch (code) {
        case MSR_TASK_LIST: OnTaskPage(value); break;
        case MSR_TASK_STATUS:
            if (value > 0) OnTaskStatus(value);
            break;
        case MSR_TASK_STATS: OnTaskStats(value); break;
        case MSR_TEMPLATE_ADDED:
            if (state_ != MailingState::kTemplate) break;
            if (value <= 0) return FailMailing(), 1;
            templateId_ = value;
            state_ = MailingState::kSynchronising;
            stepBound_.Start();
            MailSvcSyncFriendGroup(groupId_);
            SetProgress(30);
            break;
        case MSR_GROUP_SYNCED: {
            if (state_ != MailingState::kSynchronising) break;
            if (value < 1) return FailMailing(), 1;
            wirelink::userinfo self;
            DM_GetSelfInfo(&self, wirelink::kUserInfoSize);
            // A stored time of 0 would send in 1970: the send time is never in the past.
            long long base = mailing_.updated;
            const long long now = static_cast<long long>(std::time(nullptr));
            if (base <= 0 || base + kSendDelaySeconds < now) base = now;
            const std::string when = SendTimeText(base + kSendDelaySeconds);
            MAIL_ACCOUNT account{};
            state_ = MailingState::kTask;
            stepBound_.Start();
            MailSvcAddTask(&account, self.name, templateId_, value, when.c_str());
            SetProgress(50);
            break;
        }
        case MSR_MAIL_SAVED: OnMailSaved(value); break;
        case MSR_TASK_ADDED:
            if (OnGivenUpTask(value)) break;
            if (state_ != MailingState::kTask) break;
            if (value <= 0) return FailMailing(), 1;
            state_ = MailingState::kMarking;
            stepBound_.Start();
            MailSvcSetMsgSent(eid_, value);
            SetProgress(90);
            break;
        case MSR_MAIL_SENT:
            if (state_ != MailingState::kMarking) break;
            stepBound_.Stop();
            state_ = MailingState::kIdle;
            if (composer_ && composer_->m_hWnd) composer_->MailWentOut();
            if (plainSaves_ == 0) EndBusy();
            offset_ = 0;
            MailSvcRequestMsgCount();
            SetColumns(folder_);
            RequestPage();
            if (value > 0) {
                SetProgress(100);
                ShowProgressOverComposer();
            } else {
                if (composer_ && composer_->m_hWnd) composer_->SendEnded();
                MailMessageBox("邮件发送失败!");
                if (progress_.m_hWnd) progress_.ShowWindow(SW_HIDE);
            }
            break;
        case MSR_MAIL_LIST: OnMailPage(value); break;
        case MSR_MAIL_COUNT: OnMailCount(value); break;
        case MSR_TASK_CONTENT: OnTaskContent(value); break;
        default:
            if (code >= MSR_GROUP_LIST && code <= MSR_GROUP_CONTACTS) addrBook_.OnResult(code, value);
            break;
    }
    return 1;
}

int TDlgMail::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    switch (message) {
        case TMSG_WINDOW_CLOSED:
            if (composer_ && lParam == reinterpret_cast<LPARAM>(composer_.get()) && composer_->m_hWnd)
                PostMessage(WM_MAIL_COMPOSER_CLOSED);
            else if (report_ && lParam == reinterpret_cast<LPARAM>(report_.get()) && report_->m_hWnd)
                PostMessage(WM_MAIL_REPORT_CLOSED);
            break;
        case TMSG_CELL_CLICK:
            if (lParam == reinterpret_cast<LPARAM>(&list_)) OnCellClick(reinterpret_cast<THyperLink*>(wParam));
            break;
        case TMSG_PICK_RECIPIENTS: PostMessage(WM_MAIL_PICK_RECIPIENTS); break;
        case TMSG_SEND_REQUESTED: PostMessage(WM_MAIL_SEND_STARTED, wParam, lParam); break;
        case TMSG_SAVE_STARTED: break;  // recorded when the composer announced it
        case TMSG_REPORT_REFRESH:
            // The report's task is a row of the sent box's page.
            if (folder_ == 1) MailSvcRequestTaskList(offset_, kPageRows);
            break;
        case TMSG_RECIPIENTS_CHOSEN: PostMessage(TMSG_RECIPIENTS_CHOSEN, wParam, lParam); break;
        default: return veneer::TDialog::OnMessage(message, wParam, lParam, sender);
    }
    return 1;
}

// The send was recorded when the composer announced it, before its save request went out.
LRESULT TDlgMail::OnSendStarted(WPARAM, LPARAM) { return 1; }

LRESULT TDlgMail::OnNewMail(WPARAM, LPARAM) { return ShowComposer(0); }

LRESULT TDlgMail::OnComposerClosed(WPARAM, LPARAM) {
    // The progress window outlives the composer it stood over.
    if (progress_.m_hWnd) ::SetWindowLongPtrA(progress_.m_hWnd, GWLP_HWNDPARENT, 0);
    if (composer_ && composer_->m_hWnd) {
        composer_->Unadvise(this);
        composer_->DestroyWindow();
        composer_.reset();
    }
    return 1;
}

LRESULT TDlgMail::OnReportClosed(WPARAM, LPARAM) {
    if (report_ && report_->m_hWnd) {
        report_->Unadvise(this);
        report_->DestroyWindow();
        report_.reset();
    }
    return 1;
}

LRESULT TDlgMail::OnPickRecipients(WPARAM, LPARAM) {
    ShowAddressBook(1);
    if (rolodex_) FrmCallPlugin(rolodex_, "bringwindowtotop", nullptr);
    return 1;
}

LRESULT TDlgMail::OnRecipientsChosen(WPARAM record, LPARAM) {
    std::unique_ptr<MAIL_GROUP> group(reinterpret_cast<MAIL_GROUP*>(record));
    if (group && composer_ && composer_->m_hWnd) {
        group->name[sizeof(group->name) - 1] = '\0';
        composer_->SetRecipients(group.get());
        // Back to the mail: a keyboard user who chose with Enter has no pointer to click it with.
        composer_->SetForegroundWindow();
    }
    return 1;
}

int TDlgMail::ShowAddressBook(int mode) {
    if (!rolodex_) {
        rolodex_ = FrmCreatePlugin("rolodex", "TPlgUserMgr", nullptr, m_hWnd);
        if (rolodex_) FrmAdviseCallback(rolodex_, &TDlgMail::RolodexCallback, this);
    }
    if (rolodex_) FrmCallPlugin(rolodex_, "showplugin", mode ? "1" : "0");
    return 1;
}

int __stdcall TDlgMail::RolodexCallback(UINT message, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
    auto* self = static_cast<TDlgMail*>(user);
    if (message != TMSG_RECIPIENTS_CHOSEN) return 0;
    if (self && self->m_hWnd) self->PostMessage(TMSG_RECIPIENTS_CHOSEN, wParam, lParam);
    else delete reinterpret_cast<MAIL_GROUP*>(wParam);
    return 0;
}

void TDlgMail::OnListDblClk(NMHDR*, LRESULT* result) {
    OpenSelected();
    *result = 0;
}

void TDlgMail::OnSendCommand() { OpenSelected(); }
void TDlgMail::OnNewCommand() { PostMessage(WM_MAIL_NEW); }
void TDlgMail::OnAddrBookCommand() { ShowAddressBook(0); }
void TDlgMail::OnSettingsCommand() {}

int TDlgMail::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        HideWnd();
    } else if (ctrl == &minimize_) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    } else if (ctrl == &new_) {
        PostMessage(WM_MAIL_NEW);
    } else if (ctrl == &send_) {
        OpenSelected();
    } else if (ctrl == &addrBookButton_) {
        ShowAddressBook(0);
    } else if (ctrl == &prev_) {
        PageBack();
    } else if (ctrl == &next_) {
        PageForward();
    }
    return 1;
}

HBRUSH TDlgMail::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    return veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kEditsAndStatics);
}

void TDlgMail::OnDestroy() {
    stepBound_.Stop();
    pageBound_.Stop();
    contentBound_.Stop();
    statsBound_.Stop();
    veneer::TDialog::OnDestroy();
    list_.Unadvise(this);
    addrBook_.Unadvise(this);
    if (composer_) {
        composer_->Unadvise(this);
        if (composer_->m_hWnd) composer_->DestroyWindow();
        composer_.reset();
    }
    if (report_) {
        report_->Unadvise(this);
        if (report_->m_hWnd) report_->DestroyWindow();
        report_.reset();
    }
    if (progress_.m_hWnd) progress_.DestroyWindow();
    if (rolodex_) {
        FrmUnadviseCallback(rolodex_, &TDlgMail::RolodexCallback);
        FrmReleasePlugin(rolodex_);
        rolodex_ = nullptr;
    }
    RemoveMailHook(this);
}

}  // namespace letterbox
