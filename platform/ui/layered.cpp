// Window regions and layered windows; the user32 exports the suite looks up by name.
#include <algorithm>

#include "platform/base/modules.h"
#include "platform/gfx/surface.h"
#include "platform/ui/backend.h"
#include "platform/ui/paint.h"
#include "platform/ui/paint_internal.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"

using namespace platform::ui::detail;

// The shape is kept as a list of rectangles in window coordinates, not as the HRGN. Whether there
// is a shape follows from the handle alone: a null region removes it, while a region without
// rectangles still counts as one.
int SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw) {
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    std::vector<RECT> rects;
    if (region) {
        rects = platform::gfx::RegionRects(region);
        // Past this point the caller must not use the handle again. On the failure return above it
        // is not deleted and still belongs to the caller.
        DeleteObject(region);  // the window owns it now
    }
    bool top, shown;
    RECT old;
    {
        // Everything the steps below need is read together with the change, so they work from one
        // consistent state after the lock is released.
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        w->hasShape = region != nullptr;
        w->shape = std::move(rects);
        top = !w->parent;
        shown = Shown(*w);
        old = w->rect;
        // The rectangle is relative to the window: one at (100,50)-(300,150) marks 0,0,200,100.
        // All of it is marked because the new shape can both uncover and hide pixels.
        if (top && w->pixels) w->pixels->dirty.Add(RECT{0, 0, Width(old), Height(old)});
    }
    // A hidden window only stores the shape and has nothing on the screen to refresh.
    if (!shown) return 1;
    if (top) {
        if (redraw) InvalidateTree(hwnd, nullptr, true, true);
        // The new shape goes out with the pixels painted for it: a resize step (which sets the
        // region of a window with cut corners) presented the whole window twice otherwise.
        PresentUnlessPaintDue(hwnd);
    } else if (redraw) {
        // A child's area is invalidated through its parent, since what the shape gives up has to
        // be painted by whatever lies behind it.
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        InvalidateAreaInParent(*w, old);
    }
    return 1;
}

int GetWindowRgn(HWND hwnd, HRGN region) {
    std::vector<RECT> rects;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w || !region || !w->hasShape) return ERROR;
        rects = w->shape;
    }
    HRGN copy = platform::gfx::CreateRegionFromRects(rects);
    // The caller's region must already exist, as CombineRgn overwrites it and does not create one.
    // Its result, the kind of region, is also this function's answer.
    int kind = CombineRgn(region, copy, nullptr, RGN_COPY);
    DeleteObject(copy);
    return kind;
}

int GetWindowRgnBox(HWND hwnd, LPRECT rect) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w || !rect || !w->hasShape) return ERROR;
    Region r(w->shape);
    *rect = r.Empty() ? RECT{0, 0, 0, 0} : r.Bounds();
    // The kind follows the number of rectangles: none is NULLREGION, one is SIMPLEREGION, and an L
    // shape stored as two is COMPLEXREGION.
    return r.Empty() ? NULLREGION : (w->shape.size() == 1 ? SIMPLEREGION : COMPLEXREGION);
}

BOOL UpdateLayeredWindow(HWND hwnd, HDC, POINT* ptDst, SIZE* size, HDC dcSrc, POINT* ptSrc, COLORREF key,
                         BLENDFUNCTION* blend, DWORD flags) {
    auto w = Find(hwnd);
    // A window in kAttributes mode is refused here, while SetLayeredWindowAttributes does accept
    // one in kUpdate mode. The two ways of layering are therefore not symmetrical.
    if (!w || !(w->exStyle & WS_EX_LAYERED) || w->parent || w->layered == Layered::kAttributes) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (ptDst || size) {
        RECT rc;
        GetWindowRect(hwnd, &rc);
        // A null pointer keeps the current value. With the window at (10,10) sized 200x100, a
        // ptDst of (30,10) and no size, only x changes. The size is settled before the copy below
        // fills the pixel surface.
        int x = ptDst ? ptDst->x : rc.left, y = ptDst ? ptDst->y : rc.top;
        int cx = size ? size->cx : Width(rc), cy = size ? size->cy : Height(rc);
        if (x != rc.left || y != rc.top || cx != Width(rc) || cy != Height(rc))
            SetWindowPos(hwnd, nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    }
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        w->layered = Layered::kUpdate;
        w->layeredFlags = flags;
        w->colorKey = key;
        // Without a blend the window gets constant alpha 255, which is fully opaque.
        w->alpha = blend ? blend->SourceConstantAlpha : 255;
        // Its pixels come from here from now on: no WM_PAINT.
        w->update.Clear();
        w->erase = false;
        EnsurePixels(*w);
        // With no source DC the stored pixels stay, and only position, flags, key and alpha
        // change.
        if (dcSrc) {
            cairo_surface_t* src = platform::gfx::DCSurface(dcSrc);
            if (!src) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            POINT o = platform::gfx::DCOrigin(dcSrc);
            POINT s = ptSrc ? *ptSrc : POINT{0, 0};
            auto& px = *w->pixels;
            cairo_surface_flush(src);
            cairo_t* cr = cairo_create(px.image);
            // SOURCE replaces colour and alpha alike. The default operator would blend over the
            // previous frame and leave it visible where the new one is transparent.
            cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
            // With a DC origin of (5,0) and ptSrc (10,20) the source is placed at (-15,-20), so
            // its pixel (15,20) lands on the window's (0,0).
            cairo_set_source_surface(cr, src, -(o.x + s.x), -(o.y + s.y));
            cairo_rectangle(cr, 0, 0, px.width, px.height);
            cairo_fill(cr);
            cairo_destroy(cr);
            px.dirty.Add(RECT{0, 0, px.width, px.height});
        }
    }
    PresentNow(hwnd);
    return TRUE;
}

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
    auto w = Find(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED) || w->parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool first;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        // True for a window with no layering mode yet as well as for one in kUpdate. Later calls
        // skip the repaint and present the stored pixels again with the new alpha or key.
        first = w->layered != Layered::kAttributes;
        w->layered = Layered::kAttributes;
        w->layeredFlags = flags;
        w->colorKey = key;
        w->alpha = alpha;
        if (w->pixels) w->pixels->dirty.Add(RECT{0, 0, w->pixels->width, w->pixels->height});
    }
    // A window that took its pixels from UpdateLayeredWindow paints for itself again.
    if (first) InvalidateTree(hwnd, nullptr, true, true);
    PresentNow(hwnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    // Only values given through SetLayeredWindowAttributes are reported; a window in kUpdate mode
    // fails. Each output pointer may be null.
    if (!w || w->layered != Layered::kAttributes) return FALSE;
    if (key) *key = w->colorKey;
    if (alpha) *alpha = w->alpha;
    if (flags) *flags = w->layeredFlags;
    return TRUE;
}

namespace {

// The constructor does the work: the static object below registers the three functions while
// statics are initialised, so RegisterSystemExport has to be usable that early.
struct User32Exports {
    User32Exports() {
        platform::RegisterSystemExport("user32.dll", "UpdateLayeredWindow",
                                       reinterpret_cast<FARPROC>(&UpdateLayeredWindow));
        platform::RegisterSystemExport("user32.dll", "SetLayeredWindowAttributes",
                                       reinterpret_cast<FARPROC>(&SetLayeredWindowAttributes));
        platform::RegisterSystemExport("user32.dll", "GetLayeredWindowAttributes",
                                       reinterpret_cast<FARPROC>(&GetLayeredWindowAttributes));
    }
} g_user32;

}  // namespace
