// The compose pages' editor pictures: the HTML editor's tool buttons, the insert-picture
// dialog's buttons, the picture upload list's background and links, and the small format
// toolbar.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kToolHover = 0xFFDCEBFA;
constexpr Argb kToolPressed = 0xFFB9D5F2;

struct State {
    const char* suffix;
    Argb fill;
    Argb edge;
};
const State kStates[] = {{"normal", 0, 0}, {"hover", kToolHover, kBlueLight}, {"clicked", kToolPressed, kBlueDark}};

// A tool button: the state's plate and the glyph drawn by `glyph` on it.
template <typename Glyph>
void Tool(const SavePicture& save, const std::string& stem, int w, int h, Glyph glyph) {
    for (const State& s : kStates) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        if (s.fill) {
            c.FillRounded(1, 1, w - 2, h - 2, 3, s.fill);
            c.StrokeRounded(1, 1, w - 2, h - 2, 3, s.edge);
        }
        glyph(c);
        save(c, "blue/" + stem + "_" + s.suffix + ".png");
    }
}

void Letter(Canvas& c, const char* text, bool bold) { c.TextCentred(text, "Arial", 15, bold, c.Width() / 2.0, c.Height() / 2.0, kInk); }

// Four lines aligned left (0), centred (1) or right (2).
void Lines(Canvas& c, int align) {
    const int lengths[] = {16, 10, 16, 10};
    for (int i = 0; i < 4; ++i) {
        const double len = lengths[i];
        const double x = align == 0 ? 5 : align == 1 ? (c.Width() - len) / 2 : c.Width() - 5 - len;
        c.Line(x, 6.5 + i * 3.5, x + len, 6.5 + i * 3.5, 1.5, kInk);
    }
}

constexpr Argb kPrimary[] = {kBlue, kBlueLight, kBlueDark};
// The grey-blue of the theme's other cancel button (blue/btn_second_cancel_*), beside a primary one.
constexpr Argb kSecondary[] = {kGlyph, 0xFF7396BC, 0xFF476A91};

void Button(const SavePicture& save, const std::string& stem, const char* caption, const Argb (&fills)[3] = kPrimary) {
    for (int i = 0; i < 3; ++i) {
        Canvas c(70, 21);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, 70, 21, 3, fills[i]);
        c.TextCentred(caption, "宋体", 12, false, 35, 10.5, kWhite);
        save(c, "blue/market/" + stem + "_" + kStates[i].suffix + ".png");
    }
}

void Icon(const SavePicture& save, const std::string& path, Argb fill, const char* glyph) {
    Canvas c(16, 16);
    if (!c.Ok()) return;
    c.FillRounded(1, 1, 14, 14, 3, fill);
    c.TextCentred(glyph, "Arial", 13, true, 8, 8, kWhite);
    save(c, path);
}

}  // namespace

void DrawEditorPictures(const SavePicture& save) {
    Tool(save, "bold", 26, 23, [](Canvas& c) { Letter(c, "B", true); });
    Tool(save, "italic", 26, 23, [](Canvas& c) { Letter(c, "I", false); });
    Tool(save, "upline", 26, 23, [](Canvas& c) {
        Letter(c, "U", false);
        c.Line(8, 19, 18, 19, 1, kInk);
    });
    Tool(save, "left", 26, 23, [](Canvas& c) { Lines(c, 0); });
    Tool(save, "middle", 26, 23, [](Canvas& c) { Lines(c, 1); });
    Tool(save, "right", 26, 23, [](Canvas& c) { Lines(c, 2); });
    Tool(save, "picture", 28, 23, [](Canvas& c) {
        c.StrokeRounded(5, 5, 18, 14, 1, kInk);
        c.FillCircle(10, 9, 2, 0xFFF2A516);
        c.Line(7, 17, 13, 11, 1.5, 0xFF35B558);
        c.Line(13, 11, 21, 17, 1.5, 0xFF35B558);
    });
    for (int i = 0; i < 2; ++i) {
        Canvas c(25, 25);
        if (!c.Ok()) continue;
        if (i) c.FillRounded(1, 1, 23, 23, 3, kToolHover);
        c.TextCentred("A", "Arial", 14, true, 12.5, 10, kInk);
        c.Fill(5, 18, 15, 4, 0xFFE5484D);
        save(c, i ? "blue/color_hover.png" : "blue/color_normal.png");
    }
    Button(save, "btn_second_ok", "确定");
    // The add-friend and edit-name dialogs put it beside btn_second_ok.
    Button(save, "btn_second_cancel", "取消", kSecondary);
    Button(save, "btn_second_downup", "浏览");
    {
        // The upload list: a title band over a light body with a rule above the links. The
        // result windows (902 x 542) squeeze it onto their height; their titles are 32 pixels
        // high, so the band is drawn 36 high to stay as high as a title there (under the upload
        // list's own list, from 30, it is only a little taller).
        Canvas c(902, 602);
        if (c.Ok()) {
            c.Fill(0, 0, 902, 602, kBody);
            c.Fill(0, 0, 902, 36, kBlue);
            c.Fill(0, 566, 902, 1, kRule);
            c.StrokeRounded(0, 0, 902, 602, 0, kBlueDark);
            save(c, "blue/bg_T1_T2_release.png");
        }
    }
    Icon(save, "blue/market/icon_3.png", 0xFF35B558, "+");
    Icon(save, "blue/market/icon_add_normal.png", 0xFF35B558, "+");
    Icon(save, "blue/market/btn_upload_file_nomerl.png", kBlue, "^");
    {
        Canvas c(205, 23);
        if (c.Ok()) {
            c.Fill(0, 0, 205, 23, kBar);
            const char* glyphs[] = {"B", "I", "U", "F"};
            for (int i = 0; i < 4; ++i) c.TextCentred(glyphs[i], "Arial", 14, i == 0, 26 + 51 * i, 11.5, kInk);
            c.StrokeRounded(0, 0, 205, 23, 0, kRule);
            save(c, "blue/market/icon_normal.png");
        }
    }
    const char* glyphs[] = {"B", "I", "U", "F"};
    for (int i = 0; i < 4; ++i) {
        for (int s = 1; s < 3; ++s) {
            Canvas c(52, 23);
            if (!c.Ok()) continue;
            c.FillRounded(1, 1, 50, 21, 3, kStates[s].fill);
            c.StrokeRounded(1, 1, 50, 21, 3, kStates[s].edge);
            c.TextCentred(glyphs[i], "Arial", 14, i == 0, 26, 11.5, kInk);
            save(c, "blue/market/icon" + std::to_string(i + 1) + (s == 1 ? "_hover.png" : "_click.png"));
        }
    }
}

}  // namespace skingen
