// GraphicsPath (lines, arcs as Bézier curves, closed figures) and Region, rasterised to GDI
// regions by pixel centres.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/gfx/gdiplus/gdiplus_internal.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"

namespace Gdiplus {

namespace {

// Records a path as a list of move, line, curve and close steps that Trace replays into a cairo
// context, shifted by an offset. The Add methods append to steps_ and share figureOpen_, which
// decides whether a new shape is joined to the open figure or starts its own. A Region holds one
// such path, or the infinite flag with the path emptied. It tests points against the path with
// cairo, and becomes a GDI region by filling a mask and turning its runs of set pixels into
// rectangles.
constexpr double kPi = 3.14159265358979323846;

// Regions beyond this many pixels are not rasterised (a window region is far smaller).
constexpr int64_t kMaxRegionPixels = int64_t{1} << 26;

}  // namespace

// With a figure open, the first point of the next shape becomes a line to it: AddLine(0,0,10,0)
// and then AddLine(10,5,0,5) record Move, Line, Line, Line, with a joining edge from (10,0) to
// (10,5).
void GraphicsPath::LineOrMoveTo(REAL x, REAL y) {
    steps_.push_back(Step{figureOpen_ ? Op::Line : Op::Move, {PointF(x, y)}});
    figureOpen_ = true;
}

Status GraphicsPath::AddLine(REAL x1, REAL y1, REAL x2, REAL y2) {
    LineOrMoveTo(x1, y1);
    steps_.push_back(Step{Op::Line, {PointF(x2, y2)}});
    return Ok;
}

Status GraphicsPath::AddLine(INT x1, INT y1, INT x2, INT y2) {
    return AddLine(static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                   static_cast<REAL>(y2));
}

// A single point is enough: it adds just the move or the joining line.
Status GraphicsPath::AddLines(const PointF* points, INT count) {
    if (!points || count < 1) return InvalidParameter;
    LineOrMoveTo(points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i) steps_.push_back(Step{Op::Line, {points[i]}});
    return Ok;
}

Status GraphicsPath::AddArc(REAL x, REAL y, REAL width, REAL height, REAL startAngle,
                            REAL sweepAngle) {
    // Written as negated comparisons so that NaN is refused too.
    if (!(width > 0) || !(height > 0)) return InvalidParameter;
    double rx = width / 2.0, ry = height / 2.0, cx = x + rx, cy = y + ry;
    double sweep = std::clamp(static_cast<double>(sweepAngle), -360.0, 360.0);
    // An angle names the point where a ray at that angle meets the ellipse; Bézier arcs want
    // the ellipse's parameter at that point.
    auto parameter = [&](double degrees) {
        // On an ellipse 200 wide and 100 high, 45 degrees gives atan2(100, 50), about 63.4
        // degrees, and that parameter lands on (44.7, 44.7) from the centre, which is on the 45
        // degree ray.
        double a = degrees * kPi / 180.0;
        return std::atan2(rx * std::sin(a), ry * std::cos(a));
    };
    double t0 = parameter(startAngle);
    // atan2 answers within half a turn either side of zero, so on a circle a start of 170 with a
    // sweep of 40 gives -150 here; the unwrapping below makes it 210.
    double t1 = parameter(startAngle + sweep);
    // A full turn ends at the angle where it began, so the two parameters would coincide and the
    // arc would vanish; the end is set one whole turn away instead.
    if (std::fabs(sweep) >= 360.0) {
        t1 = t0 + (sweep > 0 ? 2 * kPi : -2 * kPi);
    } else {
        // Unwrap so the arc runs the sweep's way, never a full extra turn.
        while (sweep > 0 && t1 < t0) t1 += 2 * kPi;
        while (sweep < 0 && t1 > t0) t1 -= 2 * kPi;
        if (sweep > 0 && t1 - t0 > 2 * kPi) t1 -= 2 * kPi;
        if (sweep < 0 && t0 - t1 > 2 * kPi) t1 += 2 * kPi;
    }
    auto point = [&](double t) {
        return PointF(static_cast<REAL>(cx + rx * std::cos(t)),
                      static_cast<REAL>(cy + ry * std::sin(t)));
    };
    LineOrMoveTo(point(t0).X, point(t0).Y);
    // One curve covers at most a quarter turn: 100 degrees takes two, 360 takes four, and the
    // small subtraction keeps rounding from adding a fifth. The minimum of one avoids a division
    // by zero when the sweep is zero.
    int segments = std::max(1, static_cast<int>(std::ceil(std::fabs(t1 - t0) / (kPi / 2) - 1e-9)));
    double step = (t1 - t0) / segments;
    // Handle length for an arc of this step on a unit circle, about 0.552 for a quarter turn. A
    // negative sweep makes it negative, which turns the handles round to match.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        double a = t0 + step * i, b = a + step;
        PointF p0 = point(a), p3 = point(b);
        // The handles lie on the ellipse's tangents: c1 forward from the start point, c2 back from
        // the end point, so neighbouring curves join smoothly.
        PointF c1(static_cast<REAL>(p0.X - k * rx * std::sin(a)),
                  static_cast<REAL>(p0.Y + k * ry * std::cos(a)));
        PointF c2(static_cast<REAL>(p3.X + k * rx * std::sin(b)),
                  static_cast<REAL>(p3.Y - k * ry * std::cos(b)));
        steps_.push_back(Step{Op::Curve, {c1, c2, p3}});
    }
    return Ok;
}

Status GraphicsPath::AddArc(INT x, INT y, INT width, INT height, REAL startAngle, REAL sweepAngle) {
    return AddArc(static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                  static_cast<REAL>(height), startAngle, sweepAngle);
}

Status GraphicsPath::AddRectangle(const RectF& r) {
    // Dropping the flag first makes the rectangle a figure of its own; one left open before it
    // stays unclosed.
    figureOpen_ = false;
    LineOrMoveTo(r.X, r.Y);
    steps_.push_back(Step{Op::Line, {PointF(r.X + r.Width, r.Y)}});
    steps_.push_back(Step{Op::Line, {PointF(r.X + r.Width, r.Y + r.Height)}});
    steps_.push_back(Step{Op::Line, {PointF(r.X, r.Y + r.Height)}});
    return CloseFigure();
}

Status GraphicsPath::AddRectangle(const Rect& r) {
    return AddRectangle(RectF(static_cast<REAL>(r.X), static_cast<REAL>(r.Y),
                              static_cast<REAL>(r.Width), static_cast<REAL>(r.Height)));
}

Status GraphicsPath::AddEllipse(REAL x, REAL y, REAL width, REAL height) {
    // Cleared before the size is checked, so a refused ellipse still ends the figure that was
    // open.
    figureOpen_ = false;
    Status status = AddArc(x, y, width, height, 0, 360);
    if (status != Ok) return status;
    return CloseFigure();
}

Status GraphicsPath::AddPolygon(const PointF* points, INT count) {
    // These checks cover those of AddLines, whose status can therefore be ignored below.
    if (!points || count < 3) return InvalidParameter;
    figureOpen_ = false;
    AddLines(points, count);
    return CloseFigure();
}

Status GraphicsPath::StartFigure() {
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::CloseFigure() {
    // Adds nothing when no figure is open, so repeated calls leave a single Close.
    if (figureOpen_) steps_.push_back(Step{Op::Close, {}});
    figureOpen_ = false;
    return Ok;
}

// Rebuilds the list with a Close before each Move that follows an unclosed figure, and one at the
// end if needed: Move, Line, Move, Line becomes Move, Line, Close, Move, Line, Close.
Status GraphicsPath::CloseAllFigures() {
    std::vector<Step> closed;
    bool open = false;
    for (const Step& s : steps_) {
        if (s.op == Op::Move && open) closed.push_back(Step{Op::Close, {}});
        closed.push_back(s);
        open = s.op != Op::Close;
    }
    if (open) closed.push_back(Step{Op::Close, {}});
    steps_ = std::move(closed);
    figureOpen_ = false;
    return Ok;
}

Status GraphicsPath::Reset() {
    steps_.clear();
    figureOpen_ = false;
    fillMode_ = FillModeAlternate;
    return Ok;
}

// A curve counts three points because its start belongs to the step before; an ellipse has 1 + 4 *
// 3 = 13.
INT GraphicsPath::GetPointCount() const {
    INT n = 0;
    for (const Step& s : steps_) n += s.op == Op::Curve ? 3 : s.op == Op::Close ? 0 : 1;
    return n;
}

// Curves are bounded by their control points, so the box can be larger than the drawn shape but
// never cuts it. With no points the minimum stays above the maximum, and the result is an empty
// rectangle.
Status GraphicsPath::GetBounds(RectF* bounds) const {
    if (!bounds) return InvalidParameter;
    double x0 = std::numeric_limits<double>::max(), y0 = x0;
    double x1 = std::numeric_limits<double>::lowest(), y1 = x1;
    for (const Step& s : steps_) {
        int n = s.op == Op::Curve ? 3 : s.op == Op::Close ? 0 : 1;
        for (int i = 0; i < n; ++i) {
            x0 = std::min<double>(x0, s.p[i].X), y0 = std::min<double>(y0, s.p[i].Y);
            x1 = std::max<double>(x1, s.p[i].X), y1 = std::max<double>(y1, s.p[i].Y);
        }
    }
    *bounds = x0 > x1 ? RectF()
                      : RectF(static_cast<REAL>(x0), static_cast<REAL>(y0),
                              static_cast<REAL>(x1 - x0), static_cast<REAL>(y1 - y0));
    return Ok;
}

// Appends to whatever path the context already has, and leaves the fill rule to the caller.
void GraphicsPath::Trace(cairo_t* cr, double dx, double dy) const {
    for (const Step& s : steps_) {
        switch (s.op) {
            case Op::Move:
                cairo_move_to(cr, s.p[0].X + dx, s.p[0].Y + dy);
                break;
            case Op::Line:
                cairo_line_to(cr, s.p[0].X + dx, s.p[0].Y + dy);
                break;
            case Op::Curve:
                cairo_curve_to(cr, s.p[0].X + dx, s.p[0].Y + dy, s.p[1].X + dx, s.p[1].Y + dy,
                               s.p[2].X + dx, s.p[2].Y + dy);
                break;
            case Op::Close:
                cairo_close_path(cr);
                break;
        }
    }
}

// ---- Region ---------------------------------------------------------------------------------

Region::Region() = default;

Region::Region(const RectF& rect) : infinite_(false) {
    path_.AddRectangle(rect);
}

Region::Region(const Rect& rect) : infinite_(false) {
    path_.AddRectangle(rect);
}

// A null path leaves the region finite and empty, with the error kept in status_.
Region::Region(const GraphicsPath* path) : infinite_(false) {
    if (path)
        path_ = *path;
    else
        status_ = InvalidParameter;
}

Status Region::MakeInfinite() {
    path_.Reset();
    infinite_ = true;
    return Ok;
}

Status Region::MakeEmpty() {
    path_.Reset();
    infinite_ = false;
    return Ok;
}

BOOL Region::IsInfinite(const Graphics*) const {
    return infinite_;
}

BOOL Region::IsVisible(INT x, INT y, const Graphics*) const {
    if (infinite_) return TRUE;
    // The one-pixel surface is enough because cairo_in_fill looks at the path alone, not at the
    // surface's size.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    path_.Trace(cr, 0, 0);
    cairo_set_fill_rule(cr, path_.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                   : CAIRO_FILL_RULE_EVEN_ODD);
    // Tests the pixel's centre, the same rule by which GetHRGN picks pixels.
    BOOL inside = cairo_in_fill(cr, x + 0.5, y + 0.5) ? TRUE : FALSE;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    return inside;
}

HRGN Region::GetHRGN(const Graphics*) const {
    // Null stands for an infinite region and, below, for one that is too large; an empty region
    // goes on to CreateRegionFromRects with no rectangles.
    if (infinite_) return nullptr;
    RectF bounds;
    path_.GetBounds(&bounds);
    std::vector<RECT> rects;
    // Rounds outwards to whole pixels: bounds from 0.5 to 10.2 give x0 = 0 and w = 11.
    int x0 = static_cast<int>(std::floor(bounds.X)), y0 = static_cast<int>(std::floor(bounds.Y));
    int w = static_cast<int>(std::ceil(bounds.X + bounds.Width)) - x0;
    int h = static_cast<int>(std::ceil(bounds.Y + bounds.Height)) - y0;
    if (w > 0 && h > 0) {
        // The product is taken in 64 bits, since two large int sides could overflow before the
        // limit is compared.
        if (int64_t{w} * h > kMaxRegionPixels || w > platform::gfx::kMaxPictureSide ||
            h > platform::gfx::kMaxPictureSide) {
            return nullptr;
        }
        cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
        cairo_t* cr = cairo_create(mask);
        // Without anti-aliasing cairo fills exactly the pixels whose centres are inside.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr, path_.GetFillMode() == FillModeWinding ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD);
        // Moves the path so that (x0, y0) falls on the mask's first pixel; flush adds the offset
        // back.
        path_.Trace(cr, -x0, -y0);
        cairo_fill(cr);
        cairo_destroy(cr);
        // Cairo must finish pending drawing before the pixels are read directly.
        cairo_surface_flush(mask);
        const unsigned char* data = cairo_image_surface_get_data(mask);
        int stride = cairo_image_surface_get_stride(mask);
        // Runs of each row; equal consecutive rows grow one band.
        std::vector<std::pair<int, int>> band, row;
        int bandTop = 0;
        // Writes the band's runs as rectangles from bandTop down to bottom, with right and bottom
        // exclusive.
        auto flush = [&](int bottom) {
            for (auto [a, b] : band)
                rects.push_back(RECT{x0 + a, y0 + bandTop, x0 + b, y0 + bottom});
        };
        for (int y = 0; y < h; ++y) {
            row.clear();
            // Rows are stride bytes apart, which can be more than w because cairo pads them.
            const unsigned char* line = data + static_cast<ptrdiff_t>(stride) * y;
            for (int x = 0; x < w;) {
                if (!line[x]) {
                    ++x;
                    continue;
                }
                int start = x;
                while (x < w && line[x]) ++x;
                row.emplace_back(start, x);
            }
            // With run 2-5 in rows 0 and 1 and run 0-5 in row 2, the change at y = 2 emits
            // (2,0,5,2). Blank rows make an empty band, which emits nothing.
            if (row != band) {
                flush(y);
                band = row;
                bandTop = y;
            }
        }
        // The last band meets no differing row, so it is written here.
        flush(h);
        cairo_surface_destroy(mask);
    }
    return platform::gfx::CreateRegionFromRects(rects);
}

}  // namespace Gdiplus
