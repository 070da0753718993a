/*
 * Builds and runs a page's own title bar: an optional icon, the caption and three window buttons.
 * Create makes the buttons at the origin, so Layout must follow to place them against the right
 * edge. Which turns a control's address into a button, and the resulting window commands are
 * posted to the page. The maximised_ flag picks the middle button's picture and the next command.
 */
#include "promodesk/pages/title_bar.h"

#include "veneer/draw.h"
#include "veneer/skin.h"

namespace promodesk {

void TTitleBar::Create(veneer::TDialog* page, const char* caption, const CRect& captionRect, const Look& look) {
    // The icon at the left of the caption's place, the text after it.
    hasIcon_ = look.icon;
    int textLeft = captionRect.left;
    if (look.icon) {
        // Centres the 24-pixel icon: a caption 30 high leaves 3 above it.
        const int iconTop = captionRect.top + (captionRect.Height() - 24) / 2;
        icon_.Create(CRect(captionRect.left, iconTop, captionRect.left + 24, iconTop + 24), page, veneer::TCTRL_PASSIVE);
        icon_.SetImage(veneer::SkinPicturePath("btn_marketing_title_icon.png"), veneer::TIMG_NORMAL, 0);
        textLeft += 30;
    }
    caption_.Create(CRect(textLeft, captionRect.top, captionRect.right, captionRect.bottom), page, veneer::TCTRL_PASSIVE);
    veneer::TFont font = veneer::SongFont(11, RGB(255, 255, 255));
    veneer::TStrFormat near{4100, 0, 3};
    caption_.SetText(caption, &font, &near);
    page->SetWindowText(caption);
    for (auto* b : {&close_, &maximise_, &minimise_}) b->Create(CRect(0, 0, look.buttonWidth, kButtonHeight), page, veneer::TCTRL_PUSH);
    veneer::SetButtonImages(close_, "window_close");
    veneer::SetButtonImages(maximise_, "window_maxmize");
    veneer::SetButtonImages(minimise_, "window_minimize");
}

int TTitleBar::ButtonWidth() const {
    const int w = close_.GetRect().Width();
    // Covers a close button that has no width yet.
    return w > 0 ? w : kDefaultButtonWidth;
}

void TTitleBar::Layout(int right) {
    // With right 960 and width 30, close spans 930 to 960 and maximise 899 to 929, one pixel
    // apart.
    const int w = ButtonWidth();
    int x = right;
    for (auto* b : {&close_, &maximise_, &minimise_}) {
        b->Place(CRect(x - w, 0, x, kButtonHeight));
        x -= w + 1;
    }
}

TTitleBar::Hit TTitleBar::Which(LONG_PTR ctrl) const {
    const auto* c = reinterpret_cast<const veneer::TCtrl*>(ctrl);
    if (!c) return NONE;
    // The casts compare addresses as the same base type, which ctrl must hold.
    if (c == static_cast<const veneer::TCtrl*>(&close_)) return CLOSE;
    if (c == static_cast<const veneer::TCtrl*>(&maximise_)) return MAXIMISE;
    if (c == static_cast<const veneer::TCtrl*>(&minimise_)) return MINIMISE;
    return NONE;
}

void TTitleBar::ShowMaximised(bool maximised) {
    maximised_ = maximised;
    veneer::SetButtonImages(maximise_, maximised ? "window_restore" : "window_maxmize");
}

void TTitleBar::ToggleMaximise(CWnd* page) {
    // Read before ShowMaximised flips the flag, or the opposite command would be posted.
    const bool restore = maximised_;
    ShowMaximised(!restore);
    page->PostMessage(WM_SYSCOMMAND, restore ? SC_RESTORE : SC_MAXIMIZE, 0);
}

void TTitleBar::Minimise(CWnd* page) { page->PostMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }

}  // namespace promodesk
