// Painting: update regions, WM_PAINT with BeginPaint/EndPaint, window and screen DCs, window
// regions and layered windows. Every visible top-level window has its pixels (ARGB32, the size
// of its window rectangle); children draw into their top-level window's pixels. A top-level
// window's changed pixels go to the display when its paint round ends, or at the next idle
// moment for drawing through GetDC.
#pragma once

#include "platform/base/export.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *PPAINTSTRUCT, *LPPAINTSTRUCT;

// The DC is clipped to the update region and to the visible part of the client area; the
// update region is validated. WM_ERASEBKGND is sent first when an erase is pending.
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);  // null rect: the client area
BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL ValidateRgn(HWND hwnd, HRGN region);
BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
int GetUpdateRgn(HWND hwnd, HRGN region, BOOL erase);
// UpdateWindow (declared with the windows) paints synchronously when the update region is
// not empty.

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_NOINTERNALPAINT 0x0010
#define RDW_NOERASE 0x0020
#define RDW_NOCHILDREN 0x0040
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200
#define RDW_FRAME 0x0400
#define RDW_NOFRAME 0x0800
BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);

// Moves the client area's pixels already shown by (dx, dy): the part of `scroll` (null: the client
// area) that lands inside `clip` (null: the client area) moves, and what is left uncovered is
// invalidated (SW_INVALIDATE, erased too with SW_ERASE) and told in `update` / `updateRect`. A
// pending update area moves with the pixels. Pixels hidden by other windows are not moved but
// repainted; children stay where they are (SW_SCROLLCHILDREN is not supported). Returns
// SIMPLEREGION, COMPLEXREGION or NULLREGION for the uncovered area, ERROR for a bad window.
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
#define SW_SMOOTHSCROLL 0x0010
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   LPRECT updateRect, UINT flags);
// ScrollWindowEx with SW_INVALIDATE | SW_ERASE.
BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);

// DCs on a window's pixels: the client area (GetDC) or the whole window (GetWindowDC). A null
// window or the desktop window gives a DC on the screen overlay (what is drawn there shows
// above every window). Freed with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
#define DCX_WINDOW 0x00000001L
#define DCX_CACHE 0x00000002L
#define DCX_NORESETATTRS 0x00000004L
#define DCX_CLIPCHILDREN 0x00000008L
#define DCX_CLIPSIBLINGS 0x00000010L
#define DCX_PARENTCLIP 0x00000020L
#define DCX_EXCLUDERGN 0x00000040L
#define DCX_INTERSECTRGN 0x00000080L
HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags);
int ReleaseDC(HWND hwnd, HDC dc);
HWND WindowFromDC(HDC dc);

// The region (window coordinates) limits what of the window shows and takes the mouse. The
// window owns the region afterwards (it is deleted when replaced or with the window); null
// removes it.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Copies the window's region into `region`; ERROR when the window has none.
int GetWindowRgn(HWND hwnd, HRGN region);
int GetWindowRgnBox(HWND hwnd, LPRECT rect);

// Layered windows (WS_EX_LAYERED): either their pixels come from UpdateLayeredWindow (with per-
// pixel alpha; they then get no WM_PAINT) or they paint as usual and show with a constant
// alpha or colour key from SetLayeredWindowAttributes. Until one of the two is called a layered
// window does not show.
#define ULW_COLORKEY 0x00000001
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004
#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002
BOOL UpdateLayeredWindow(HWND hwnd, HDC dcDst, POINT* ptDst, SIZE* size, HDC dcSrc, POINT* ptSrc,
                         COLORREF key, BLENDFUNCTION* blend, DWORD flags);
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);

// WM_PRINT / WM_PRINTCLIENT's lParam.
#define PRF_CHECKVISIBLE 0x00000001L
#define PRF_NONCLIENT 0x00000002L
#define PRF_CLIENT 0x00000004L
#define PRF_ERASEBKGND 0x00000008L
#define PRF_CHILDREN 0x00000010L
#define PRF_OWNED 0x00000020L

PLATFORM_PUBLIC_END
