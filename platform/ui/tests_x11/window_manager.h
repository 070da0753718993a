// An X window manager (openbox) on the test's display, for the X11 tests and journeys that check
// what a desktop with one shows: started by the test, waited for until it manages the screen,
// ended with the test. Also what it publishes of a window (WM_STATE, _NET_CLIENT_LIST).
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace platform::ui::testing {

// The window the root's _NET_SUPPORTING_WM_CHECK names when that window exists and names
// itself, as a running EWMH manager keeps it; None otherwise.
inline Window XWindowManagerCheck(Display* dpy) {
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto read = [&](Window on) {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* prop = nullptr;
        Window out = None;
        auto old = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        if (XGetWindowProperty(dpy, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &prop) ==
                Success &&
            prop && count == 1)
            out = static_cast<Window>(*reinterpret_cast<unsigned long*>(prop));
        XSync(dpy, False);
        XSetErrorHandler(old);
        if (prop) XFree(prop);
        return out;
    };
    const Window w = read(DefaultRootWindow(dpy));
    return w != None && read(w) == w ? w : None;
}

// WM_STATE of a window: NormalState, IconicState, or -1 without one (withdrawn, or no manager).
inline long XWmState(Display* dpy, Window w) {
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* prop = nullptr;
    long state = -1;
    if (XGetWindowProperty(dpy, w, wmState, 0, 2, False, wmState, &type, &format, &count, &after, &prop) == Success &&
        prop && count >= 1)
        state = *reinterpret_cast<long*>(prop);
    if (prop) XFree(prop);
    return state;
}

// The manager's list of the windows it manages (_NET_CLIENT_LIST), which a task bar shows.
inline std::vector<Window> XClientList(Display* dpy) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* prop = nullptr;
    std::vector<Window> out;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CLIENT_LIST", False), 0, 4096, False,
                           XA_WINDOW, &type, &format, &count, &after, &prop) == Success &&
        prop) {
        auto ids = reinterpret_cast<unsigned long*>(prop);
        out.assign(ids, ids + count);
    }
    if (prop) XFree(prop);
    return out;
}

// Whether the X window is mapped (viewable or not, IsUnmapped otherwise).
inline bool XMapped(Display* dpy, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(dpy, w, &a) && a.map_state != IsUnmapped;
}

// A task bar's click on a minimised window's entry: it asks the manager to activate it.
inline void XActivateAsTaskBar(Display* dpy, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = 2;  // from a pager or task bar: the user's own request
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(dpy);
}

// Once true, the X window manager has handled everything that reached it before the call (none
// running: true at once). A manager may read events while busy with another (openbox, reloading
// its key bindings after a keyboard map change) and handle them only when the next one comes: a
// window a program withdrew meanwhile stays framed on the screen, listed as managed, until then.
// A user's pointer brings it events all the time; the events tests send go to the programs'
// windows and never reach it. So it is asked something it answers in turn: the frame extents of
// a window of ours that is never shown (_NET_REQUEST_FRAME_EXTENTS, answered as
// _NET_FRAME_EXTENTS on that window).
inline bool XWindowManagerCaughtUp(Display* dpy, int timeoutMs = 5000) {
    if (XWindowManagerCheck(dpy) == None) return true;
    const Window root = DefaultRootWindow(dpy);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    const Window asker = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent, CWEventMask, &attributes);
    const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = asker;
    e.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(dpy, False);
    bool answered = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!answered && std::chrono::steady_clock::now() < end) {
        XEvent got;
        while (!answered && XCheckTypedWindowEvent(dpy, asker, PropertyNotify, &got))
            answered = got.xproperty.atom == extents && got.xproperty.state == PropertyNewValue;
        if (!answered) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            XSync(dpy, False);
        }
    }
    XDestroyWindow(dpy, asker);
    XSync(dpy, False);
    // Whatever else came for it (the deletion with the window) goes with it.
    XEvent rest;
    while (XCheckWindowEvent(dpy, asker, PropertyChangeMask, &rest)) {
    }
    return answered;
}

// openbox on `display` (empty: DISPLAY's) for as long as this object lives.
class ScopedWindowManager {
public:
    explicit ScopedWindowManager(const std::string& display = {}) : display_(display) { Start(); }
    // Ends it and takes away a check property it left, so that later cases on the same server
    // see a bare one.
    ~ScopedWindowManager() {
        Stop(SIGTERM);
        if (Display* dpy = XOpenDisplay(display_.empty() ? nullptr : display_.c_str())) {
            if (XWindowManagerCheck(dpy) == None)
                XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False));
            XCloseDisplay(dpy);
        }
    }
    ScopedWindowManager(const ScopedWindowManager&) = delete;
    ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;

    // True once the manager has taken the screen (its check window names itself).
    bool Running() const { return running_; }
    // Started again after Stop.
    bool Start() {
        if (pid_ > 0) return running_;
        pid_ = fork();
        if (pid_ == 0) {
            if (!display_.empty()) setenv("DISPLAY", display_.c_str(), 1);
            // Its own configuration folder: the defaults, whatever the user's home holds.
            setenv("XDG_CONFIG_HOME", "/nonexistent-openbox-config", 1);
            execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        Display* dpy = XOpenDisplay(display_.empty() ? nullptr : display_.c_str());
        running_ = false;
        for (int i = 0; dpy && pid_ > 0 && i < 2000 && !running_; ++i) {
            running_ = XWindowManagerCheck(dpy) != None;
            if (!running_) {
                int status;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    pid_ = -1;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Its check property comes early in its start, and a request that reaches it while it
        // starts can wait in its queue until another event wakes it: it is ready once a window of
        // our own is managed (WM_STATE), and gone from its list again.
        if (running_) running_ = TakesWindows(dpy);
        if (dpy) XCloseDisplay(dpy);
        return running_;
    }
    // Ends it: SIGTERM as a session ends it, SIGKILL as a crash does (which leaves the root's
    // check property behind).
    void Stop(int signal) {
        if (pid_ <= 0) return;
        kill(pid_, signal);
        kill(pid_, SIGCONT);  // a paused manager takes the signal only once it runs again
        int status;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        running_ = false;
    }

    // Stopped (true) and let go on (false), as a manager that a loaded machine holds back: what
    // the program asks of it meanwhile waits, and the server's stacking stays as it was.
    void Pause(bool paused) {
        if (pid_ > 0) kill(pid_, paused ? SIGSTOP : SIGCONT);
    }

    // Whether the manager takes a window mapped now (WM_STATE) and forgets it again once it is
    // destroyed. It handles what reaches it in order, so once it has, it has also handled every
    // request sent to it before: what a program asked of it has had its effect.
    static bool TakesWindows(Display* dpy) {
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 16, 16, 0, 0, 0);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        const Atom wake = XInternAtom(dpy, "_SUITE_WINDOW_MANAGER_WAKE", False);
        bool managed = false;
        for (int i = 0; i < 2000 && !managed; ++i) {
            managed = XWmState(dpy, w) != -1;
            if (managed) break;
            // A property change on the root: an event the manager listens for.
            if (i % 10 == 0) {
                long value = i;
                XChangeProperty(dpy, DefaultRootWindow(dpy), wake, XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&value), 1);
                XSync(dpy, False);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        XDeleteProperty(dpy, DefaultRootWindow(dpy), wake);
        XDestroyWindow(dpy, w);
        XSync(dpy, False);
        bool forgotten = false;
        for (int i = 0; i < 2000 && managed && !forgotten; ++i) {
            const std::vector<Window> list = XClientList(dpy);
            forgotten = std::find(list.begin(), list.end(), w) == list.end();
            if (!forgotten) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return managed && forgotten;
    }

private:
    std::string display_;
    pid_t pid_ = -1;
    bool running_ = false;
};

}  // namespace platform::ui::testing
