/*
 * Keeps the text background transparent in colour requests and answers paint messages with an
 * empty CPaintDC, which validates the window without running the base class's painting.
 */
#include "veneer/trchedit.h"

namespace veneer {

BEGIN_MESSAGE_MAP(TRchEdit, CRichEditCtrl)
    ON_WM_CTLCOLOR()
    ON_WM_PAINT()
END_MESSAGE_MAP()

TRchEdit::TRchEdit() = default;
TRchEdit::~TRchEdit() = default;

HBRUSH TRchEdit::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
    HBRUSH brush = CRichEditCtrl::OnCtlColor(dc, wnd, ctlColor);
    if (dc) dc->SetBkMode(TRANSPARENT);
    return brush;
}

void TRchEdit::OnPaint() {
    CPaintDC dc(this);
    dc.SetBkMode(TRANSPARENT);
}

}  // namespace veneer
