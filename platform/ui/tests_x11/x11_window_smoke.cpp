// End to end on a real X server: a top-level window painted through WM_PAINT and GDI shows on
// the screen, and X input and window-system requests come back as window messages.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/gdi.h"
#include "platform/gfx/icons.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

#define XK_LATIN1
#include <X11/Xlib.h>
#include <X11/keysymdef.h>

#include "platform/testing/before_the_sleep.h"
#include "platform/testing/icon_pictures.h"
#include "platform/testing/x_input.h"
#include "platform/ui/tests_x11/bare_server.h"

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;
constexpr int kWidth = 360, kHeight = 200;

struct Seen {
    int paints = 0;
    int closes = 0;
    POINT click{-1, -1};
    UINT keyDown = 0;
    std::string chars;
} g_seen;

// A decoded picture: left half red, right half blue, through a PNG round trip.
platform::gfx::Picture TwoColourPicture() {
    platform::gfx::SurfacePtr s = platform::gfx::NewImageSurface(100, 100);
    cairo_t* cr = cairo_create(s.get());
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, 0, 0, 50, 100);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 50, 0, 50, 100);
    cairo_fill(cr);
    cairo_destroy(cr);
    std::vector<uint8_t> png;
    platform::gfx::Picture picture;
    EXPECT_TRUE(platform::gfx::EncodePicture(s.get(), platform::gfx::PictureFormat::Png, 0, png));
    EXPECT_TRUE(platform::gfx::DecodePicture(png, picture));
    return picture;
}

LRESULT CALLBACK SmokeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &client, white);
        DeleteObject(white);

        static platform::gfx::Picture picture = TwoColourPicture();
        HBITMAP bitmap = platform::gfx::CreateBitmapOnSurface(picture.Surface());
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(dc, 20, 20, 100, 100, mem, 0, 0, SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bitmap);

        HFONT font = CreateFontA(-28, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
        HGDIOBJ oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        RECT text{140, 60, kWidth - 10, 130};
        DrawTextA(dc, "中文显示", -1, &text, DT_LEFT | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        DeleteObject(font);
        EndPaint(hwnd, &ps);
        ++g_seen.paints;
        return 0;
    }
    case WM_LBUTTONDOWN:
        g_seen.click = POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        return 0;
    case WM_KEYDOWN:
        g_seen.keyDown = static_cast<UINT>(wParam);
        return 0;
    case WM_CHAR:
        g_seen.chars.push_back(static_cast<char>(wParam));
        return 0;
    case WM_CLOSE:
        ++g_seen.closes;  // kept open: the test destroys it
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class X11WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        static bool installed = [] {
            if (!platform::ui::UseX11Display()) return false;
            WNDCLASSA wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = SmokeProc;
            wc.lpszClassName = "x11_smoke_window";
            return RegisterClassA(&wc) != 0;
        }();
        ASSERT_TRUE(installed);
        ASSERT_STREQ(platform::ui::CurrentBackend().Name(), "x11");
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        if (platform::ui::testing::XWindowManagerRuns(probe_)) GTEST_SKIP() << "an X window manager runs here";
        g_seen = Seen{};
    }
    void TearDown() override {
        if (hwnd_) DestroyWindow(hwnd_);
        platform::ui::PumpPending();
        if (probe_) XCloseDisplay(probe_);
    }

    void CreateShown(int x, int y) {
        hwnd_ = CreateWindowExA(0, "x11_smoke_window", "中文窗口", WS_POPUP, x, y, kWidth, kHeight, nullptr,
                                nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        ShowWindow(hwnd_, SW_SHOW);
        UpdateWindow(hwnd_);
    }
    uint32_t ScreenPixel(int x, int y) {
        std::vector<uint32_t> px;
        return platform::ui::CaptureScreen(RECT{x, y, x + 1, y + 1}, px) ? px[0] : 0;
    }
    // The X window under a screen point (no X window manager: a child of the root).
    Window XWindowAt(int x, int y) { return platform::ui::testing::XWindowAt(probe_, x, y); }
    void Send(Window w, XEvent& e, long mask) { platform::ui::testing::SendXEvent(probe_, w, e, mask); }
    // What an X window manager's close button sends.
    void SendClose(Window w) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.message_type = XInternAtom(probe_, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(probe_, "WM_DELETE_WINDOW", False));
        Send(w, close, NoEventMask);
    }

    HWND hwnd_ = nullptr;
    Display* probe_ = nullptr;
};

TEST_F(X11WindowSmoke, PaintedPictureAndChineseTextShowOnTheScreen) {
    CreateShown(120, 140);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_seen.paints > 0 && ScreenPixel(120 + 40, 140 + 70) == kRed; }))
        << "the painted window never reached the screen";

    std::vector<uint32_t> screen;
    ASSERT_TRUE(platform::ui::CaptureScreen(RECT{120, 140, 120 + kWidth, 140 + kHeight}, screen));
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * kWidth + x]; };
    EXPECT_EQ(at(40, 70), kRed);
    EXPECT_EQ(at(100, 70), kBlue);
    EXPECT_EQ(at(10, 190), kWhite);
    int dark = 0;
    for (int y = 60; y < 130; ++y)
        for (int x = 140; x < kWidth; ++x)
            if ((at(x, y) & 0xFF) < 0x40 && ((at(x, y) >> 8) & 0xFF) < 0x40) ++dark;
    EXPECT_GT(dark, 100) << "DrawTextA left too few dark pixels";

    // Covered by another program's window and uncovered again: the window manager presents
    // the uncovered part again.
    Window cover = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 120, 140, 200, 150, 0, 0, 0x00FF00);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(probe_, cover, CWOverrideRedirect, &a);
    XMapRaised(probe_, cover);
    XSync(probe_, False);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenPixel(120 + 40, 140 + 70) == 0xFF00FF00; }));
    XDestroyWindow(probe_, cover);
    XSync(probe_, False);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return ScreenPixel(120 + 40, 140 + 70) == kRed; }))
        << "the uncovered part was not presented again";
    EXPECT_EQ(ScreenPixel(120 + 100, 140 + 70), kBlue);
}

// Another program's window goes away just as the window's thread, having looked for work, is
// about to sleep: the part it uncovered shows the window again instead of that program's pixels
// (the X window keeps no background that the server would paint). The display hands the
// exposure over before the close request sent after it; the thread takes that request back out
// of its queue once it has come, so the exposure has come too, and then goes to sleep.
TEST_F(X11WindowSmoke, APartUncoveredAsTheThreadGoesToSleepIsPresentedAgain) {
    CreateShown(160, 180);
    const POINT inside{160 + 40, 180 + 70};
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenPixel(inside.x, inside.y) == kRed; }));
    const Window xwin = XWindowAt(inside.x, inside.y);
    ASSERT_NE(xwin, None);
    const Window cover = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 160, 180, 200, 150, 0, 0, 0x00FF00);
    XSetWindowAttributes a{};
    a.override_redirect = True;
    XChangeWindowAttributes(probe_, cover, CWOverrideRedirect, &a);
    XMapRaised(probe_, cover);
    XSync(probe_, False);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenPixel(inside.x, inside.y) == 0xFF00FF00; }));

    bool handedOver = false;
    platform::testing::BeforeTheSleep::Installed().Arm(GetCurrentThreadId(), [&] {
        XDestroyWindow(probe_, cover);
        SendClose(xwin);
        MSG m;
        handedOver = platform::testing::WaitUntil(
            [&] { return PeekMessageA(&m, hwnd_, WM_SYSCOMMAND, WM_SYSCOMMAND, PM_REMOVE) != FALSE; }, 5000);
    });
    EXPECT_TRUE(platform::testing::LoopUntil([&] { return ScreenPixel(inside.x, inside.y) == kRed; }))
        << "the uncovered part still shows the other program's window";
    EXPECT_TRUE(handedOver);
    EXPECT_EQ(g_seen.closes, 0);
}

TEST_F(X11WindowSmoke, XInputAndRequestsBecomeWindowMessages) {
    CreateShown(300, 300);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return ScreenPixel(300 + 40, 300 + 70) == kRed; }));
    Window xwin = XWindowAt(310, 310);
    ASSERT_NE(xwin, None);
    Window root = DefaultRootWindow(probe_);

    // The title reaches the X window manager in UTF-8.
    auto title = [&] {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* name = nullptr;
        XGetWindowProperty(probe_, xwin, XInternAtom(probe_, "_NET_WM_NAME", False), 0, 256, False,
                           XInternAtom(probe_, "UTF8_STRING", False), &type, &format, &count, &after, &name);
        std::string text = name ? std::string(reinterpret_cast<char*>(name), count) : std::string();
        if (name) XFree(name);
        return text;
    };
    SetWindowTextA(hwnd_, "中文标题");
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return title() == reinterpret_cast<const char*>(u8"中文标题"); }));

    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.root = root;
    press.xbutton.x = 50;
    press.xbutton.y = 60;
    press.xbutton.x_root = 350;
    press.xbutton.y_root = 360;
    press.xbutton.button = Button1;
    press.xbutton.same_screen = True;
    Send(xwin, press, ButtonPressMask);
    XEvent release = press;
    release.xbutton.type = ButtonRelease;
    release.xbutton.state = Button1Mask;
    Send(xwin, release, ButtonReleaseMask);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_seen.click.x >= 0; }));
    EXPECT_EQ(g_seen.click.x, 50);
    EXPECT_EQ(g_seen.click.y, 60);

    // A key typed into the focused window: its virtual key, then its text from the input method.
    SetFocus(hwnd_);
    XEvent key{};
    key.xkey.type = KeyPress;
    key.xkey.root = root;
    key.xkey.keycode = XKeysymToKeycode(probe_, XK_a);
    key.xkey.same_screen = True;
    Send(xwin, key, KeyPressMask);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !g_seen.chars.empty(); }));
    EXPECT_EQ(g_seen.keyDown, static_cast<UINT>('A'));
    EXPECT_EQ(g_seen.chars, "a");

    // Moved by someone else (an X window manager would): the window learns its new place.
    XMoveWindow(probe_, xwin, 500, 420);
    XFlush(probe_);
    RECT r{};
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return GetWindowRect(hwnd_, &r) && r.left == 500 && r.top == 420; }));
    EXPECT_EQ(r.right - r.left, kWidth);

    SendClose(xwin);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_seen.closes > 0; }));
}

// _NET_WM_ICON as the probe reads it: empty when the window has none.
std::vector<unsigned long> NetWmIcon(Display* dpy, Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 16, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success && data && format == 32) {
        // Format 32 comes back as longs, sign-extended from the server's 32 bits.
        auto* values = reinterpret_cast<unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) out.push_back(values[i] & 0xFFFFFFFFul);
    }
    if (data) XFree(data);
    return out;
}

TEST_F(X11WindowSmoke, TheBigIconIsPublishedForTheWindowManager) {
    CreateShown(60, 80);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_seen.paints > 0 && XWindowAt(60 + 5, 80 + 5) != 0; }));
    const Window xwin = XWindowAt(60 + 5, 80 + 5);

    HICON big = platform::testing::TwoToneIcon(4, 2);
    HICON small = platform::testing::TwoToneIcon(16, 16);
    SendMessageA(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    // The window keeps its pixels: the icon may go once it is set.
    DestroyIcon(big);
    std::vector<unsigned long> icon;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        XSync(probe_, False);
        icon = NetWmIcon(probe_, xwin);
        return !icon.empty();
    })) << "no _NET_WM_ICON on the window";
    ASSERT_EQ(icon.size(), 2u + 4 * 2);
    EXPECT_EQ(icon[0], 4u);
    EXPECT_EQ(icon[1], 2u);
    EXPECT_EQ(icon[2], platform::testing::kIconLeft);
    EXPECT_EQ(icon[3], platform::testing::kIconLeft);
    EXPECT_EQ(icon[4] >> 24, platform::testing::kIconRight >> 24);

    SendMessageA(hwnd_, WM_SETICON, ICON_BIG, 0);
    EXPECT_TRUE(platform::ui::PumpUntil([&] {
        XSync(probe_, False);
        return NetWmIcon(probe_, xwin).empty();
    })) << "clearing the big icon left the property";
    DestroyIcon(small);
}

TEST_F(X11WindowSmoke, TheTitleIsTheCaptionFromCreationOnAndFollowsIt) {
    CreateShown(80, 420);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_seen.paints > 0 && XWindowAt(80 + 5, 420 + 5) != 0; }));
    const Window xwin = XWindowAt(80 + 5, 420 + 5);
    auto titles = [&](const char8_t* expected) {
        const std::string want = reinterpret_cast<const char*>(expected);
        return platform::ui::PumpUntil([&] {
            XSync(probe_, False);
            return platform::ui::testing::XTitle(probe_, xwin, "WM_NAME") == want &&
                   platform::ui::testing::XTitle(probe_, xwin, "_NET_WM_NAME") == want;
        });
    };
    EXPECT_TRUE(titles(u8"中文窗口")) << "the caption given at creation";
    SetWindowTextA(hwnd_, "进度 50%");
    EXPECT_TRUE(titles(u8"进度 50%")) << "a changed caption";
    // A window text that is a name to find the window by shows the title the window gives.
    platform::ui::SetDisplayTitle(hwnd_, "提示");
    EXPECT_TRUE(titles(u8"提示"));
    SetWindowTextA(hwnd_, "__internal_name__");
    EXPECT_TRUE(titles(u8"提示"));
    platform::ui::SetDisplayTitle(hwnd_, nullptr);
    EXPECT_TRUE(titles(u8"__internal_name__"));
}

// A faint layered shadow over the window: an X server without a compositor cuts its pixels away,
// and the composed screen the program reads shows them blended over the window, as a
// compositing desktop does. A press on the shadow reaches the window beneath.
TEST_F(X11WindowSmoke, TheComposedScreenShowsAFaintShadowTheServerCutsAway) {
    Atom cm = XInternAtom(probe_, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(probe_))).c_str(), False);
    if (XGetSelectionOwner(probe_, cm) != None) GTEST_SKIP() << "a compositor blends the shadow itself";
    CreateShown(300, 600);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return g_seen.paints > 0 && ScreenPixel(300 + 10, 600 + 190) == kWhite; }));
    HWND shade = CreateWindowExA(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW, "x11_smoke_window", "", WS_POPUP,
                                 0, 0, 10, 10, hwnd_, nullptr, nullptr, nullptr);
    ASSERT_NE(shade, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 40;
    info.bmiHeader.biHeight = -20;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(bitmap, nullptr);
    // Black at three quarters on the left, which the server keeps; at a quarter on the right,
    // below what it keeps.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) static_cast<uint32_t*>(bits)[y * 40 + x] = x < 20 ? 0xC0000000u : 0x40000000u;
    HGDIOBJ old = SelectObject(mem, bitmap);
    POINT dst{300 + 10, 600 + 170}, at{0, 0};
    SIZE size{40, 20};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    ASSERT_TRUE(UpdateLayeredWindow(shade, nullptr, &dst, &size, mem, &at, 0, &blend, ULW_ALPHA));
    ShowWindow(shade, SW_SHOWNOACTIVATE);
    SelectObject(mem, old);
    DeleteObject(bitmap);
    DeleteDC(mem);
    platform::ui::PumpPending();

    const RECT area{300 + 40, 600 + 180, 300 + 41, 600 + 181};
    std::vector<uint32_t> composed;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        return platform::ui::CaptureComposedScreen(area, composed) && composed.size() == 1 && composed[0] != kWhite;
    })) << "the shadow is not in the composed screen";
    EXPECT_EQ(composed[0], 0xFFBFBFBFu) << "a quarter of black over white";
    EXPECT_EQ(ScreenPixel(area.left, area.top), kWhite) << "the server cut the faint pixels away";

    // The dense half is the shadow's X window on the server; a press there still reaches the
    // window beneath.
    EXPECT_EQ(ScreenPixel(300 + 15, 600 + 180), 0xFF000000u);
    g_seen.click = POINT{-1, -1};
    platform::testing::XInput hand;
    ASSERT_TRUE(hand.Connected());
    ASSERT_TRUE(hand.Click(300 + 15, 600 + 180));
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return g_seen.click.x == 15 && g_seen.click.y == 180; }))
        << "the press did not reach the window beneath the shadow";
    DestroyWindow(shade);
}

}  // namespace
