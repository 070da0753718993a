// What every self-drawn control shares: class registration at library load, its state object
// in the window's extra bytes, the messages every control answers alike (`HandleCommon`),
// notifications and colours from the parent, the default font.
#pragma once

#include <memory>
#include <optional>

#include "platform/base/export.h"
#include "platform/base/geometry.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/caret.h"
#include "platform/ui/control_notify.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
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

// What a control does at the messages every control answers alike; `HandleCommon` answers them.
// A control's procedure is then a routing table of its own messages:
//
//   const CommonHandlers<EditState> kCommon{.created = Created, .draw = Draw, ...};
//   LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
//       if (auto done = HandleCommon(hwnd, msg, wParam, lParam, kCommon)) return *done;
//       EditState& s = *StateOf<EditState>(hwnd);
//       switch (msg) {
//           case WM_CHAR: return OnChar(hwnd, s, wParam, lParam);
//           ...
//
// A message whose entry is left empty is the control's own.
template <class State>
struct CommonHandlers {
    // Null: the state lives in the window's extra bytes, made on WM_NCCREATE (then `created`
    // completes it) and freed on WM_NCDESTROY (after `destroying`). Otherwise the state belongs
    // to another window and this finds it; the window's creation and end are left to
    // DefWindowProc.
    State* (*borrowed)(HWND) = nullptr;
    void (*created)(HWND, State&, const CREATESTRUCTA*) = nullptr;
    void (*destroying)(HWND, State&) = nullptr;
    // WM_PAINT: draws between BeginPaint and EndPaint (not without a DC), the caret over it when
    // the control owns it; `painted` runs after EndPaint, for notices that must not find the DC
    // open. A control that draws fills its whole client area: WM_ERASEBKGND erases nothing.
    void (*draw)(HWND, State&, HDC, const PAINTSTRUCT&) = nullptr;
    void (*painted)(HWND, State&) = nullptr;
    // WM_SIZE: the window's own scroll bars are put back along its edges, then this lays the
    // control out again and invalidates what it must.
    void (*resized)(HWND, State&) = nullptr;
    // WM_SETFOCUS/WM_KILLFOCUS: `focused` is set, `focus` runs (false: the focus was handed on
    // or the window is gone, nothing more happens), a control with `caret` destroys the caret
    // when the focus goes (and when the window goes while focused), the control is repainted,
    // and `setFocusCode`/`killFocusCode` go out through `notify` (WM_COMMAND to the parent when
    // null; nothing for a zero code).
    bool State::*focused = nullptr;
    bool (*focus)(HWND, State&, bool gained) = nullptr;
    bool caret = false;
    UINT setFocusCode = 0;
    UINT killFocusCode = 0;
    void (*notify)(HWND, UINT code) = nullptr;
};

// Declared in scrollbar.h, which includes this header.
void PlaceOwnScrollBars(HWND hwnd);

// Answers the messages `h` covers; nothing (std::nullopt) for the control's own messages, and
// then the state is attached.
template <class State>
std::optional<LRESULT> HandleCommon(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                    const CommonHandlers<State>& h) {
    if (msg == WM_NCCREATE && !h.borrowed) {
        State* made = Attach(hwnd, std::make_unique<State>());
        if (h.created) h.created(hwnd, *made, reinterpret_cast<const CREATESTRUCTA*>(lParam));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    State* s = h.borrowed ? h.borrowed(hwnd) : StateOf<State>(hwnd);
    if (!s || (h.borrowed && (msg == WM_NCCREATE || msg == WM_NCDESTROY)))
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_NCDESTROY:
            if (h.caret && h.focused && s->*h.focused) DestroyCaret();
            if (h.destroying) h.destroying(hwnd, *s);
            Detach<State>(hwnd);
            return DefWindowProcA(hwnd, msg, wParam, lParam);
        case WM_PAINT: {
            if (!h.draw) return std::nullopt;
            PAINTSTRUCT ps;
            if (HDC dc = BeginPaint(hwnd, &ps)) {
                h.draw(hwnd, *s, dc, ps);
                platform::ui::PaintCaret(hwnd, dc);
            }
            EndPaint(hwnd, &ps);
            if (h.painted) h.painted(hwnd, *s);
            return 0;
        }
        case WM_ERASEBKGND:
            if (!h.draw) return std::nullopt;
            return 1;
        case WM_SIZE:
            if (!h.resized) return std::nullopt;
            PlaceOwnScrollBars(hwnd);
            h.resized(hwnd, *s);
            return 0;
        case WM_SETFOCUS:
        case WM_KILLFOCUS: {
            if (!h.focused) return std::nullopt;
            const bool gained = msg == WM_SETFOCUS;
            s->*h.focused = gained;
            if (h.focus && !h.focus(hwnd, *s, gained)) return 0;
            if (!gained && h.caret) DestroyCaret();
            InvalidateRect(hwnd, nullptr, FALSE);
            const UINT code = gained ? h.setFocusCode : h.killFocusCode;
            if (code && h.notify) h.notify(hwnd, code);
            else if (code) NotifyCommand(hwnd, static_cast<WORD>(code));
            return 0;
        }
        default: return std::nullopt;
    }
}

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
