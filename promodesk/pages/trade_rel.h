// The trade compose page: a top-level window the trade start page opens and restores.
#pragma once

#include "veneer/tdialog.h"

namespace promodesk {

class T2_bsm_DlgRel : public veneer::TDialog {  // template 4046
public:
    static constexpr int kWidth = 543, kHeight = 489;
    T2_bsm_DlgRel();
    ~T2_bsm_DlgRel() override;
    // Gets WM_MKT_SHOWRESULTS (2028) on "立即查看".
    void SetNotifyWnd(HWND wnd);
    // Template 4046, desktop parent, 543 x 489, centred.
    bool CreateCompose();

    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }

private:
    HWND notify_ = nullptr;
};

}  // namespace promodesk
