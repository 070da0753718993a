// The X11 display: each top-level window is an X window that shows the pixels the window
// manager composed for it; an event thread turns X input into platform::ui::input calls.
// Decisions are in docs/ui-x11.md.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/codepage.h"
#include "platform/base/unique_fd.h"
#include "platform/gfx/icons.h"
#include "platform/ui/backend.h"
#include "platform/ui/cursor_file_internal.h"
#include "platform/ui/focus_internal.h"
#include "platform/ui/input.h"
#include "platform/ui/input_internal.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_keys.h"
#include "platform/ui/x11_process_windows_internal.h"

// Xlib last: its macros (None, Status, KeyPress, ...) would clash with the names above.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/shape.h>

namespace platform::ui {
namespace {

using detail::CursorImage;
using detail::FileCursorImage;
using detail::IsFileCursor;

// A window pixel is drawn (and takes input) where its alpha reaches this, when no compositor
// can blend it: the fallback of a per-pixel-alpha window is a hard-edged shape.
constexpr unsigned kOpaqueThreshold = 128;
// Geometry requests whose ConfigureNotify has not come back yet; older ones are dropped.
constexpr size_t kMaxPendingConfigures = 64;

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool SameRects(const std::vector<RECT>& a, const std::vector<RECT>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameRect);
}

// X has no empty windows.
RECT XGeometry(const RECT& r) {
    return RECT{r.left, r.top, r.left + std::max<LONG>(1, r.right - r.left),
                r.top + std::max<LONG>(1, r.bottom - r.top)};
}

int IgnoreXError(Display*, XErrorEvent*) {
    // Requests on windows the server already destroyed, focus on unmapped windows: nothing to
    // do, and Xlib's default handler would end the process.
    return 0;
}

// The exit handler that follows decides; a lost display is not worth ending the process.
int OnIoError(Display*) { return 0; }

enum AtomIndex {
    kWmProtocols,
    kWmDeleteWindow,
    kMotifWmHints,
    kNetWmName,
    kUtf8String,
    kNetWmWindowType,
    kNetWmWindowTypeNormal,
    kNetWmWindowTypeUtility,
    kNetWmState,
    kNetWmStateAbove,
    kNetWmStateSkipTaskbar,
    kNetWmStateSkipPager,
    kNetWmWindowOpacity,
    kNetWmPid,
    kNetWmIcon,
    kNetWorkarea,
    kNetCurrentDesktop,
    kNetActiveWindow,
    kNetWmUserTime,
    kNetSupportingWmCheck,
    kWmState,
    kWmChangeState,
    kNetWmCmS,
    kAtomCount
};

struct Win {
    HWND hwnd = nullptr;
    Window xwin = 0;
    XIC ic = nullptr;
    GC gc = nullptr;  // own GC of a 32-bit window (the default GC has the root's depth) or the overlay
    Pixmap backing = 0;  // the overlay's pixels, kept by the server as its background
    std::string title;  // UTF-8
    RECT rect{};  // as X has it (XGeometry)
    DWORD style = 0;
    DWORD exStyle = 0;
    bool overlay = false;  // the desktop overlay: above all, never takes input
    bool argb = false;     // 32-bit visual, blended by the compositor
    // What the window manager wants: shown normally, or minimised (shown as an icon).
    bool visible = false;
    bool iconic = false;
    // Shown without the activation (a drop-down, a tip, a notice): mapped as a window the X
    // window manager does not give the keyboard.
    bool shownInactive = false;
    // What the X server was last asked for, and the ICCCM state the X window manager last
    // published (WM_STATE; -1 none) with the one we asked it for and await (-1 none).
    enum class Mapped { kWithdrawn, kNormal, kIconic } mapped = Mapped::kWithdrawn;
    long wmState = -1;
    long wmStateAsked = -1;
    std::deque<RECT> pendingConfigures;
    Window parent = 0;  // the frame of a reparenting window manager, or the root
    RECT exposeAcc{};
    std::vector<Atom> netState;
    BYTE opacity = 255;
    // What the X shape holds now.
    bool shapeValid = false;
    std::vector<RECT> region;
    int maskKind = -1;  // -1: none; else ShapeBounding or ShapeInput
    std::vector<uint8_t> mask;  // 1 bit a pixel, rows of (width + 7) / 8 bytes
    int maskWidth = 0, maskHeight = 0;
    // _NET_WM_ICON: width, height, then straight ARGB pixels, one a long as Xlib wants format 32.
    std::vector<long> icon;
};

constexpr unsigned kButtonMasks = Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask;
// How long keys wait for a click the server counts as down but a window manager holds back.
constexpr int kClickAwaitedMs = 1000;
unsigned ButtonMask(unsigned button) { return button >= 1 && button <= 5 ? Button1Mask << (button - 1) : 0; }

// The modifiers an X key or button event's state says were down before it.
input::Modifiers HeldBy(unsigned state) {
    input::Modifiers m;
    m.known = true;
    m.shift = (state & ShiftMask) != 0;
    m.control = (state & ControlMask) != 0;
    m.alt = (state & Mod1Mask) != 0;
    return m;
}

// Hardware input found under the lock and handed to the window manager after it is released:
// the window manager may call back into the backend.
struct Action {
    enum Kind { kMove, kButton, kWheel, kKey, kText, kMoved, kClose, kExpose, kSysCommand, kKeyboardCame } kind;
    Action(Kind k, HWND h, POINT p = {}, UINT c = 0) : kind(k), hwnd(h), pt(p), code(c) {}
    HWND hwnd = nullptr;
    POINT pt{};
    UINT code = 0;
    bool down = false;
    int delta = 0;
    RECT rect{};
    std::string text;
    input::Modifiers held;    // kKey, kButton: the modifiers the event's state says were down
    std::vector<UINT> keys;  // kKeyboardCame: the keys down then
};

class X11Backend final : public Backend {
public:
    X11Backend(Display* dpy, UniqueFd wake);
    ~X11Backend() override;

    const char* Name() const override { return "x11"; }
    void WindowCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) override;
    void WindowDestroyed(HWND hwnd) override;
    void WindowShown(HWND hwnd, bool visible, bool activated) override;
    void WindowMinimized(HWND hwnd, bool minimized) override;
    void WindowMoved(HWND hwnd, const RECT& screenRect) override;
    void WindowsRestacked(const std::vector<HWND>& topToBottom) override;
    void WindowTitle(HWND hwnd, const std::string& gbkText) override;
    void WindowStyle(HWND hwnd, DWORD style, DWORD exStyle) override;
    void WindowIcon(HWND hwnd, HICON big) override;
    void Present(HWND hwnd, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                 BYTE constantAlpha, bool perPixelAlpha) override;
    void SetCursorShape(LPCSTR idc) override;
    void CapturePointer(HWND hwnd) override;
    void ActivateWindow(HWND hwnd) override;
    void WarpPointer(POINT screen) override;
    SIZE ScreenSize() override;
    RECT WorkArea() override;
    POINT CursorPos() override;
    bool CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb) override;
    std::vector<RECT> ShownWindowsOfProcess(int pid) override;
    void PresentDesktopOverlay(cairo_surface_t* pixels, const RECT& dirty) override;

private:
    bool Usable() const { return !connectionLost_; }
    Win* Find(HWND hwnd);
    bool CompositorRunning();
    void CreateXWindow(Win& w);
    void DestroyXWindow(Win& w);
    void SetWindowProperties(Win& w);
    void SetTitle(Win& w);
    void SetIcon(Win& w);
    void ApplyNetState(Win& w);
    void Map(Win& w);
    bool OnScreen(const Win& w) const;
    void SyncMapping(Win& w);
    void SetInitialState(Win& w, int state);
    bool CheckWindowManager();
    void OnWindowManagerChanged();
    void KeepTopmostAbove(Window other, bool mapped);
    void OnWmState(Win& w, std::vector<Action>& actions);
    void ApplyOpacity(Win& w, BYTE alpha);
    void ApplyShape(Win& w, const std::vector<RECT>& region, int maskKind, const uint8_t* data, int stride, int width,
                    int height, const RECT& dirty);
    void PutPixels(Win& w, cairo_surface_t* pixels, const RECT& dirty, bool perPixelAlpha);
    void PresentLocked(Win& w, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                       BYTE constantAlpha, bool perPixelAlpha);
    Cursor CursorFor(uintptr_t id);
    Cursor FileCursor(HCURSOR handle);
    void FlushAndWake();

    bool FocusIsOurs();
    void RequestFocus(Win& w);
    std::vector<UINT> KeysDown();
    void RestackThroughManager(const std::vector<Window>& topToBottom);
    void FollowKeyboardMap();
    void EventLoop();
    void Translate(XEvent& ev, std::vector<Action>& actions);
    void TranslateKey(XKeyEvent& ev, HWND hwnd, std::vector<Action>& actions);
    void KeysAfterClickGoOn(std::vector<Action>& actions);
    void OnConfigure(Win& w, const XConfigureEvent& ev, std::vector<Action>& actions);
    static void Dispatch(const std::vector<Action>& actions);

    Display* const dpy_;
    const int screen_;
    const Window root_;
    Atom atoms_[kAtomCount]{};
    Visual* argbVisual_ = nullptr;
    Colormap argbColormap_ = 0;
    bool shapeExtension_ = false;
    XIM im_ = nullptr;
    XIMStyle imStyle_ = 0;

    std::mutex lock_;
    std::unordered_map<HWND, Win> windows_;
    std::unordered_map<Window, HWND> byXWindow_;
    std::unordered_map<uintptr_t, Cursor> cursors_;
    Cursor cursor_ = 0;
    HWND capture_ = nullptr;
    // The window last activated while it was not mapped yet (off the screen, or shown a moment
    // later): it asks for the keyboard once it is.
    HWND focusWanted_ = nullptr;
    // The request that last gave one of our windows the keyboard on a bare server: a FocusIn
    // older than it answers a request since overtaken.
    unsigned long focusSerial_ = 0;
    Win overlay_;
    bool overlayCreated_ = false;
    std::vector<Window> lastStack_;
    // The order of our windows last asked of an X window manager, lowest first: the server shows
    // it only once the manager has carried out the raises, and until then reads the order before.
    std::vector<Window> askedOfManager_;
    std::vector<HWND> order_;  // the window manager's last word on the stacking, topmost first
    // Other programs' windows that came up lately, when (KeepTopmostAbove).
    std::map<Window, std::chrono::steady_clock::time_point> openedLately_;
    // An EWMH window manager runs: its check window exists and names itself (a manager that
    // quit may leave the root's property behind). Followed through the root's property and
    // the check window's destruction.
    bool wmRunning_ = false;
    Window wmCheck_ = 0;
    // The click a window manager holds back: its grab on our window freezes the pointer until it
    // lets the press on to us, while the keyboard goes on, so the keys typed right after the
    // click came first and went to the box that had the keyboard before it. A key that comes
    // while the server counts a button down whose press has not reached us waits here, with
    // those after it, until that press comes (the keys then follow it), the button is up again
    // (the press went elsewhere: a frame, another program), or kClickAwaitedMs have passed.
    unsigned buttonsHeard_ = 0;  // Button1Mask...: pressed on our windows, not released yet
    unsigned clickAwaited_ = 0;
    std::chrono::steady_clock::time_point clickAwaitedSince_;
    std::vector<Action> keysAfterClick_;

    UniqueFd wake_;
    // Set when the connection is gone: every call becomes a no-op and the event thread ends.
    std::atomic<bool> connectionLost_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The input method's locale must be able to encode what it composes. The suite itself runs
// in the C locale, so the IM is opened under a UTF-8 character type and the locale restored:
// an open IM keeps the converter it was opened with.
XIM OpenInputMethod(Display* dpy) {
    const char* current = setlocale(LC_CTYPE, nullptr);
    std::string saved = current ? current : "C";
    if (!setlocale(LC_CTYPE, "") || std::string(setlocale(LC_CTYPE, nullptr)) == "C" ||
        std::string(setlocale(LC_CTYPE, nullptr)) == "POSIX")
        setlocale(LC_CTYPE, "C.UTF-8");
    XIM im = nullptr;
    if (XSupportsLocale()) {
        XSetLocaleModifiers("");
        im = XOpenIM(dpy, nullptr, nullptr, nullptr);
        if (!im) {
            // XMODIFIERS names an input-method server that is not running: compose locally.
            XSetLocaleModifiers("@im=none");
            im = XOpenIM(dpy, nullptr, nullptr, nullptr);
        }
    }
    setlocale(LC_CTYPE, saved.c_str());
    return im;
}

X11Backend::X11Backend(Display* dpy, UniqueFd wake)
    : dpy_(dpy), screen_(DefaultScreen(dpy)), root_(RootWindow(dpy, DefaultScreen(dpy))), wake_(std::move(wake)) {
    XSetErrorHandler(IgnoreXError);
    XSetIOErrorHandler(OnIoError);
    XSetIOErrorExitHandler(
        dpy_,
        [](Display*, void* self) {
            // Returning is allowed here (Xlib then fails the call quietly); the program is told,
            // and ends its session without touching the display again.
            static_cast<X11Backend*>(self)->connectionLost_ = true;
            NoteDisplayLost();
        },
        this);

    std::string cmSelection = "_NET_WM_CM_S" + std::to_string(screen_);
    const char* names[kAtomCount] = {"WM_PROTOCOLS",
                                     "WM_DELETE_WINDOW",
                                     "_MOTIF_WM_HINTS",
                                     "_NET_WM_NAME",
                                     "UTF8_STRING",
                                     "_NET_WM_WINDOW_TYPE",
                                     "_NET_WM_WINDOW_TYPE_NORMAL",
                                     "_NET_WM_WINDOW_TYPE_UTILITY",
                                     "_NET_WM_STATE",
                                     "_NET_WM_STATE_ABOVE",
                                     "_NET_WM_STATE_SKIP_TASKBAR",
                                     "_NET_WM_STATE_SKIP_PAGER",
                                     "_NET_WM_WINDOW_OPACITY",
                                     "_NET_WM_PID",
                                     "_NET_WM_ICON",
                                     "_NET_WORKAREA",
                                     "_NET_CURRENT_DESKTOP",
                                     "_NET_ACTIVE_WINDOW",
                                     "_NET_WM_USER_TIME",
                                     "_NET_SUPPORTING_WM_CHECK",
                                     "WM_STATE",
                                     "WM_CHANGE_STATE",
                                     cmSelection.c_str()};
    XInternAtoms(dpy_, const_cast<char**>(names), kAtomCount, False, atoms_);

    XVisualInfo info;
    if (XMatchVisualInfo(dpy_, screen_, 32, TrueColor, &info)) {
        argbVisual_ = info.visual;
        argbColormap_ = XCreateColormap(dpy_, root_, argbVisual_, AllocNone);
    }
    int eventBase = 0, errorBase = 0;
    shapeExtension_ = XShapeQueryExtension(dpy_, &eventBase, &errorBase);

    // Windows repeats WM_KEYDOWN without WM_KEYUP while a key is held.
    Bool detectable = False;
    XkbSetDetectableAutoRepeat(dpy_, True, &detectable);
    FollowKeyboardMap();

    im_ = OpenInputMethod(dpy_);
    if (im_) {
        XIMStyles* styles = nullptr;
        if (!XGetIMValues(im_, XNQueryInputStyle, &styles, nullptr) && styles) {
            for (int i = 0; i < styles->count_styles && !imStyle_; ++i)
                if (styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing))
                    imStyle_ = styles->supported_styles[i];
            for (int i = 0; i < styles->count_styles && !imStyle_; ++i)
                if (styles->supported_styles[i] == (XIMPreeditNone | XIMStatusNone))
                    imStyle_ = styles->supported_styles[i];
            XFree(styles);
        }
        if (!imStyle_) {
            XCloseIM(im_);
            im_ = nullptr;
        }
    }

    cursor_ = CursorFor(reinterpret_cast<uintptr_t>(IDC_ARROW));
    // An X window manager that starts or quits while we run changes the root's check property
    // (or leaves it behind, and its check window goes).
    // Another program's windows that come up or are raised (SubstructureNotify): without an X
    // window manager nobody else keeps our topmost windows above them.
    XSelectInput(dpy_, root_, PropertyChangeMask | SubstructureNotifyMask);
    CheckWindowManager();
    XFlush(dpy_);
    thread_ = std::thread([this] { EventLoop(); });
}

X11Backend::~X11Backend() {
    stop_ = true;
    uint64_t one = 1;
    (void)!write(wake_.Get(), &one, sizeof one);
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> hold(lock_);
    // After an I/O error Xlib can block for good inside XCloseDisplay: the dead connection's
    // memory is left to the end of the process instead.
    if (!Usable()) return;
    for (auto& [hwnd, w] : windows_) DestroyXWindow(w);
    if (overlayCreated_) DestroyXWindow(overlay_);
    for (auto& [id, c] : cursors_) XFreeCursor(dpy_, c);
    if (argbColormap_) XFreeColormap(dpy_, argbColormap_);
    if (im_) XCloseIM(im_);
    XCloseDisplay(dpy_);
}

Win* X11Backend::Find(HWND hwnd) {
    auto it = windows_.find(hwnd);
    return it == windows_.end() ? nullptr : &it->second;
}

bool X11Backend::CompositorRunning() { return XGetSelectionOwner(dpy_, atoms_[kNetWmCmS]) != None; }

void X11Backend::CreateXWindow(Win& w) {
    w.argb = w.overlay ? argbVisual_ && CompositorRunning()
                       : (w.exStyle & WS_EX_LAYERED) && argbVisual_ && CompositorRunning();
    XSetWindowAttributes a{};
    unsigned long mask = CWBorderPixel | CWEventMask | CWBitGravity;
    a.border_pixel = 0;
    a.bit_gravity = NorthWestGravity;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   KeyPressMask | KeyReleaseMask | FocusChangeMask | LeaveWindowMask | PropertyChangeMask;
    Visual* visual = DefaultVisual(dpy_, screen_);
    int depth = DefaultDepth(dpy_, screen_);
    if (w.argb) {
        visual = argbVisual_;
        depth = 32;
        a.colormap = argbColormap_;
        a.background_pixel = 0;
        mask |= CWColormap | CWBackPixel;
    } else {
        // No server-side clearing: until the first presentation the window shows what was
        // there, not a flash of background.
        a.background_pixmap = None;
        mask |= CWBackPixmap;
    }
    RECT g = XGeometry(w.rect);
    w.rect = g;
    auto width = static_cast<unsigned>(g.right - g.left), height = static_cast<unsigned>(g.bottom - g.top);
    if (w.overlay) {
        // Nobody repaints the overlay on exposure: the server does, from its background.
        w.backing = XCreatePixmap(dpy_, root_, width, height, static_cast<unsigned>(depth));
        a.background_pixmap = w.backing;
        a.override_redirect = True;
        a.event_mask = 0;
        mask = (mask & ~CWBackPixel) | CWBackPixmap | CWOverrideRedirect;
    }
    if (cursor_) {
        a.cursor = cursor_;
        mask |= CWCursor;
    }
    w.xwin = XCreateWindow(dpy_, root_, g.left, g.top, width, height, 0, depth, InputOutput, visual, mask, &a);
    w.parent = root_;
    w.mapped = Win::Mapped::kWithdrawn;
    w.wmState = w.wmStateAsked = -1;
    w.pendingConfigures.clear();
    w.shapeValid = false;
    w.maskKind = -1;
    w.mask.clear();
    w.netState.clear();
    byXWindow_[w.xwin] = w.hwnd;
    if (w.argb || w.backing) w.gc = XCreateGC(dpy_, w.xwin, 0, nullptr);
    if (w.backing) {
        XSetForeground(dpy_, w.gc, 0);
        XFillRectangle(dpy_, w.backing, w.gc, 0, 0, width, height);
    }

    if (im_ && !w.overlay) {
        w.ic = XCreateIC(im_, XNInputStyle, imStyle_, XNClientWindow, w.xwin, XNFocusWindow, w.xwin, nullptr);
        long filter = 0;
        if (w.ic && !XGetICValues(w.ic, XNFilterEvents, &filter, nullptr) && filter)
            XSelectInput(dpy_, w.xwin, a.event_mask | filter);
    }
    if (w.overlay && shapeExtension_) {
        // The overlay is only drawn on: every click goes to what lies below it.
        XShapeCombineRectangles(dpy_, w.xwin, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    }
}

void X11Backend::DestroyXWindow(Win& w) {
    if (!w.xwin) return;
    if (w.ic) XDestroyIC(w.ic);
    w.ic = nullptr;
    if (w.gc) XFreeGC(dpy_, w.gc);
    w.gc = nullptr;
    if (capture_ == w.hwnd && !w.overlay) {
        XUngrabPointer(dpy_, CurrentTime);
        capture_ = nullptr;
    }
    XDestroyWindow(dpy_, w.xwin);
    if (w.backing) XFreePixmap(dpy_, w.backing);
    w.backing = 0;
    byXWindow_.erase(w.xwin);
    w.xwin = 0;
}

void X11Backend::SetTitle(Win& w) {
    auto data = reinterpret_cast<const unsigned char*>(w.title.data());
    int n = static_cast<int>(w.title.size());
    XChangeProperty(dpy_, w.xwin, atoms_[kNetWmName], atoms_[kUtf8String], 8, PropModeReplace, data, n);
    XChangeProperty(dpy_, w.xwin, XA_WM_NAME, atoms_[kUtf8String], 8, PropModeReplace, data, n);
}

void X11Backend::SetWindowProperties(Win& w) {
    SetTitle(w);
    if (w.overlay) return;
    Atom protocols[] = {atoms_[kWmDeleteWindow]};
    XSetWMProtocols(dpy_, w.xwin, protocols, 1);
    // The window manager draws the frame into the window's own pixels, as on Windows: the X
    // window manager adds none.
    long motif[5] = {2 /* decorations */, 0, 0, 0, 0};
    XChangeProperty(dpy_, w.xwin, atoms_[kMotifWmHints], atoms_[kMotifWmHints], 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PPosition | PSize;
    hints.x = w.rect.left;
    hints.y = w.rect.top;
    hints.width = w.rect.right - w.rect.left;
    hints.height = w.rect.bottom - w.rect.top;
    XSetWMNormalHints(dpy_, w.xwin, &hints);
    SetInitialState(w, NormalState);
    std::string program = program_invocation_short_name;
    XClassHint cls{program.data(), program.data()};
    XSetClassHint(dpy_, w.xwin, &cls);
    long pid = getpid();
    XChangeProperty(dpy_, w.xwin, atoms_[kNetWmPid], XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    SetIcon(w);
}

void X11Backend::SetIcon(Win& w) {
    if (w.icon.empty())
        XDeleteProperty(dpy_, w.xwin, atoms_[kNetWmIcon]);
    else
        XChangeProperty(dpy_, w.xwin, atoms_[kNetWmIcon], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(w.icon.data()), static_cast<int>(w.icon.size()));
}

// Window type and state follow the extended style: tool windows and windows that never take
// the activation (helpers such as a dialog's shadow) stay off the task bar and the window
// lists, topmost windows stay above.
void X11Backend::ApplyNetState(Win& w) {
    if (w.overlay) return;
    const bool helper = (w.exStyle & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) != 0;
    AtomIndex typeIndex = helper ? kNetWmWindowTypeUtility : kNetWmWindowTypeNormal;
    long type = static_cast<long>(atoms_[typeIndex]);
    XChangeProperty(dpy_, w.xwin, atoms_[kNetWmWindowType], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&type), 1);
    std::vector<Atom> want;
    if (w.exStyle & WS_EX_TOPMOST) want.push_back(atoms_[kNetWmStateAbove]);
    if (helper) {
        want.push_back(atoms_[kNetWmStateSkipTaskbar]);
        want.push_back(atoms_[kNetWmStateSkipPager]);
    }
    const bool mapped = w.mapped != Win::Mapped::kWithdrawn;
    if (want == w.netState && mapped) return;
    if (!mapped) {
        // Before mapping the property is ours to set; afterwards the X window manager owns it.
        std::vector<long> values(want.begin(), want.end());
        XChangeProperty(dpy_, w.xwin, atoms_[kNetWmState], XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    } else {
        auto send = [&](Atom atom, bool add) {
            XEvent e{};
            e.xclient.type = ClientMessage;
            e.xclient.window = w.xwin;
            e.xclient.message_type = atoms_[kNetWmState];
            e.xclient.format = 32;
            e.xclient.data.l[0] = add ? 1 : 0;
            e.xclient.data.l[1] = static_cast<long>(atom);
            e.xclient.data.l[3] = 1;
            XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        };
        for (Atom a : want)
            if (std::find(w.netState.begin(), w.netState.end(), a) == w.netState.end()) send(a, true);
        for (Atom a : w.netState)
            if (std::find(want.begin(), want.end(), a) == want.end()) send(a, false);
    }
    w.netState = want;
}

void X11Backend::Map(Win& w) {
    XMapWindow(dpy_, w.xwin);
    // The overlay stays above every window, ours included.
    if (overlayCreated_ && overlay_.visible) XRaiseWindow(dpy_, overlay_.xwin);
}

// A window wholly outside the screen is one the program keeps out of sight (a hidden dialog
// parked at -32000): an X window manager would place it back on the screen, so it is never
// mapped while it lies there.
bool X11Backend::OnScreen(const Win& w) const {
    return w.rect.right > 0 && w.rect.bottom > 0 && w.rect.left < DisplayWidth(dpy_, screen_) &&
           w.rect.top < DisplayHeight(dpy_, screen_);
}

void X11Backend::SetInitialState(Win& w, int state) {
    XWMHints wm{};
    wm.flags = InputHint | StateHint;
    // A window that never takes the activation (a dialog's shadow) is never given the keyboard
    // by the X window manager either.
    wm.input = (w.exStyle & WS_EX_NOACTIVATE) ? False : True;
    wm.initial_state = state;
    XSetWMHints(dpy_, w.xwin, &wm);
}

// Brings the X window to the state the window manager wants: withdrawn while hidden or off the
// screen, normal while shown, iconic (through the X window manager, which keeps it in its lists
// and task bar) while minimised. Without an X window manager nobody could show an icon, so a
// minimised window is unmapped until it is restored.
void X11Backend::SyncMapping(Win& w) {
    using Mapped = Win::Mapped;
    Mapped want = Mapped::kWithdrawn;
    if ((w.visible || w.iconic) && OnScreen(w)) {
        if (!w.iconic)
            want = Mapped::kNormal;
        else if (wmRunning_)
            want = Mapped::kIconic;
    }
    if (want == w.mapped) return;
    // Awaited unless the manager already says so; a request still on its way (iconify, then
    // map again) makes the published state stale, so the newer one is awaited regardless.
    auto ask = [&](long state) { w.wmStateAsked = w.wmStateAsked == -1 && w.wmState == state ? -1 : state; };
    switch (want) {
    case Mapped::kWithdrawn:
        XWithdrawWindow(dpy_, w.xwin, screen_);
        if (capture_ == w.hwnd) {
            XUngrabPointer(dpy_, CurrentTime);
            capture_ = nullptr;
        }
        w.wmStateAsked = -1;
        break;
    case Mapped::kNormal:
        if (w.mapped == Mapped::kWithdrawn) {
            // A withdrawn window's state was dropped by the X window manager: state it again.
            ApplyNetState(w);
            SetInitialState(w, NormalState);
            // A manager gives a window it takes on the keyboard, unless its user time is 0
            // (EWMH: not to be focused as it maps). A window shown beside the one the user types
            // in would take the keys meant for that one: a search box's drop-down took them, the
            // box reported leaving and the drop-down was hidden at once. Without the property a
            // window shown with the activation is focused as before (and asked for besides).
            if (w.shownInactive) {
                long zero = 0;
                XChangeProperty(dpy_, w.xwin, atoms_[kNetWmUserTime], XA_CARDINAL, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&zero), 1);
            } else {
                XDeleteProperty(dpy_, w.xwin, atoms_[kNetWmUserTime]);
            }
        }
        // From iconic, mapping again is how a client asks to be shown (ICCCM 4.1.4).
        Map(w);
        if (wmRunning_) ask(NormalState);
        w.mapped = want;
        if (focusWanted_ == w.hwnd) {
            focusWanted_ = nullptr;
            RequestFocus(w);
        }
        break;
    case Mapped::kIconic:
        if (w.mapped == Mapped::kWithdrawn) {
            ApplyNetState(w);
            SetInitialState(w, IconicState);
            XMapWindow(dpy_, w.xwin);
        } else {
            XIconifyWindow(dpy_, w.xwin, screen_);
        }
        ask(IconicState);
        break;
    }
    w.mapped = want;
    lastStack_.clear();
}

bool X11Backend::CheckWindowManager() {
    auto checkWindow = [&](Window on) -> Window {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* prop = nullptr;
        Window out = 0;
        if (XGetWindowProperty(dpy_, on, atoms_[kNetSupportingWmCheck], 0, 1, False, XA_WINDOW, &type, &format,
                               &count, &after, &prop) == Success &&
            prop && count == 1 && format == 32)
            out = static_cast<Window>(*reinterpret_cast<unsigned long*>(prop));
        if (prop) XFree(prop);
        return out;
    };
    // A manager that quit may leave the root's property naming a window that is gone (reading
    // it then fails) or reused: only a window that names itself counts.
    Window check = checkWindow(root_);
    const bool running = check && checkWindow(check) == check;
    if (running && check != wmCheck_) XSelectInput(dpy_, check, StructureNotifyMask);
    wmCheck_ = running ? check : 0;
    wmRunning_ = running;
    return running;
}

// An X window manager started or quit: minimised windows become icons or leave the screen, and
// what either side last said of a window's state is void.
void X11Backend::OnWindowManagerChanged() {
    const bool was = wmRunning_;
    if (CheckWindowManager() == was) return;
    for (auto& [hwnd, w] : windows_) {
        w.wmState = w.wmStateAsked = -1;
        // Without a manager an icon is just an unmapped window; with one it must be mapped anew.
        if (w.mapped == Win::Mapped::kIconic && !wmRunning_) {
            XWithdrawWindow(dpy_, w.xwin, screen_);
            w.mapped = Win::Mapped::kWithdrawn;
        }
        SyncMapping(w);
    }
}

// WM_STATE as the X window manager publishes it. A change we did not ask for is the user's (a
// task bar minimising or restoring the window): the window manager hears it as the system
// command a Windows task bar sends.
// Without an X window manager, a window of another program that opens lands above everything,
// our topmost windows too: the box saying that the account signed in elsewhere opened under the
// new client's windows. So our topmost windows that take the keyboard (boxes waiting for an
// answer) are raised again over a window that opens (mapped, and raised by its program in the
// two seconds after, as it activates it), keeping their order, as a manager keeps
// _NET_WM_STATE_ABOVE over windows that open. A window the user raised later (a click on it) may
// cover them, as any program's window covers another's. Another program's window that states
// itself above (another client's box) is left where it is, so two such programs never raise
// against each other; our helpers that never take the keyboard (a dialog's shadow) stay with
// their windows.
void X11Backend::KeepTopmostAbove(Window other, bool mapped) {
    if (wmRunning_ || other == None || byXWindow_.count(other)) return;
    const auto now = std::chrono::steady_clock::now();
    constexpr auto kOpening = std::chrono::seconds(2);
    std::erase_if(openedLately_, [&](const auto& entry) { return now - entry.second > kOpening; });
    // A program raises a window it opens once, as it comes up; a later raise of it is the user's
    // choice (a click on it), which the box must not undo.
    if (mapped)
        openedLately_[other] = now;
    else if (!openedLately_.erase(other))
        return;
    std::vector<Window> raise;  // lowest first
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
        const Win* w = Find(*it);
        if (w && !w->overlay && w->mapped == Win::Mapped::kNormal && (w->exStyle & WS_EX_TOPMOST) &&
            !(w->exStyle & WS_EX_NOACTIVATE))
            raise.push_back(w->xwin);
    }
    if (raise.empty()) return;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* prop = nullptr;
    bool above = false;
    if (XGetWindowProperty(dpy_, other, atoms_[kNetWmState], 0, 32, False, XA_ATOM, &type, &format, &count, &after,
                           &prop) == Success &&
        prop) {
        if (format == 32)
            for (unsigned long i = 0; i < count && !above; ++i)
                above = reinterpret_cast<const unsigned long*>(prop)[i] == atoms_[kNetWmStateAbove];
        XFree(prop);
    }
    if (above) return;
    for (Window x : raise) XRaiseWindow(dpy_, x);
    if (overlayCreated_ && overlay_.visible) XRaiseWindow(dpy_, overlay_.xwin);
    XFlush(dpy_);
}

void X11Backend::OnWmState(Win& w, std::vector<Action>& actions) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* prop = nullptr;
    long state = -1;
    if (XGetWindowProperty(dpy_, w.xwin, atoms_[kWmState], 0, 2, False, atoms_[kWmState], &type, &format, &count,
                           &after, &prop) == Success &&
        prop && count >= 1 && format == 32)
        state = *reinterpret_cast<long*>(prop);
    if (prop) XFree(prop);
    // What we asked for has come (the property is read as it is now, so two notices may both
    // read the last value).
    if (state == w.wmStateAsked) {
        w.wmState = state;
        w.wmStateAsked = -1;
        return;
    }
    if (state == w.wmState) return;
    w.wmState = state;
    // A step on the way to what we asked for.
    if (w.wmStateAsked != -1) return;
    // The display now shows the window as the user left it, and the record says so: the
    // program's own minimising or restoring that follows the system command then asks the
    // display for nothing more, where the record's old state would have iconified a window just
    // restored (or mapped one just minimised) once more.
    if (state == IconicState && w.mapped == Win::Mapped::kNormal) {
        w.mapped = Win::Mapped::kIconic;
        w.iconic = true;
        w.visible = false;
        actions.push_back(Action{Action::kSysCommand, w.hwnd, POINT{}, SC_MINIMIZE});
    } else if (state == NormalState && w.mapped == Win::Mapped::kIconic) {
        w.mapped = Win::Mapped::kNormal;
        w.iconic = false;
        w.visible = true;
        actions.push_back(Action{Action::kSysCommand, w.hwnd, POINT{}, SC_RESTORE});
    }
}

void X11Backend::WindowCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable() || !hwnd || windows_.count(hwnd)) return;
    Win& w = windows_[hwnd];
    w.hwnd = hwnd;
    w.rect = screenRect;
    w.style = style;
    w.exStyle = exStyle;
    CreateXWindow(w);
    SetWindowProperties(w);
    ApplyNetState(w);
    FlushAndWake();
}

void X11Backend::WindowDestroyed(HWND hwnd) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w) return;
    if (Usable()) DestroyXWindow(*w);
    windows_.erase(hwnd);
    lastStack_.clear();
    if (Usable()) FlushAndWake();
}

void X11Backend::WindowShown(HWND hwnd, bool visible, bool activated) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable() || w->visible == visible) return;
    if (visible) w->shownInactive = !activated;
    // Hidden: withdrawn, so the X window manager forgets it until it is shown again.
    w->visible = visible;
    if (!visible && focusWanted_ == hwnd) focusWanted_ = nullptr;
    if (!visible && capture_ == hwnd) {
        XUngrabPointer(dpy_, CurrentTime);
        capture_ = nullptr;
    }
    SyncMapping(*w);
    lastStack_.clear();
    FlushAndWake();
}

void X11Backend::WindowMinimized(HWND hwnd, bool minimized) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable() || w->iconic == minimized) return;
    w->iconic = minimized;
    SyncMapping(*w);
    FlushAndWake();
}

void X11Backend::WindowMoved(HWND hwnd, const RECT& screenRect) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable()) return;
    RECT g = XGeometry(screenRect);
    if (SameRect(g, w->rect)) return;
    w->rect = g;
    w->pendingConfigures.push_back(g);
    if (w->pendingConfigures.size() > kMaxPendingConfigures) w->pendingConfigures.pop_front();
    // Reconfigured through the X window manager when there is one (it owns the frame).
    XWindowChanges c{};
    c.x = g.left;
    c.y = g.top;
    c.width = g.right - g.left;
    c.height = g.bottom - g.top;
    XReconfigureWMWindow(dpy_, w->xwin, screen_, CWX | CWY | CWWidth | CWHeight, &c);
    // Moved onto or off the screen.
    SyncMapping(*w);
    FlushAndWake();
}

void X11Backend::WindowsRestacked(const std::vector<HWND>& topToBottom) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable()) return;
    order_ = topToBottom;
    std::vector<Window> stack;
    for (HWND h : topToBottom) {
        Win* w = Find(h);
        if (w && w->mapped == Win::Mapped::kNormal) stack.push_back(w->xwin);
    }
    if (stack == lastStack_) return;
    lastStack_ = stack;
    if (wmRunning_) {
        RestackThroughManager(stack);
    } else {
        // Each window goes right below the one above it; the first keeps its place among other
        // programs' windows (activation raises, restacking does not).
        for (size_t i = 1; i < stack.size(); ++i) {
            XWindowChanges c{};
            c.sibling = stack[i - 1];
            c.stack_mode = Below;
            XReconfigureWMWindow(dpy_, stack[i], screen_, CWSibling | CWStackMode, &c);
        }
    }
    if (overlayCreated_ && overlay_.visible) XRaiseWindow(dpy_, overlay_.xwin);
    FlushAndWake();
}

// An X window manager may not place a window next to a sibling (openbox takes "below that
// window" for "to the bottom of its layer", under every other program's windows, and "above"
// for "to the top"). So only raising is asked, of as few windows as the order needs: the lowest
// of ours that already stand in the wanted order keep their places among other programs'
// windows, and the rest are raised one after another, the lowest first. A raise asked before
// that the manager has not carried out yet (a busy manager, two restacks in a row) is not in the
// server's order: a window stands in the wanted order only where both the server's order and
// the order last asked agree, else a window raised by the older request ended above one the
// newer order wanted on top.
void X11Backend::RestackThroughManager(const std::vector<Window>& topToBottom) {
    // Our windows as the server stacks them now, lowest first: each by the child of the root
    // that holds it (the manager's frame).
    auto topOf = [&](Window w) {
        for (int depth = 0; depth < 8; ++depth) {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy_, w, &rootReturn, &parent, &children, &count)) return Window(0);
            if (children) XFree(children);
            if (parent == root_ || !parent) return w;
            w = parent;
        }
        return w;
    };
    std::unordered_map<Window, Window> byTop;
    for (Window w : topToBottom)
        if (Window t = topOf(w)) byTop[t] = w;
    std::vector<Window> now;
    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy_, root_, &rootReturn, &parent, &children, &count) && children) {
        for (unsigned i = 0; i < count; ++i) {
            auto it = byTop.find(children[i]);
            if (it != byTop.end()) now.push_back(it->second);
        }
        XFree(children);
    }
    std::vector<Window> want(topToBottom.rbegin(), topToBottom.rend());
    // The longest run of the wanted order, from its lowest window, that the server already keeps
    // in that order and that the order last asked has so too (a window it did not hold, one
    // shown since, is the server's to place).
    const std::vector<Window>& asked = askedOfManager_;
    size_t kept = 0, atNow = 0, atAsked = 0;
    while (kept < want.size()) {
        const Window w = want[kept];
        size_t n = atNow;
        while (n < now.size() && now[n] != w) ++n;
        if (n == now.size()) break;
        if (std::find(asked.begin(), asked.end(), w) != asked.end()) {
            size_t a = atAsked;
            while (a < asked.size() && asked[a] != w) ++a;
            if (a == asked.size()) break;
            atAsked = a + 1;
        }
        atNow = n + 1;
        ++kept;
    }
    for (size_t i = kept; i < want.size(); ++i) XRaiseWindow(dpy_, want[i]);
    askedOfManager_ = std::move(want);
}

void X11Backend::WindowTitle(HWND hwnd, const std::string& gbkText) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable()) return;
    w->title = Cp936ToUtf8(gbkText);
    SetTitle(*w);
    FlushAndWake();
}

void X11Backend::WindowIcon(HWND hwnd, HICON big) {
    std::vector<long> cardinals;
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
    if (platform::gfx::IconPixels(big, &width, &height, &argb)) {
        cardinals.reserve(argb.size() + 2);
        cardinals.push_back(width);
        cardinals.push_back(height);
        for (uint32_t pixel : argb) cardinals.push_back(static_cast<long>(pixel));
    }
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable() || w->overlay) return;
    w->icon = std::move(cardinals);
    SetIcon(*w);
    FlushAndWake();
}

void X11Backend::WindowStyle(HWND hwnd, DWORD style, DWORD exStyle) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable()) return;
    const bool inputChanged = ((w->exStyle ^ exStyle) & WS_EX_NOACTIVATE) != 0;
    w->style = style;
    w->exStyle = exStyle;
    if (inputChanged) SetInitialState(*w, w->iconic ? IconicState : NormalState);
    bool wantArgb = (exStyle & WS_EX_LAYERED) && argbVisual_ && CompositorRunning();
    if (wantArgb != w->argb) {
        // A window's visual is fixed at creation: a window that becomes layered under a
        // compositor gets a new X window; its next presentation fills it.
        DestroyXWindow(*w);
        CreateXWindow(*w);
        SetWindowProperties(*w);
        ApplyNetState(*w);
        ApplyOpacity(*w, w->opacity);
        SyncMapping(*w);
        lastStack_.clear();
    } else {
        ApplyNetState(*w);
    }
    FlushAndWake();
}

void X11Backend::ApplyOpacity(Win& w, BYTE alpha) {
    if (alpha == 255) {
        if (w.opacity != 255) XDeleteProperty(dpy_, w.xwin, atoms_[kNetWmWindowOpacity]);
    } else {
        // A compositor scales the whole window; without one the window stays opaque.
        unsigned long value = static_cast<unsigned long>(alpha) * 0x01010101UL;
        XChangeProperty(dpy_, w.xwin, atoms_[kNetWmWindowOpacity], XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&value), 1);
    }
    w.opacity = alpha;
}

// The X shape of a window: its window region, and where the pixels' alpha decides, a mask
// made from the alpha (the drawn shape when nothing blends, the input shape when a
// compositor does).
void X11Backend::ApplyShape(Win& w, const std::vector<RECT>& region, int maskKind, const uint8_t* data, int stride,
                            int width, int height, const RECT& dirty) {
    if (!shapeExtension_) return;
    bool maskChanged = false;
    if (maskKind >= 0) {
        int rowBytes = (width + 7) / 8;
        RECT area = dirty;
        if (w.maskWidth != width || w.maskHeight != height || w.mask.empty() || w.maskKind != maskKind) {
            w.mask.assign(static_cast<size_t>(rowBytes) * height, 0);
            w.maskWidth = width;
            w.maskHeight = height;
            area = RECT{0, 0, width, height};
            maskChanged = true;
        }
        unsigned threshold = maskKind == ShapeBounding ? kOpaqueThreshold : 1;
        for (int y = area.top; y < area.bottom; ++y) {
            auto row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
            uint8_t* bits = &w.mask[static_cast<size_t>(y) * rowBytes];
            for (int x = area.left; x < area.right; ++x) {
                uint8_t bit = static_cast<uint8_t>(1u << (x & 7));
                bool on = (row[x] >> 24) >= threshold;
                if (on != bool(bits[x >> 3] & bit)) {
                    bits[x >> 3] ^= bit;
                    maskChanged = true;
                }
            }
        }
    }
    if (w.shapeValid && !maskChanged && maskKind == w.maskKind && SameRects(region, w.region)) return;

    std::vector<XRectangle> rects;
    for (const RECT& r : region)
        rects.push_back(XRectangle{static_cast<short>(r.left), static_cast<short>(r.top),
                                   static_cast<unsigned short>(std::max<LONG>(0, r.right - r.left)),
                                   static_cast<unsigned short>(std::max<LONG>(0, r.bottom - r.top))});
    Pixmap bitmap = None;
    if (maskKind >= 0) {
        bitmap = XCreateBitmapFromData(dpy_, w.xwin, reinterpret_cast<const char*>(w.mask.data()),
                                       static_cast<unsigned>(width), static_cast<unsigned>(height));
    }
    // Bounding: the alpha mask or the whole window, cut by the region.
    if (maskKind == ShapeBounding)
        XShapeCombineMask(dpy_, w.xwin, ShapeBounding, 0, 0, bitmap, ShapeSet);
    else
        XShapeCombineMask(dpy_, w.xwin, ShapeBounding, 0, 0, None, ShapeSet);
    if (!region.empty())
        XShapeCombineRectangles(dpy_, w.xwin, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                                ShapeIntersect, Unsorted);
    if (maskKind == ShapeInput)
        XShapeCombineMask(dpy_, w.xwin, ShapeInput, 0, 0, bitmap, ShapeSet);
    else if (w.maskKind == ShapeInput)
        XShapeCombineMask(dpy_, w.xwin, ShapeInput, 0, 0, None, ShapeSet);
    if (bitmap != None) XFreePixmap(dpy_, bitmap);
    w.region = region;
    w.maskKind = maskKind;
    if (maskKind < 0) w.mask.clear();
    w.shapeValid = true;
}

void X11Backend::PutPixels(Win& w, cairo_surface_t* pixels, const RECT& dirty, bool perPixelAlpha) {
    const uint8_t* data = cairo_image_surface_get_data(pixels);
    int stride = cairo_image_surface_get_stride(pixels);
    int width = dirty.right - dirty.left, height = dirty.bottom - dirty.top;
    if (width <= 0 || height <= 0) return;
    Visual* visual = w.argb ? argbVisual_ : DefaultVisual(dpy_, screen_);
    int depth = w.argb ? 32 : DefaultDepth(dpy_, screen_);
    bool direct = visual->red_mask == 0xFF0000 && visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF &&
                  (depth == 24 || depth == 32);
    GC gc = w.gc ? w.gc : DefaultGC(dpy_, screen_);
    Drawable target = w.backing ? w.backing : w.xwin;

    // What the X window gets: the pixels as they are (a compositor blends premultiplied
    // ARGB), opaque (alpha means nothing on an ordinary window), or un-premultiplied where
    // the shape cut off the translucent part and nothing blends the rest.
    enum { kAsIs, kOpaque, kUnpremultiply } mode = kAsIs;
    if (w.argb && !perPixelAlpha) mode = kOpaque;
    if (!w.argb && perPixelAlpha) mode = kUnpremultiply;
    auto convert = [mode](uint32_t p) {
        uint32_t a = p >> 24;
        if (mode == kOpaque) return p | 0xFF000000u;
        if (mode == kUnpremultiply && a != 0 && a != 255) {
            auto un = [&](int shift) { return std::min<uint32_t>(255, (((p >> shift) & 0xFF) * 255 + a / 2) / a); };
            return 0xFF000000u | (un(16) << 16) | (un(8) << 8) | un(0);
        }
        return p;
    };
    auto row = [&](int y) {
        return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(dirty.top + y) * stride) + dirty.left;
    };

    if (direct) {
        // Xlib reorders the bytes if the server's order differs from ours.
        std::vector<uint32_t> converted;
        const char* bytes = reinterpret_cast<const char*>(data);
        int lineBytes = stride, imgWidth = cairo_image_surface_get_width(pixels),
            imgHeight = cairo_image_surface_get_height(pixels), srcX = dirty.left, srcY = dirty.top;
        if (mode != kAsIs) {
            converted.resize(static_cast<size_t>(width) * height);
            for (int y = 0; y < height; ++y)
                std::transform(row(y), row(y) + width, &converted[static_cast<size_t>(y) * width], convert);
            bytes = reinterpret_cast<const char*>(converted.data());
            lineBytes = width * 4;
            imgWidth = width;
            imgHeight = height;
            srcX = srcY = 0;
        }
        XImage img{};
        img.width = imgWidth;
        img.height = imgHeight;
        img.format = ZPixmap;
        img.data = const_cast<char*>(bytes);
        img.byte_order = kLittleEndian ? LSBFirst : MSBFirst;
        img.bitmap_unit = 32;
        img.bitmap_bit_order = img.byte_order;
        img.bitmap_pad = 32;
        img.depth = depth;
        img.bytes_per_line = lineBytes;
        img.bits_per_pixel = 32;
        img.red_mask = visual->red_mask;
        img.green_mask = visual->green_mask;
        img.blue_mask = visual->blue_mask;
        XInitImage(&img);
        XPutImage(dpy_, target, gc, &img, srcX, srcY, dirty.left, dirty.top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
        return;
    }
    // Any other TrueColor layout (16-bit displays): pixel by pixel through the visual's masks.
    XImage* img = XCreateImage(dpy_, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (!img) return;
    img->data = static_cast<char*>(calloc(static_cast<size_t>(img->bytes_per_line), static_cast<size_t>(height)));
    if (img->data) {
        auto scale = [](uint32_t v, unsigned long m) -> unsigned long {
            if (!m) return 0;
            int shift = std::countr_zero(m);
            unsigned long max = m >> shift;
            return ((v * max + 127) / 255) << shift;
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t p = convert(row(y)[x]);
                XPutPixel(img, x, y,
                          scale((p >> 16) & 0xFF, visual->red_mask) | scale((p >> 8) & 0xFF, visual->green_mask) |
                              scale(p & 0xFF, visual->blue_mask));
            }
        XPutImage(dpy_, target, gc, img, 0, 0, dirty.left, dirty.top, static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    }
    XDestroyImage(img);  // frees the pixel buffer too
}

void X11Backend::PresentLocked(Win& w, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                               BYTE constantAlpha, bool perPixelAlpha) {
    if (!pixels || cairo_surface_get_type(pixels) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(pixels) != CAIRO_FORMAT_ARGB32)
        return;
    cairo_surface_flush(pixels);
    int width = cairo_image_surface_get_width(pixels), height = cairo_image_surface_get_height(pixels);
    RECT area{std::max<LONG>(0, dirty.left), std::max<LONG>(0, dirty.top), std::min<LONG>(width, dirty.right),
              std::min<LONG>(height, dirty.bottom)};
    if (area.right < area.left) area.right = area.left;
    if (area.bottom < area.top) area.bottom = area.top;
    if (constantAlpha != w.opacity) ApplyOpacity(w, constantAlpha);
    int maskKind = -1;
    if (perPixelAlpha) maskKind = w.argb ? ShapeInput : ShapeBounding;
    ApplyShape(w, shape, maskKind, cairo_image_surface_get_data(pixels), cairo_image_surface_get_stride(pixels), width,
               height, area);
    PutPixels(w, pixels, area, perPixelAlpha);
    if (w.backing && area.right > area.left && area.bottom > area.top)
        XClearArea(dpy_, w.xwin, area.left, area.top, static_cast<unsigned>(area.right - area.left),
                   static_cast<unsigned>(area.bottom - area.top), False);
}

void X11Backend::Present(HWND hwnd, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                         BYTE constantAlpha, bool perPixelAlpha) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable()) return;
    PresentLocked(*w, pixels, dirty, shape, constantAlpha, perPixelAlpha);
    FlushAndWake();
}

// The screen DC's drawing: a screen-sized window above every other that never takes input.
void X11Backend::PresentDesktopOverlay(cairo_surface_t* pixels, const RECT& dirty) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable() || !pixels) return;
    if (!overlayCreated_) {
        overlay_.overlay = true;
        overlay_.rect = RECT{0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
        CreateXWindow(overlay_);
        overlayCreated_ = true;
    }
    PresentLocked(overlay_, pixels, dirty, {}, 255, true);
    if (!overlay_.visible) {
        overlay_.visible = true;
        overlay_.mapped = Win::Mapped::kNormal;
        Map(overlay_);
    }
    FlushAndWake();
}

Cursor X11Backend::CursorFor(uintptr_t id) {
    auto it = cursors_.find(id);
    if (it != cursors_.end()) return it->second;
    if (IsFileCursor(reinterpret_cast<HCURSOR>(id))) {
        Cursor c = FileCursor(reinterpret_cast<HCURSOR>(id));
        if (c != None) cursors_[id] = c;
        return c != None ? c : CursorFor(32512);
    }
    static const std::pair<uintptr_t, unsigned> kShapes[] = {
        {32512, XC_left_ptr},          // IDC_ARROW
        {32513, XC_xterm},             // IDC_IBEAM
        {32514, XC_watch},             // IDC_WAIT
        {32515, XC_crosshair},         // IDC_CROSS
        {32516, XC_sb_up_arrow},       // IDC_UPARROW
        {32640, XC_fleur},             // IDC_SIZE
        {32641, XC_left_ptr},          // IDC_ICON
        {32642, XC_bottom_right_corner},  // IDC_SIZENWSE
        {32643, XC_bottom_left_corner},   // IDC_SIZENESW
        {32644, XC_sb_h_double_arrow},    // IDC_SIZEWE
        {32645, XC_sb_v_double_arrow},    // IDC_SIZENS
        {32646, XC_fleur},             // IDC_SIZEALL
        {32648, XC_X_cursor},          // IDC_NO
        {32649, XC_hand2},             // IDC_HAND
        {32650, XC_watch},             // IDC_APPSTARTING
        {32651, XC_question_arrow},    // IDC_HELP
    };
    unsigned shape = XC_left_ptr;
    for (auto& [known, s] : kShapes)
        if (known == id) shape = s;
    Cursor c = XCreateFontCursor(dpy_, shape);
    cursors_[id] = c;
    return c;
}

// A file cursor in two colours, as the core protocol has them: pixels of at least half
// alpha are shown, dark ones black and light ones white.
Cursor X11Backend::FileCursor(HCURSOR handle) {
    CursorImage image;
    if (!FileCursorImage(handle, &image)) return None;
    const int stride = (image.width + 7) / 8;
    std::vector<char> source(static_cast<size_t>(stride) * image.height), mask(source.size());
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t px = image.argb[static_cast<size_t>(y) * image.width + x];
            if ((px >> 24) < 128) continue;
            const int luminance = (((px >> 16) & 0xFF) * 30 + ((px >> 8) & 0xFF) * 59 + (px & 0xFF) * 11) / 100;
            const size_t at = static_cast<size_t>(y) * stride + x / 8;
            mask[at] = static_cast<char>(mask[at] | 1 << (x % 8));
            if (luminance < 128) source[at] = static_cast<char>(source[at] | 1 << (x % 8));
        }
    }
    Window root = RootWindow(dpy_, screen_);
    Pixmap sourceMap = XCreateBitmapFromData(dpy_, root, source.data(), image.width, image.height);
    Pixmap maskMap = XCreateBitmapFromData(dpy_, root, mask.data(), image.width, image.height);
    XColor black{}, white{};
    white.red = white.green = white.blue = 0xFFFF;
    black.flags = white.flags = DoRed | DoGreen | DoBlue;
    Cursor c = XCreatePixmapCursor(dpy_, sourceMap, maskMap, &black, &white, static_cast<unsigned>(image.hotspot.x),
                                   static_cast<unsigned>(image.hotspot.y));
    XFreePixmap(dpy_, sourceMap);
    XFreePixmap(dpy_, maskMap);
    return c;
}

void X11Backend::SetCursorShape(LPCSTR idc) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable()) return;
    auto id = reinterpret_cast<uintptr_t>(idc);
    if (id > 0xFFFF && !IsFileCursor(reinterpret_cast<HCURSOR>(id))) id = reinterpret_cast<uintptr_t>(IDC_ARROW);
    Cursor c = CursorFor(id);
    if (c == cursor_) return;
    cursor_ = c;
    for (auto& [hwnd, w] : windows_) XDefineCursor(dpy_, w.xwin, c);
    if (capture_)
        XChangeActivePointerGrab(dpy_, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, c, CurrentTime);
    FlushAndWake();
}

void X11Backend::CapturePointer(HWND hwnd) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable()) return;
    Win* w = hwnd ? Find(hwnd) : nullptr;
    if (!w) {
        if (capture_) XUngrabPointer(dpy_, CurrentTime);
        capture_ = nullptr;
    } else {
        // Not viewable yet, or another client holds a grab: the pointer still reaches the
        // window while it is inside, and the window manager routes from there.
        int status = XGrabPointer(dpy_, w->xwin, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                                  GrabModeAsync, GrabModeAsync, None, cursor_, CurrentTime);
        capture_ = status == GrabSuccess ? hwnd : nullptr;
    }
    FlushAndWake();
}

void X11Backend::ActivateWindow(HWND hwnd) {
    std::lock_guard<std::mutex> hold(lock_);
    Win* w = Find(hwnd);
    if (!w || !Usable()) return;
    // Asked now, not only as its events arrive: raising through a manager that is gone raises
    // nothing (the screenshot tool stayed below the client's windows).
    OnWindowManagerChanged();
    // Activated after all: when it maps (again) it is the window the user works in.
    w->shownInactive = false;
    // A window not mapped yet takes the keyboard once it is: the focus given to a window that is
    // not viewable fails, and the keys typed into a window that had just opened went to the
    // one before.
    focusWanted_ = w->mapped == Win::Mapped::kNormal ? nullptr : hwnd;
    if (w->mapped != Win::Mapped::kNormal) return;
    RequestFocus(*w);
    FlushAndWake();
}

void X11Backend::RequestFocus(Win& win) {
    Win* w = &win;
    if (wmRunning_) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w->xwin;
        e.xclient.message_type = atoms_[kNetActiveWindow];
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // from an application
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        // While one of our windows has the keyboard it passes it on at once, as a client holding
        // the focus may among its own windows: the manager answers the request above only once it
        // has read it, and a key typed right after the window with the keyboard closed went to
        // the closing window and was lost.
        if (w->mapped == Win::Mapped::kNormal && FocusIsOurs()) XSetInputFocus(dpy_, w->xwin, RevertToParent, CurrentTime);
    } else {
        XRaiseWindow(dpy_, w->xwin);
        // What stands above it in our own order (a topmost box waiting for an answer, the
        // window's popups) comes up with it.
        auto at = std::find(order_.begin(), order_.end(), w->hwnd);
        if (at != order_.end())
            for (auto above = std::make_reverse_iterator(at); above != order_.rend(); ++above)
                if (Win* o = Find(*above); o && o->mapped == Win::Mapped::kNormal) XRaiseWindow(dpy_, o->xwin);
        focusSerial_ = NextRequest(dpy_);
        XSetInputFocus(dpy_, w->xwin, RevertToParent, CurrentTime);
    }
}

void X11Backend::WarpPointer(POINT screen) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable()) return;
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, screen.x, screen.y);
    FlushAndWake();
}

SIZE X11Backend::ScreenSize() {
    std::lock_guard<std::mutex> hold(lock_);
    return SIZE{DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
}

RECT X11Backend::WorkArea() {
    std::lock_guard<std::mutex> hold(lock_);
    RECT screen{0, 0, DisplayWidth(dpy_, screen_), DisplayHeight(dpy_, screen_)};
    if (!Usable()) return screen;
    auto readCardinals = [&](Atom atom, long max) {
        std::vector<long> out;
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* prop = nullptr;
        if (XGetWindowProperty(dpy_, root_, atom, 0, max, False, XA_CARDINAL, &type, &format, &count, &after, &prop) ==
                Success &&
            prop && format == 32) {
            auto values = reinterpret_cast<long*>(prop);
            out.assign(values, values + count);
        }
        if (prop) XFree(prop);
        return out;
    };
    auto desktop = readCardinals(atoms_[kNetCurrentDesktop], 1);
    auto areas = readCardinals(atoms_[kNetWorkarea], 4 * 64);
    size_t index = desktop.empty() ? 0 : static_cast<size_t>(desktop[0]);
    FlushAndWake();
    if (areas.size() < 4 * (index + 1)) index = 0;
    if (areas.size() < 4) return screen;
    RECT r{static_cast<LONG>(areas[4 * index]), static_cast<LONG>(areas[4 * index + 1]),
           static_cast<LONG>(areas[4 * index] + areas[4 * index + 2]),
           static_cast<LONG>(areas[4 * index + 1] + areas[4 * index + 3])};
    RECT clipped{std::max(r.left, screen.left), std::max(r.top, screen.top), std::min(r.right, screen.right),
                 std::min(r.bottom, screen.bottom)};
    return clipped.right > clipped.left && clipped.bottom > clipped.top ? clipped : screen;
}

POINT X11Backend::CursorPos() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable()) return POINT{0, 0};
    Window rootReturn, child;
    int rx = 0, ry = 0, wx, wy;
    unsigned mask;
    XQueryPointer(dpy_, root_, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    FlushAndWake();
    return POINT{rx, ry};
}

bool X11Backend::CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb) {
    std::lock_guard<std::mutex> hold(lock_);
    int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (!Usable() || width <= 0 || height <= 0) return false;
    // Outside the screen there is nothing to read: black, as a capture of a screen edge shows.
    argb.assign(static_cast<size_t>(width) * height, 0xFF000000u);
    RECT in{std::max<LONG>(rect.left, 0), std::max<LONG>(rect.top, 0),
            std::min<LONG>(rect.right, DisplayWidth(dpy_, screen_)),
            std::min<LONG>(rect.bottom, DisplayHeight(dpy_, screen_))};
    if (in.right <= in.left || in.bottom <= in.top) return true;
    XImage* img = XGetImage(dpy_, root_, in.left, in.top, static_cast<unsigned>(in.right - in.left),
                            static_cast<unsigned>(in.bottom - in.top), AllPlanes, ZPixmap);
    FlushAndWake();
    if (!img) return false;
    auto channel = [](unsigned long pixel, unsigned long mask) -> uint32_t {
        if (!mask) return 0;
        int shift = std::countr_zero(mask);
        unsigned long max = mask >> shift;
        return static_cast<uint32_t>((((pixel & mask) >> shift) * 255 + max / 2) / max);
    };
    bool direct = img->bits_per_pixel == 32 && img->red_mask == 0xFF0000 && img->green_mask == 0xFF00 &&
                  img->blue_mask == 0xFF && img->byte_order == (kLittleEndian ? LSBFirst : MSBFirst);
    for (int y = 0; y < in.bottom - in.top; ++y) {
        uint32_t* out = &argb[static_cast<size_t>(y + in.top - rect.top) * width + (in.left - rect.left)];
        if (direct) {
            auto row = reinterpret_cast<const uint32_t*>(img->data + static_cast<size_t>(y) * img->bytes_per_line);
            for (int x = 0; x < in.right - in.left; ++x) out[x] = 0xFF000000u | (row[x] & 0xFFFFFFu);
        } else {
            for (int x = 0; x < in.right - in.left; ++x) {
                unsigned long p = XGetPixel(img, x, y);
                out[x] = 0xFF000000u | channel(p, img->red_mask) << 16 | channel(p, img->green_mask) << 8 |
                         channel(p, img->blue_mask);
            }
        }
    }
    XDestroyImage(img);
    return true;
}

// Xlib fetches its keyboard map when it first looks a key up and only then asks the server for
// the map's changes, a request that waits in the output buffer until the event queue is empty.
// A key code another client maps meanwhile (an input program borrowing spare codes for the
// characters it types) keeps its old, empty symbol here, and the keys typed with it are lost.
// So the map is loaded and its changes asked for before any window exists, then read whole
// once more: from here every change comes as MappingNotify ahead of the keys that use it.
void X11Backend::FollowKeyboardMap() {
    int minCode = 0, maxCode = 0;
    XDisplayKeycodes(dpy_, &minCode, &maxCode);
    (void)XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(minCode), 0, 0);  // loads it, asks for changes
    XSync(dpy_, False);                                                  // asked: the server now tells us
    XMappingEvent all{};  // what changed before that
    all.type = MappingNotify;
    all.display = dpy_;
    all.request = MappingKeyboard;
    all.first_keycode = minCode;
    all.count = maxCode - minCode + 1;
    XRefreshKeyboardMapping(&all);
}

// Whether the display's keyboard focus is in one of our windows now (inside a frame, the frame
// of one counts too).
bool X11Backend::FocusIsOurs() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus == None || focus == PointerRoot || focus == root_) return false;
    if (byXWindow_.count(focus)) return true;
    for (auto& [hwnd, w] : windows_)
        if (w.parent == focus && w.parent != root_) return true;
    return false;
}

// The keys the server has down now, by their virtual keys (each key by its unshifted symbol).
std::vector<UINT> X11Backend::KeysDown() {
    char map[32] = {};
    XQueryKeymap(dpy_, map);
    std::vector<UINT> down;
    for (int code = 0; code < 256; ++code) {
        if (!(map[code / 8] & (1 << (code % 8)))) continue;
        if (UINT vk = VirtualKeyFromKeysym(XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(code), 0, 0)))
            down.push_back(vk);
    }
    return down;
}

// A round trip may have read events into Xlib's queue, where poll() cannot see them.
std::vector<RECT> X11Backend::ShownWindowsOfProcess(int pid) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!Usable()) return {};
    std::vector<RECT> found = detail::XShownWindowsOfProcess(dpy_, root_, pid);
    FlushAndWake();
    return found;
}

void X11Backend::FlushAndWake() {
    XFlush(dpy_);
    if (XQLength(dpy_) > 0) {
        uint64_t one = 1;
        (void)!write(wake_.Get(), &one, sizeof one);
    }
}

void X11Backend::EventLoop() {
    int xfd = ConnectionNumber(dpy_);
    std::vector<Action> actions;
    while (!stop_) {
        actions.clear();
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!Usable()) break;
            while (Usable() && XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                Translate(ev, actions);
            }
            if (!keysAfterClick_.empty()) {
                using std::chrono::milliseconds;
                const auto left = milliseconds(kClickAwaitedMs) - (std::chrono::steady_clock::now() - clickAwaitedSince_);
                if (left <= left.zero())
                    KeysAfterClickGoOn(actions);
                else
                    timeoutMs = static_cast<int>(std::chrono::ceil<milliseconds>(left).count());
            }
        }
        if (stop_) break;
        Dispatch(actions);
        if (!Usable()) break;
        pollfd fds[2] = {{xfd, POLLIN, 0}, {wake_.Get(), POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) < 0 && errno != EINTR) break;
        if (fds[1].revents & POLLIN) {
            uint64_t value;
            (void)!read(wake_.Get(), &value, sizeof value);
        }
    }
}

void X11Backend::Dispatch(const std::vector<Action>& actions) {
    for (const Action& a : actions) {
        switch (a.kind) {
        case Action::kMove: input::MouseMove(a.pt); break;
        case Action::kButton: input::MouseButton(a.pt, a.code, a.down, a.held); break;
        case Action::kWheel: input::MouseWheel(a.pt, a.delta); break;
        case Action::kKey: input::Key(a.code, a.down, a.held); break;
        case Action::kText: input::Text(a.text, a.down); break;
        case Action::kMoved: input::WindowMovedByUser(a.hwnd, a.rect); break;
        case Action::kClose: input::CloseRequested(a.hwnd); break;
        case Action::kExpose: input::ExposeRequested(a.hwnd, a.rect); break;
        case Action::kSysCommand: detail::SysCommandRequested(a.hwnd, a.code); break;
        case Action::kKeyboardCame: input::KeyboardCame(a.hwnd, a.keys); break;
        }
    }
}

void X11Backend::Translate(XEvent& ev, std::vector<Action>& actions) {
    // The input method sees every event first and may keep it (composition keys).
    if (XFilterEvent(&ev, None)) return;
    if (ev.type == MappingNotify) {
        XRefreshKeyboardMapping(&ev.xmapping);
        return;
    }
    if (ev.type == PropertyNotify && ev.xproperty.window == root_) {
        if (ev.xproperty.atom == atoms_[kNetSupportingWmCheck]) OnWindowManagerChanged();
        return;
    }
    if (ev.type == DestroyNotify && wmCheck_ && ev.xdestroywindow.window == wmCheck_) {
        OnWindowManagerChanged();
        return;
    }
    // The root's children as the root hears of them; our own windows report to themselves.
    if ((ev.type == MapNotify || ev.type == ConfigureNotify) && ev.xany.window == root_) {
        const bool overrideRedirect = ev.type == MapNotify ? ev.xmap.override_redirect : ev.xconfigure.override_redirect;
        if (!overrideRedirect)
            KeepTopmostAbove(ev.type == MapNotify ? ev.xmap.window : ev.xconfigure.window, ev.type == MapNotify);
        return;
    }
    auto found = byXWindow_.find(ev.xany.window);
    if (found == byXWindow_.end()) return;
    HWND hwnd = found->second;
    Win* w = hwnd ? Find(hwnd) : nullptr;
    if (!w) return;  // the overlay: drawn on, never asked for anything

    auto add = [&](Action a) {
        // Only the latest position of a run of motion matters.
        if (a.kind == Action::kMove && !actions.empty() && actions.back().kind == Action::kMove)
            actions.back() = a;
        else
            actions.push_back(std::move(a));
    };
    switch (ev.type) {
    case MotionNotify:
        add(Action{Action::kMove, hwnd, POINT{ev.xmotion.x_root, ev.xmotion.y_root}});
        break;
    case LeaveNotify:
        // Where the pointer went, so the window manager can see it leave.
        if (ev.xcrossing.mode == NotifyNormal && ev.xcrossing.detail != NotifyInferior)
            add(Action{Action::kMove, hwnd, POINT{ev.xcrossing.x_root, ev.xcrossing.y_root}});
        break;
    case ButtonPress:
    case ButtonRelease: {
        bool down = ev.type == ButtonPress;
        POINT pt{ev.xbutton.x_root, ev.xbutton.y_root};
        static const UINT kButtons[] = {0, VK_LBUTTON, VK_MBUTTON, VK_RBUTTON};
        if (ev.xbutton.button >= 1 && ev.xbutton.button <= 3) {
            Action a{Action::kButton, hwnd, pt, kButtons[ev.xbutton.button]};
            a.down = down;
            a.held = HeldBy(ev.xbutton.state);
            add(a);
        } else if (down && (ev.xbutton.button == 4 || ev.xbutton.button == 5)) {
            Action a{Action::kWheel, hwnd, pt};
            a.delta = ev.xbutton.button == 4 ? WHEEL_DELTA : -WHEEL_DELTA;
            add(a);
        }
        if (const unsigned mask = ButtonMask(ev.xbutton.button)) {
            buttonsHeard_ = down ? buttonsHeard_ | mask : buttonsHeard_ & ~mask;
            if (down && (clickAwaited_ & mask)) KeysAfterClickGoOn(actions);
        }
        break;
    }
    case KeyPress:
    case KeyRelease: {
        const unsigned down = ev.xkey.state & kButtonMasks;
        buttonsHeard_ &= down;  // a release that went elsewhere
        const unsigned unheard = down & ~buttonsHeard_;
        if (!keysAfterClick_.empty() && !(unheard & clickAwaited_)) KeysAfterClickGoOn(actions);
        if (unheard && keysAfterClick_.empty()) {
            clickAwaited_ = unheard;
            clickAwaitedSince_ = std::chrono::steady_clock::now();
        }
        TranslateKey(ev.xkey, hwnd, unheard ? keysAfterClick_ : actions);
        break;
    }
    case FocusIn:
        if (w->ic) XSetICFocus(w->ic);
        if (ev.xfocus.mode != NotifyGrab && ev.xfocus.mode != NotifyUngrab) {
            detail::DisplayFocusCame();
            // The keyboard came to this window itself (not to one inside it, nor by the pointer):
            // the keys held now are read, since those released while the keyboard was elsewhere
            // (Alt+C closed a chat and the Alt's release went to no window) were never heard, and
            // the window is the process's active one, as the display (its window manager) made it.
            // On a bare server only we move the focus: the answer to a request since overtaken
            // by another of ours is passed over.
            const bool overtaken = !wmRunning_ && ev.xfocus.serial < focusSerial_;
            if (!overtaken && (ev.xfocus.detail == NotifyAncestor || ev.xfocus.detail == NotifyNonlinear ||
                               ev.xfocus.detail == NotifyInferior)) {
                Action a{Action::kKeyboardCame, hwnd};
                a.keys = KeysDown();
                add(a);
            }
        }
        break;
    case FocusOut:
        if (w->ic) XUnsetICFocus(w->ic);
        // The keyboard went to another program: the window the process keeps active has lost it,
        // and the next click on it must ask for it again. Between two windows of ours it stays.
        if (ev.xfocus.mode != NotifyGrab && ev.xfocus.mode != NotifyUngrab && ev.xfocus.detail != NotifyInferior &&
            !FocusIsOurs())
            detail::DisplayFocusLeft();
        break;
    case Expose: {
        RECT r{ev.xexpose.x, ev.xexpose.y, ev.xexpose.x + ev.xexpose.width, ev.xexpose.y + ev.xexpose.height};
        RECT& acc = w->exposeAcc;
        if (acc.right <= acc.left || acc.bottom <= acc.top)
            acc = r;
        else
            acc = RECT{std::min(acc.left, r.left), std::min(acc.top, r.top), std::max(acc.right, r.right),
                       std::max(acc.bottom, r.bottom)};
        if (ev.xexpose.count == 0) {
            Action a{Action::kExpose, hwnd};
            a.rect = acc;
            add(a);
            acc = RECT{};
        }
        break;
    }
    case ConfigureNotify:
        OnConfigure(*w, ev.xconfigure, actions);
        break;
    case ReparentNotify:
        w->parent = ev.xreparent.parent;
        break;
    case PropertyNotify:
        if (ev.xproperty.atom == atoms_[kWmState]) OnWmState(*w, actions);
        break;
    case ClientMessage:
        if (ev.xclient.message_type == atoms_[kWmProtocols] && ev.xclient.format == 32 &&
            static_cast<Atom>(ev.xclient.data.l[0]) == atoms_[kWmDeleteWindow])
            add(Action{Action::kClose, hwnd});
        break;
    default:
        break;
    }
}

void X11Backend::OnConfigure(Win& w, const XConfigureEvent& ev, std::vector<Action>& actions) {
    int x = ev.x, y = ev.y;
    if (!ev.send_event && w.parent != root_) {
        // Inside a frame the position is the frame's; only a synthetic event from the X
        // window manager carries root coordinates.
        Window child;
        XTranslateCoordinates(dpy_, w.xwin, root_, 0, 0, &x, &y, &child);
    }
    RECT r{x, y, x + ev.width, y + ev.height};
    // The echo of our own request (or of an older one overtaken by newer requests).
    auto echo = std::find_if(w.pendingConfigures.begin(), w.pendingConfigures.end(),
                             [&](const RECT& p) { return SameRect(p, r); });
    if (echo != w.pendingConfigures.end()) {
        w.pendingConfigures.erase(w.pendingConfigures.begin(), echo + 1);
        return;
    }
    if (SameRect(r, w.rect)) return;
    // Moved by someone else, or our request adjusted by the X window manager: what is still
    // pending will not come back as asked.
    w.pendingConfigures.clear();
    w.rect = r;
    Action a{Action::kMoved, w.hwnd};
    a.rect = r;
    actions.push_back(a);
}

void X11Backend::KeysAfterClickGoOn(std::vector<Action>& actions) {
    actions.insert(actions.end(), keysAfterClick_.begin(), keysAfterClick_.end());
    keysAfterClick_.clear();
    clickAwaited_ = 0;
}

void X11Backend::TranslateKey(XKeyEvent& ev, HWND hwnd, std::vector<Action>& actions) {
    bool down = ev.type == KeyPress;
    KeySym withModifiers = NoSymbol;
    char latin[32];
    int latinLen = XLookupString(&ev, latin, sizeof latin, &withModifiers, nullptr);
    // A virtual key names the key: its unshifted symbol, except that the keypad follows
    // Num Lock (digits or navigation).
    KeySym base = XLookupKeysym(&ev, 0);
    KeySym symbol = IsKeypadKey(base) ? withModifiers : base;
    UINT vk = ev.keycode ? VirtualKeyFromKeysym(symbol) : 0;
    if (vk) {
        Action a{Action::kKey, hwnd};
        a.code = vk;
        a.down = down;
        a.held = HeldBy(ev.state);
        actions.push_back(a);
    }
    if (!down) return;

    std::string utf8;
    Win* w = Find(hwnd);
    if (w && w->ic) {
        std::vector<char> buffer(64);
        KeySym keysym;
        Status status;
        int n = Xutf8LookupString(w->ic, &ev, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
        if (status == XBufferOverflow) {
            buffer.resize(static_cast<size_t>(n) + 1);
            n = Xutf8LookupString(w->ic, &ev, buffer.data(), static_cast<int>(buffer.size()), &keysym, &status);
        }
        if ((status == XLookupChars || status == XLookupBoth) && n > 0)
            utf8.assign(buffer.data(), static_cast<size_t>(n));
    } else {
        // No input method: the C locale gives Latin-1, of which ASCII is safe to pass on.
        for (int i = 0; i < latinLen; ++i)
            if (static_cast<unsigned char>(latin[i]) < 0x80) utf8.push_back(latin[i]);
    }
    // Alt combinations are menu keys, not text; Delete has no character on Windows.
    if (utf8.empty() || (ev.state & Mod1Mask) || utf8 == "\x7f") return;
    Action a{Action::kText, hwnd};
    a.text = Utf8ToCp936(utf8);
    a.down = vk != 0;  // the characters of the key reported just before (kKey)
    actions.push_back(a);
}

}  // namespace

std::unique_ptr<Backend> CreateX11Backend() {
    static std::once_flag threads;
    std::call_once(threads, [] { XInitThreads(); });
    UniqueFd wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wake.Valid()) return nullptr;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return nullptr;
    return std::make_unique<X11Backend>(dpy, std::move(wake));
}

}  // namespace platform::ui
