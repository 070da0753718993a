// Pointer input sent to the X server as another client, for the two-client tests. Kept apart
// from the Windows-shaped headers, whose names Xlib's macros would clash with.
#pragma once

#include <memory>

namespace chat_e2e {

struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

class XPointer {
public:
    XPointer();  // a connection to the display DISPLAY names
    ~XPointer();
    XPointer(const XPointer&) = delete;
    XPointer& operator=(const XPointer&) = delete;

    // The screen rectangle of the top-level X window under a point; empty when none.
    ScreenRect TopLevelAt(int x, int y);
    // A move, press and release of the left button at a screen point, sent as the server reports
    // them to the top-level X window there. False when no window is there.
    bool Click(int x, int y);

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace chat_e2e
