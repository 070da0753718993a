// Graphics: shapes and pictures drawn through a DC's cairo context or onto an image.
#include <algorithm>
#include <cmath>

#include "platform/gfx/gdi.h"
#include "platform/gfx/gdiplus/gdiplus_internal.h"
#include "platform/gfx/pictures/argb_pixels.h"
#include "platform/gfx/surface.h"

namespace Gdiplus {

namespace {

// Cairo takes straight, not premultiplied, components from 0 to 1 and does the premultiplying
// itself, so the bytes are only divided by 255: an alpha of 128 becomes about 0.502.
void SetSourceColor(cairo_t* cr, const Color& c) {
    cairo_set_source_rgba(cr, c.GetR() / 255.0, c.GetG() / 255.0, c.GetB() / 255.0,
                          c.GetA() / 255.0);
}

// True when entry [3][3], the factor from old to new alpha, is the only one that may differ from
// the identity. The test is exact and also covers row 4 (the constants added) and column 4.
// DrawImage uses the answer to fade a picture while painting instead of recomputing its pixels.
bool IsIdentityExceptAlpha(const ColorMatrix& m) {
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) {
            if (i == 3 && j == 3) continue;
            if (m.m[i][j] != (i == j ? 1.0f : 0.0f)) return false;
        }
    }
    return true;
}

// Clamping comes before the conversion, so a matrix that overshoots saturates instead of wrapping:
// 1.2 gives 255, -0.1 gives 0, and 0.5 gives 127.5, which rounds to 128.
uint8_t Channel(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return static_cast<uint8_t>(std::lround(v * 255));
}

// The pixels of `area` of `source` through a colour matrix, in a new surface.
platform::gfx::SurfacePtr Transformed(cairo_surface_t* source, const cairo_rectangle_int_t& area,
                                      const ColorMatrix& m) {
    // The area must lie inside the source, because the loops below index its rows without a bounds
    // test; DrawImage clamps it first.
    platform::gfx::SurfacePtr out = platform::gfx::NewImageSurface(area.width, area.height);
    if (!out) return nullptr;
    // Drawing that cairo still has pending must reach memory before the pixels are read directly.
    cairo_surface_flush(source);
    unsigned char* from = cairo_image_surface_get_data(source);
    int fromStride = cairo_image_surface_get_stride(source);
    unsigned char* to = cairo_image_surface_get_data(out.get());
    int toStride = cairo_image_surface_get_stride(out.get());
    for (int y = 0; y < area.height; ++y) {
        // Pixel (area.x + x, area.y + y) of the source lands at (x, y) of the result, so the
        // result's origin is the corner of the area, not of the picture.
        const uint32_t* src = platform::gfx::SurfaceRow(from, fromStride, area.y + y) + area.x;
        uint32_t* dst = platform::gfx::SurfaceRow(to, toStride, y);
        for (int x = 0; x < area.width; ++x) {
            // The matrix is defined on straight colour, so each pixel is unpremultiplied first and
            // premultiplied again when stored. Applied to premultiplied values, an added constant
            // would be wrong for translucent pixels.
            uint32_t argb = platform::gfx::StraightPixel(src[x]);
            // A row vector in the order red, green, blue, alpha, 1. The trailing 1 makes row 4 an
            // offset: with m[4][0] at 0.2 and the rest identity, a black opaque pixel gets a red
            // of 0.2, stored as 51.
            double in[5] = {(argb >> 16 & 0xFF) / 255.0, (argb >> 8 & 0xFF) / 255.0,
                            (argb & 0xFF) / 255.0, (argb >> 24) / 255.0, 1.0};
            double o[4];
            for (int j = 0; j < 4; ++j) {
                o[j] = 0;
                for (int i = 0; i < 5; ++i) o[j] += in[i] * m.m[i][j];
            }
            dst[x] = platform::gfx::PremultipliedPixel(Channel(o[3]), Channel(o[0]), Channel(o[1]),
                                                       Channel(o[2]));
        }
    }
    // Cairo has to be told that memory was written behind its back before the surface is used as a
    // source.
    cairo_surface_mark_dirty(out.get());
    return out;
}

// Chooses the cairo filter for scaled or unaligned pictures. Bilinear and every mode without a
// case of its own take the bilinear filter.
cairo_filter_t FilterFor(InterpolationMode mode) {
    switch (mode) {
        case InterpolationModeNearestNeighbor:
            return CAIRO_FILTER_NEAREST;
        case InterpolationModeHighQuality:
        case InterpolationModeBicubic:
        case InterpolationModeHighQualityBilinear:
        case InterpolationModeHighQualityBicubic:
            return CAIRO_FILTER_GOOD;
        default:
            return CAIRO_FILTER_BILINEAR;
    }
}

}  // namespace

void Graphics::ContextRelease::operator()(cairo_t* cr) const { cairo_destroy(cr); }

// The DC's context is not kept here; Context() asks for it again on each use. A DC without one is
// recorded as InvalidParameter in the status, since a constructor cannot return it.
Graphics::Graphics(HDC hdc) : hdc_(hdc) {
    if (!platform::gfx::DCContext(hdc)) SetStatus(InvalidParameter);
}

// Draws straight into the image's own pixels. The cairo context holds a reference to the surface,
// so the pixels outlive the image if need be, and Image::TakeBitmap refuses to hand them over
// while this object exists.
Graphics::Graphics(Image* image) {
    if (!image || !image->surface_) {
        SetStatus(InvalidParameter);
        return;
    }
    own_.reset(cairo_create(image->surface_.get()));
    // On failure cairo_create returns a context in an error state rather than null, so the status
    // is what must be tested. Dropping it keeps Context() from handing out a dead context.
    if (cairo_status(own_.get()) != CAIRO_STATUS_SUCCESS) {
        own_.reset();
        SetStatus(OutOfMemory);
    }
}

// Drawing through a DC ends with a GDI flush.
Graphics::~Graphics() {
    if (hdc_) GdiFlush();
}

// A context made for an image takes precedence; otherwise the DC is asked for its current one.
cairo_t* Graphics::Context() const {
    return own_ ? own_.get() : platform::gfx::DCContext(hdc_);
}

// Null when drawing onto an image, which has no DC. Otherwise the caller gets the very DC this
// object draws through, so ReleaseHDC has nothing to undo.
HDC Graphics::GetHDC() {
    return own_ ? nullptr : hdc_;
}
VOID Graphics::ReleaseHDC(HDC) {}

// Lines and shapes put pixel centres on whole coordinates unless the offset mode says half.
double Graphics::VectorOffset() const {
    // Cairo puts pixel centres at .5. With the 0.5 shift, a vertical line of width 1 at x = 10
    // spans 10 to 11 and fills column 10 exactly; without it the line spans 9.5 to 10.5 and
    // straddles two columns. Pictures do not use this offset.
    return pixelOffset_ == PixelOffsetModeHalf || pixelOffset_ == PixelOffsetModeHighQuality ? 0.0
                                                                                             : 0.5;
}

// A refused mode leaves the previous one in force. Shape turns the stored mode into a cairo
// antialias setting at each draw.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
    if (mode == SmoothingModeInvalid) return SetStatus(InvalidParameter);
    smoothing_ = mode;
    return Ok;
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
    // The range test relies on the hints being consecutive enum values from the first to the last
    // named here.
    if (hint < TextRenderingHintSystemDefault || hint > TextRenderingHintClearTypeGridFit) {
        return SetStatus(InvalidParameter);
    }
    textHint_ = hint;
    return Ok;
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
    if (mode == InterpolationModeInvalid) return SetStatus(InvalidParameter);
    // Aliases are resolved on the way in: Default and LowQuality are stored as Bilinear,
    // HighQuality as HighQualityBicubic. What is kept can therefore differ from what the caller
    // passed.
    interpolation_ = mode == InterpolationModeDefault || mode == InterpolationModeLowQuality
                         ? InterpolationModeBilinear
                     : mode == InterpolationModeHighQuality ? InterpolationModeHighQualityBicubic
                                                            : mode;
    return Ok;
}

Status Graphics::SetPixelOffsetMode(PixelOffsetMode mode) {
    if (mode == PixelOffsetModeInvalid) return SetStatus(InvalidParameter);
    // Shapes pick this up through VectorOffset at their next draw; what is already drawn does not
    // move.
    pixelOffset_ = mode;
    return Ok;
}

Status Graphics::SetCompositingMode(CompositingMode mode) {
    compositing_ = mode;
    return Ok;
}

Status Graphics::Clear(const Color& color) {
    Scope scope(*this);
    cairo_t* cr = scope.get();
    if (!cr) return SetStatus(InvalidParameter);
    // SOURCE replaces the pixels, alpha included. With the usual blending, clearing to a
    // transparent colour would leave the old picture in place.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(cr, color);
    cairo_paint(cr);
    return Ok;
}

// ---- pictures -------------------------------------------------------------------------------

Status Graphics::DrawImage(Image* image, const RectF& dest, REAL srcx, REAL srcy, REAL srcwidth,
                           REAL srcheight, Unit, const ImageAttributes* attributes, DrawImageAbort,
                           VOID*) {
    // An empty or negative source rectangle is an error, whereas an empty destination below counts
    // as success with nothing to draw.
    if (!image || !image->surface_ || srcwidth <= 0 || srcheight <= 0) {
        return SetStatus(InvalidParameter);
    }
    // This also keeps zero out of the cairo_scale call below: a scale of zero cannot be inverted
    // and would put the context in an error state.
    if (dest.Width == 0 || dest.Height == 0) return Ok;
    Scope scope(*this);
    cairo_t* cr = scope.get();
    if (!cr) return SetStatus(InvalidParameter);

    cairo_surface_t* picture = image->surface_.get();
    int imageW = static_cast<int>(image->GetWidth()), imageH = static_cast<int>(image->GetHeight());
    // Only the source rectangle's own pixels are sampled: edges pad instead of bleeding in
    // their neighbours.
    int x0 = std::clamp(static_cast<int>(std::floor(srcx)), 0, imageW);
    int y0 = std::clamp(static_cast<int>(std::floor(srcy)), 0, imageH);
    // Starts are rounded down and ends up, so partly covered pixels are included: srcx 2.5 with
    // srcwidth 3 gives x0 = 2 and x1 = 6, four columns. The clamp then cuts off what lies outside
    // the picture.
    int x1 = std::clamp(static_cast<int>(std::ceil(srcx + srcwidth)), 0, imageW);
    int y1 = std::clamp(static_cast<int>(std::ceil(srcy + srcheight)), 0, imageH);
    // A source rectangle wholly outside the picture draws nothing and is not an error.
    if (x1 <= x0 || y1 <= y0) return Ok;
    cairo_rectangle_int_t area{x0, y0, x1 - x0, y1 - y0};

    double opacity = 1.0;
    platform::gfx::SurfacePtr source;
    if (attributes && attributes->hasMatrix_) {
        // A matrix that only fades is applied while painting, which saves a pixel copy. A factor
        // above 1 must take the other way, because cairo cannot paint with more than full opacity:
        // at 1.5, an alpha of 0.4 has to become 0.6.
        if (IsIdentityExceptAlpha(attributes->matrix_) && attributes->matrix_.m[3][3] <= 1.0f) {
            opacity = attributes->matrix_.m[3][3];
            // At zero or below every pixel would be fully transparent, so the destination is left
            // alone.
            if (opacity <= 0) return Ok;
        } else {
            source = Transformed(picture, area, attributes->matrix_);
            if (!source) return SetStatus(OutOfMemory);
        }
    }
    if (!source) {
        // A view onto the picture's pixels, not a copy. Its bounds are those of the area, so the
        // padding set below repeats the area's edge pixels. Its origin is the area's corner, as in
        // the surface made by Transformed, so the code below can treat both alike.
        source.reset(
            cairo_surface_create_for_rectangle(picture, area.x, area.y, area.width, area.height));
    }

    // The clip is set while the coordinates are still those of the destination, before the scaling
    // below. It is needed because a padded pattern has no end and cairo_paint would cover
    // everything. A negative width also works: the rectangle then extends left of dest.X and the
    // negative scale mirrors the picture into it.
    cairo_rectangle(cr, dest.X, dest.Y, dest.Width, dest.Height);
    cairo_clip(cr);
    cairo_translate(cr, dest.X, dest.Y);
    cairo_scale(cr, dest.Width / srcwidth, dest.Height / srcheight);
    // Makes up for rounding the area outward. With srcx 2.5 and x0 = 2 the surface starts at -0.5,
    // half a source pixel before the destination's edge, and the clip cuts that half off. It
    // follows the scale because the shift is in source pixels.
    cairo_translate(cr, x0 - srcx, y0 - srcy);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    // The pattern belongs to the context and must not be destroyed here. Filter and extend are set
    // on it after cairo_set_source_surface, which installs a new pattern each time.
    cairo_pattern_t* pattern = cairo_get_source(cr);
    // With equal sizes and whole coordinates on both sides each source pixel meets one destination
    // pixel, so nearest copies it unchanged, whatever the interpolation mode. A dest.X of 10.5
    // fails the test and is filtered.
    bool oneToOne = dest.Width == srcwidth && dest.Height == srcheight &&
                    dest.X == std::floor(dest.X) && dest.Y == std::floor(dest.Y) &&
                    srcx == std::floor(srcx) && srcy == std::floor(srcy);
    cairo_pattern_set_filter(pattern, oneToOne ? CAIRO_FILTER_NEAREST : FilterFor(interpolation_));
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    if (opacity < 1.0)
        cairo_paint_with_alpha(cr, opacity);
    else
        cairo_paint(cr);
    return Ok;
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcx, INT srcy, INT srcwidth,
                           INT srcheight, Unit unit, const ImageAttributes* attributes,
                           DrawImageAbort callback, VOID* data) {
    // The other DrawImage overloads all end in the RectF version above, which makes the checks.
    // Whole numbers survive the conversion to REAL exactly up to 16777216.
    return DrawImage(image,
                     RectF(static_cast<REAL>(dest.X), static_cast<REAL>(dest.Y),
                           static_cast<REAL>(dest.Width), static_cast<REAL>(dest.Height)),
                     static_cast<REAL>(srcx), static_cast<REAL>(srcy), static_cast<REAL>(srcwidth),
                     static_cast<REAL>(srcheight), unit, attributes, callback, data);
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
    // Null must be caught here because the image's size is read before the main overload can check
    // it. An image without pixels reports 0 by 0 and is refused there.
    if (!image) return SetStatus(InvalidParameter);
    return DrawImage(image, RectF(x, y, width, height), 0.0f, 0.0f,
                     static_cast<REAL>(image->GetWidth()), static_cast<REAL>(image->GetHeight()),
                     UnitPixel);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                     static_cast<REAL>(height));
}

Status Graphics::DrawImage(Image* image, const RectF& rect) {
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

Status Graphics::DrawImage(Image* image, const Rect& rect) {
    return DrawImage(image, rect.X, rect.Y, rect.Width, rect.Height);
}

// Pictures are drawn at their pixel size (no resolution scaling).
Status Graphics::DrawImage(Image* image, REAL x, REAL y) {
    if (!image) return SetStatus(InvalidParameter);
    return DrawImage(image, x, y, static_cast<REAL>(image->GetWidth()),
                     static_cast<REAL>(image->GetHeight()));
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    return DrawImage(image, static_cast<REAL>(x), static_cast<REAL>(y));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT srcx, INT srcy, INT srcwidth,
                           INT srcheight, Unit unit) {
    // The destination takes the size of the source rectangle, so nothing is scaled and the whole
    // coordinates lead to the exact, unfiltered copy.
    return DrawImage(image, Rect(x, y, srcwidth, srcheight), srcx, srcy, srcwidth, srcheight, unit);
}

// ---- shapes ---------------------------------------------------------------------------------

Status Graphics::Shape(const Brush* brush, const Pen* pen,
                       const std::function<void(cairo_t*)>& trace, FillMode fill) {
    // Every fill and outline below comes through here with either a brush or a pen, the other
    // being null. If both were given, the brush would win and no outline would be drawn.
    if (!brush && !pen) return SetStatus(InvalidParameter);
    Scope scope(*this);
    cairo_t* cr = scope.get();
    if (!cr) return SetStatus(InvalidParameter);
    // Only these three modes smooth edges; with any other, each pixel is either painted or left
    // alone.
    bool smooth = smoothing_ == SmoothingModeAntiAlias || smoothing_ == SmoothingModeAntiAlias8x8 ||
                  smoothing_ == SmoothingModeHighQuality;
    cairo_set_antialias(cr, smooth ? CAIRO_ANTIALIAS_GOOD : CAIRO_ANTIALIAS_NONE);
    double offset = VectorOffset();
    // The shift must precede the trace: cairo fixes path points with the transformation in force
    // when they are added.
    cairo_translate(cr, offset, offset);
    // The callback only lays down the path and runs before this method returns, which is why
    // callers may capture their arguments and local arrays by reference.
    trace(cr);
    if (brush) {
        // The rule matters where a path overlaps itself: a five-pointed star drawn in one stroke
        // has a filled centre with winding and a hole with even-odd.
        cairo_set_fill_rule(
            cr, fill == FillModeWinding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        brush->Apply(cr);
        cairo_fill(cr);
    } else {
        SetSourceColor(cr, pen->color_);
        // Thinner pens still draw one device pixel, as GDI+ draws them.
        cairo_set_line_width(cr, std::max(1.0, static_cast<double>(pen->width_)));
        // Butt caps add no length: a line from 0 to 10 is 10 long, however wide the pen.
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
        // Every join other than round and bevel is drawn as a miter.
        cairo_set_line_join(cr, pen->join_ == LineJoinRound   ? CAIRO_LINE_JOIN_ROUND
                                : pen->join_ == LineJoinBevel ? CAIRO_LINE_JOIN_BEVEL
                                                              : CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
    }
    return Ok;
}

namespace {

// Also turns away negative counts. With a minimum of at least 1 it guarantees the points[0] that
// TracePoints reads without a test.
template <class P>
bool ValidPoints(const P* points, INT count, INT minimum) {
    return points && count >= minimum;
}

template <class P>
void TracePoints(cairo_t* cr, const P* points, INT count, bool close) {
    cairo_move_to(cr, points[0].X, points[0].Y);
    for (INT i = 1; i < count; ++i) cairo_line_to(cr, points[i].X, points[i].Y);
    // Closing is more than a line back to the start: the stroke gets a proper join there instead
    // of two loose ends.
    if (close) cairo_close_path(cr);
}

void TraceEllipse(cairo_t* cr, double x, double y, double w, double h) {
    // A flat ellipse leaves the path empty, so nothing is drawn and the call still succeeds. Going
    // on would scale by zero and break the context.
    if (w == 0 || h == 0) return;
    // The scale must be gone before Shape strokes, or it would stretch the pen too: for a 100 by
    // 20 ellipse, 50 times across and 10 times down. The path survives cairo_restore because it is
    // not part of the saved state.
    cairo_save(cr);
    cairo_translate(cr, x + w / 2, y + h / 2);
    // A unit circle becomes the ellipse: x = 10 and w = 20 put the centre at 20 with a horizontal
    // radius of 10.
    cairo_scale(cr, w / 2, h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr);
    cairo_restore(cr);
}

}  // namespace

Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    if (!brush) return SetStatus(InvalidParameter);
    return Shape(brush, nullptr, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); });
}
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillRectangle(brush, static_cast<REAL>(x), static_cast<REAL>(y),
                         static_cast<REAL>(width), static_cast<REAL>(height));
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
    return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::DrawRectangle(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!pen) return SetStatus(InvalidParameter);
    // The stroke is centred on the edges, so an outline reaches further than a fill. With the 0.5
    // offset and a pen of width 1, a rectangle at 0 of width 10 covers columns 0 to 10, eleven in
    // all.
    return Shape(nullptr, pen, [&](cairo_t* cr) { cairo_rectangle(cr, x, y, width, height); });
}
Status Graphics::DrawRectangle(const Pen* pen, INT x, INT y, INT width, INT height) {
    return DrawRectangle(pen, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                         static_cast<REAL>(height));
}
Status Graphics::DrawRectangle(const Pen* pen, const Rect& r) {
    return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::DrawRectangle(const Pen* pen, const RectF& r) {
    return DrawRectangle(pen, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::FillEllipse(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
    if (!brush) return SetStatus(InvalidParameter);
    return Shape(brush, nullptr, [&](cairo_t* cr) { TraceEllipse(cr, x, y, width, height); });
}
Status Graphics::FillEllipse(const Brush* brush, INT x, INT y, INT width, INT height) {
    return FillEllipse(brush, static_cast<REAL>(x), static_cast<REAL>(y), static_cast<REAL>(width),
                       static_cast<REAL>(height));
}
Status Graphics::FillEllipse(const Brush* brush, const RectF& r) {
    return FillEllipse(brush, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::DrawEllipse(const Pen* pen, REAL x, REAL y, REAL width, REAL height) {
    if (!pen) return SetStatus(InvalidParameter);
    return Shape(nullptr, pen, [&](cairo_t* cr) { TraceEllipse(cr, x, y, width, height); });
}
Status Graphics::DrawEllipse(const Pen* pen, const RectF& r) {
    return DrawEllipse(pen, r.X, r.Y, r.Width, r.Height);
}

Status Graphics::FillPolygon(const Brush* brush, const PointF* points, INT count, FillMode fill) {
    // One or two points are accepted though they enclose no area: the call succeeds and paints
    // nothing. The outline versions need two.
    if (!brush || !ValidPoints(points, count, 1)) return SetStatus(InvalidParameter);
    return Shape(
        brush, nullptr, [&](cairo_t* cr) { TracePoints(cr, points, count, true); }, fill);
}
Status Graphics::FillPolygon(const Brush* brush, const Point* points, INT count, FillMode fill) {
    if (!brush || !ValidPoints(points, count, 1)) return SetStatus(InvalidParameter);
    return Shape(
        brush, nullptr, [&](cairo_t* cr) { TracePoints(cr, points, count, true); }, fill);
}
Status Graphics::DrawPolygon(const Pen* pen, const PointF* points, INT count) {
    if (!pen || !ValidPoints(points, count, 2)) return SetStatus(InvalidParameter);
    return Shape(nullptr, pen, [&](cairo_t* cr) { TracePoints(cr, points, count, true); });
}
Status Graphics::DrawPolygon(const Pen* pen, const Point* points, INT count) {
    if (!pen || !ValidPoints(points, count, 2)) return SetStatus(InvalidParameter);
    return Shape(nullptr, pen, [&](cairo_t* cr) { TracePoints(cr, points, count, true); });
}
Status Graphics::DrawLines(const Pen* pen, const PointF* points, INT count) {
    if (!pen || !ValidPoints(points, count, 2)) return SetStatus(InvalidParameter);
    // The path stays open: n points give n - 1 segments, with no line from the last back to the
    // first.
    return Shape(nullptr, pen, [&](cairo_t* cr) { TracePoints(cr, points, count, false); });
}
Status Graphics::DrawLines(const Pen* pen, const Point* points, INT count) {
    if (!pen || !ValidPoints(points, count, 2)) return SetStatus(InvalidParameter);
    return Shape(nullptr, pen, [&](cairo_t* cr) { TracePoints(cr, points, count, false); });
}
Status Graphics::DrawLine(const Pen* pen, REAL x1, REAL y1, REAL x2, REAL y2) {
    PointF points[2] = {PointF(x1, y1), PointF(x2, y2)};
    // DrawLines checks the pen. The local array is enough because the path is traced before the
    // call returns.
    return DrawLines(pen, points, 2);
}
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
    return DrawLine(pen, static_cast<REAL>(x1), static_cast<REAL>(y1), static_cast<REAL>(x2),
                    static_cast<REAL>(y2));
}
Status Graphics::DrawLine(const Pen* pen, const PointF& a, const PointF& b) {
    return DrawLine(pen, a.X, a.Y, b.X, b.Y);
}
Status Graphics::DrawLine(const Pen* pen, const Point& a, const Point& b) {
    return DrawLine(pen, a.X, a.Y, b.X, b.Y);
}

Status Graphics::FillPath(const Brush* brush, const GraphicsPath* path) {
    if (!brush || !path) return SetStatus(InvalidParameter);
    // The fill mode comes from the path itself, not from the caller as it does for FillPolygon.
    return Shape(
        brush, nullptr, [&](cairo_t* cr) { path->Trace(cr, 0, 0); }, path->GetFillMode());
}
Status Graphics::DrawPath(const Pen* pen, const GraphicsPath* path) {
    if (!pen || !path) return SetStatus(InvalidParameter);
    return Shape(nullptr, pen, [&](cairo_t* cr) { path->Trace(cr, 0, 0); });
}

// ---- brushes and pens -----------------------------------------------------------------------

Status SolidBrush::GetColor(Color* color) const {
    if (!color) return InvalidParameter;
    *color = color_;
    return Ok;
}

Status SolidBrush::SetColor(const Color& color) {
    color_ = color;
    return Ok;
}

// Sets the source only; Shape has already laid down the path and does the filling afterwards.
void SolidBrush::Apply(cairo_t* cr) const {
    SetSourceColor(cr, color_);
}

Pen::Pen(const Brush* brush, REAL width) : width_(width) {
    // Only a solid brush passes on its colour. For null or another kind of brush the cast gives
    // null and the pen keeps its initial colour.
    if (auto* solid = dynamic_cast<const SolidBrush*>(brush)) solid->GetColor(&color_);
}

Status Pen::SetWidth(REAL width) {
    // Kept as given, even below 1; Shape raises it to 1 when stroking, so a pen of 0.25 draws like
    // one of width 1 but keeps its value.
    width_ = width;
    return Ok;
}

Status Pen::SetColor(const Color& color) {
    color_ = color;
    return Ok;
}

Status Pen::GetColor(Color* color) const {
    if (!color) return InvalidParameter;
    *color = color_;
    return Ok;
}

Status Pen::SetLineJoin(LineJoin join) {
    join_ = join;
    return Ok;
}

}  // namespace Gdiplus
