/*
 * Acts as a second X client that looks up a window by screen point and synthesizes left-button
 * input for it. The constructor opens one display connection, both queries share it, and the
 * destructor closes it. If opening failed, the pointer stays null, so lookups come back empty and
 * clicks return false.
 */
#include "palaver/tests_e2e/x_pointer.h"

#include <X11/Xlib.h>

#include "platform/ui/tests_x11/bare_server.h"

namespace chat_e2e {

struct XPointer::Connection {
    Display* dpy = nullptr;
};

XPointer::XPointer() : connection_(std::make_unique<Connection>()) { connection_->dpy = XOpenDisplay(nullptr); }

XPointer::~XPointer() {
    if (connection_->dpy) XCloseDisplay(connection_->dpy);
}

ScreenRect XPointer::TopLevelAt(int x, int y) {
    Display* dpy = connection_->dpy;
    if (!dpy) return {};
    XSync(dpy, False);
    const Window w = platform::ui::testing::XWindowAt(dpy, x, y);
    XWindowAttributes a{};
    if (w == None || !XGetWindowAttributes(dpy, w, &a)) return {};
    return {a.x, a.y, a.x + a.width, a.y + a.height};
}

bool XPointer::Click(int x, int y) {
    Display* dpy = connection_->dpy;
    const Window to = dpy ? platform::ui::testing::XWindowAt(dpy, x, y) : None;
    XWindowAttributes a{};
    if (to == None || !XGetWindowAttributes(dpy, to, &a)) return false;
    for (int type : {MotionNotify, ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.root = DefaultRootWindow(dpy);
        // Event coordinates are relative to the window: a click at (30, 50) on a window at (20,
        // 20) carries (10, 30).
        e.xbutton.x = x - a.x;
        e.xbutton.y = y - a.y;
        e.xbutton.x_root = x;
        e.xbutton.y_root = y;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        // In a motion event these bytes hold is_hint, so they stay zero.
        if (type != MotionNotify) e.xbutton.button = Button1;
        const long mask = type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        platform::ui::testing::SendXEvent(dpy, to, e, mask);
    }
    return true;
}

}  // namespace chat_e2e
