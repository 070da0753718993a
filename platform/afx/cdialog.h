// CDialog: dialogs made from a registered template (platform/ui/dialog_templates.h), modeless
// (Create) or modal (DoModal, a nested message loop that disables the owner until EndDialog).
// Esc and Enter reach OnCancel and OnOK through IsDialogMessage, which CDialog's
// PreTranslateMessage calls; an override that takes those keys first keeps them.
#pragma once

#include <memory>

#include "platform/afx/cwnd.h"
#include "platform/ui/dialog_templates.h"

#include "platform/base/export.h"
#include "platform/ui/dialog_codes.h"

PLATFORM_PUBLIC_BEGIN

// Data exchange: the suite's DoDataExchange binds controls of its templates.
class CDataExchange {
public:
    CDataExchange(CWnd* dlgWnd, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    // The control's window; null when the template has no such control.
    HWND PrepareCtrl(int id);
    void Fail() { m_bFailed = true; }
    bool m_bFailed = false;
};

// Subclasses control `id` of the dialog with `control` the first time (as the framework does).
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, UINT& value);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    using CWnd::Create;
    // Modeless: the window exists (hidden unless the template has WS_VISIBLE) after OnInitDialog.
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    // The EndDialog value, or -1 when the dialog could not be made or the loop ended otherwise
    // (WM_QUIT is posted again for the outer loop).
    virtual INT_PTR DoModal();
    // DoModal then builds the dialog from `tmpl` instead of a template registered by id: for
    // dialogs the platform itself lays out, whose ids would otherwise share the suite's range.
    BOOL InitModalIndirect(const platform::ui::DialogTemplate& tmpl, CWnd* parent = nullptr);
    // Ends a modal run with `result`; hides a modeless dialog.
    void EndDialog(int result);

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    virtual void DoDataExchange(CDataExchange* dx) { (void)dx; }

    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* control);
    void SetDefID(UINT id);
    DWORD GetDefID() const;
    void MapDialogRect(LPRECT rect) const;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // Without a class of its own the dialog gets the system's dialog class ("#32770").
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    afx_msg LRESULT HandleInitDialog(WPARAM wParam, LPARAM lParam);
    // Creates the window from the template with `parent` as parent or owner.
    BOOL CreateFromTemplate(HWND parent);
    DECLARE_MESSAGE_MAP()

private:
    bool PlacedByNobody(const platform::ui::DialogTemplate& t, const RECT& beforeInit) const;
    bool m_modal = false;
    bool m_continueModal = false;
    int m_nModalResult = -1;
    UINT m_defId = IDOK;
    std::unique_ptr<const platform::ui::DialogTemplate> m_indirect;
};

// Dialog keyboard handling for `dialog`: Esc sends WM_COMMAND IDCANCEL, Enter the default
// button's id (unless the focus control asks for all keys), Tab and Shift+Tab move the focus to
// the next or previous tab stop (unless the focus control takes Tab); other messages for the
// dialog's windows are dispatched. TRUE when the message was for the dialog and is done.
// Access keys too (platform/ui/mnemonic.h): Alt with a caption's "&" letter, or the letter
// alone where a button has the keyboard, presses that button or moves to that control.
BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
#define IsDialogMessage IsDialogMessageA
// The access key `msg` asks for among the dialog's child windows (buttons and labels by their
// captions, in tab order), acted on: TRUE when a control answered it. For windows that run
// their own dialog keys beside IsDialogMessage.
BOOL DialogMnemonic(HWND dialog, const MSG* msg);
// The tab stop after (or before) `control` in the dialog's tab order, wrapping around: the
// visible, enabled WS_TABSTOP children, and those of children holding controls (a dialog inside
// the dialog, or WS_EX_CONTROLPARENT). The first (or last) when `control` is none of them.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
// Ends the modal loop of a dialog made by CDialog, or hides a modeless one.
BOOL EndDialog(HWND dialog, INT_PTR result);

PLATFORM_PUBLIC_END
