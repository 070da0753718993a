// The narrow about side page of a module panel: title, read-only introduction, and the
// information-check button with its number badge.
#pragma once

#include <string>

#include "platform/afx/crichedit.h"
#include "veneer/tcmbcfrl.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

#define IDD_USUAL_ABOUT 4009
#define TMSG_MKT_DETAIL 9221  // the information-check button; wParam 0, lParam 0

namespace promodesk {

class TDlgUsualAbout : public veneer::TDialog {
public:
    explicit TDlgUsualAbout(CWnd* parent = nullptr);
    ~TDlgUsualAbout() override;

    int SetTitle(const char* text);
    int SetIntroText(const char* text);
    int SetMsgCount(int count);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    CRichEditCtrl& Intro() { return intro_; }
    veneer::TCmbCfrl& CheckButton() { return button_; }
    veneer::TCtrl& Title() { return title_; }

protected:
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    std::string Skin(const char* name) const;

    char folder_[260] = {};
    char theme_[260] = {};
    veneer::TCtrl background_;
    veneer::TCtrl title_;
    veneer::TCtrl separator_;
    veneer::TCmbCfrl button_;
    CRichEditCtrl intro_;
};

}  // namespace promodesk
