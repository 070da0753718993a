#include "platform/ui/x11_process_windows_internal.h"

// Xlib last: its macros would clash with the names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace platform::ui::detail {

namespace {

// A reparenting window manager puts a program's window a level or two below the root (frame,
// then perhaps an inner plate); deeper is no top-level window.
constexpr int kFrameDepth = 3;

long PidOf(Display* dpy, Window w, Atom netWmPid) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
            Success &&
        data && type == XA_CARDINAL && format == 32 && count == 1)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

std::vector<Window> ChildrenOf(Display* dpy, Window w) {
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    std::vector<Window> out;
    if (XQueryTree(dpy, w, &rootReturn, &parent, &children, &count) && children)
        out.assign(children, children + count);
    if (children) XFree(children);
    return out;
}

// Walks down from `top`, a child of the root, to the program window it holds: the first window
// that names its process (what lies inside that one is the program's own). The window takes the
// place of `top` on the screen: itself on a bare server, its frame under an X window manager.
void Collect(Display* dpy, Window top, Window w, int depth, Atom netWmPid, long pid, std::vector<RECT>& out) {
    const long owner = PidOf(dpy, w, netWmPid);
    if (owner >= 0) {
        XWindowAttributes shown{}, frame{};
        if (owner != pid || !XGetWindowAttributes(dpy, w, &shown) || shown.map_state != IsViewable ||
            !XGetWindowAttributes(dpy, top, &frame))
            return;
        const int outer = 2 * frame.border_width;
        out.push_back(RECT{frame.x, frame.y, frame.x + frame.width + outer, frame.y + frame.height + outer});
        return;
    }
    if (depth >= kFrameDepth) return;
    for (Window c : ChildrenOf(dpy, w)) Collect(dpy, top, c, depth + 1, netWmPid, pid, out);
}

}  // namespace

std::vector<RECT> XShownWindowsOfProcess(_XDisplay* display, unsigned long root, int pid) {
    std::vector<RECT> out;
    if (!display || pid <= 0) return out;
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    for (Window top : ChildrenOf(display, root)) Collect(display, top, top, 1, netWmPid, pid, out);
    return out;
}

}  // namespace platform::ui::detail
