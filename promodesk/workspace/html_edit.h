// The compose pages' HTML editor: a row of formatting tools over veneer's HTML editing control,
// whose document is kept in design mode; and CExplorer_html_edit, a plain window that hosts the
// browser control for a page that drives it itself.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/afx/clists.h"
#include "veneer/htmleditctrl2.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

class TDlgTips;

#define IDD_HTML_EDIT 4025
#define IDC_HTML_EDITOR 4027
#define IDC_FONT_FACE 4055
#define IDC_FONT_SIZE 4056

namespace promodesk {

// A passive picture control that its dialog moves on resize.
class TMovableCtrl : public veneer::TCtrl {
public:
    void MoveTo(const CRect& rect) {
        m_rcCtrl = rect;
        ResetRect();
    }
};

// Registers template 4025 (done when the library loads).
void RegisterHtmlEditTemplate();
// "file://" and the percent-encoded path of a file of the program folder.
std::string ProgramFileUrl(const char* name);

class TDlgHtmlEdit : public veneer::TDialog {
public:
    enum Tool { kBold, kItalic, kUnderline, kLeft, kCentre, kRight, kPicture, kColour, kToolCount };

    explicit TDlgHtmlEdit(CWnd* parent = nullptr);
    ~TDlgHtmlEdit() override;

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnTTips(UINT_PTR show, LONG_PTR ctrl) override;

    // Design mode off, then the empty page (emptymd.html) or the cleared page (clear.html); the
    // load-complete notice switches design mode on again.
    void NavigateEmpty();
    void NavigateClear();
    // Whether the editor still shows the text of one of its own pages, a hint to the user (the
    // empty page's "请勿输入重复内容…", or the prompt a cleared page may carry): that text,
    // unchanged since the page was loaded, and the keyboard has not come into the editor since.
    // However the keyboard arrives (a click, Tab, the page's own SetFocus), the hint goes and the
    // editor is empty; text equal to the hint that the user typed is the user's.
    bool ShowsHint();
    // The body's outer HTML or its text in code page 936: 0 read, 1 failed (out left unchanged).
    int GetBodyHtml(CString& html);
    int GetBodyText(CString& text);

    // The tool actions: the colour chooser and the insert-picture dialog.
    void ChooseColour();
    void InsertPicture();

    veneer::TCtrl& ToolButton(int tool) { return m_tools[tool]; }
    TDlgTips* Tips() const { return m_pTips; }
    const std::vector<std::string>& Faces() const { return m_faces; }

    veneer::CHtmlEditCtrl2 editor;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg void OnDestroy();
    afx_msg void OnFaceChange();
    afx_msg void OnSizeChange();
    DECLARE_MESSAGE_MAP()

private:
    // The editor's document window, where the keyboard arrives in the editor.
    class TKeyboardArrival : public CWnd {
    public:
        TDlgHtmlEdit* owner = nullptr;

    protected:
        afx_msg void OnSetFocus(CWnd* oldWnd);
        DECLARE_MESSAGE_MAP()
    };

    void CreateTips();
    void FillFontLists();
    void OnLoadComplete();
    void Place(int cx, int cy);
    bool LoadOwnPage(const char* name);
    void ClearHint();
    std::string BodyText();

    TKeyboardArrival m_arrival;
    bool m_bHintLoaded = false;  // an own page's text is in the editor, untouched by the keyboard
    std::string m_strHint;       // that page's text as it was loaded

    std::vector<std::string> m_faces;
    CComboBox m_cmbFace;
    CComboBox m_cmbSize;
    char m_szModule[1024] = {};
    char m_szTheme[1024] = {};
    TMovableCtrl m_separator;
    veneer::TCtrl m_tools[kToolCount];
    TDlgTips* m_pTips = nullptr;
    DWORD m_dwEvents = 0;
};

class CExplorer_html_edit : public CWnd {
    DECLARE_DYNCREATE(CExplorer_html_edit)
public:
    // Makes the browser control; the class name and the context are not used.
    BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                CCreateContext* context = nullptr) override;
    // The browser's Navigate (code page 936); FALSE without a control or for a refused URL.
    BOOL Navigate(LPCSTR url);
};

}  // namespace promodesk
