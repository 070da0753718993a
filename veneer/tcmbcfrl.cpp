/*
 * Nests one control, the tip, in another and splits the mouse between them. The tip's place and
 * pictures are stored here first; OnCreate builds the tip from them and sets m_bCreated, which the
 * picture, text, show and enable setters check before they touch it. Later moves and resizes run
 * through ResetRect, which places the tip again from the outer rectangle. The tip's messages come
 * back through OnMessage.
 */
#include "veneer/tcmbcfrl.h"

#include <algorithm>

#include "veneer/fixed_text.h"
#include "veneer/tdialog.h"

namespace veneer {

TCmbCfrl::TCmbCfrl() = default;

TCmbCfrl::~TCmbCfrl() { m_tip.Unadvise(this); }

int TCmbCfrl::SetTipImage(const char* normal, const char* hover, const char* pressed) {
    const char* paths[3] = {normal, hover, pressed};
    for (int i = 0; i < 3; ++i) SetTipImage(paths[i], i);
    return 1;
}

int TCmbCfrl::SetTipImage(const char* path, int index) {
    if (index < 0 || index > 2) return index;
    CopyFixedText(m_szTipImage[index], path);
    // Before creation the path is only stored, and OnCreate loads it.
    if (m_bCreated) m_tip.SetImage(m_szTipImage[index], index, 0);
    return index;
}

int TCmbCfrl::SetTipCtrlPos(int x, int y, int cx, int cy) {
    m_rcTip = CRect(x, y, x + cx, y + cy);
    return ResetRect();
}

int TCmbCfrl::SetTipText(const char* text, TFont* font, TStrFormat* format) {
    return m_bCreated ? m_tip.SetText(text, font, format) : 0;
}

int TCmbCfrl::VisibleTip(int visible) {
    if (m_bCreated) m_tip.Visible(visible);
    return m_tip.IsVisible();
}

int TCmbCfrl::EnableTip(int enable) {
    if (m_bCreated) m_tip.Enable(enable);
    return m_tip.IsEnable();
}

void TCmbCfrl::SetSubTips(const char* text) { m_tip.SetTips(text); }

void TCmbCfrl::SubCtrlVisible(int visible) {
    m_tip.Visible(visible);
    m_tip.Enable(visible);
}

bool TCmbCfrl::OnTip(CPoint point) const {
    return m_bCreated && m_tip.IsVisible() && m_tip.GetRect().PtInRect(point);
}

int TCmbCfrl::ResetRect() {
    OnRectChange();
    const CRect& outer = m_rcCtrl;
    // Cuts the tip to the outer control: with outer 100..200, a tip at x 90 and 20 wide would span
    // 190..210 and is clipped to 190..200. The inner max keeps the upper bound from falling below
    // the lower, which std::clamp requires, when the rectangle is inverted.
    auto clampX = [&](int x) { return std::clamp(x, outer.left, std::max(outer.left, outer.right)); };
    auto clampY = [&](int y) { return std::clamp(y, outer.top, std::max(outer.top, outer.bottom)); };
    m_tip.Clip(CRect(clampX(outer.left + m_rcTip.left), clampY(outer.top + m_rcTip.top),
                     clampX(outer.left + m_rcTip.right), clampY(outer.top + m_rcTip.bottom)));
    m_tip.ResetRect();
    CString caption;
    m_tip.GetText(caption);
    m_tip.SetText(caption, nullptr, nullptr);
    InvalidateOwner();
    return 1;
}

int TCmbCfrl::ReSize(int, int) {
    ResetRect();
    return 1;
}

int TCmbCfrl::OnCreate(UINT_PTR, LONG_PTR) {
    m_tip.Advise(this);
    const CRect& outer = m_rcCtrl;
    m_tip.Create(CRect(outer.left + m_rcTip.left, outer.top + m_rcTip.top, outer.left + m_rcTip.right,
                       outer.top + m_rcTip.bottom),
                 m_pOwner, TCTRL_PUSH);
    for (int i = 0; i < 3; ++i) m_tip.SetImage(m_szTipImage[i], i, 0);
    // Set last, so OnTip claims no point before the tip has its rectangle and pictures.
    m_bCreated = 1;
    return 1;
}

int TCmbCfrl::OnLButtonDown(UINT flags, CPoint point) {
    // Returning before the base call keeps the outer control from being pressed along with its
    // tip; the other button handlers do the same.
    if (OnTip(point)) return 0;
    TCtrl::OnLButtonDown(flags, point);
    return 1;
}

int TCmbCfrl::OnLButtonUp(UINT flags, CPoint point) {
    if (OnTip(point)) return 0;
    TCtrl::OnLButtonUp(flags, point);
    return 1;
}

int TCmbCfrl::OnLButtonClick(UINT flags, CPoint point) {
    if (OnTip(point)) return 0;
    TCtrl::OnLButtonClick(flags, point);
    return 1;
}

int TCmbCfrl::OnRButtonDown(UINT flags, CPoint point) {
    if (OnTip(point)) return 0;
    TCtrl::OnRButtonDown(flags, point);
    return 1;
}

int TCmbCfrl::OnLButtonDblClk(UINT flags, CPoint point) {
    if (OnTip(point)) return 0;
    TCtrl::OnLButtonDblClk(flags, point);
    return 1;
}

int TCmbCfrl::OnEnable(int enable) {
    m_tip.Enable(enable);
    return 1;
}

int TCmbCfrl::OnVisible(int visible) {
    m_tip.Visible(visible);
    return 1;
}

int TCmbCfrl::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void*) {
    // The sender is compared so that another control's release is not taken for the tip's. The
    // message goes on with this control as lParam, which lets observers tell several of these
    // controls apart.
    if (message == TMSG_CTRL_LBUTTONUP && lParam == reinterpret_cast<LPARAM>(&m_tip))
        PostMsg(TMSG_CMBCFRL_TIP_UP, wParam, reinterpret_cast<LPARAM>(this));
    return 1;
}

}  // namespace veneer
