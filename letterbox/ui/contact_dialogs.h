// The contact dialog (6004: add a contact to a custom group or edit one) and the group-name
// dialog (6005: the name of a new custom group or a group's new name).
#pragma once

#include <string>

#include "corekit/tobject.h"
#include "letterbox/mail_records.h"
#include "platform/afx/afxctrls.h"
#include "platform/afx/afxwin.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace letterbox {

class TDlgAddUser : public veneer::TDialog, public virtual corekit::TObject {
public:
    TDlgAddUser();
    ~TDlgAddUser() override;

    void SetAddMode(int mode) { addMode_ = mode; }
    void SetGroupId(int id) { groupId_ = id; }
    int AddMode() const { return addMode_; }
    int GroupId() const { return groupId_; }
    int AddrId() const { return addrId_; }
    // Only in edit mode and with a window: the fields from the contact; 1, else 0.
    int FillFromContact(const MAIL_CONTACT& contact);
    // Checks the fields and hands the contact to the client; 1 when it was handed over.
    int Submit();

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void DoDataExchange(CDataExchange* dx) override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnSubmit();
    afx_msg void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    void Close();
    std::string Field(UINT id) const;

    veneer::TCtrl title_;
    veneer::TCtrl close_;
    veneer::TCtrl minimize_;
    int addMode_ = 1;
    CComboBox sex_;
    int groupId_ = 0;
    int addrId_ = 0;
};

class TDlgUpdateName : public CDialog {
public:
    TDlgUpdateName();

    void SetRenameMode(int mode) { renameMode_ = mode; }
    void SetName(const char* name) { name_ = name ? name : ""; }
    // The name typed; cut at a character boundary to what a group record holds.
    void GetName(std::string& out) const { out = name_; }

    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int renameMode_ = 0;
    std::string name_;
};

}  // namespace letterbox
