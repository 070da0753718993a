// The layered window a skinned dialog keeps behind itself when its skin asks for a shadow: a
// picture of the theme folder with per-pixel alpha, cut into nine parts so that its corners keep
// their size while it follows the dialog's size. Made and destroyed only by its dialog
// (TDialog::CreateShadowDlg), which sets the "topmost" and "theme" properties, the skin type,
// the size bands and the picture name before creating the window.
#pragma once

#include "corekit/tobject.h"
#include "platform/afx/afxwin.h"
#include "platform/base/modules.h"
#include "veneer/dlgbg.h"

class TDlgShadow : public CDialog, public veneer::TDlgBg, public virtual corekit::TObject {
public:
    typedef BOOL(WINAPI* UpdateLayeredWindowFn)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                                BLENDFUNCTION*, DWORD);
    typedef BOOL(WINAPI* SetLayeredWindowAttributesFn)(HWND, COLORREF, BYTE, DWORD);

    explicit TDlgShadow(CWnd* parent = nullptr);
    ~TDlgShadow() override;

    // The picture's file name in the theme folder; at most 259 characters are kept.
    void SetPicture(const char* name);

    BOOL OnInitDialog() override;
    // Esc and Enter are swallowed: the shadow never closes itself.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Shows the current picture with per-pixel alpha at the window's place and size.
    void UpdateLayered();

    HMODULE m_hUser32 = nullptr;
    UpdateLayeredWindowFn m_pfnUpdateLayeredWindow = nullptr;
    BLENDFUNCTION m_blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SetLayeredWindowAttributesFn m_pfnSetLayeredWindowAttributes = nullptr;
    char m_szPicture[264] = {};

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnPaint();
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnEraseBkgnd(CDC* dc);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
