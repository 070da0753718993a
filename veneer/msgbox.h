// The skinned modal message box (layout "msgbox" of the current theme): a title, an icon, the
// message, an OK and optionally a Cancel button, and a close button; it records which of them
// ended it. VnrMessageBox is the entry every deliverable uses.
#pragma once

#include <functional>
#include <string>

#include "corekit/tobject.h"
#include "platform/base/cstring.h"
#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

// Which control ended the box (TDlgMsgBox::m_nPressed).
#define VNR_MSGBOX_OK 0
#define VNR_MSGBOX_CANCEL 1
#define VNR_MSGBOX_CLOSE 2

// The box's type: OK only (0); OK and Cancel (1); OK and Cancel where OK gives something up (a
// typed mail) and the box opens with the keyboard on Cancel, so that Enter keeps it (2). The
// keyboard opens marked on OK otherwise.
#define VNR_MSGBOX_OKCANCEL_KEEP 2

class TDlgMsgBox : public veneer::TDialog, public virtual corekit::TObject {
public:
    // The message keeps at most 1023 bytes and each caption at most 255, cut before a character
    // that would not fit whole. Null captions keep "确定" and "取消".
    TDlgMsgBox(const char* text, int type, CWnd* parent, const char* okCaption = nullptr,
               const char* cancelCaption = nullptr);

    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    // The message label: wraps a message too wide for the box inside it.
    class TTextLabel : public veneer::TCtrl {
    public:
        // Renders `text` wrapped at the caption area's width, at most `maxHeight` high (the
        // last line that fits ends with an ellipsis), aligned to the top of the label.
        int SetWrappedText(const char* text, const veneer::TFont& font, int maxHeight);
        // How tall `text` is, all of it, wrapped in a label `labelWidth` wide.
        static int WrappedHeight(const char* text, const veneer::TFont& font, int labelWidth);
    };

    char m_szText[1024] = {};
    veneer::TCtrl m_lblTitle;
    veneer::TCtrl m_lblIcon;
    TTextLabel m_lblText;
    veneer::TCtrl m_btnOk;
    veneer::TCtrl m_btnCancel;
    int m_nType = 0;  // 0 OK only, 1 OK and Cancel, VNR_MSGBOX_OKCANCEL_KEEP
    CString m_strOk;
    CString m_strCancel;
    veneer::TCtrl m_btnClose;
    int m_nPressed = VNR_MSGBOX_OK;

protected:
    afx_msg void OnClose();
    afx_msg void OnDestroy();
    DECLARE_MESSAGE_MAP()
};

// Shows the box modally on the calling (UI) thread. Returns 1 (IDOK) when OK or the close box
// ended it, 2 (IDCANCEL) for Cancel, Esc or WM_CLOSE, -1 when the box could not be made. When
// `pressed` is not null it receives VNR_MSGBOX_OK, _CANCEL or _CLOSE.
int VnrMessageBox(const char* text, int type, CWnd* parent, const char* okCaption, const char* cancelCaption,
                  int* pressed);

namespace veneer::testing {

struct MsgBoxRequest {
    HWND parent;
    std::string text;  // code page 936
    int type;          // 0 OK, 1 OK and Cancel, VNR_MSGBOX_OKCANCEL_KEEP
};
// While set, VnrMessageBox asks the script which control ended the box (VNR_MSGBOX_OK, _CANCEL
// or _CLOSE) instead of showing it, and answers as the box would; empty: boxes show again.
void ScriptVnrMessageBox(std::function<int(const MsgBoxRequest&)> script);

}  // namespace veneer::testing
