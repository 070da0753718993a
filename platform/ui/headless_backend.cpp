/*
 * Keeps one record per top-level window, filled by the window layer's notifications and by
 * Present, plus the stacking order, screen size, cursor and desktop overlay. CaptureScreen
 * composes these on demand, from the bottom window up with the overlay last; the test API reads
 * the records directly. One non-recursive mutex guards all of this state, so the public calls take
 * it themselves, while BottomToTop and ComposedAt rely on the caller holding it and must not lock
 * again.
 */
#include "platform/ui/headless_backend_internal.h"

#include <algorithm>
#include <cstring>

#include "platform/base/geometry.h"
#include "platform/ui/input.h"
#include "platform/ui/paint_internal.h"

namespace platform::ui::detail {

HeadlessBackend::HeadlessBackend() = default;

void HeadlessBackend::WindowCreated(HWND hwnd, const RECT& screenRect, DWORD style, DWORD exStyle) {
    std::lock_guard<std::mutex> g(lock_);
    auto& w = windows_[hwnd];
    w.rect = screenRect;
    w.style = style;
    w.exStyle = exStyle;
}

void HeadlessBackend::WindowDestroyed(HWND hwnd) {
    std::lock_guard<std::mutex> g(lock_);
    windows_.erase(hwnd);
    // The stacking list holds bare handles, so the window has to leave it too, or Stacking() would
    // go on reporting it until the next restack.
    std::erase(stacking_, hwnd);
}

void HeadlessBackend::WindowShown(HWND hwnd, bool visible, bool) {
    std::lock_guard<std::mutex> g(lock_);
    // Indexing the map adds a default record for a handle it does not know yet, so a notification
    // that comes before WindowCreated is kept.
    windows_[hwnd].visible = visible;
}

void HeadlessBackend::WindowMoved(HWND hwnd, const RECT& screenRect) {
    std::lock_guard<std::mutex> g(lock_);
    windows_[hwnd].rect = screenRect;
}

void HeadlessBackend::WindowsRestacked(const std::vector<HWND>& topToBottom) {
    std::lock_guard<std::mutex> g(lock_);
    stacking_ = topToBottom;
}

void HeadlessBackend::WindowTitle(HWND hwnd, const std::string& gbkText) {
    std::lock_guard<std::mutex> g(lock_);
    windows_[hwnd].title = gbkText;
}

void HeadlessBackend::WindowStyle(HWND hwnd, DWORD style, DWORD exStyle) {
    std::lock_guard<std::mutex> g(lock_);
    windows_[hwnd].style = style;
    windows_[hwnd].exStyle = exStyle;
}

void HeadlessBackend::Present(HWND hwnd, cairo_surface_t* pixels, const RECT& dirty, const std::vector<RECT>& shape,
                              BYTE constantAlpha, bool perPixelAlpha) {
    // Cairo may still hold drawing back; the flush completes it before the pixel memory is read
    // directly.
    cairo_surface_flush(pixels);
    const int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    const unsigned char* data = cairo_image_surface_get_data(pixels);
    std::lock_guard<std::mutex> g(lock_);
    auto& s = windows_[hwnd];
    const bool resized = s.width != w || s.height != h;
    if (resized) {
        s.width = w;
        s.height = h;
        // Every pixel is copied below: the buffer keeps its room (a resize drag changes the size
        // on every step) and is not cleared first.
        s.pixels.resize(static_cast<size_t>(w) * h);
    }
    // Clips the dirty rectangle to the picture, so the row copies stay inside both buffers: for a
    // 100x50 picture, -5, 10, 120, 60 becomes 0, 10, 100, 50.
    RECT area{std::max(0, static_cast<int>(dirty.left)), std::max(0, static_cast<int>(dirty.top)),
              std::min(w, static_cast<int>(dirty.right)), std::min(h, static_cast<int>(dirty.bottom))};
    // A change of size or attributes may touch every pixel's meaning: copy all then.
    if (resized || s.presents == 0 || s.alpha != constantAlpha || s.perPixelAlpha != perPixelAlpha)
        area = RECT{0, 0, w, h};
    // The source advances by cairo's stride, which may be wider than a row, while the kept copy is
    // packed at exactly w pixels a row. Pixels outside the area keep what earlier presentations
    // left there.
    for (int y = area.top; y < area.bottom; ++y)
        std::memcpy(&s.pixels[static_cast<size_t>(y) * w + area.left], data + static_cast<size_t>(y) * stride + area.left * 4,
                    static_cast<size_t>(std::max(0, static_cast<int>(area.right - area.left))) * 4);
    s.shape = shape;
    s.alpha = constantAlpha;
    s.perPixelAlpha = perPixelAlpha;
    ++s.presents;
}

void HeadlessBackend::SetCursorShape(LPCSTR idc) {
    std::lock_guard<std::mutex> g(lock_);
    cursor_ = idc;
}

SIZE HeadlessBackend::ScreenSize() {
    std::lock_guard<std::mutex> g(lock_);
    return screen_;
}

RECT HeadlessBackend::WorkArea() {
    std::lock_guard<std::mutex> g(lock_);
    return workArea_;
}

// Input owns the pointer position, so injected moves show up here; nothing guarded by lock_ is
// touched.
POINT HeadlessBackend::CursorPos() {
    POINT p;
    GetCursorPos(&p);
    return p;
}

// Walks the topmost-first stacking list backwards, so that later layers paint over earlier ones.
// Windows that are hidden or have presented nothing are left out. The pointers lead into windows_
// and hold only while the caller keeps the lock.
std::vector<const HeadlessBackend::Shown*> HeadlessBackend::BottomToTop() {
    std::vector<const Shown*> out;
    for (auto it = stacking_.rbegin(); it != stacking_.rend(); ++it) {
        auto f = windows_.find(*it);
        if (f != windows_.end() && f->second.visible && f->second.presents > 0) out.push_back(&f->second);
    }
    return out;
}

uint32_t HeadlessBackend::ComposedAt(const std::vector<const Shown*>& layers, int x, int y) {
    uint32_t out = 0xFF000000;  // a black desktop
    for (const Shown* s : layers) {
        // The bounds are those of the presented picture, not of rect, so a window whose rectangle
        // has grown since shows nothing in the new part until it presents again. A window at 100,
        // 50 tests screen point 130, 60 as its pixel 30, 10.
        POINT p{x - s->rect.left, y - s->rect.top};
        if (p.x < 0 || p.y < 0 || p.x >= s->width || p.y >= s->height) continue;
        if (!s->shape.empty() &&
            std::none_of(s->shape.begin(), s->shape.end(), [&](const RECT& r) { return PtInRect(&r, p) != FALSE; }))
            continue;
        uint32_t px = s->pixels[static_cast<size_t>(p.y) * s->width + p.x];
        // An ordinary window's alpha byte carries no meaning, so it is made opaque before
        // blending; the constant alpha still applies.
        if (!s->perPixelAlpha) px |= 0xFF000000;
        out = Over(out, px, s->alpha);
    }
    // A non-empty overlay has exactly one entry per screen pixel, so the point must lie on the
    // screen before it is used as an index.
    if (!overlay_.empty() && x >= 0 && y >= 0 && x < screen_.cx && y < screen_.cy)
        out = Over(out, overlay_[static_cast<size_t>(y) * screen_.cx + x], 255);
    return out;
}

bool HeadlessBackend::CaptureScreen(const RECT& rect, std::vector<uint32_t>& argb) {
    std::lock_guard<std::mutex> g(lock_);
    argb.clear();
    // An empty rectangle succeeds with no pixels, so callers check the vector before reading from
    // it.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return true;
    argb.reserve(static_cast<size_t>(rect.right - rect.left) * (rect.bottom - rect.top));
    // The layers are gathered once for the whole capture; the lock held throughout keeps them
    // valid and the image consistent.
    auto layers = BottomToTop();
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) argb.push_back(ComposedAt(layers, x, y) | 0xFF000000);
    return true;
}

void HeadlessBackend::PresentDesktopOverlay(cairo_surface_t* pixels, const RECT&) {
    cairo_surface_flush(pixels);
    const int w = cairo_image_surface_get_width(pixels), h = cairo_image_surface_get_height(pixels);
    const int stride = cairo_image_surface_get_stride(pixels);
    std::lock_guard<std::mutex> g(lock_);
    // Starts fully transparent at screen size, so a smaller surface leaves the rest of the screen
    // uncovered and a larger one is cropped. The whole overlay is replaced each time, whatever the
    // dirty rectangle says.
    overlay_.assign(static_cast<size_t>(screen_.cx) * screen_.cy, 0);
    for (int y = 0; y < std::min<int>(h, screen_.cy); ++y)
        std::memcpy(&overlay_[static_cast<size_t>(y) * screen_.cx], cairo_image_surface_get_data(pixels) + static_cast<size_t>(y) * stride,
                    static_cast<size_t>(std::min<int>(w, screen_.cx)) * 4);
}

bool HeadlessBackend::Window(HWND hwnd, Shown& out) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return false;
    out = it->second;
    return true;
}

bool HeadlessBackend::PresentedPixel(HWND hwnd, int x, int y, uint32_t* pixel, bool* perPixelAlpha) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = windows_.find(hwnd);
    if (it == windows_.end()) return false;
    const Shown& s = it->second;
    // Checked before the outputs are written, so on false the caller's values stay untouched.
    if (s.presents == 0 || x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
    *pixel = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
    *perPixelAlpha = s.perPixelAlpha;
    return true;
}

std::vector<HWND> HeadlessBackend::Stacking() {
    std::lock_guard<std::mutex> g(lock_);
    return stacking_;
}

LPCSTR HeadlessBackend::Cursor() {
    std::lock_guard<std::mutex> g(lock_);
    return cursor_;
}

void HeadlessBackend::SetScreen(SIZE size, RECT workArea) {
    std::lock_guard<std::mutex> g(lock_);
    screen_ = size;
    workArea_ = workArea;
    // The overlay is laid out for the old screen width, so it cannot outlive a change of size.
    overlay_.clear();
}

// Window records and stacking stay: they describe windows that may still exist and go through
// WindowDestroyed.
void HeadlessBackend::Reset() {
    std::lock_guard<std::mutex> g(lock_);
    screen_ = SIZE{1280, 1024};
    workArea_ = RECT{0, 0, 1280, 984};
    overlay_.clear();
    cursor_ = nullptr;
}

}  // namespace platform::ui::detail
