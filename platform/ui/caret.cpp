/*
 * Shows a blinking text caret as an inverted rectangle in its owner window, with separate state
 * for each thread. A new caret starts hidden; when its hide count reaches zero, a timer starts.
 * Each tick flips the on flag and invalidates the rectangle, and PaintCaret inverts it only while
 * the flag is on. Moving and hiding also work by invalidation, so the old image goes when the
 * owner repaints.
 */
#include "platform/ui/caret.h"

#include <atomic>

#include "platform/base/trace.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/ui_state_internal.h"

using platform::ui::detail::CaretState;

namespace {

struct Caret {
    HWND owner = nullptr;
    int width = 1;
    int height = 16;
    POINT pos{0, 0};
    int hidden = 1;  // hide count; the caret shows at zero
    bool on = false;
    UINT_PTR timer = 0;
};

thread_local Caret caret;

RECT CaretRect() { return RECT{caret.pos.x, caret.pos.y, caret.pos.x + caret.width, caret.pos.y + caret.height}; }

void InvalidateCaret() {
    if (!caret.owner || !IsWindow(caret.owner)) return;
    RECT r = CaretRect();
    InvalidateRect(caret.owner, &r, FALSE);
}

void StopBlink() {
    if (caret.timer) KillTimer(nullptr, caret.timer);
    caret.timer = 0;
}

void CALLBACK Blink(HWND, UINT, UINT_PTR, DWORD) {
    if (!caret.owner || !IsWindow(caret.owner)) {
        StopBlink();
        caret = Caret{};
        return;
    }
    caret.on = !caret.on;
    InvalidateCaret();
}

// Restarts the blink with the caret on (after a move or a show).
void RestartBlink() {
    StopBlink();
    caret.on = true;
    // With a blink time of 0xFFFFFFFF no timer is set and the caret stays lit.
    if (caret.owner && caret.hidden == 0 && CaretState().blinkMs != 0xFFFFFFFF)
        caret.timer = SetTimer(nullptr, 0, CaretState().blinkMs, Blink);
}

}  // namespace

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, int width, int height) {
    if (!IsWindow(hwnd)) return FALSE;
    if (bitmap) PLATFORM_UNSUPPORTED_ONCE("CreateCaret: a bitmap caret is drawn solid");
    DestroyCaret();
    caret.owner = hwnd;
    caret.width = width > 0 ? width : 1;
    caret.height = height > 0 ? height : 16;
    caret.hidden = 1;
    return TRUE;
}

BOOL DestroyCaret() {
    if (!caret.owner) return FALSE;
    // Must come before the reset below, which clears the owner and position that the invalidation
    // reads.
    if (caret.hidden == 0) InvalidateCaret();
    StopBlink();
    caret = Caret{};
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!caret.owner || (hwnd && hwnd != caret.owner) || caret.hidden == 0) return FALSE;
    // Hides nest: a new caret has count 1, two HideCaret calls make it 3, and only the third
    // ShowCaret brings it to 0 and shows it.
    if (--caret.hidden == 0) {
        RestartBlink();
        InvalidateCaret();
    }
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!caret.owner || (hwnd && hwnd != caret.owner)) return FALSE;
    if (caret.hidden++ == 0) {
        // The on flag may stay true here; CaretVisible also tests the hide count, so the repaint
        // leaves the caret out.
        StopBlink();
        InvalidateCaret();
    }
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!caret.owner) return FALSE;
    if (caret.pos.x == x && caret.pos.y == y) return TRUE;
    // Invalidates the old place while caret.pos still holds it; the new place follows after the
    // move.
    if (caret.hidden == 0) InvalidateCaret();
    caret.pos = POINT{x, y};
    if (caret.hidden == 0) {
        RestartBlink();
        InvalidateCaret();
    }
    return TRUE;
}

BOOL GetCaretPos(LPPOINT point) {
    if (!point) return FALSE;
    *point = caret.pos;
    return TRUE;
}

UINT GetCaretBlinkTime() { return CaretState().blinkMs; }

BOOL SetCaretBlinkTime(UINT ms) {
    CaretState().blinkMs = ms;
    if (caret.timer) RestartBlink();
    return TRUE;
}

namespace platform::ui {

bool CaretVisible(HWND hwnd) { return hwnd && caret.owner == hwnd && caret.hidden == 0 && caret.on; }

// Gives the rectangle even while the caret is hidden or in the off phase, unlike CaretVisible.
bool CaretRectOf(HWND hwnd, RECT* rect) {
    if (!hwnd || caret.owner != hwnd) return false;
    *rect = CaretRect();
    return true;
}

void PaintCaret(HWND hwnd, HDC dc) {
    if (!CaretVisible(hwnd) || !dc) return;
    RECT r = CaretRect();
    InvertRect(dc, &r);
}

}  // namespace platform::ui
