// What the compose windows share for their help icons: the icons' three pictures and the tips
// popup that shows a control's tips below it.
#pragma once

#include <memory>

#include "veneer/tctrl.h"
#include "veneer/tdialog.h"
#include "veneer/tips.h"

namespace promodesk {

// A help icon's pictures: market/1.png normal, market/2.png hover, market/3.png pressed.
void SetHelpIconPictures(veneer::TCtrl& icon);

// The tips popup of a compose window: a veneer tips window owned by the window's object.
class TPageTips {
public:
    TPageTips() = default;
    TPageTips(const TPageTips&) = delete;
    TPageTips& operator=(const TPageTips&) = delete;
    ~TPageTips();

    // Made once and hidden: round and framed, the current theme, size band 4, the tips shadow
    // picture, the library's tips template with `owner` as parent, `owner` advised.
    void Create(veneer::TDialog* owner);
    // Kind 5 with a control and a text: the text, the popup (its size kept) at the control's left
    // edge 8 pixels below its bottom, in screen co-ordinates, shown; kind 0: hidden; any other
    // kind changes nothing.
    void Follow(CWnd* owner, UINT_PTR kind, const veneer::TCtrl* ctrl, const char* text);
    // The popup at a screen point with `text` for kind 5; any other kind hides it.
    void ShowAt(int kind, int x, int y, const char* text);
    // Unadvised, its window destroyed and the object deleted.
    void Destroy();
    TDlgTips* Get() const { return tips_.get(); }

private:
    std::unique_ptr<TDlgTips> tips_;
    corekit::TObject* observer_ = nullptr;
};

}  // namespace promodesk
