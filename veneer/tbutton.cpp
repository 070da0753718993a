/*
 * Keeps a check box's icon in step with its check state and the mouse. PictureFor picks one of
 * four stored paths and ShowIcon loads it when it is not already on show. Until SetBgs has stored
 * the paths they are empty and the icon is left alone. A click passes through SetChecked before
 * the base handles it.
 */
#include "veneer/tbutton.h"

#include "veneer/fixed_text.h"

namespace veneer {

const char* TCheckBox::PictureFor(bool hovered) const {
    if (m_nChecked) return m_szBgs[hovered ? PIC_CHECKED_HOVER : PIC_CHECKED_NORMAL];
    return m_szBgs[hovered ? PIC_UNCHECKED_HOVER : PIC_UNCHECKED_NORMAL];
}

void TCheckBox::ShowIcon(const char* path) {
    // An equal path counts as shown only while the icon has an image DC; without one the picture
    // is loaded again.
    if (!*path || (m_pImageDC[TIMG_ICON] && m_strImagePath[TIMG_ICON] == path)) return;
    SetImage(path, TIMG_ICON, 0);
}

int TCheckBox::SetChecked(int checked) {
    m_nChecked = checked;
    // A pressed box uses the hover pictures, as there is no pressed set.
    const bool hovered = m_nStatus == TSTATUS_HOVER || m_nStatus == TSTATUS_PRESSED;
    ShowIcon(PictureFor(hovered));
    return 1;
}

int TCheckBox::SetBgs(const char* checkedNormal, const char* uncheckedNormal, const char* checkedHover,
                      const char* uncheckedHover) {
    CopyFixedText(m_szBgs[PIC_CHECKED_NORMAL], checkedNormal);
    CopyFixedText(m_szBgs[PIC_UNCHECKED_NORMAL], uncheckedNormal);
    CopyFixedText(m_szBgs[PIC_CHECKED_HOVER], checkedHover);
    CopyFixedText(m_szBgs[PIC_UNCHECKED_HOVER], uncheckedHover);
    ShowIcon(m_szBgs[PIC_CHECKED_NORMAL]);
    return 1;
}

int TCheckBox::OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) {
    ShowIcon(PictureFor(true));
    return TCtrl::OnMouseHover(wParam, lParam);
}

int TCheckBox::OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) {
    ShowIcon(PictureFor(false));
    return TCtrl::OnMouseLeave(wParam, lParam);
}

int TCheckBox::OnLButtonClick(UINT flags, CPoint point) {
    // Only a press and release on the box toggles it: a press dragged off changes nothing.
    SetChecked(m_nChecked ? 0 : 1);
    InvalidateOwner();
    if (!OwnerHasWindow()) return 0;
    return TCtrl::OnLButtonClick(flags, point);
}

}  // namespace veneer
