// The website diagnosis display in the product's theme: its header band, the main button's
// check-again pictures, the three captioned buttons, the grade faces and the block frame.
#include <cairo.h>

#include <cmath>
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kHeaderTop = 0xFFEAF3FC;
constexpr Argb kServeOrange = 0xFFF08A24;
constexpr Argb kSolveGreen = 0xFF4CAF50;
constexpr Argb kFaceYellow = 0xFFFFC62E;
constexpr Argb kFaceGrey = 0xFFB9C2CC;
constexpr Argb kFaceInk = 0xFF6B4A12;
constexpr Argb kBlockFill = 0xFFFFFFFF;

const struct {
    const char* state;
    Argb tint;
} kStates[] = {{"normal", 0}, {"hover", 0x26FFFFFF}, {"clicked", 0x33000000}};

void CaptionButton(const SavePicture& save, const std::string& stem, int w, int h, const char* caption, Argb fill) {
    for (const auto& s : kStates) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 4, fill);
        if (s.tint) c.FillRounded(0, 0, w, h, 4, s.tint);
        c.TextCentred(caption, "宋体", 12, true, w / 2.0, h / 2.0, kWhite);
        save(c, "blue/" + stem + s.state + ".png");
    }
}

// A round face 44 x 45: eyes and a mouth bent by `smile` (-1 down .. 1 up).
void Face(const SavePicture& save, const char* file, Argb fill, double smile, bool wide) {
    Canvas c(44, 45);
    if (!c.Ok()) return;
    c.FillCircle(22, 22.5, 20, fill);
    c.FillCircle(15, 17, 2.5, kFaceInk);
    c.FillCircle(29, 17, 2.5, kFaceInk);
    cairo_t* cr = c.Cr();
    const double y = 30 - smile * 2;
    cairo_move_to(cr, wide ? 11 : 14, y);
    cairo_curve_to(cr, 18, y + smile * 8, 26, y + smile * 8, wide ? 33 : 30, y);
    c.SetColor(kFaceInk);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    save(c, file);
}

}  // namespace

void DrawWebCheckPictures(const SavePicture& save) {
    {
        // The header band the waiting line, the progress bar and the main button sit on.
        Canvas c(902, 86);
        if (c.Ok()) {
            c.Fill(0, 0, 902, 86, kHeaderTop);
            c.Fill(0, 85, 902, 1, kRule);
            save(c, "blue/pro_bk.png");
        }
    }
    CaptionButton(save, "recheck_", 78, 28, "重新诊断", kBlue);
    CaptionButton(save, "five_submit_serve_", 99, 26, "提交SEO服务", kServeOrange);
    CaptionButton(save, "five_solve_", 99, 26, "SEO解决方案", kSolveGreen);
    CaptionButton(save, "btn_imitate_", 78, 26, "诊断点评", kGlyph);
    Face(save, "blue/cry_ico.png", kFaceGrey, -1, false);
    Face(save, "blue/normal_ico.png", kFaceYellow, 0, false);
    Face(save, "blue/smile_ico.png", kFaceYellow, 1, false);
    Face(save, "blue/more_smile_ico.png", kFaceYellow, 1.4, true);
    {
        Canvas c(214, 279);
        if (c.Ok()) {
            c.FillRounded(0, 0, 214, 279, 6, kBlockFill);
            c.StrokeRounded(0, 0, 214, 279, 6, kRule);
            c.Fill(1, 1, 212, 48, kBar);
            save(c, "blue/bk_block.png");
        }
    }
}

}  // namespace skingen
