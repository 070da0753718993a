// Regions: sets of disjoint rectangles. Curved and polygonal regions are rasterised into
// scan-line bands; a pixel belongs to a shape when its centre does (right and bottom edges
// excluded, as on Windows).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/gfx/gdi_objects_internal.h"
#include "platform/gfx/surface.h"

using namespace platform::gfx::detail;

namespace {

struct Pt {
    double x, y;
};
using Contour = std::vector<Pt>;

// Turns closed contours into a region by scan lines. Each pixel row is cut at its centre line, the
// crossings are sorted from left to right, and the stretches inside the shape become spans. With
// winding set, a point is inside when the edge directions around it do not sum to zero; otherwise
// when it lies behind an odd number of crossings. All contours are counted together, so one can
// cut a hole in another.
RegionBox Rasterize(const std::vector<Contour>& contours, bool winding) {
    struct Edge {
        double x0, y0, x1, y1;
        int dir;
    };
    std::vector<Edge> edges;
    double top = INFINITY, bottom = -INFINITY;
    for (const Contour& c : contours) {
        for (size_t i = 0; i < c.size(); ++i) {
            // The index wraps round, so the last point joins the first and callers need not repeat
            // it.
            Pt a = c[i], b = c[(i + 1) % c.size()];
            // A horizontal edge adds no crossing, and leaving it out keeps the divisor e.y1 - e.y0
            // below from being zero.
            if (a.y == b.y) continue;
            int dir = b.y > a.y ? 1 : -1;
            // Edges are stored pointing downwards, with dir remembering the original direction for
            // the winding sum.
            if (dir < 0) std::swap(a, b);
            edges.push_back({a.x, a.y, b.x, b.y, dir});
            top = std::min(top, a.y);
            bottom = std::max(bottom, b.y);
        }
    }
    std::vector<cairo_rectangle_int_t> rects;
    if (edges.empty()) return RegionBox(cairo_region_create());
    int y0 = static_cast<int>(std::floor(top)), y1 = static_cast<int>(std::ceil(bottom));
    std::vector<std::pair<double, int>> xs;
    std::vector<std::pair<int, int>> spans, previous;
    size_t bandStart = 0;  // first rect of the band `previous` produced
    for (int y = y0; y < y1; ++y) {
        double yc = y + 0.5;
        xs.clear();
        // The range test takes an edge's upper end and leaves out its lower end, so a vertex lying
        // exactly on a centre line, where one edge ends and the next begins, is counted once and
        // not twice.
        for (const Edge& e : edges)
            if (e.y0 <= yc && yc < e.y1) xs.push_back({e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir});
        std::sort(xs.begin(), xs.end());
        spans.clear();
        int count = 0;
        for (size_t i = 0; i + 1 < xs.size(); ++i) {
            // After crossing i, count describes the stretch up to crossing i + 1. The alternate
            // rule just flips it between 0 and 1.
            count = winding ? count + xs[i].second : count ^ 1;
            if (count == 0) continue;
            // Gives the first pixel whose centre is at or right of the crossing. Crossings at 1.5
            // and 3.5 give a = 1 and b = 3, so pixels 1 and 2 are covered; pixel 3, with its
            // centre on the right edge, is not.
            int a = static_cast<int>(std::ceil(xs[i].first - 0.5));
            int b = static_cast<int>(std::ceil(xs[i + 1].first - 0.5));
            if (b <= a) continue;
            // Spans that touch or overlap are joined, so rows that cover the same pixels have the
            // same span list and can share a band.
            if (!spans.empty() && spans.back().second >= a) spans.back().second = std::max(spans.back().second, b);
            else spans.push_back({a, b});
        }
        // A row equal to the one above makes that band's rectangles one pixel taller instead of
        // adding new ones. A plain 100 x 50 box thus ends as one rectangle, not fifty.
        if (!spans.empty() && spans == previous && y > y0) {
            for (size_t k = bandStart; k < rects.size(); ++k) rects[k].height++;
        } else {
            bandStart = rects.size();
            for (auto [a, b] : spans) rects.push_back({a, y, b - a, 1});
        }
        // An empty row is remembered as well, so a shape that resumes after a gap starts a new
        // band.
        previous.swap(spans);
    }
    return RegionBox(cairo_region_create_rectangles(rects.data(), static_cast<int>(rects.size())));
}

// The outline of a rounded rectangle over [l, r) x [t, b) with corner radii rx, ry.
Contour RoundRectContour(double l, double t, double r, double b, double rx, double ry) {
    // Radii are held to half the sides so that opposite corners cannot overlap. When both reach
    // that limit the outline is a full ellipse; when either is zero it is a plain rectangle.
    rx = std::min(rx, (r - l) / 2);
    ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) return {{l, t}, {r, t}, {r, b}, {l, b}};
    // Segments per quarter arc follow the larger radius, about one per pixel: radius 10 gives 10
    // segments, radius 2 is raised to 4, and anything above 90 stays at 90.
    int steps = std::clamp(static_cast<int>(std::ceil(std::max(rx, ry))), 4, 90);
    Contour c;
    const Pt centres[4] = {{r - rx, t + ry}, {r - rx, b - ry}, {l + rx, b - ry}, {l + rx, t + ry}};
    for (int q = 0; q < 4; ++q) {
        // Quarters start at -90, 0, 90 and 180 degrees. With y growing downwards this goes
        // clockwise from the top, matching the order of centres, and the gap between two arcs
        // becomes a straight side.
        double a0 = -M_PI / 2 + q * M_PI / 2;
        for (int i = 0; i <= steps; ++i) {
            double a = a0 + (M_PI / 2) * i / steps;
            c.push_back({centres[q].x + rx * std::cos(a), centres[q].y + ry * std::sin(a)});
        }
    }
    return c;
}

// Wraps a finished cairo region in a Region object and registers it, which yields the handle that
// LookupRegion resolves later.
HRGN NewRegion(RegionBox box) {
    auto r = std::make_shared<Region>();
    r->rgn = std::move(box);
    return static_cast<HRGN>(Register(std::move(r)));
}

}  // namespace

namespace platform::gfx {

// Lists the region's rectangles with exclusive right and bottom edges. An unknown handle and an
// empty region both give an empty list, so a caller that must tell them apart has to look the
// handle up itself.
std::vector<RECT> RegionRects(HRGN region) {
    std::vector<RECT> out;
    auto r = LookupRegion(region);
    if (!r) return out;
    int n = cairo_region_num_rectangles(r->rgn.get());
    out.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        cairo_rectangle_int_t rc;
        cairo_region_get_rectangle(r->rgn.get(), i, &rc);
        out.push_back({rc.x, rc.y, rc.x + rc.width, rc.y + rc.height});
    }
    return out;
}

HRGN CreateRegionFromRects(const std::vector<RECT>& rects) {
    return NewRegion(RegionFromRects(rects.data(), rects.size()));
}

}  // namespace platform::gfx

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    RECT r{left, top, right, bottom};
    return NewRegion(RegionFromRects(&r, 1));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// Width and height are the full axes of the corner ellipse, so 20 by 10 means radii of 10 and 5.
// Their sign is ignored, and swapped corners are put in order first.
HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return NewRegion(Rasterize({RoundRectContour(left, top, right, bottom, std::abs(width) / 2.0, std::abs(height) / 2.0)}, true));
}

// An ellipse is a rounded rectangle whose radii are half its sides. A box without width or height
// still yields a valid handle, to an empty region.
HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    return NewRegion(Rasterize({RoundRectContour(left, top, right, bottom, (right - left) / 2.0, (bottom - top) / 2.0)}, true));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
    return rect ? CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

// The points of all polygons lie one after another, with counts saying how many belong to each.
// They are rasterised as one shape: under ALTERNATE a square inside another leaves a hole, while
// under WINDING it does so only if it runs the opposite way round. Bad input returns null before
// anything is registered.
HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode) {
    if (!points || !counts || polygons <= 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
    std::vector<Contour> contours;
    const POINT* p = points;
    for (int k = 0; k < polygons; ++k) {
        // Two points are accepted although they enclose nothing: the edge there and the edge back
        // cross each row at the same place, so no span results.
        if (counts[k] < 2) return nullptr;
        Contour c;
        for (int i = 0; i < counts[k]; ++i) c.push_back({static_cast<double>(p[i].x), static_cast<double>(p[i].y)});
        contours.push_back(std::move(c));
        p += counts[k];
    }
    return NewRegion(Rasterize(contours, fillMode == WINDING));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode) {
    INT counts[1] = {count};
    return CreatePolyPolygonRgn(points, counts, 1, fillMode);
}

// Builds the result apart from dst and stores it last, so dst may be the same handle as a or b,
// and an error return leaves dst as it was. The return value tells the kind of region that
// resulted. For RGN_COPY, b is not looked at.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
    auto d = LookupRegion(dst);
    auto ra = LookupRegion(a);
    if (!d || !ra) return ERROR;
    RegionBox result = ra->rgn;
    if (mode != RGN_COPY) {
        auto rb = LookupRegion(b);
        if (!rb) return ERROR;
        switch (mode) {
        case RGN_AND: cairo_region_intersect(result.get(), rb->rgn.get()); break;
        case RGN_OR: cairo_region_union(result.get(), rb->rgn.get()); break;
        case RGN_XOR: cairo_region_xor(result.get(), rb->rgn.get()); break;
        case RGN_DIFF: cairo_region_subtract(result.get(), rb->rgn.get()); break;
        default: return ERROR;
        }
    }
    d->rgn = std::move(result);
    return RegionKind(d->rgn.get());
}

int OffsetRgn(HRGN region, int dx, int dy) {
    auto r = LookupRegion(region);
    if (!r) return ERROR;
    cairo_region_translate(r->rgn.get(), dx, dy);
    return RegionKind(r->rgn.get());
}

BOOL PtInRegion(HRGN region, int x, int y) {
    auto r = LookupRegion(region);
    return r && cairo_region_contains_point(r->rgn.get(), x, y) ? TRUE : FALSE;
}

// Corners may come in either order, and an empty rectangle touches nothing. Partial overlap is
// enough for TRUE.
BOOL RectInRegion(HRGN region, const RECT* rect) {
    auto r = LookupRegion(region);
    if (!r || !rect) return FALSE;
    cairo_rectangle_int_t rc{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom),
                             std::abs(rect->right - rect->left), std::abs(rect->bottom - rect->top)};
    if (rc.width == 0 || rc.height == 0) return FALSE;
    return cairo_region_contains_rectangle(r->rgn.get(), &rc) != CAIRO_REGION_OVERLAP_OUT;
}

// Returns the kind of region as well as its bounds; an empty region gives an all-zero box and
// NULLREGION, which differs from the ERROR for a bad handle or null box.
int GetRgnBox(HRGN region, LPRECT box) {
    auto r = LookupRegion(region);
    if (!r || !box) return ERROR;
    if (cairo_region_is_empty(r->rgn.get())) {
        *box = {0, 0, 0, 0};
        return NULLREGION;
    }
    cairo_rectangle_int_t e;
    cairo_region_get_extents(r->rgn.get(), &e);
    *box = {e.x, e.y, e.x + e.width, e.y + e.height};
    return RegionKind(r->rgn.get());
}

BOOL EqualRgn(HRGN a, HRGN b) {
    auto ra = LookupRegion(a);
    auto rb = LookupRegion(b);
    if (!ra || !rb) return ERROR;
    return cairo_region_equal(ra->rgn.get(), rb->rgn.get()) ? TRUE : FALSE;
}

// Replaces the shape behind an existing handle, so the handle stays valid for whoever holds it.
BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    auto r = LookupRegion(region);
    if (!r) return FALSE;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    RECT rc{left, top, right, bottom};
    r->rgn = RegionFromRects(&rc, 1);
    return TRUE;
}

// Called with null data it returns the number of bytes needed, one header plus a RECT for each
// rectangle. With a buffer it fills in both and returns the same number, or returns 0 and writes
// nothing when the buffer is too small.
DWORD GetRegionData(HRGN region, DWORD size, LPRGNDATA data) {
    auto r = LookupRegion(region);
    if (!r) return 0;
    std::vector<RECT> rects = platform::gfx::RegionRects(region);
    DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
    if (!data) return need;
    if (size < need) return 0;
    data->rdh.dwSize = sizeof(RGNDATAHEADER);
    data->rdh.iType = RDH_RECTANGLES;
    data->rdh.nCount = static_cast<DWORD>(rects.size());
    data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
    GetRgnBox(region, &data->rdh.rcBound);
    std::memcpy(reinterpret_cast<char*>(data) + sizeof(RGNDATAHEADER), rects.data(), rects.size() * sizeof(RECT));
    return need;
}

// Rebuilds a region from the layout GetRegionData writes, optionally scaled and moved.
HRGN ExtCreateRegion(const XFORM* xform, DWORD size, const RGNDATA* data) {
    if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.iType != RDH_RECTANGLES ||
        data->rdh.dwSize < sizeof(RGNDATAHEADER))
        return nullptr;
    size_t count = data->rdh.nCount;
    if (count > (size - data->rdh.dwSize) / sizeof(RECT)) return nullptr;
    std::vector<RECT> rects(count);
    // The rectangles are read from where the header says it ends, so a header longer than
    // RGNDATAHEADER is skipped correctly.
    std::memcpy(rects.data(), reinterpret_cast<const char*>(data) + data->rdh.dwSize, count * sizeof(RECT));
    if (xform) {
        // Scaling and translation only; rotation and shear have no rectangle form.
        if (xform->eM12 != 0 || xform->eM21 != 0) return nullptr;
        for (RECT& rc : rects) {
            // Each coordinate is rounded on its own, so two rectangles that share an edge still
            // share it after scaling.
            auto tx = [&](LONG v) { return static_cast<LONG>(std::lround(v * xform->eM11 + xform->eDx)); };
            auto ty = [&](LONG v) { return static_cast<LONG>(std::lround(v * xform->eM22 + xform->eDy)); };
            RECT t{tx(rc.left), ty(rc.top), tx(rc.right), ty(rc.bottom)};
            // A negative scale swaps the sides: with eM11 = -1 and eDx = 10, left 2 and right 5
            // become 8 and 5, and are put back in order as 5 and 8.
            rc = {std::min(t.left, t.right), std::min(t.top, t.bottom), std::max(t.left, t.right), std::max(t.top, t.bottom)};
        }
    }
    return platform::gfx::CreateRegionFromRects(rects);
}

// ---- drawing regions --------------------------------------------------------------------------

namespace {
// Shared by the filling, painting and framing calls. The region's extents go to the DrawScope as
// the bounds of the drawing, and its rectangles are gathered into one path that is filled once.
BOOL FillRegionWith(HDC hdc, const cairo_region_t* rgn, const Brush* brush) {
    auto dc = LookupDc(hdc);
    if (!dc || !rgn || !brush) return FALSE;
    cairo_rectangle_int_t e;
    cairo_region_get_extents(rgn, &e);
    RECT bounds{e.x, e.y, e.x + e.width, e.y + e.height};
    DrawScope scope(*dc, true, &bounds);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    // A brush that provides no source paints nothing, and that counts as success.
    if (!SetSourceBrush(*dc, cr, brush)) return TRUE;
    for (int i = 0, n = cairo_region_num_rectangles(rgn); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(rgn, i, &r);
        cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // The brush replaces what is there, alpha included, instead of being blended over it.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    return TRUE;
}
}  // namespace

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) {
    auto r = LookupRegion(region);
    auto b = ResolveBrush(brush);
    return r && b ? FillRegionWith(dc, r->rgn.get(), b.get()) : FALSE;
}

// Fills with the brush currently selected in the device context; FillRgn takes one from the
// caller.
BOOL PaintRgn(HDC hdc, HRGN region) {
    auto dc = LookupDc(hdc);
    auto r = LookupRegion(region);
    return dc && r ? FillRegionWith(hdc, r->rgn.get(), dc->st.brush.get()) : FALSE;
}

BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int w, int h) {
    auto r = LookupRegion(region);
    auto b = ResolveBrush(brush);
    if (!r || !b || w <= 0 || h <= 0) return FALSE;
    // The frame is the region less the region shrunk by w and h.
    RegionBox inner = r->rgn;
    // A pixel stays in inner only if the pixels w to its left and right and h above and below it
    // are in the region too. For a 10 x 10 box with w = 2 and h = 1, inner spans x 2 to 8 and y 1
    // to 9, leaving sides 2 wide and a top and bottom 1 high.
    const int shifts[4][2] = {{w, 0}, {-w, 0}, {0, h}, {0, -h}};
    for (auto& s : shifts) {
        RegionBox moved = r->rgn;
        cairo_region_translate(moved.get(), s[0], s[1]);
        cairo_region_intersect(inner.get(), moved.get());
    }
    RegionBox frame = r->rgn;
    cairo_region_subtract(frame.get(), inner.get());
    return FillRegionWith(dc, frame.get(), b.get());
}

BOOL InvertRgn(HDC dc, HRGN region) {
    std::vector<RECT> rects = platform::gfx::RegionRects(region);
    // An empty list may mean an empty region, which succeeds with nothing to do, or a bad handle,
    // which has to fail.
    if (!LookupRegion(region)) return FALSE;
    // The rectangles do not overlap, which matters here: a pixel inverted twice would be back at
    // its old colour.
    for (const RECT& rc : rects)
        if (!PatBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, DSTINVERT)) return FALSE;
    return TRUE;
}
