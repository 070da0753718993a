// The caret: one per thread, owned by a window, blinking on the platform clock. The window
// manager has no layer above a window's pixels, so the owner draws it: a window that uses the
// caret calls platform::ui::PaintCaret at the end of its WM_PAINT; the service invalidates the
// caret's rectangle (without erasing) whenever it moves, shows, hides or blinks.
#pragma once

#include "platform/base/export.h"
#include "platform/gfx/gdi.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

// `bitmap` is ignored (a solid caret); a zero width or height takes the system's 1 pixel and
// the font-less default of 16. The caret starts hidden, as on Windows.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height);
BOOL DestroyCaret();
// Counted: each HideCaret needs a ShowCaret. Null means whichever window owns the caret.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
// Client coordinates of the owner. Moving restarts the blink with the caret on.
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
UINT GetCaretBlinkTime();
BOOL SetCaretBlinkTime(UINT ms);

namespace platform::ui {

// Draws the caret (inverting its rectangle) on `dc` when `hwnd` owns it and it is shown and in
// the "on" half of its blink.
void PaintCaret(HWND hwnd, HDC dc);
// True when `hwnd` owns the caret, it is shown and in the "on" half of its blink.
bool CaretVisible(HWND hwnd);
// The caret's rectangle in `hwnd`'s client coordinates, shown or not; false when `hwnd` does not
// own this thread's caret.
bool CaretRectOf(HWND hwnd, RECT* rect);

}  // namespace platform::ui

PLATFORM_PUBLIC_END
