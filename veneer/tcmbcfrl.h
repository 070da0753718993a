// A control that carries a smaller control, the tip, inside its rectangle (a tab with its own
// delete button, a picture slot with its remove badge). Mouse events on the visible tip belong
// to the tip; a completed press on it is reported as TMSG_CMBCFRL_TIP_UP.
#pragma once

#include "veneer/tctrl.h"

// wParam as the tip's release (0), lParam the combo control.
#define TMSG_CMBCFRL_TIP_UP 459785  // 0x70409

namespace veneer {

class TCmbCfrl : public TCtrl, public virtual corekit::TObject {
public:
    TCmbCfrl();
    ~TCmbCfrl() override;

    // Normal, hover, pressed; each kept up to 259 characters. Returns 1.
    int SetTipImage(const char* normal, const char* hover, const char* pressed);
    // One picture, index 0..2; any other index changes nothing. Returns the index.
    int SetTipImage(const char* path, int index);
    // The tip's place relative to the outer control; lays the control out again.
    int SetTipCtrlPos(int x, int y, int cx, int cy);
    // 0 until the tip exists.
    int SetTipText(const char* text, TFont* font, TStrFormat* format);
    int VisibleTip(int visible);
    int EnableTip(int enable);
    void SetSubTips(const char* text);
    void SubCtrlVisible(int visible);
    TCtrl* GetTip() { return &m_tip; }

    int ResetRect() override;
    int ReSize(int dx, int dy) override;
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonUp(UINT flags, CPoint point) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;
    int OnEnable(int enable) override;
    int OnVisible(int visible) override;

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

private:
    // True when the visible tip lies under the point: the event is the tip's.
    bool OnTip(CPoint point) const;

    TCtrl m_tip;
    char m_szTipImage[3][260] = {};
    CRect m_rcTip{0, 0, 0, 0};  // x, y, x + cx, y + cy relative to the outer control
    int m_bCreated = 0;
};

}  // namespace veneer
