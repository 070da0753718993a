// The sign-in window: account and password, the sign-in button and the outcome in words.
#pragma once

#include "platform/base/cstring.h"
#include "veneer/tdialog.h"
#include "veneer/tinputbox.h"

namespace lmr {

class Host;

constexpr UINT IDD_LMR_LOGIN = 101;
constexpr int kLoginWidth = 360;
constexpr int kLoginHeight = 260;

class TDlgLogin : public veneer::TDialog {
public:
    explicit TDlgLogin(Host* host);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnCancel() override;
    void OnOK() override;

    // What the boxes hold now.
    CString Account();
    CString Password();
    void SetAccount(const char* account);
    void SetPassword(const char* password);
    // Signs in with what the boxes hold (the button and Enter do this); an empty field is
    // answered in the window instead.
    void Submit();
    // The message line: empty clears it.
    void ShowMessage(const char* text, bool error);
    const CString& Message() const { return message_; }
    // While signing in the inputs and the button are off.
    void SetBusy(bool busy);

    static void RegisterTemplate();

protected:
    afx_msg LRESULT OnSignInDone(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnDisplayLost(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnTerminate(WPARAM wParam, LPARAM lParam);
    afx_msg void OnClose();
    afx_msg void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    Host* host_;
    veneer::TCtrl title_;
    veneer::TCtrl close_;
    veneer::TCtrl accountLabel_;
    veneer::TCtrl passwordLabel_;
    veneer::TInputBox account_;
    veneer::TInputBox password_;
    veneer::TCtrl messageLine_;
    veneer::TCtrl signIn_;
    CString message_;
};

}  // namespace lmr
