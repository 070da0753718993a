// What every self-drawn control shares: class registration at library load, its state object
// in the window's extra bytes, notifications and colours from the parent, the default font.
#pragma once

#include <memory>

#include "platform/base/export.h"
#include "platform/base/geometry.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/control_notify.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::controls {

// Registers a global window class when the library loads. The class has one pointer slot of
// extra bytes (offset 0) for the state object.
class ClassRegistration {
public:
    ClassRegistration(const char* name, WNDPROC proc, UINT style = CS_DBLCLKS | CS_GLOBALCLASS);
};

// The control's state object: made by `Attach` (on WM_NCCREATE), freed by `Detach` (on
// WM_NCDESTROY). Null before and after.
template <class State>
State* StateOf(HWND hwnd) {
    return reinterpret_cast<State*>(GetWindowLongPtrA(hwnd, 0));
}
template <class State>
State* Attach(HWND hwnd, std::unique_ptr<State> state) {
    State* raw = state.release();
    SetWindowLongPtrA(hwnd, 0, reinterpret_cast<LONG_PTR>(raw));
    return raw;
}
template <class State>
void Detach(HWND hwnd) {
    std::unique_ptr<State> owned(StateOf<State>(hwnd));
    SetWindowLongPtrA(hwnd, 0, 0);
}

// WM_COMMAND (id, code) from the control to its parent; nothing without a parent.
void NotifyCommand(HWND ctrl, WORD code);
// WM_NOTIFY to the parent with hwndFrom, idFrom and code filled in; the parent's answer.
LRESULT NotifyParent(HWND ctrl, NMHDR* header, UINT code);
// Asks the parent for the control's colours with `ctlColorMessage` (WM_CTLCOLOREDIT, ...) on
// `dc`. The parent may set the DC's text colour and background mode; its brush is returned,
// or null when it gave none (the control then paints its own default).
HBRUSH ParentColors(HWND ctrl, HDC dc, UINT ctlColorMessage);
// The font controls use until WM_SETFONT gives them one.
HFONT DefaultControlFont();

// A memory DC with `font` (null: the default control font) selected, for measuring text.
// Not the screen's DC: releasing that would present the desktop overlay each time.
class MeasureDc {
public:
    explicit MeasureDc(HFONT font);
    ~MeasureDc();
    MeasureDc(const MeasureDc&) = delete;
    MeasureDc& operator=(const MeasureDc&) = delete;
    HDC get() const { return dc_; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

}  // namespace platform::controls

PLATFORM_PUBLIC_END
