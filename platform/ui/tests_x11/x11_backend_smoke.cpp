// The X11 display backend on a real X server (run under Xvfb): presented pixels reach the
// screen and come back through the screen capture. No window manager and no compositor.
#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstdlib>
#include <memory>

#include "platform/ui/backend.h"
#include "platform/ui/keys.h"
#include "platform/ui/window.h"
#include "platform/ui/x11_keys.h"

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/Xlib.h>
#include <X11/keysymdef.h>

#include "platform/ui/tests_x11/bare_server.h"

namespace {

using platform::ui::Backend;

// Colours are 0xAARRGGBB, the same layout as a cairo ARGB32 pixel read as a native 32-bit word, so
// they compare directly with captured pixels.
constexpr uint32_t kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF;

// Makes up a handle value with no window behind it, such as 0x7E570001 for n = 1. The backend
// calls here get their rectangle and style as arguments, and the tests use different numbers so
// that their handles do not collide.
HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(0x7E570000 + n); }

using SurfacePtr = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Takes argb with straight alpha; cairo premultiplies it when it stores the pixels. The caller
// owns the surface through the returned pointer.
SurfacePtr FilledSurface(int width, int height, uint32_t argb) {
    SurfacePtr s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy);
    cairo_t* cr = cairo_create(s.get());
    cairo_set_source_rgba(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0,
                          (argb >> 24) / 255.0);
    // SOURCE writes colour and alpha as given instead of blending them with what is there, so argb
    // 0 yields fully transparent pixels.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return s;
}

// Paints opaquely whatever the top byte of argb says. With whole-number coordinates the edges fall
// on pixel borders, so no blended pixels appear along them.
void FillRect(cairo_surface_t* s, int x, int y, int w, int h, uint32_t argb) {
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, ((argb >> 16) & 0xFF) / 255.0, ((argb >> 8) & 0xFF) / 255.0, (argb & 0xFF) / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
    cairo_destroy(cr);
}

// Raw premultiplied pixels, for alpha the cairo operators would not keep exactly.
void SetPixels(cairo_surface_t* s, int x0, int x1, uint32_t premultiplied) {
    // Cairo must finish pending drawing before its memory is written directly, and must be told
    // afterwards with mark_dirty, or it may go on using stale contents.
    cairo_surface_flush(s);
    auto data = cairo_image_surface_get_data(s);
    // The stride counts bytes and may exceed width * 4, so the row offset is added to the byte
    // pointer before the cast to 32-bit pixels.
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < cairo_image_surface_get_height(s); ++y)
        for (int x = x0; x < x1; ++x) reinterpret_cast<uint32_t*>(data + y * stride)[x] = premultiplied;
    cairo_surface_mark_dirty(s);
}

// Drives the backend directly, without the window layer above it. The probe is a second connection
// to the same server, used to check or arrange server state independently; requests on the two
// connections have no fixed order unless one side makes a round trip first.
class X11BackendSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
        backend_ = platform::ui::CreateX11Backend();
        ASSERT_NE(backend_, nullptr);
        probe_ = XOpenDisplay(nullptr);
        ASSERT_NE(probe_, nullptr);
        // A window manager could move or reparent the windows, and the fixed screen coordinates in
        // these tests would no longer hold.
        if (platform::ui::testing::XWindowManagerRuns(probe_)) GTEST_SKIP() << "an X window manager runs here";
    }
    // Runs even when SetUp skipped or failed, so either member may still be null here.
    void TearDown() override {
        backend_.reset();
        if (probe_) XCloseDisplay(probe_);
    }

    // WindowCreated has to come first, since it introduces the handle that WindowShown refers to.
    // Nothing is drawn until a test presents a surface.
    void Show(HWND hwnd, RECT rect, DWORD exStyle = 0) {
        backend_->WindowCreated(hwnd, rect, WS_POPUP, exStyle);
        backend_->WindowShown(hwnd, true, true);
    }
    // Marks the whole surface as dirty, in surface coordinates. An empty shape means the full
    // rectangle, without a region cutting it.
    void PresentAll(HWND hwnd, cairo_surface_t* s, std::vector<RECT> shape = {}, bool perPixelAlpha = false) {
        RECT all{0, 0, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
        backend_->Present(hwnd, s, all, shape, 255, perPixelAlpha);
    }
    // Captures a 1x1 rectangle, whose right and bottom edges are exclusive. ASSERT macros need a
    // void function, so a failed capture is recorded with EXPECT and then reads as 0, which equals
    // none of the opaque colours expected.
    uint32_t ScreenPixel(int x, int y) {
        std::vector<uint32_t> px;
        EXPECT_TRUE(backend_->CaptureScreen(RECT{x, y, x + 1, y + 1}, px));
        return px.empty() ? 0 : px[0];
    }
    // By convention a compositor owns the selection _NET_WM_CM_Sn for screen n, _NET_WM_CM_S0 for
    // the first, so having an owner is the sign that one runs.
    bool CompositorRunning() {
        Atom cm = XInternAtom(probe_, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(probe_))).c_str(), False);
        return XGetSelectionOwner(probe_, cm) != None;
    }

    std::unique_ptr<Backend> backend_;
    Display* probe_ = nullptr;
};

TEST_F(X11BackendSmoke, PictureAndChineseTextReachTheScreen) {
    HWND hwnd = FakeWindow(1);
    RECT rect{100, 120, 420, 320};
    Show(hwnd, rect);
    SurfacePtr s = FilledSurface(320, 200, kWhite);
    FillRect(s.get(), 20, 20, 100, 100, kRed);
    FillRect(s.get(), 20, 140, 100, 40, kBlue);
    cairo_t* cr = cairo_create(s.get());
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("WenQuanYi Zen Hei");
    // An absolute size is in device units, so the text is 28 pixels high whatever font resolution
    // is configured.
    pango_font_description_set_absolute_size(font, 28 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, reinterpret_cast<const char*>(u8"中文显示"), -1);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 150, 70);
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
    cairo_destroy(cr);
    PresentAll(hwnd, s.get());

    std::vector<uint32_t> screen;
    ASSERT_TRUE(backend_->CaptureScreen(rect, screen));
    ASSERT_EQ(screen.size(), 320u * 200u);
    // Coordinates are relative to the window, because the capture began at its corner: at(70, 70)
    // is screen pixel (170, 190), stored at index 70 * 320 + 70.
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * 320 + x]; };
    EXPECT_EQ(at(70, 70), kRed);
    EXPECT_EQ(at(70, 160), kBlue);
    EXPECT_EQ(at(300, 190), kWhite);
    // Counts pixels whose blue and green are both below 0x40, which leaves out white and the
    // lighter edges of glyphs. The red block would pass this test too, so the scan starts at x =
    // 140, clear of both blocks, which end at x = 120.
    int dark = 0;
    for (int y = 60; y < 130; ++y)
        for (int x = 140; x < 320; ++x)
            if ((at(x, y) & 0xFF) < 0x40 && ((at(x, y) >> 8) & 0xFF) < 0x40) ++dark;
    EXPECT_GT(dark, 100) << "the Chinese text left too few dark pixels";

    // Only the dirty rectangle is put: the left half of the red block turns green.
    FillRect(s.get(), 20, 20, 100, 100, kGreen);
    // The surface now holds a fully green block, but the dirty rectangle stops at x = 70. Window
    // pixel (40, 70) therefore changes, while (100, 70) must keep the red put there earlier.
    backend_->Present(hwnd, s.get(), RECT{20, 20, 70, 120}, {}, 255, false);
    EXPECT_EQ(ScreenPixel(rect.left + 40, rect.top + 70), kGreen);
    EXPECT_EQ(ScreenPixel(rect.left + 100, rect.top + 70), kRed);

    // Moved: the next presentation shows at the new place.
    RECT moved{500, 400, 820, 600};
    backend_->WindowMoved(hwnd, moved);
    PresentAll(hwnd, s.get());
    EXPECT_EQ(ScreenPixel(moved.left + 40, moved.top + 70), kGreen);
    EXPECT_EQ(ScreenPixel(moved.left + 70, moved.top + 160), kBlue);
    backend_->WindowDestroyed(hwnd);
}

TEST_F(X11BackendSmoke, WindowRegionCutsTheWindow) {
    HWND hwnd = FakeWindow(2);
    RECT rect{200, 200, 400, 300};
    Show(hwnd, rect);
    SurfacePtr s = FilledSurface(200, 100, kRed);
    // The region covers window columns 0 to 99. Screen x = 250 is column 50, inside it; x = 350 is
    // column 150, outside, where whatever lies beneath shows, so the check is just that it is not
    // red.
    PresentAll(hwnd, s.get(), {RECT{0, 0, 100, 100}});
    EXPECT_EQ(ScreenPixel(250, 250), kRed);
    EXPECT_NE(ScreenPixel(350, 250), kRed);
    // Back to the whole rectangle.
    PresentAll(hwnd, s.get(), {});
    EXPECT_EQ(ScreenPixel(350, 250), kRed);
}

TEST_F(X11BackendSmoke, PerPixelAlphaWithoutCompositorIsAShapeOfTheOpaquePart) {
    if (CompositorRunning()) GTEST_SKIP() << "a compositor blends instead";
    HWND hwnd = FakeWindow(3);
    RECT rect{600, 100, 800, 200};
    Show(hwnd, rect, WS_EX_LAYERED);
    SurfacePtr s = FilledSurface(200, 100, 0);
    // Premultiplied: alpha and red are both 0xC0, so dividing the alpha out gives 192 * 255 / 192
    // = 255, full red.
    SetPixels(s.get(), 0, 100, 0xC0C00000);   // red at three quarters
    SetPixels(s.get(), 100, 200, 0x40004000);  // faint green
    PresentAll(hwnd, s.get(), {}, true);
    uint32_t shown = ScreenPixel(650, 150);
    // The mask leaves out the red byte, which is checked next with room for a rounding step down
    // to 0xFE.
    EXPECT_EQ(shown & 0xFF00FFFF, 0xFF000000u);
    EXPECT_GE((shown >> 16) & 0xFF, 0xFEu) << "mostly opaque pixels show their own colour";
    // What lies beneath is not fixed, so this checks just the opaque alpha and the absence of
    // green.
    EXPECT_EQ(ScreenPixel(750, 150) & 0xFF00FF00, 0xFF000000u) << "faint pixels are cut off";
}

// The probe plays a compositor by owning its selection. Nothing blends under Xvfb, so the
// screen shows the premultiplied pixels as they were put.
TEST_F(X11BackendSmoke, LayeredWindowUnderACompositorIsAnArgbWindow) {
    if (CompositorRunning()) GTEST_SKIP() << "a real compositor would blend";
    Atom cm = XInternAtom(probe_, ("_NET_WM_CM_S" + std::to_string(DefaultScreen(probe_))).c_str(), False);
    // This window is never mapped; it exists to hold the selection.
    Window owner = XCreateSimpleWindow(probe_, DefaultRootWindow(probe_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(probe_, cm, owner, CurrentTime);
    // The server must have processed the ownership before the backend, on its own connection,
    // shows a window and can look for a compositor.
    XSync(probe_, False);

    HWND layered = FakeWindow(9), plain = FakeWindow(10);
    Show(layered, RECT{700, 500, 900, 700}, WS_EX_LAYERED);
    Show(plain, RECT{900, 500, 1000, 600});
    SurfacePtr s = FilledSurface(200, 200, 0);
    SetPixels(s.get(), 0, 100, 0x80000080);  // blue at half alpha
    PresentAll(layered, s.get(), {}, true);
    // The stored blue 0x80 arrives unchanged, neither blended nor divided by its alpha, and the
    // capture reports the pixel as opaque.
    EXPECT_EQ(ScreenPixel(750, 600), 0xFF000080u);

    // Gives 0 when no window is found or its attributes cannot be read, which matches neither
    // depth expected below.
    auto depthAt = [&](int x, int y) {
        Window child = platform::ui::testing::XWindowAt(probe_, x, y);
        XWindowAttributes attributes{};
        return child != None && XGetWindowAttributes(probe_, child, &attributes) ? attributes.depth : 0;
    };
    EXPECT_EQ(depthAt(750, 600), 32);
    EXPECT_EQ(depthAt(950, 550), DefaultDepth(probe_, DefaultScreen(probe_)));

    // A window that becomes layered gets a 32-bit X window too, and shows again when presented.
    backend_->WindowStyle(plain, WS_POPUP, WS_EX_LAYERED);
    SurfacePtr blue = FilledSurface(100, 100, kBlue);
    PresentAll(plain, blue.get(), {}, true);
    // The capture is a round trip on the backend's own connection, so the new window is mapped
    // by the time the probe's connection asks what lies there.
    EXPECT_EQ(ScreenPixel(950, 550), kBlue);
    EXPECT_EQ(depthAt(950, 550), 32);
    // The server clears a selection when its owner window is destroyed, so later tests do not take
    // the probe for a compositor.
    XDestroyWindow(probe_, owner);
    XSync(probe_, False);
}

TEST_F(X11BackendSmoke, RestackingPutsTheFirstWindowOnTop) {
    HWND a = FakeWindow(4), b = FakeWindow(5);
    Show(a, RECT{300, 500, 500, 700});
    Show(b, RECT{400, 600, 600, 800});
    SurfacePtr red = FilledSurface(200, 200, kRed), blue = FilledSurface(200, 200, kBlue);
    // The list runs from top to bottom. The windows overlap in x 400 to 500 and y 600 to 700, so
    // (450, 650) tells which is above; red must survive there although blue is presented last.
    backend_->WindowsRestacked({a, b});
    PresentAll(a, red.get());
    PresentAll(b, blue.get());
    EXPECT_EQ(ScreenPixel(450, 650), kRed);
    backend_->WindowsRestacked({b, a});
    PresentAll(b, blue.get());  // what a newly uncovered part asks for
    EXPECT_EQ(ScreenPixel(450, 650), kBlue);
    // A hidden window leaves the screen.
    backend_->WindowShown(b, false, false);
    PresentAll(a, red.get());
    // This point belongs to the hidden window alone, so blue here would mean it is still on the
    // screen.
    EXPECT_NE(ScreenPixel(550, 750), kBlue);
}

TEST_F(X11BackendSmoke, DesktopOverlayShowsAboveWindowsWhereItIsDrawn) {
    HWND hwnd = FakeWindow(7);
    Show(hwnd, RECT{40, 40, 240, 240});
    SurfacePtr red = FilledSurface(200, 200, kRed);
    PresentAll(hwnd, red.get());
    SIZE screen = backend_->ScreenSize();
    // Covers the whole screen but starts fully transparent, so just the green square drawn next
    // should show.
    SurfacePtr overlay = FilledSurface(screen.cx, screen.cy, 0);
    FillRect(overlay.get(), 50, 50, 50, 50, kGreen);
    backend_->PresentDesktopOverlay(overlay.get(), RECT{0, 0, screen.cx, screen.cy});
    EXPECT_EQ(ScreenPixel(75, 75), kGreen);
    EXPECT_EQ(ScreenPixel(150, 150), kRed) << "the undrawn part of the overlay hides nothing";
    // A window shown later stays below the overlay.
    HWND later = FakeWindow(8);
    Show(later, RECT{60, 60, 160, 160});
    SurfacePtr blue = FilledSurface(100, 100, kBlue);
    PresentAll(later, blue.get());
    // The later window covers both points. At (75, 75) the green square, spanning 50 to 100, stays
    // on top; at (120, 120) the overlay is empty and the window shows.
    EXPECT_EQ(ScreenPixel(75, 75), kGreen);
    EXPECT_EQ(ScreenPixel(120, 120), kBlue);
}

TEST_F(X11BackendSmoke, ScreenMetricsPointerAndCaptureEdges) {
    SIZE size = backend_->ScreenSize();
    EXPECT_EQ(size.cx, DisplayWidth(probe_, DefaultScreen(probe_)));
    EXPECT_EQ(size.cy, DisplayHeight(probe_, DefaultScreen(probe_)));
    RECT work = backend_->WorkArea();
    // The exact work area depends on the display, so it is held to lying within the screen and
    // having some width.
    EXPECT_GE(work.left, 0);
    EXPECT_GE(work.top, 0);
    EXPECT_LE(work.right, size.cx);
    EXPECT_LE(work.bottom, size.cy);
    EXPECT_GT(work.right - work.left, 0);

    XWarpPointer(probe_, None, DefaultRootWindow(probe_), 0, 0, 0, 0, 345, 234);
    // CursorPos asks over another connection, so the warp must have reached the server first.
    XSync(probe_, False);
    POINT pt = backend_->CursorPos();
    EXPECT_EQ(pt.x, 345);
    EXPECT_EQ(pt.y, 234);
    backend_->WarpPointer(POINT{456, 321});
    pt = backend_->CursorPos();
    EXPECT_EQ(pt.x, 456);
    EXPECT_EQ(pt.y, 321);

    // Beyond the screen's edge a capture reads black; an empty rectangle reads nothing.
    HWND hwnd = FakeWindow(6);
    // Half of this 20-pixel-wide window hangs over the right edge of the screen.
    Show(hwnd, RECT{size.cx - 10, 0, size.cx + 10, 20});
    SurfacePtr s = FilledSurface(20, 20, kWhite);
    PresentAll(hwnd, s.get());
    std::vector<uint32_t> px;
    // Four pixels in one row: px[0] and px[1] are the last two columns of the screen, px[2] and
    // px[3] lie beyond it.
    ASSERT_TRUE(backend_->CaptureScreen(RECT{size.cx - 2, 5, size.cx + 2, 6}, px));
    ASSERT_EQ(px.size(), 4u);
    EXPECT_EQ(px[1], kWhite);
    EXPECT_EQ(px[2], 0xFF000000u);
    EXPECT_FALSE(backend_->CaptureScreen(RECT{10, 10, 10, 20}, px));
}

// Keysyms that share a key on a US keyboard give the same code: 7 and ampersand both give '7', and
// a question mark gives the slash key's VK_OEM_2. The keypad's 7 depends on Num Lock, hence
// VK_NUMPAD7 or VK_HOME. A keysym without a virtual key, such as eacute, gives 0.
TEST(X11Keys, VirtualKeysNameTheKeyNotTheCharacter) {
    struct Case {
        unsigned long keysym;
        UINT vk;
    } cases[] = {
        {XK_a, 'A'},           {XK_A, 'A'},         {XK_7, '7'},           {XK_ampersand, '7'},
        {XK_KP_7, VK_NUMPAD7}, {XK_KP_Home, VK_HOME}, {XK_F12, VK_F12},    {XK_Return, VK_RETURN},
        {XK_KP_Enter, VK_RETURN}, {XK_Escape, VK_ESCAPE}, {XK_Shift_R, VK_SHIFT}, {XK_Control_L, VK_CONTROL},
        {XK_question, VK_OEM_2}, {XK_bracketleft, VK_OEM_4}, {XK_Delete, VK_DELETE}, {XK_eacute, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ui::VirtualKeyFromKeysym(c.keysym), c.vk) << std::hex << c.keysym;
}

}  // namespace
