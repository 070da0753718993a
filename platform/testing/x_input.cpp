#include "platform/testing/x_input.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdint>
#include <map>
#include <vector>

#include "platform/ui/tests_x11/bare_server.h"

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
    int minCode = 0, maxCode = 0;
    std::map<KeySym, KeyCode> borrowed;  // key symbols put on spare key codes

    // The key code and whether Shift is needed for a key symbol; borrows a spare code for one
    // the keyboard map lacks. 0 when none is left.
    KeyCode CodeFor(KeySym sym, bool& shift) {
        shift = false;
        if (auto it = borrowed.find(sym); it != borrowed.end()) return it->second;
        if (const KeyCode code = XKeysymToKeycode(dpy, sym)) {
            if (XkbKeycodeToKeysym(dpy, code, 0, 0) == sym) return code;
            if (XkbKeycodeToKeysym(dpy, code, 0, 1) == sym) {
                shift = true;
                return code;
            }
        }
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
        if (!map) return 0;
        KeyCode spare = 0;
        for (int code = maxCode; code >= minCode && !spare; --code) {
            bool empty = true;
            for (int k = 0; k < perCode; ++k) empty = empty && map[(code - minCode) * perCode + k] == NoSymbol;
            bool taken = false;
            for (const auto& [s, c] : borrowed) taken = taken || c == code;
            if (empty && !taken) spare = static_cast<KeyCode>(code);
        }
        XFree(map);
        if (!spare) return 0;
        // Every level the same symbol: Shift or Caps Lock cannot change what the key gives.
        std::vector<KeySym> levels(static_cast<size_t>(perCode), sym);
        XChangeKeyboardMapping(dpy, spare, perCode, levels.data(), 1);
        // The server tells every client (MappingNotify) before it delivers the key events sent
        // after this, so the receiver looks the key up in the new map.
        XSync(dpy, False);
        borrowed[sym] = spare;
        return spare;
    }

    bool SendKey(KeyCode code, bool shift) {
        if (keysTo == None || !code) return false;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(dpy, keysTo, &a)) return false;
        for (int type : {KeyPress, KeyRelease}) {
            XEvent e{};
            e.xkey.type = type;
            e.xkey.root = DefaultRootWindow(dpy);
            e.xkey.subwindow = None;
            e.xkey.time = CurrentTime;
            e.xkey.x = e.xkey.y = 1;
            e.xkey.x_root = a.x + 1;
            e.xkey.y_root = a.y + 1;
            e.xkey.state = shift ? ShiftMask : 0;
            e.xkey.keycode = code;
            e.xkey.same_screen = True;
            platform::ui::testing::SendXEvent(dpy, keysTo, e, type == KeyPress ? KeyPressMask : KeyReleaseMask);
        }
        return true;
    }
};

XInput::XInput() : connection_(std::make_unique<Connection>()) {
    connection_->dpy = XOpenDisplay(nullptr);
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

ScreenRect XInput::TopLevelAt(int x, int y) {
    Display* dpy = connection_->dpy;
    if (!dpy) return {};
    XSync(dpy, False);
    const Window w = platform::ui::testing::XWindowAt(dpy, x, y);
    XWindowAttributes a{};
    if (w == None || !XGetWindowAttributes(dpy, w, &a)) return {};
    return {a.x, a.y, a.x + a.width, a.y + a.height};
}

bool XInput::Click(int x, int y) {
    Display* dpy = connection_->dpy;
    const Window to = dpy ? platform::ui::testing::XWindowAt(dpy, x, y) : None;
    XWindowAttributes a{};
    if (to == None || !XGetWindowAttributes(dpy, to, &a)) return false;
    for (int type : {MotionNotify, ButtonPress, ButtonRelease}) {
        XEvent e{};
        e.xbutton.type = type;
        e.xbutton.root = DefaultRootWindow(dpy);
        e.xbutton.x = x - a.x;
        e.xbutton.y = y - a.y;
        e.xbutton.x_root = x;
        e.xbutton.y_root = y;
        e.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        e.xbutton.same_screen = True;
        if (type != MotionNotify) e.xbutton.button = Button1;
        const long mask = type == MotionNotify ? PointerMotionMask : type == ButtonPress ? ButtonPressMask : ButtonReleaseMask;
        platform::ui::testing::SendXEvent(dpy, to, e, mask);
    }
    connection_->keysTo = to;
    return true;
}

bool XInput::Type(const std::string& utf8) {
    if (!connection_->dpy) return false;
    for (uint32_t cp : CodePoints(utf8)) {
        // Latin-1 characters are their own key symbols; the rest are Unicode key symbols.
        const KeySym sym = cp == '\n' ? XK_Return : (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0xFF) ? cp : 0x01000000 + cp;
        bool shift = false;
        if (!connection_->SendKey(connection_->CodeFor(sym, shift), shift)) return false;
    }
    return true;
}

bool XInput::Press(const char* keysymName) {
    if (!connection_->dpy || !keysymName) return false;
    const KeySym sym = XStringToKeysym(keysymName);
    if (sym == NoSymbol) return false;
    bool shift = false;
    return connection_->SendKey(connection_->CodeFor(sym, shift), shift);
}

}  // namespace platform::testing
