#include "platform/testing/x_input.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/tests_x11/bare_server.h"
#include "platform/ui/tests_x11/window_manager.h"

namespace platform::testing {

namespace {

// The code points of UTF-8 text; a malformed byte stands for itself.
std::vector<uint32_t> CodePoints(const std::string& utf8) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        uint32_t cp = extra == 3 ? c & 0x07u : extra == 2 ? c & 0x0Fu : extra == 1 ? c & 0x1Fu : c;
        if (i + static_cast<size_t>(extra) >= utf8.size()) {
            extra = 0;
            cp = c;
        }
        for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3Fu);
        out.push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

}  // namespace

struct XInput::Connection {
    Display* dpy = nullptr;
    Window keysTo = None;  // the top-level window last clicked
    bool server = false;   // through the server's input path (XTest)
    int minCode = 0, maxCode = 0;
    std::map<KeySym, KeyCode> borrowed;  // key symbols put on spare key codes

    // The key code and whether Shift is needed for a key symbol: a key of the keyboard map or
    // one borrowed for it; 0 when there is none.
    KeyCode CodeFor(KeySym sym, bool& shift) {
        shift = false;
        if (auto it = borrowed.find(sym); it != borrowed.end()) return it->second;
        const KeyCode code = XKeysymToKeycode(dpy, sym);
        if (!code) return 0;
        // The core map's first two columns: unshifted and shifted; a letter alone in the first
        // stands for its lower and upper case.
        int per = 0;
        KeySym* syms = XGetKeyboardMapping(dpy, code, 1, &per);
        KeySym plain = per > 0 ? syms[0] : NoSymbol, shifted = per > 1 ? syms[1] : NoSymbol;
        if (syms) XFree(syms);
        if (shifted == NoSymbol) XConvertCase(plain, &plain, &shifted);
        shift = shifted == sym && plain != sym;
        return plain == sym || shifted == sym ? code : 0;
    }

    struct Key {
        KeyCode code = 0;
        bool shift = false;
    };
    // The keys of `syms`, in order. Every symbol the keyboard map lacks goes on a spare key code
    // of its own, all before the first key is pressed: the server tells every client of a map
    // change (MappingNotify) before it delivers the events sent after it, so a receiver that
    // follows the map's changes looks each key up in the map that has it, and the keys then go
    // out at once, as a keyboard sends them. A code once borrowed keeps its symbol for as long
    // as this object lives, since a receiver looks a key up only when it handles the event and
    // cannot say when that was. False, with nothing changed, when there are too few spare codes.
    bool KeysFor(const std::vector<KeySym>& syms, std::vector<Key>& keys) {
        std::map<KeySym, Key> known;
        std::vector<KeySym> lacking;
        for (KeySym sym : syms) {
            if (known.count(sym) || std::find(lacking.begin(), lacking.end(), sym) != lacking.end()) continue;
            Key key;
            key.code = CodeFor(sym, key.shift);
            if (key.code)
                known[sym] = key;
            else
                lacking.push_back(sym);
        }
        if (!lacking.empty()) {
            int perCode = 0;
            KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
            if (!map) return false;
            std::vector<KeyCode> spare;
            for (int code = maxCode; code >= minCode && spare.size() < lacking.size(); --code) {
                bool empty = true;
                for (int k = 0; k < perCode; ++k) empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;
                bool taken = false;
                for (const auto& [s, c] : borrowed) taken = taken || c == code;
                if (empty && !taken) spare.push_back(static_cast<KeyCode>(code));
            }
            XFree(map);
            if (spare.size() < lacking.size()) return false;
            for (size_t i = 0; i < lacking.size(); ++i) {
                // Every level the same symbol: Shift or Caps Lock cannot change what the key gives.
                std::vector<KeySym> levels(static_cast<size_t>(perCode), lacking[i]);
                XChangeKeyboardMapping(dpy, spare[i], perCode, levels.data(), 1);
                borrowed[lacking[i]] = spare[i];
                known[lacking[i]] = Key{spare[i], false};
            }
            XSync(dpy, False);
        }
        keys.clear();
        for (KeySym sym : syms) keys.push_back(known[sym]);
        return true;
    }

    // A key pressed and released with the modifier keys `held` down around it.
    bool SendKey(KeyCode code, bool shift, const std::vector<KeySym>& held = {}) {
        if ((!server && keysTo == None) || !code) return false;
        unsigned state = shift ? ShiftMask : 0;
        std::vector<KeyCode> heldCodes;
        std::vector<unsigned> masks;
        for (KeySym m : held) {
            const KeyCode c = XKeysymToKeycode(dpy, m);
            if (!c) return false;
            heldCodes.push_back(c);
            masks.push_back(m == XK_Control_L ? ControlMask : m == XK_Alt_L ? Mod1Mask : m == XK_Shift_L ? ShiftMask : 0);
        }
        if (server) {
            // The server keeps the modifiers' state itself: Shift is a key held like the others.
            if (shift) {
                const KeyCode c = XKeysymToKeycode(dpy, XK_Shift_L);
                if (!c) return false;
                heldCodes.push_back(c);
            }
            for (KeyCode c : heldCodes) XTestFakeKeyEvent(dpy, c, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(dpy, code, False, CurrentTime);
            for (auto c = heldCodes.rbegin(); c != heldCodes.rend(); ++c) XTestFakeKeyEvent(dpy, *c, False, CurrentTime);
            XSync(dpy, False);
            return true;
        }
        // Each event's state is the modifiers held before it, as the server reports them.
        for (size_t i = 0; i < heldCodes.size(); ++i) {
            Send(heldCodes[i], KeyPress, state);
            state |= masks[i];
        }
        Send(code, KeyPress, state);
        Send(code, KeyRelease, state);
        for (size_t i = heldCodes.size(); i-- > 0;) {
            Send(heldCodes[i], KeyRelease, state);
            state &= ~masks[i];
        }
        return true;
    }

    void Send(KeyCode code, int type, unsigned state) {
        XEvent e{};
        e.xkey.type = type;
        e.xkey.root = DefaultRootWindow(dpy);
        e.xkey.subwindow = None;
        e.xkey.time = CurrentTime;
        e.xkey.x = e.xkey.y = 1;
        e.xkey.state = state;
        e.xkey.keycode = code;
        e.xkey.same_screen = True;
        platform::ui::testing::SendXEvent(dpy, keysTo, e, type == KeyPress ? KeyPressMask : KeyReleaseMask);
    }
};

XInput::XInput() : XInput(std::string()) {}

XInput::XInput(const std::string& display) : connection_(std::make_unique<Connection>()) {
    connection_->dpy = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (connection_->dpy) XDisplayKeycodes(connection_->dpy, &connection_->minCode, &connection_->maxCode);
}

XInput::~XInput() {
    Display* dpy = connection_->dpy;
    if (!dpy) return;
    int perCode = 0;
    XFree(XGetKeyboardMapping(dpy, static_cast<KeyCode>(connection_->minCode), 1, &perCode));
    for (const auto& [sym, code] : connection_->borrowed) {
        std::vector<KeySym> none(static_cast<size_t>(perCode > 0 ? perCode : 1), NoSymbol);
        XChangeKeyboardMapping(dpy, code, static_cast<int>(none.size()), none.data(), 1);
    }
    XCloseDisplay(dpy);
}

bool XInput::Connected() const { return connection_->dpy != nullptr; }

bool XInput::ThroughServer(bool on) {
    Display* dpy = connection_->dpy;
    if (!dpy) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    if (on && !XTestQueryExtension(dpy, &event, &error, &major, &minor)) return false;
    connection_->server = on;
    return true;
}

std::vector<uint32_t> XInput::Pixels(const ScreenRect& rect) {
    std::vector<uint32_t> out;
    Display* dpy = connection_->dpy;
    if (!dpy || rect.Empty()) return out;
    platform::ui::testing::XWindowManagerCaughtUp(dpy);
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), rect.left, rect.top, static_cast<unsigned>(rect.right - rect.left),
                              static_cast<unsigned>(rect.bottom - rect.top), AllPlanes, ZPixmap);
    if (!image) return out;
    for (int y = 0; y < rect.bottom - rect.top; ++y)
        for (int x = 0; x < rect.right - rect.left; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF));
    XDestroyImage(image);
    return out;
}

ScreenRect XInput::TopLevelAt(int x, int y) {
    Display* dpy = connection_->dpy;
    if (!dpy) return {};
    platform::ui::testing::XWindowManagerCaughtUp(dpy);
    const Window w = platform::ui::testing::XClientWindowAt(dpy, x, y);
    int left, top, width, height;
    if (w == None || !platform::ui::testing::XScreenRect(dpy, w, left, top, width, height)) return {};
    return {left, top, left + width, top + height};
}

std::string XInput::TitleAt(int x, int y) {
    Display* dpy = connection_->dpy;
    if (!dpy) return {};
    platform::ui::testing::XWindowManagerCaughtUp(dpy);
    const Window w = platform::ui::testing::XClientWindowAt(dpy, x, y);
    return w == None ? std::string() : platform::ui::testing::XTitle(dpy, w, "_NET_WM_NAME");
}

namespace {

// The program's top-level X window at a screen point (inside an X window manager's frame) and
// its place on the screen.
struct Target {
    Window w = None;
    int x = 0, y = 0;
};
Target TargetAt(Display* dpy, int x, int y) {
    Target t;
    if (!dpy) return t;
    // What a user sees there, which the X window manager has had its say on.
    platform::ui::testing::XWindowManagerCaughtUp(dpy);
    t.w = platform::ui::testing::XClientWindowAt(dpy, x, y);
    int width, height;
    if (t.w != None && !platform::ui::testing::XScreenRect(dpy, t.w, t.x, t.y, width, height)) t.w = None;
    return t;
}

// One pointer event of a button (the left one unless told) at a screen point, as the server
// reports it to the top-level X window `to`; `state` the buttons held before it.
void SendPointer(Display* dpy, const Target& to, int type, int x, int y, unsigned state,
                 unsigned button = Button1) {
    XEvent e{};
    e.xbutton.type = type;
    e.xbutton.root = DefaultRootWindow(dpy);
    e.xbutton.x = x - to.x;
    e.xbutton.y = y - to.y;
    e.xbutton.x_root = x;
    e.xbutton.y_root = y;
    e.xbutton.state = state;
    e.xbutton.same_screen = True;
    if (type != MotionNotify) e.xbutton.button = button;
    const long mask = type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
    platform::ui::testing::SendXEvent(dpy, to.w, e, mask);
}

// The same through the server's input path: the pointer moved there and the button pressed or
// released, as a mouse does (`type` MotionNotify, ButtonPress or ButtonRelease).
void FakePointer(Display* dpy, int type, int x, int y, unsigned button = Button1) {
    if (type == MotionNotify)
        XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    else
        XTestFakeButtonEvent(dpy, button, type == ButtonPress ? True : False, CurrentTime);
}

}  // namespace

bool XInput::Click(int x, int y) { return Clicks(x, y, 1); }

bool XInput::MoveTo(int x, int y) {
    Display* dpy = connection_->dpy;
    if (connection_->server)
        FakePointer(dpy, MotionNotify, x, y);
    else
        XWarpPointer(dpy, None, DefaultRootWindow(dpy), 0, 0, 0, 0, x, y);
    XSync(dpy, False);
    return true;
}

bool XInput::CloseWindowAt(int x, int y) {
    Display* dpy = connection_->dpy;
    const Target to = TargetAt(dpy, x, y);
    if (to.w == None) return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = to.w;
    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    platform::ui::testing::SendXEvent(dpy, to.w, close, NoEventMask);
    return true;
}

bool XInput::RightClick(int x, int y) {
    Display* dpy = connection_->dpy;
    const Target to = TargetAt(dpy, x, y);
    if (to.w == None) return false;
    if (connection_->server) {
        FakePointer(dpy, MotionNotify, x, y);
        FakePointer(dpy, ButtonPress, x, y, Button3);
        FakePointer(dpy, ButtonRelease, x, y, Button3);
        XSync(dpy, False);
        return true;
    }
    SendPointer(dpy, to, MotionNotify, x, y, 0);
    SendPointer(dpy, to, ButtonPress, x, y, 0, Button3);
    SendPointer(dpy, to, ButtonRelease, x, y, Button3Mask, Button3);
    connection_->keysTo = to.w;
    return true;
}

bool XInput::Drag(int fromX, int fromY, int toX, int toY) {
    Display* dpy = connection_->dpy;
    const Target to = TargetAt(dpy, fromX, fromY);
    if (to.w == None) return false;
    if (connection_->server) {
        FakePointer(dpy, MotionNotify, fromX, fromY);
        FakePointer(dpy, ButtonPress, fromX, fromY);
        XSync(dpy, False);
        FakePointer(dpy, MotionNotify, (fromX + toX) / 2, (fromY + toY) / 2);
        XSync(dpy, False);
        FakePointer(dpy, MotionNotify, toX, toY);
        FakePointer(dpy, ButtonRelease, toX, toY);
        XSync(dpy, False);
        return true;
    }
    SendPointer(dpy, to, MotionNotify, fromX, fromY, 0);
    SendPointer(dpy, to, ButtonPress, fromX, fromY, 0);
    // On its way, as a hand moves: a receiver that follows the pointer sees it pass between.
    SendPointer(dpy, to, MotionNotify, (fromX + toX) / 2, (fromY + toY) / 2, Button1Mask);
    SendPointer(dpy, to, MotionNotify, toX, toY, Button1Mask);
    SendPointer(dpy, to, ButtonRelease, toX, toY, Button1Mask);
    connection_->keysTo = to.w;
    return true;
}

bool XInput::ShowColour(const ScreenRect& rect, uint32_t rgb) {
    Display* dpy = connection_->dpy;
    if (!dpy || rect.Empty()) return false;
    // The journeys' displays are 24-bit true colour, where a pixel value is its 0xRRGGBB.
    const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), rect.left, rect.top,
                                         static_cast<unsigned>(rect.right - rect.left),
                                         static_cast<unsigned>(rect.bottom - rect.top), 0, 0, rgb & 0xFFFFFF);
    if (w == None) return false;
    if (platform::ui::testing::XWindowManagerCheck(dpy) == None) {
        // Placed where asked, as no window manager would leave it.
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XChangeWindowAttributes(dpy, w, CWOverrideRedirect, &attributes);
        XMapRaised(dpy, w);
        XSync(dpy, False);
        return true;
    }
    // Under an X window manager, a window it manages as any program's (one that stays above
    // everything would be no program's window): where asked, without decorations, once shown.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = rect.left, hints.y = rect.top;
    hints.width = rect.right - rect.left, hints.height = rect.bottom - rect.top;
    XSetWMNormalHints(dpy, w, &hints);
    const Atom motif = XInternAtom(dpy, "_MOTIF_WM_HINTS", False);
    long decorations[5] = {2, 0, 0, 0, 0};
    XChangeProperty(dpy, w, motif, motif, 32, PropModeReplace, reinterpret_cast<unsigned char*>(decorations), 5);
    XMapRaised(dpy, w);
    XSync(dpy, False);
    for (int i = 0; i < 1000; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable) return true;
        usleep(10000);
    }
    return false;
}

// The two clicks leave together, as a hand gives them: found and flushed click by click, a loaded
// machine could hold them longer apart than a double click's time.
bool XInput::DoubleClick(int x, int y) { return Clicks(x, y, 2); }

bool XInput::Clicks(int x, int y, int times) {
    Display* dpy = connection_->dpy;
    const Target to = TargetAt(dpy, x, y);
    if (to.w == None) return false;
    if (connection_->server) {
        FakePointer(dpy, MotionNotify, x, y);
        for (int i = 0; i < times; ++i) {
            FakePointer(dpy, ButtonPress, x, y);
            FakePointer(dpy, ButtonRelease, x, y);
        }
        XSync(dpy, False);
        return true;
    }
    SendPointer(dpy, to, MotionNotify, x, y, 0);
    for (int i = 0; i < times; ++i) {
        SendPointer(dpy, to, ButtonPress, x, y, 0);
        SendPointer(dpy, to, ButtonRelease, x, y, Button1Mask);
    }
    connection_->keysTo = to.w;
    return true;
}

bool XInput::Wheel(int x, int y, int notches) {
    Display* dpy = connection_->dpy;
    const Target to = TargetAt(dpy, x, y);
    if (to.w == None) return false;
    const unsigned button = notches > 0 ? Button4 : Button5;
    const unsigned held = notches > 0 ? Button4Mask : Button5Mask;
    if (connection_->server) {
        FakePointer(dpy, MotionNotify, x, y);
        for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
            FakePointer(dpy, ButtonPress, x, y, button);
            FakePointer(dpy, ButtonRelease, x, y, button);
        }
        XSync(dpy, False);
        return true;
    }
    SendPointer(dpy, to, MotionNotify, x, y, 0);
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        SendPointer(dpy, to, ButtonPress, x, y, 0, button);
        SendPointer(dpy, to, ButtonRelease, x, y, held, button);
    }
    return true;
}

bool XInput::KeysToWindowAt(int x, int y) {
    const Target to = TargetAt(connection_->dpy, x, y);
    if (to.w == None) return false;
    connection_->keysTo = to.w;
    return true;
}

bool XInput::Type(const std::string& utf8) {
    if (!connection_->dpy) return false;
    std::vector<KeySym> syms;
    for (uint32_t cp : CodePoints(utf8))
        // Latin-1 characters are their own key symbols; the rest are Unicode key symbols.
        syms.push_back(cp == '\n'                                                    ? XK_Return
                       : (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF) ? cp
                                                                                    : 0x01000000 + cp);
    std::vector<Connection::Key> keys;
    if ((!connection_->server && connection_->keysTo == None) || !connection_->KeysFor(syms, keys)) return false;
    for (const Connection::Key& key : keys)
        if (!connection_->SendKey(key.code, key.shift)) return false;
    return true;
}

unsigned long XInput::KeyboardFocus() {
    Display* dpy = connection_->dpy;
    if (!dpy) return 0;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    return focus == None || focus == PointerRoot || focus == DefaultRootWindow(dpy) ? 0 : focus;
}

bool XInput::TypeToFocus(const std::string& utf8) {
    if (connection_->server) return Type(utf8);
    const Window focus = KeyboardFocus();
    if (focus == None) return false;
    const Window clicked = connection_->keysTo;
    connection_->keysTo = focus;
    const bool typed = Type(utf8);
    connection_->keysTo = clicked;
    return typed;
}

bool XInput::Press(const std::string& chord) {
    if (!connection_->dpy) return false;
    std::vector<KeySym> held;
    size_t from = 0;
    for (size_t plus; (plus = chord.find('+', from)) != std::string::npos && plus + 1 < chord.size(); from = plus + 1) {
        const std::string name = chord.substr(from, plus - from);
        held.push_back(name == "ctrl" ? XK_Control_L : name == "alt" ? XK_Alt_L : name == "shift" ? XK_Shift_L : NoSymbol);
        if (held.back() == NoSymbol) return false;
    }
    const KeySym sym = XStringToKeysym(chord.substr(from).c_str());
    if (sym == NoSymbol) return false;
    std::vector<Connection::Key> keys;
    return connection_->KeysFor({sym}, keys) && connection_->SendKey(keys.front().code, keys.front().shift, held);
}

bool XInput::Hold(const std::string& key, bool down) {
    Display* dpy = connection_->dpy;
    if (!dpy) return false;
    const KeySym sym = XStringToKeysym(key.c_str());
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
    if (!code) return false;
    if (connection_->server) {
        XTestFakeKeyEvent(dpy, code, down ? True : False, CurrentTime);
        XSync(dpy, False);
        return true;
    }
    if (connection_->keysTo == None) return false;
    connection_->Send(code, down ? KeyPress : KeyRelease, 0);
    return true;
}

}  // namespace platform::testing
