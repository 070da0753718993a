// A windowless control that shows its text as a caption and lays a real edit window over
// itself while it has the focus.
#pragma once

#include "veneer/edit_overlay.h"
#include "veneer/tctrl.h"

namespace veneer {

class TEdit : public virtual TCtrl, public virtual corekit::TObject {
public:
    TEdit();
    ~TEdit() override;

    CEdit* GetEdit() { return &m_edit; }
    HWND TypingWindow() const override { return m_edit.GetSafeHwnd(); }

    // 0 without an owner window; else makes the (hidden) edit window and returns 1.
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    // 1 opens the edit window over the caption, 0 takes its text back as the caption.
    int OnFocus(int focus) override;

private:
    OverlayEditId m_editId;  // before the edit: the window goes first
    CEdit m_edit;
};

}  // namespace veneer
