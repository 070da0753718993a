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

// Why a screen test cannot run here (no display, none that opens, or a window manager that
// places windows itself); null when it can.
inline const char* ScreenTestUnavailable() {
    if (!std::getenv("DISPLAY")) return "no X display";
    if (!platform::ui::UseX11Display()) return "no X display could be opened";
    if (XWindowManagerRuns()) return "an X window manager runs here";
    return nullptr;
}

// The X window under a screen point: with no X window manager, a child of the root.
inline Window XWindowAt(Display* dpy, int x, int y) {
    Window child = None;
    int cx, cy;
    XTranslateCoordinates(dpy, DefaultRootWindow(dpy), DefaultRootWindow(dpy), x, y, &cx, &cy, &child);
    return child;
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
