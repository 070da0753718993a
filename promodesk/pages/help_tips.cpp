/*
 * Keeps one tip window for a page and places it under the control it explains. Create makes the
 * tip and advises the owner, Follow turns a control's position into screen coordinates for ShowAt,
 * and Destroy undoes it all. Until Create has made a window, ShowAt does nothing.
 */
#include "promodesk/pages/help_tips.h"

#include "platform/afx/winapp.h"
#include "veneer/skin.h"
#include "veneer/veneer_app.h"

namespace promodesk {

void SetHelpIconPictures(veneer::TCtrl& icon) {
    const struct {
        int state;
        const char* picture;
    } pictures[] = {{veneer::TIMG_NORMAL, "market/1.png"}, {veneer::TIMG_HOVER, "market/2.png"},
                    {veneer::TIMG_CLICKED, "market/3.png"}};
    for (const auto& p : pictures) icon.SetImage(veneer::SkinPicturePath(p.picture), p.state, 0);
}

TPageTips::~TPageTips() { Destroy(); }

void TPageTips::Create(veneer::TDialog* owner) {
    // An existing window is kept. If only the window is gone, the tip object is reused and given a
    // new one, and the observer is not added twice.
    if (tips_ && tips_->GetSafeHwnd()) return;
    if (!tips_) tips_ = std::make_unique<TDlgTips>(nullptr);
    if (!observer_) {
        observer_ = owner;
        tips_->Advise(owner);
    }
    char theme[260] = {};
    GetTheme(theme, sizeof(theme));
    tips_->CreateThemed(theme, owner);
}

void TPageTips::ShowAt(int kind, int x, int y, const char* text) {
    if (!tips_ || !tips_->GetSafeHwnd()) return;
    // Kind 5 shows the tip; other kinds hide it.
    if (kind != 5) {
        tips_->ShowWindow(SW_HIDE);
        return;
    }
    tips_->SetTips(text ? text : "");
    CRect own;
    tips_->GetWindowRect(&own);
    // The tip's own size is passed back, so this only moves it, without changing its z-order or
    // activating it.
    tips_->SetWindowPos(nullptr, x, y, own.Width(), own.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    tips_->ShowWindow(SW_SHOW);
}

void TPageTips::Follow(CWnd* owner, UINT_PTR kind, const veneer::TCtrl* ctrl, const char* text) {
    if (kind == 0) {
        ShowAt(0, 0, 0, nullptr);
        return;
    }
    // An incomplete request leaves the tip as it is; only kind 0 hides it from here.
    if (kind != 5 || !ctrl || !text || !owner) return;
    const CRect r = ctrl->GetRect();
    // Eight pixels below the control: a bottom edge at 60 puts the tip at 68, in the owner's
    // client area until converted to screen coordinates.
    CPoint at(r.left, r.bottom + 8);
    owner->ClientToScreen(&at);
    ShowAt(5, at.x, at.y, text);
}

// The observer is removed before the window is destroyed, so the owner is not notified during
// teardown. A second call returns at once.
void TPageTips::Destroy() {
    if (!tips_) return;
    if (observer_) tips_->Unadvise(observer_);
    observer_ = nullptr;
    if (tips_->GetSafeHwnd()) tips_->DestroyWindow();
    tips_.reset();
}

}  // namespace promodesk
