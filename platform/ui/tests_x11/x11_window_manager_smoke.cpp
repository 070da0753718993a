// The X11 display under an X window manager (openbox, started by each case on the test's own
// virtual X server): minimising iconifies through the manager and restoring brings the same
// window back; a window kept off the screen is never mapped; a manager that starts or quits
// while the program runs is noticed. Read back from what the manager publishes and the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/window_manager.h"

namespace {

using platform::ui::testing::ScopedWindowManager;

constexpr int kW = 360, kH = 200;
// The window's own minimise button, as the skinned windows draw one: the top-right corner.
constexpr int kMinimiseX = kW - 15, kMinimiseY = 10;

std::map<HWND, COLORREF>& Colours() {
    static std::map<HWND, COLORREF> colours;
    return colours;
}

// The popup a right click shows, when a case made one.
HWND& Popup() {
    static HWND popup = nullptr;
    return popup;
}

// Windows the user sizes by their edges (the skinned dialogs' grips: a press within a few
// pixels of the bottom edge or the bottom-right corner starts the size loop), with the children
// each lays out again on WM_SIZE, as the mail composer places its editor.
std::map<HWND, std::vector<HWND>>& Sizable() {
    static std::map<HWND, std::vector<HWND>> sizable;
    return sizable;
}
constexpr int kGrip = 3;

// The windows that heard a key, in order.
std::vector<HWND>& KeysHeard() {
    static std::vector<HWND> heard;
    return heard;
}

LRESULT CALLBACK WmSmokeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN: {
        auto sizable = Sizable().find(hwnd);
        if (sizable == Sizable().end()) break;
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        RECT client;
        GetClientRect(hwnd, &client);
        if (y < client.bottom - kGrip) return 0;
        SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (x >= client.right - 2 * kGrip ? 8 : 6), 0);
        return 0;
    }
    case WM_SIZE: {
        auto sizable = Sizable().find(hwnd);
        if (sizable == Sizable().end() || wParam == SIZE_MINIMIZED) break;
        const int cx = LOWORD(lParam), cy = HIWORD(lParam);
        int at = 10;
        for (HWND child : sizable->second) {
            SetWindowPos(child, HWND_TOP, 10, at, cx - 20, std::max(1, cy / 4), SWP_SHOWWINDOW);
            at += cy / 3;
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(Colours()[hwnd]);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_KEYDOWN:
        KeysHeard().push_back(hwnd);
        return 0;
    case WM_RBUTTONUP:
        // A context menu's kind of window: topmost, off the task bar, shown without activation.
        if (HWND popup = Popup()) ShowWindow(popup, SW_SHOWNOACTIVATE);
        return 0;
    case WM_LBUTTONUP: {
        const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
        if (std::abs(x - kMinimiseX) < 10 && std::abs(y - kMinimiseY) < 10) SendMessageA(hwnd, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        return 0;
    }
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class X11WindowManager : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        static bool installed = [] {
            if (!platform::ui::UseX11Display()) return false;
            WNDCLASSA wc{};
            wc.lpfnWndProc = WmSmokeProc;
            wc.lpszClassName = "x11_wm_smoke_window";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(installed);
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        ASSERT_EQ(platform::ui::testing::XWindowManagerCheck(probe_), None) << "the case starts its own manager";
    }
    void TearDown() override {
        Popup() = nullptr;
        for (HWND h : windows_)
            if (IsWindow(h)) DestroyWindow(h);
        Colours().clear();
        Sizable().clear();
        KeysHeard().clear();
        platform::ui::PumpPending();
        if (probe_) XCloseDisplay(probe_);
    }

    HWND Make(int x, int y, COLORREF colour, int width = kW, int height = kH, HWND owner = nullptr) {
        HWND h = CreateWindowExA(0, "x11_wm_smoke_window", "wm smoke", WS_POPUP | WS_MINIMIZEBOX, x, y, width, height,
                                 owner, nullptr, nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        Colours()[h] = colour;
        windows_.push_back(h);
        ShowWindow(h, SW_SHOW);
        UpdateWindow(h);
        return h;
    }
    uint32_t Pixel(int x, int y) {
        auto px = input_.Pixels({x, y, x + 1, y + 1});
        return px.empty() ? 0 : px[0];
    }
    // The window shows whole where it was put: the program's X window there, at that place and
    // size, in its colour.
    bool ShowsAt(Window xwin, int x, int y, uint32_t rgb) {
        int sx, sy, w, h;
        return platform::ui::testing::XClientWindowAt(probe_, x + kW / 2, y + kH / 2) == xwin &&
               platform::ui::testing::XScreenRect(probe_, xwin, sx, sy, w, h) && sx == x && sy == y && w == kW &&
               h == kH && Pixel(x + 5, y + 5) == rgb && Pixel(x + kW - 5, y + kH - 5) == rgb;
    }
    std::string Where(Window xwin) {
        int sx = 0, sy = 0, w = 0, h = 0;
        platform::ui::testing::XScreenRect(probe_, xwin, sx, sy, w, h);
        char text[160];
        std::snprintf(text, sizeof text, "window 0x%lx WM_STATE %ld at %d,%d %dx%d, pixels %06x %06x", xwin, State(xwin),
                      sx, sy, w, h, Pixel(sx + 5, sy + 5), Pixel(sx + w - 5, sy + h - 5));
        return text;
    }
    bool Listed(Window xwin) {
        auto list = platform::ui::testing::XClientList(probe_);
        return std::count(list.begin(), list.end(), xwin) == 1;
    }
    long State(Window xwin) { return platform::ui::testing::XWmState(probe_, xwin); }
    // How often the window left the screen since the last look (unmapped, or dropped by the
    // manager: its WM_STATE deleted), once the manager has handled every request sent to it
    // before; the window must be watched (Watch) first.
    void Watch(Window xwin) { XSelectInput(probe_, xwin, StructureNotifyMask | PropertyChangeMask); }
    int TimesLeft(Window xwin) {
        EXPECT_TRUE(ScopedWindowManager::TakesWindows(probe_)) << "the manager does not answer";
        XSync(probe_, False);
        const Atom wmState = XInternAtom(probe_, "WM_STATE", False);
        int left = 0;
        XEvent e;
        while (XCheckWindowEvent(probe_, xwin, StructureNotifyMask | PropertyChangeMask, &e)) {
            if (e.type == UnmapNotify || (e.type == PropertyNotify && e.xproperty.atom == wmState &&
                                          e.xproperty.state == PropertyDelete))
                ++left;
        }
        return left;
    }
    bool Iconified(HWND h, Window xwin) {
        XSync(probe_, False);
        return IsIconic(h) && State(xwin) == IconicState && !platform::ui::testing::XMapped(probe_, xwin) &&
               Listed(xwin);
    }

    // Where the X server stacks the window: the place among the root's children (lowest first)
    // of the child that holds it (the manager's frame); -1 when it is not there.
    int StackedAt(Window xwin) {
        const Window root = DefaultRootWindow(probe_);
        Window top = xwin;
        for (int depth = 0; depth < 8; ++depth) {
            Window rootReturn = None, parent = None, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(probe_, top, &rootReturn, &parent, &children, &count)) return -1;
            if (children) XFree(children);
            if (parent == root || parent == None) break;
            top = parent;
        }
        Window rootReturn = None, parent = None, *children = nullptr;
        unsigned count = 0;
        int at = -1;
        if (XQueryTree(probe_, root, &rootReturn, &parent, &children, &count) && children) {
            for (unsigned i = 0; i < count; ++i)
                if (children[i] == top) at = static_cast<int>(i);
            XFree(children);
        }
        return at;
    }

    Display* probe_ = nullptr;
    platform::testing::XInput input_;
    std::vector<HWND> windows_;
};

TEST_F(X11WindowManager, MinimiseIconifiesAndRestoringBringsTheSameWindowBack) {
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.Running());
    HWND h = Make(300, 250, RGB(0, 160, 0));
    Window xwin = None;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        xwin = platform::ui::testing::XClientWindowAt(probe_, 300 + kW / 2, 250 + kH / 2);
        return xwin != None && State(xwin) == NormalState && ShowsAt(xwin, 300, 250, 0x00A000);
    })) << "opens where it was put, whole: " << Where(xwin);
    ASSERT_TRUE(Listed(xwin));

    // Its own minimise button: an icon of the manager, still in its list for a task bar.
    ASSERT_TRUE(input_.Click(300 + kMinimiseX, 250 + kMinimiseY));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Iconified(h, xwin); }))
        << "WM_STATE " << State(xwin) << ", listed " << Listed(xwin);

    // The user restores it from the task bar: the program hears it and the window shows again.
    // It comes straight back: neither iconified again nor dropped by the manager on the way
    // (which would take it on as a new window, placed, stacked and focused anew).
    Watch(xwin);
    TimesLeft(xwin);
    platform::ui::testing::XActivateAsTaskBar(probe_, xwin);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        return !IsIconic(h) && State(xwin) == NormalState && ShowsAt(xwin, 300, 250, 0x00A000);
    })) << "WM_STATE " << State(xwin);
    EXPECT_EQ(TimesLeft(xwin), 0) << "restored from the task bar";

    // The program's own minimise and restore, as on the desktop it was written for.
    for (int restore : {SW_RESTORE, SW_SHOW}) {
        ShowWindow(h, SW_MINIMIZE);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return Iconified(h, xwin); }));
        TimesLeft(xwin);
        ShowWindow(h, restore);
        if (restore == SW_SHOW) {
            // SW_SHOW leaves a minimised window minimised, still an icon.
            EXPECT_TRUE(IsIconic(h));
            ShowWindow(h, SW_RESTORE);
        }
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            return !IsIconic(h) && State(xwin) == NormalState && Listed(xwin) && ShowsAt(xwin, 300, 250, 0x00A000);
        })) << "restored by " << restore;
        EXPECT_EQ(TimesLeft(xwin), 0) << "restored by " << restore;
    }

    // Minimised and restored at once, before the manager has answered either: its late word on
    // the minimising is not taken for the user's, and the window stays shown.
    ShowWindow(h, SW_MINIMIZE);
    ShowWindow(h, SW_RESTORE);
    ASSERT_TRUE(ScopedWindowManager::TakesWindows(probe_));
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        return !IsIconic(h) && State(xwin) == NormalState && ShowsAt(xwin, 300, 250, 0x00A000);
    }));
    ASSERT_TRUE(ScopedWindowManager::TakesWindows(probe_));
    platform::ui::PumpPending();
    EXPECT_FALSE(IsIconic(h)) << "the manager's answer was taken for the user's minimising";
}

TEST_F(X11WindowManager, ShowingWindowsLeavesTheProgramsWindowsAboveAnotherProgramsWindow) {
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.Running());
    // Another program's window, then two of ours over it, the lower one overlapping it.
    Window other = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 300, 200, 300, 200, 0, 0, 0x00FF00);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = 300, hints.y = 200, hints.width = 300, hints.height = 200;
    XSetWMNormalHints(probe_, other, &hints);
    XMapRaised(probe_, other);
    XSync(probe_, False);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Pixel(450, 350) == 0x00FF00; }));
    Make(100, 100, RGB(200, 0, 0));
    HWND upper = Make(700, 700, RGB(0, 0, 200));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Pixel(350, 250) == 0xC80000 && Pixel(750, 750) == 0x0000C8; }))
        << "showing our second window put the first below the other program's";
    SetForegroundWindow(upper);
    Popup() = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "x11_wm_smoke_window", "", WS_POPUP, 900, 100, 100,
                              100, upper, nullptr, nullptr, nullptr);
    ASSERT_NE(Popup(), nullptr);
    windows_.push_back(Popup());
    Colours()[Popup()] = RGB(200, 200, 0);

    ASSERT_TRUE(input_.RightClick(750, 750));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Pixel(950, 150) == 0xC8C800; })) << "the popup did not show";
    ASSERT_TRUE(platform::ui::testing::XWindowManagerCaughtUp(probe_));
    platform::ui::PumpPending();
    ASSERT_TRUE(platform::ui::testing::XWindowManagerCaughtUp(probe_));
    EXPECT_EQ(Pixel(350, 250), 0xC80000u) << "the other program's window came above ours";
    EXPECT_EQ(Pixel(750, 750), 0x0000C8u);
    XDestroyWindow(probe_, other);
    XSync(probe_, False);
}

TEST_F(X11WindowManager, AWindowKeptOffTheScreenIsNeverMapped) {
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.Running());
    // A dialog the program keeps out of sight, as the watchdog keeps its own.
    HWND hidden = Make(-32000, -32000, RGB(128, 128, 128));
    HWND shown = Make(100, 100, RGB(0, 0, 200));
    Window shownX = None;
    // The manager handles requests in order: once the later window is managed, the earlier one
    // would have been.
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        shownX = platform::ui::testing::XClientWindowAt(probe_, 100 + kW / 2, 100 + kH / 2);
        return shownX != None && Listed(shownX) && ShowsAt(shownX, 100, 100, 0x0000C8);
    }));
    XSync(probe_, False);
    EXPECT_EQ(platform::ui::testing::XClientList(probe_).size(), 1u) << "only the window meant to be seen";

    // Moved onto the screen, it shows there.
    SetWindowPos(hidden, nullptr, 600, 500, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        Window x = platform::ui::testing::XClientWindowAt(probe_, 600 + kW / 2, 500 + kH / 2);
        return x != None && x != shownX && ShowsAt(x, 600, 500, 0x808080);
    }));
    (void)shown;
}

TEST_F(X11WindowManager, AManagerThatStartsOrQuitsWhileTheProgramRunsIsNoticed) {
    // No manager yet: a minimised window leaves the screen and nothing could show its icon.
    HWND a = Make(200, 200, RGB(200, 0, 0));
    HWND b = Make(800, 600, RGB(0, 0, 200));
    Window ax = None;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        ax = platform::ui::testing::XClientWindowAt(probe_, 210, 210);
        return ax != None && ShowsAt(ax, 200, 200, 0xC80000) && Pixel(805, 605) == 0x0000C8;
    }));
    ShowWindow(a, SW_MINIMIZE);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !platform::ui::testing::XMapped(probe_, ax); }));

    // A manager starts: the minimised window becomes its icon, listed for a task bar, and a task
    // bar restores it.
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.Running());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Iconified(a, ax); })) << "WM_STATE " << State(ax);
    platform::ui::testing::XActivateAsTaskBar(probe_, ax);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !IsIconic(a) && ShowsAt(ax, 200, 200, 0xC80000); }));

    // Another program's window over part of it, then the manager dies and leaves its check
    // property on the root.
    Window other = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 400, 300, 300, 200, 0, 0, 0x00FF00);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = 400, hints.y = 300, hints.width = 300, hints.height = 200;
    XSetWMNormalHints(probe_, other, &hints);
    XMapRaised(probe_, other);
    XSync(probe_, False);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Pixel(500, 350) == 0x00FF00; }));
    ASSERT_TRUE(input_.Click(805, 605));  // the other window of ours is the active one
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetForegroundWindow() == b; }));
    wm.Stop(SIGKILL);
    XSync(probe_, False);
    ASSERT_TRUE(platform::ui::testing::XWindowManagerRuns(probe_)) << "the property outlives its manager";
    ASSERT_EQ(platform::ui::testing::XWindowManagerCheck(probe_), None);
    XRaiseWindow(probe_, other);
    XSync(probe_, False);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Pixel(500, 350) == 0x00FF00; }));

    // A click on the uncovered part raises the window clicked above the other program's.
    ASSERT_TRUE(input_.Click(210, 210));
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Pixel(500, 350) == 0xC80000; }))
        << "still covered: the window was not raised";
    EXPECT_EQ(GetForegroundWindow(), a);
    XDestroyWindow(probe_, other);
    XSync(probe_, False);
}

// Another program's windows are found by its process on a bare server and inside the manager's
// frames: the shown ones only, each where it takes the screen (its frame included), and none of
// a third program's.
TEST_F(X11WindowManager, AnotherProgramsShownWindowsAreFoundByItsProcess) {
    const long program = 4000000, third = 4000001;  // as other programs name themselves
    auto make = [&](int x, int y, long pid, bool map) {
        Window w = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), x, y, 300, 200, 0, 0, 0x00FF00);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x, hints.y = y, hints.width = 300, hints.height = 200;
        XSetWMNormalHints(probe_, w, &hints);
        XChangeProperty(probe_, w, XInternAtom(probe_, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&pid), 1);
        if (map) XMapWindow(probe_, w);
        return w;
    };
    const Window shown = make(100, 120, program, true);
    const Window hidden = make(500, 120, program, false);
    const Window others = make(100, 500, third, true);
    XSync(probe_, False);
    auto text = [](const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    auto found = platform::ui::ShownWindowsOfProcess(program);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(text(found[0]), "100,120-400,320");

    ScopedWindowManager wm;
    ASSERT_TRUE(wm.Running());
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return State(shown) == NormalState && Listed(shown); }));
    ASSERT_TRUE(platform::ui::testing::XWindowManagerCaughtUp(probe_));
    // Its frame: the root's child that holds it.
    Window frame = shown, parent = None, rootReturn = None;
    for (;;) {
        Window* children = nullptr;
        unsigned count = 0;
        ASSERT_TRUE(XQueryTree(probe_, frame, &rootReturn, &parent, &children, &count));
        if (children) XFree(children);
        if (parent == rootReturn) break;
        frame = parent;
    }
    ASSERT_NE(frame, shown) << "openbox framed nothing";
    found = platform::ui::ShownWindowsOfProcess(program);
    ASSERT_EQ(found.size(), 1u);
    const RECT r = found[0];
    int cx = 0, cy = 0, cw = 0, ch = 0;
    ASSERT_TRUE(platform::ui::testing::XScreenRect(probe_, shown, cx, cy, cw, ch));
    EXPECT_TRUE(r.left <= cx && r.top < cy && r.right >= cx + cw && r.bottom >= cy + ch)
        << text(r) << " holds not the window and the frame's title bar";
    // The frame's first and last pixels, and none beside them.
    using platform::ui::testing::XWindowAt;
    EXPECT_EQ(XWindowAt(probe_, r.left, r.top), frame) << text(r);
    EXPECT_EQ(XWindowAt(probe_, r.right - 1, r.bottom - 1), frame) << text(r);
    EXPECT_NE(XWindowAt(probe_, r.left - 1, r.top), frame) << text(r);
    EXPECT_NE(XWindowAt(probe_, r.right, r.bottom - 1), frame) << text(r);
    for (Window w : {shown, hidden, others}) XDestroyWindow(probe_, w);
    XSync(probe_, False);
}

// A window the user sizes by its edge or corner (through the program's own size loop, as the
// skinned dialogs have no frame of the X window manager's) stays above its owner and keeps the
// keyboard, shrunk or grown, with its children laid out again on each WM_SIZE: the mail composer,
// owned by the mail manager and over it at the same place and width, shrunk by its bottom edge,
// stood behind the manager. Another owner's window beside them stays where it was.
TEST_F(X11WindowManager, AWindowSizedByItsEdgeStaysAboveItsOwnerWithTheKeyboard) {
    ASSERT_TRUE(input_.ThroughServer()) << "the X server has no XTest";
    struct Case {
        const char* what;
        bool manager;
        bool corner;  // the bottom-right corner's grip, else the bottom edge's
        int dx, dy;
    };
    const Case cases[] = {
        {"bottom edge shrunk, bare", false, false, 0, -150},
        {"corner shrunk, bare", false, true, -120, -100},
        {"bottom edge shrunk, openbox", true, false, 0, -150},
        {"bottom edge grown, openbox", true, false, 0, 120},
        {"corner shrunk, openbox", true, true, -120, -100},
        {"corner grown, openbox", true, true, 80, 60},
    };
    constexpr int kX = 100, kY = 100, kWidth = 600, kHeight = 400;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ScopedWindowManager> wm;
        if (c.manager) {
            wm = std::make_unique<ScopedWindowManager>();
            ASSERT_TRUE(wm->Running());
        }
        // Another owner and its window, partly under where the sized window stands.
        HWND otherOwner = Make(760, 80, RGB(0, 160, 0), 300, 300);
        HWND otherOwned = Make(620, 300, RGB(200, 200, 0), 300, 300, otherOwner);
        HWND owner = Make(kX, kY, RGB(200, 0, 0), kWidth, kHeight);
        HWND owned = Make(kX, kY, RGB(0, 0, 200), kWidth, kHeight, owner);
        for (int i = 0; i < 2; ++i) {
            HWND child = CreateWindowExA(0, "x11_wm_smoke_window", "", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, owned,
                                         nullptr, nullptr, nullptr);
            ASSERT_NE(child, nullptr);
            Colours()[child] = RGB(0, 0, 200);
            Sizable()[owned].push_back(child);
        }
        SendMessageA(owned, WM_SIZE, SIZE_RESTORED, MAKELPARAM(kWidth, kHeight));
        UpdateWindow(owned);
        Window ownerX = None, ownedX = None;
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            ownedX = platform::ui::testing::XClientWindowAt(probe_, kX + 5, kY + 5);
            return ownedX != None && GetActiveWindow() == owned && input_.KeyboardFocus() == ownedX &&
                   Pixel(kX + 5, kY + kHeight - 5) == 0x0000C8 && Pixel(650, 350) == 0x0000C8;
        })) << "the owned window is not up with the keyboard";
        ShowWindow(owned, SW_HIDE);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            ownerX = platform::ui::testing::XClientWindowAt(probe_, kX + 5, kY + 5);
            return ownerX != None && ownerX != ownedX;
        }));
        ShowWindow(owned, SW_SHOW);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            return GetActiveWindow() == owned && input_.KeyboardFocus() == ownedX &&
                   platform::ui::testing::XClientWindowAt(probe_, kX + 5, kY + 5) == ownedX;
        }));

        const int fromX = c.corner ? kX + kWidth - 1 : kX + kWidth / 2, fromY = kY + kHeight - 1;
        const RECT want{kX, kY, kX + kWidth + (c.corner ? c.dx : 0), kY + kHeight + c.dy};
        ASSERT_TRUE(input_.Drag(fromX, fromY, fromX + c.dx, fromY + c.dy));
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            RECT now{};
            GetWindowRect(owned, &now);
            int x, y, w, h;
            return now.left == want.left && now.top == want.top && now.right == want.right &&
                   now.bottom == want.bottom && platform::ui::testing::XScreenRect(probe_, ownedX, x, y, w, h) &&
                   x == want.left && y == want.top && w == want.right - want.left && h == want.bottom - want.top;
        })) << "the drag did not size the window: " << Where(ownedX);
        // Whatever the display and the program still had to say about it has been said.
        platform::ui::testing::XWindowManagerCaughtUp(probe_);
        platform::ui::PumpPending();
        platform::ui::testing::XWindowManagerCaughtUp(probe_);
        platform::ui::PumpPending();

        EXPECT_GT(StackedAt(ownedX), StackedAt(ownerX)) << "the display stacks the owned window below its owner";
        const std::vector<HWND> order = platform::ui::TopLevelZOrder();
        EXPECT_LT(std::find(order.begin(), order.end(), owned) - order.begin(),
                  std::find(order.begin(), order.end(), owner) - order.begin())
            << "the program keeps the owned window below its owner";
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return Pixel(want.left + 5, want.bottom - 5) == 0x0000C8u; }))
            << "the sized window is not what shows: " << std::hex << Pixel(want.left + 5, want.bottom - 5);
        if (c.dy < 0) {
            EXPECT_EQ(Pixel(kX + 5, want.bottom + 5), 0xC80000u) << "the owner does not show below it";
        }
        EXPECT_EQ(GetActiveWindow(), owned);
        EXPECT_EQ(input_.KeyboardFocus(), ownedX) << "the display's keyboard left the sized window";
        KeysHeard().clear();
        ASSERT_TRUE(input_.Press("Tab"));
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return !KeysHeard().empty(); }));
        EXPECT_TRUE(!KeysHeard().empty() && KeysHeard().front() == owned) << "the key went elsewhere";

        for (HWND h : {owned, owner, otherOwned, otherOwner}) DestroyWindow(h);
        Sizable().clear();
        platform::ui::PumpPending();
        wm.reset();
    }
}

// The program restacks its windows twice in a row before the X window manager has carried out
// the first raise: the display ends in the program's last order, not in the first. Read against
// the server's stacking alone, the second restack took the order the manager had not yet changed
// for done, and the first raise, carried out afterwards, left the window below on top: a window
// activated right after another (the buddy list after the main window at sign-in) stood behind it.
TEST_F(X11WindowManager, RestackingTwiceBeforeTheManagerAnswersEndsInTheLastOrder) {
    ScopedWindowManager wm;
    ASSERT_TRUE(wm.Running());
    HWND lower = Make(100, 100, RGB(200, 0, 0));
    HWND upper = Make(200, 150, RGB(0, 0, 200));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Pixel(250, 200) == 0x0000C8 && Pixel(110, 110) == 0xC80000; }));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // The manager held back while the program restacks, as a loaded machine holds it.
        wm.Pause(true);
        SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        SetWindowPos(upper, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        platform::ui::PumpPending();
        wm.Pause(false);
        ASSERT_TRUE(platform::ui::testing::XWindowManagerCaughtUp(probe_));
        platform::ui::PumpPending();
        ASSERT_TRUE(platform::ui::testing::XWindowManagerCaughtUp(probe_));
        EXPECT_EQ(Pixel(250, 200), 0x0000C8u) << "the window the program put below shows on top";
    }
}

}  // namespace
