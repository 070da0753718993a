// A user's pointer and keyboard, sent to the X server as another client: for the tests that
// drive whole programs on a virtual X display (xvfb-run) and must go through the display's own
// input path. Kept apart from the Windows-shaped headers, whose names Xlib's macros would clash
// with. Build with SUITE_X_INPUT_SOURCES and link X11 (the build links XTest with it).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::testing {

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    int CentreX() const { return (left + right) / 2; }
    int CentreY() const { return (top + bottom) / 2; }
    bool operator==(const ScreenRect&) const = default;
};

class XInput {
public:
    XInput();  // a connection to the display DISPLAY names
    explicit XInput(const std::string& display);  // and to another (":5")
    // Gives the keys it borrowed for typing back to the keyboard map.
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    bool Connected() const;

    // From now on (true) the pointer and the keys go through the X server's own input path, as a
    // physical mouse and keyboard (the XTest extension): the pointer moves on the screen, a press
    // goes to the window under it (an X window manager sees it first), and keys go where the
    // server's keyboard focus is, a release too, wherever the focus went in between (to no
    // window at all). False when the server lacks the extension. Without it (the default),
    // events are sent to the window a user would have reached (XSendEvent), past the server's
    // focus and grabs.
    bool ThroughServer(bool on = true);

    // What the display shows in a screen rectangle, row by row (0xRRGGBB); empty when it
    // cannot be read.
    std::vector<uint32_t> Pixels(const ScreenRect& rect);

    // The screen rectangle of the top-level X window under a point; empty when none.
    ScreenRect TopLevelAt(int x, int y);
    // The title (UTF-8) of the program's top-level X window the display shows at a screen point,
    // over whatever else stands there; empty when none is there or it has none.
    std::string TitleAt(int x, int y);
    // A move, press and release of the left button at a screen point, sent as the server reports
    // them to the top-level X window there. False when no window is there. That window then
    // takes the keys (a click gives a window the keyboard).
    bool Click(int x, int y);
    // The pointer moved to a screen point and left there, nothing pressed, as a user puts the
    // mouse aside (over the empty desktop, say); where the keys go does not change.
    bool MoveTo(int x, int y);
    // The same with the right button, as a user opens a context menu.
    bool RightClick(int x, int y);
    // Two clicks at once, as a double click.
    bool DoubleClick(int x, int y);
    // The wheel turned `notches` notches at a screen point (positive: away from the user, up),
    // each a press and release of button 4 or 5 as the server reports it, to the top-level X
    // window there; the keys keep going where they went.
    bool Wheel(int x, int y, int notches);
    // The left button pressed at one screen point, the pointer moved with it held to another and
    // released there, as a user drags, sent to the top-level X window under the first point.
    bool Drag(int fromX, int fromY, int toX, int toY);
    // A plain window of one colour (0xRRGGBB) over a screen rectangle, on top of what is there,
    // for as long as this object lives: something of a known look on the display, as another
    // program's window. False when it could not be made.
    bool ShowColour(const ScreenRect& rect, uint32_t rgb);

    // What an X window manager's close (its title bar's button, its close key) sends to the
    // top-level X window at a screen point: WM_DELETE_WINDOW; false when no window is there.
    bool CloseWindowAt(int x, int y);
    // Text typed as a keyboard and its input method deliver it: each character a key press and
    // release, with Shift where the keyboard map needs it; a character no key carries (Chinese,
    // emoji) gets a spare key code mapped to its Unicode key symbol (0x01000000 + code point) for
    // as long as this object lives, as a composing input method hands over a finished
    // character. All of a text's codes are mapped before its first key is pressed. "\n" is the
    // Return key. The keys go to the window last clicked; false when there is none, and false
    // with nothing typed when too few spare key codes are left for the text.
    bool Type(const std::string& utf8);
    // Keys from now on go to the window the display shows at the point, without a click, as
    // the keyboard goes to a window that opens; false when none is there. Through the server
    // the keys go where its focus is, whatever this says.
    bool KeysToWindowAt(int x, int y);
    // The X window that has the keyboard focus now (as a program or a window manager set it);
    // 0 when none does.
    unsigned long KeyboardFocus();
    // Text typed as Type types it, but where the X server puts a keyboard's keys: into the window
    // that has the keyboard focus, whatever was clicked last. False when no window has it.
    bool TypeToFocus(const std::string& utf8);
    // One key by its X key symbol name ("Return", "Tab", "BackSpace", "a"), with the modifier
    // keys a chord names before it held down around it ("ctrl+a", "alt+s", "ctrl+shift+Home"),
    // in the window last clicked.
    bool Press(const std::string& chord);
    // One key by its X key symbol name pressed (true) or released (false) alone, as a hand holds a
    // key down while it does something else, in the window last clicked.
    bool Hold(const std::string& key, bool down);

private:
    // `times` clicks of the left button at (x, y), sent together.
    bool Clicks(int x, int y, int times);

    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform::testing
