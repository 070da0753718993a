#include "veneer/tedit.h"

#include "veneer/tdialog.h"

namespace veneer {

TEdit::TEdit() = default;
TEdit::~TEdit() = default;

int TEdit::OnCreate(UINT_PTR, LONG_PTR) {
    if (!OwnerHasWindow()) return 0;
    const CRect& rc = m_rcCtrl;
    CreateOverlayEdit(m_edit, m_editId, m_pOwner, CRect(rc.left + 10, rc.top + 8, rc.right - 6, rc.bottom - 2));
    return 1;
}

int TEdit::OnFocus(int focus) {
    if (focus == 1) {
        OpenOverlayEdit(m_edit, m_strText);
        InvalidateOwner();
        if (OwnerHasWindow()) m_pOwner->UpdateWindow();
    } else if (focus == 0) {
        // The owner tells every other control that it lost the focus; only an open box has a
        // text to give back, so a caption set from code survives clicks elsewhere.
        if (IsOverlayEditOpen(m_edit)) {
            CString text = OverlayEditText(m_edit);
            SetText(text, nullptr, nullptr);
            CloseOverlayEdit(m_edit);
            InvalidateOwner();
        }
    }
    return 1;
}

}  // namespace veneer
