// The website diagnosis start page and the SEO service request form in the product's theme: the
// start page's picture (a magnifier over a page), its start button, the form's background and
// its cancel button.
#include <cairo.h>

#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kDiagnosisGreen = 0xFF3FA34D;
constexpr Argb kFormTitle = 0xFF2D7BD6;

}  // namespace

void DrawWebStartPictures(const SavePicture& save) {
    {
        // A site page with a magnifier: what the diagnosis looks at.
        Canvas c(120, 103);
        if (c.Ok()) {
            c.FillRounded(8, 6, 78, 88, 6, kWhite);
            c.StrokeRounded(8, 6, 78, 88, 6, kBlueDark, 2);
            c.Fill(8, 6, 78, 14, kBlue);
            for (int y = 30; y < 86; y += 11) c.Fill(18, y, 56, 4, kRule);
            c.FillCircle(78, 62, 24, kDiagnosisGreen);
            c.FillCircle(78, 62, 16, kWhite);
            c.Line(95, 79, 113, 97, 8, kDiagnosisGreen);
            save(c, "blue/TFive_Check_DlgWebCheck_Origin.png");
        }
    }
    const struct {
        const char* state;
        Argb tint;
    } startStates[] = {{"normal", 0}, {"hover", 0x26FFFFFF}, {"press", 0x33000000}};
    for (const auto& s : startStates) {
        Canvas c(180, 63);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, 180, 63, 8, kDiagnosisGreen);
        if (s.tint) c.FillRounded(0, 0, 180, 63, 8, s.tint);
        c.TextCentred("立即诊断", "宋体", 24, true, 90, 31.5, kWhite);
        save(c, std::string("blue/immediately_check_") + s.state + ".png");
    }
    {
        // The form: a title band over a light body with a thin outline.
        Canvas c(400, 420);
        if (c.Ok()) {
            c.Fill(0, 0, 400, 420, kBody);
            c.Fill(0, 0, 400, 32, kFormTitle);
            c.Fill(20, 100, 360, 1, kRule);
            c.Fill(20, 388, 360, 1, kRule);
            c.StrokeRounded(0.5, 0.5, 399, 419, 4, kOutline, 1);
            save(c, "blue/bg_seo_srv.png");
        }
    }
    const struct {
        const char* state;
        Argb fill;
    } cancelStates[] = {{"normal", kGlyph}, {"hover", 0xFF7396BC}, {"clicked", 0xFF476A91}};
    for (const auto& s : cancelStates) {
        Canvas c(85, 21);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, 85, 21, 4, s.fill);
        c.TextCentred("取消", "宋体", 12, false, 42.5, 10.5, kWhite);
        save(c, std::string("blue/btn_second_cancel_") + s.state + ".png");
    }
}

}  // namespace skingen
