// The older trade panel of an earlier layout of the main marketing window and its posting form.
// The main window constructs and destroys the panel with itself and calls nothing else of it:
// neither window is ever made, and the form has no publish action.
#pragma once

#include "platform/afx/cedit.h"
#include "platform/afx/clists.h"
#include "promodesk/workspace/format_toolbar.h"
#include "promodesk/workspace/upfile_list.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/htmleditctrl2.h"
#include "veneer/tdialog.h"

namespace promodesk {

class TDlgBsmPost : public veneer::TDialog {
public:
    TDlgBsmPost();
    ~TDlgBsmPost() override;

    veneer::CHtmlEditCtrl2& Editor() { return editor_; }
    TFormatToolbar& Toolbar() { return toolbar_; }
    TUpFilePanel& Uploads() { return upfiles_; }
    // The notices of the format toolbar seen (not acted on).
    int ToolbarNotices() const { return notices_; }

    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* dx) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

private:
    CEdit title_;
    CEdit keywords_;
    CWnd kinds_[3];  // auto radios
    CComboBox classes_[2];
    veneer::CHtmlEditCtrl2 editor_;
    veneer::TRoundRectangle* frame_ = nullptr;
    TFormatToolbar toolbar_;
    TUpFilePanel upfiles_;
    int notices_ = 0;
};

class TDlgBsm : public veneer::TDialog {
public:
    TDlgBsm();
    ~TDlgBsm() override;

    TDlgBsmPost& Post() { return post_; }
    TDlgUsualAbout& About() { return about_; }

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

private:
    TDlgBsmPost post_;
    TDlgUsualAbout about_;
    veneer::TCtrl separator_;
};

}  // namespace promodesk
