// Lines and filled shapes with the DC's pen and brush; GDI shapes are not anti-aliased.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gfx/gdi_objects_internal.h"

using namespace platform::gfx::detail;

namespace {

// Sets the pen as the stroke; false for a null pen.
bool SetPen(Dc& dc, cairo_t* cr) {
    const Pen* pen = dc.st.pen.get();
    if (!pen || pen->log.lopnStyle == PS_NULL) return false;
    SetSourceColor(cr, pen->dcPen ? dc.st.dcPenColor : pen->log.lopnColor);
    // PenWidth applies the same minimum of one pixel, and the two must agree: FillAndFrame insets
    // by that width and strokes with this one.
    int width = std::max<LONG>(1, pen->log.lopnWidth.x);
    cairo_set_line_width(cr, width);
    // A one-pixel line gets butt caps so that it stops exactly where Segment ends it; a round cap
    // would spill into the pixel left out.
    cairo_set_line_cap(cr, width > 1 ? CAIRO_LINE_CAP_ROUND : CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, width > 1 ? CAIRO_LINE_JOIN_ROUND : CAIRO_LINE_JOIN_MITER);
    static const double dash[] = {6, 2}, dot[] = {1, 1}, dashDot[] = {6, 2, 1, 2}, dashDotDot[] = {6, 2, 1, 2, 1, 2};
    switch (pen->log.lopnStyle) {
    case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
    case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
    case PS_DASHDOT: cairo_set_dash(cr, dashDot, 4, 0); break;
    case PS_DASHDOTDOT: cairo_set_dash(cr, dashDotDot, 6, 0); break;
    // Clears any dash left on the context, so PS_SOLID draws unbroken.
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
    }
    return true;
}

// Stroke width in pixels, where 0 means there is no outline at all.
int PenWidth(const Dc& dc) {
    const Pen* pen = dc.st.pen.get();
    if (!pen || pen->log.lopnStyle == PS_NULL) return 0;
    return std::max<LONG>(1, pen->log.lopnWidth.x);
}

// Lets callers give the corners in any order: (8, 8, 2, 2) becomes (2, 2, 8, 8).
void Normalize(int& l, int& t, int& r, int& b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
}

void RoundRectPath(cairo_t* cr, double x, double y, double w, double h, double rx, double ry) {
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    // A zero radius would scale the context by zero in `corner`, which puts cairo in an error
    // state.
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, x, y, w, h);
        return;
    }
    // Adds a quarter ellipse by scaling a unit circle. The restore undoes the scale but keeps the
    // path, so a later stroke has an even width.
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    cairo_new_sub_path(cr);
    // Clockwise from the top right; cairo_arc joins each arc to the one before with a straight
    // side, and closing the path adds the top.
    corner(x + w - rx, y + ry, -M_PI / 2);
    corner(x + w - rx, y + h - ry, 0);
    corner(x + rx, y + h - ry, M_PI / 2);
    corner(x + rx, y + ry, M_PI);
    cairo_close_path(cr);
}

// Fills with the brush and outlines with the pen a shape `path` draws inside (x, y, w, h); the
// outline runs through the centres of the edge pixels. Without a pen the fill loses its right
// and bottom pixel, as on Windows.
template <class Path>
BOOL FillAndFrame(HDC hdc, int l, int t, int r, int b, Path&& path) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    Normalize(l, t, r, b);
    RECT bounds{l, t, r, b};
    DrawScope scope(*dc, true, &bounds);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    int pw = PenWidth(*dc);
    // Without a pen (2, 2, 8, 8) fills 5 by 5 pixels, 2 to 6. With one it fills all 6 by 6, and
    // the outline drawn afterwards covers the edge.
    int shrink = pw == 0 ? 1 : 0;
    if (r - l - shrink > 0 && b - t - shrink > 0 && SetSourceBrush(*dc, cr, dc->st.brush.get())) {
        path(cr, l, t, r - l - shrink, b - t - shrink);
        cairo_fill(cr);
    }
    if (pw > 0 && SetPen(*dc, cr)) {
        // Insetting by half the pen keeps the outline inside the bounds: at width 1, (2, 2, 8, 8)
        // is stroked from 2.5 to 7.5 and inks pixels 2 and 7. A pen wider than the shape gives
        // size 0, not a negative one.
        double half = pw / 2.0;
        path(cr, l + half, t + half, std::max(0.0, r - l - pw * 1.0), std::max(0.0, b - t - pw * 1.0));
        cairo_stroke(cr);
    }
    return TRUE;
}

// One segment, without its end pixel.
void Segment(cairo_t* cr, POINT a, POINT b) {
    double dx = b.x - a.x, dy = b.y - a.y;
    double len = std::hypot(dx, dy);
    // Repeated points draw nothing, and the division below never sees zero.
    if (len == 0) return;
    double ux = dx / len * 0.5, uy = dy / len * 0.5;
    // Both ends move back half a pixel from the pixel centres: (1, 1) to (8, 1) runs from x 1.0 to
    // 8.0 and inks pixels 1 to 7.
    cairo_move_to(cr, a.x + 0.5 - ux, a.y + 0.5 - uy);
    cairo_line_to(cr, b.x + 0.5 - ux, b.y + 0.5 - uy);
}

}  // namespace

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT previous) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.curPos;
    dc->st.curPos = {x, y};
    return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    POINT from = dc->st.curPos;
    // The position moves even when the pen is null, so chained calls keep their place.
    dc->st.curPos = {x, y};
    DrawScope scope(*dc, true);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    if (SetPen(*dc, cr)) {
        Segment(cr, from, {x, y});
        cairo_stroke(cr);
    }
    return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
    auto dc = LookupDc(hdc);
    if (!dc || !points || count < 2) return FALSE;
    DrawScope scope(*dc, true);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    if (SetPen(*dc, cr)) {
        // Each segment starts on the pixel the one before left out. The current position is
        // neither used nor moved.
        for (int i = 1; i < count; ++i) Segment(cr, points[i - 1], points[i]);
        cairo_stroke(cr);
    }
    return TRUE;
}

BOOL PolyPolygon(HDC hdc, const POINT* points, const INT* counts, int polygons) {
    auto dc = LookupDc(hdc);
    if (!dc || !points || !counts || polygons <= 0) return FALSE;
    DrawScope scope(*dc, true);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    // Lays the packed points into one path: counts {3, 4} take points 0 to 2, then 3 to 6. The
    // shift is 0 for the fill and 0.5 for the stroke, which then runs through pixel centres.
    auto path = [&](double shift) {
        const POINT* p = points;
        for (int k = 0; k < polygons; ++k) {
            if (counts[k] < 2) return false;
            // Forgets the previous end point, so the first cairo_line_to acts as a move.
            cairo_new_sub_path(cr);
            for (int i = 0; i < counts[k]; ++i) cairo_line_to(cr, p[i].x + shift, p[i].y + shift);
            cairo_close_path(cr);
            p += counts[k];
        }
        return true;
    };
    // Sharing one path lets the rule decide overlaps: a square inside another is a hole under
    // even-odd, but under WINDING only if the two run in opposite directions.
    cairo_set_fill_rule(cr, dc->st.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    if (SetSourceBrush(*dc, cr, dc->st.brush.get())) {
        if (!path(0)) return FALSE;
        cairo_fill(cr);
    }
    if (SetPen(*dc, cr)) {
        if (!path(0.5)) return FALSE;
        cairo_stroke(cr);
    }
    return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
    INT counts[1] = {count};
    return PolyPolygon(hdc, points, counts, 1);
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
    return FillAndFrame(hdc, l, t, r, b, [](cairo_t* cr, double x, double y, double w, double h) {
        cairo_rectangle(cr, x, y, w, h);
    });
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int width, int height) {
    // Width and height are the full axes of the corner ellipse, so 10 gives a radius of 5.
    double rx = std::abs(width) / 2.0, ry = std::abs(height) / 2.0;
    return FillAndFrame(hdc, l, t, r, b, [rx, ry](cairo_t* cr, double x, double y, double w, double h) {
        RoundRectPath(cr, x, y, w, h, rx, ry);
    });
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
    return FillAndFrame(hdc, l, t, r, b, [](cairo_t* cr, double x, double y, double w, double h) {
        // Radii of half the sides make the arcs meet with no straight parts. They come from the w
        // and h passed in, because fill and stroke differ in size.
        RoundRectPath(cr, x, y, w, h, w / 2, h / 2);
    });
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
    auto dc = LookupDc(hdc);
    auto brush = ResolveBrush(hbrush);
    if (!dc || !rect || !brush) return 0;
    // An empty or inverted rectangle succeeds with nothing drawn; unlike in Rectangle, the sides
    // are not swapped.
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    DrawScope scope(*dc, true, rect);
    cairo_t* cr = scope.cr();
    if (!cr) return 0;
    if (SetSourceBrush(*dc, cr, brush.get())) {
        // Replaces the pixels, alpha included, instead of blending over them.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
        cairo_fill(cr);
    }
    return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH hbrush) {
    auto dc = LookupDc(hdc);
    auto brush = ResolveBrush(hbrush);
    if (!dc || !rect || !brush) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    DrawScope scope(*dc, true, rect);
    cairo_t* cr = scope.cr();
    if (!cr) return 0;
    if (SetSourceBrush(*dc, cr, brush.get())) {
        int w = rect->right - rect->left, h = rect->bottom - rect->top;
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_rectangle(cr, rect->left, rect->top, w, h);
        // Even-odd leaves out the inner rectangle: 5 by 4 less 3 by 2 paints a 14-pixel border.
        // With a side of 2 or less there is no inside to spare.
        if (w > 2 && h > 2) cairo_rectangle(cr, rect->left + 1, rect->top + 1, w - 2, h - 2);
        cairo_fill(cr);
    }
    return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
    if (!rect) return FALSE;
    return PatBlt(hdc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
    if (!rect || !LookupDc(hdc)) return FALSE;
    // A dotted frame drawn by inverting every other pixel, so drawing it twice removes it.
    auto invert = [&](int x, int y) {
        // The choice hangs on the coordinates alone, so a second call hits the same pixels: (2, 2)
        // is inverted, (3, 2) is not.
        if (((x + y) & 1) == 0) PatBlt(hdc, x, y, 1, 1, DSTINVERT);
    };
    for (int x = rect->left; x < rect->right; ++x) {
        invert(x, rect->top);
        // With a height of one both edges are the same row, and a second inversion would cancel
        // the first.
        if (rect->bottom - 1 > rect->top) invert(x, rect->bottom - 1);
    }
    // The corners were done with the rows above; inverting them again would undo them.
    for (int y = rect->top + 1; y < rect->bottom - 1; ++y) {
        invert(rect->left, y);
        if (rect->right - 1 > rect->left) invert(rect->right - 1, y);
    }
    return TRUE;
}
