// The small top-most window that follows one publication: status text, spinner and bar while
// it runs; "立即查看" and "确定" once it is completed or cancelled. It knows nothing of the
// engine: the owner feeds percentages and the end, and hears of the buttons through
// WM_PROGRESS_NOTIFY posted to its window (wParam 0 取消, 1 立即查看, 2 确定, 3 重试).
#pragma once

#include <string>

#include "veneer/msgbox.h"
#include "veneer/tbutton.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tprogress.h"
#include "veneer/twaiting.h"

namespace promodesk {

// How a finished publication went: the sites it was posted to, those that did not take it, and
// the error text most of those answered with (the engine's texts of a site's answer).
struct PublishOutcome {
    int total = 0;
    int failed = 0;   // the sites that refused it or could not be reached
    int unknown = 0;  // the sites whose post got no answer: they may or may not have taken it
    std::string reason;
    int Published() const { return total - failed - unknown; }
    bool AllFailed() const { return total > 0 && failed == total; }
};
// The outcome of the publication `mid` from the engine's results.
PublishOutcome ReadPublishOutcome(int mid);

class TDlgProgress;
// What an open progress box does as the marketing window hides or shows: a running
// publication's box hides and comes back with the window (`hidden` remembers it); true when an
// ended one's box is to close, as its 确定 closes it.
bool ProgressFollowsWindow(TDlgProgress* progress, bool& hidden, bool shown);
// How a publication ended, as MKT_EV_POSTDONE's value says: the dialog (when there is one) shows
// it. Held: it says what is known and offers 重试; the page keeps its record for that.
enum class PublishEnd { Completed, Cancelled, Held };
PublishEnd ShowPublishEnd(TDlgProgress* progress, LONG_PTR value, const PublishOutcome& outcome);

class TDlgProgress : public veneer::TDialog {
public:
    // Held: the publication ended without completing (the service stopped answering, or its
    // report did not reach the service); the words say what is known and 重试 publishes again.
    enum { STATE_PUBLISHING = 0, STATE_CANCELLED = 1, STATE_COMPLETED = 2, STATE_HELD = 3 };
    // Why a publication was held.
    enum HeldReason { HELD_NO_ANSWER, HELD_UNREPORTED };
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 130;

    TDlgProgress(CWnd* parent, HWND owner);
    ~TDlgProgress() override;

    // Makes the window from its template with the desktop as parent, 400 x 130, top-most,
    // centred, round-cornered and movable; hidden until the owner shows it.
    bool CreateProgress();

    // Cancelled is final: later states are ignored.
    void SetState(int state);
    int State() const { return state_; }
    // 0..100; ignored when cancelled or out of range.
    void SetPercent(int percent);
    // Once completed: a publication that some or all sites refused says so with their number;
    // one that no site took is no completion, and its bar goes.
    void ShowOutcome(const PublishOutcome& outcome);
    // Once cancelled and the posts in flight have ended: what the sites took before the cancel.
    void ShowCancelOutcome(const PublishOutcome& outcome);
    // Ends the publication held, with what is known, 重试 and 确定.
    void ShowHeld(HeldReason reason, const PublishOutcome& outcome);
    int Percent() const { return bar_.GetPos(); }
    const std::string& StatusText() const { return status_; }

    // The controls, for the owner's tests and the screenshot.
    veneer::TCtrl& CancelButton() { return cancel_; }
    veneer::TCtrl& ViewButton() { return view_; }
    veneer::TCtrl& OkButton() { return ok_; }
    veneer::TCtrl& RetryButton() { return retry_; }
    veneer::TWaiting& Spinner() { return spinner_; }
    veneer::TProgress& Bar() { return bar_; }

    // The three buttons as pressed.
    void ClickCancel();
    void ClickView();
    void ClickOk();
    void ClickRetry();

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg LRESULT OnComplete(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void SetStatus(const char* text);
    void Notify(WPARAM which);

    HWND owner_;
    int state_ = STATE_PUBLISHING;
    std::string status_ = "正在发布信息...";
    // Wrapped within its two rows: what an ended publication says of its sites needs both.
    TDlgMsgBox::TTextLabel text_;
    veneer::TWaiting spinner_;
    veneer::TProgress bar_;
    veneer::TButton cancel_;
    veneer::TButton view_;
    veneer::TButton ok_;
    veneer::TButton retry_;
};

}  // namespace promodesk
