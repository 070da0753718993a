/*
 * Draws shapes and text on one image surface through a single cairo context and writes the result
 * as a PNG. The drawing methods use the context without testing it, so a caller must check Ok()
 * first. Shapes land in call order, and the colour, line width and line cap set by one call stay
 * on the context until another call replaces them.
 */
#include "tools/skingen/canvas.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "platform/base/codepage.h"
#include "platform/gfx/fonts.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/gfx/text_context.h"

namespace skingen {

namespace {

double Channel(Argb c, int shift) { return ((c >> shift) & 0xFF) / 255.0; }

struct GObjectUnref {
    void operator()(void* p) const { g_object_unref(p); }
};

}  // namespace

// A failed surface or context leaves cr_ null, which is what Ok() reports. cairo_create returns an
// error object rather than null, so that object must be destroyed too.
Canvas::Canvas(int width, int height)
    : width_(width), height_(height), surface_(platform::gfx::NewImageSurface(width, height)) {
    if (!surface_) return;
    cr_ = cairo_create(surface_.get());
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        cr_ = nullptr;
    }
}

Canvas::~Canvas() {
    if (cr_) cairo_destroy(cr_);
}

// Cairo takes straight alpha here and premultiplies by itself, so the channels are passed
// unscaled.
void Canvas::SetColor(Argb c) {
    cairo_set_source_rgba(cr_, Channel(c, 16), Channel(c, 8), Channel(c, 0), Channel(c, 24));
}

void Canvas::Fill(double x, double y, double w, double h, Argb c) {
    cairo_save(cr_);
    // SOURCE overwrites alpha as well as colour; the restore below brings back blending for later
    // shapes.
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    SetColor(c);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void Canvas::RoundedPath(double x, double y, double w, double h, double r) {
    // A radius over half the shorter side would make the corner arcs overlap.
    r = std::min({r, w / 2, h / 2});
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr_, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr_, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr_, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr_);
}

// Blends with what is already there: a 0x26FFFFFF tint adds about 15 percent white (38/255).
void Canvas::FillRounded(double x, double y, double w, double h, double r, Argb c) {
    SetColor(c);
    RoundedPath(x, y, w, h, r);
    cairo_fill(cr_);
}

void Canvas::StrokeRounded(double x, double y, double w, double h, double r, Argb c,
                           double width) {
    SetColor(c);
    cairo_set_line_width(cr_, width);
    // Cairo centres a stroke on its path, so the path moves in by half the width. For a 56-pixel
    // box and width 2 it runs from 1 to 55, the ink covers 0 to 56, and radius 4 becomes 3.
    const double half = width / 2;
    RoundedPath(x + half, y + half, w - width, h - width, std::max(0.0, r - half));
    cairo_stroke(cr_);
}

void Canvas::FillCircle(double cx, double cy, double r, Argb c) {
    SetColor(c);
    // Text leaves a current point behind; without a new sub-path the arc would be joined to it by
    // a line.
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, cx, cy, r, 0, 2 * M_PI);
    cairo_fill(cr_);
}

void Canvas::Line(double x0, double y0, double x1, double y1, double width, Argb c) {
    SetColor(c);
    cairo_set_line_width(cr_, width);
    // Round caps add half the width beyond each end: 7 to 18 at width 2 covers 6 to 19.
    cairo_set_line_cap(cr_, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr_, x0, y0);
    cairo_line_to(cr_, x1, y1);
    cairo_stroke(cr_);
}

void Canvas::TextCentred(const char* gbkText, const char* gbkFace, double pixelSize, bool bold,
                         double cx, double cy, Argb c) {
    const std::string utf8 = platform::Cp936ToUtf8(gbkText);
    // Declared before the Pango objects, so they are released while the lock is still held.
    platform::gfx::TextLock lock;
    std::unique_ptr<PangoContext, GObjectUnref> context(platform::gfx::NewTextContext());
    pango_cairo_update_context(cr_, context.get());
    std::unique_ptr<PangoLayout, GObjectUnref> layout(pango_layout_new(context.get()));

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, platform::gfx::FontFamilyFor(gbkFace).c_str());
    pango_font_description_set_absolute_size(font, pixelSize * PANGO_SCALE);
    pango_font_description_set_weight(font, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), font);
    pango_font_description_free(font);
    pango_layout_set_text(layout.get(), utf8.c_str(), -1);

    // Centre the ink, not the logical box: CJK fonts carry tall ascents that would push
    // glyphs off centre in a small picture.
    PangoRectangle ink;
    pango_layout_get_pixel_extents(layout.get(), &ink, nullptr);
    SetColor(c);
    // Ink 24 x 11 at offset (1, 3), centred on (35, 13), puts the layout at (22, 5); rounding
    // keeps it on whole pixels.
    cairo_move_to(cr_, std::round(cx - ink.width / 2.0 - ink.x), std::round(cy - ink.height / 2.0 - ink.y));
    pango_cairo_show_layout(cr_, layout.get());
}

bool Canvas::SavePng(const std::string& nativePath) const {
    if (!cr_) return false;
    cairo_surface_flush(surface_.get());
    // The error code keeps a folder failure from throwing; the result comes from the picture write
    // alone.
    std::error_code ec;
    const auto folder = std::filesystem::path(nativePath).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    return platform::gfx::SavePictureFileNative(surface_.get(), platform::gfx::PictureFormat::Png,
                                                0, nativePath);
}

}  // namespace skingen
