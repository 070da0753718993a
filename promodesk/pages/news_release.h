// The news release window (template 4061). Placeholder: an empty free-standing window.
#pragma once

#include "veneer/tdialog.h"

namespace promodesk {

constexpr UINT IDD_NEWS_RELEASE = 4061;

class T_DlgRel : public veneer::TDialog, public virtual corekit::TObject {
public:
    explicit T_DlgRel(CWnd* parent = nullptr);
    ~T_DlgRel() override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override { ShowWindow(SW_HIDE); }
};

}  // namespace promodesk
