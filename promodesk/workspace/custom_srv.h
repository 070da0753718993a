// The business-applications page, page 4 of the main marketing window: the application manager
// page on the left and the about column on the right.
#pragma once

#include "promodesk/workspace/app_list.h"
#include "promodesk/workspace/custom_about.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/tdialog.h"

namespace promodesk {

class TDlgCustomSrv : public veneer::TDialog {
public:
    explicit TDlgCustomSrv(CWnd* parent = nullptr);
    ~TDlgCustomSrv() override;

    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    TDlgPluginMgr& Manager() { return mgr_; }
    TDlgCustomAbout& About() { return about_; }

protected:
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void MakeAbout();

    TDlgPluginMgr mgr_;
    TDlgCustomAbout about_;
    char folder_[260] = {};
    char theme_[260] = {};
    tagTDLG_TYPE childType_{};
};

}  // namespace promodesk
