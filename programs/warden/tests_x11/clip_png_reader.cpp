// Another program on the display: asks the CLIPBOARD owner for image/png and writes what it
// gets to the file named by its argument. Exit status 0 when a picture came.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <climits>
#include <cstdio>

// Requests the clipboard picture through a 1x1 window that is never mapped, waits for the
// SelectionNotify event and copies the delivered property to the file. The exit status tells where
// it ended: 2 for a wrong argument count, 3 for no display, 4 for no answer in time, 5 for a
// refused conversion, 6 for a failed write and 7 for data that is not 8-bit image/png.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return 3;
    Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
    const Atom png = XInternAtom(dpy, "image/png", False);
    const Atom property = XInternAtom(dpy, "CLIP_PNG_READER", False);
    XConvertSelection(dpy, clipboard, png, property, window, CurrentTime);
    XFlush(dpy);
    int status = 4;
    for (int waited = 0; waited < 100 && status == 4;) {
        if (!XPending(dpy)) {
            pollfd p{ConnectionNumber(dpy), POLLIN, 0};
            // Only a poll that times out counts, so 100 silent waits of 100 ms give the owner
            // about ten seconds.
            if (poll(&p, 1, 100) == 0) ++waited;
            continue;
        }
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != SelectionNotify) continue;
        if (event.xselection.property == None) {
            status = 5;
            break;
        }
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // The length is counted in 32-bit units, hence LONG_MAX / 4.
        if (XGetWindowProperty(dpy, window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format, &items,
                               &after, &data) == Success &&
            type == png && format == 8 && data) {
            FILE* out = std::fopen(argv[1], "wb");
            status = out && std::fwrite(data, 1, items, out) == items ? 0 : 6;
            if (out) std::fclose(out);
        } else {
            status = 7;
        }
        if (data) XFree(data);
    }
    XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    return status;
}
