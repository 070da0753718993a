// A bare rich edit for skinned surfaces: transparent background and no painting of its own.
#pragma once

#include "corekit/tobject.h"
#include "platform/afx/afxctrls.h"
#include "platform/afx/crichedit.h"
#include "platform/controls/richedit/richedit.h"

namespace veneer {

class TRchEdit : public CRichEditCtrl, public virtual corekit::TObject {
public:
    TRchEdit();
    ~TRchEdit() override;

protected:
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
    afx_msg void OnPaint();
    DECLARE_MESSAGE_MAP()
};

}  // namespace veneer
