// A small windowless toolbar of bold, italic, underline and font buttons. It edits nothing: it
// tells its observers which button was clicked; the three style buttons look pressed and
// released in turn.
#pragma once

#include "veneer/tctrl.h"
#include "veneer/tdialog.h"

// Posted to observers: wParam 0, lParam the toolbar.
#define FTB_BOLD 9240
#define FTB_ITALIC 9241
#define FTB_UNDERLINE 9248
#define FTB_FONT 9249

namespace promodesk {

// Reports its mouse events only to its observers (its dialog's hooks are not called).
class TToggleButton : public veneer::TCtrl {
public:
    int OnLButtonDown(UINT flags, CPoint point) override;
    int OnLButtonClick(UINT flags, CPoint point) override;
    int OnRButtonDown(UINT flags, CPoint point) override;
    int OnLButtonDblClk(UINT flags, CPoint point) override;

    int toggle = 0;
};

class TFormatToolbar : public veneer::TCtrl {
public:
    enum Button { kBold, kItalic, kUnderline, kFont, kButtonCount };
    static constexpr int kWidth = 205;
    static constexpr int kHeight = 23;

    TFormatToolbar();
    ~TFormatToolbar() override;

    // The toolbar at (x, y) in `owner`: TCtrl::Create's result (0 when the owner has no window).
    int Create(int x, int y, veneer::TDialog* owner);
    int OnCreate(UINT_PTR wParam, LONG_PTR lParam) override;
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    TToggleButton& ButtonCtrl(int button) { return m_buttons[button]; }

private:
    TToggleButton m_buttons[kButtonCount];
    char m_szModule[260] = {};
    char m_szTheme[260] = {};
};

}  // namespace promodesk
