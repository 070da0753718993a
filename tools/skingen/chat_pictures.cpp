// The chat window's pictures: the placeholders of the message view (a turning wheel while a
// picture is on its way, a press-to-fetch card, a broken picture), the header, toolbar and
// contact-card bands, the toolbar and bottom buttons, the face frame, and the "mbchat" layout
// that names them.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr int kPlaceholder = 32;
constexpr int kWheelFrames = 8;
constexpr Argb kPaper = 0xFFF2F5F9;
constexpr Argb kFailRed = 0xFFD9534F;

// The wheel's palette: white, the light and dark spoke colours and the steps between them.
std::vector<Argb> WheelPalette() {
    std::vector<Argb> colours;
    for (int i = 0; i < 16; ++i) {
        const double t = i / 15.0;
        auto mix = [t](int from, int to) { return static_cast<Argb>(std::lround(from + (to - from) * t)); };
        colours.push_back(0xFF000000u | mix(0xFF, 0x2D) << 16 | mix(0xFF, 0x7B) << 8 | mix(0xFF, 0xD6));
    }
    return colours;
}

// Eight spokes whose shade runs round, one step per frame.
void DrawReceiving(const SaveBytes& saveBytes) {
    const std::vector<Argb> colours = WheelPalette();
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < kWheelFrames; ++f) {
        Canvas c(kPlaceholder, kPlaceholder);
        if (!c.Ok()) return saveBytes("blue/receiving.gif", "", true);
        c.Fill(0, 0, kPlaceholder, kPlaceholder, kWhite);
        for (int s = 0; s < kWheelFrames; ++s) {
            const double angle = s * 2 * M_PI / kWheelFrames;
            const int age = (s - f + kWheelFrames) % kWheelFrames;  // 0: the head of the turn
            const Argb shade = colours[static_cast<size_t>(15 - age * 12 / (kWheelFrames - 1))];
            c.Line(16 + 6 * std::sin(angle), 16 - 6 * std::cos(angle), 16 + 12 * std::sin(angle),
                   16 - 12 * std::cos(angle), 3, shade);
        }
        frames.push_back(GifIndices(c, colours));
    }
    std::string gif;
    if (!EncodeLoopingGif(kPlaceholder, kPlaceholder, frames, std::vector<int>(kWheelFrames, 10), colours, gif))
        gif.clear();
    saveBytes("blue/receiving.gif", gif, true);
}

// A framed card with a mountain picture: the shape every picture placeholder shares.
void DrawPictureCard(Canvas& c, Argb frame) {
    c.FillRounded(0.5, 0.5, kPlaceholder - 1, kPlaceholder - 1, 3, kPaper);
    c.StrokeRounded(0, 0, kPlaceholder, kPlaceholder, 3, frame);
    c.FillCircle(10, 10, 3, frame);
}

void DrawPlaceholders(const SavePicture& save) {
    Canvas click(kPlaceholder, kPlaceholder);
    if (click.Ok()) {
        DrawPictureCard(click, kBlue);
        // A downward arrow: press to fetch.
        click.Line(19, 8, 19, 22, 2.4, kBlue);
        click.Line(13.5, 17, 19, 23, 2.4, kBlue);
        click.Line(24.5, 17, 19, 23, 2.4, kBlue);
        click.Fill(11, 25, 16, 2, kBlue);
        save(click, "blue/receiving_click.png");
    }
    Canvas fail(kPlaceholder, kPlaceholder);
    if (fail.Ok()) {
        DrawPictureCard(fail, kOffline);
        fail.FillCircle(21, 21, 8, kFailRed);
        fail.Line(17.5, 17.5, 24.5, 24.5, 2, kWhite);
        fail.Line(17.5, 24.5, 24.5, 17.5, 2, kWhite);
        save(fail, "blue/receiving_fail.png");
    }
}

// The bands of the window: header and bars run 1,600 pixels wide and are clipped to the window.
void DrawBands(const SavePicture& save) {
    Canvas top(1600, 92);
    if (top.Ok()) {
        for (int y = 0; y < 92; ++y) {
            const double t = y / 91.0;
            const Argb c = 0xFF000000u | static_cast<Argb>(std::lround(0x2D + (0x1D - 0x2D) * t)) << 16 |
                           static_cast<Argb>(std::lround(0x7B + (0x5F - 0x7B) * t)) << 8 |
                           static_cast<Argb>(std::lround(0xD6 + (0xAE - 0xD6) * t));
            top.Fill(0, y, 1600, 1, c);
        }
        save(top, "blue/market/v6_bk_chat_top.png");
    }
    Canvas bar(1600, 30);
    if (bar.Ok()) {
        bar.Fill(0, 0, 1600, 30, kBar);
        bar.Fill(0, 0, 1600, 1, kRule);
        save(bar, "blue/market/v6_bk_chat_botton.png");
    }
    Canvas info(152, 143);
    if (info.Ok()) {
        info.FillRounded(0, 0, 152, 143, 4, kWhite);
        info.StrokeRounded(0, 0, 152, 143, 4, kRule);
        info.Fill(1, 22, 150, 1, kRule);
        save(info, "blue/market/v6_bk_info.png");
    }
    // The company card: a building on a pale card.
    Canvas card(112, 120);
    if (card.Ok()) {
        card.FillRounded(0, 0, 112, 120, 6, kBar);
        card.StrokeRounded(0, 0, 112, 120, 6, kRule);
        card.Fill(34, 30, 44, 62, kGlyph);
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 3; ++col) card.Fill(40 + col * 12, 36 + row * 13, 8, 8, kWhite);
        card.Fill(50, 80, 12, 12, kBlueDark);
        card.Fill(22, 92, 68, 2, kGlyph);
        save(card, "blue/chat_company_show.png");
    }
    Canvas face(44, 44);
    if (face.Ok()) {
        face.FillRounded(0, 0, 44, 44, 3, WithAlpha(kWhite, 0x60));
        face.StrokeRounded(0, 0, 44, 44, 3, WithAlpha(kWhite, 0xC0));
        save(face, "blue/bg_userface_normal.png");
    }
}

struct State {
    const char* name;
    Argb fill;
    Argb outline;
};
constexpr State kStates[] = {{"normal", kBlue, kBlueDark}, {"hover", kBlueLight, kBlue}, {"clicked", kBlueDark, kBlueDark}};

// The toolbar's glyphs (20 x 20, drawn on the toolbar strip), with one hover and one pressed
// field for all of them, since the glyph stays the button's icon.
void DrawToolbar(const SavePicture& save) {
    enum Glyph { Expression, Picture, File, Shot, Record };
    struct Tool { const char* name; Glyph glyph; };
    for (const Tool& t : {Tool{"expression", Expression}, Tool{"picture", Picture}, Tool{"file", File},
                          Tool{"shotscreen", Shot}, Tool{"record", Record}}) {
        Canvas c(20, 20);
        if (!c.Ok()) continue;
        switch (t.glyph) {
            case Expression:
                c.FillCircle(10, 10, 8.5, kAway);
                c.FillCircle(7, 8, 1.3, kInk), c.FillCircle(13, 8, 1.3, kInk);
                c.Line(6.5, 12.5, 13.5, 12.5, 1.4, kInk);
                break;
            case Picture:
                c.StrokeRounded(1, 3, 18, 14, 2, kGlyph, 1.4);
                c.FillCircle(7, 8, 1.8, kAway);
                c.Line(3, 15, 9, 10, 1.4, kOnline), c.Line(9, 10, 17, 15, 1.4, kOnline);
                break;
            case File:
                c.StrokeRounded(4, 1, 12, 18, 1, kGlyph, 1.4);
                c.Line(7, 7, 13, 7, 1.2, kGlyph), c.Line(7, 10, 13, 10, 1.2, kGlyph), c.Line(7, 13, 11, 13, 1.2, kGlyph);
                break;
            case Shot:
                c.Line(5, 1, 5, 15, 1.6, kGlyph), c.Line(1, 5, 15, 5, 1.6, kGlyph);
                c.Line(15, 5, 15, 19, 1.6, kGlyph), c.Line(5, 15, 19, 15, 1.6, kGlyph);
                break;
            case Record:
                // The chat records (the history), shown as the main window's history clock is.
                c.FillCircle(10, 10, 8, kGlyph);
                c.FillCircle(10, 10, 6.5, kWhite);
                c.Line(10, 10, 10, 5.5, 1.6, kGlyph), c.Line(10, 10, 13.5, 11.5, 1.6, kGlyph);
                break;
        }
        save(c, std::string("blue/market/chat_tool_") + t.name + ".png");
    }
    for (const State& s : {State{"hover", WithAlpha(kBlue, 0x30), kBlueLight},
                           State{"clicked", WithAlpha(kBlue, 0x58), kBlue}}) {
        Canvas c(56, 24);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, 56, 24, 3, s.fill);
        c.StrokeRounded(0, 0, 56, 24, 3, s.outline);
        save(c, std::string("blue/market/chat_tool_") + s.name + ".png");
    }
}

// The bottom buttons carry their captions in the picture (the layout gives them none): close
// and send, 69 x 24, and the send-keys arrow, 18 x 24, that sits on the send button's right.
void DrawBottomButtons(const SavePicture& save) {
    for (const State& s : kStates) {
        Canvas close(69, 24), send(69, 24), keys(18, 24);
        if (close.Ok()) {
            close.FillRounded(0, 0, 69, 24, 3, s.fill == kBlue ? kBody : s.fill == kBlueLight ? kWhite : kBar);
            close.StrokeRounded(0, 0, 69, 24, 3, kRule);
            close.TextCentred("关闭(C)", "宋体", 12, false, 34.5, 12, kInk);
            save(close, std::string("blue/market/v6_close_chat_") + s.name + ".png");
        }
        if (send.Ok()) {
            send.FillRounded(0, 0, 69, 24, 3, s.fill);
            send.Fill(66, 0, 3, 24, s.fill);
            send.StrokeRounded(0, 0, 69, 24, 3, s.outline);
            send.TextCentred("发送(S)", "宋体", 12, false, 34.5, 12, kWhite);
            save(send, std::string("blue/market/v6_sent_chat_") + s.name + ".png");
        }
        if (keys.Ok()) {
            keys.FillRounded(0, 0, 18, 24, 3, s.fill);
            keys.Fill(0, 0, 3, 24, s.fill);
            keys.StrokeRounded(0, 0, 18, 24, 3, s.outline);
            keys.Fill(0, 4, 1, 16, WithAlpha(kWhite, 0x90));
            keys.Line(5.5, 10.5, 9, 14, 1.4, kWhite), keys.Line(12.5, 10.5, 9, 14, 1.4, kWhite);
            save(keys, std::string("blue/market/v6_keychange_") + s.name + ".png");
        }
    }
}

// A font element in the layout's form (`face` in code page 936).
std::string Font(int size, bool bold, Argb colour) {
    return "<font>\n<size>" + std::to_string(size) + "</size>\n<bold>" + (bold ? "1" : "0") +
           "</bold>\n<italic>0</italic>\n<underline>0</underline>\n<antialias>1</antialias>\n<shadow>0</shadow>\n"
           "<name>宋体</name>\n<color>\n<red>" + std::to_string((colour >> 16) & 0xFF) + "</red>\n<green>" +
           std::to_string((colour >> 8) & 0xFF) + "</green>\n<blue>" + std::to_string(colour & 0xFF) +
           "</blue>\n</color>\n</font>\n";
}

struct Control {
    const char* name;
    const char* text;  // key into lang.xml, or empty
    int left, top, width, height;
    std::string normal, hover, clicked;
    bool font;
};

// The layout of the chat window: its starting size (the window cannot be made smaller than
// 550 x 480) and the controls it reads from the skin. The window lays out the moving ones
// itself; positions here are those of the starting size.
std::string ChatLayout() {
    constexpr int W = 620, H = 540;
    const std::string tool = "market/chat_tool_";
    const std::vector<Control> controls = {
        {"lbl_title", "", 50, 4, 300, 18, "", "", "", true},
        {"btn_close", "", W - 43, 0, 43, 21, "window_close_normal.png", "window_close_hover.png", "window_close_clicked.png", false},
        {"btn_max", "", W - 86, 0, 43, 21, "window_maxmize_normal.png", "window_maxmize_hover.png", "window_maxmize_clicked.png", false},
        {"btn_minimize", "", W - 129, 0, 43, 21, "window_minimize_normal.png", "window_minimize_hover.png", "window_minimize_clicked.png", false},
        {"btn_expression", "chat_expression", 1, H - 200, 56, 24, tool + "expression.png", tool + "hover.png", tool + "clicked.png", true},
        {"btn_picture", "chat_picture", 61, H - 200, 56, 24, tool + "picture.png", tool + "hover.png", tool + "clicked.png", true},
        {"btn_file", "chat_file", 121, H - 200, 56, 24, tool + "file.png", tool + "hover.png", tool + "clicked.png", true},
        {"btn_shotscreen", "chat_shotscreen", 181, H - 200, 56, 24, tool + "shotscreen.png", tool + "hover.png", tool + "clicked.png", true},
        {"btn_record", "chat_record", 241, H - 200, 80, 24, tool + "record.png", tool + "hover.png", tool + "clicked.png", true},
        {"btn_box_close", "", 130, H - 28, 69, 24, "market/v6_close_chat_normal.png", "market/v6_close_chat_hover.png", "market/v6_close_chat_clicked.png", false},
        {"btn_send", "", 219, H - 28, 69, 24, "market/v6_sent_chat_normal.png", "market/v6_sent_chat_hover.png", "market/v6_sent_chat_clicked.png", false},
        {"btn_shotcut_key_change", "", 288, H - 28, 18, 24, "market/v6_keychange_normal.png", "market/v6_keychange_hover.png", "market/v6_keychange_clicked.png", false},
    };
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<layout>\n<dialog>\n<width>" + std::to_string(W) +
                      "</width>\n<height>" + std::to_string(H) +
                      "</height>\n<resize>1</resize>\n<move>1</move>\n<frame>0</frame>\n<round>1</round>\n"
                      "<shadow>1</shadow>\n<child>0</child>\n</dialog>\n<control>\n";
    for (const Control& c : controls) {
        xml += "<ctrl>\n<name>" + std::string(c.name) + "</name>\n";
        if (*c.text) xml += "<text>" + std::string(c.text) + "</text>\n";
        xml += "<left>" + std::to_string(c.left) + "</left>\n<top>" + std::to_string(c.top) + "</top>\n<width>" +
               std::to_string(c.width) + "</width>\n<height>" + std::to_string(c.height) + "</height>\n";
        if (!c.normal.empty())
            xml += "<normal>" + c.normal + "</normal>\n<hover>" + c.hover + "</hover>\n<clicked>" + c.clicked + "</clicked>\n";
        if (c.font) xml += std::string(c.name) == "lbl_title" ? Font(10, false, 0xFFF0F0F0) : Font(9, false, 0xFF606061);
        xml += "</ctrl>\n";
    }
    return xml + "</control>\n</layout>\n";
}

// The chat window's icon (the task bar's and the window manager's): a speech bubble on the
// theme's blue, 32 x 32 as the system icon size.
void DrawWindowIcon(const SavePicture& save) {
    Canvas icon(32, 32);
    if (!icon.Ok()) return;
    icon.FillRounded(1, 1, 30, 30, 6, kBlue);
    icon.FillRounded(6, 7, 20, 14, 5, kWhite);
    icon.Line(11, 20, 9, 26, 3, kWhite);
    icon.FillCircle(11, 14, 1.6, kBlue);
    icon.FillCircle(16, 14, 1.6, kBlue);
    icon.FillCircle(21, 14, 1.6, kBlue);
    save(icon, "blue/window_icon.png");
}

}  // namespace

void DrawChatPictures(const SavePicture& save, const SaveBytes& saveBytes) {
    DrawReceiving(saveBytes);
    DrawPlaceholders(save);
    DrawBands(save);
    DrawToolbar(save);
    DrawBottomButtons(save);
    DrawWindowIcon(save);
    saveBytes("blue/xml/mbchat.xml", ChatLayout(), false);
}

}  // namespace skingen
