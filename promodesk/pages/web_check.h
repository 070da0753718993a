// The website diagnosis display: runs the engine's item-by-item diagnosis of one site, writes
// each finding into its row of three blocks and ends with the grade, its face and advice.
// The start page lays it over its client area and destroys it when the user goes back.
#pragma once

#include "promodesk/engine/mkt_interface.h"
#include "veneer/tdialog.h"

namespace promodesk {

// The back callback: (request 4, 0, 0, user data); the result is the owner's.
using WebCheckCallback = int (*)(int request, int unused1, int unused2, void* user);

class TFive_Check_DlgWebCheck : public veneer::TDialog {
public:
    TFive_Check_DlgWebCheck();
    ~TFive_Check_DlgWebCheck() override;

    // Stores both, only when the user data is not null.
    void SetCallback(WebCheckCallback callback, void* user);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    void OnOK() override {}
    void OnCancel() override {}

protected:
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    WebCheckCallback callback_ = nullptr;
    void* user_ = nullptr;
};

}  // namespace promodesk
