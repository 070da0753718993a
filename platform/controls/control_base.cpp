/*
 * Sends control notifications and colour requests to the parent window, and wraps class
 * registration and a font-measuring DC. The senders look the parent up on each call and send
 * nothing without one.
 */
#include "platform/controls/control_base.h"


namespace platform::controls {

ClassRegistration::ClassRegistration(const char* name, WNDPROC proc, UINT style) {
    WNDCLASSA wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

void NotifyCommand(HWND ctrl, WORD code) {
    HWND parent = GetParent(ctrl);
    if (!parent) return;
    const WORD id = static_cast<WORD>(GetWindowLongPtrA(ctrl, GWLP_ID));
    // The id fills the low word and the code the high one: id 1001 with code 1 gives 0x000103E9.
    SendMessageA(parent, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(ctrl));
}

LRESULT NotifyParent(HWND ctrl, NMHDR* header, UINT code) {
    HWND parent = GetParent(ctrl);
    if (!parent || !header) return 0;
    header->hwndFrom = ctrl;
    header->idFrom = static_cast<UINT_PTR>(GetWindowLongPtrA(ctrl, GWLP_ID));
    header->code = code;
    // SendMessageA returns only once the parent has answered, so `header` may live on the caller's
    // stack.
    return SendMessageA(parent, WM_NOTIFY, header->idFrom, reinterpret_cast<LPARAM>(header));
}

HBRUSH ParentColors(HWND ctrl, HDC dc, UINT ctlColorMessage) {
    HWND parent = GetParent(ctrl);
    if (!parent) return nullptr;
    return reinterpret_cast<HBRUSH>(
        SendMessageA(parent, ctlColorMessage, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(ctrl)));
}

HFONT DefaultControlFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

MeasureDc::MeasureDc(HFONT font) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, font ? font : DefaultControlFont());
}

MeasureDc::~MeasureDc() {
    // The original font goes back first, so the measured font is no longer selected when the DC is
    // deleted.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
}

}  // namespace platform::controls
