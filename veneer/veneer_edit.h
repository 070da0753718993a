// An edit window (not a windowless control) with a picture tiled behind its text and a text
// colour of its own, for single fields on skinned backgrounds. The picture is read when the
// window is created.
#pragma once

#include "platform/afx/afxctrls.h"
#include "platform/afx/afxgdi.h"

namespace veneer {

class VeneerEdit : public CEdit {
    DECLARE_DYNAMIC(VeneerEdit)

public:
    VeneerEdit();
    ~VeneerEdit() override;

    // Returns 1.
    int SetTextClr(COLORREF color);
    // 0 for a null path, else 1; takes effect when the window is created.
    int SetBmp(const char* path);

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg HBRUSH CtlColor(CDC* dc, UINT ctlColor);
    afx_msg void OnChange();
    DECLARE_MESSAGE_MAP()

private:
    CBitmap m_bmpBg;
    CBrush m_brBg;
    CString m_strBmp;
    COLORREF m_clrText = 0;
};

}  // namespace veneer
