// The buddy list's notifier, group sections and chat history viewer: the notifier's icon and
// row backgrounds, the sections' dots, page arrows and row states, the viewer's title band and
// its four captioned page buttons.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

// `ink` colours what lies on the button: the arrow of a page button or the caption of a viewer
// button.
struct State {
    const char* name;
    Argb fill;
    Argb edge;
    Argb ink;
};

// Used by both the page arrows and the captioned buttons. `name` ends their file names, so
// renaming a state renames the files of both sets.
const State kStates[] = {{"normal", 0xFFFFFFFF, kRule, kInk},
                         {"hover", 0xFFEAF3FD, kBlueLight, kBlueDark},
                         {"clicked", kBar, kBlueDark, kBlueDark}};

// Fills the triangle through the three points. cairo_fill clears the path when it is done, so a
// later call on the same canvas does not join onto this one.
void Triangle(Canvas& c, double x0, double y0, double x1, double y1, double x2, double y2, Argb colour) {
    cairo_t* cr = c.Cr();
    c.SetColor(colour);
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    cairo_fill(cr);
}

}  // namespace

void DrawHistoryPictures(const SavePicture& save) {
    {
        // An envelope on a round blue badge.
        Canvas icon(23, 23);
        if (icon.Ok()) {
            icon.FillCircle(11.5, 11.5, 11, kBlue);
            icon.Fill(5, 7, 13, 9, kWhite);
            // The two lines start at the top corners of the white rectangle, x = 5 and 18, and
            // meet at 11.5, halfway between them, to form the flap.
            icon.Line(5, 7, 11.5, 12, 1.2, kBlueDark);
            icon.Line(18, 7, 11.5, 12, 1.2, kBlueDark);
            save(icon, "blue/pading_msg.png");
        }
        Canvas hover(190, 25), clicked(190, 25);
        // The two backgrounds are written as a pair: if either canvas is not Ok, neither file is
        // saved.
        if (hover.Ok() && clicked.Ok()) {
            hover.Fill(0, 0, 190, 25, 0xFFEAF3FD);
            clicked.Fill(0, 0, 190, 25, kBar);
            // Row 24 is the last of the 25 and is drawn over the fill.
            clicked.Fill(0, 24, 190, 1, kRule);
            save(hover, "blue/msgbox_bg_select_hover.png");
            save(clicked, "blue/msgbox_bg_select_clicked.png");
        }
    }
    {
        Canvas closed(15, 15), open(15, 15);
        if (closed.Ok() && open.Ok()) {
            // The closed dot has its tip at x = 11 and points right; the open one has its tip at y
            // = 11 and points down, in blue.
            Triangle(closed, 5, 3, 11, 7.5, 5, 12, kGlyph);
            Triangle(open, 3, 5, 12, 5, 7.5, 11, kBlue);
            save(closed, "blue/list_dot_normal.png");
            save(open, "blue/list_dot_clicked.png");
        }
        for (const State& s : kStates) {
            Canvas prev(24, 24), next(24, 24);
            // If either canvas is not Ok, both arrows of this state are skipped and the loop goes
            // on to the next state.
            if (!prev.Ok() || !next.Ok()) continue;
            prev.FillRounded(1, 1, 22, 22, 3, s.fill);
            prev.StrokeRounded(1, 1, 22, 22, 3, s.edge);
            Triangle(prev, 15, 7, 8, 12, 15, 17, s.ink);
            next.FillRounded(1, 1, 22, 22, 3, s.fill);
            next.StrokeRounded(1, 1, 22, 22, 3, s.edge);
            // Mirrors the previous arrow about x = 12: its 15 and 8 become 9 and 16.
            Triangle(next, 9, 7, 16, 12, 9, 17, s.ink);
            save(prev, std::string("blue/icon_prev_") + s.name + ".png");
            save(next, std::string("blue/icon_next_") + s.name + ".png");
        }
        Canvas rowHover(400, 32), rowClicked(400, 32);
        if (rowHover.Ok() && rowClicked.Ok()) {
            rowHover.Fill(0, 0, 400, 32, 0xFFEAF3FD);
            rowClicked.Fill(0, 0, 400, 32, 0xFFD6E7FA);
            save(rowHover, "blue/frd_hover.png");
            save(rowClicked, "blue/frd_clicked.png");
        }
    }
    {
        Canvas band(411, 28);
        if (band.Ok()) {
            band.Fill(0, 0, 411, 28, kBar);
            // The rule takes the last of the band's 28 rows.
            band.Fill(0, 27, 411, 1, kRule);
            save(band, "blue/list_title_back.png");
        }
        struct Button {
            const char* stem;
            const char* caption;
        } const buttons[] = {{"firstpage", "首页"}, {"prepage", "上一页"}, {"nextpage", "下一页"}, {"lastpage", "末页"}};
        for (const Button& b : buttons)
            for (const State& s : kStates) {
                Canvas c(75, 21);
                if (!c.Ok()) continue;
                // The shape lies half a pixel inside the 75 x 21 canvas on each side, from 0.5 to
                // 74.5 and 0.5 to 20.5. Its middle is therefore (37.5, 10.5), the point the
                // caption is centred on.
                c.FillRounded(0.5, 0.5, 74, 20, 3, s.fill);
                c.StrokeRounded(0.5, 0.5, 74, 20, 3, s.edge);
                c.TextCentred(b.caption, "宋体", 12, false, 37.5, 10.5, s.ink);
                // Four stems in three states give twelve files, the first being
                // blue/v6_btn_firstpage_normal.png.
                save(c, std::string("blue/v6_btn_") + b.stem + "_" + s.name + ".png");
            }
    }
}

}  // namespace skingen
