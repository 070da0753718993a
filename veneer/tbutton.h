// Push buttons and check boxes: windowless controls drawn, hit-tested and fed with mouse events
// by their owning TDialog like every control.
#pragma once

#include "veneer/tctrl.h"

namespace veneer {

// A push button that behaves exactly as the base control.
class TButton : public virtual TCtrl, public virtual corekit::TObject {
public:
    TButton() = default;
};

// A check box whose check mark is the control's icon picture, chosen by check state and mouse
// state. It toggles on a completed click (press and release on the box), so observers read the
// new state from TMSG_CTRL_CLICK and TMSG_CTRL_LBUTTONUP.
class TCheckBox : public virtual TCtrl, public virtual corekit::TObject {
public:
    TCheckBox() = default;

    int GetChecked() const { return m_nChecked; }
    // Any non-zero value counts as checked; the icon follows the current mouse state. Returns 1.
    int SetChecked(int checked);
    // Paths of at most 259 bytes each (longer ones are cut); a null path counts as empty. The
    // icon becomes the checked-normal picture whatever the state. Returns 1.
    int SetBgs(const char* checkedNormal, const char* uncheckedNormal, const char* checkedHover,
               const char* uncheckedHover);

    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    // Toggles, then reports the click as the base does; 0 (the toggle kept) without an owner
    // window.
    int OnLButtonClick(UINT flags, CPoint point) override;

protected:
    enum Picture { PIC_CHECKED_NORMAL = 0, PIC_UNCHECKED_NORMAL, PIC_CHECKED_HOVER, PIC_UNCHECKED_HOVER, PIC_COUNT };
    // The picture for the check state and a mouse state (normal, or hover and pressed).
    const char* PictureFor(bool hovered) const;
    // Shows `path` as the icon unless it is shown already (hover and leave would decode it again).
    void ShowIcon(const char* path);

    int m_nChecked = 1;
    char m_szBgs[PIC_COUNT][260] = {};
};

}  // namespace veneer
