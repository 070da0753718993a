// The about column of the business-applications page: a title, the text of customsrv.xml and a
// button that opens the web site.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"
#include "platform/afx/afxgdi.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/veneer_edit.h"

namespace promodesk {

class TDlgCustomAbout : public veneer::TDialog {
public:
    explicit TDlgCustomAbout(CWnd* parent = nullptr);
    ~TDlgCustomAbout() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    veneer::VeneerEdit& TextBox() { return text_; }
    veneer::TCtrl& WebButton() { return web_; }
    // The text of customsrv.xml; empty when the file is missing, malformed or the text is too long.
    static std::string AboutText(const std::string& skinFolder);

protected:
    afx_msg void OnShowWindow(BOOL show, UINT status);
    DECLARE_MESSAGE_MAP()

private:
    std::string skin_;
    veneer::TCtrl title_;
    veneer::TCtrl line_;
    veneer::TCtrl web_;
    veneer::VeneerEdit text_;
    CFont textFont_;
};

}  // namespace promodesk
