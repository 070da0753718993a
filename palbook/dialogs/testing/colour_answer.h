// What a dialog answers when one of its native controls asks for its colours before painting
// (WM_CTLCOLOREDIT or WM_CTLCOLORSTATIC), as the platform's controls ask.
#pragma once

#include "platform/afx/afxwin.h"

namespace palbook::testing {

struct ColourAnswer {
    COLORREF text = 0;
    COLORREF background = 0;
    HBRUSH brush = nullptr;
};

inline ColourAnswer AskColours(CWnd& dialog, int controlId, UINT message) {
    ColourAnswer answer;
    CWnd* control = dialog.GetDlgItem(controlId);
    if (!control) return answer;
    CClientDC dc(control);
    dc.SetTextColor(RGB(1, 2, 3));
    dc.SetBkColor(RGB(4, 5, 6));
    answer.brush = reinterpret_cast<HBRUSH>(
        dialog.SendMessage(message, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), reinterpret_cast<LPARAM>(control->GetSafeHwnd())));
    answer.text = dc.GetTextColor();
    answer.background = dc.GetBkColor();
    return answer;
}

}  // namespace palbook::testing
