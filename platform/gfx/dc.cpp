// Device contexts: creation, attributes, saved states, origins, clipping, device caps.
#include <algorithm>
#include <utility>
#include <climits>

#include "platform/base/trace.h"
#include "platform/gfx/gdi_objects_internal.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/text_context.h"

namespace platform::gfx::detail {

// Keeps each device context's GDI state in dc->st and turns it into a configured cairo context
// when something is drawn. Public calls look the handle up and read or change that state, while
// DrawScope and Dc::Prepare are the way from state to drawing. The clip is lazy: setters mark it
// stale with InvalidateClip, and EffectiveClip rebuilds it on the next request. Three coordinate
// spaces meet here: logical, device (where st.clip lives) and surface pixels, which add the DC's
// origin. Selection counts on pens, brushes, fonts and bitmaps must stay balanced across restore
// and delete.
Dc::~Dc() {
    // Pango objects belong to the shared font map.
    if (layout || pango) {
        // Both resets run under the lock, the layout first because it was built on the context. A
        // DC without either object skips the lock.
        TextLock lock;
        layout.reset();
        pango.reset();
    }
}

cairo_surface_t* Dc::Target() const {
    // Counts each request for the target as a use. Relaxed order is enough, because only the
    // number matters and it guards no other data.
    uses.fetch_add(1, std::memory_order_relaxed);
    return PeekTarget();
}

// A memory DC draws on its selected bitmap, any other DC on its own surface. The result is null
// for a memory DC without a bitmap, so callers test it before asking for a size.
cairo_surface_t* Dc::PeekTarget() const {
    if (!memory) return surface.get();
    return st.bitmap ? st.bitmap->surface.get() : nullptr;
}

// Distance from logical coordinates to surface pixels. With origin.x 100, viewportOrg.x 10 and
// windowOrg.x 3 it is 107, so logical x 5 lands on surface column 112.
POINT Dc::Offset() const {
    return {origin.x + st.viewportOrg.x - st.windowOrg.x, origin.y + st.viewportOrg.y - st.windowOrg.y};
}

// Leaves origin out on purpose: the result is in the space of st.clip, and EffectiveClip adds
// origin later.
POINT Dc::LogicalToDevice(POINT p) const {
    return {p.x + st.viewportOrg.x - st.windowOrg.x, p.y + st.viewportOrg.y - st.windowOrg.y};
}

// Returns a region in surface pixels that the Dc still owns. The pointer is good only until the
// next rebuild, so callers must not keep or destroy it.
const cairo_region_t* Dc::EffectiveClip() {
    if (!clipDirty) return effClip.get();
    clipDirty = false;
    cairo_surface_t* t = Target();
    cairo_rectangle_int_t bounds{0, 0, 0, 0};
    if (t) {
        bounds.width = cairo_image_surface_get_width(t);
        bounds.height = cairo_image_surface_get_height(t);
    }
    // Start from the whole surface and only ever narrow it. Without a target the bounds are 0 by
    // 0, which leaves the region empty and clips everything.
    effClip = RegionBox(bounds);
    if (!memory && !baseClip.empty()) {
        RegionBox base = RegionFromRects(baseClip.data(), baseClip.size());
        // baseClip is relative to the DC, so it needs the origin before it can meet the surface
        // bounds.
        cairo_region_translate(base.get(), origin.x, origin.y);
        cairo_region_intersect(effClip.get(), base.get());
    }
    if (st.hasClip) {
        // Only this local region may be shifted. st.clip has to stay free of origin, because every
        // rebuild adds it again.
        RegionBox clip = st.clip;
        cairo_region_translate(clip.get(), origin.x, origin.y);
        cairo_region_intersect(effClip.get(), clip.get());
    }
    return effClip.get();
}

cairo_t* Dc::Prepare(bool logical) {
    cairo_surface_t* t = Target();
    if (!t) return nullptr;
    // The cairo context is reused as long as the target surface is the same. Selecting another
    // bitmap changes the target and forces a new one.
    if (!cr || crTarget != t) {
        cr.reset(cairo_create(t));
        crTarget = t;
    }
    cairo_t* c = cr.get();
    // The reused context still carries the clip, matrix and path of the last drawing, so each is
    // reset here. The identity matrix must be in place before the clip rectangles are added, as
    // those are surface pixels.
    cairo_reset_clip(c);
    cairo_identity_matrix(c);
    cairo_new_path(c);
    cairo_set_operator(c, CAIRO_OPERATOR_OVER);
    cairo_set_antialias(c, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(c, CAIRO_FILL_RULE_WINDING);
    const cairo_region_t* clip = EffectiveClip();
    int n = cairo_region_num_rectangles(clip);
    cairo_rectangle_int_t extents;
    cairo_region_get_extents(clip, &extents);
    // One rectangle that covers the full surface restricts nothing, so the clip path can be left
    // out.
    bool whole = n == 1 && extents.x == 0 && extents.y == 0 &&
                 extents.width == cairo_image_surface_get_width(t) &&
                 extents.height == cairo_image_surface_get_height(t);
    if (!whole) {
        for (int i = 0; i < n; ++i) {
            cairo_rectangle_int_t r;
            cairo_region_get_rectangle(clip, i, &r);
            cairo_rectangle(c, r.x, r.y, r.width, r.height);
        }
        cairo_clip(c);  // an empty path clips everything away
    }
    // Translate last, or the clip rectangles above would be shifted too. With logical false only
    // origin applies, and the viewport and window origins are ignored.
    POINT o = logical ? Offset() : origin;
    cairo_translate(c, o.x, o.y);
    return c;
}

// Brackets drawing on a bitmap: BeginAccess comes before the cairo context is prepared, EndAccess
// in the destructor. For a DIB the row range is limited to what the clip and the optional logical
// bounds can touch.
DrawScope::DrawScope(Dc& dc, bool write, const RECT* bounds) : bitmap_(dc.TargetBitmap()), write_(write) {
    if (bitmap_ && bitmap_->dib) {
        cairo_rectangle_int_t clip;
        cairo_region_get_extents(dc.EffectiveClip(), &clip);
        y0_ = clip.y;
        y1_ = clip.y + clip.height;
        if (bounds) {
            int off = dc.Offset().y;
            // Taking min and max accepts a rectangle given upside down. With clip rows 0 to 200,
            // top 50, bottom 20 and offset 10, the range becomes rows 30 to 60.
            y0_ = std::max<int>(y0_, std::min(bounds->top, bounds->bottom) + off);
            y1_ = std::min<int>(y1_, std::max(bounds->top, bounds->bottom) + off);
        }
        // Bounds outside the clip would give an inverted range: clip 0 to 100 with bounds 150 to
        // 180 gives 150 to 100, which becomes the empty range 150 to 150.
        if (y1_ < y0_) y1_ = y0_;
        bitmap_->BeginAccess(y0_, y1_);
    }
    // This is null when the DC has no target, so users of the scope have to check it.
    cr_ = dc.Prepare(true);
}

// Hands back the row range computed at construction, so all drawing must be finished before the
// scope ends.
DrawScope::~DrawScope() {
    if (bitmap_) bitmap_->EndAccess(write_, y0_, y1_);
}

RegionBox RegionFromRects(const RECT* rects, size_t count) {
    std::vector<cairo_rectangle_int_t> boxes;
    boxes.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const RECT& r = rects[i];
        // Empty and inverted rectangles are dropped, not normalised; callers with unordered
        // corners sort them first, as LogicalRectToDevice does. If nothing is left, the region is
        // empty.
        if (r.right > r.left && r.bottom > r.top)
            boxes.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return RegionBox(cairo_region_create_rectangles(boxes.data(), static_cast<int>(boxes.size())));
}

// Translates the rectangle count into GDI's result codes: none is NULLREGION, one is SIMPLEREGION,
// two or more are COMPLEXREGION.
int RegionKind(const cairo_region_t* r) {
    int n = cairo_region_num_rectangles(r);
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace platform::gfx::detail

using namespace platform::gfx::detail;

namespace {

// Gives back the selection counts a state holds on its four objects, so that they can be deleted
// again. The pointers stay set, so calling this twice for one state would count down twice.
void Release(DcState& st) {
    for (GdiObject* o : {static_cast<GdiObject*>(st.pen.get()), static_cast<GdiObject*>(st.brush.get()),
                         static_cast<GdiObject*>(st.font.get()), static_cast<GdiObject*>(st.bitmap.get())})
        if (o) o->selected--;
}

// The device-coordinate extent of the DC's target, the region "everything" stands for.
cairo_rectangle_int_t DeviceBounds(Dc& dc) {
    cairo_surface_t* t = dc.Target();
    if (!t) return {0, 0, 0, 0};
    // Device coordinates start at the DC's origin, so the surface corner lies at minus origin.
    // With origin (8, 30) the box starts at (-8, -30), and EffectiveClip's shift brings it back to
    // (0, 0).
    return {-dc.origin.x, -dc.origin.y, cairo_image_surface_get_width(t), cairo_image_surface_get_height(t)};
}

RECT LogicalRectToDevice(const Dc& dc, int l, int t, int r, int b) {
    POINT a = dc.LogicalToDevice({l, t});
    POINT z = dc.LogicalToDevice({r, b});
    // Sorts the corners, since callers may pass left and right or top and bottom swapped, and
    // RegionFromRects would drop such a rectangle.
    return {std::min(a.x, z.x), std::min(a.y, z.y), std::max(a.x, z.x), std::max(a.y, z.y)};
}

// Reports the clip that really applies, surface bounds and baseClip included, and not just the
// region the caller set.
int ClipResult(Dc& dc) {
    return RegionKind(dc.EffectiveClip());
}

// Shared path of the origin setters. The callback stores the old origin before changing it; an
// unknown handle returns FALSE without running it.
template <class F>
BOOL WithOrigin(HDC hdc, LPPOINT previous, F&& f) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    f(*dc, previous);
    dc->InvalidateClip();
    return TRUE;
}

}  // namespace

HDC CreateCompatibleDC(HDC reference) {
    // The reference DC is only checked for being valid, and null is accepted. None of its
    // attributes are taken over.
    if (reference && !LookupDc(reference)) return nullptr;
    auto dc = std::make_shared<Dc>();
    dc->memory = true;
    InitDcState(dc->st, true);
    return static_cast<HDC>(Register(std::move(dc)));
}

BOOL DeleteDC(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    // Only the current state holds selection counts. The saved ones never raised them, so they are
    // simply cleared below.
    Release(dc->st);
    dc->st.bitmap.reset();
    dc->saved.clear();
    return Unregister(hdc) ? TRUE : FALSE;
}

int SaveDC(HDC hdc) {
    auto dc = LookupDc(hdc);
    if (!dc) return 0;
    // The copy does not raise any selection count. The returned depth is the state's 1-based
    // number for RestoreDC, which leaves 0 free to mean failure.
    dc->saved.push_back(dc->st);
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    int count = static_cast<int>(dc->saved.size());
    // With three saved states, -1 gives index 2 and 2 gives index 1. A value of 0 gives -1 and is
    // refused.
    int index = saved < 0 ? count + saved : saved - 1;
    if (index < 0 || index >= count) return FALSE;
    DcState next = std::move(dc->saved[static_cast<size_t>(index)]);
    // Drops the chosen state and all newer ones. It must follow the move above, because the chosen
    // element is destroyed here.
    dc->saved.resize(static_cast<size_t>(index));
    // Objects deleted since the save, or a bitmap now in another DC, stay as they are now.
    auto keep = [](auto& now, auto& then, bool exclusive) {
        // In these cases the current object stays selected and its count is untouched: nothing was
        // saved, it is the same object, it was deleted, or it is a non-stock bitmap selected
        // somewhere.
        if (!then || then.get() == now.get() || then->deleted ||
            (exclusive && !then->stock && then->selected > 0)) {
            then = now;
            return;
        }
        // The selection moves from the current object to the saved one, so one count goes up and
        // the other down.
        then->selected++;
        if (now) now->selected--;
    };
    keep(dc->st.pen, next.pen, false);
    keep(dc->st.brush, next.brush, false);
    keep(dc->st.font, next.font, false);
    keep(dc->st.bitmap, next.bitmap, true);
    // Must come after the four keep calls, which compare with the current state and patch next.
    dc->st = std::move(next);
    dc->InvalidateClip();
    return TRUE;
}

int GetDeviceCaps(HDC hdc, int index) {
    auto dc = LookupDc(hdc);
    if (!dc) return 0;
    // A question, not drawing: a window DC kept open and only asked shows nothing new.
    cairo_surface_t* t = dc->PeekTarget();
    int w = t ? cairo_image_surface_get_width(t) : 0;
    int h = t ? cairo_image_surface_get_height(t) : 0;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    // Millimetres at 96 pixels per inch: w / 96 * 25.4, kept in integers. A width of 1920 gives
    // 508.
    case HORZSIZE: return w * 254 / 960;
    case VERTSIZE: return h * 254 / 960;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case SIZEPALETTE: return 0;
    case SHADEBLENDCAPS: return SB_CONST_ALPHA | SB_PIXEL_ALPHA;
    default:
        PLATFORM_UNSUPPORTED_ONCE("GetDeviceCaps: index %d answered 0", index);
        return 0;
    }
}

// ---- attributes -------------------------------------------------------------------------------

namespace {
// Stores the new value and returns the old one. The member callback must return a reference into
// the state, and fail and value must have the same type for T to be deduced, hence the casts at
// the callers.
template <class T, class F>
T Swap(HDC hdc, T fail, F&& member, T value) {
    auto dc = LookupDc(hdc);
    if (!dc) return fail;
    return std::exchange(member(dc->st), value);
}
template <class T, class F>
T Get(HDC hdc, T fail, F&& member) {
    auto dc = LookupDc(hdc);
    return dc ? member(dc->st) : fail;
}
}  // namespace

int SetBkMode(HDC dc, int mode) {
    // An unknown mode leaves the state as it was. Both valid modes are nonzero, so 0 is
    // unambiguous as the failure result.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    return Swap(dc, 0, [](DcState& s) -> int& { return s.bkMode; }, mode);
}
int GetBkMode(HDC dc) { return Get(dc, 0, [](DcState& s) { return s.bkMode; }); }
COLORREF SetBkColor(HDC dc, COLORREF c) {
    // The top byte is cut off, so 0x01123456 is stored as 0x123456 and no stored colour can equal
    // CLR_INVALID.
    return Swap(dc, static_cast<COLORREF>(CLR_INVALID), [](DcState& s) -> COLORREF& { return s.bkColor; }, c & 0xFFFFFF);
}
COLORREF GetBkColor(HDC dc) { return Get(dc, static_cast<COLORREF>(CLR_INVALID), [](DcState& s) { return s.bkColor; }); }
COLORREF SetTextColor(HDC dc, COLORREF c) {
    return Swap(dc, static_cast<COLORREF>(CLR_INVALID), [](DcState& s) -> COLORREF& { return s.textColor; }, c & 0xFFFFFF);
}
COLORREF GetTextColor(HDC dc) { return Get(dc, static_cast<COLORREF>(CLR_INVALID), [](DcState& s) { return s.textColor; }); }
UINT SetTextAlign(HDC dc, UINT a) {
    return Swap(dc, static_cast<UINT>(GDI_ERROR), [](DcState& s) -> UINT& { return s.textAlign; }, a);
}
UINT GetTextAlign(HDC dc) { return Get(dc, static_cast<UINT>(GDI_ERROR), [](DcState& s) { return s.textAlign; }); }
int SetStretchBltMode(HDC dc, int mode) {
    // The range test relies on the four stretch modes being the consecutive values 1 to 4.
    if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
    return Swap(dc, 0, [](DcState& s) -> int& { return s.stretchMode; }, mode);
}
int GetStretchBltMode(HDC dc) { return Get(dc, 0, [](DcState& s) { return s.stretchMode; }); }
int SetPolyFillMode(HDC dc, int mode) {
    if (mode != ALTERNATE && mode != WINDING) return 0;
    return Swap(dc, 0, [](DcState& s) -> int& { return s.polyFillMode; }, mode);
}
int GetPolyFillMode(HDC dc) { return Get(dc, 0, [](DcState& s) { return s.polyFillMode; }); }
int SetROP2(HDC dc, int rop2) { return Swap(dc, 0, [](DcState& s) -> int& { return s.rop2; }, rop2); }
int SetMapMode(HDC dc, int mode) {
    // Only MM_TEXT: one logical unit is one pixel.
    if (mode != MM_TEXT) return 0;
    return Swap(dc, 0, [](DcState& s) -> int& { return s.mapMode; }, mode);
}

BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.brushOrg;
    dc->st.brushOrg = {x, y};
    return TRUE;
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT org) {
    auto dc = LookupDc(hdc);
    if (!dc || !org) return FALSE;
    *org = dc->st.brushOrg;
    return TRUE;
}

BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return WithOrigin(hdc, previous, [&](Dc& dc, LPPOINT prev) {
        if (prev) *prev = dc.st.viewportOrg;
        dc.st.viewportOrg = {x, y};
    });
}

BOOL OffsetViewportOrgEx(HDC hdc, int dx, int dy, LPPOINT previous) {
    return WithOrigin(hdc, previous, [&](Dc& dc, LPPOINT prev) {
        if (prev) *prev = dc.st.viewportOrg;
        dc.st.viewportOrg.x += dx;
        dc.st.viewportOrg.y += dy;
    });
}

BOOL GetViewportOrgEx(HDC hdc, LPPOINT org) {
    auto dc = LookupDc(hdc);
    if (!dc || !org) return FALSE;
    *org = dc->st.viewportOrg;
    return TRUE;
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT previous) {
    return WithOrigin(hdc, previous, [&](Dc& dc, LPPOINT prev) {
        if (prev) *prev = dc.st.windowOrg;
        dc.st.windowOrg = {x, y};
    });
}

BOOL GetWindowOrgEx(HDC hdc, LPPOINT org) {
    auto dc = LookupDc(hdc);
    if (!dc || !org) return FALSE;
    *org = dc->st.windowOrg;
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT pos) {
    auto dc = LookupDc(hdc);
    if (!dc || !pos) return FALSE;
    *pos = dc->st.curPos;
    return TRUE;
}

// ---- clipping ---------------------------------------------------------------------------------

int ExtSelectClipRgn(HDC hdc, HRGN region, int mode) {
    auto dc = LookupDc(hdc);
    if (!dc) return ERROR;
    auto rgn = LookupRegion(region);
    if (!region) {
        if (mode != RGN_COPY) return ERROR;
        // Only the flag is cleared. The old region stays in st.clip but is ignored while hasClip
        // is false.
        dc->st.hasClip = false;
    } else {
        if (!rgn) return ERROR;
        if (mode == RGN_COPY) {
            dc->st.clip = rgn->rgn;
        } else {
            // Combining with "no clip" combines with the whole device.
            if (!dc->st.hasClip) dc->st.clip = RegionBox(DeviceBounds(*dc));
            cairo_region_t* c = dc->st.clip.get();
            switch (mode) {
            case RGN_AND: cairo_region_intersect(c, rgn->rgn.get()); break;
            case RGN_OR: cairo_region_union(c, rgn->rgn.get()); break;
            case RGN_XOR: cairo_region_xor(c, rgn->rgn.get()); break;
            case RGN_DIFF: cairo_region_subtract(c, rgn->rgn.get()); break;
            // Leaves before hasClip is set, so an unknown mode does not switch clipping on.
            default: return ERROR;
            }
        }
        dc->st.hasClip = true;
    }
    // Has to precede ClipResult, which would otherwise report the region from before the change.
    dc->InvalidateClip();
    return ClipResult(*dc);
}

int SelectClipRgn(HDC hdc, HRGN region) { return ExtSelectClipRgn(hdc, region, RGN_COPY); }

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = LookupDc(hdc);
    if (!dc) return ERROR;
    RECT r = LogicalRectToDevice(*dc, left, top, right, bottom);
    RegionBox box = RegionFromRects(&r, 1);
    if (dc->st.hasClip) {
        cairo_region_intersect(dc->st.clip.get(), box.get());
    } else {
        // Without a clip the box itself becomes the clip, as EffectiveClip cuts it to the surface
        // anyway. An empty box hides everything.
        dc->st.clip = box;
        dc->st.hasClip = true;
    }
    dc->InvalidateClip();
    return ClipResult(*dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
    auto dc = LookupDc(hdc);
    if (!dc) return ERROR;
    RECT r = LogicalRectToDevice(*dc, left, top, right, bottom);
    RegionBox box = RegionFromRects(&r, 1);
    if (!dc->st.hasClip) {
        // Subtraction needs something to subtract from, so "no clip" first becomes the whole
        // device extent as it is at this moment.
        dc->st.clip = RegionBox(DeviceBounds(*dc));
        dc->st.hasClip = true;
    }
    cairo_region_subtract(dc->st.clip.get(), box.get());
    dc->InvalidateClip();
    return ClipResult(*dc);
}

int OffsetClipRgn(HDC hdc, int dx, int dy) {
    auto dc = LookupDc(hdc);
    if (!dc) return ERROR;
    // Without a clip region there is nothing to move, and the call just reports the current kind.
    if (dc->st.hasClip) cairo_region_translate(dc->st.clip.get(), dx, dy);
    dc->InvalidateClip();
    return ClipResult(*dc);
}

int GetClipBox(HDC hdc, LPRECT rect) {
    auto dc = LookupDc(hdc);
    if (!dc || !rect) return ERROR;
    const cairo_region_t* clip = dc->EffectiveClip();
    cairo_rectangle_int_t e;
    cairo_region_get_extents(clip, &e);
    // The effective clip is in surface pixels, and subtracting the full offset makes it logical.
    // With an offset of 107, columns 107 to 207 are returned as 0 to 100.
    POINT off = dc->Offset();
    if (cairo_region_is_empty(clip)) {
        *rect = {0, 0, 0, 0};
    } else {
        *rect = {e.x - off.x, e.y - off.y, e.x + e.width - off.x, e.y + e.height - off.y};
    }
    return RegionKind(clip);
}

int GetClipRgn(HDC hdc, HRGN region) {
    auto dc = LookupDc(hdc);
    auto rgn = LookupRegion(region);
    if (!dc || !rgn) return -1;
    if (!dc->st.hasClip) return 0;
    // Hands out the region the caller set, in device coordinates, not the effective clip. When
    // there is none, the caller's region is left unchanged.
    rgn->rgn = dc->st.clip;
    return 1;
}

BOOL PtVisible(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    POINT off = dc->Offset();
    return cairo_region_contains_point(dc->EffectiveClip(), x + off.x, y + off.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC hdc, const RECT* rect) {
    auto dc = LookupDc(hdc);
    if (!dc || !rect) return FALSE;
    POINT off = dc->Offset();
    cairo_rectangle_int_t r{rect->left + off.x, rect->top + off.y, rect->right - rect->left,
                            rect->bottom - rect->top};
    if (r.width <= 0 || r.height <= 0) return FALSE;
    // A partial overlap counts as visible; only a rectangle entirely outside is not.
    return cairo_region_contains_rectangle(dc->EffectiveClip(), &r) != CAIRO_REGION_OVERLAP_OUT;
}
