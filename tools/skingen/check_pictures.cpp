// The marketing-index check page in the product's theme: the logo, the check and website-
// diagnosis buttons, the short dotted rule, the level stars and the result page's buttons.
#include <cairo.h>

#include <cmath>
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kCheckTeal = 0xFF1E9CB0;
constexpr Argb kStarGold = 0xFFF5B301;
constexpr Argb kStarGrey = 0xFFD3D8DE;

// Each tint is ARGB and is laid over the finished plate: hover adds white at alpha 0x26 (38/255,
// about 15%), clicked adds black at 0x33 (51/255, 20%). Zero means no overlay.
const struct {
    const char* state;
    Argb tint;
} kStates[] = {{"normal", 0}, {"hover", 0x26FFFFFF}, {"clicked", 0x33000000}};

// Walks ten points 36 degrees apart, even ones on the outer radius and odd ones at 0.45 of it.
// Since y grows downward, starting at -pi/2 puts the first tip at the top: centre (11, 11.5) with
// radius 10 starts at (11, 1.5).
void Star(Canvas& c, double cx, double cy, double outer, Argb fill) {
    cairo_t* cr = c.Cr();
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        const double a = -M_PI / 2 + i * M_PI / 5;
        if (i == 0)
            cairo_move_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
        else
            cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
    c.SetColor(fill);
    cairo_fill(cr);
}

void TextButton(const SavePicture& save, const std::string& stem, int w, int h, const char* caption, double size,
                Argb fill) {
    for (const auto& s : kStates) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 6, fill);
        // The tint repeats the plate's size and corner radius so that it covers the same shape,
        // and it goes on before the caption, which therefore stays plain white in each state.
        if (s.tint) c.FillRounded(0, 0, w, h, 6, s.tint);
        c.TextCentred(caption, "宋体", size, true, w / 2.0, h / 2.0, kWhite);
        save(c, "blue/" + stem + s.state + ".png");
    }
}

}  // namespace

void DrawCheckPictures(const SavePicture& save) {
    {
        // A gauge: a ring with a needle over the product's check colour.
        Canvas c(120, 103);
        if (c.Ok()) {
            c.FillCircle(60, 52, 50, kCheckTeal);
            c.FillCircle(60, 52, 38, kWhite);
            c.Line(60, 52, 84, 30, 5, kCheckTeal);
            c.FillCircle(60, 52, 6, kCheckTeal);
            save(c, "blue/logo_check.png");
        }
    }
    // These stems carry their own trailing underscore, because TextButton joins stem and state
    // directly: btn_check_normal.png.
    TextButton(save, "btn_check_", 183, 61, "立即体检", 22, kCheckTeal);
    TextButton(save, "btn_web_check_", 139, 49, "网站诊断", 18, kBlue);
    TextButton(save, "btn_submit_data_", 96, 30, "提交数据", 13, kBlue);
    TextButton(save, "btn_out_", 96, 30, "返回", 13, kGlyph);
    {
        Canvas c(232, 2);
        if (c.Ok()) {
            // Two pixels on, two off, on the upper row only; the last dot covers x 228 and 229.
            for (int x = 0; x < 232; x += 4) c.Fill(x, 0, 2, 1, kRule);
            save(c, "blue/virtual_line_small.png");
        }
    }
    const struct {
        const char* file;
        Argb fill;
    } stars[] = {{"blue/start_mark_fill.png", kStarGrey}, {"blue/start_mark_selected.png", kStarGold}};
    for (const auto& s : stars) {
        Canvas c(22, 22);
        if (!c.Ok()) continue;
        Star(c, 11, 11.5, 10, s.fill);
        save(c, s.file);
    }
    DrawCheckResultPictures(save);
}

}  // namespace skingen
