/*
 * Fills a page with two child dialogs held as members: the manager on the left, 680 pixels wide,
 * and the about column from x 679 on. OnInitDialog creates the manager and, through MakeAbout, the
 * column; OnShowWindow then places the column and shows it. OnDestroy unhooks and destroys both
 * windows before the base class handles the message.
 */
#include "promodesk/workspace/custom_srv.h"

#include <string>

#include "corekit/text_helpers.h"
#include "promodesk/workspace/usual_about.h"
#include "veneer/skin.h"

namespace promodesk {

BEGIN_MESSAGE_MAP(TDlgCustomSrv, veneer::TDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_SIZE()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

TDlgCustomSrv::TDlgCustomSrv(CWnd* parent) : veneer::TDialog(IDD_USUAL_ABOUT, parent) {
    GetCurModulePath(folder_, sizeof(folder_));
    GetTheme(theme_, sizeof(theme_));
    childType_.child = 1;
}

TDlgCustomSrv::~TDlgCustomSrv() {
    mgr_.Unadvise(this);
    about_.Unadvise(this);
}

BOOL TDlgCustomSrv::OnInitDialog() {
    veneer::TDialog::OnInitDialog();
    PaintRectangle(CRect(0, 0, 902, 488), (std::string(folder_) + "/skins/" + theme_ + "/bg_sub.png").c_str(), 255);
    mgr_.Advise(this);
    mgr_.SetType(&childType_);
    if (mgr_.Create(IDD_PLUGIN_MGR, this)) {
        mgr_.MoveWindow(0, 0, 680, 488, TRUE);
        mgr_.ShowWindow(SW_SHOW);
    }
    MakeAbout();
    return TRUE;
}

// Called from OnInitDialog and again on each show; the window check makes a repeated call do
// nothing while the column exists.
void TDlgCustomSrv::MakeAbout() {
    if (about_.GetSafeHwnd()) return;
    about_.Advise(this);
    about_.SetType(&childType_);
    about_.SetSizeBand(2, 2, 2, 2);
    about_.Create(IDD_USUAL_ABOUT, this);
}

void TDlgCustomSrv::OnShowWindow(BOOL show, UINT status) {
    veneer::TDialog::OnShowWindow(show, status);
    if (!show) return;
    MakeAbout();
    if (about_.GetSafeHwnd()) {
        about_.ShowWindow(SW_SHOW);
        about_.MoveWindow(679, 0, 224, 488, TRUE);
    }
}

void TDlgCustomSrv::OnSize(UINT type, int cx, int cy) {
    veneer::TDialog::OnSize(type, cx, cy);
    // A size message can arrive before OnInitDialog has made the manager, hence the window check.
    if (mgr_.GetSafeHwnd()) {
        mgr_.MoveWindow(0, 0, 680, 488, TRUE);
        mgr_.ShowWindow(SW_SHOW);
    }
}

void TDlgCustomSrv::OnDestroy() {
    mgr_.Unadvise(this);
    if (mgr_.GetSafeHwnd()) mgr_.DestroyWindow();
    about_.Unadvise(this);
    if (about_.GetSafeHwnd()) about_.DestroyWindow();
    veneer::TDialog::OnDestroy();
}

}  // namespace promodesk
