/*
 * Shows a small box while a publication runs and tells the user how it ended. SetState is the
 * centre: it chooses the visible controls and the basic words, and once the box is cancelled it
 * accepts no other state. At the end, ReadPublishOutcome counts the results and ShowPublishEnd
 * picks the matching display, where the Show methods replace the basic words with exact figures.
 * Button clicks go the other way, posted to the owner window as WM_PROGRESS_NOTIFY.
 */
#include "promodesk/pages/progress.h"

#include <cstdio>
#include <list>
#include <map>
#include <utility>

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/types.h"

namespace promodesk {

// `hidden` belongs to the caller and remembers that a running box was hidden together with its
// window, so it is shown again only in that case. True is returned only when the window is hidden
// and the box exists but is no longer publishing; the box itself is then left untouched.
bool ProgressFollowsWindow(TDlgProgress* progress, bool& hidden, bool shown) {
    if (!progress || !progress->m_hWnd) return false;
    if (shown) {
        // SW_SHOWNA shows the box without taking the activation from the window the user is
        // working in.
        if (hidden) progress->ShowWindow(SW_SHOWNA);
        hidden = false;
        return false;
    }
    if (progress->State() == TDlgProgress::STATE_PUBLISHING) {
        // Still running: it comes back with the window, showing how far it got.
        if (progress->IsWindowVisible()) progress->ShowWindow(SW_HIDE);
        hidden = true;
        return false;
    }
    return true;
}

// If the totals cannot be read, the outcome is empty. If only the failure list cannot be read, the
// total stays and no failures are counted. Results with an unknown end are counted apart and do
// not add to `failed`.
PublishOutcome ReadPublishOutcome(int mid) {
    PublishOutcome outcome;
    int successful = 0;
    if (PRD_GetResultStats(&outcome.total, &successful, mid) != 0) return {};
    std::list<tagMKT_RESULTURL> failed;
    if (PRD_GetFailedResults(mid, &failed) < 0) failed.clear();
    std::map<std::string, int> texts;
    int most = 0;
    for (const tagMKT_RESULTURL& r : failed) {
        if (MKT_ResultUnknown(r)) {
            ++outcome.unknown;
            continue;
        }
        ++outcome.failed;
        const int n = ++texts[r.error];
        // Keeps the most frequent error text. For A, B, B the reason is A after the first and B
        // after the third; on a tie the one that got there first stays. Blank errors count as
        // failures but never become the reason. The comma joins both assignments under the `if`.
        if (n > most && r.error[0]) most = n, outcome.reason = r.error;
    }
    return outcome;
}

// The return value depends only on `value`, so the caller learns how the publication ended even
// when there is no box to update.
PublishEnd ShowPublishEnd(TDlgProgress* progress, LONG_PTR value, const PublishOutcome& outcome) {
    const bool shown = progress && progress->m_hWnd;
    if (value == MKT_EV_POSTNOANSWER || value == MKT_EV_POSTUNREPORTED) {
        if (shown)
            progress->ShowHeld(value == MKT_EV_POSTNOANSWER ? TDlgProgress::HELD_NO_ANSWER : TDlgProgress::HELD_UNREPORTED,
                               outcome);
        return PublishEnd::Held;
    }
    if (value == MKT_EV_POSTSTOPPED) {
        // Shows something only if the box is already in the cancelled state, which ClickCancel
        // sets; this function does not set it.
        if (shown) progress->ShowCancelOutcome(outcome);
        return PublishEnd::Cancelled;
    }
    if (shown) {
        // Sent, not posted: ShowOutcome does nothing until the state is STATE_COMPLETED, so the
        // change must be finished before the next line. A cancelled box refuses both calls.
        progress->SendMessage(WM_PROGRESS_COMPLETE, 0, 0);
        progress->ShowOutcome(outcome);
    }
    return PublishEnd::Completed;
}

BEGIN_MESSAGE_MAP(TDlgProgress, veneer::TDialog)
    ON_MESSAGE(WM_PROGRESS_COMPLETE, OnComplete)
END_MESSAGE_MAP()

TDlgProgress::TDlgProgress(CWnd* parent, HWND owner) : veneer::TDialog(IDD_PRD_PROGRESS, parent), owner_(owner) {}

TDlgProgress::~TDlgProgress() {
    if (m_hWnd) DestroyWindow();
}

// The type is set before Create so that it applies to the new window. SWP_NOMOVE makes the two
// zeros meaningless, and centring comes after sizing because it depends on the size.
bool TDlgProgress::CreateProgress() {
    tagTDLG_TYPE type{};
    type.round = 1;
    type.move = 1;
    type.frame = 1;
    SetType(&type);
    if (!Create(IDD_PRD_PROGRESS, nullptr) || !m_hWnd) return false;
    SetWindowPos(&CWnd::wndTopMost, 0, 0, kWidth, kHeight, SWP_NOMOVE | SWP_NOACTIVATE);
    MkCenter(m_hWnd);
    return true;
}

BOOL TDlgProgress::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    const std::string theme = ThemeFolder();
    SetBkgnd((theme + "/bg_progress.png").c_str(), 255, 0, 0);

    veneer::TFont font = veneer::SongFont(9, RGB(0, 0, 0));
    text_.Create(CRect(20, 8, 380, 42), this, 0);
    // Shows the words that were stored before the window existed.
    SetStatus(status_.c_str());

    spinner_.Create(CRect(24, 44, 50, 58), this, 0);
    spinner_.SetAnm((theme + "/anm_waiting_16_16").c_str(), veneer::TWaiting::kFrames);
    spinner_.SetAnmText("");
    spinner_.Start(5);

    const std::string p = theme + "/progress/";
    bar_.Create(CRect(54, 44, 380, 60), this, 0);
    bar_.SetBgs((p + "pro_bg_left.png").c_str(), (p + "pro_bg_mid.png").c_str(), (p + "pro_bg_right.png").c_str(),
                (p + "pro_thm_left.png").c_str(), (p + "pro_thm_mid.png").c_str(), (p + "pro_thm_right.png").c_str());
    bar_.SetPos(10);

    veneer::TStrFormat centred{4100, 1, 3};
    // view_ and retry_ share one rectangle, and cancel_ overlaps ok_, so SetState must never show
    // both of a pair.
    const struct {
        veneer::TButton* button;
        CRect rect;
        const char* caption;
    } buttons[] = {{&cancel_, CRect(285, 70, 380, 100), "取消"},
                   {&view_, CRect(100, 70, 195, 100), "立即查看"},
                   {&ok_, CRect(215, 70, 310, 100), "确定"},
                   {&retry_, CRect(100, 70, 195, 100), "重试"}};
    for (const auto& b : buttons) {
        b.button->Create(b.rect, this, veneer::TCTRL_PUSH);
        veneer::SetButtonImages(*b.button, "chat_button");
        b.button->SetText(b.caption, &font, &centred);
    }
    view_.Visible(0);
    ok_.Visible(0);
    retry_.Visible(0);
    return TRUE;
}

void TDlgProgress::SetStatus(const char* text) {
    status_ = text;
    if (m_hWnd) text_.SetWrappedText(text, veneer::SongFont(9, RGB(0, 0, 0)), 34);
}

void TDlgProgress::SetState(int state) {
    // Cancelling is final: a completion that arrives late from the engine cannot change the words
    // or buttons any more.
    if (state_ == STATE_CANCELLED) return;
    state_ = state;
    if (state == STATE_PUBLISHING) {
        // Also again after 重试: the end's words and buttons go.
        SetStatus("正在发布信息...");
        spinner_.Visible(1);
        spinner_.Start(5);
        bar_.Visible(1);
        cancel_.Visible(1);
        cancel_.Enable(1);
        for (veneer::TButton* b : {&view_, &ok_, &retry_}) b->Visible(0);
    } else if (state == STATE_CANCELLED) {
        spinner_.Stop();
        bar_.Visible(0);
        SetStatus("您已经取消了信息发布");
    } else if (state == STATE_COMPLETED) {
        SetStatus("发布已完成");
        spinner_.Stop();
        bar_.SetPos(100);
    } else if (state == STATE_HELD) {
        spinner_.Stop();
        bar_.Visible(0);
    }
    if (state == STATE_CANCELLED || state == STATE_COMPLETED || state == STATE_HELD) {
        cancel_.Visible(0);
        // Held, 重试 takes 立即查看's place: the results do not list the publication yet.
        veneer::TButton* second = &view_;
        veneer::TButton* other = &retry_;
        // For the other two ends `second` stays view_ and retry_ is hidden; held, the roles
        // change, so just one of the two is on show next to ok_.
        if (state == STATE_HELD) std::swap(second, other);
        other->Visible(0);
        for (veneer::TButton* b : {second, &ok_}) {
            b->Enable(1);
            b->Visible(1);
        }
    }
    // Above every window only while the publication runs: once it has ended the box waits for a
    // look like any window, and a window opened later (a mail composer) comes over it instead of
    // having its clicks and its questions taken by the box.
    if (m_hWnd)
        SetWindowPos(state == STATE_PUBLISHING ? &CWnd::wndTopMost : &CWnd::wndNoTopMost, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_hWnd) Invalidate(FALSE);
}

// Values out of range are ignored, not clamped, so the bar keeps its last position.
void TDlgProgress::SetPercent(int percent) {
    if (state_ == STATE_CANCELLED || percent < 0 || percent > 100) return;
    bar_.SetPos(percent);
    if (m_hWnd) {
        Invalidate(FALSE);
        // Paints at once instead of waiting until the message queue gets round to WM_PAINT.
        UpdateWindow();
    }
}

// Does nothing when no site failed or is unknown, so the plain completion text stays. With a total
// of 10, 3 failed and 2 unknown, the second form is used and names all three numbers. The bar is
// hidden only when every site failed.
void TDlgProgress::ShowOutcome(const PublishOutcome& outcome) {
    if (state_ != STATE_COMPLETED || outcome.failed + outcome.unknown <= 0 || outcome.total <= 0) return;
    const std::string why = outcome.reason.empty() ? std::string() : "（" + outcome.reason + "）";
    char text[300];
    if (outcome.AllFailed()) {
        std::snprintf(text, sizeof(text), "发布失败：%d个网站均未发布成功%s", outcome.total, why.c_str());
        bar_.Visible(0);
    } else if (outcome.unknown > 0) {
        std::snprintf(text, sizeof(text), "发布已完成，%d个网站中%d个发布失败%s，%d个没有回应，结果未知", outcome.total,
                      outcome.failed, why.c_str(), outcome.unknown);
    } else {
        std::snprintf(text, sizeof(text), "发布已完成，%d个网站中%d个发布失败%s", outcome.total, outcome.failed,
                      why.c_str());
    }
    SetStatus(text);
    if (m_hWnd) Invalidate(FALSE);
}

// Adds to the basic sentence only what is known: with 0 published and 2 unknown it still gives
// both clauses, and with neither it stays short.
void TDlgProgress::ShowCancelOutcome(const PublishOutcome& outcome) {
    if (state_ != STATE_CANCELLED) return;
    std::string text = "您已经取消了信息发布";
    if (outcome.Published() > 0 || outcome.unknown > 0) {
        char line[200];
        std::snprintf(line, sizeof(line), "，取消前已发布到%d个网站", outcome.Published());
        text += line;
        if (outcome.unknown > 0) {
            std::snprintf(line, sizeof(line), "，%d个网站没有回应，结果未知", outcome.unknown);
            text += line;
        }
    }
    SetStatus(text.c_str());
    if (m_hWnd) Invalidate(FALSE);
}

// Unlike the two methods above, this one changes the state itself. SetState comes first to arrange
// the buttons; it sets no words for STATE_HELD, so they are written here.
void TDlgProgress::ShowHeld(HeldReason reason, const PublishOutcome& outcome) {
    if (state_ == STATE_CANCELLED) return;
    SetState(STATE_HELD);
    char text[300];
    if (reason == HELD_NO_ANSWER) {
        std::snprintf(text, sizeof(text), "服务没有响应，发布已暂停：已发布到%d个网站，%d个网站结果未知，其余未发布",
                      outcome.Published(), outcome.unknown);
    } else {
        std::snprintf(text, sizeof(text), "已发布到%d个网站，但发布结果未能送达服务，下次登录时将重新发送",
                      outcome.Published());
    }
    SetStatus(text);
    if (m_hWnd) Invalidate(FALSE);
}

// The result tells a sender whether the completion was accepted: 1 if so, 0 if the box had been
// cancelled.
LRESULT TDlgProgress::OnComplete(WPARAM, LPARAM) {
    if (state_ == STATE_CANCELLED) return 0;
    SetState(STATE_COMPLETED);
    return 1;
}

// `which` is the button: 0 cancel, 1 view, 2 OK, 3 retry. `how` is 0 for cancel, otherwise 1 after
// a cancellation and 2 after any other end, so OK on a cancelled box posts 2 and 1.
void TDlgProgress::Notify(WPARAM which) {
    const LPARAM how = which == 0 ? 0 : (state_ == STATE_CANCELLED ? 1 : 2);
    if (owner_) ::PostMessage(owner_, WM_PROGRESS_NOTIFY, which, how);
}

void TDlgProgress::ClickCancel() {
    // A second press cannot happen through the window (the button hides), nor through here.
    if (state_ != STATE_PUBLISHING) return;
    Notify(0);
    // The box changes at once without waiting for the engine to stop; the figures follow later
    // through ShowCancelOutcome.
    SetState(STATE_CANCELLED);
}

void TDlgProgress::ClickView() { Notify(1); }
void TDlgProgress::ClickOk() { Notify(2); }
void TDlgProgress::ClickRetry() {
    // The state stays held after the click; the buttons change back only when SetState is called
    // with STATE_PUBLISHING.
    if (state_ == STATE_HELD) Notify(3);
}

int TDlgProgress::OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &cancel_)
        ClickCancel();
    else if (ctrl == &view_)
        ClickView();
    else if (ctrl == &ok_)
        ClickOk();
    else if (ctrl == &retry_)
        ClickRetry();
    // The box still exists here, because Notify only posts and the owner cannot react before this
    // handler has returned.
    return veneer::TDialog::OnTLButtonClick(wParam, lParam);
}

}  // namespace promodesk
