// The test API of the headless display: input at window points, the presented pixels, window
// rectangles and stacking, regions and the cursor, the screen size. Tests make the headless
// backend current first (platform/testing/headless_fixture.h), advance time with
// platform/testing/virtual_clock_fixture.h and pump with platform/ui/pump.h.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/ui/keys.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui::headless {

// Input at a point in the client coordinates of `hwnd` (any window; a child's point is mapped
// through its parents). The input is queued; it is delivered when the window's thread pumps.
void MoveMouse(HWND hwnd, int x, int y);
void MouseDown(HWND hwnd, int x, int y, UINT button = VK_LBUTTON);
void MouseUp(HWND hwnd, int x, int y, UINT button = VK_LBUTTON);
void Click(HWND hwnd, int x, int y);        // move, left down, left up
void RightClick(HWND hwnd, int x, int y);   // move, right down, right up
void DoubleClick(HWND hwnd, int x, int y);  // two clicks inside the double-click time
// Pointer input at a screen point (outside every window, for leave tests).
void MoveMouseScreen(POINT screen);
void KeyPress(UINT vk);                 // down and up
void KeyDown(UINT vk);
void KeyUp(UINT vk);
void Type(const char* gbk);             // text through the input-method path

// What the display shows of a top-level window: its presented pixels as 0xAARRGGBB (not
// premultiplied; alpha 0xFF for an ordinary window), 0 outside or before any presentation.
uint32_t PixelAt(HWND topLevel, int x, int y);
// The whole window, row by row; empty before any presentation.
std::vector<uint32_t> WindowPixels(HWND topLevel, SIZE* size = nullptr);
int PresentCount(HWND topLevel);
// Layered attributes of the last presentation.
BYTE PresentedAlpha(HWND topLevel);
bool PresentedPerPixelAlpha(HWND topLevel);
// The composed screen (windows in stacking order with their shapes and alpha, the desktop
// overlay on top) at a screen point, as 0xAARRGGBB.
uint32_t ScreenPixelAt(int x, int y);

// The rectangle the display shows the window at (screen coordinates); empty when not shown.
RECT ScreenRect(HWND topLevel);
bool IsShown(HWND topLevel);
// Shown top-level windows, topmost first.
std::vector<HWND> ZOrder();
// The shape last presented (window coordinates); empty: the whole rectangle.
std::vector<RECT> Shape(HWND topLevel);
// The standard cursor id last shown (IDC_ARROW, ...).
LPCSTR CursorShape();

void SetScreenSize(int width, int height);
void SetWorkArea(const RECT& workArea);
// The one reset of tests (ui_state_internal.h): the screen back to 1280x1024 with a 40-pixel
// task bar at the bottom and no overlay; injected input, the capture, key states, the cursor
// (at (0, 0)), the clipboard's display bridge and the menu test hook as a fresh process has
// them.
void ResetScreen();

}  // namespace platform::ui::headless

PLATFORM_PUBLIC_END
