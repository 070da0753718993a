// What the window manager needs of a display. The window manager, painting and input routing
// are written once; a backend (headless, X11) shows top-level windows and feeds input back
// through platform/ui/input.h. Child windows never reach a backend.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::ui {

class Backend {
public:
    virtual ~Backend() = default;
    virtual const char* Name() const = 0;

    // Top-level windows, in screen coordinates. Called on the window's owner thread; a
    // backend serialises its own state.
    virtual void WindowCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) = 0;
    virtual void WindowDestroyed(HWND hwnd) = 0;
    // `activated`: the window takes the activation as it shows. One shown without it (a drop-down,
    // a tip, a notice: SW_SHOWNOACTIVATE, SW_SHOWNA, SWP_NOACTIVATE) shows beside the window the
    // user types in, and the display must not give it the keyboard either.
    virtual void WindowShown(HWND hwnd, bool visible, bool activated) = 0;
    // Minimised while visible (shown as an icon, not on the screen) or no longer. A minimised
    // window is not shown (WindowShown false) but stays the display's, as a task bar entry.
    virtual void WindowMinimized(HWND hwnd, bool minimized) { (void)hwnd, (void)minimized; }
    virtual void WindowMoved(HWND hwnd, const RECT& screenRect) = 0;
    // The whole stacking order of visible top-level windows, topmost first.
    virtual void WindowsRestacked(const std::vector<HWND>& topToBottom) = 0;
    virtual void WindowTitle(HWND hwnd, const std::string& gbkText) = 0;
    virtual void WindowStyle(HWND hwnd, DWORD style, DWORD exStyle) { (void)hwnd, (void)style, (void)exStyle; }
    // The window's big icon changed (null: none). Read its pixels now: the caller may destroy it.
    virtual void WindowIcon(HWND hwnd, HICON big) { (void)hwnd, (void)big; }

    // The window's composed pixels (ARGB32 premultiplied, the size of its window rectangle)
    // changed inside `dirty` (window coordinates). `shape` is the window region in window
    // coordinates (empty: the whole rectangle); `constantAlpha` and `perPixelAlpha` come from
    // the layered-window attributes (255 and false for an ordinary window).
    virtual void Present(HWND hwnd, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                         BYTE constantAlpha, bool perPixelAlpha) = 0;

    // Standard cursor id (IDC_ARROW, IDC_SIZEWE, ...) shown over the windows of this process.
    virtual void SetCursorShape(LPCSTR idc) = 0;
    // Mouse capture: pointer input goes to this window even outside it (null releases).
    virtual void CapturePointer(HWND hwnd) { (void)hwnd; }
    virtual void ActivateWindow(HWND hwnd) { (void)hwnd; }
    // SetCursorPos: moves the pointer of the display.
    virtual void WarpPointer(POINT screen) { (void)screen; }

    virtual SIZE ScreenSize() = 0;
    virtual RECT WorkArea() = 0;
    virtual POINT CursorPos() = 0;
    // The screen's pixels inside `rect` (screen coordinates) as 0xAARRGGBB rows; false when
    // the display cannot be read.
    virtual bool CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb) = 0;
    // Whether the screen it captures shows per-pixel alpha blended: false where faint pixels of
    // a layered window are cut away (an X server without a compositor).
    virtual bool CapturesBlendedAlpha() { return false; }
    // The screen rectangles of the shown top-level windows another process has on this display
    // (linux_extensions.h). A display that shows this process's windows only has none.
    virtual std::vector<RECT> ShownWindowsOfProcess(int pid) {
        (void)pid;
        return {};
    }

    // What is drawn on the screen DC (GetDC(NULL)): screen-sized pixels shown above every
    // window, changed inside `dirty`. A backend without an overlay ignores it.
    virtual void PresentDesktopOverlay(cairo_surface_t* pixels, const RECT& dirty) { (void)pixels, (void)dirty; }
};

// The X11 backend (x11_backend.cpp); null when no display can be opened.
std::unique_ptr<Backend> CreateX11Backend();

// The backend in use: chosen on first use by the factory (backend_factory.cpp:
// LMR_BACKEND=headless|x11; otherwise X11 when DISPLAY is set, headless when not) or installed
// before any window exists (UseHeadlessDisplay, UseX11Display in linux_extensions.h).
Backend& CurrentBackend();
void InstallBackend(std::unique_ptr<Backend> backend);

}  // namespace platform::ui

PLATFORM_PUBLIC_END
