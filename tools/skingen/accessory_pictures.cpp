// The accessory plug-ins' pictures: the emoticon set (expression/<id>.gif and expression.xml,
// which chat and the history viewer read too), the picker's separators and buttons, the bars'
// tab and icon highlights, the pending-count badge and the status list's selection bar.
#include <gif_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/skingen/canvas.h"
#include "tools/skingen/logo_tile.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

// The coordinates in DrawFace are literals for a 24 by 24 square, so a larger side adds white
// margin instead of scaling the face.
constexpr int kSide = 24;
constexpr Argb kFaceEdge = 0xFF5A3A12;
constexpr Argb kMouth = 0xFF8E2A1E;
constexpr Argb kTongue = 0xFFF07A8C;
constexpr Argb kTear = 0xFF3D8FE0;
constexpr Argb kBlush = 0xFFF3817F;
constexpr Argb kDark = 0xFF2A2A2A;

// The order is part of the output: DrawEmoticons counts ids through it for each face colour, so
// inserting or moving a value renumbers the files and the ids in expression.xml. kExpressions
// stays last because it serves as the count, 12 here.
enum Expression { Smile, Laugh, Wink, Surprised, Sad, Angry, Asleep, Shy, Tongue, Cool, Puzzled, Kiss, kExpressions };
// Indexed by Expression, so both lists change together. A list that is too short still compiles
// and leaves a null pointer, which DrawEmoticons would turn into a std::string.
const char* const kExpressionNames[kExpressions] = {"微笑", "大笑", "眨眼", "惊讶", "难过", "生气",
                                                    "睡觉", "害羞", "吐舌", "酷",   "疑问", "亲亲"};
struct FaceColour {
    const char* name;
    Argb fill;
};
// The empty name marks the plain set, whose emoticons get no colour suffix. A row's position fixes
// its ids: row 1 (橙) covers 12 to 23, so id 14 is 1 * 12 + 2, the Wink, named 眨眼（橙）.
const FaceColour kFaces[] = {{"", 0xFFF8C83C},     {"橙", 0xFFF29A38}, {"粉", 0xFFF6A8C0},
                             {"红", 0xFFEE6A5E},   {"紫", 0xFFB995E6}, {"蓝", 0xFF7FB4F0},
                             {"青", 0xFF6CD0C8},   {"绿", 0xFF8CD46A}};

// Strokes the path built so far on `cr` and, as cairo_stroke does, clears it, so the next shape
// starts without a current point. Cairo takes channels from 0 to 1, hence the division of each
// byte by 255.
void Stroke(cairo_t* cr, Argb c, double width) {
    cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0,
                          (c >> 24) / 255.0);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

// One frame of an emoticon on white; `act` is the frame that moves (blink, open mouth, ...).
void DrawFace(Canvas& c, Expression e, Argb fill, bool act) {
    cairo_t* cr = c.Cr();
    c.Fill(0, 0, kSide, kSide, kWhite);
    // The outline is the larger disc showing around the smaller one: radius 10.5 under 9.5 leaves
    // a ring one pixel wide.
    c.FillCircle(12, 12.5, 10.5, kFaceEdge);
    c.FillCircle(12, 12.5, 9.5, fill);
    auto eye = [&](double x, bool open) {
        if (open) {
            c.FillCircle(x, 10, 1.4, kDark);
        } else {
            cairo_move_to(cr, x - 1.8, 10);
            cairo_line_to(cr, x + 1.8, 10);
            Stroke(cr, kDark, 1.2);
        }
    };
    // `y` is the height of the mouth's middle in both cases. Cairo's angles turn towards positive
    // y, so 0.2 to 0.8 pi passes the circle's bottom and 1.2 to 1.8 pi its top. For Smile, y 16.5
    // and r 4 put the centre at 12.5; the curve's lowest point is 16.5 and its ends lie near 14.9.
    // The path must be empty beforehand, as cairo_arc joins any current point to the arc's start.
    auto arcMouth = [&](double y, double r, bool frown) {
        if (frown) cairo_arc(cr, 12, y + r, r, M_PI * 1.2, M_PI * 1.8);
        else cairo_arc(cr, 12, y - r, r, M_PI * 0.2, M_PI * 0.8);
        Stroke(cr, kMouth, 1.3);
    };
    switch (e) {
        case Smile:
            eye(8.5, !act), eye(15.5, !act);
            arcMouth(16.5, 4, false);
            break;
        case Laugh:
            eye(8.5, false), eye(15.5, false);
            // The arc from 0 to pi is the lower half circle, and closing the path draws the
            // straight upper lip at y 14.
            cairo_arc(cr, 12, 14, act ? 5.5 : 4.5, 0, M_PI);
            cairo_close_path(cr);
            c.SetColor(kMouth);
            cairo_fill(cr);
            break;
        case Wink:
            // The eyes swap: the left is closed in the resting frame and the right in the moving
            // one, so one eye is closed in both frames.
            eye(8.5, act), eye(15.5, !act);
            arcMouth(16, 3.5, false);
            break;
        case Surprised:
            eye(8.5, true), eye(15.5, true);
            c.FillCircle(12, 17, act ? 2.8 : 2, kMouth);
            break;
        case Sad:
            eye(8.5, true), eye(15.5, true);
            arcMouth(17, 3.5, true);
            if (act) c.FillCircle(7.5, 14 + 1.5, 1.3, kTear);
            break;
        case Angry:
            // Each cairo_move_to starts a separate subpath, so one Stroke draws both brows. Only
            // their outer ends rise when `act` is set.
            cairo_move_to(cr, 6, act ? 6.5 : 7.5), cairo_line_to(cr, 10, 9);
            cairo_move_to(cr, 18, act ? 6.5 : 7.5), cairo_line_to(cr, 14, 9);
            Stroke(cr, kDark, 1.3);
            eye(8.5, true), eye(15.5, true);
            arcMouth(17.5, 3.5, true);
            break;
        case Asleep: {
            eye(8.5, false), eye(15.5, false);
            c.FillCircle(12, 17, 1.2, kMouth);
            const double y = act ? 2.5 : 4.5;  // the "z" drifts up
            cairo_move_to(cr, 17, y), cairo_line_to(cr, 21, y), cairo_line_to(cr, 17, y + 4), cairo_line_to(cr, 21, y + 4);
            Stroke(cr, kTear, 1.1);
            break;
        }
        case Shy:
            eye(8.5, !act), eye(15.5, !act);
            c.FillCircle(6.5, 14, act ? 2.2 : 1.6, kBlush);
            c.FillCircle(17.5, 14, act ? 2.2 : 1.6, kBlush);
            arcMouth(16.5, 3, false);
            break;
        case Tongue:
            eye(8.5, true), eye(15.5, true);
            // The tongue comes before the mouth line because both begin at y 15.5, and the line
            // has to cover the tongue's upper edge.
            c.FillRounded(11.5, 15.5, 4, act ? 5 : 3.5, 1.8, kTongue);
            cairo_move_to(cr, 8, 15.5), cairo_line_to(cr, 16.5, 15.5);
            Stroke(cr, kMouth, 1.3);
            break;
        case Cool:
            c.FillRounded(4.5, 8, 6.5, 4, 1.5, kDark);
            c.FillRounded(13, 8, 6.5, 4, 1.5, kDark);
            c.Fill(10.5, 8.5, 3, 1, kDark);
            if (act) c.Fill(6, 8.8, 1.5, 1.2, kWhite), c.Fill(14.5, 8.8, 1.5, 1.2, kWhite);
            arcMouth(16.5, 3.5, false);
            break;
        case Puzzled: {
            eye(8.5, true), eye(15.5, true);
            cairo_move_to(cr, 9, 17), cairo_line_to(cr, 15, 16);
            Stroke(cr, kMouth, 1.3);
            const double y = act ? 1 : 2;  // the question mark bobs
            // The hook runs from the left over the top to the lower right (2.4 pi is 0.4 pi past a
            // full turn). cairo_line_to then continues from the arc's end to form the stem above
            // the dot.
            cairo_arc(cr, 20, y + 2.5, 2, M_PI, M_PI * 2.4);
            cairo_line_to(cr, 20, y + 6);
            Stroke(cr, kTear, 1.2);
            c.FillCircle(20, y + 8, 0.8, kTear);
            break;
        }
        case Kiss:
            eye(8.5, !act), eye(15.5, true);
            c.FillCircle(12, 17, 1.6, kMouth);
            if (act) {
                // The heart is two discs with a triangle below them, pointing down to y 8.6.
                c.FillCircle(18, 5, 1.6, kBlush), c.FillCircle(20.6, 5, 1.6, kBlush);
                cairo_move_to(cr, 16.5, 5.6), cairo_line_to(cr, 19.3, 8.6), cairo_line_to(cr, 22.1, 5.6);
                cairo_close_path(cr);
                c.SetColor(kBlush);
                cairo_fill(cr);
            }
            break;
        // The count is not a drawable expression; naming it here keeps the switch covering every
        // enumerator.
        case kExpressions:
            break;
    }
}

// The palette of a picture: the colours it is drawn with, each also half way to white and
// to the outline, so the smoothed edges map to near colours. 32 entries.
std::vector<Argb> FacePalette(Argb fill) {
    // Eight colours in four groups (plain, towards white, towards the outline, towards the face
    // colour) make the 32. EncodeLoopingGif refuses a size that is not a power of two, so a ninth
    // colour here, giving 36, would fail every emoticon.
    const Argb base[] = {kWhite, kFaceEdge, fill, kMouth, kTongue, kTear, kBlush, kDark};
    auto mix = [](Argb a, Argb b) {
        Argb out = 0xFF000000;
        // Each channel is averaged before it is shifted back, so no sum carries into its
        // neighbour. kMouth's red 0x8E with white's 0xFF gives (142 + 255) / 2 = 198, or 0xC6. A
        // colour mixed with itself is unchanged, which leaves duplicates in the list; GifIndices
        // then uses the first.
        for (int shift : {0, 8, 16}) out |= ((((a >> shift) & 0xFF) + ((b >> shift) & 0xFF)) / 2) << shift;
        return out;
    };
    std::vector<Argb> colours;
    for (Argb c : base) colours.push_back(c);
    for (Argb c : base) colours.push_back(mix(c, kWhite));
    for (Argb c : base) colours.push_back(mix(c, kFaceEdge));
    for (Argb c : base) colours.push_back(mix(c, fill));
    return colours;
}

void DrawEmoticons(const SaveBytes& saveBytes) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<expressions>\n";
    // Runs on across the face colours and is never reset, which makes it face row * 12 +
    // expression.
    int id = 0;
    for (const FaceColour& face : kFaces) {
        for (int e = 0; e < kExpressions; ++e, ++id) {
            const std::vector<Argb> palette = FacePalette(face.fill);
            std::vector<std::vector<uint8_t>> frames;
            // The resting frame goes first and the moving one second, matching the two entries of
            // `delays`.
            for (bool act : {false, true}) {
                Canvas c(kSide, kSide);
                // Leaves the whole function: the remaining emoticons and expression.xml are not
                // saved, though earlier pictures have already been handed over.
                if (!c.Ok()) return;
                DrawFace(c, static_cast<Expression>(e), face.fill, act);
                frames.push_back(GifIndices(c, palette));
            }
            // Each emoticon keeps its own pace, so a grid of them does not move in step.
            const std::vector<int> delays = {80 + (id % 5) * 20, 25 + (id % 3) * 5};
            std::string gif;
            // The encoder appends while it works, so a failed run can leave a partial file in
            // `gif`. It is emptied, and the id still gets its saveBytes call and its entry in the
            // XML.
            if (!EncodeLoopingGif(kSide, kSide, frames, delays, palette, gif)) gif.clear();
            saveBytes("expression/" + std::to_string(id) + ".gif", gif, true);
            std::string name = kExpressionNames[e];
            if (*face.name) name += std::string("（") + face.name + "）";
            xml += "<expression><id>" + std::to_string(id) + "</id><name>" + name + "</name></expression>\n";
        }
    }
    xml += "</expressions>\n";
    saveBytes("expression/expression.xml", xml, false);
}

// The picker: separators, the login-style button and the close button on a white window.
void DrawPickerParts(const SavePicture& save) {
    Canvas v(1, 225), h(372, 1);
    // The comma keeps the drawing and the saving under the one condition. Each canvas is tested by
    // itself, so one that fails costs only its own picture.
    if (v.Ok()) v.Fill(0, 0, 1, 225, kRule), save(v, "blue/sep_v.png");
    if (h.Ok()) h.Fill(0, 0, 372, 1, kRule), save(h, "blue/sep_h.png");
    struct State {
        const char* name;
        Argb fill;
    };
    for (const State& s : {State{"normal", kBlue}, State{"hover", kBlueLight}, State{"clicked", kBlueDark}}) {
        Canvas b(76, 24);
        if (!b.Ok()) continue;
        b.FillRounded(0, 0, 76, 24, 3, s.fill);
        save(b, std::string("blue/btn_login_") + s.name + ".png");
    }
    Canvas close(24, 24);
    if (close.Ok()) {
        // The two diagonals run between 7.5 and 16.5 on both axes, which centres the cross on (12,
        // 12) of the 24-pixel canvas. Nothing is filled behind them.
        close.Line(7.5, 7.5, 16.5, 16.5, 1.6, kGlyph);
        close.Line(7.5, 16.5, 16.5, 7.5, 1.6, kGlyph);
        save(close, "blue/window_white_close_normal.png");
    }
}

// dockyard's tab cells (60 x 45), the icon highlight of the tool and quick-start bars, and the
// red pending-count badge; presence's selection bar.
void DrawBarParts(const SavePicture& save) {
    Canvas hover(60, 45), clicked(60, 45);
    // Starting at 1 with a size of 58 by 43 leaves a one-pixel margin on every side of the 60 by
    // 45 cell. The clicked picture uses the same rectangle, so the highlight does not shift
    // between the two states.
    if (hover.Ok()) hover.FillRounded(1, 1, 58, 43, 3, WithAlpha(kWhite, 0x50)), save(hover, "blue/tab_current_hover.png");
    if (clicked.Ok()) {
        clicked.FillRounded(1, 1, 58, 43, 3, WithAlpha(kWhite, 0xB0));
        clicked.StrokeRounded(1, 1, 58, 43, 3, kWhite);
        save(clicked, "blue/tab_current_clicked.png");
    }
    Canvas icon(24, 24);
    if (icon.Ok()) icon.FillRounded(0, 0, 24, 24, 3, WithAlpha(kWhite, 0x60)), save(icon, "blue/main_icon_hover_bg.png");
    Canvas badge(20, 20);
    if (badge.Ok()) {
        // The white disc is one pixel larger in radius than the coloured one above it, leaving a
        // white rim around the badge.
        badge.FillCircle(10, 10, 9.5, kWhite);
        badge.FillCircle(10, 10, 8.5, kCloseHover);
        save(badge, "blue/market/icon_msg.png");
    }
    Canvas row(100, 36);
    if (row.Ok()) row.Fill(0, 0, 100, 36, 0xFFD6E6F8), save(row, "blue/bg_select_row.png");

    // Logos for the bars' rows: the tab bar shows no caption of its own (its panel draws icons
    // only), so a tab's logo carries its name under the glyph; tool and quick-start logos are a
    // glyph that fills their 24-pixel cell.
    struct Logo {
        // Goes into the saved name after "tab_" or "icon_"; the prefixes keep the two "service"
        // entries apart.
        const char* file;
        const char* glyph;    // one character, white on the colour
        const char* caption;  // tab logos only
        Argb colour;
    };
    static const Logo tabs[] = {{"home", "首", "首页", 0xFF2D7BD6}, {"market", "营", "营销", 0xFFE67E22},
                                {"friends", "友", "好友", 0xFF2FA36B}, {"mail", "邮", "邮件", 0xFF8E5CC9},
                                {"service", "客", "客服", 0xFF1FA2B0}};
    for (const Logo& l : tabs) {
        Canvas c(60, 45);
        if (!c.Ok()) continue;
        // The tile is centred across the cell (18 + 24 + 18 = 60), and the caption is centred on
        // the same axis, x 30, below it.
        DrawLogoTile(c, 18, 3, 24, 15, l.glyph, l.colour);
        c.TextCentred(l.caption, "宋体", 12, false, 30, 37, kInk);
        save(c, std::string("blue/bars/tab_") + l.file + ".png");
    }
    static const Logo icons[] = {{"website", "网", "", 0xFF2D7BD6}, {"service", "客", "", 0xFF1FA2B0},
                                 {"search", "搜", "", 0xFF2D7BD6}, {"trade", "商", "", 0xFF2FA36B},
                                 {"microblog", "博", "", 0xFFE67E22}};
    for (const Logo& l : icons) {
        Canvas c(24, 24);
        if (!c.Ok()) continue;
        DrawLogoTile(c, 1, 1, 22, 14, l.glyph, l.colour);
        save(c, std::string("blue/bars/icon_") + l.file + ".png");
    }
}

}  // namespace

// Pixels of an opaque canvas as palette indices (nearest colour).
std::vector<uint8_t> GifIndices(const Canvas& c, const std::vector<Argb>& palette) {
    cairo_surface_t* s = c.Surface();
    // Cairo requires a flush before the pixels are read directly, so that pending drawing has
    // reached the image memory.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint8_t> out;
    for (int y = 0; y < c.Height(); ++y) {
        // Rows are found by the stride in bytes, which may exceed width * 4. Cairo's 32-bit pixels
        // are native-endian words with red, green and blue at shifts 16, 8 and 0, as in Argb, so
        // both can be compared directly. Colours are stored multiplied by alpha, which is why the
        // canvas has to be opaque.
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < c.Width(); ++x) {
            const uint32_t p = row[x];
            int best = 0;
            // -1 means no entry has been measured yet. The later comparison is strict, so on a tie
            // the lowest index stays.
            long bestDistance = -1;
            for (size_t i = 0; i < palette.size(); ++i) {
                long d = 0;
                for (int shift : {0, 8, 16}) {
                    // Squared distance over the three channels, alpha left out. kDark (42, 42, 42)
                    // against kFaceEdge (90, 58, 18) gives 2304 + 256 + 576 = 3136.
                    const long delta = static_cast<long>((p >> shift) & 0xFF) - static_cast<long>((palette[i] >> shift) & 0xFF);
                    d += delta * delta;
                }
                if (bestDistance < 0 || d < bestDistance) bestDistance = d, best = static_cast<int>(i);
            }
            // One byte holds indices up to 255, which suits the 256-colour limit EncodeLoopingGif
            // enforces.
            out.push_back(static_cast<uint8_t>(best));
        }
    }
    return out;
}

// The output callback for giflib: UserData is the string given to EGifOpen. Returning `n` reports
// that everything was written; the library takes a different count as a write error.
static int WriteBytes(GifFileType* gif, const GifByteType* bytes, int n) {
    auto* out = static_cast<std::string*>(gif->UserData);
    out->append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    return n;
}

// Appends a GIF that loops without end to `out` and returns whether every step succeeded. `delays`
// needs an entry for each frame, and each frame needs width * height palette indices. After a
// failure `out` may hold part of a file, so the caller has to discard it.
bool EncodeLoopingGif(int width, int height, const std::vector<std::vector<uint8_t>>& frames,
                      const std::vector<int>& delays, const std::vector<Argb>& palette, std::string& out) {
    // GIF colour tables have power-of-two sizes up to 256. A power of two shares no bit with the
    // number below it: 32 & 31 is 0, while 36 & 35 is 32 and is refused.
    if (palette.empty() || (palette.size() & (palette.size() - 1)) || palette.size() > 256) return false;
    // Grows to the number of bits that index the palette, 5 for 32 colours.
    int bits = 1;
    while ((1u << bits) < palette.size()) ++bits;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, &WriteBytes, &error);
    if (!gif) return false;
    // Selects GIF89a, which the extension blocks below belong to. It has to come before the screen
    // descriptor, since that call writes the version header.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colours;
    for (Argb c : palette)
        colours.push_back({static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8), static_cast<GifByteType>(c)});
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    bool ok = map && EGifPutScreenDesc(gif, width, height, bits, 0, map) == GIF_OK;
    // Spelled as single characters so that sizeof gives the 11 bytes of an application identifier,
    // without a terminating zero.
    const GifByteType loop[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Sub-block id 1, then the repeat count as two bytes, low byte first; 0 means repeat forever.
    const GifByteType forever[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof(loop), loop) == GIF_OK &&
         EGifPutExtensionBlock(gif, sizeof(forever), forever) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
    for (size_t f = 0; ok && f < frames.size(); ++f) {
        GraphicsControlBlock gcb{};
        // A frame can stay in place when the next one comes, because each covers the full picture
        // and has no transparent pixels.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        // In hundredths of a second. Emoticon 7 gets 80 + 2 * 20 = 120 and 25 + 1 * 5 = 30, so it
        // rests for 1.2 s and moves for 0.3 s.
        gcb.DelayTime = delays[f];
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        const size_t n = EGifGCBToExtension(&gcb, ext);
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
        // Checked before the rows are read by pointer; a 24 by 24 frame must hold 576 indices.
        ok = ok && frames[f].size() == static_cast<size_t>(width) * static_cast<size_t>(height);
        for (int y = 0; ok && y < height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(frames[f].data() + y * width), width) == GIF_OK;
    }
    // The library keeps its own copy of the colour map, so this one is released here whether or
    // not encoding succeeded.
    GifFreeMapObject(map);
    // The close comes before `ok` in the condition so that it also runs after a failure: it writes
    // the trailer and frees the encoder.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// Emoticons go through `saveBytes` because they are finished files in memory; the other parts are
// canvases and go through `save`. The three groups share no state, so their order is free.
void DrawAccessoryPictures(const SavePicture& save, const SaveBytes& saveBytes) {
    DrawEmoticons(saveBytes);
    DrawPickerParts(save);
    DrawBarParts(save);
}

}  // namespace skingen
