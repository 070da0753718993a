/*
 * Reads a display's windows over its own X connection, separate from the client's, and builds the
 * journeys' window checks on that. Desktop answers single questions; those about mapping,
 * stacking, state, focus and listing first let the window manager catch up, so that an answer
 * reflects requests already sent. If the display could not be opened, queries return an empty
 * answer, zero, false or -1. OnlyOpenedWindowsShow and MinimiseAndRestore compare these answers
 * with the client's own window list, polling until both agree. A global test environment at the
 * end starts the window manager, when asked for, around the whole run.
 */
#include "tests_journey/desktop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>

#include "tests_journey/journey_client.h"

// Xlib last: its macros (Success, None, ...) clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/window_manager.h"

namespace journey {

bool UnderWindowManager() { return platform::ui::testing::WindowManagerAsked(); }

// Keeps the Xlib types, and with them Xlib's macros, out of the header. A null `dpy` means that
// the display did not open.
struct Desktop::Impl {
    std::string name;
    Display* dpy = nullptr;
    std::unique_ptr<platform::ui::testing::ScopedWindowManager> wm;
};

Desktop::Desktop(const std::string& display) : impl_(std::make_unique<Impl>()) {
    impl_->name = display;
    // A null name makes Xlib use the DISPLAY variable. Failure is not reported here; it shows in
    // the empty answers of the methods.
    impl_->dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
}

Desktop::~Desktop() {
    // Ended explicitly, because members are destroyed only after this body and the connection
    // would then close before the manager stopped.
    impl_->wm.reset();
    if (impl_->dpy) XCloseDisplay(impl_->dpy);
}

bool Desktop::StartWindowManagerIfAsked() {
    if (!UnderWindowManager()) return true;
    // Created once per object: a second call only reports whether that manager still runs.
    if (!impl_->wm) impl_->wm = std::make_unique<platform::ui::testing::ScopedWindowManager>(impl_->name);
    return impl_->wm->Running();
}

bool Desktop::WindowManagerRuns() {
    // Asks the display, not `wm`, so a manager started through another Desktop counts as well.
    return impl_->dpy && platform::ui::testing::XWindowManagerCheck(impl_->dpy) != None;
}

std::vector<ScreenRect> Desktop::MappedWindows() {
    std::vector<ScreenRect> out;
    Display* dpy = impl_->dpy;
    if (!dpy) return out;
    platform::ui::testing::XWindowManagerCaughtUp(dpy);
    std::vector<Window> windows;
    // A managing window manager usually puts programs' windows inside frames, so the root's
    // children would be the frames; its client list names the programs' windows themselves.
    if (WindowManagerRuns()) {
        windows = platform::ui::testing::XClientList(dpy);
    } else {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) windows.assign(children, children + count);
        // Xlib allocates the child list and leaves the caller to free it; it stays null when there
        // are no children.
        if (children) XFree(children);
    }
    for (Window w : windows) {
        XWindowAttributes a{};
        // IsViewable requires the ancestors to be mapped too, so a mapped window inside an
        // unmapped frame does not count.
        if (!XGetWindowAttributes(dpy, w, &a) || a.map_state != IsViewable || a.override_redirect) continue;
        out.push_back(RectOf(w));
    }
    return out;
}

unsigned long Desktop::WindowAt(int x, int y) {
    if (!impl_->dpy) return 0;
    platform::ui::testing::XWindowManagerCaughtUp(impl_->dpy);
    return platform::ui::testing::XClientWindowAt(impl_->dpy, x, y);
}

bool Desktop::Viewable(unsigned long window) {
    if (!impl_->dpy) return false;
    platform::ui::testing::XWindowManagerCaughtUp(impl_->dpy);
    XWindowAttributes a{};
    return XGetWindowAttributes(impl_->dpy, window, &a) && a.map_state == IsViewable;
}

long Desktop::WmState(unsigned long window) {
    if (!impl_->dpy) return -1;
    platform::ui::testing::XWindowManagerCaughtUp(impl_->dpy);
    return platform::ui::testing::XWmState(impl_->dpy, window);
}

unsigned long Desktop::WindowOver(const ScreenRect& rect) {
    if (!impl_->dpy) return 0;
    platform::ui::testing::XWindowManagerCaughtUp(impl_->dpy);
    Display* dpy = impl_->dpy;
    const Window root = DefaultRootWindow(dpy);
    // Depth first: a window's descendants are tried before the window itself, and the first match
    // ends the search at every level. Zero means nothing in that subtree matched.
    std::function<Window(Window)> search = [&](Window parent) -> Window {
        Window r = 0, p = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(dpy, parent, &r, &p, &children, &n)) return 0;
        Window found = 0;
        // XQueryTree lists children from bottom to top, hence the count downwards. Testing `i-- >
        // 0` lets the unsigned index reach 0 without wrapping inside the body.
        for (unsigned i = n; i-- > 0 && !found;) {  // topmost first
            XWindowAttributes a{};
            if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable) continue;
            int x = 0, y = 0;
            Window child = 0;
            // The attributes give a position relative to the parent, so the window's origin is
            // translated to root coordinates before it is compared. A rectangle from 100,50 to
            // 500,350 needs origin 100,50 and size 400 by 300.
            XTranslateCoordinates(dpy, children[i], root, 0, 0, &x, &y, &child);
            // The innermost such window: a window manager's frame about an undecorated window
            // lies over the same rectangle, and goes when the window is hidden.
            found = search(children[i]);
            if (!found && x == rect.left && y == rect.top && a.width == rect.right - rect.left &&
                a.height == rect.bottom - rect.top)
                found = children[i];
        }
        if (children) XFree(children);
        return found;
    };
    return search(root);
}

void Desktop::WatchKeyboard(unsigned long window) {
    if (!impl_->dpy) return;
    // This sets the event mask of this connection only; what the program or the window manager
    // selected on the same window is unaffected.
    XSelectInput(impl_->dpy, window, FocusChangeMask);
    // Makes the server process the selection before returning, so a focus change caused by the
    // caller's next step is not missed.
    XSync(impl_->dpy, False);
}

bool Desktop::KeyboardCameTo(unsigned long window) {
    if (!impl_->dpy) return false;
    platform::ui::testing::XWindowManagerCaughtUp(impl_->dpy);
    // Brings events the server has already generated into the local queue, which is where the
    // checks below look without waiting.
    XSync(impl_->dpy, False);
    bool came = false;
    XEvent e;
    // (NotifyPointer: the focus is on the root and the pointer merely in the window.)
    while (XCheckTypedWindowEvent(impl_->dpy, window, FocusIn, &e))
        if (e.xfocus.detail != NotifyPointer) came = true;
    // FocusOut comes with the same mask but is not asked about; it is taken off the queue so that
    // it does not pile up. The FocusIn events are consumed as well, which is why each call reports
    // only what came since the last one.
    while (XCheckTypedWindowEvent(impl_->dpy, window, FocusOut, &e)) {
    }
    return came;
}

bool Desktop::Listed(unsigned long window) {
    if (!impl_->dpy) return false;
    platform::ui::testing::XWindowManagerCaughtUp(impl_->dpy);
    for (Window w : platform::ui::testing::XClientList(impl_->dpy))
        if (w == window) return true;
    return false;
}

ScreenRect Desktop::RectOf(unsigned long window) {
    int x, y, width, height;
    if (!impl_->dpy || !platform::ui::testing::XScreenRect(impl_->dpy, window, x, y, width, height)) return {};
    // Right and bottom lie one past the last pixel: x 100 with width 400 gives 500. The
    // comparisons with the client's rectangles rely on this form.
    return {x, y, x + width, y + height};
}

void Desktop::RestoreAsTaskBar(unsigned long window) {
    if (impl_->dpy) platform::ui::testing::XActivateAsTaskBar(impl_->dpy, window);
}

std::vector<Desktop::Offered> Desktop::TaskList() {
    std::vector<Offered> out;
    Display* dpy = impl_->dpy;
    if (!dpy) return out;
    platform::ui::testing::XWindowManagerCaughtUp(dpy);
    // Reads a property holding a list of atoms, at most the first 64. An absent property, or one
    // of another type, gives an empty list, so a window that sets neither type nor state is still
    // offered.
    auto atoms = [&](Window w, const char* name) {
        std::vector<Atom> values;
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* prop = nullptr;
        if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &prop) == Success &&
            prop && format == 32) {
            // Xlib returns format 32 data as an array of longs, even where a long has 64 bits;
            // reading it as 32-bit integers would split the atoms.
            auto ids = reinterpret_cast<unsigned long*>(prop);
            values.assign(ids, ids + count);
        }
        if (prop) XFree(prop);
        return values;
    };
    auto has = [](const std::vector<Atom>& in, Atom a) { return std::find(in.begin(), in.end(), a) != in.end(); };
    const Atom skipTaskbar = XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom helpers[] = {XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_UTILITY", False),
                            XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_TOOLBAR", False),
                            XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_MENU", False)};
    for (Window w : platform::ui::testing::XClientList(dpy)) {
        // A window may name several types in order of preference; a helper type anywhere in the
        // list excludes it.
        const std::vector<Atom> type = atoms(w, "_NET_WM_WINDOW_TYPE");
        if (has(atoms(w, "_NET_WM_STATE"), skipTaskbar) ||
            std::any_of(std::begin(helpers), std::end(helpers), [&](Atom h) { return has(type, h); }))
            continue;
        out.push_back({w, RectOf(w), platform::ui::testing::XTitle(dpy, w, "_NET_WM_NAME")});
    }
    return out;
}

namespace {

// Position and size for failure messages: left 100, top 50, right 500, bottom 350 reads "100,50
// 400x300".
std::string Describe(const ScreenRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

}  // namespace

::testing::AssertionResult OnlyOpenedWindowsShow(JourneyClient& client, Desktop& desktop,
                                                 const std::vector<ScreenRect>& alsoShown) {
    std::vector<ScreenRect> strays;
    Until([&] {
        // Both sides are read afresh in each pass, so a window that is just opening or closing is
        // not held against the journey. After a timeout, `strays` holds the last pass's findings
        // for the message.
        strays.clear();
        std::vector<ScreenRect> known = alsoShown;
        for (const TopWindow& w : client.Windows()) known.push_back(w.rect);
        for (const ScreenRect& r : desktop.MappedWindows()) {
            bool found = false;
            // Windows are matched by rectangle alone. The check runs one way: a known window that
            // the display does not show is no failure here.
            for (const ScreenRect& k : known) found = found || k == r;
            if (!found) strays.push_back(r);
        }
        return strays.empty();
    }, 5000);
    if (strays.empty()) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "windows show that the journey did not open:";
    for (const ScreenRect& r : strays) failure << " " << Describe(r);
    return failure;
}

::testing::AssertionResult MinimiseAndRestore(JourneyClient& client, Desktop& desktop, platform::testing::XInput& x,
                                              uintptr_t hwnd, int buttonX, int buttonY,
                                              const std::function<bool(const std::vector<uint32_t>&)>& drawn) {
    // Asks the client anew on each call; nullopt means that it no longer lists the window as
    // visible.
    auto listed = [&]() -> std::optional<TopWindow> {
        for (const TopWindow& w : client.Windows())
            if (w.hwnd == hwnd) return w;
        return std::nullopt;
    };
    const std::optional<TopWindow> before = listed();
    if (!before) return ::testing::AssertionFailure() << "the window is not shown";
    // The client knows its window by `hwnd`, the display by an X id. The window at the button is
    // taken as the link between them, and accepted only if its rectangle equals the client's.
    const unsigned long xwin = desktop.WindowAt(buttonX, buttonY);
    if (!xwin || desktop.RectOf(xwin) != before->rect) {
        auto failure = ::testing::AssertionFailure() << "the window (" << Describe(before->rect)
                                                     << ") is not on top at its button, "
                                                     << (xwin ? Describe(desktop.RectOf(xwin)) : "nothing") << " is;";
        for (const TopWindow& w : client.Windows()) failure << " '" << w.title << "' " << Describe(w.rect);
        return failure;
    }
    // What the window shows in the band of its button, which nothing covers, once it shows what
    // it draws there: a window the server has mapped may not be drawn yet, or drawn only in part
    // (the buttons over the server's blank), and stand so for two reads running.
    const ScreenRect band{before->rect.left, buttonY - 5, before->rect.right, buttonY + 6};
    std::vector<uint32_t> look;
    if (!Until([&] {
            // `look` keeps the read that `drawn` accepted; the restored window is later compared
            // with it pixel by pixel.
            look = x.Pixels(band);
            return drawn(look);
        }))
        return ::testing::AssertionFailure() << "the window never showed its drawing across its button's band";
    if (!x.Click(buttonX, buttonY)) return ::testing::AssertionFailure() << "no window at the minimise button";
    // (A minimised window stays visible to the program, as on Windows.)
    if (!Until([&] { return !desktop.Viewable(xwin) && desktop.WmState(xwin) == 3 && desktop.Listed(xwin); }))
        return ::testing::AssertionFailure() << "not minimised to an icon: WM_STATE " << desktop.WmState(xwin)
                                             << (desktop.Listed(xwin) ? ", listed" : ", not listed");
    // Reached only when the window is off screen, iconic and still listed. Being unviewable alone
    // would also fit a window withdrawn altogether, which a task bar could not bring back.
    desktop.RestoreAsTaskBar(xwin);
    if (!Until([&] {
            // All conditions must hold in the same pass: the client and the display both report
            // the old rectangle, the state is normal again and the band is redrawn. Mapping comes
            // before drawing, so the pixels may agree only some passes later.
            const auto now = listed();
            return now && now->rect == before->rect && desktop.Viewable(xwin) && desktop.WmState(xwin) == 1 &&
                   desktop.RectOf(xwin) == before->rect && x.Pixels(band) == look;
        }))
        return ::testing::AssertionFailure() << "not brought back whole: WM_STATE " << desktop.WmState(xwin)
                                             << (listed() ? "" : ", not shown to the program");
    return ::testing::AssertionSuccess();
}

namespace {

// The journey's own display gets its window manager before the first journey and keeps it to
// the end; a second display gets its own with it (SecondDisplay).
class WindowManagerOnTheDisplay : public ::testing::Environment {
public:
    void SetUp() override {
        if (!UnderWindowManager()) return;
        desktop_ = std::make_unique<Desktop>();
        // A fatal failure here makes googletest skip the tests, so no journey runs without the
        // manager it asked for.
        ASSERT_TRUE(desktop_->StartWindowManagerIfAsked()) << "openbox did not take the display";
    }
    // Stops the manager and closes the connection after the last test; when none was asked for,
    // the pointer is null and this does nothing.
    void TearDown() override { desktop_.reset(); }

private:
    std::unique_ptr<Desktop> desktop_;
};

// Registered during static initialisation, before the tests are run. Googletest takes ownership of
// the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const kWindowManager =
    ::testing::AddGlobalTestEnvironment(new WindowManagerOnTheDisplay);

}  // namespace
}  // namespace journey
