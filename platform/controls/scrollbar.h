// The scroll-bar control ("SCROLLBAR") and the scroll-bar functions. A window's own bars
// (SB_VERT/SB_HORZ) are scroll-bar controls kept inside it along its right or bottom edge: no
// window has a nonclient frame here, so the window leaves that strip free itself
// (`OwnScrollBarExtent`).
#pragma once

#include "platform/base/export.h"
#include "platform/controls/control_base.h"

PLATFORM_PUBLIC_BEGIN

// Scroll-bar styles.
#define SBS_HORZ 0x0000L
#define SBS_VERT 0x0001L
#define SBS_TOPALIGN 0x0002L
#define SBS_LEFTALIGN 0x0002L
#define SBS_BOTTOMALIGN 0x0004L
#define SBS_RIGHTALIGN 0x0004L
#define SBS_SIZEBOX 0x0008L
#define SBS_SIZEGRIP 0x0010L

// Which bar.
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3

// Requests in WM_HSCROLL/WM_VSCROLL (LOWORD of wParam; HIWORD the thumb position).
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

// Messages of the control.
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_SETRANGEREDRAW 0x00E6
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000
#define ESB_DISABLE_BOTH 0x0003
#define ESB_DISABLE_LEFT 0x0001
#define ESB_DISABLE_RIGHT 0x0002
#define ESB_DISABLE_UP 0x0001
#define ESB_DISABLE_DOWN 0x0002

typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

// `bar` SB_CTL: `hwnd` is a scroll-bar control. SB_VERT/SB_HORZ: the window's own bar, made on
// first use; it shows while its range can scroll, as on Windows.
int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw);
BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info);
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, LPINT minPos, LPINT maxPos);
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
BOOL EnableScrollBar(HWND hwnd, UINT bar, UINT arrows);

namespace platform::controls {

// The control that is the window's own bar (SB_VERT or SB_HORZ); null while it has none.
HWND OwnScrollBar(HWND hwnd, int bar);
// Pixels the window's own bar takes from its client area (0 while hidden).
int OwnScrollBarExtent(HWND hwnd, int bar);
// Puts the window's own bars back on its edges after a size change.
void PlaceOwnScrollBars(HWND hwnd);
// Timing of a held arrow or page press: first repeat, then every `kScrollRepeatMs`.
inline constexpr UINT kScrollFirstRepeatMs = 400;
inline constexpr UINT kScrollRepeatMs = 50;

}  // namespace platform::controls

PLATFORM_PUBLIC_END
