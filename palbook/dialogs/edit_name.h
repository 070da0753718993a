// The remark-name editor: a modal dialog that only collects the name the user gives a friend;
// the main window sends it.
#pragma once

#include <string>

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

namespace palbook {

constexpr UINT IDD_DLG_EDITNAME = 304;
constexpr int IDC_EDIT_REMARK = 1263;

// The contact dialogs' templates, resources of the module that shows them.
void RegisterContactTemplates(HINSTANCE module);

class TDlgEditNameWnd : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit TDlgEditNameWnd(CWnd* parent);

    // After OK the edit's text as typed (nothing is checked or trimmed); after cancel or close
    // empty.
    const std::string& GetName() const { return name_; }

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override;
    void OnCancel() override;

    veneer::TCtrl& OkButton() { return ok_; }
    veneer::TCtrl& CancelButton() { return cancel_; }
    veneer::TCtrl& CloseButton() { return close_; }

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    veneer::TCtrl close_, title_, prompt_, ok_, cancel_;
    std::string name_;
};

}  // namespace palbook
