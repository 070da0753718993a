// The title bar of the module pages' top-level windows: the icon with the caption, and the
// close, maximise/restore and minimise buttons flush with the top-right corner.
#pragma once

#include <string>

#include "veneer/tbutton.h"
#include "veneer/tdialog.h"

namespace promodesk {

// A windowless control the page places anew on every relayout. Its caption goes with it: the
// control re-lays a caption out only for its text placement types, so a caption set before the
// first layout (the compose page's note, written at creation) would stay where the control was
// created, over the title bar.
template <typename Ctrl>
class TPlaced : public Ctrl {
public:
    void Place(const CRect& rect) {
        const bool moved = this->m_rcCtrl != rect;
        this->m_rcCtrl = rect;
        this->ResetRect();
        if (!moved || this->m_strText.IsEmpty()) return;
        const CString caption = this->m_strText;
        this->SetText(caption, nullptr, nullptr);
    }
};

class TTitleBar {
public:
    enum Hit { NONE, CLOSE, MAXIMISE, MINIMISE };
    static constexpr int kButtonHeight = 21;
    static constexpr int kDefaultButtonWidth = 42;

    // What differs between the pages' title bars: the buttons' width and whether the title icon
    // stands before the caption.
    struct Look {
        int buttonWidth = kDefaultButtonWidth;
        bool icon = true;
    };
    // Creates the parts on `page` (SimSun 11, white caption, also the window text).
    void Create(veneer::TDialog* page, const char* caption, const CRect& captionRect, const Look& look);
    void Create(veneer::TDialog* page, const char* caption, const CRect& captionRect) {
        Create(page, caption, captionRect, Look{});
    }
    bool HasIcon() const { return hasIcon_; }
    // The three buttons keep the close button's width, flush with the top-right corner of a client
    // area whose right edge is `right`, 1 pixel apart, from right to left.
    void Layout(int right);
    Hit Which(LONG_PTR ctrl) const;
    // The maximise button shows the restore images while the page is maximised.
    void ShowMaximised(bool maximised);
    bool MaximisedImages() const { return maximised_; }
    void EnableMaximise(bool enable) { maximise_.Enable(enable ? 1 : 0); }

    // Maximise/restore and minimise as the window manager's commands posted to the page.
    void ToggleMaximise(CWnd* page);
    static void Minimise(CWnd* page);

    TPlaced<veneer::TButton>& CloseButton() { return close_; }
    TPlaced<veneer::TButton>& MaximiseButton() { return maximise_; }
    TPlaced<veneer::TButton>& MinimiseButton() { return minimise_; }

private:
    int ButtonWidth() const;
    TPlaced<veneer::TCtrl> icon_;
    TPlaced<veneer::TCtrl> caption_;
    TPlaced<veneer::TButton> close_;
    TPlaced<veneer::TButton> maximise_;
    TPlaced<veneer::TButton> minimise_;
    bool maximised_ = false;
    bool hasIcon_ = false;
};

}  // namespace promodesk
