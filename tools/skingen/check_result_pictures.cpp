// The marketing-index check run in the product's theme: its title band, the retest, cancel and
// back buttons, and the result rows' frame, arrows, grade bars, raise button and rule.
#include <cairo.h>

#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kCheckTeal = 0xFF1E9CB0;  // the check page's colour (check_pictures.cpp)
constexpr Argb kGreen = 0xFF3BB55C;
constexpr Argb kYellow = 0xFFF2B01E;
constexpr Argb kTrack = 0xFFE3E7EC;
constexpr Argb kCancelRed = 0xFFE0664A;

// One button in its three states; `names` are the state suffixes of the file names.
void Button(const SavePicture& save, const std::string& stem, const char* const (&names)[3], int w, int h,
            const char* caption, double size, Argb fill) {
    const Argb tints[] = {0, 0x26FFFFFF, 0x33000000};
    for (int s = 0; s < 3; ++s) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 4, fill);
        if (tints[s]) c.FillRounded(0, 0, w, h, 4, tints[s]);
        if (caption) c.TextCentred(caption, "宋体", size, true, w / 2.0, h / 2.0, kWhite);
        save(c, "blue/" + stem + names[s] + ".png");
    }
}

// A bar piece as tall as a result row's grade bar: the two ends and the middle share it.
void BarPiece(const SavePicture& save, const std::string& file, Argb fill) {
    Canvas c(8, 28);
    if (!c.Ok()) return;
    c.Fill(0, 6, 8, 16, fill);
    save(c, "blue/" + file);
}

// A tag with a pointed right end, behind an application's name.
void Arrow(const SavePicture& save, const std::string& file, Argb fill) {
    Canvas c(83, 28);
    if (!c.Ok()) return;
    cairo_t* cr = c.Cr();
    cairo_move_to(cr, 0, 2);
    cairo_line_to(cr, 70, 2);
    cairo_line_to(cr, 82, 14);
    cairo_line_to(cr, 70, 26);
    cairo_line_to(cr, 0, 26);
    cairo_close_path(cr);
    c.SetColor(WithAlpha(fill, 0x40));
    cairo_fill(cr);
    save(c, "blue/" + file);
}

}  // namespace

void DrawCheckResultPictures(const SavePicture& save) {
    {
        Canvas c(662, 86);
        if (c.Ok()) {
            // Light: the waiting caption, the result line and the bar lie over it.
            c.Fill(0, 0, 662, 86, kBar);
            c.Fill(0, 83, 662, 3, kCheckTeal);
            save(c, "blue/CheckDlgPnl_Title.png");
        }
    }
    const char* const plain[3] = {"normal", "hover", "clicked"};
    const char* const shortNames[3] = {"norm", "hov", "click"};
    Button(save, "retest_", plain, 78, 26, "重新体检", 12, kCheckTeal);
    Button(save, "cancel_b_", shortNames, 78, 26, "取消", 12, kCancelRed);
    Button(save, "tfive_check_resrow_", plain, 78, 26, "提升指数", 12, kBlue);
    {
        const Argb tints[] = {0, 0x26FFFFFF, 0x33000000};
        for (int s = 0; s < 3; ++s) {
            Canvas c(25, 26);
            if (!c.Ok()) continue;
            c.FillRounded(0, 0, 25, 26, 4, kGlyph);
            if (tints[s]) c.FillRounded(0, 0, 25, 26, 4, tints[s]);
            c.Line(16, 7, 9, 13, 2.5, kWhite);
            c.Line(9, 13, 16, 19, 2.5, kWhite);
            save(c, std::string("blue/small_btn_back_") + plain[s] + ".png");
        }
    }
    {
        Canvas c(56, 56);
        if (c.Ok()) {
            c.FillRounded(0, 0, 56, 56, 8, kWhite);
            c.StrokeRounded(0, 0, 56, 56, 8, kRule, 2);
            save(c, "blue/bk_mark.png");
        }
    }
    Arrow(save, "green_arrow.png", kGreen);
    Arrow(save, "yello_arrow.png", kYellow);
    BarPiece(save, "all_prg_result_pg_thum.png", kTrack);
    BarPiece(save, "green_prg_result_thumb.png", kGreen);
    BarPiece(save, "yello_prg_result_thumb.png", kYellow);
    {
        Canvas c(650, 2);
        if (c.Ok()) {
            for (int x = 0; x < 650; x += 4) c.Fill(x, 0, 2, 1, kRule);
            save(c, "blue/virtual_line_short.png");
        }
    }
}

}  // namespace skingen
