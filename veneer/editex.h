// The edit window of a command edit: an edit control in the caption font of its command edit
// that reports, 500 ms after the last key or click, that typing has settled
// (TMSG_CMDEDIT_TEXT, wParam 0, lParam the edit).
#pragma once

#include <memory>

#include "corekit/tobject.h"
#include "platform/afx/afxctrls.h"
#include "veneer/types.h"

// Observer messages of the command edit; wParam a heap copy of the text (new[]; the receiver
// frees it with delete[]) unless said otherwise, lParam the command edit.
#define TMSG_CMDEDIT_COMMAND 332803  // 0x51403, the command icon was used
#define TMSG_CMDEDIT_TEXT 332804     // 0x51404, typing settled (from the edit: wParam 0, lParam the edit)
#define TMSG_CMDEDIT_LEAVE 332805    // 0x51405, the box lost the focus; wParam 0

class CEditEx : public CEdit, public virtual corekit::TObject {
    DECLARE_DYNAMIC(CEditEx)

public:
    CEditEx();
    ~CEditEx() override;

    // The font record the window's font is made from; set before the window is created.
    void SetFontRecord(const veneer::TFont& font);

    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

protected:
    afx_msg int OnCreate(LPCREATESTRUCTA cs);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnChar(UINT ch, UINT repeat, UINT flags);
    DECLARE_MESSAGE_MAP()

private:
    void RestartSettleTimer();

    std::unique_ptr<veneer::TFont> m_pFontRecord;
    CFont m_font;
    UINT m_nSettleTimer = 0;
};
