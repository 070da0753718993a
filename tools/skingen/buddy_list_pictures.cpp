// The buddy list's main window: the three background masks over the wallpaper, the panel's
// veil, the header's face frame, the search field with its magnifier and the
// two buttons of the bottom band.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

struct State {
    const char* name;
    Argb fill;
    Argb edge;
};

const State kStates[] = {{"normal", 0xFFFFFFFF, kRule}, {"hover", 0xFFFFFFFF, kBlueLight}, {"clicked", kBar, kBlue}};

}  // namespace

void DrawProductBuddyListPictures(const SavePicture& save) {
    {
        // The header keeps the wallpaper's blue a little deeper; the list area is almost white.
        Canvas top(1600, 111);
        if (top.Ok()) {
            top.Fill(0, 0, 1600, 111, WithAlpha(kBlueDark, 0x30));
            save(top, "blue/market/bg_top_mask.png");
        }
        Canvas mid(1200, 377);
        if (mid.Ok()) {
            mid.Fill(0, 0, 1200, 377, WithAlpha(kBody, 0xF0));
            save(mid, "blue/market/bg_mid_mask.png");
        }
        Canvas bottom(1600, 42);
        if (bottom.Ok()) {
            bottom.Fill(0, 0, 1600, 42, kBar);
            bottom.Fill(0, 0, 1600, 1, kRule);
            save(bottom, "blue/market/bg_bottom_mask.png");
        }
        Canvas veil(64, 64);
        if (veil.Ok()) {
            veil.Fill(0, 0, 64, 64, WithAlpha(kWhite, 0xCC));  // 80 percent
            save(veil, "blue/bg_mask_80.png");
        }
    }
    {
        for (const State& s : kStates) {
            Canvas frame(56, 56);
            if (!frame.Ok()) continue;
            frame.StrokeRounded(0, 0, 56, 56, 4, s.name == std::string("normal") ? WithAlpha(kWhite, 0xA0) : kWhite, 2);
            save(frame, std::string("blue/main_face_frame_") + s.name + ".png");
        }
    }
    {
        for (const State& s : kStates) {
            Canvas field(288, 24);
            if (!field.Ok()) continue;
            field.FillRounded(0, 0, 288, 24, 3, s.fill);
            field.StrokeRounded(0, 0, 288, 24, 3, s.edge);
            save(field, std::string("blue/main_search_") + s.name + ".png");
        }
        Canvas glass(16, 16);
        if (glass.Ok()) {
            cairo_t* cr = glass.Cr();
            glass.SetColor(kGlyph);
            cairo_set_line_width(cr, 1.8);
            cairo_arc(cr, 6.5, 6.5, 4.5, 0, 2 * 3.14159265358979);
            cairo_stroke(cr);
            glass.Line(10, 10, 14.5, 14.5, 2.2, kGlyph);
            save(glass, "blue/main_icon_search.png");
        }
    }
    {
        // The history button shows its picture as an icon beside its text.
        Canvas clock(20, 20);
        if (clock.Ok()) {
            clock.FillCircle(10, 10, 8, kBlue);
            clock.FillCircle(10, 10, 6.5, kWhite);
            clock.Line(10, 10, 10, 5.5, 1.6, kBlue);
            clock.Line(10, 10, 13.5, 11.5, 1.6, kBlue);
            save(clock, "blue/main_icon_history.png");
        }
        Canvas button(90, 24);
        if (button.Ok()) {
            button.FillRounded(0, 0, 90, 24, 3, kWhite);
            button.StrokeRounded(0, 0, 90, 24, 3, kRule);
            save(button, "blue/main_btn_find.png");
        }
    }
}

}  // namespace skingen
