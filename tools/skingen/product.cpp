// The product's "blue" theme: flat colours from product_palette.h, rounded corners, and glyphs
// drawn as shapes so they stay crisp at the small sizes the windows use them.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx/pictures/picture.h"
#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {

namespace {

using namespace palette;

// Every picture goes through this class, so one place joins the theme folder to the relative path,
// records what was written and remembers failure. A failed write doesn't stop the run: ok_ turns
// false and stays false, and the caller reads it once at the end through Ok().
class Writer {
public:
    // The list is borrowed, not owned, and has to outlive the writer. It may be null, in which
    // case files are still written and only the recording is dropped.
    Writer(const std::string& dir, std::vector<std::string>* written) : dir_(dir), written_(written) {}
    // The list receives the relative path, not the joined one, and only after the PNG was saved,
    // so a failed picture never appears in it.
    void Save(const Canvas& canvas, const std::string& relative) {
        if (!canvas.SavePng(dir_ + "/" + relative)) {
            ok_ = false;
            return;
        }
        if (written_) written_->push_back(relative);
    }
    // A cursor file: one 32-bit image with its hotspot (and an empty AND mask, as the alpha
    // decides), as the screenshot tool loads skins/<theme>/tss_cursor.cur.
    void SaveCursor(const Canvas& canvas, const std::string& relative, int hotX, int hotY) {
        // Cairo may hold back drawing, so the surface is flushed before its pixels are read
        // directly.
        cairo_surface_t* surface = canvas.Surface();
        cairo_surface_flush(surface);
        const int w = canvas.Width(), h = canvas.Height();
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        // Rows of the 1-bit mask are padded to whole 32-bit words: a width of 32 gives 63 / 32 = 1
        // word, 4 bytes, while a width of 33 would give 8.
        const int maskStride = ((w + 31) / 32) * 4;
        // This size covers the 40-byte bitmap header, the colour pixels and the mask. For a 32 x
        // 32 cursor it is 40 + 4096 + 128 = 4264 bytes.
        const uint32_t imageBytes = 40 + static_cast<uint32_t>(w * h * 4 + maskStride * h);
        std::string out;
        // Appends the low bytes of v, lowest first, so the file comes out little-endian whatever
        // the byte order of the machine running the tool.
        auto le = [&out](uint32_t v, int bytes) {
            for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        le(0, 2), le(2, 2), le(1, 2);                                   // ICONDIR: a cursor, one image
        // Width and height have one byte each in the directory entry. The format reads 0 as 256,
        // which is what the mask leaves for a 256-pixel side. The two zeros are the palette size
        // and a reserved byte.
        le(static_cast<uint32_t>(w & 0xFF), 1), le(static_cast<uint32_t>(h & 0xFF), 1), le(0, 1), le(0, 1);
        // In a cursor, the hotspot takes the two fields that hold planes and bit depth in an icon.
        // The image starts at byte 22, after the 6-byte file header and this single 16-byte entry;
        // a second image would move that offset.
        le(static_cast<uint32_t>(hotX), 2), le(static_cast<uint32_t>(hotY), 2), le(imageBytes, 4), le(22, 4);
        // The bitmap header states twice the height because it counts the colour rows and the mask
        // rows together: 64 for a 32-pixel cursor.
        le(40, 4), le(static_cast<uint32_t>(w), 4), le(static_cast<uint32_t>(h * 2), 4), le(1, 2), le(32, 2);
        // Compression 0 means plain pixels. The size that follows leaves out the 40 header bytes,
        // unlike imageBytes; the resolution and palette fields stay zero.
        le(0, 4), le(static_cast<uint32_t>(w * h * 4 + maskStride * h), 4), le(0, 4), le(0, 4), le(0, 4), le(0, 4);
        for (int y = h - 1; y >= 0; --y) {  // bottom-up, straight alpha
            const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < w; ++x) {
                const uint32_t p = row[x];
                const uint32_t a = p >> 24;
                // Cairo stores colour multiplied by alpha, and the cursor format wants it undone:
                // a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0 gives 0 instead
                // of dividing by zero, and the clamp keeps a channel from spilling into its
                // neighbour.
                auto straight = [a](uint32_t c) { return a ? std::min<uint32_t>(255, c * 255 / a) : 0; };
                le(straight(p & 0xFF) | straight((p >> 8) & 0xFF) << 8 | straight((p >> 16) & 0xFF) << 16 | a << 24, 4);
            }
        }
        // The mask is all zero bits, but its bytes must still be present, since the sizes written
        // above count them.
        out.append(static_cast<size_t>(maskStride * h), '\0');
        FILE* file = std::fopen((dir_ + "/" + relative).c_str(), "wb");
        // A file that can't be opened and a short write are both failures; the handle is closed
        // below only if it was opened.
        if (!file || std::fwrite(out.data(), 1, out.size(), file) != out.size()) ok_ = false;
        if (file) std::fclose(file);
        if (ok_ && written_) written_->push_back(relative);
    }
    // Writes bytes that are already encoded. With picture false the file is written and failures
    // still count, but the path is left out of the written list.
    void SaveFile(const std::string& relative, const std::string& bytes, bool picture) {
        const std::string path = dir_ + "/" + relative;
        std::error_code ignored;
        // The error is dropped on purpose: if the folder can't be made, the open below fails and
        // that is what gets reported.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        // Empty content counts as a failure and the file isn't opened at all, so a file already at
        // that path is not truncated.
        FILE* file = bytes.empty() ? nullptr : std::fopen(path.c_str(), "wb");
        const bool written = file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        // Buffered data may reach the disk only on closing, so a full disk can show up here even
        // though fwrite succeeded.
        if (file && std::fclose(file) != 0) ok_ = false;
        if (!written) ok_ = false;
        else if (picture && written_) written_->push_back(relative);
    }
    // A JPEG (the list's disabled check box is one); the folder is made when missing.
    void SaveJpeg(const Canvas& canvas, const std::string& relative) {
        // The encoder is handed the raw surface rather than the canvas, so pending drawing has to
        // be finished first.
        cairo_surface_flush(canvas.Surface());
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(dir_ + "/" + relative).parent_path(), ec);
        if (!platform::gfx::SavePictureFileNative(canvas.Surface(), platform::gfx::PictureFormat::Jpeg, 90,
                                                  dir_ + "/" + relative)) {
            ok_ = false;
            return;
        }
        if (written_) written_->push_back(relative);
    }
    bool Ok() const { return ok_; }

private:
    std::string dir_;
    std::vector<std::string>* written_;
    bool ok_ = true;
};

// Strokes an open line through the points in order. To outline a closed shape, repeat the first
// point at the end. The round caps reach half the width past both ends, so leave room for them
// near the picture's edge. Any path left on the context would be stroked too, so callers must
// start with none.
void Polyline(Canvas& c, std::initializer_list<std::pair<double, double>> points, double width,
              Argb colour) {
    cairo_t* cr = c.Cr();
    c.SetColor(colour);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    bool first = true;
    for (auto [x, y] : points) {
        if (first) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_stroke(cr);
}

// Unlike Polyline, this closes the shape itself, so the first point isn't repeated. It too expects
// no leftover path on the context, and filling clears the path it built.
void FillPolygon(Canvas& c, std::initializer_list<std::pair<double, double>> points, Argb colour) {
    cairo_t* cr = c.Cr();
    c.SetColor(colour);
    bool first = true;
    for (auto [x, y] : points) {
        if (first) cairo_move_to(cr, x, y);
        else cairo_line_to(cr, x, y);
        first = false;
    }
    cairo_close_path(cr);
    cairo_fill(cr);
}

// A soft shadow that fades out over the outer `fade` pixels of the picture, densest (`maxAlpha`)
// where the window begins, and clear inside: the frame the shadow window cuts into nine parts
// with 18-pixel bands. The shadow window is owned by its window and so stacks above it; a clear
// inside lets the pointer through to the window.
void DrawShadowFrame(Writer& out, const char* name, int side, int fade, int maxAlpha) {
    Canvas c(side, side);
    if (!c.Ok()) return;
    cairo_surface_t* s = c.Surface();
    // The pixels are written directly below, past cairo: flush before touching them, and mark the
    // surface dirty afterwards so that cairo doesn't work from stale contents.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    // The clear square runs from fade to side - fade. With side 60 and fade 16 that is 16 to 44,
    // so side must be more than twice fade for there to be an inside.
    const double inner0 = fade, inner1 = side - fade;
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < side; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            // Distance from the pixel's centre to the clear square along one axis, 0 when level
            // with it. At x = 8 it is 16 - 8.5 = 7.5; at x = 50 it is 50.5 - 44 = 6.5.
            const double dx = std::max({inner0 - px, 0.0, px - inner1});
            const double dy = std::max({inner0 - py, 0.0, py - inner1});
            // Using the straight-line distance rounds the corners. Out at the very corner dx and
            // dy are both 15.5, about 21.9 together, which is beyond fade, and the clamp turns the
            // negative result into 0.
            const double t = std::clamp(1.0 - std::hypot(dx, dy) / fade, 0.0, 1.0);
            const bool inside = dx == 0 && dy == 0;
            // Squaring t makes the fade steeper near the window and softer at the rim. With
            // maxAlpha 96, x = 15 on a straight side has t = 0.969 and alpha 90, x = 8 has t =
            // 0.531 and alpha 27, and x = 0 rounds to 0.
            const uint32_t a = inside ? 0 : static_cast<uint32_t>(std::lround(maxAlpha * t * t));
            // Channels must be stored multiplied by alpha, as cairo expects; adding 127 rounds to
            // nearest. The blue channel 58 at alpha 90 becomes (5220 + 127) / 255 = 20.
            auto pre = [a](uint32_t v) { return (v * a + 127) / 255; };
            row[x] = (a << 24) | (pre((kShadow >> 16) & 0xFF) << 16) | (pre((kShadow >> 8) & 0xFF) << 8) |
                     pre(kShadow & 0xFF);
        }
    }
    cairo_surface_mark_dirty(s);
    out.Save(c, std::string("blue/") + name);
}

// The background is built in layers, each covering part of the one before, so the order of the
// fills matters. The icon and the three button faces are separate pictures.
void DrawMessageBox(Writer& out) {
    constexpr int W = 340, H = 170, kTitle = 30, kBarTop = 134, r = 4;
    Canvas bg(W, H);
    if (bg.Ok()) {
        bg.FillRounded(0, 0, W, H, r, kBody);
        // The blue band is made r pixels too tall so that its lower rounded corners fall below the
        // title; the next fill paints over rows 30 to 33 and leaves a straight edge at row 30.
        bg.FillRounded(0, 0, W, kTitle + r, r, kBlue);
        bg.Fill(0, kTitle, W, r, kBody);
        // The same trick upside down: the bar starts at row 130, and the body colour then covers
        // rows 130 to 133, so only the bottom corners stay round and the bar's top edge is
        // straight at 134.
        bg.FillRounded(0, kBarTop - r, W, H - kBarTop + r, r, kBar);
        bg.Fill(1, kBarTop - r, W - 2, r, kBody);
        bg.Fill(1, kBarTop, W - 2, 1, kRule);
        // Drawn last, because the fills above reach the picture's edges and would cover the
        // outline.
        bg.StrokeRounded(0, 0, W, H, r, kOutline);
        out.Save(bg, "blue/msgbox_bg.png");
    }

    Canvas icon(32, 32);
    if (icon.Ok()) {
        icon.FillCircle(16, 16, 15, kBlue);
        icon.FillCircle(16, 9.5, 2.2, kWhite);
        icon.Line(16, 14.5, 16, 24, 3.4, kWhite);
        out.Save(icon, "blue/msgbox_icon.png");
    }

    struct State { const char* name; Argb fill; Argb outline; };
    for (const State& s : {State{"normal", kBlue, kBlueDark}, State{"hover", kBlueLight, kBlue},
                           State{"clicked", kBlueDark, kBlueDark}}) {
        Canvas b(85, 21);
        if (!b.Ok()) continue;
        b.FillRounded(0, 0, 85, 21, 3, s.fill);
        b.StrokeRounded(0, 0, 85, 21, 3, s.outline);
        out.Save(b, std::string("blue/msg_but_") + s.name + ".png");
    }
}

// Caption buttons of the title band, 43 x 21: a white glyph on the band; hover and press tint it.
void DrawWindowButtons(Writer& out) {
    constexpr int W = 43, H = 21;
    // The centre of a 43 x 21 picture lies in the middle of a pixel, hence the halves; every glyph
    // is placed relative to it.
    constexpr double cx = 21.5, cy = 10.5;
    enum Kind { Close, Minimize, Maximize, Restore };
    struct Button { const char* name; Kind kind; };
    struct State { const char* name; Argb closeFill; Argb fill; };
    // A fill of 0 means none is painted, so the normal picture holds the glyph alone. The close
    // button gets opaque reds, while the others get translucent white or black that lets the band
    // show through.
    const State states[] = {{"normal", 0, 0},
                            {"hover", kCloseHover, WithAlpha(kWhite, 0x38)},
                            {"clicked", kClosePressed, WithAlpha(0xFF000000, 0x30)}};
    // These names go straight into the file names, spelling included, so changing one renames the
    // pictures.
    for (const Button& b : {Button{"close", Close}, Button{"minimize", Minimize},
                            Button{"maxmize", Maximize}, Button{"restore", Restore}}) {
        for (const State& s : states) {
            Canvas c(W, H);
            if (!c.Ok()) continue;
            const Argb fill = b.kind == Close ? s.closeFill : s.fill;
            if (fill) c.Fill(0, 0, W, H, fill);
            switch (b.kind) {
                case Close:
                    c.Line(cx - 4.5, cy - 4.5, cx + 4.5, cy + 4.5, 1.6, kWhite);
                    c.Line(cx - 4.5, cy + 4.5, cx + 4.5, cy - 4.5, 1.6, kWhite);
                    break;
                case Minimize:
                    c.Fill(cx - 5.5, cy + 3, 11, 1.5, kWhite);
                    break;
                case Maximize:
                    c.StrokeRounded(cx - 5.5, cy - 5, 11, 10, 1, kWhite, 1.4);
                    break;
                case Restore:
                    c.StrokeRounded(cx - 3.5, cy - 6, 9, 8, 1, kWhite, 1.2);
                    c.Fill(cx - 6, cy - 3, 9, 8, fill ? fill : 0);
                    c.StrokeRounded(cx - 6, cy - 3, 9, 8, 1, kWhite, 1.2);
                    break;
            }
            out.Save(c, std::string("blue/window_") + b.name + "_" + s.name + ".png");
        }
    }
}

// The scroll buttons are stretched along the panel, so the chevron sits in a wide, flat field.
void DrawScrollButtons(Writer& out) {
    constexpr int kLong = 64, kShort = 15;
    struct State { const char* name; Argb fill; Argb glyph; };
    const State states[] = {{"normal", kBar, kGlyph}, {"hover", 0xFFD6E6F8, kBlue},
                            {"clicked", 0xFFBCD5F2, kBlueDark}};
    enum Dir { Up, Down, Left, Right };
    struct Button { const char* name; Dir dir; };
    for (const Button& b : {Button{"up", Up}, Button{"down", Down}, Button{"left", Left},
                            Button{"right", Right}}) {
        const bool vertical = b.dir == Up || b.dir == Down;
        // Up and down are 64 wide and 15 high; left and right are the same turned on its side.
        const int w = vertical ? kLong : kShort, h = vertical ? kShort : kLong;
        const double cx = w / 2.0, cy = h / 2.0;
        for (const State& s : states) {
            Canvas c(w, h);
            if (!c.Ok()) continue;
            c.FillRounded(0, 0, w, h, 3, s.fill);
            switch (b.dir) {
                // The middle point is the tip. For Up, with the centre at (32, 7.5), the line runs
                // (27, 10), (32, 5), (37, 10); the other directions mirror or turn it.
                case Up: Polyline(c, {{cx - 5, cy + 2.5}, {cx, cy - 2.5}, {cx + 5, cy + 2.5}}, 1.6, s.glyph); break;
                case Down: Polyline(c, {{cx - 5, cy - 2.5}, {cx, cy + 2.5}, {cx + 5, cy - 2.5}}, 1.6, s.glyph); break;
                case Left: Polyline(c, {{cx + 2.5, cy - 5}, {cx - 2.5, cy}, {cx + 2.5, cy + 5}}, 1.6, s.glyph); break;
                case Right: Polyline(c, {{cx - 2.5, cy - 5}, {cx + 2.5, cy}, {cx - 2.5, cy + 5}}, 1.6, s.glyph); break;
            }
            out.Save(c, std::string("blue/btn_scroll_") + b.name + "_" + s.name + ".png");
        }
    }
}

// File-type icons (looked up by extension): a page with a folded corner and a coloured label.
void DrawSysIcons(Writer& out) {
    // Each row yields one file named after ext. Extensions that share a label, such as doc and
    // docx, get identical pictures under two names. A null label selects the question mark, and
    // the colour is then not used.
    struct Type { const char* ext; const char* label; Argb colour; };
    const Type types[] = {
        {"txt", "TXT", 0xFF6B7C93},  {"log", "LOG", 0xFF6B7C93},  {"doc", "DOC", 0xFF2B65C8},
        {"docx", "DOC", 0xFF2B65C8}, {"xls", "XLS", 0xFF1E8E4E},  {"xlsx", "XLS", 0xFF1E8E4E},
        {"ppt", "PPT", 0xFFD2552B},  {"pptx", "PPT", 0xFFD2552B}, {"pdf", "PDF", 0xFFD03B3B},
        {"zip", "ZIP", 0xFF8A6D3B},  {"rar", "RAR", 0xFF8A6D3B},  {"7z", "7Z", 0xFF8A6D3B},
        {"jpg", "JPG", 0xFF7B4FC9},  {"jpeg", "JPG", 0xFF7B4FC9}, {"png", "PNG", 0xFF7B4FC9},
        {"gif", "GIF", 0xFF7B4FC9},  {"bmp", "BMP", 0xFF7B4FC9},  {"mp3", "MP3", 0xFFE08A1E},
        {"wav", "WAV", 0xFFE08A1E},  {"mp4", "MP4", 0xFFC2366E},  {"avi", "AVI", 0xFFC2366E},
        {"exe", "EXE", 0xFF4A5568},  {"html", "HTM", 0xFFE0662A}, {"htm", "HTM", 0xFFE0662A},
        {"unknown", nullptr, 0},
    };
    for (const Type& t : types) {
        Canvas c(32, 32);
        if (!c.Ok()) continue;
        constexpr double L = 6.5, T = 2.5, R = 25.5, B = 29.5, fold = 7;
        FillPolygon(c, {{L, T}, {R - fold, T}, {R, T + fold}, {R, B}, {L, B}}, kWhite);
        // Polyline leaves the line open, so the first corner is given again to close the page's
        // outline.
        Polyline(c, {{L, T}, {R - fold, T}, {R, T + fold}, {R, B}, {L, B}, {L, T}}, 1, 0xFF9FB3C8);
        // The flap is painted over the white page and its outline, filling the triangle below the
        // cut corner from (18.5, 2.5) to (25.5, 9.5).
        FillPolygon(c, {{R - fold, T}, {R - fold, T + fold}, {R, T + fold}}, 0xFFDDE6F0);
        if (t.label) {
            // The label is 26 wide, from 3 to 29, and so sticks out on both sides of the page,
            // which spans 6.5 to 25.5.
            c.FillRounded(3, 16, 26, 10, 2, t.colour);
            c.TextCentred(t.label, "Tahoma", 8, true, 16, 21, kWhite);
        } else {
            c.TextCentred("?", "Tahoma", 14, true, 16, 17.5, kGlyph);
        }
        out.Save(c, std::string("blue/sysicon/") + t.ext + ".png");
    }
}

// A new status needs a case in DrawStatusMark, which has no default, and a row in DrawUserStatus
// to get its two files.
enum class Status { Online, Busy, Away, Invisible, Offline };

// A status mark centred on (cx, cy) with radius r; the glyph tells the statuses apart without
// relying on colour alone.
void DrawStatusMark(Canvas& c, Status s, double cx, double cy, double r) {
    switch (s) {
        case Status::Online:
            c.FillCircle(cx, cy, r, kOnline);
            // All glyph measures are fractions of r, so the mark scales as a whole. At r = 5 the
            // tick starts 2.25 left of the centre and is 1.4 wide.
            Polyline(c, {{cx - r * 0.45, cy}, {cx - r * 0.1, cy + r * 0.38}, {cx + r * 0.5, cy - r * 0.35}},
                     r * 0.28, kWhite);
            break;
        case Status::Busy:
            c.FillCircle(cx, cy, r, kBusy);
            c.Line(cx - r * 0.5, cy, cx + r * 0.5, cy, r * 0.32, kWhite);
            break;
        case Status::Away:
            c.FillCircle(cx, cy, r, kAway);
            Polyline(c, {{cx, cy - r * 0.55}, {cx, cy}, {cx + r * 0.45, cy + r * 0.3}}, r * 0.26, kWhite);
            break;
        case Status::Invisible:
            c.FillCircle(cx, cy, r, kOffline);
            // Invisible and offline share the same grey; the white centre is all that separates
            // them.
            c.FillCircle(cx, cy, r * 0.55, kWhite);
            break;
        case Status::Offline:
            c.FillCircle(cx, cy, r, kOffline);
            break;
    }
}

void DrawUserStatus(Writer& out) {
    struct Row { const char* name; Status status; };
    for (const Row& row : {Row{"online", Status::Online}, Row{"busy", Status::Busy}, Row{"away", Status::Away},
                           Row{"invisible", Status::Invisible}, Row{"offline", Status::Offline}}) {
        Canvas icon(11, 11);
        if (icon.Ok()) {
            DrawStatusMark(icon, row.status, 5.5, 5.5, 5);
            out.Save(icon, std::string("blue/userstatus/") + row.name + ".png");
        }
        // The masked badge is drawn over a 32 x 32 avatar from the avatar's own source
        // rectangle, so it has the avatar's size and marks only its corner.
        Canvas badge(32, 32);
        if (badge.Ok()) {
            // The white disc leaves a ring 1.5 pixels wide around the mark, setting it off from
            // the avatar beneath. It ends at 25.5 + 6.5 = 32, exactly the picture's edge.
            badge.FillCircle(25.5, 25.5, 6.5, kWhite);
            DrawStatusMark(badge, row.status, 25.5, 25.5, 5);
            out.Save(badge, std::string("blue/userstatus/") + row.name + "_ex.png");
        }
    }
    Canvas hover(22, 13);
    if (hover.Ok()) {
        hover.FillRounded(0, 0, 22, 13, 2, WithAlpha(kWhite, 0x40));
        hover.StrokeRounded(0, 0, 22, 13, 2, WithAlpha(kWhite, 0x90));
        out.Save(hover, "blue/userstatus/hover.png");
    }
    Canvas arrow(8, 8);
    if (arrow.Ok()) {
        FillPolygon(arrow, {{1, 2.5}, {7, 2.5}, {4, 6}}, kWhite);
        out.Save(arrow, "blue/userstatus/buttondown.png");
    }
}

// Twelve frames of a spinner: the darkest spoke moves one step clockwise per frame.
void DrawWaiting(Writer& out) {
    constexpr int kFrames = 12;
    for (int n = 0; n < kFrames; ++n) {
        Canvas c(16, 16);
        if (!c.Ok()) continue;
        for (int k = 0; k < kFrames; ++k) {
            // Number of steps since spoke k was the darkest. Adding kFrames keeps the remainder
            // from going negative: in frame 2, spoke 2 has age 0, spoke 1 has age 1 and spoke 3
            // has age 11.
            const int age = (n - k + kFrames) % kFrames;
            // The floor matters only for the oldest spoke: age 10 gives 0.167, but age 11 would
            // give 0.083 and is lifted to 0.15 so that the spoke stays visible.
            const double alpha = std::max(0.15, 1.0 - age / double(kFrames));
            // Subtracting a quarter turn puts spoke 0 at the top. As y grows downwards, larger
            // angles run clockwise.
            const double a = k * 2 * M_PI / kFrames - M_PI / 2;
            c.Line(8 + 3.2 * std::cos(a), 8 + 3.2 * std::sin(a), 8 + 6.6 * std::cos(a), 8 + 6.6 * std::sin(a),
                   1.6, WithAlpha(kBlue, static_cast<uint8_t>(std::lround(255 * alpha))));
        }
        out.Save(c, "blue/anm_waiting_16_16/" + std::to_string(n) + ".png");
    }
}

// The wallpaper behind main windows: the theme blue with a few soft light discs.
void DrawWallpaper(Writer& out) {
    constexpr int W = 1280, H = 800;
    Canvas c(W, H);
    if (!c.Ok()) return;
    // The opaque base comes first, as the discs are blended onto it. Some are centred near or
    // beyond an edge, so only part of them shows.
    c.Fill(0, 0, W, H, kWallpaper);
    c.FillCircle(1180, -60, 420, WithAlpha(kWallpaperDeep, 0x60));
    c.FillCircle(140, 760, 360, WithAlpha(kWallpaperDeep, 0x50));
    c.FillCircle(980, 120, 200, WithAlpha(kWhite, 0x12));
    c.FillCircle(360, 90, 120, WithAlpha(kWhite, 0x0E));
    c.FillCircle(700, 620, 260, WithAlpha(kWhite, 0x0A));
    out.Save(c, "wallpaper/wp_blue.png");
}

void DrawAvatars(Writer& out) {
    // Default avatar: a light person silhouette on grey-blue.
    Canvas wolf(32, 32);
    if (wolf.Ok()) {
        wolf.FillRounded(0, 0, 32, 32, 4, 0xFFB8C4D2);
        cairo_t* cr = wolf.Cr();
        cairo_save(cr);
        cairo_rectangle(cr, 0, 0, 32, 32);
        // The shoulders reach below the picture, so drawing is confined to the 32 x 32 square
        // until the outer restore.
        cairo_clip(cr);
        wolf.FillCircle(16, 12.5, 5.8, kWhite);
        cairo_save(cr);
        cairo_translate(cr, 16, 31);
        // Scaling a unit circle gives an ellipse for the shoulders, centred on (16, 31) and 10.5
        // by 9.5 in half-axes. Its top is at 21.5, a little below the head, which ends at 18.3.
        cairo_scale(cr, 10.5, 9.5);
        cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
        // Restoring drops the scaling but keeps the path, which cairo doesn't count as part of the
        // saved state, so the ellipse is still there to be filled.
        cairo_restore(cr);
        wolf.SetColor(kWhite);
        cairo_fill(cr);
        cairo_restore(cr);
        out.Save(wolf, "user/wolf.png");
    }
    // Built-in faces: one character each on a colour of its own.
    struct Face { const char* text; Argb colour; };
    // The position in this list gives the file its number, from 1 to 8. Append new faces at the
    // end, or the existing numbers will show different pictures.
    const Face faces[] = {{"福", 0xFFD9534F}, {"乐", 0xFFF0A030}, {"星", 0xFF5B6EE1}, {"云", 0xFF3AA0D8},
                          {"山", 0xFF3C9D5D}, {"海", 0xFF1F78B4}, {"竹", 0xFF6AA84F}, {"梅", 0xFFC2477E}};
    int n = 1;
    for (const Face& f : faces) {
        Canvas c(32, 32);
        if (c.Ok()) {
            c.FillRounded(0, 0, 32, 32, 4, f.colour);
            c.TextCentred(f.text, "宋体", 19, true, 16, 16, kWhite);
            out.Save(c, "user/sysfaces/" + std::to_string(n) + ".png");
        }
        // Counted even when the canvas failed, so the faces after it keep their own numbers.
        ++n;
    }
}

// The marketing list: the header band (theme and market folders), the selected row, the
// check box's five pictures (the disabled one a JPEG) and the caption bullet.
void DrawMarketList(Writer& out) {
    // Every header cell stretches it to its own width: a column of its own would grow into a
    // grey smear at each cell's right end, so it changes only from row to row.
    Canvas header(8, 28);
    if (header.Ok()) {
        header.Fill(0, 0, 8, 28, kBar);
        header.Fill(0, 27, 8, 1, kRule);
        out.Save(header, "blue/list_ctrl_title_bk.png");
        out.Save(header, "blue/market/list_ctrl_title_bk.png");
    }
    Canvas row(8, 40);
    if (row.Ok()) {
        row.Fill(0, 0, 8, 40, 0xFFD9E8F8);
        row.Fill(0, 39, 8, 1, kRule);
        out.Save(row, "blue/market/list_ctrl_row_item_clicked.png");
    }
    // Here jpeg does more than choose the encoder: it also marks the disabled look, with a white
    // ground behind the box and a grey tick.
    struct Box {
        const char* path;
        Argb fill, edge;
        bool tick;
        bool jpeg;
    };
    const Box boxes[] = {{"blue/login_check_normal.png", kWhite, kRule, false, false},
                         {"blue/market/login_check_hover.png", kWhite, kBlueLight, false, false},
                         {"blue/market/login_check_clicked.png", kBlue, kBlueDark, true, false},
                         {"blue/market/login_check_clicked_hover.png", kBlueLight, kBlue, true, false},
                         {"blue/market/login_check_clicked_enable.jpg", 0xFFE4E7EB, kOffline, true, true}};
    for (const Box& b : boxes) {
        Canvas c(14, 14);
        if (!c.Ok()) continue;
        if (b.jpeg) c.Fill(0, 0, 14, 14, kWhite);  // JPEG has no alpha: no corners to show through
        c.FillRounded(0.5, 0.5, 13, 13, 2, b.fill);
        c.StrokeRounded(0.5, 0.5, 13, 13, 2, b.edge, 1);
        // The disabled box is pale, so a white tick would hardly show on it; it takes the grey of
        // its edge instead.
        if (b.tick) Polyline(c, {{3.5, 7.2}, {6, 9.8}, {10.6, 4.4}}, 1.8, b.jpeg ? kOffline : kWhite);
        if (b.jpeg)
            out.SaveJpeg(c, b.path);
        else
            out.Save(c, b.path);
    }
    Canvas bullet(8, 8);
    if (bullet.Ok()) {
        bullet.FillCircle(4, 4, 3, kAway);
        out.Save(bullet, "blue/T1_T2_sem_point.png");
    }
}

}  // namespace

// The screenshot tool's cursor: a thin cross, dark inside a light outline so it shows on any
// screen, its hotspot at the centre.
void DrawScreenshotCursor(Writer& out) {
    Canvas c(32, 32);
    if (!c.Ok()) return;
    // The wide white pass over all four arms must come before the narrow dark one, or it would
    // cover the dark line. One pixel of white is left on each side.
    for (auto [width, colour] : {std::pair{3.0, kWhite}, std::pair{1.0, Argb{0xFF202020}}}) {
        // The arms stop at 13 and start again at 20, which keeps the point being aimed at
        // uncovered. They run along 16.5, the middle of pixel 16, and that pixel is the hotspot
        // passed below.
        c.Line(16.5, 2, 16.5, 13, width, colour);
        c.Line(16.5, 20, 16.5, 31, width, colour);
        c.Line(2, 16.5, 13, 16.5, width, colour);
        c.Line(20, 16.5, 31, 16.5, width, colour);
    }
    out.SaveCursor(c, "blue/tss_cursor.cur", 16, 16);
}

// Draws the whole set through one Writer and carries on after a failed write, so a false result
// can still leave most files in place. Paths are relative to skinsDir; written may be null.
bool DrawProductSkins(const std::string& skinsDir, std::vector<std::string>* written) {
    Writer out(skinsDir, written);
    DrawMessageBox(out);
    DrawShadowFrame(out, "bg_shadow_frame.png", 60, 16, kShadowMaxAlpha);
    // The two tips frames have the same pixels under different names, and are fainter than the
    // window's frame: 56 at most against 96.
    DrawShadowFrame(out, "bg_tips_shadow_frame.png", 60, 16, kTipsShadowMaxAlpha);
    DrawShadowFrame(out, "bg_tips_shadow_frame0.png", 60, 16, kTipsShadowMaxAlpha);
    DrawWindowButtons(out);
    DrawScrollButtons(out);
    DrawSysIcons(out);
    DrawUserStatus(out);
    DrawWaiting(out);
    DrawWallpaper(out);
    DrawAvatars(out);
    DrawScreenshotCursor(out);
    DrawMarketList(out);
    // The other drawing functions see only these callbacks, not the Writer. The callbacks refer to
    // the local out, so they must not be kept beyond this call.
    const SavePicture save = [&out](const Canvas& c, const std::string& path) { out.Save(c, path); };
    DrawProductButtonPictures(save);
    const SaveBytes saveBytes = [&out](const std::string& path, const std::string& bytes, bool picture) {
        out.SaveFile(path, bytes, picture);
    };
    DrawAccessoryPictures(save, saveBytes);
    DrawChatPictures(save, saveBytes);
    DrawContactPictures(save, saveBytes);
    DrawFriendPictures(save);
    DrawAppsPictures(save, saveBytes);
    DrawBrandPictures(save, saveBytes);
    DrawProductBuddyListPictures(save);
    DrawHistoryPictures(save);
    DrawProductFriendListPictures(save);
    DrawMailPictures(save);
    DrawEditorPictures(save);
    // This writes blue/list_ctrl_title_bk.png and the blue/window_restore_ pictures to paths
    // already used by DrawMarketList and DrawWindowButtons above. The order of the calls therefore
    // decides which version remains, and those paths are recorded twice.
    DrawResultListPictures(save);
    DrawPlatformPictures(save);
    DrawMarketingPictures(save, [&out](const std::string& path, const std::string& bytes, bool picture) {
        out.SaveFile(path, bytes, picture);
    });
    return out.Ok();
}

}  // namespace skingen
