// The few things the suite, its tests and its benchmarks need here that the Windows surface
// does not give: the screen's pixels read back, the average colour of a DC's stored pixels,
// a window's title on the display, another program's windows on the display, and which display a program shows on. Code above platform/ reaches the display and the
// pixel surfaces only through this header.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

// The screen's pixels inside `rect` (screen coordinates) as opaque 0xAARRGGBB rows, top row
// first. False when the rectangle is empty or the display cannot be read.
bool CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb);

// What a top-level window itself shows (its children composed in), whatever covers it on the
// screen, as opaque 0xAARRGGBB rows, top row first; `size` gets its size. False for a child
// window or one never painted. Call it on the window's thread.
bool CaptureWindow(HWND topLevel, std::vector<uint32_t>& argb, SIZE* size);

// The screen inside `rect` as a compositing desktop shows this program's windows: what the
// display shows there, with the program's shown top-level windows composed over it bottom to
// top by their pixels' alpha, their constant alpha and their shapes (a layered shadow shows
// even on an X server without a compositor, where its faint pixels are cut away). Opaque rows
// as CaptureScreen gives them. Call it on the windows' thread.
bool CaptureComposedScreen(const RECT& rect, std::vector<uint32_t>& argb);

// The average of red, green and blue over `area` (device coordinates) of the pixels the DC
// draws on, each the mean of the stored bytes (premultiplied, as GetPixel reads them) rounded
// down. False when the DC draws on no stored pixels or the area is empty or not wholly inside
// them.
bool AverageDcColor(HDC dc, const RECT& area, COLORREF* average);

// The title the display shows for a top-level window (the X11 WM_NAME, the task bar) in place
// of its window text, kept when the text changes; null gives the window text back. For a
// window whose text is a name programs find it by rather than words for the user.
void SetDisplayTitle(HWND topLevel, LPCSTR gbkTitle);

// The screen rectangles of the shown top-level windows that another program, process `pid`,
// has on the display this process shows on: on X11 the windows that name it as their owner
// (_NET_WM_PID), inside an X window manager's frames too. For placing a window of this program
// clear of another's. Empty on the headless display, which shows this process's windows only.
std::vector<RECT> ShownWindowsOfProcess(int pid);

// The display windows show on, chosen before the first window exists. Without a choice the
// process takes LMR_BACKEND, else X11 when DISPLAY is set (docs/ui-windows.md).
// The headless display: tests and benchmarks, whatever DISPLAY says.
void UseHeadlessDisplay();
// The X display DISPLAY names; false, and the display in use unchanged, when none can be
// opened or the build has no X11 display.
bool UseX11Display();

// The display's connection went away (the X server ended): from then on every display call is a
// no-op, nothing more comes in, and nobody sees or answers a window. `handler` hears of it once,
// on whichever thread noticed (the display's event thread, mostly): it may only post. Null removes
// it; without one the process carries on without a display.
using DisplayLostHandler = void (*)(void* data);
void SetDisplayLostHandler(DisplayLostHandler handler, void* data);
// Said by the backend that lost its display.
void NoteDisplayLost();
// WM_QUERYENDSESSION's lParam bit (Windows' value) when the program ends whatever the answer:
// nobody can answer a question, so a window keeps its work without asking.
#ifndef ENDSESSION_CRITICAL
#define ENDSESSION_CRITICAL 0x40000000
#endif
// WM_QUERYENDSESSION's lParam bit (Windows' value) when the user's session ends to sign in again
// rather than with the program: a window that asks speaks of signing in again, not of quitting.
#ifndef ENDSESSION_LOGOFF
#define ENDSESSION_LOGOFF 0x80000000
#endif

}  // namespace platform::ui

PLATFORM_PUBLIC_END
