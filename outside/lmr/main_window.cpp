/*
 * Builds the signed-in main window (title, tool bar, tab bar, plug-in area, quick-start bar and
 * status area) and passes what happens in it to the host, which makes the decisions. Buttons,
 * window messages and timers each end in a Host call, apart from minimizing. The status setters
 * may be called before the window exists: they store the value, and OnInitDialog shows it once the
 * controls are there. The flag overPending_ pairs each pointer entry reported to the host with one
 * leave.
 */
#include "outside/lmr/main_window.h"

#include <algorithm>
#include <string>

#include "outside/lmr/host.h"
#include "outside/lmr/skin_parts.h"
#include "platform/afx/winapp.h"
#include "veneer/draw.h"
#include "veneer/skin.h"
#include "veneer/tips.h"

namespace lmr {

// The full height when the work area has room for it or cannot be read, else the work area's own
// height with a floor. With kMainHeight above both, a work area 560 high gives 560 and one 400
// high gives 480.
int MainLayout::Height() {
    // Below this the tab and plug-in areas would have no room: such a window opens at the
    // screen's top edge instead, taller than the screen.
    constexpr int kLeast = 480;
    RECT work{};
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || work.bottom - work.top >= kMainHeight) return kMainHeight;
    return std::max(kLeast, static_cast<int>(work.bottom - work.top));
}

BEGIN_MESSAGE_MAP(TDlgMain, veneer::TDialog)
    ON_MESSAGE(WM_LMR_NETWORK, OnNetwork)
    ON_MESSAGE(WM_LMR_RELOGIN, OnRelogin)
    ON_MESSAGE(WM_LMR_AUDIT, OnAudit)
    ON_MESSAGE(WM_ENDSESSION, OnEndSession)
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

void TDlgMain::RegisterTemplate() {
    // dialog units of the 8-point font: 960 x 640 pixels
    RegisterSkinnedTemplate(IDD_LMR_MAIN, 640, 394, "Lumora");
}

TDlgMain::TDlgMain(Host* host, const char* userName)
    : veneer::TDialog(IDD_LMR_MAIN, nullptr), host_(host), userName_(userName ? userName : "") {
    SetSkinnedType(this);
}

TDlgMain::~TDlgMain() = default;

BOOL TDlgMain::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PlaceSkinnedWindow(this, "Lumora", kMainWidth, MainLayout::Height());
    // The wallpaper of the skin (syswp.xml), when it has one, under the areas.
    ChangeBkgnd();

    DrawRectangle(MainLayout::Title(), kTitleBand, 0, 0);
    const COLORREF areaFill = RGB(0xFF, 0xFF, 0xFF);
    DrawRectangle(MainLayout::ToolBar(), RGB(0xEA, 0xF1, 0xF8), 1, kFrame);
    DrawRectangle(MainLayout::TabBar(), RGB(0xEA, 0xF1, 0xF8), 1, kFrame);
    DrawRectangle(MainLayout::View(), areaFill, 1, kFrame);
    DrawRectangle(MainLayout::QuickStart(), RGB(0xEA, 0xF1, 0xF8), 1, kFrame);

    const std::string caption = "Lumora  " + std::string(static_cast<const char*>(userName_));
    MakeLabel(title_, CRect(12, 8, 420, 32), this, caption.c_str(), veneer::SongFont(12, RGB(255, 255, 255), true));
    MakeTextButton(friends_, MainLayout::HostButton(0), this, "好友");
    MakeTextButton(mail_, MainLayout::HostButton(1), this, "邮件");
    MakeTextButton(poster_, MainLayout::HostButton(2), this, "群发帖子");
    MakePictureButton(minimize_, CRect(kMainWidth - 86, 0, kMainWidth - 43, 21), this, "window_minimize");
    MakePictureButton(close_, CRect(kMainWidth - 43, 0, kMainWidth, 21), this, "window_close");
    statusLine_.Create(MainLayout::Status(), this, veneer::TCTRL_PASSIVE);
    // Called with the stored values, here and for the two counts below, because a setter used
    // before the window existed had no control to write to.
    SetStatus(status_);
    // The indicator only reports the pointer; the review count answers a press.
    pending_.Create(MainLayout::Pending(), this, veneer::TCTRL_PASSIVE);
    reviews_.Create(MainLayout::Reviews(), this, veneer::TCTRL_PUSH);
    SetPendingCount(pendingCount_);
    SetUnreadReviews(unreadReviews_);
    tips_ = std::make_unique<TDlgTips>(nullptr);
    // The preset name stays in use if GetTheme leaves the buffer alone.
    char theme[260] = "blue";
    GetTheme(theme, sizeof(theme));
    // Without a tip window the main window still works: tips_ stays null, and OnTTips and
    // OnDestroy test for that.
    if (!tips_->CreateThemed(theme, this)) tips_.reset();
    return TRUE;
}

// The tip window was created with this window as its parent, so it is destroyed and its object
// deleted before the base class handles the end of this one.
void TDlgMain::OnDestroy() {
    if (tips_ && tips_->GetSafeHwnd()) tips_->DestroyWindow();
    tips_.reset();
    veneer::TDialog::OnDestroy();
}

int TDlgMain::OnTTips(UINT_PTR show, LONG_PTR ctrl) {
    if (!tips_ || !tips_->GetSafeHwnd()) return 1;
    const auto* c = reinterpret_cast<const veneer::TCtrl*>(ctrl);
    // Any other value of show, a null control or one without a tip text hides the tip.
    if (show != 5 || !c || c->Tips().IsEmpty()) {
        tips_->ShowWindow(SW_HIDE);
        return 1;
    }
    tips_->SetTips(c->Tips());
    // Beside a tab (the tab bar runs down the left edge), under a tool or quick-start item.
    CRect place = c->GetRect();
    ClientToScreen(&place);
    // The test uses the control's own rectangle because place is in screen coordinates by now,
    // while the layout is in client ones. For a place from (100, 200) to (140, 240) the tip goes
    // to (146, 208) beside a tab, else to (100, 246).
    const bool tab = MainLayout::TabBar().PtInRect(c->GetRect().CenterPoint());
    const POINT at = tab ? POINT{place.right + 6, place.top + 8} : POINT{place.left, place.bottom + 6};
    // Neither moving nor showing the tip activates it, so the keyboard stays where the user is
    // typing.
    tips_->SetWindowPos(nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    tips_->ShowWindow(SW_SHOWNOACTIVATE);
    return 1;
}

void TDlgMain::SetPendingCount(int friends) {
    // A negative count is taken as zero, and the value is stored even when there is no window to
    // show it in.
    pendingCount_ = friends > 0 ? friends : 0;
    if (!GetSafeHwnd()) return;
    const std::string text = "待处理消息：" + std::to_string(pendingCount_) + "人";
    veneer::TFont font = veneer::SongFont(12, RGB(0xC0, 0x40, 0x00), true);
    veneer::TStrFormat left{4, 0, 0};
    pending_.SetText(text.c_str(), &font, &left);
    // Hiding a control also disables it: shown again, it is enabled again.
    pending_.Visible(pendingCount_ > 0 ? 1 : 0);
    if (pendingCount_ > 0) pending_.Enable(1);
    // An indicator hidden under the pointer may bring no leave notice of its own, so the leave is
    // reported here; otherwise the host would go on believing the pointer is over it.
    if (pendingCount_ == 0) LeavePending();
    TInvalidateRect(pending_.GetRect());
}

void TDlgMain::SetUnreadReviews(int count) {
    unreadReviews_ = count > 0 ? count : 0;
    if (!GetSafeHwnd()) return;
    const std::string text = "审核消息：" + std::to_string(unreadReviews_) + "条";
    veneer::TFont font = veneer::SongFont(12, RGB(0x20, 0x50, 0xA0));
    font.underline = 1;
    veneer::TStrFormat left{4, 0, 0};
    reviews_.SetText(text.c_str(), &font, &left);
    reviews_.Visible(unreadReviews_ > 0 ? 1 : 0);
    // Enabled again for the same reason as the pending indicator; otherwise the count would be
    // visible but deaf to clicks.
    if (unreadReviews_ > 0) reviews_.Enable(1);
    TInvalidateRect(reviews_.GetRect());
}

int TDlgMain::OnTMouseHover(UINT_PTR, LONG_PTR lParam) {
    // Repeated hover notices are dropped while the flag is set, so the host hears of one entry
    // only once.
    if (reinterpret_cast<veneer::TCtrl*>(lParam) == &pending_ && !overPending_) {
        overPending_ = true;
        CRect at = pending_.GetRect();
        ClientToScreen(&at);
        // The host gets the centre of the indicator, not the pointer's position: one from 700 to
        // 820 across reports 760.
        host_->OnPendingPointer(true, POINT{at.left + at.Width() / 2, at.top + at.Height() / 2});
    }
    return 1;
}

int TDlgMain::OnTMouseLeave(UINT_PTR, LONG_PTR lParam) {
    // Null: the pointer left the window, or is over no control with a tip.
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &pending_) {
        LeavePending();
    } else if (!ctrl && overPending_) {
        CPoint cursor;
        ::GetCursorPos(&cursor);
        ScreenToClient(&cursor);
        // A null control does not prove that the pointer left the indicator, so its real position
        // decides.
        if (!pending_.GetRect().PtInRect(cursor)) LeavePending();
    }
    return 1;
}

// Leaving the whole window also leaves the indicator, whichever control was last under the
// pointer.
int TDlgMain::OnDlgMouseLeave(UINT_PTR, LONG_PTR) {
    LeavePending();
    return 1;
}

void TDlgMain::LeavePending() {
    // Several paths may report the same leave; the first clears the flag before calling the host,
    // and later or nested ones stop here.
    if (!overPending_) return;
    overPending_ = false;
    CRect at = pending_.GetRect();
    ClientToScreen(&at);
    host_->OnPendingPointer(false, POINT{at.left + at.Width() / 2, at.top + at.Height() / 2});
}

void TDlgMain::SetStatus(const char* text) {
    // Null clears the line. The text is kept for OnInitDialog when there is no window yet.
    status_ = text ? text : "";
    if (!GetSafeHwnd()) return;
    veneer::TFont font = veneer::SongFont(12, RGB(51, 51, 51));
    veneer::TStrFormat right{4, 2, 0};
    statusLine_.SetText(status_, &font, &right);
    TInvalidateRect(statusLine_.GetRect());
}

int TDlgMain::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &close_) host_->OnMainWindowClose();
    else if (ctrl == &minimize_) ShowWindow(SW_MINIMIZE);
    else if (ctrl == &friends_) host_->ShowPlugin("palbook");
    else if (ctrl == &mail_) host_->ShowPlugin("letterbox");
    else if (ctrl == &poster_) host_->OpenPoster();
    else if (ctrl == &reviews_) host_->ShowMarket();
    return 1;
}

void TDlgMain::OnBkgndChange() { host_->OnBackgroundChanged(); }

// Enter and Esc belong to the plug-ins' inputs, not to the window.
void TDlgMain::OnOK() {}
void TDlgMain::OnCancel() {}

// The base class is not called, so the window stays up while the host asks the other windows, one
// of which may refuse the end.
void TDlgMain::OnClose() { host_->OnMainWindowClose(); }

// A window that kept the end of the session back for its work (a composer storing its draft)
// answers here: the end goes on, or it was refused.
LRESULT TDlgMain::OnEndSession(WPARAM wParam, LPARAM) {
    host_->OnEndSessionAnswer(wParam != 0);
    return 0;
}

LRESULT TDlgMain::OnNetwork(WPARAM wParam, LPARAM lParam) {
    // wParam carries the event and lParam the reason for a session's end.
    host_->OnNetworkEvent(static_cast<int>(wParam), static_cast<int>(lParam));
    return 0;
}

LRESULT TDlgMain::OnAudit(WPARAM wParam, LPARAM lParam) {
    host_->OnAudit(static_cast<int>(wParam), lParam != 0);
    return 0;
}

LRESULT TDlgMain::OnRelogin(WPARAM, LPARAM) {
    // Signing in again can retire this very window while the handler is still running, so use no
    // member after this call.
    host_->Relogin();
    return 0;
}


// Both timers belong to the unattended run; other ids are ignored.
void TDlgMain::OnTimer(UINT_PTR id) {
    if (id == kCaptureTimer) host_->CaptureAndFinish();
    if (id == kPosterCaptureTimer) host_->CapturePoster();
}

}  // namespace lmr
