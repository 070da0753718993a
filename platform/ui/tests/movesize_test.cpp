/*
 * Drags windows with simulated mouse input and checks where the system move and size commands
 * leave them. A drag starts when a window answers a button press with WM_SYSCOMMAND, or when it
 * reports its body as caption. Each test then moves the pointer in screen coordinates, releases it
 * where it stands and pumps before reading the window's rectangle. The remaining test sends the
 * minimise and close commands directly.
 */
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

namespace hl = platform::ui::headless;

class MoveSizeTest : public WindowFixture {
protected:
    // Releases at the current screen position, since the window may have moved under the pointer
    // and a window-relative point would no longer match.
    static void ReleaseAtPointer() {
        POINT p;
        GetCursorPos(&p);
        platform::ui::input::MouseButton(p, VK_LBUTTON, false);
    }
    // The suite's skinned windows start the system drag from their button-down handler.
    HWND DragWindow(RECT rc, WPARAM command) {
        // The low bits of the command carry the caption code for a move or the edge number for a
        // resize.
        HWND h = Popup(rc, WS_VISIBLE);
        Handlers()[h] = [command](HWND w, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (msg == WM_LBUTTONDOWN) {
                SendMessage(w, WM_SYSCOMMAND, command, 0);
                return 0;
            }
            return std::nullopt;
        };
        Pump();
        return h;
    }
};

TEST_F(MoveSizeTest, CaptionDragMovesTheWindowByTheMouseDelta) {
    HWND h = DragWindow({100, 100, 300, 200}, SC_MOVE + HTCAPTION);
    Log().clear();
    // The press is at (110, 110) on the screen and the last move ends at (150, 140), so the window
    // shifts by (40, 30) in total, whatever the steps between.
    hl::MouseDown(h, 10, 10);
    hl::MoveMouseScreen({130, 115});
    hl::MoveMouseScreen({150, 140});
    ReleaseAtPointer();
    Pump();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 130);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(hl::ScreenRect(h).left, 140);
    auto seq = Messages(h, {WM_ENTERSIZEMOVE, WM_WINDOWPOSCHANGED, WM_EXITSIZEMOVE});
    // At least one position change must lie between entering and leaving; how many there are is
    // left open.
    ASSERT_GE(seq.size(), 3u);
    EXPECT_EQ(seq.front(), Msg(WM_ENTERSIZEMOVE));
    EXPECT_EQ(seq.back(), Msg(WM_EXITSIZEMOVE));
    EXPECT_EQ(GetCapture(), nullptr);
}

// No handler sends a command here: the press arrives as a non-client one and default handling
// starts the drag. From (110, 110) to (150, 120) is (+40, +10).
TEST_F(MoveSizeTest, AWindowAnsweringHTCaptionIsDraggedByItsBody) {
    HWND h = Popup({100, 100, 300, 200}, WS_VISIBLE);
    Handlers()[h] = [](HWND, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
        if (msg == WM_NCHITTEST) return HTCAPTION;
        return std::nullopt;
    };
    Pump();
    hl::MouseDown(h, 10, 10);
    hl::MoveMouseScreen({150, 120});
    ReleaseAtPointer();
    Pump();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 110);
    EXPECT_EQ(Of(h, WM_NCLBUTTONDOWN).size(), 1u);
    EXPECT_TRUE(Of(h, WM_LBUTTONDOWN).empty());
}

TEST_F(MoveSizeTest, EdgeDragsResizeTheirSides) {
    struct Case {
        int edge;
        RECT expected;  // after dragging by (+10, +20) from (100, 100, 300, 200)
    } cases[] = {
        {1, {110, 100, 300, 200}}, {2, {100, 100, 310, 200}}, {3, {100, 120, 300, 200}},
        {4, {110, 120, 300, 200}}, {5, {100, 120, 310, 200}}, {6, {100, 100, 300, 220}},
        {7, {110, 100, 300, 220}}, {8, {100, 100, 310, 220}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edge);
        HWND h = DragWindow({100, 100, 300, 200}, SC_SIZE + c.edge);
        // This is (150, 150) on the screen, so the move to (160, 170) gives the (+10, +20) of the
        // table. Edge 4 shifts both left and top, for example, and leaves a 190 by 80 window.
        hl::MouseDown(h, 50, 50);
        hl::MoveMouseScreen({160, 170});
        ReleaseAtPointer();
        Pump();
        RECT r;
        GetWindowRect(h, &r);
        EXPECT_TRUE(EqualRect(&r, &c.expected)) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
        EXPECT_EQ(Of(h, WM_SIZE).back().lParam,
                  MAKELPARAM(c.expected.right - c.expected.left, c.expected.bottom - c.expected.top));
        // Each case opens its window at the same place, so the previous one must be gone.
        DestroyWindow(h);
    }
}

TEST_F(MoveSizeTest, SizingStopsAtTheMinimumTrackSize) {
    HWND h = DragWindow({100, 100, 300, 200}, SC_SIZE + 2);
    // The capture copies the handler that starts the drag before this one replaces it, and other
    // messages still go to it.
    Handlers()[h] = [inner = Handlers()[h]](HWND w, UINT msg, WPARAM wp, LPARAM lp) -> std::optional<LRESULT> {
        if (msg == WM_GETMINMAXINFO) {
            reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{150, 50};
            return 0;
        }
        return inner(w, msg, wp, lp);
    };
    hl::MouseDown(h, 190, 50);
    // The right edge is pulled from 290 to 100, which would leave a width of 200 - 190 = 10; the
    // minimum holds it at 150.
    hl::MoveMouseScreen({100, 150});
    ReleaseAtPointer();
    Pump();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 150);
}

TEST_F(MoveSizeTest, EscapePutsTheWindowBack) {
    HWND h = DragWindow({100, 100, 300, 200}, SC_MOVE + HTCAPTION);
    hl::MouseDown(h, 10, 10);
    hl::MoveMouseScreen({400, 400});
    // By now the pointer has gone 290 pixels right and down. Escape must undo that, and the button
    // release after it must not move the window again.
    hl::KeyPress(VK_ESCAPE);
    ReleaseAtPointer();
    Pump();
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(MoveSizeTest, CloseAndMinimiseCommands) {
    HWND h = Popup({0, 0, 50, 50}, WS_VISIBLE);
    SendMessage(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(IsIconic(h));
    SendMessage(h, WM_SYSCOMMAND, SC_CLOSE, 0);
    // Both commands are sent, not posted, so their effects are checked without pumping. The log is
    // still readable for a window that no longer exists.
    EXPECT_EQ(Messages(h, {WM_CLOSE, WM_DESTROY}), (MessageList{WM_CLOSE, WM_DESTROY}));
    EXPECT_FALSE(IsWindow(h));
}

}  // namespace
}  // namespace uitest
