// The X11 tests check places, stacking, focus and titles as a bare X server keeps them
// (xvfb-run); under an X window manager they skip.
#pragma once

#include <X11/Xlib.h>

#include <cstdlib>
#include <string>

#include "platform/ui/linux_extensions.h"

namespace platform::ui::testing {

inline bool XWindowManagerRuns(Display* dpy) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* prop = nullptr;
    XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       AnyPropertyType, &type, &format, &count, &after, &prop);
    bool runs = prop && count == 1 && *reinterpret_cast<Window*>(prop) != None;
    if (prop) XFree(prop);
    return runs;
}

// The same asked over a connection of its own to the display DISPLAY names, for tests that
// keep no connection; false when none can be opened.
inline bool XWindowManagerRuns() {
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return false;
    const bool runs = XWindowManagerRuns(dpy);
    XCloseDisplay(dpy);
    return runs;
}

// Set by the test entries that run X11 tests and journeys under an X window manager of their own
// (the manager is theirs to start); those must not skip for it.
inline bool WindowManagerAsked() {
    const char* wm = std::getenv("SUITE_WINDOW_MANAGER");
    return wm && *wm;
}

// Why a screen test cannot run here (no display, none that opens, or a window manager that
// places windows itself and that the run did not ask for); null when it can.
inline const char* ScreenTestUnavailable() {
    if (!std::getenv("DISPLAY")) return "no X display";
    if (!platform::ui::UseX11Display()) return "no X display could be opened";
    if (XWindowManagerRuns() && !WindowManagerAsked()) return "an X window manager runs here";
    return nullptr;
}

// The X window under a screen point: with no X window manager, a child of the root.
inline Window XWindowAt(Display* dpy, int x, int y) {
    Window child = None;
    int cx, cy;
    XTranslateCoordinates(dpy, DefaultRootWindow(dpy), DefaultRootWindow(dpy), x, y, &cx, &cy, &child);
    return child;
}

// The program's own X window under a screen point: under an X window manager the child of the
// root there is the manager's frame, and the program's window is the one inside it that carries
// WM_STATE; on a bare server, the child of the root itself. None when nothing is there.
inline Window XClientWindowAt(Display* dpy, int x, int y) {
    const Window top = XWindowAt(dpy, x, y);
    if (top == None) return None;
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    auto hasState = [&](Window w) {
        Atom type = None;
        int format;
        unsigned long count = 0, after;
        unsigned char* prop = nullptr;
        XGetWindowProperty(dpy, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &count, &after, &prop);
        if (prop) XFree(prop);
        return type != None;
    };
    Window at = top;
    for (int depth = 0; depth < 8 && !hasState(at); ++depth) {
        Window child = None;
        int cx, cy;
        if (!XTranslateCoordinates(dpy, DefaultRootWindow(dpy), at, x, y, &cx, &cy, &child) || child == None)
            return top;
        at = child;
    }
    return hasState(at) ? at : top;
}

// A window's rectangle on the screen (inside any frame).
inline bool XScreenRect(Display* dpy, Window w, int& x, int& y, int& width, int& height) {
    XWindowAttributes a{};
    Window child;
    if (!XGetWindowAttributes(dpy, w, &a) ||
        !XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
        return false;
    width = a.width;
    height = a.height;
    return true;
}

// A title property of an X window (WM_NAME, _NET_WM_NAME) as UTF-8; empty when it is missing
// or not UTF8_STRING.
inline std::string XTitle(Display* dpy, Window w, const char* name) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* text = nullptr;
    XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, AnyPropertyType, &type, &format, &count,
                       &after, &text);
    const bool utf8 = type == XInternAtom(dpy, "UTF8_STRING", False);
    std::string title = text && utf8 ? std::string(reinterpret_cast<char*>(text), count) : std::string();
    if (text) XFree(text);
    return title;
}

// An event as the server would report it to `w`, sent by another client.
inline void SendXEvent(Display* dpy, Window w, XEvent& e, long mask) {
    e.xany.display = dpy;
    e.xany.window = w;
    XSendEvent(dpy, w, False, mask, &e);
    XFlush(dpy);
}

}  // namespace platform::ui::testing
