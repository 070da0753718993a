#include "letterbox/ui/mail_status.h"

#include <cstdio>
#include <list>

#include "letterbox/mail_flat.h"
#include "letterbox/ui/ids.h"
#include "letterbox/ui/window_kit.h"
#include "veneer/ctl_color.h"

namespace letterbox {

namespace {
// The value fields the statistics fill, and the four failure causes the client has no source for.
constexpr UINT kValueFields[] = {6030, 6031, 6032, 6034, 6035, 6036, 6037, 6038, 6039, 6040, 6041, 6042};
constexpr UINT kCauseFields[] = {6043, 6044, 6045, 6046};
}  // namespace

BEGIN_MESSAGE_MAP(TDlgMailStatus, veneer::TDialog)
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_ST_REFRESH, OnRefresh)
    ON_BN_CLICKED(IDC_ST_EXIT, OnExit)
    ON_CONTROL(STN_CLICKED, IDC_ST_CLEANUP, OnCleanup)
END_MESSAGE_MAP()

TDlgMailStatus::TDlgMailStatus() : veneer::TDialog(IDD_MAIL_STATUS, nullptr) {}
TDlgMailStatus::~TDlgMailStatus() = default;

void TDlgMailStatus::DoDataExchange(CDataExchange* dx) {
    veneer::TDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_ST_CLEANUP, cleanup_);
}

BOOL TDlgMailStatus::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    DrawRectangle(CRect(0, 30, 600, 600), RGB(255, 255, 255), 0, RGB(255, 255, 255));
    SetWindowText("Lumora邮件群发统计报告");
    CRect client;
    GetClientRect(&client);
    const int w = client.Width();
    MakeTitle(title_, CRect(0, 0, 600, 32), this, "Lumora邮件群发统计报告", 11, RGB(255, 255, 255));
    // The mask is the band behind the caption, so it spans the control: as an icon it set the
    // caption's place off by the picture's width, and the band showed no caption.
    title_.SetImage(SkinFile("top_mask.png").c_str(), veneer::TIMG_NORMAL, 0);
    MakeSkinButton(close_, CRect(w - 43, 0, w, 21), this, "window_close");
    MakeSkinButton(minimize_, CRect(w - 86, 0, w - 43, 21), this, "window_minimize");
    cleanup_.SetBackColor(RGB(255, 255, 255), 0, 0);
    cleanup_.SetTextColor(0xFF0000);
    cleanup_.SetUnderline(1);
    cleanup_.SetLink(1, 1);
    cleanup_.SetLinkCursor(::LoadCursorA(nullptr, IDC_HAND));
    // The causes of failures have no source among the statistics: they show nothing.
    for (UINT id : kCauseFields) SetDlgItemText(static_cast<int>(id), "");
    ChangeBkgnd();
    return TRUE;
}

int TDlgMailStatus::ShowStats(int taskId) {
    taskId_ = taskId;
    MAIL_STATS stats{};
    const bool haveStats = MailSvcGetTaskStats(&stats, taskId) >= 0;
    std::list<MAIL_TASK> tasks;
    MailSvcGetTaskList(tasks);
    const MAIL_TASK* task = nullptr;
    for (const MAIL_TASK& t : tasks)
        if (t.taskId == taskId) {
            task = &t;
            break;
        }
    if (!task || !m_hWnd) return 0;
    SetDlgItemText(6030, FromMarker(task->tplName).c_str());
    SetDlgItemText(6031, task->cateName);
    SetDlgItemText(6032, ListTime(task->sendTime).c_str());
    SetDlgItemText(6034, ListTime(task->endTime).c_str());
    if (!haveStats) {
        // Without statistics the counters and rates are blank, not the samples or old figures.
        for (UINT id : kValueFields)
            if (id >= 6035) SetDlgItemText(static_cast<int>(id), "");
        return 1;
    }
    auto number = [&](UINT id, int value) {
        char text[32];
        std::snprintf(text, sizeof(text), "%d", value);
        SetDlgItemText(static_cast<int>(id), text);
    };
    auto rate = [&](UINT id, int value) {
        char text[32];
        const long long r = stats.sendCount ? static_cast<long long>(value) * 100 / stats.sendCount : 0;
        std::snprintf(text, sizeof(text), "%lld%%", r);
        SetDlgItemText(static_cast<int>(id), text);
    };
    number(6035, stats.sendCount);
    number(6036, stats.realSend);
    number(6038, stats.clickUnique);
    number(6040, stats.openUnique);
    number(6042, stats.sendCount - stats.realSend);
    rate(6037, stats.realSend);
    rate(6039, stats.clickUnique);
    rate(6041, stats.openUnique);
    return 1;
}

HBRUSH TDlgMailStatus::OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    return veneer::OnCtlColorWhite(*this, dc, wnd, kind, veneer::WhiteCtlColor::kEditsAndStatics);
}

BOOL TDlgMailStatus::OnEraseBkgnd(CDC*) { return FALSE; }

void TDlgMailStatus::Close() { PostMsg(TMSG_WINDOW_CLOSED, 0, reinterpret_cast<LPARAM>(this)); }
// The statistics alone leave the task's times as they were when the report opened: a mailing
// that has ended since then would keep a blank end time.
void TDlgMailStatus::OnRefresh() {
    MailSvcRequestTaskStats(taskId_);
    PostMsg(TMSG_REPORT_REFRESH, static_cast<WPARAM>(taskId_), reinterpret_cast<LPARAM>(this));
}
void TDlgMailStatus::OnExit() { Close(); }
void TDlgMailStatus::OnCleanup() {}

int TDlgMailStatus::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) {
        Close();
    } else if (ctrl == &minimize_) {
        OnMinimize();
        SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    }
    return 1;
}

}  // namespace letterbox
