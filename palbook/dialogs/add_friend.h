// The modal dialog in which the user writes the verification message and sends a friend
// request.
#pragma once

#include <memory>
#include <string>

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook {

constexpr UINT IDD_DLG_ADDFRIEND = 162;
constexpr int IDC_VERIFY_TEXT = 1075;
constexpr int IDC_ADD_LINE = 1077;

// What the dialog asks of the IM service.
class AddFriendLink {
public:
    virtual ~AddFriendLink() = default;
    // The user's name and e-mail as the service has them (empty when unknown).
    virtual void ReadUser(int userId, std::string* name, std::string* email);
    virtual void Send(int userId, const std::string& text);  // CMD_JoinUp
};

void RegisterAddFriendTemplate(HINSTANCE module);

class TDlgAddFrdWnd : public veneer::TDialog, public virtual corekit::TObject {
public:
    TDlgAddFrdWnd(int userId, CWnd* parent, std::unique_ptr<AddFriendLink> link = nullptr);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override;

    // The text above the message: who is asked. It claims nothing before the request is sent.
    const std::string& RequestText() const { return requestText_; }
    veneer::TCtrl& OkButton() { return ok_; }
    veneer::TCtrl& CancelButton() { return cancel_; }
    veneer::TCtrl& CloseButton() { return close_; }

    // The colour hook of the native edit and statics: black on white.
    virtual HBRUSH CtlColor(CDC* dc, CWnd* ctrl, UINT kind);

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* ctrl, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    int userId_;
    std::unique_ptr<AddFriendLink> link_;
    std::string requestText_;
    veneer::TCtrl title_, close_, ok_, cancel_, text_, label_;
};

}  // namespace palbook
