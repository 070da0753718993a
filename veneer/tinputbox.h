// A skinned input box: three picture parts (a left cap, a stretched middle, a square right
// end) with a real edit window inside. It can mask its caption as a password and swaps its
// pictures between a normal and an active set with the focus.
#pragma once

#include "platform/afx/afxgdi.h"
#include "veneer/edit_overlay.h"
#include "veneer/tctrl.h"

namespace veneer {

class TInputBox : public virtual TCtrl, public virtual corekit::TObject {
public:
    TInputBox();
    ~TInputBox() override;

    // Password mode masks the caption and the edit window with `character`. Returns 1.
    int SetStyle(int password, char character);
    // Normal left, middle, right, then active left, middle, right. Returns 1.
    int SetBgs(const char* normalLeft, const char* normalMiddle, const char* normalRight, const char* activeLeft,
               const char* activeMiddle, const char* activeRight);
    // The box's text: into the edit window and, masked when a password, the caption. Returns 1.
    int SetWndText(const char* text);
    // The edit window's current text; returns its length.
    int GetWndText(CString& text);
    HWND GetEditHwnd() const { return m_edit.GetSafeHwnd(); }
    HWND TypingWindow() const override { return m_edit.GetSafeHwnd(); }

    // Lays out the parts and makes the edit window.
    int OnPreCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnFocus(int focus) override;
    int OnParentSize(int cx, int cy) override;
    int OnEnable(int enable) override;
    int OnVisible(int visible) override;
    // The edit window takes the caption font (12 pixels high).
    int OnFontChange() override;
    int OnStrFormatChange() override;

private:
    enum Part { PART_LEFT = 0, PART_MIDDLE = 1, PART_RIGHT = 2, PART_COUNT = 3 };
    int SetNormal();
    int SetActive();
    void ApplyPictures(const CString* paths);

    CString m_strStored;  // what the box holds while closed: given by SetWndText or typed
    CFont m_editFont;     // before the edit: the window goes before its font
    OverlayEditId m_editId;  // before the edit: the window goes first
    CEdit m_edit;
    int m_bPassword = 0;
    CString m_strPassword{"*"};
    TCtrl m_part[PART_COUNT];
    CString m_strBg[6];  // normal left, middle, right, active left, middle, right
};

}  // namespace veneer
