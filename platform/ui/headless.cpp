/*
 * Plays the display's part for tests: it feeds input in and reads back what was shown. Input calls
 * turn client points into screen points and pass them to the input router whatever backend is
 * current. Queries and setters first look for a HeadlessBackend behind CurrentBackend(); with
 * another backend current, queries answer zero, false, null or empty and setters do nothing.
 * Window pixels are stored premultiplied, so the pixel readers convert them on the way out.
 */
#include "platform/ui/headless.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/headless_backend_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/ui_state_internal.h"
#include "platform/ui/winpos.h"

namespace platform::ui::headless {

namespace {

using detail::HeadlessBackend;

HeadlessBackend* Headless() { return dynamic_cast<HeadlessBackend*>(&CurrentBackend()); }

// The point is fixed at the call: if the window moves before its thread pumps, the queued input
// stays at the old screen point.
POINT Screen(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    return p;
}

// What the X11 input method gives for the keys that make control characters.
const char* ControlText(UINT vk) {
    switch (vk) {
        case VK_BACK: return "\b";
        case VK_TAB: return "\t";
        case VK_RETURN: return "\r";
        case VK_ESCAPE: return "\x1b";
        default: return nullptr;
    }
}

// Divides each colour by the alpha, rounding to nearest: alpha 128 with a stored channel of 64
// gives (64 * 255 + 64) / 128 = 128. Zero alpha returns early because it would divide by zero, and
// the cap keeps a channel larger than its alpha from spilling into the next one. Without per-pixel
// alpha the stored alpha byte is ignored and the pixel counts as opaque.
uint32_t Unpremultiply(uint32_t px, bool perPixel) {
    if (!perPixel) return px | 0xFF000000u;
    unsigned a = px >> 24;
    if (a == 0) return 0;
    auto ch = [&](int s) { return std::min(255u, (((px >> s) & 0xFF) * 255 + a / 2) / a); };
    return (a << 24) | (ch(16) << 16) | (ch(8) << 8) | ch(0);
}

// The headless screen goes back with a test's reset.
void ResetHeadlessScreen() {
    if (auto* h = Headless()) h->Reset();
}

// Hooks the screen into the shared UI reset, which is how ResetScreen below reaches the backend.
const detail::OnResetUiState g_reset{ResetHeadlessScreen};

}  // namespace

void MoveMouse(HWND hwnd, int x, int y) { input::MouseMove(Screen(hwnd, x, y)); }
void MoveMouseScreen(POINT screen) { input::MouseMove(screen); }

void MouseDown(HWND hwnd, int x, int y, UINT button) {
    POINT p = Screen(hwnd, x, y);
    input::MouseMove(p);
    input::MouseButton(p, button, true);
}

void MouseUp(HWND hwnd, int x, int y, UINT button) {
    POINT p = Screen(hwnd, x, y);
    input::MouseMove(p);
    input::MouseButton(p, button, false);
}

void Click(HWND hwnd, int x, int y) {
    MouseDown(hwnd, x, y, VK_LBUTTON);
    MouseUp(hwnd, x, y, VK_LBUTTON);
}

void RightClick(HWND hwnd, int x, int y) {
    MouseDown(hwnd, x, y, VK_RBUTTON);
    MouseUp(hwnd, x, y, VK_RBUTTON);
}

// The router makes the double click, by comparing button, window, time and distance of the two
// presses, so the clock must not be advanced past the double-click time before the second.
void DoubleClick(HWND hwnd, int x, int y) {
    Click(hwnd, x, y);
    Click(hwnd, x, y);
}

void KeyDown(UINT vk) {
    // The key has to go first: text sent with true is tied to the latest key press, so the
    // character follows the window that took that key.
    input::Key(vk, true);
    if (const char* text = ControlText(vk)) input::Text(text, true);
}

void KeyUp(UINT vk) { input::Key(vk, false); }

void KeyPress(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}

void Type(const char* gbk) {
    if (gbk) input::Text(gbk);
}

uint32_t PixelAt(HWND topLevel, int x, int y) {
    auto* h = Headless();
    uint32_t pixel = 0;
    bool perPixelAlpha = false;
    // Tests read pixels one by one over whole areas: no copy of the window's picture per read.
    if (!h || !h->PresentedPixel(topLevel, x, y, &pixel, &perPixelAlpha)) return 0;
    return Unpremultiply(pixel, perPixelAlpha);
}

std::vector<uint32_t> WindowPixels(HWND topLevel, SIZE* size) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    if (size) *size = SIZE{0, 0};
    if (!h || !h->Window(topLevel, s) || s.presents == 0) return {};
    // Window() filled a copy, so converting in place leaves the backend's premultiplied pixels as
    // they were.
    for (auto& px : s.pixels) px = Unpremultiply(px, s.perPixelAlpha);
    if (size) *size = SIZE{s.width, s.height};
    return s.pixels;
}

int PresentCount(HWND topLevel) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    return h && h->Window(topLevel, s) ? s.presents : 0;
}

// A known window that has presented nothing reads 255, the record's default; 0 also stands for an
// unknown window.
BYTE PresentedAlpha(HWND topLevel) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    return h && h->Window(topLevel, s) ? s.alpha : 0;
}

bool PresentedPerPixelAlpha(HWND topLevel) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    return h && h->Window(topLevel, s) && s.perPixelAlpha;
}

uint32_t ScreenPixelAt(int x, int y) {
    std::vector<uint32_t> px;
    auto* h = Headless();
    if (!h || !h->CaptureScreen(RECT{x, y, x + 1, y + 1}, px) || px.empty()) return 0;
    return px[0];
}

RECT ScreenRect(HWND topLevel) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    if (!h || !h->Window(topLevel, s) || !s.visible) return RECT{0, 0, 0, 0};
    return s.rect;
}

bool IsShown(HWND topLevel) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    return h && h->Window(topLevel, s) && s.visible;
}

std::vector<HWND> ZOrder() {
    auto* h = Headless();
    return h ? h->Stacking() : std::vector<HWND>{};
}

std::vector<RECT> Shape(HWND topLevel) {
    HeadlessBackend::Shown s;
    auto* h = Headless();
    return h && h->Window(topLevel, s) ? s.shape : std::vector<RECT>{};
}

LPCSTR CursorShape() {
    auto* h = Headless();
    return h ? h->Cursor() : nullptr;
}

void SetScreenSize(int width, int height) {
    // Also replaces the work area, so call SetWorkArea afterwards: 800x600 gives a work area of 0,
    // 0, 800, 560.
    if (auto* h = Headless()) h->SetScreen(SIZE{width, height}, RECT{0, 0, width, height - 40});
}

void SetWorkArea(const RECT& workArea) {
    if (auto* h = Headless()) h->SetScreen(h->ScreenSize(), workArea);
}

void ResetScreen() { detail::ResetUiState(); }

}  // namespace platform::ui::headless
