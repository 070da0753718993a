/*
 * Exercises the Win32 window calls over a window's life: message order, stacking, coordinates,
 * minimising and maximising, position flags and placement on the screen. The tests make windows
 * with the fixture's Popup and Child, act on them through Win32 calls, then check three things:
 * the state those calls report, the messages recorded in Log(), and what the headless display
 * shows. The log keeps growing across calls, so it is cleared before a step whose messages are
 * compared as an exact list.
 */
#include "platform/ui/tests/recording_window.h"

namespace uitest {
namespace {

using platform::ui::headless::ZOrder;

class LifecycleTest : public WindowFixture {};

TEST_F(LifecycleTest, CreateShowHideDestroyMessageOrder) {
    // Only these messages are compared, so others the window receives, such as paints, don't upset
    // the exact sequences below.
    const std::vector<UINT> watched{WM_NCCREATE, WM_CREATE,           WM_SIZE,    WM_MOVE,     WM_SHOWWINDOW,
                                    WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_ACTIVATE, WM_SETFOCUS,
                                    WM_KILLFOCUS, WM_DESTROY, WM_NCDESTROY};
    HWND h = Popup({10, 20, 110, 70});
    EXPECT_EQ(Messages(h, watched), (MessageList{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    // lParam packs the client size, width in the low word: 110 - 10 = 100 and 70 - 20 = 50. The
    // popup has no frame, so client and window size agree.
    EXPECT_EQ(Of(h, WM_SIZE)[0].lParam, MAKELPARAM(100, 50));

    Log().clear();
    ShowWindow(h, SW_SHOW);
    // Activation is nested in the position change: WM_ACTIVATE and WM_SETFOCUS arrive after
    // WM_WINDOWPOSCHANGING and before WM_WINDOWPOSCHANGED.
    EXPECT_EQ(Messages(h, watched), (MessageList{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_ACTIVATE, WM_SETFOCUS,
                                                 WM_WINDOWPOSCHANGED}));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(GetActiveWindow(), h);
    EXPECT_EQ(GetFocus(), h);

    Log().clear();
    ShowWindow(h, SW_HIDE);
    // Hiding takes the focus away before the window is deactivated, the reverse of showing, where
    // activation comes before focus.
    EXPECT_EQ(Messages(h, watched), (MessageList{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_KILLFOCUS, WM_ACTIVATE,
                                                 WM_WINDOWPOSCHANGED}));
    EXPECT_EQ(Of(h, WM_SHOWWINDOW)[0].wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(GetActiveWindow(), nullptr);

    HWND child = Child(h, {0, 0, 10, 10});
    Log().clear();
    DestroyWindow(h);
    // The window is already hidden and inactive, so destroying it brings no show, focus or
    // position messages first.
    EXPECT_EQ(Messages(h, watched), (MessageList{WM_DESTROY, WM_NCDESTROY}));
    // The parent hears WM_DESTROY before its children, WM_NCDESTROY after them.
    std::vector<std::pair<HWND, Msg>> order;
    // Messages() looks at one window at a time; walking the whole log keeps the interleaving of
    // parent and child.
    for (auto& s : Log())
        if (s.msg == WM_DESTROY || s.msg == WM_NCDESTROY) order.push_back({s.hwnd, s.msg});
    EXPECT_EQ(order, (std::vector<std::pair<HWND, Msg>>{
                         {h, WM_DESTROY}, {child, WM_DESTROY}, {child, WM_NCDESTROY}, {h, WM_NCDESTROY}}));
    EXPECT_FALSE(IsWindow(child));
}

TEST_F(LifecycleTest, CreatedVisibleShowsAfterCreateAndAppearsOnScreen) {
    HWND h = Popup({0, 0, 50, 40}, WS_VISIBLE);
    auto m = Messages(h, {WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED});
    EXPECT_EQ(m, (MessageList{WM_CREATE, WM_SHOWWINDOW, WM_WINDOWPOSCHANGED}));
    // Painting waits in the queue, so the display is checked only after pumping.
    Pump();
    EXPECT_TRUE(platform::ui::headless::IsShown(h));
    RECT r = platform::ui::headless::ScreenRect(h);
    EXPECT_EQ(r.right - r.left, 50);
    EXPECT_GE(platform::ui::headless::PresentCount(h), 1);
}

TEST_F(LifecycleTest, ZOrderKeepsTheTopmostBandAndOwnedWindowsAboveOwners) {
    HWND a = Popup({0, 0, 10, 10}, WS_VISIBLE);
    HWND b = Popup({0, 0, 10, 10}, WS_VISIBLE);
    HWND c = Popup({0, 0, 10, 10}, WS_VISIBLE);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{c, b, a}));

    // Moves a from the bottom to the top, giving a, c, b, so that raising b next has a topmost
    // window to stay under.
    SetWindowPos(a, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_TRUE(GetWindowLong(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Raising a normal window leaves it under the topmost one.
    BringWindowToTop(b);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{a, b, c}));
    // Insert after a given window.
    SetWindowPos(b, c, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{a, c, b}));
    // Leaving the topmost band puts a at the head of the normal windows, so it stays in front
    // although the style bit is gone.
    SetWindowPos(a, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_FALSE(GetWindowLong(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_EQ(ZOrder().front(), a);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{c, b, a}));

    // An owned popup stays above its owner when the owner comes up.
    HWND owned = Popup({0, 0, 10, 10}, WS_VISIBLE, 0, a);
    // A popup has an owner rather than a parent, and GetParent reports that owner, so both calls
    // give a.
    EXPECT_EQ(GetParent(owned), a);
    EXPECT_EQ(GetWindow(owned, GW_OWNER), a);
    BringWindowToTop(a);
    EXPECT_EQ(ZOrder(), (std::vector<HWND>{owned, a, c, b}));
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), owned);
    EXPECT_EQ(GetTopWindow(nullptr), owned);
    // The owner takes its owned windows with it.
    DestroyWindow(a);
    EXPECT_FALSE(IsWindow(owned));
}

TEST_F(LifecycleTest, ChildrenStackInCreationOrderAndMapCoordinates) {
    HWND p = Popup({100, 50, 300, 250}, WS_VISIBLE);
    HWND c1 = Child(p, {10, 20, 60, 70}, WS_VISIBLE, 7);
    HWND c2 = Child(p, {30, 30, 90, 90});
    HWND g = Child(c1, {5, 5, 15, 15});
    EXPECT_EQ(GetWindow(p, GW_CHILD), c1);
    // Siblings stack the other way round from top-level windows: the later child goes below the
    // earlier one, so c2 follows c1.
    EXPECT_EQ(GetWindow(c1, GW_HWNDNEXT), c2);
    EXPECT_EQ(GetDlgItem(p, 7), c1);
    EXPECT_EQ(GetAncestor(g, GA_ROOT), p);

    RECT r;
    GetWindowRect(g, &r);
    // Child positions add up through the parents: 100 + 10 + 5 = 115 across and 50 + 20 + 5 = 75
    // down.
    EXPECT_EQ(r.left, 115);
    EXPECT_EQ(r.top, 75);
    GetClientRect(c1, &r);
    EXPECT_EQ(r.right, 50);
    POINT pt{0, 0};
    ClientToScreen(g, &pt);
    EXPECT_EQ(pt.x, 115);
    // pt still holds the screen point (115, 75) from the call above. c2 starts at (130, 80) on the
    // screen, which gives (-15, -5).
    ScreenToClient(c2, &pt);
    EXPECT_EQ(pt.x, -15);
    EXPECT_EQ(pt.y, -5);
    POINT pts[1] = {{1, 1}};
    // From g to p the offsets of g and c1 are added: 1 + 5 + 10 = 16 and 1 + 5 + 20 = 26.
    MapWindowPoints(g, p, pts, 1);
    EXPECT_EQ(pts[0].x, 16);
    EXPECT_EQ(pts[0].y, 26);

    char name[64];
    // The returned length leaves out the terminating null.
    EXPECT_EQ(GetClassName(g, name, sizeof name), 13);
    EXPECT_STREQ(name, "uitest_window");
    // Class names match without regard to case, and only top-level windows are searched, so the
    // children of the same class are not candidates.
    EXPECT_EQ(FindWindow("UITEST_WINDOW", nullptr), p);
}

TEST_F(LifecycleTest, MinimiseMaximiseRestore) {
    HWND h = Popup({10, 10, 210, 110}, WS_VISIBLE);
    HWND owned = Popup({0, 0, 10, 10}, WS_VISIBLE, 0, h);
    Pump();
    Log().clear();
    ShowWindow(h, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(h));
    // A minimised window keeps its visible style, so IsWindowVisible stays true while the display
    // no longer shows it. Its owned popup is really hidden, and comes back on restore.
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_FALSE(platform::ui::headless::IsShown(h));
    EXPECT_FALSE(IsWindowVisible(owned));
    auto sizes = Of(h, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_MINIMIZED));

    Log().clear();
    ShowWindow(h, SW_RESTORE);
    EXPECT_FALSE(IsIconic(h));
    EXPECT_TRUE(platform::ui::headless::IsShown(h));
    EXPECT_TRUE(IsWindowVisible(owned));
    sizes = Of(h, WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
    EXPECT_EQ(sizes[0].lParam, MAKELPARAM(200, 100));

    platform::ui::headless::SetScreenSize(800, 600);
    ShowWindow(h, SW_MAXIMIZE);
    EXPECT_TRUE(IsZoomed(h));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 800);
    // Maximising fills the work area, not the screen: 600 rows less the 40 kept free at the
    // bottom.
    EXPECT_EQ(r.bottom - r.top, 560);
    // The log still holds the WM_SIZE from the restore, so the newest entry is the one to check.
    EXPECT_EQ(Of(h, WM_SIZE).back().wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    SendMessage(h, WM_SYSCOMMAND, SC_RESTORE, 0);
    GetWindowRect(h, &r);
    // The rectangle from before maximising was kept and is used again.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 210);
}

TEST_F(LifecycleTest, SetWindowPosHonoursItsFlags) {
    HWND h = Popup({0, 0, 100, 100});
    // A handler may change the position on its way.
    Handlers()[h] = [](HWND, UINT msg, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
        // lParam points at the WINDOWPOS about to be applied, so writing cx replaces the requested
        // width of 50 with 77. Returning nullopt leaves the rest of the handling to go on.
        if (msg == WM_WINDOWPOSCHANGING) reinterpret_cast<WINDOWPOS*>(lParam)->cx = 77;
        return std::nullopt;
    };
    SetWindowPos(h, nullptr, 5, 6, 50, 60, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right - r.left, 77);
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_NE(GetActiveWindow(), h);
    // The handler must go before the MoveWindow below, whose width of 30 it would turn into 77.
    Handlers().clear();

    Log().clear();
    // With SWP_NOSIZE the zero width and height are ignored, so the window moves without a
    // WM_SIZE.
    SetWindowPos(h, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Messages(h, {WM_MOVE, WM_SIZE}), (MessageList{WM_MOVE}));
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, 77);
    Log().clear();
    // The position is unchanged at (40, 40), so only the size is reported.
    MoveWindow(h, 40, 40, 30, 30, FALSE);
    EXPECT_EQ(Messages(h, {WM_MOVE, WM_SIZE}), (MessageList{WM_SIZE}));
    SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_FALSE(IsWindowVisible(h));
}

TEST_F(LifecycleTest, ScreenMetricsFollowTheDisplay) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    RECT wa;
    ASSERT_TRUE(SystemParametersInfo(SPI_GETWORKAREA, 0, &wa, 0));
    EXPECT_EQ(wa.bottom, 984);
    platform::ui::headless::SetWorkArea({0, 30, 1280, 1024});
    EXPECT_EQ(GetSystemMetrics(SM_CXFULLSCREEN), 1280);
    // The full-screen client height leaves out the caption; adding it back gives 1024 - 30 = 994
    // whatever the caption height is.
    EXPECT_EQ(GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYCAPTION), 994);
    MONITORINFO mi{};
    // GetMonitorInfo needs cbSize filled in beforehand to know which structure it was given.
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfo(MonitorFromWindow(nullptr, MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_EQ(mi.rcWork.top, 30);
}

// A window comes on the screen inside the work area (a 1024x600 screen with a task bar at the
// bottom): one centred on the screen, or taller or wider than the area, opens with its title
// band in view; what stays as placed is a window wholly off the screen, one over the whole
// screen and one the program moves while it shows.
TEST_F(LifecycleTest, AWindowOpensInsideTheWorkArea) {
    platform::ui::headless::SetScreenSize(1024, 600);
    // Set after the screen size, which brings a work area of its own.
    platform::ui::headless::SetWorkArea({0, 0, 1024, 570});
    // Windows are moved but never resized. The 200 x 150 one at (900, 500) would reach (1100,
    // 650), so it goes to 1024 - 200 = 824 and 570 - 150 = 420. Where the window is larger than
    // the area, the left or top edge wins and the far side hangs over.
    struct Case {
        RECT placed;
        DWORD exStyle;
        RECT shown;
    } cases[] = {
        {{32, -20, 992, 620}, 0, {32, 0, 992, 640}},           // taller than the area: at its top
        {{61, -18, 963, 618}, 0, {61, 0, 963, 636}},
        {{-40, -30, 1100, 200}, 0, {0, 0, 1140, 230}},         // wider too: at its top-left corner
        {{900, 500, 1100, 650}, 0, {824, 420, 1024, 570}},     // partly below and right: pulled in
        {{-32000, -32000, -31800, -31900}, 0, {-32000, -32000, -31800, -31900}},  // parked off the screen
        {{0, 0, 1024, 600}, WS_EX_TOPMOST, {0, 0, 1024, 600}},  // over the whole screen
        {{-5, -5, 300, 300}, WS_EX_NOACTIVATE, {-5, -5, 300, 300}},  // a shadow follows its window
    };
    // Comparing as text makes a failure print both rectangles as coordinates.
    auto text = [](const RECT& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    };
    for (const Case& c : cases) {
        // Created hidden, so that the ShowWindow below is what brings it on the screen and adjusts
        // its place.
        HWND h = Popup(c.placed, 0, c.exStyle);
        ShowWindow(h, SW_SHOW);
        RECT r{};
        GetWindowRect(h, &r);
        EXPECT_EQ(text(r), text(c.shown)) << "placed at " << text(c.placed);
        // The window parked at -32000 has no part on the screen, so its display rectangle is not
        // compared.
        if (c.shown.right > 0) {
            EXPECT_EQ(text(platform::ui::headless::ScreenRect(h)), text(c.shown));
        }
        DestroyWindow(h);
    }
    // Once shown, the program and the user may move it where they like.
    HWND h = Popup({100, 100, 400, 300});
    ShowWindow(h, SW_SHOW);
    // The window is already visible, so a top of -50 is kept rather than pulled back to 0.
    SetWindowPos(h, nullptr, 100, -50, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RECT r{};
    GetWindowRect(h, &r);
    EXPECT_EQ(r.top, -50);
    DestroyWindow(h);
    platform::ui::headless::ResetScreen();
}

}  // namespace
}  // namespace uitest
