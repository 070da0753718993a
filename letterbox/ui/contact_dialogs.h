// The contact dialog (6004: add a contact to a custom group or edit one) and the group-name
// dialog (6005: the name of a new custom group or a group's new name).
#pragma once

#include <functional>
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

// Which plug-in's build of the address-book windows: letterbox keeps one without a window;
// rolodex shows it, with its own look, checks and templates.
enum class AddrBookVariant { kLetterbox, kRolodex };

class TDlgAddUser : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgAddUser(AddrBookVariant variant = AddrBookVariant::kLetterbox);
    ~TDlgAddUser() override;

    void SetAddMode(int mode) { addMode_ = mode; }
    void SetGroupId(int id) { groupId_ = id; }
    int AddMode() const { return addMode_; }
    int GroupId() const { return groupId_; }
    int AddrId() const { return addrId_; }
    // On its way out (submitted or cancelled): hidden, and to be destroyed by its opener.
    bool Closing() const { return closing_; }
    // Only in edit mode and with a window: the fields from the contact; 1, else 0.
    int FillFromContact(const MAIL_CONTACT& contact);
    // Checks the fields and hands the contact to the client; 1 when it was handed over.
    int Submit();
    // Whether the group already has another contact (not `addrId`) with that e-mail address, as
    // far as its opener knows the group; none given: no address is taken.
    void SetAddressTaken(std::function<bool(const std::string& email, int addrId)> taken) { taken_ = std::move(taken); }
    // One "@" between a name without blanks and a host of dot-separated labels ending in letters.
    static bool IsMailAddress(const std::string& text);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    // Enter is 提交 (checked, handed over, closed); Esc and the window's close are 取消. The
    // window is modeless: the framework's own answer only hid it, with the input left in it.
    void OnOK() override;
    void OnCancel() override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    afx_msg void OnSubmit();
    afx_msg void OnCancelButton();
    DECLARE_MESSAGE_MAP()

private:
    void Close();
    std::string Field(UINT id) const;

    AddrBookVariant variant_;
    veneer::TCtrl title_;
    veneer::TCtrl close_;
    veneer::TCtrl minimize_;
    int addMode_ = 1;
    CComboBox sex_;
    int groupId_ = 0;
    int addrId_ = 0;
    // Set once the window is on its way out: nothing is handed over twice.
    bool closing_ = false;
    std::function<bool(const std::string&, int)> taken_;
};

// What both looks of the group-name dialog share: the mode, the name in and out, the texts.
class TGroupNameForm {
public:
    void SetRenameMode(int mode) { renameMode_ = mode; }
    int RenameMode() const { return renameMode_; }
    void SetName(const char* name) { name_ = name ? name : ""; }
    // The name typed; cut at a character boundary to what a group record holds.
    void GetName(std::string& out) const { out = name_; }

protected:
    const char* Title() const { return renameMode_ ? "Lumora 更改地址薄自定义组名" : "Lumora 添加地址薄自定义组"; }
    const char* Label() const { return renameMode_ ? "更改组名" : "输入组名"; }
    // The edit's text, kept whole as long as the record holds it.
    void Take(const std::string& typed);

    int renameMode_ = 0;
    std::string name_;
};

// The refusal text for a typed group name, or null when it may be sent: empty after trimming
// white space, or a name a custom group already has (the trimmed copy, exact comparison).
const char* GroupNameRefusal(const std::string& typed);

// letterbox's plain framework dialog.
class TDlgUpdateName : public CDialog, public TGroupNameForm {
public:
    TDlgUpdateName();

    BOOL OnInitDialog() override;
    void OnOK() override;
};

// rolodex's skinned dialog: refuses an empty name and a repeat, with the focus back in the edit.
class TDlgSkinUpdateName : public veneer::TDialog, public virtual corekit::TObject, public TGroupNameForm {
public:
    TDlgSkinUpdateName();

    BOOL OnInitDialog() override;
    void OnOK() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind);
    DECLARE_MESSAGE_MAP()

private:
    CEdit edit_;
    CStatic label_;
    veneer::TCtrl title_;
    veneer::TCtrl close_;
};

}  // namespace letterbox
