// The progress bar of the product's theme: a light track and a light blue fill, each cut into a
// rounded left cap, a middle band that is stretched along the bar and a rounded right cap.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

// Caps are 8 wide, the width the bar gives them; the middle is stretched, so it stays narrow.
constexpr int kCap = 8, kMiddle = 4, kHeight = 14;
constexpr double kRadius = 6;
constexpr Argb kTrack = 0xFFE3EAF3;
constexpr Argb kTrackEdge = 0xFFB9C9DC;
// The bars write their percentage over the fill in grey (0x606061): the fill stays light enough
// for it to be read.
constexpr Argb kFill = 0xFF9FCBF4;
constexpr Argb kFillTop = 0xFFC3DFF8;

enum class Part { Left, Middle, Right };

// One part of a bar: the part's slice of a rounded rectangle as long as the whole bar.
void DrawBarPart(Canvas& c, Part part, Argb fill, Argb top, Argb edge, double inset) {
    const int w = c.Width(), h = c.Height();
    // Where the whole bar starts and how long it is, in this part's coordinates.
    const double start = part == Part::Left ? 0 : -kCap - kMiddle;
    const double length = 2.0 * kCap + kMiddle;
    const double x = part == Part::Middle ? -kCap : start;
    const double r = kRadius - inset;
    c.FillRounded(x + inset, inset, length - 2 * inset, h - 2 * inset, r, fill);
    // The upper third catches the light.
    cairo_t* cr = c.Cr();
    cairo_save(cr);
    cairo_rectangle(cr, 0, 0, w, inset + (h - 2 * inset) / 3.0);
    cairo_clip(cr);
    c.FillRounded(x + inset, inset, length - 2 * inset, h - 2 * inset, r, top);
    cairo_restore(cr);
    if (edge) c.StrokeRounded(x, 0, length, h, kRadius, edge);
}

}  // namespace

void DrawProductButtonPictures(const SavePicture& save) {
    struct Bar { const char* prefix; Argb fill; Argb top; Argb edge; double inset; };
    const Bar bars[] = {{"pro_bg", kTrack, kTrack, kTrackEdge, 0}, {"pro_thm", kFill, kFillTop, 0, 1}};
    struct Slice { const char* name; Part part; int width; };
    const Slice slices[] = {{"left", Part::Left, kCap}, {"mid", Part::Middle, kMiddle}, {"right", Part::Right, kCap}};
    for (const Bar& bar : bars) {
        for (const Slice& slice : slices) {
            Canvas c(slice.width, kHeight);
            if (!c.Ok()) continue;
            DrawBarPart(c, slice.part, bar.fill, bar.top, bar.edge, bar.inset);
            // The progress dialog's bar and the older search panel's status strip.
            for (const char* folder : {"blue/progress/", "blue/market/"})
                save(c, std::string(folder) + bar.prefix + "_" + slice.name + ".png");
        }
    }
}

}  // namespace skingen
