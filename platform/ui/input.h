// Mouse, keyboard, focus, capture and cursors; and the entry through which a display backend
// or a test hands hardware input to the window manager.
#pragma once

#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui::input {

// Hardware input in screen coordinates, routed as the system's input thread would: pointer
// input to the capture window, else to the visible, enabled window under the point (children
// included, topmost first); keys and text to the focus window, else the active window. Each is
// routed when a thread takes it off its input queue, in the order it came: a key typed right
// after a click goes where the click put the focus. Messages are made on the target window's
// owner thread. Callable from any thread.
//
// The modifier keys the display says are held as an event comes (an X event's state: the
// modifiers before that event), so that a release the process never heard (the display's
// keyboard focus was on no window of it) leaves no modifier down. `known` false: the source
// does not say.
struct Modifiers {
    bool known = false;
    bool shift = false, control = false, alt = false;
};
void MouseMove(POINT screen);
// `button` is VK_LBUTTON, VK_RBUTTON or VK_MBUTTON. A second press within the double-click
// time and distance on a CS_DBLCLKS window becomes WM_xBUTTONDBLCLK.
void MouseButton(POINT screen, UINT button, bool down, Modifiers held = {});
void MouseWheel(POINT screen, int delta);
void Key(UINT vk, bool down, Modifiers held = {});
// Text from an input method or a test, code page 936: one WM_CHAR per byte, as an ANSI window
// receives a double-byte character. `ofKeyDown`: the characters of the key just reported down
// (Key), which go to the window that key went to, as the system posts a key's characters there:
// an Enter that closed a dialog must not leave its line break in the box the keyboard goes back to.
void Text(const std::string& gbk, bool ofKeyDown = false);
// The display gave its keyboard to `topLevel`, and these virtual keys were down then (the
// keyboard read at that moment): every other key the process counts as down is up, in the key
// state of the window's thread from the next input it takes on, without a message. A window
// that gets the keyboard while no window of the process is active becomes the active one.
void KeyboardCame(HWND topLevel, const std::vector<UINT>& down);

// Window-system requests for a top-level window (the X11 window manager moved it, asked to
// close it, or uncovered part of it).
void WindowMovedByUser(HWND topLevel, const RECT& screenRect);
void CloseRequested(HWND topLevel);
void ExposeRequested(HWND topLevel, const RECT& dirty);

}  // namespace platform::ui::input

// ---- the Win32 surface ------------------------------------------------------------------------

#include "platform/ui/keys.h"

// Capture is process-wide; the window losing it gets WM_CAPTURECHANGED.
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();

#define TME_HOVER 0x00000001
#define TME_LEAVE 0x00000002
#define TME_NONCLIENT 0x00000010
#define TME_QUERY 0x40000000
#define TME_CANCEL 0x80000000
#define HOVER_DEFAULT 0xFFFFFFFF
typedef struct tagTRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
} TRACKMOUSEEVENT, *LPTRACKMOUSEEVENT;
// One window per thread is tracked. WM_MOUSELEAVE and WM_MOUSEHOVER each end their tracking.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
#define _TrackMouseEvent TrackMouseEvent

BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// Double clicks: a second press within this many milliseconds of the platform clock and
// within SM_CXDOUBLECLK/SM_CYDOUBLECLK pixels.
UINT GetDoubleClickTime();
BOOL SetDoubleClickTime(UINT ms);

// Standard cursors are resource ids; a cursor handle is the id it was loaded from.
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZE MAKEINTRESOURCEA(32640)
#define IDC_ICON MAKEINTRESOURCEA(32641)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)
// Only the standard cursors exist (a module's own cursor resources give null).
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
#define LoadCursor LoadCursorA
// A cursor from a .cur file (its first image, uncompressed); null when the file is missing or
// not such a file. Free it with DestroyCursor once no window shows it.
HCURSOR LoadCursorFromFileA(LPCSTR fileName);
#define LoadCursorFromFile LoadCursorFromFileA
HCURSOR SetCursor(HCURSOR cursor);  // returns the previous cursor
HCURSOR GetCursor();
int ShowCursor(BOOL show);
BOOL DestroyCursor(HCURSOR cursor);

// Hit-test codes (WM_NCHITTEST answers, WM_SETCURSOR's low word of lParam).
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20
#define HTHELP 21

// WM_MOUSEACTIVATE answers.
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4

// WM_SYSCOMMAND; the low four bits of SC_MOVE/SC_SIZE carry the drag kind (SC_MOVE + 2: the
// caption; SC_SIZE + 1..8: left, right, top, top-left, top-right, bottom, bottom-left,
// bottom-right).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_VSCROLL 0xF070
#define SC_HSCROLL 0xF080
#define SC_MOUSEMENU 0xF090
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130
#define SC_ICON SC_MINIMIZE
#define SC_ZOOM SC_MAXIMIZE

// The focus window of the process receives keys and text.
HWND SetFocus(HWND hwnd);
HWND GetFocus();
// Key state as of the message the calling thread took last (high bit: down, low bit: toggled).
SHORT GetKeyState(int vk);
// Key state now.
SHORT GetAsyncKeyState(int vk);
BOOL GetKeyboardState(BYTE* state);

PLATFORM_PUBLIC_END
