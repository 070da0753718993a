// Blits: BitBlt, StretchBlt, PatBlt, AlphaBlend, TransparentBlt, and single pixels.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gfx/gdi_objects_internal.h"

using namespace platform::gfx::detail;

namespace {

// Bits of the operation byte that differ only in the source input lie two apart, so the code
// depends on the source if any such pair differs. For SRCCOPY, 0xCC against 0x33 leaves 0x33 under
// the mask; for PATCOPY, 0xF0 against 0x3C leaves zero.
bool UsesSource(DWORD rop) { return (((rop >> 2) ^ rop) & 0x00330000) != 0; }

// A surface over part of another's pixels (flushed first); `format` RGB24 ignores alpha.
SurfacePtr AliasRect(cairo_surface_t* s, int x, int y, int w, int h, cairo_format_t format) {
    cairo_surface_flush(s);
    int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s) + static_cast<ptrdiff_t>(y) * stride + x * 4;
    // The new surface borrows the pixels and owns only its header, so the surface it was cut from
    // must outlive it.
    return SurfacePtr(cairo_image_surface_create_for_data(data, format, w, h, stride));
}

// A private copy of part of a surface, for blits whose source is their destination.
SurfacePtr CopyRect(cairo_surface_t* s, int x, int y, int w, int h) {
    SurfacePtr copy = NewImageSurface(w, h);
    if (!copy) return nullptr;
    cairo_t* cr = cairo_create(copy.get());
    // SOURCE replaces the pixels, alpha included, instead of blending them.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, s, -x, -y);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
}

// Result of MapRects and input of SetMappedSource. Sizes are positive by then; mirroring survives
// only in the two flags.
struct Mapping {
    // Destination (logical) and the source rectangle inside the source surface.
    double x, y, cx, cy;
    int sx, sy, sw, sh;
    bool flipX, flipY;
};

// Normalises mirrored sizes and trims the source to its surface, trimming the destination in
// proportion. False when nothing is left.
bool MapRects(int x, int y, int cx, int cy, cairo_surface_t* src, int sx, int sy, int sw, int sh, Mapping& m) {
    // Must be read before the signs are removed below. Two negative sizes cancel out, so only one
    // negative size on an axis mirrors it.
    m.flipX = (cx < 0) != (sw < 0);
    m.flipY = (cy < 0) != (sh < 0);
    // A negative size extends to the left of or above the origin: x = 30 with cx = -20 becomes x =
    // 10 with cx = 20.
    if (cx < 0) { x += cx; cx = -cx; }
    if (cy < 0) { y += cy; cy = -cy; }
    if (sw < 0) { sx += sw; sw = -sw; }
    if (sh < 0) { sy += sh; sh = -sh; }
    // Also protects the divisions by sw and sh further down.
    if (cx == 0 || cy == 0 || sw == 0 || sh == 0) return false;
    int W = cairo_image_surface_get_width(src), H = cairo_image_surface_get_height(src);
    int ix0 = std::max(sx, 0), iy0 = std::max(sy, 0);
    int ix1 = std::min(sx + sw, W), iy1 = std::min(sy + sh, H);
    if (ix0 >= ix1 || iy0 >= iy1) return false;
    double kx = static_cast<double>(cx) / sw, ky = static_cast<double>(cy) / sh;
    // Finds where the surviving source edges fall in the destination. With cx = 20, sw = 10 and sx
    // = -2, the scale is 2, two source columns are lost, and the destination keeps 4 to 20 of its
    // width.
    double a0 = (ix0 - sx) * kx, a1 = (ix1 - sx) * kx;
    double b0 = (iy0 - sy) * ky, b1 = (iy1 - sy) * ky;
    // When mirrored, the trimmed part lies at the opposite side, so 4 to 20 of a width of 20
    // becomes 0 to 16.
    if (m.flipX) std::tie(a0, a1) = std::pair(cx - a1, cx - a0);
    if (m.flipY) std::tie(b0, b1) = std::pair(cy - b1, cy - b0);
    m.x = x + std::round(a0);
    // Edges are rounded, not the width, so position and size agree: edges 2.4 and 5.6 give 2 and
    // 6, a width of 4.
    m.cx = std::round(a1) - std::round(a0);
    m.y = y + std::round(b0);
    m.cy = std::round(b1) - std::round(b0);
    m.sx = ix0;
    m.sy = iy0;
    m.sw = ix1 - ix0;
    m.sh = iy1 - iy0;
    // A sliver of source can round to no destination pixels at all, which counts as nothing left.
    return m.cx > 0 && m.cy > 0;
}

// Sets `part` (the mapped source pixels) as the source over the destination rectangle.
void SetMappedSource(cairo_t* cr, cairo_surface_t* part, const Mapping& m, cairo_filter_t filter) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(part);
    bool scaled = m.cx != m.sw || m.cy != m.sh;
    // At one to one no filter is wanted, so pixels arrive unchanged.
    cairo_pattern_set_filter(p, scaled ? filter : CAIRO_FILTER_NEAREST);
    // When scaling, a filter may sample just outside the part. PAD repeats the edge pixels there,
    // where NONE would mix in transparency and fade the border.
    cairo_pattern_set_extend(p, scaled ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    double kx = m.sw / m.cx, ky = m.sh / m.cy;
    cairo_matrix_t mat;
    // A pattern matrix maps destination points to source points, hence source size over
    // destination size. With x = 10, cx = 20 and sw = 10, the factor is 0.5 and points 10 and 30
    // map to 0 and 10. Mirrored, the factor is -0.5 with offset 15, and they map to 10 and 0.
    cairo_matrix_init(&mat, m.flipX ? -kx : kx, 0, 0, m.flipY ? -ky : ky,
                      m.flipX ? (m.x + m.cx) * kx : -m.x * kx, m.flipY ? (m.y + m.cy) * ky : -m.y * ky);
    cairo_pattern_set_matrix(p, &mat);
    cairo_set_source(cr, p);
    // The context holds its own reference, so this one can be dropped.
    cairo_pattern_destroy(p);
}

cairo_filter_t FilterFor(const Dc& dc) {
    return dc.st.stretchMode == HALFTONE ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST;
}

// Evaluates a ternary raster operation on 32 bits at once. Each set bit i of code adds the pixels
// where pattern, source and destination match bits 2, 1 and 0 of i. SRCAND is 0x88, bits 3 and 7,
// which together give s & d whatever the pattern is.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) {
        if (!(code >> i & 1)) continue;
        r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    }
    return r;
}

// A raster operation other than a plain copy, pixel by pixel. `source` is aligned with the
// logical rectangle (x, y, w, h); results are opaque.
void RopPixels(Dc& dc, int x, int y, int w, int h, cairo_surface_t* source, DWORD rop) {
    cairo_surface_t* target = dc.Target();
    if (!target || w <= 0 || h <= 0) return;
    SurfacePtr pattern = NewImageSurface(w, h);
    if (!pattern) return;
    // The same test as UsesSource, for the pattern input, whose bits lie four apart. The brush is
    // painted only if the result depends on it.
    if (((rop >> 4) ^ rop) & 0x000F0000) {
        cairo_t* pc = cairo_create(pattern.get());
        // Pattern pixel (0, 0) stands for logical point (x, y), so the brush is drawn in logical
        // coordinates and keeps its alignment.
        cairo_translate(pc, -x, -y);
        if (SetSourceBrush(dc, pc, dc.st.brush.get())) cairo_paint(pc);
        cairo_destroy(pc);
    }
    cairo_surface_flush(pattern.get());
    if (source) cairo_surface_flush(source);
    // Pixels are read and written directly below, so pending cairo drawing must reach memory
    // first.
    cairo_surface_flush(target);
    POINT off = dc.Offset();
    // From here on the work is in target pixels: the DC offset is added once, and the clip region
    // is in the same space.
    cairo_rectangle_int_t area{x + off.x, y + off.y, w, h};
    RegionBox todo(area);
    cairo_region_intersect(todo.get(), dc.EffectiveClip());
    // The operation index is bits 16 to 23 of the rop.
    uint8_t code = static_cast<uint8_t>(rop >> 16);
    uint8_t* dst = cairo_image_surface_get_data(target);
    int dstStride = cairo_image_surface_get_stride(target);
    const uint8_t* pat = cairo_image_surface_get_data(pattern.get());
    int patStride = cairo_image_surface_get_stride(pattern.get());
    const uint8_t* src = source ? cairo_image_surface_get_data(source) : nullptr;
    int srcStride = source ? cairo_image_surface_get_stride(source) : 0;
    for (int i = 0, n = cairo_region_num_rectangles(todo.get()); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(todo.get(), i, &r);
        for (int yy = r.y; yy < r.y + r.height; ++yy) {
            auto* d = reinterpret_cast<uint32_t*>(dst + static_cast<ptrdiff_t>(yy) * dstStride);
            // The target is indexed by its own row, while pattern and source start at the
            // rectangle's corner. Clipping may begin partway in, so ly need not start at 0.
            int ly = yy - area.y;
            auto* p = reinterpret_cast<const uint32_t*>(pat + static_cast<ptrdiff_t>(ly) * patStride);
            auto* s = src ? reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(ly) * srcStride) : nullptr;
            for (int xx = r.x; xx < r.x + r.width; ++xx) {
                int lx = xx - area.x;
                // A missing source reads as zero. PatBlt passes none, but has already refused
                // codes that depend on it.
                d[xx] = Rop3(code, p[lx], s ? s[lx] : 0, d[xx]) | 0xFF000000u;
            }
        }
    }
    cairo_surface_mark_dirty(target);
}

}  // namespace

namespace platform::gfx::detail {

// Common path for StretchBlt and StretchDIBits. MapRects trims and normalises, then a plain copy
// is drawn by cairo, and any other operation is scaled into a temporary and combined by RopPixels.
// Syncing the source bitmap is left to the caller.
BOOL BlitFromSurface(Dc& dst, int x, int y, int cx, int cy, cairo_surface_t* src, int sx, int sy, int sw,
                     int sh, DWORD rop) {
    Mapping m;
    // A rectangle that misses the source entirely is a success with nothing drawn.
    if (!MapRects(x, y, cx, cy, src, sx, sy, sw, sh, m)) return TRUE;
    RECT bounds{static_cast<LONG>(m.x), static_cast<LONG>(m.y), static_cast<LONG>(m.x + m.cx),
                static_cast<LONG>(m.y + m.cy)};
    DrawScope scope(dst, true, &bounds);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    // Reading from the surface being drawn on could pick up pixels already overwritten, so an
    // overlapping scroll needs the copy. Otherwise an alias avoids copying.
    SurfacePtr part = src == dst.Target() ? CopyRect(src, m.sx, m.sy, m.sw, m.sh)
                                          : AliasRect(src, m.sx, m.sy, m.sw, m.sh, CAIRO_FORMAT_ARGB32);
    if (!part) return FALSE;
    // Drops flag bits above the operation, such as CAPTUREBLT, which would defeat the comparison.
    DWORD code = rop & 0x00FFFFFF;
    if (code == SRCCOPY) {
        SetMappedSource(cr, part.get(), m, FilterFor(dst));
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_rectangle(cr, m.x, m.y, m.cx, m.cy);
        cairo_fill(cr);
        return TRUE;
    }
    // Other operations: bring the source to the destination's size, then combine.
    int w = static_cast<int>(m.cx), h = static_cast<int>(m.cy);
    SurfacePtr sized = NewImageSurface(w, h);
    if (!sized) return FALSE;
    cairo_t* sc = cairo_create(sized.get());
    // Puts the mapped rectangle's corner at pixel (0, 0), the alignment RopPixels expects of its
    // source.
    cairo_translate(sc, -m.x, -m.y);
    SetMappedSource(sc, part.get(), m, FilterFor(dst));
    cairo_set_operator(sc, CAIRO_OPERATOR_SOURCE);
    cairo_paint(sc);
    cairo_destroy(sc);
    RopPixels(dst, static_cast<int>(m.x), static_cast<int>(m.y), w, h, sized.get(), code);
    return TRUE;
}

}  // namespace platform::gfx::detail

// Fills a rectangle with an operation that needs no source. Solid colours and the brush go through
// cairo; the rest reads the destination and goes to RopPixels.
BOOL PatBlt(HDC hdc, int x, int y, int cx, int cy, DWORD rop) {
    auto dc = LookupDc(hdc);
    if (!dc) return FALSE;
    if (cx < 0) { x += cx; cx = -cx; }
    if (cy < 0) { y += cy; cy = -cy; }
    if (cx == 0 || cy == 0) return TRUE;
    RECT bounds{x, y, x + cx, y + cy};
    DrawScope scope(*dc, true, &bounds);
    cairo_t* cr = scope.cr();
    if (!cr) return FALSE;
    DWORD code = rop & 0x00FFFFFF;
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, x, y, cx, cy);
    switch (code) {
    case BLACKNESS: SetSourceColor(cr, RGB(0, 0, 0)); cairo_fill(cr); return TRUE;
    case WHITENESS: SetSourceColor(cr, RGB(255, 255, 255)); cairo_fill(cr); return TRUE;
    case PATCOPY:
        if (SetSourceBrush(*dc, cr, dc->st.brush.get())) cairo_fill(cr);
        // If the brush gives no source the fill is skipped and the path would stay in the context,
        // so it is cleared either way.
        cairo_new_path(cr);
        return TRUE;
    default:
        // RopPixels writes memory directly, so the rectangle prepared for cairo is discarded.
        cairo_new_path(cr);
        if (UsesSource(code)) return FALSE;
        RopPixels(*dc, x, y, cx, cy, nullptr, code);
        return TRUE;
    }
}

BOOL StretchBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                DWORD rop) {
    // Tested before hsrc is looked up, so operations that ignore the source work with a null
    // source DC.
    if (!UsesSource(rop & 0x00FFFFFF)) return PatBlt(hdst, x, y, cx, cy, rop);
    auto dst = LookupDc(hdst);
    auto src = LookupDc(hsrc);
    if (!dst || !src) return FALSE;
    cairo_surface_t* s = src->Target();
    if (!s) return FALSE;
    // A source on the destination's own bitmap needs its rows current too.
    Bitmap* sb = src->TargetBitmap();
    POINT off = src->Offset();
    int y0 = ySrc + off.y, y1 = y0 + cySrc;
    // A negative source height reverses the range: y0 = 50 with cySrc = -10 becomes rows 40 to 50.
    if (y1 < y0) std::swap(y0, y1);
    if (sb) sb->BeginAccess(y0, y1);
    BOOL ok = BlitFromSurface(*dst, x, y, cx, cy, s, xSrc + off.x, ySrc + off.y, cxSrc, cySrc, rop);
    // The source was only read. Runs whether or not the blit succeeded, to match BeginAccess.
    if (sb) sb->EndAccess(false, y0, y1);
    return ok;
}

BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, DWORD rop) {
    // Equal sizes, signs included, mean neither scaling nor mirroring.
    return StretchBlt(dst, x, y, cx, cy, src, xSrc, ySrc, cx, cy, rop);
}

// Unlike StretchBlt, this neither trims nor mirrors: negative sizes or a source rectangle leaving
// its surface are rejected with ERROR_INVALID_PARAMETER. Blending uses the context's operator
// together with the constant alpha.
BOOL GdiAlphaBlend(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                   BLENDFUNCTION blend) {
    auto dst = LookupDc(hdst);
    auto src = LookupDc(hsrc);
    if (!dst || !src) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    cairo_surface_t* s = src->Target();
    POINT off = src->Offset();
    int sx = xSrc + off.x, sy = ySrc + off.y;
    bool valid = s && cx >= 0 && cy >= 0 && cxSrc >= 0 && cySrc >= 0 && blend.BlendOp == AC_SRC_OVER &&
                 blend.BlendFlags == 0 && (blend.AlphaFormat & ~AC_SRC_ALPHA) == 0 && sx >= 0 && sy >= 0 &&
                 sx + cxSrc <= cairo_image_surface_get_width(s) && sy + cySrc <= cairo_image_surface_get_height(s);
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Comes after validation, so bad arguments still fail even when there is nothing to draw.
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0 || blend.SourceConstantAlpha == 0) return TRUE;

    Bitmap* sb = src->TargetBitmap();
    bool shared = sb && sb == dst->TargetBitmap();
    if (sb) sb->BeginAccess(sy, sy + cySrc);
    BOOL ok = FALSE;
    {
        RECT bounds{x, y, x + cx, y + cy};
        // The inner block ends the scope before EndAccess is called on the source bitmap below.
        DrawScope scope(*dst, true, &bounds);
        if (cairo_t* cr = scope.cr()) {
            // Without AC_SRC_ALPHA the alpha byte is ignored: the pixels are taken as opaque.
            cairo_format_t format = (blend.AlphaFormat & AC_SRC_ALPHA) ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
            // Declared before part because part may borrow its pixels; locals are destroyed in
            // reverse order, so the alias goes first.
            SurfacePtr copy;
            SurfacePtr part;
            if (shared || s == dst->Target()) {
                copy = CopyRect(s, sx, sy, cxSrc, cySrc);
                // CopyRect keeps the alpha bytes, so the format that decides whether they count is
                // applied through an alias of the copy.
                if (copy) part = AliasRect(copy.get(), 0, 0, cxSrc, cySrc, format);
            } else {
                part = AliasRect(s, sx, sy, cxSrc, cySrc, format);
            }
            if (part) {
                // The source origin is 0, 0 because part already begins at the requested corner.
                Mapping m{static_cast<double>(x), static_cast<double>(y), static_cast<double>(cx),
                          static_cast<double>(cy), 0, 0, cxSrc, cySrc, false, false};
                SetMappedSource(cr, part.get(), m, FilterFor(*dst));
                cairo_rectangle(cr, x, y, cx, cy);
                // Painting with alpha has no shape of its own, so the clip confines it to the
                // rectangle. A constant alpha of 51 paints at 51 / 255, or 0.2.
                cairo_clip(cr);
                cairo_paint_with_alpha(cr, blend.SourceConstantAlpha / 255.0);
                ok = TRUE;
            }
        }
    }
    if (sb) sb->EndAccess(false, sy, sy + cySrc);
    return ok;
}

BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, int cxSrc, int cySrc,
                BLENDFUNCTION blend) {
    return GdiAlphaBlend(dst, x, y, cx, cy, src, xSrc, ySrc, cxSrc, cySrc, blend);
}

// Scales the source into a temporary first, then copies each pixel whose colour differs from the
// key. The source is finished with before the destination scope opens, so both may be the same
// bitmap.
BOOL GdiTransparentBlt(HDC hdst, int x, int y, int cx, int cy, HDC hsrc, int xSrc, int ySrc, int cxSrc, int cySrc,
                       UINT transparent) {
    auto dst = LookupDc(hdst);
    auto src = LookupDc(hsrc);
    if (!dst || !src || cx < 0 || cy < 0 || cxSrc < 0 || cySrc < 0) return FALSE;
    cairo_surface_t* s = src->Target();
    if (!s) return FALSE;
    if (cx == 0 || cy == 0 || cxSrc == 0 || cySrc == 0) return TRUE;
    Bitmap* sb = src->TargetBitmap();
    POINT off = src->Offset();
    int y0 = ySrc + off.y, y1 = y0 + cySrc;
    if (sb) sb->BeginAccess(y0, y1);
    Mapping m;
    bool any = MapRects(x, y, cx, cy, s, xSrc + off.x, ySrc + off.y, cxSrc, cySrc, m);
    SurfacePtr sized;
    if (any) {
        SurfacePtr part = CopyRect(s, m.sx, m.sy, m.sw, m.sh);
        sized = part ? NewImageSurface(static_cast<int>(m.cx), static_cast<int>(m.cy)) : nullptr;
        if (sized) {
            cairo_t* sc = cairo_create(sized.get());
            cairo_translate(sc, -m.x, -m.y);
            // Nearest keeps colours exact. A smoothing filter would mix the key with its
            // neighbours, and those mixtures would no longer match it.
            SetMappedSource(sc, part.get(), m, CAIRO_FILTER_NEAREST);
            cairo_set_operator(sc, CAIRO_OPERATOR_SOURCE);
            cairo_paint(sc);
            cairo_destroy(sc);
            cairo_surface_flush(sized.get());
        }
    }
    if (sb) sb->EndAccess(false, y0, y1);
    // Both outcomes are tested only after EndAccess, so no early return skips it.
    if (!any) return TRUE;
    if (!sized) return FALSE;

    RECT bounds{static_cast<LONG>(m.x), static_cast<LONG>(m.y), static_cast<LONG>(m.x + m.cx),
                static_cast<LONG>(m.y + m.cy)};
    DrawScope scope(*dst, true, &bounds);
    cairo_surface_t* target = dst->Target();
    if (!target) return FALSE;
    cairo_surface_flush(target);
    POINT doff = dst->Offset();
    cairo_rectangle_int_t area{static_cast<int>(m.x) + doff.x, static_cast<int>(m.y) + doff.y,
                               static_cast<int>(m.cx), static_cast<int>(m.cy)};
    RegionBox todo(area);
    // Limits the loops to visible target pixels, since the direct writes below bypass cairo's own
    // clipping.
    cairo_region_intersect(todo.get(), dst->EffectiveClip());
    // COLORREF keeps red in the low byte, the surface keeps blue there, so the key is reordered:
    // RGB(255, 0, 128) is 0x8000FF and becomes 0xFF0080.
    uint32_t key = (GetRValue(transparent) << 16) | (GetGValue(transparent) << 8) | GetBValue(transparent);
    uint8_t* d = cairo_image_surface_get_data(target);
    int dStride = cairo_image_surface_get_stride(target);
    const uint8_t* sp = cairo_image_surface_get_data(sized.get());
    int sStride = cairo_image_surface_get_stride(sized.get());
    for (int i = 0, n = cairo_region_num_rectangles(todo.get()); i < n; ++i) {
        cairo_rectangle_int_t r;
        cairo_region_get_rectangle(todo.get(), i, &r);
        for (int yy = r.y; yy < r.y + r.height; ++yy) {
            auto* drow = reinterpret_cast<uint32_t*>(d + static_cast<ptrdiff_t>(yy) * dStride);
            auto* srow = reinterpret_cast<const uint32_t*>(sp + static_cast<ptrdiff_t>(yy - area.y) * sStride);
            for (int xx = r.x; xx < r.x + r.width; ++xx) {
                uint32_t px = srow[xx - area.x];
                // Alpha is left out of the comparison, and copied pixels become opaque.
                if ((px & 0x00FFFFFFu) != key) drow[xx] = px | 0xFF000000u;
            }
        }
    }
    cairo_surface_mark_dirty(target);
    return TRUE;
}

BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int xSrc, int ySrc, int cxSrc, int cySrc,
                    UINT transparent) {
    return GdiTransparentBlt(dst, x, y, cx, cy, src, xSrc, ySrc, cxSrc, cySrc, transparent);
}

// ---- pixels -----------------------------------------------------------------------------------

namespace {
// The surface pixel behind a logical point, if it is inside the clip.
uint32_t* PixelAt(Dc& dc, int x, int y) {
    cairo_surface_t* t = dc.Target();
    if (!t) return nullptr;
    POINT off = dc.Offset();
    int sx = x + off.x, sy = y + off.y;
    // The clip test also guards the pointer arithmetic below, so callers must handle null for
    // points outside.
    if (!cairo_region_contains_point(dc.EffectiveClip(), sx, sy)) return nullptr;
    cairo_surface_flush(t);
    // The row offset is in bytes and is added before the cast; sx is added after it and counts
    // whole pixels.
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(t) +
                                       static_cast<ptrdiff_t>(sy) * cairo_image_surface_get_stride(t)) + sx;
}
}  // namespace

COLORREF GetPixel(HDC hdc, int x, int y) {
    auto dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    Bitmap* b = dc->TargetBitmap();
    int row = y + dc->Offset().y;
    // Only the one row is synchronised, which keeps single-pixel reads on a DIB section cheap.
    if (b) b->BeginAccess(row, row + 1);
    uint32_t* p = PixelAt(*dc, x, y);
    // The stored (premultiplied) bytes, as Windows reads a 32-bpp bitmap.
    COLORREF c = p ? RGB((*p >> 16) & 0xFF, (*p >> 8) & 0xFF, *p & 0xFF) : CLR_INVALID;
    if (b) b->EndAccess(false, row, row + 1);
    return c;
}

// Returns the colour stored, without its high byte, or CLR_INVALID when the point is clipped or
// the DC is unknown.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
    auto dc = LookupDc(hdc);
    if (!dc) return CLR_INVALID;
    Bitmap* b = dc->TargetBitmap();
    int row = y + dc->Offset().y;
    if (b) b->BeginAccess(row, row + 1);
    uint32_t* p = PixelAt(*dc, x, y);
    if (p) {
        *p = 0xFF000000u | (GetRValue(color) << 16) | (GetGValue(color) << 8) | GetBValue(color);
        cairo_surface_mark_dirty(dc->Target());
    }
    // Pushes the row to the DIB memory only if a pixel was really written.
    if (b) b->EndAccess(p != nullptr, row, row + 1);
    return p ? (color & 0xFFFFFF) : CLR_INVALID;
}

// No colour can be mistaken for failure: SetPixel masks its result to 24 bits, while CLR_INVALID
// has all 32 set.
BOOL SetPixelV(HDC dc, int x, int y, COLORREF color) { return SetPixel(dc, x, y, color) != CLR_INVALID; }
