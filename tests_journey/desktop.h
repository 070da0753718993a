// What an X display shows of the programs' top-level windows, read as another client does: for
// the journeys' checks that hold on a bare server and under an X window manager alike, and the
// option to run a journey under one (SUITE_WINDOW_MANAGER, set by the journeys' second entries:
// openbox on every display the journey uses).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/x_input.h"

namespace journey {

using platform::testing::ScreenRect;

// Whether this run asked for an X window manager on its displays.
bool UnderWindowManager();

class Desktop {
public:
    explicit Desktop(const std::string& display = {});  // empty: DISPLAY's
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // Starts openbox on this display when the run asked for a window manager; true when it runs
    // or none was asked for. It ends with this object.
    bool StartWindowManagerIfAsked();
    bool WindowManagerRuns();

    // The screen rectangles of the programs' top-level windows that show (mapped, not the
    // override-redirect kind a test's colour window is): those an X window manager lists, or on a
    // bare server the root's children.
    std::vector<ScreenRect> MappedWindows();

    // The program's X window at a screen point (inside a frame), 0 when none; and what the X
    // window manager says of it.
    unsigned long WindowAt(int x, int y);
    bool Viewable(unsigned long window);
    long WmState(unsigned long window);  // 1 normal, 3 iconic, -1 none
    bool Listed(unsigned long window);   // in _NET_CLIENT_LIST, as a task bar shows it
    ScreenRect RectOf(unsigned long window);
    // The viewable X window that lies exactly over the screen rectangle (a program's own window,
    // not a frame or a shadow about it), 0 when none does.
    unsigned long WindowOver(const ScreenRect& rect);
    // From now on the display's keyboard focus coming to the window (a FocusIn on it, whoever
    // gave it: the program or an X window manager) is heard, for KeyboardCameTo.
    void WatchKeyboard(unsigned long window);
    // Whether the keyboard came to the watched window since the last look, once the X window
    // manager has handled everything sent to it before.
    bool KeyboardCameTo(unsigned long window);
    // A task bar's click on the window's entry: restores a minimised window.
    void RestoreAsTaskBar(unsigned long window);

    // What a task bar or a window switcher offers: the windows the X window manager lists that
    // are neither typed as helpers (utility, tool bar, menu) nor flagged off the task bar.
    struct Offered {
        unsigned long window = 0;
        ScreenRect rect;
        std::string title;  // _NET_WM_NAME, UTF-8
    };
    std::vector<Offered> TaskList();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class JourneyClient;

// Every window the display shows is one of the client's visible windows (as its probe lists
// them) or one in `alsoShown`: no window of the client or of a program beside it (the watchdog)
// shows that the journey did not open. Waits for the two to agree.
::testing::AssertionResult OnlyOpenedWindowsShow(JourneyClient& client, Desktop& desktop,
                                                 const std::vector<ScreenRect>& alsoShown = {});

// The window's own minimise button clicked at `button` (which nothing covers): the window leaves
// the screen as an icon the X window manager keeps listed; the task bar's restore then brings the
// same window back where it was, showing what it showed across the button's band. What it showed
// is read once `drawn` says the band's pixels (0xRRGGBB, row by row, 11 rows across the window
// centred on the button) are the window's drawing, not the server's blank. Needs an X window
// manager (nothing restores an icon without one).
::testing::AssertionResult MinimiseAndRestore(JourneyClient& client, Desktop& desktop,
                                              platform::testing::XInput& x, uintptr_t hwnd, int buttonX,
                                              int buttonY,
                                              const std::function<bool(const std::vector<uint32_t>&)>& drawn);

}  // namespace journey
