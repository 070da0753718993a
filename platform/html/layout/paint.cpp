// Painting a laid-out page with cairo and pango on the DC's own context.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/surface.h"
#include "platform/gfx/text_context.h"
#include "platform/html/layout/layout_fonts.h"
#include "platform/html/layout/view.h"
#include "platform/ui/window.h"

namespace platform::html {
namespace {

// A COLORREF holds red in its lowest byte, then green, then blue; cairo wants each as 0 to 1.
void SetColor(cairo_t* cr, COLORREF c) {
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

void FillRect(cairo_t* cr, int x, int y, int w, int h, COLORREF c) {
    // DrawBorder relies on this: an edge of width 0 reaches here as an empty rectangle and draws
    // nothing.
    if (w <= 0 || h <= 0) return;
    SetColor(cr, c);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// Rectangles that merely touch do not intersect: one ending at x 100 and one starting at 100 give
// false.
bool Intersects(const RECT& a, int left, int top, int right, int bottom) {
    return left < a.right && right > a.left && top < a.bottom && bottom > a.top;
}

// Tiles a picture over a rectangle, anchored at (ax, ay).
void TilePicture(cairo_t* cr, const gfx::Picture& pic, int x, int y, int w, int h, int ax, int ay) {
    if (!pic.Surface() || w <= 0 || h <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pic.Surface());
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_matrix_t m;
    // The matrix maps drawing coordinates to picture coordinates, hence the minus signs: with ax
    // 50, x 50 lands on picture column 0. REPEAT fills both sides of the anchor.
    cairo_matrix_init_translate(&m, -ax, -ay);
    cairo_pattern_set_matrix(pattern, &m);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    // The context holds its own reference to the source until the restore, so this only gives up
    // the local one.
    cairo_pattern_destroy(pattern);
    cairo_restore(cr);
}

void DrawPicture(cairo_t* cr, const gfx::Picture& pic, int x, int y, int w, int h) {
    // The picture's own size is checked too because it is the divisor of the scale below.
    if (!pic.Surface() || w <= 0 || h <= 0 || pic.Width() <= 0 || pic.Height() <= 0) return;
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // Moving before scaling puts the picture's origin at the box's corner in unscaled pixels. A 30
    // by 20 picture in a 60 by 40 box is then scaled by 2 both ways.
    cairo_translate(cr, x, y);
    cairo_scale(cr, static_cast<double>(w) / pic.Width(), static_cast<double>(h) / pic.Height());
    cairo_set_source_surface(cr, pic.Surface(), 0, 0);
    // The filter belongs to the current source pattern, so it has to be set after the source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

// The edges lie inside r. Corners are filled twice, which does not show because all four edges
// share one opaque colour.
void DrawBorder(cairo_t* cr, const RECT& r, const Edges& b, COLORREF c) {
    int w = r.right - r.left, h = r.bottom - r.top;
    FillRect(cr, r.left, r.top, w, b.top, c);
    FillRect(cr, r.left, r.bottom - b.bottom, w, b.bottom, c);
    FillRect(cr, r.left, r.top, b.left, h, c);
    FillRect(cr, r.right - b.right, r.top, b.right, h, c);
}

// Draws UTF-8 text with its baseline at `baseline`; kerning and ligatures off, so that the
// drawn advances are the measured ones.
void DrawText(cairo_t* cr, int font, const std::string& text, int x, int baseline, COLORREF color) {
    if (text.empty()) return;
    PangoLayout* layout = pango_layout_new(platform::gfx::MeasureContext());
    pango_layout_set_font_description(layout, fonts::Description(font));
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_font_features_new("kern 0, liga 0, clig 0"));
    pango_layout_set_attributes(layout, attrs);
    // The layout keeps its own reference to the list, and the list owns the attribute inserted
    // into it.
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
    int layoutBaseline = pango_layout_get_baseline(layout) / PANGO_SCALE;
    SetColor(cr, color);
    // Pango draws from the layout's top left corner, so the wanted baseline is moved up by the
    // layout's own: baseline 20 with a layout baseline of 12 starts at y 8.
    cairo_move_to(cr, x, baseline - layoutBaseline);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The characters [a, b) of a text fragment inside the selection.
bool SelectedChars(const Fragment& f, const Range& sel, size_t* a, size_t* b) {
    // The range starts as the whole fragment and is narrowed only at an end of the selection that
    // lies in this same text node. With src {0, 3, 6, 9} and a selection from offset 3 to 6, a
    // becomes 1 and b becomes 2, the middle character.
    size_t n = f.CharCount();
    Position start{f.node, f.SrcStart()}, end{f.node, f.SrcEnd()};
    if (ComparePositions(end, sel.start) <= 0 || ComparePositions(start, sel.end) >= 0) return false;
    *a = 0;
    *b = n;
    if (sel.start.node == f.node)
        while (*a < n && f.src[*a] < sel.start.offset) ++*a;
    if (sel.end.node == f.node) {
        *b = 0;
        while (*b < n && f.src[*b] < sel.end.offset) ++*b;
    }
    return *a < *b;
}

// An object has no inner offsets, so it counts as selected only when the selection covers it
// entirely, from the place before it in its parent to the place after it.
bool ObjectSelected(const Fragment& f, const Range& sel) {
    Node* parent = f.node->Parent();
    if (!parent) return false;
    size_t i = f.node->IndexInParent();
    return ComparePositions(sel.start, Position{parent, i}) <= 0 && ComparePositions(Position{parent, i + 1}, sel.end) <= 0;
}

}  // namespace

// Paints back to front: canvas, then blocks, then fragments. Since blocks are stored parents
// first, a child's background covers its parent's, and all text and pictures end up above every
// block background.
void PaintLayout(const LayoutTree& tree, HDC dc, const RECT& clip, int scrollX, int scrollY,
                 const View::PaintOptions& options) {
    cairo_t* cr = platform::gfx::DCContext(dc);
    if (!cr) return;
    // Held for the whole paint, because marker widths, font descriptions and metrics all come from
    // the shared font table.
    platform::gfx::TextLock lock;
    cairo_save(cr);
    cairo_rectangle(cr, clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
    cairo_clip(cr);
    // Canvas coordinates from here on.
    cairo_translate(cr, -scrollX, -scrollY);
    // The clip in canvas coordinates, for skipping what is out of sight. A clip from 0 to 100 with
    // scrollY 500 gives 500 to 600.
    RECT view{clip.left + scrollX, clip.top + scrollY, clip.right + scrollX, clip.bottom + scrollY};

    COLORREF canvas = tree.canvasBackground != kTransparent ? static_cast<COLORREF>(tree.canvasBackground) : RGB(255, 255, 255);
    FillRect(cr, view.left, view.top, view.right - view.left, view.bottom - view.top, canvas);
    if (tree.canvasPicture)
        TilePicture(cr, *tree.canvasPicture, view.left, view.top, view.right - view.left, view.bottom - view.top, 0, 0);

    for (const BlockBox& b : tree.blocks) {
        const RECT& r = b.border;
        // A marker hangs outside the border box, so a strip of 60 pixels to its left is tested as
        // well; otherwise an item whose marker alone is in view would be skipped.
        if (!Intersects(view, r.left, r.top, r.right, r.bottom) &&
            !(b.markerBaseline >= 0 && Intersects(view, r.left - 60, r.top, r.left, r.bottom)))
            continue;
        const ComputedStyle& st = *b.style;
        if (st.background != kTransparent)
            FillRect(cr, r.left, r.top, r.right - r.left, r.bottom - r.top, static_cast<COLORREF>(st.background));
        if (b.backgroundPicture)
            TilePicture(cr, *b.backgroundPicture, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top);
        if (!b.isRow) DrawBorder(cr, r, st.border, st.borderColor);
        if (!b.marker.empty() && b.markerBaseline >= 0) {
            // The marker is right-aligned to end 6 pixels before the content: with content.left 40
            // and a width of 14 it starts at 20.
            int w = fonts::TextWidth(b.markerFont, b.marker);
            DrawText(cr, b.markerFont, b.marker, b.content.left - w - 6, b.markerBaseline, st.color);
        }
    }

    // A collapsed selection is a bare caret and highlights nothing, so it is treated like no
    // selection.
    const Range* sel = options.selection && !options.selection->Collapsed() ? options.selection : nullptr;
    COLORREF selBack = options.focused ? GetSysColor(COLOR_HIGHLIGHT) : RGB(200, 200, 200);
    COLORREF selText = options.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
    for (const Fragment& f : tree.fragments) {
        // A width of 0 counts as 1, so that an empty fragment at the view's left edge still passes
        // the test.
        if (!Intersects(view, f.x, f.y, f.x + std::max(1, f.width), f.y + f.height)) continue;
        const ComputedStyle& st = *f.style;
        switch (f.kind) {
            case Fragment::Kind::kText: {
                if (f.background != kTransparent)
                    FillRect(cr, f.x, f.y, f.width, f.height, static_cast<COLORREF>(f.background));
                int baseline = f.y + f.baseline;
                size_t a = 0, b = 0;
                bool selected = sel && SelectedChars(f, *sel, &a, &b);
                int xa = 0, xb = 0;
                if (selected) {
                    xa = f.XOfChar(a);
                    xb = f.XOfChar(b);
                    FillRect(cr, f.x + xa, f.y, xb - xa, f.height, selBack);
                }
                DrawText(cr, f.font, f.text, f.x, baseline, st.color);
                // The whole text is drawn a second time, clipped to the selected part. Every glyph
                // thus keeps the position it had in the first drawing, which laying out a
                // substring would not ensure.
                if (selected) {
                    cairo_save(cr);
                    cairo_rectangle(cr, f.x + xa, f.y, xb - xa, f.height);
                    cairo_clip(cr);
                    DrawText(cr, f.font, f.text, f.x, baseline, selText);
                    cairo_restore(cr);
                }
                // One pixel per 16 of font size, at least one: 10 gives 1, 48 gives 3.
                int thick = std::max(1, st.fontSizePx / 16);
                if (st.underline) FillRect(cr, f.x, baseline + 1, f.width, thick, st.color);
                if (st.strike) FillRect(cr, f.x, baseline - fonts::Metrics(f.font).ascent * 3 / 10, f.width, thick, st.color);
                break;
            }
            case Fragment::Kind::kImage: {
                int bw = f.borderWidth;
                if (bw > 0) {
                    Edges e{bw, bw, bw, bw};
                    // A linked picture's border takes the text colour, as its link text would.
                    DrawBorder(cr, RECT{f.x, f.y, f.x + f.width, f.y + f.height}, e, f.link ? st.color : st.borderColor);
                }
                if (f.picture) {
                    // The fragment's size includes the border on both sides: width 64 with a
                    // border of 2 leaves 60 for the picture.
                    DrawPicture(cr, *f.picture, f.x + bw, f.y + bw, f.width - 2 * bw, f.height - 2 * bw);
                } else {
                    // Placeholder until the picture arrives (or when it cannot be loaded).
                    Edges e{1, 1, 1, 1};
                    DrawBorder(cr, RECT{f.x + bw, f.y + bw, f.x + f.width - bw, f.y + f.height - bw}, e, RGB(160, 160, 160));
                }
                if (sel && ObjectSelected(f, *sel)) {
                    cairo_save(cr);
                    SetColor(cr, selBack);
                    cairo_rectangle(cr, f.x, f.y, f.width, f.height);
                    // The paint below covers everything inside the clip, so without this the tint
                    // would spread over the whole view.
                    cairo_clip(cr);
                    cairo_paint_with_alpha(cr, 0.4);
                    cairo_restore(cr);
                }
                break;
            }
            case Fragment::Kind::kBox: {
                RECT r{f.x, f.y, f.x + f.width, f.y + f.height};
                FillRect(cr, r.left, r.top, f.width, f.height,
                         st.background != kTransparent ? static_cast<COLORREF>(st.background) : RGB(255, 255, 255));
                DrawBorder(cr, r, st.border, st.borderColor);
                // Text wider or taller than the control is cut at the border box instead of
                // running into its neighbours.
                cairo_save(cr);
                cairo_rectangle(cr, r.left, r.top, f.width, f.height);
                cairo_clip(cr);
                DrawText(cr, f.font, f.text, r.left + st.border.left + st.padding.left, f.y + f.baseline, st.color);
                cairo_restore(cr);
                break;
            }
            case Fragment::Kind::kBreak: break;
        }
    }
    cairo_restore(cr);
}

}  // namespace platform::html
