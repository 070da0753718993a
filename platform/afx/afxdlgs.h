// The framework's common dialog classes over platform/ui/commdlg.h.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/cdialog.h"
#include "platform/afx/commdlg.h"
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

typedef struct __POSITION* POSITION;

// Passes template 0 to CDialog because the derived classes do not build their window from a
// template: their DoModal overrides call the system's dialog functions instead.
class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd* parent) : CDialog(0, parent) {}
};

// Callers may adjust m_ofn between construction and DoModal. Its pointers lead to the private
// buffers below, so the results must be read while this object lives.
class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    // `filter` is "description|patterns|...||" (patterns separated by ';').
    explicit CFileDialog(BOOL openFileDialog, LPCSTR defExt = nullptr, LPCSTR fileName = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR filter = nullptr,
                         CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);

    OPENFILENAMEA m_ofn{};

    // IDOK or IDCANCEL (also on error: CommDlgExtendedError tells).
    INT_PTR DoModal() override;
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;
    // Several files (OFN_ALLOWMULTISELECT).
    POSITION GetStartPosition() const;
    // Start with GetStartPosition and loop while `pos` is not null. A position out of range
    // returns an empty string and sets `pos` to null.
    CString GetNextPathName(POSITION& pos) const;

private:
    std::vector<CString> Paths() const;

    BOOL m_bOpenFileDialog;
    std::string m_filter;
    std::string m_defExt;
    // Carries the suggested name in and the selection out. m_ofn.lpstrFile points at its data, so
    // it must not be resized after construction.
    std::vector<char> m_fileBuffer;
    char m_fileTitle[MAX_PATH] = {};
};

// The getters read m_cf and m_lf directly, so before DoModal they report the initial values.
class CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    explicit CFontDialog(LPLOGFONTA initial = nullptr, DWORD flags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC* printerDC = nullptr, CWnd* parent = nullptr);

    CHOOSEFONTA m_cf{};
    LOGFONTA m_lf{};

    INT_PTR DoModal() override;
    void GetCurrentFont(LPLOGFONTA font) const;
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    // FW_SEMIBOLD is 600, so a weight of 600 already counts as bold while 500 does not.
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic ? TRUE : FALSE; }
    BOOL IsUnderline() const { return m_lf.lfUnderline ? TRUE : FALSE; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut ? TRUE : FALSE; }
};

class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    explicit CColorDialog(COLORREF initial = 0, DWORD flags = 0, CWnd* parent = nullptr);

    CHOOSECOLORA m_cc{};

    INT_PTR DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    void SetCurrentColor(COLORREF color) { m_cc.rgbResult = color; }

private:
    // Belongs to the object, so custom colours carry over between DoModal calls on the same dialog
    // but not to another one.
    COLORREF m_custom[16] = {};
};

PLATFORM_PUBLIC_END
