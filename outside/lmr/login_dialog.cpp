/*
 * Draws the sign-in form and turns what the user does in it into calls on the host, which owns
 * this window and does the signing in. Enter and the button meet in Submit, which checks the boxes
 * and hands their text to Host::SignIn. The result comes back as a window message and is passed on
 * to the host, so it is handled on the UI thread. Esc, the close button and WM_CLOSE all go to the
 * host too; nothing here destroys the window.
 */
#include "outside/lmr/login_dialog.h"

#include "outside/lmr/host.h"
#include "outside/lmr/skin_parts.h"
#include "platform/afx/winapp.h"
#include "veneer/draw.h"

namespace lmr {

BEGIN_MESSAGE_MAP(TDlgLogin, veneer::TDialog)
    ON_MESSAGE(WM_LMR_SIGNIN_DONE, OnSignInDone)
    ON_MESSAGE(WM_LMR_DISPLAY_LOST, OnDisplayLost)
    ON_MESSAGE(WM_LMR_TERMINATE, OnTerminate)
    ON_WM_CLOSE()
    ON_WM_TIMER()
END_MESSAGE_MAP()

void TDlgLogin::RegisterTemplate() {
    // dialog units of the 8-point font: 360 x 260 pixels
    RegisterSkinnedTemplate(IDD_LMR_LOGIN, 240, 160, "Lumora 登录");
}

TDlgLogin::TDlgLogin(Host* host) : veneer::TDialog(IDD_LMR_LOGIN, nullptr), host_(host) { SetSkinnedType(this); }

BOOL TDlgLogin::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PlaceSkinnedWindow(this, "Lumora 登录", kLoginWidth, kLoginHeight);
    DrawRectangle(CRect(0, 0, kLoginWidth, kLoginHeight), kBody, 1, kFrame);
    DrawRectangle(CRect(0, 0, kLoginWidth, 36), kTitleBand, 0, 0);
    // The input boxes created below sit just inside these two frames (92 to 318 within 90 to 320),
    // so a frame and its box have to be moved together.
    DrawRectangle(CRect(90, 62, 320, 90), RGB(255, 255, 255), 1, kFrame);
    DrawRectangle(CRect(90, 104, 320, 132), RGB(255, 255, 255), 1, kFrame);

    MakeLabel(title_, CRect(12, 6, 240, 30), this, "Lumora 登录", veneer::SongFont(12, RGB(255, 255, 255), true));
    MakePictureButton(close_, CRect(kLoginWidth - 43, 0, kLoginWidth, 21), this, "window_close");
    MakeLabel(accountLabel_, CRect(36, 66, 88, 88), this, "账号", veneer::SongFont(12, RGB(51, 51, 51)));
    MakeLabel(passwordLabel_, CRect(36, 108, 88, 130), this, "密码", veneer::SongFont(12, RGB(51, 51, 51)));
    account_.Create(CRect(92, 63, 318, 89), this, veneer::TCTRL_PUSH);
    password_.SetStyle(1, '*');
    password_.Create(CRect(92, 105, 318, 131), this, veneer::TCTRL_PUSH);
    messageLine_.Create(CRect(36, 146, 330, 190), this, veneer::TCTRL_PASSIVE);
    MakeTextButton(signIn_, CRect(137, 204, 222, 225), this, "登录");
    // Enter signs in from the boxes too; Esc is the close button (OnCancel).
    SetDefaultCtrl(&signIn_);
    return TRUE;
}

// Blanks around the account are dropped, so a box holding only spaces counts as empty in Submit
// and in SetBusy.
CString TDlgLogin::Account() {
    CString text;
    account_.GetWndText(text);
    text.Trim();
    return text;
}

// Not trimmed, unlike the account: a blank at either end may belong to the password.
CString TDlgLogin::Password() {
    CString text;
    password_.GetWndText(text);
    return text;
}

void TDlgLogin::SetAccount(const char* account) { account_.SetWndText(account); }

void TDlgLogin::SetPassword(const char* password) { password_.SetWndText(password); }

void TDlgLogin::ShowMessage(const char* text, bool error) {
    // A null text is taken as an empty one, which clears the line.
    message_ = text ? text : "";
    veneer::TFont font = veneer::SongFont(12, error ? kErrorText : RGB(51, 51, 51));
    veneer::TStrFormat plain{4, 0, 0};
    messageLine_.SetText(message_, &font, &plain);
    TInvalidateRect(messageLine_.GetRect());
}

void TDlgLogin::SetBusy(bool busy) {
    account_.Enable(!busy);
    password_.Enable(!busy);
    signIn_.Enable(!busy);
    Invalidate(FALSE);
    // The focus is moved only when the boxes are usable again and this window is the active one,
    // so that the keyboard is not pulled away from another window.
    if (busy || ::GetActiveWindow() != m_hWnd) return;
    // Back from a refused sign-in the password box was emptied: the keyboard goes into it,
    // whichever stop sent the sign-in (Enter in the box, or 登录 reached with Tab, which would
    // otherwise keep it), so the password is typed again at once.
    if (!Account().IsEmpty()) {
        password_.TakeKeyFocus();
        return;
    }
    // Else the window passes the focus on again (to the first empty box).
    if (::GetFocus() != m_hWnd && (!::GetFocus() || !::IsChild(m_hWnd, ::GetFocus()))) ::SetFocus(m_hWnd);
}

void TDlgLogin::Submit() {
    // Enter reaches this method through OnOK whatever the button's state, so the disabled button
    // is tested here; otherwise Enter during a running sign-in would start a second one.
    if (!signIn_.IsEnable()) return;
    const CString account = Account();
    CString password = Password();
    if (account.IsEmpty()) {
        ShowMessage("请输入账号", true);
        return;
    }
    if (password.IsEmpty()) {
        ShowMessage("请输入密码", true);
        return;
    }
    host_->SignIn(account, password);
}

int TDlgLogin::OnTLButtonClick(UINT_PTR, LONG_PTR lParam) {
    auto* ctrl = reinterpret_cast<veneer::TCtrl*>(lParam);
    if (ctrl == &signIn_) Submit();
    else if (ctrl == &close_) host_->OnSignInWindowClose();
    return 1;
}

// The base class is not called, so Enter does not end the dialog as it would by default.
void TDlgLogin::OnOK() { Submit(); }

void TDlgLogin::OnCancel() { host_->OnSignInWindowClose(); }

void TDlgLogin::OnClose() { host_->OnSignInWindowClose(); }

LRESULT TDlgLogin::OnDisplayLost(WPARAM, LPARAM) {
    host_->OnDisplayLost();
    return 0;
}

LRESULT TDlgLogin::OnTerminate(WPARAM, LPARAM) {
    host_->OnTerminateRequest();
    return 0;
}

LRESULT TDlgLogin::OnSignInDone(WPARAM wParam, LPARAM) {
    host_->OnSignInDone(static_cast<int>(wParam));
    return 0;
}

void TDlgLogin::OnTimer(UINT_PTR id) {
    if (id == kCaptureTimer) host_->CaptureAndFinish();
}

}  // namespace lmr
