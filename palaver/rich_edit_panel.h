// A framed rich edit of the chat window (the message view or the input box), with a one-line
// tip strip above it that the friend's status fills and a close button hides.
#pragma once

#include "veneer/oleriched.h"
#include "veneer/tdialog.h"

namespace palaver {

class TDlgOleRichEditPnl : public veneer::TDialog {
public:
    static constexpr UINT kTemplateId = 297;
    static constexpr int kRichEditId = 1225;
    static constexpr int kStripHeight = 24;

    explicit TDlgOleRichEditPnl(CWnd* parent = nullptr);
    ~TDlgOleRichEditPnl() override;

    // Registers the panel's template for the module that holds this code (once).
    static void RegisterTemplate();

    COleRichEditCtrl& GetRichEdit() { return m_richEdit; }
    // 0 hides the strip; 1 busy, 2 away, anything else offline or invisible.
    void SetStatus(int status);
    int GetStatus() const { return m_nStatus; }
    void ShowTips(const char* text);
    void HideTips();
    bool TipShown() const { return m_bTipShown; }
    CString TipText() const;
    veneer::TCtrl& TipCloseButton() { return m_btnTipClose; }
    // The painted strip area: grey while the strip shows, white while it is hidden.
    const veneer::TRectangle* StripArea() const { return m_pStrip; }
    // The cursor over the panel (a predefined cursor id).
    void SetCursorId(LPCSTR cursor) { m_cursor = cursor; }
    // Enter, Alt+S and Alt+C go to the chat window's key handling.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    int OnTLButtonClick(UINT_PTR wParam, LONG_PTR lParam) override;

    afx_msg void OnSize(UINT type, int cx, int cy);
    afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    afx_msg LRESULT OnOleLButtonDown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOleDblClick(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOleRButtonDown(WPARAM wParam, LPARAM lParam);
    afx_msg LRESULT OnOleSetFocus(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void ReLayout();
    LRESULT ForwardToParent(UINT message, WPARAM wParam, LPARAM lParam);

    COleRichEditCtrl m_richEdit;
    veneer::TCtrl m_lblTip;
    veneer::TCtrl m_btnTipClose;
    veneer::TRectangle* m_pStrip = nullptr;  // owned by the dialog's overlays
    int m_nStatus = 0;
    bool m_bTipShown = false;
    LPCSTR m_cursor = IDC_ARROW;
};

}  // namespace palaver
