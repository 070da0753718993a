#include "promodesk/pages/hint_edit.h"

#include "platform/afx/window_dcs.h"

namespace promodesk {

BEGIN_MESSAGE_MAP(THintEdit, CEdit)
    ON_WM_PAINT()
END_MESSAGE_MAP()

bool THintEdit::ShowsHint() {
    if (hint_.empty() || ::GetFocus() == m_hWnd) return false;  // focused, the caret needs the edit's own drawing
    CString text;
    GetWindowText(text);
    return hint_ == static_cast<const char*>(text);
}

void THintEdit::OnPaint() {
    if (!ShowsHint()) {
        Default();
        return;
    }
    // The ground, colours and frame the edit itself paints, the parent's WM_CTLCOLOR included
    // (the hint's grey comes from there); only the text is drawn fitted to the format rectangle.
    CPaintDC dc(this);
    const bool asStatic = (GetStyle() & ES_READONLY) || !IsWindowEnabled();
    auto font = reinterpret_cast<HFONT>(SendMessage(WM_GETFONT));
    HGDIOBJ oldFont = dc.SelectObject(font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    dc.SetTextColor(::GetSysColor(IsWindowEnabled() ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    dc.SetBkColor(::GetSysColor(asStatic ? COLOR_BTNFACE : COLOR_WINDOW));
    dc.SetBkMode(OPAQUE);
    CWnd* parent = GetParent();
    auto brush = parent ? reinterpret_cast<HBRUSH>(parent->SendMessage(asStatic ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT,
                                                                       reinterpret_cast<WPARAM>(dc.m_hDC),
                                                                       reinterpret_cast<LPARAM>(m_hWnd)))
                        : nullptr;
    if (!brush) brush = ::GetSysColorBrush(asStatic ? COLOR_BTNFACE : COLOR_WINDOW);
    CRect client;
    GetClientRect(&client);
    ::FillRect(dc.m_hDC, &client, brush);
    if ((GetStyle() & WS_BORDER) || (GetExStyle() & WS_EX_CLIENTEDGE))
        ::FrameRect(dc.m_hDC, &client, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    CRect format;
    GetRect(&format);
    dc.DrawText(hint_.c_str(), static_cast<int>(hint_.size()), &format,
                DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_TOP | DT_END_ELLIPSIS);
    dc.SelectObject(oldFont);
}

}  // namespace promodesk
