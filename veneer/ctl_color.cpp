/*
 * Answers WM_CTLCOLOR by running the framework's default first, then setting colours on the device
 * context; the default brush is returned unless white replaces it.
 */
#include "veneer/ctl_color.h"

namespace veneer {

namespace {
// Reaches the framework's own colour handling, which a derived dialog's override hides.
struct DefaultColours : CWnd {
    static HBRUSH Run(CWnd& w, CDC* dc, CWnd* ctrl, UINT kind) {
        // Naming the member through a derived struct permits access even if it is protected; the
        // CWnd pointer type fits any window.
        return (w.*static_cast<HBRUSH (CWnd::*)(CDC*, CWnd*, UINT)>(&DefaultColours::OnCtlColor))(dc, ctrl, kind);
    }
};
}  // namespace

HBRUSH OnCtlColorWhite(CWnd& window, CDC* dc, CWnd* ctrl, UINT kind, WhiteCtlColor which) {
    HBRUSH brush = DefaultColours::Run(window, dc, ctrl, kind);
    const bool ours = kind == CTLCOLOR_STATIC || (which == WhiteCtlColor::kEditsAndStatics && kind == CTLCOLOR_EDIT);
    if (!ours || !dc) return brush;
    dc->SetTextColor(RGB(0, 0, 0));
    // Fills behind the characters, while the brush fills the rest, so both must be white.
    dc->SetBkColor(RGB(255, 255, 255));
    return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}

HBRUSH OnCtlColorText(CWnd& window, CDC* dc, CWnd* ctrl, UINT kind, COLORREF text) {
    HBRUSH brush = DefaultColours::Run(window, dc, ctrl, kind);
    if (dc && (kind == CTLCOLOR_EDIT || kind == CTLCOLOR_STATIC)) dc->SetTextColor(text);
    return brush;
}

}  // namespace veneer
