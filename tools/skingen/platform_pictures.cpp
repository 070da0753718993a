// The trade platform windows: the management window's strip and tab, the take-over and removal
// buttons, the class tree's six 16 x 16 pictures on black (black is their mask), and the
// add-platform dialog's submit and leave buttons.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

struct State {
    const char* name;
    Argb tint;  // drawn over the normal face; 0 none
};
constexpr State kStates[] = {{"normal", 0}, {"hover", 0x33FFFFFF}, {"clicked", 0x33000000}};

void Buttons(const SavePicture& save, const std::string& stem, int w, int h, Argb fill, const char* caption) {
    for (const State& s : kStates) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 3, fill);
        if (s.tint) c.FillRounded(0, 0, w, h, 3, s.tint);
        if (caption) c.TextCentred(caption, "宋体", 12, false, w / 2.0, h / 2.0, kWhite);
        save(c, stem + s.name + ".png");
    }
}

}  // namespace

void DrawPlatformPictures(const SavePicture& save) {
    {
        Canvas c(900, 30);
        if (c.Ok()) {
            c.Fill(0, 0, 900, 30, kBar);
            c.Fill(0, 29, 900, 1, kRule);
            save(c, "blue/market/t2_plat_firstmask.png");
        }
    }
    {
        Canvas c(160, 30);
        if (c.Ok()) {
            c.FillRounded(0, 2, 160, 30, 4, kWhite);
            c.StrokeRounded(0.5, 2.5, 159, 29, 4, kRule);
            c.Fill(0, 2, 160, 3, kBlue);
            save(c, "blue/market/t2_plat_second_mask.png");
        }
    }
    // The captions are the page's own; the pictures carry only the face.
    Buttons(save, "blue/market/T2_platform_manager_addremove_", 105, 21, kBlue, nullptr);
    Buttons(save, "blue/btn_submit_data_", 85, 21, kBlue, "提交");
    Buttons(save, "blue/btn_out_", 85, 21, 0xFF8A96A3, "退出");
    // The tree's pictures: a coloured glyph on black.
    const struct {
        const char* stem;
        Argb colour;
        const char* glyph;
    } trees[] = {{"system", 0xFF2D7BD6, "平"}, {"custom", 0xFF35B558, "我"}, {"categery", 0xFFF2A516, "类"},
                 {"B2B", 0xFFE07B24, "B"},    {"blog", 0xFF8E5BD6, "博"},   {"forum", 0xFFE5484D, "论"}};
    for (const auto& t : trees) {
        Canvas c(16, 16);
        if (!c.Ok()) continue;
        c.Fill(0, 0, 16, 16, 0xFF000000);
        c.FillRounded(1, 1, 14, 14, 3, t.colour);
        c.TextCentred(t.glyph, "宋体", 10, true, 8, 8, kWhite);
        save(c, std::string("blue/market/T2_platform_manager_") + t.stem + ".png");
    }
}

}  // namespace skingen
