/*
 * Puts four windowless buttons on a strip and turns their clicks into notices for the toolbar's
 * observers. OnCreate makes the toolbar an observer of each button, so a click comes back to
 * TFormatToolbar::OnMessage, which finds the button by the pointer in lParam and posts the
 * matching FTB_ code with the toolbar in its place. The destructor takes the toolbar off the
 * buttons again.
 */
#include "promodesk/workspace/format_toolbar.h"

#include <string>

#include "corekit/text_helpers.h"
#include "veneer/skin.h"

namespace promodesk {

int TToggleButton::OnLButtonDown(UINT, CPoint) {
    if (!GetParent() || !GetParent()->GetSafeHwnd()) return 0;
    // Status 2 is the pressed look; OnMessage sets the same value for a button whose toggle is on.
    SetStatus(2);
    PostMsg(TMSG_CTRL_LBUTTONDOWN, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int TToggleButton::OnLButtonClick(UINT, CPoint) {
    if (!GetParent() || !GetParent()->GetSafeHwnd()) return 0;
    PostMsg(TMSG_CTRL_CLICK, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int TToggleButton::OnRButtonDown(UINT, CPoint) {
    if (!GetParent() || !GetParent()->GetSafeHwnd()) return 0;
    PostMsg(TMSG_CTRL_RBUTTONDOWN, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

int TToggleButton::OnLButtonDblClk(UINT, CPoint) {
    if (!GetParent() || !GetParent()->GetSafeHwnd()) return 0;
    PostMsg(TMSG_CTRL_LBUTTONDBLCLK, 0, reinterpret_cast<LPARAM>(this));
    return 1;
}

TFormatToolbar::TFormatToolbar() {
    GetCurModulePath(m_szModule, sizeof m_szModule);
    GetTheme(m_szTheme, sizeof m_szTheme);
}

TFormatToolbar::~TFormatToolbar() {
    for (auto& b : m_buttons) b.Unadvise(this);
}

int TFormatToolbar::Create(int x, int y, veneer::TDialog* owner) {
    const int created = veneer::TCtrl::Create(CRect(x, y, x + kWidth, y + kHeight), owner, veneer::TCTRL_PASSIVE);
    if (created) SetImage(veneer::SkinPicturePath("market/icon_normal.png", m_szTheme), veneer::TIMG_ICON, 0);
    return created;
}

int TFormatToolbar::OnCreate(UINT_PTR wParam, LONG_PTR lParam) {
    veneer::TCtrl::OnCreate(wParam, lParam);
    const CRect r = GetRect();
    const struct {
        int leftFromPrevious;  // pixels left of the previous button's right edge
        int type;
        const char* icon;
        const char* tips;
    } specs[kButtonCount] = {
        {0, veneer::TCTRL_LATCH, "icon1", "加粗"},
        {1, veneer::TCTRL_LATCH, "icon2", "倾斜"},
        {3, veneer::TCTRL_LATCH, "icon3", "下划线"},
        {3, veneer::TCTRL_PUSH, "icon4", "字体"},
    };
    // Each right edge lies 52 past the last one, and each left edge is pulled back by
    // leftFromPrevious, so neighbours overlap. With r.left 0 the buttons span 0 to 52, 51 to 104,
    // 101 to 156 and 153 to 208.
    int previousRight = r.left;
    for (int i = 0; i < kButtonCount; ++i) {
        const int left = i == 0 ? r.left : previousRight - specs[i].leftFromPrevious;
        const int right = i == 0 ? r.left + 52 : previousRight + 52;
        TToggleButton& b = m_buttons[i];
        b.Create(CRect(left, r.top, right, r.bottom), GetParent(), specs[i].type);
        b.Advise(this);
        const std::string stem = std::string("market/") + specs[i].icon;
        b.SetImage(veneer::SkinPicturePath((stem + "_hover.png").c_str(), m_szTheme), veneer::TIMG_HOVER, 0);
        b.SetImage(veneer::SkinPicturePath((stem + "_click.png").c_str(), m_szTheme), veneer::TIMG_CLICKED, 0);
        b.SetTips(specs[i].tips);
        previousRight = right;
    }
    return 1;
}

int TFormatToolbar::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message != TMSG_CTRL_CLICK) {
        veneer::TCtrl::OnMessage(message, wParam, lParam, sender);
        return 1;
    }
    // The order must follow the Button enum, because the index of the clicked button picks the
    // notice.
    static const UINT kNotices[kButtonCount] = {FTB_BOLD, FTB_ITALIC, FTB_UNDERLINE, FTB_FONT};
    for (int i = 0; i < kButtonCount; ++i) {
        TToggleButton& b = m_buttons[i];
        if (reinterpret_cast<LPARAM>(&b) != lParam) continue;
        PostMsg(kNotices[i], 0, reinterpret_cast<LPARAM>(this));
        // The font button has no on and off state, so it leaves before the toggle is touched.
        if (i == kFont) break;
        b.toggle = !b.toggle;
        // The mouse press already set status 2, so this settles the look: a first click keeps it
        // pressed, a second sets it back to 0.
        b.SetStatus(b.toggle ? 2 : 0);
        if (GetParent() && GetParent()->GetSafeHwnd()) GetParent()->TInvalidateRect(b.GetRect());
        break;
    }
    return 1;
}

}  // namespace promodesk
