// A three-band control that shows its text as a caption and becomes a real edit box when
// clicked; the command icon at its right end fires a command with the typed text. Settled
// typing (TMSG_CMDEDIT_TEXT), the command (TMSG_CMDEDIT_COMMAND) and leaving the box
// (TMSG_CMDEDIT_LEAVE) reach the observers; see veneer/editex.h for the messages.
#pragma once

#include "veneer/edit_overlay.h"
#include "veneer/editex.h"
#include "veneer/tctrlex3.h"

namespace veneer {

class TCmdEdit : public TCtrlEx3, public virtual corekit::TObject {
public:
    TCmdEdit();
    ~TCmdEdit() override;

    // Icon files relative to the theme folder: normal, hover, pressed (up to 259 characters
    // each). Returns 1.
    int SetIcon3(const char* normal, const char* hover, const char* pressed);
    CEditEx* GetEdit() { return &m_edit; }
    HWND TypingWindow() const override { return m_edit.GetSafeHwnd(); }
    // Opens the box for typing, as a click on its text does.
    int TakeKeyFocus() override;

    // The three-band resize, and the edit box follows the new rectangle.
    int ReSize(int dx, int dy) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseMove(UINT flags, CPoint point) override;
    int OnMouseHover(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMouseLeave(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnFocus(int focus) override;
    int OnSetText() override;
    int OnImageChange(int index) override;
    int OnRectChange() override;

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

private:
    // Shows icon 0 (normal), 1 (hover) or 2 (pressed) from the theme folder.
    int SetIcon(int which);
    void PlaceEdit();
    bool OnIcon(CPoint point) const { return m_rcIconPlace.PtInRect(point) != FALSE; }

    char m_szIcon[3][260] = {};
    OverlayEditId m_editId;  // before the edit: the window goes first
    CEditEx m_edit;
    int m_bTextSet = 0;
    // The cursor's previous point over this control, for entering and leaving the icon.
    CPoint m_ptPrev{0, 0};
    bool m_bHasPrev = false;
};

}  // namespace veneer
