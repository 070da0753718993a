// The buddy list's contact windows: the user card's "userinfo" layout and white card, the
// details window's title band, buttons and face frames, and the avatar dialog's tabs, buttons
// and preview frame.
#include <cstdint>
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
    // Caption colour. The face frames reuse this type and leave it 0, as they draw no text.
    Argb ink;
};

const State kStates[] = {{"normal", kBar, kRule, kInk},
                         {"hover", 0xFFD6E6F8, kBlueLight, kBlueDark},
                         {"clicked", 0xFFBCD5F2, kBlueDark, kBlueDark}};

// Saves one picture per entry of kStates. A null caption leaves the plate blank. The underscore
// before the state is added here, so a stem must not end in one.
void Button(const SavePicture& save, const std::string& stem, const char* caption, int w, int h) {
    for (const State& s : kStates) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 3, s.fill);
        c.StrokeRounded(0, 0, w, h, 3, s.edge);
        if (caption) c.TextCentred(caption, "宋体", 12, false, w / 2.0, h / 2.0, s.ink);
        save(c, "blue/" + stem + "_" + s.name + ".png");
    }
}

// Splits the colour into decimal channels and drops its alpha: 0xFF606061 becomes red 96, green
// 96, blue 97.
std::string Font(int size, Argb colour) {
    return "<font>\n<size>" + std::to_string(size) +
           "</size>\n<bold>0</bold>\n<italic>0</italic>\n<underline>0</underline>\n<antialias>1</antialias>\n"
           "<shadow>0</shadow>\n<name>宋体</name>\n<color>\n<red>" +
           std::to_string((colour >> 16) & 0xFF) + "</red>\n<green>" + std::to_string((colour >> 8) & 0xFF) +
           "</green>\n<blue>" + std::to_string(colour & 0xFF) + "</blue>\n</color>\n</font>\n";
}

// The hover card: 250 x 150, the face at the left, five lines beside it and the site button.
std::string CardLayout() {
    struct Control {
        const char* name;
        const char* text;
        int left, top, width, height;
        const char* normal;
        const char* hover;
        const char* clicked;
    };
    // An empty text or picture name is a switch: the loop below then leaves out the elements that
    // depend on it. The text lines and the site button share a right edge at x = 240 (80 + 160 and
    // 188 + 52), ten pixels inside the card.
    const Control controls[] = {
        {"lbl_logo", "", 14, 16, 56, 56, "bg_userface_normal.png", "bg_userface_hover.png", "bg_userface_clicked.png"},
        {"lbl_company", "card_company", 80, 14, 160, 20, "", "", ""},
        {"lbl_name", "card_name", 80, 38, 160, 20, "", "", ""},
        {"lbl_email", "card_email", 80, 62, 160, 20, "", "", ""},
        {"lbl_tel", "card_tel", 80, 86, 160, 20, "", "", ""},
        {"lbl_site", "card_site", 80, 110, 104, 20, "", "", ""},
        {"btn_site", "", 188, 110, 52, 20, "card_site_normal.png", "card_site_hover.png", "card_site_clicked.png"},
        {"lbl_site_text", "card_site_text", 0, 0, 0, 0, "", "", ""},
    };
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<layout>\n<dialog>\n<width>250</width>\n<height>150</height>\n"
        "<resize>0</resize>\n<move>0</move>\n<frame>1</frame>\n<round>0</round>\n<shadow>1</shadow>\n<child>0</child>\n"
        "</dialog>\n<control>\n";
    for (const Control& c : controls) {
        xml += "<ctrl>\n<name>" + std::string(c.name) + "</name>\n";
        if (*c.text) xml += "<text>" + std::string(c.text) + "</text>\n";
        xml += "<left>" + std::to_string(c.left) + "</left>\n<top>" + std::to_string(c.top) + "</top>\n<width>" +
               std::to_string(c.width) + "</width>\n<height>" + std::to_string(c.height) + "</height>\n";
        // Only the normal name is tested, so a control that has one must name its hover and
        // clicked pictures too.
        if (*c.normal)
            xml += std::string("<normal>") + c.normal + "</normal>\n<hover>" + c.hover + "</hover>\n<clicked>" + c.clicked +
                   "</clicked>\n";
        // The font follows the text: lbl_logo and btn_site have no text key and so get no font
        // element.
        if (*c.text) xml += Font(9, 0xFF606061);
        xml += "</ctrl>\n";
    }
    return xml + "</control>\n</layout>\n";
}

// The find list's row picture: a person on black, the colour the list takes as its mask. A
// 24-bit BMP, as the list's image list loads it.
std::string RowPictureBmp() {
    constexpr int kSide = 20;
    // BMP rows must fill whole groups of four bytes. 20 * 3 = 60 does; another side length may
    // need padding added to each row.
    constexpr int kRow = kSide * 3;  // already a multiple of 4
    // 54 header bytes and 1,200 pixel bytes, 1,254 in all. The zero fill supplies both the black
    // background and the header fields not set below.
    std::string bmp(54 + kRow * kSide, '\0');
    auto put32 = [&bmp](size_t at, uint32_t v) {
        // Writes the low byte first, as BMP requires, whatever the byte order of the machine
        // running the generator.
        for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    // The pixels start after the 14-byte file header and the 40-byte info header.
    put32(10, 54);
    put32(14, 40);
    put32(18, kSide);
    // A positive height means the rows are stored bottom-up, which the pixel offset below has to
    // match.
    put32(22, kSide);
    // One plane and 24 bits per pixel are 16-bit fields; their high bytes stay zero from the fill.
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, kRow * kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            // Both shapes centre on x = 9.5, the middle of columns 0 to 19. The head is a circle
            // covering rows 3 to 10; the shoulders are an ellipse around y = 17, cut to rows 12 to
            // 18, which leaves row 11 black as the neck gap.
            const double hx = x - 9.5, hy = y - 6.5, by = y - 17.0;
            const bool head = hx * hx + hy * hy <= 12.5;
            const bool body = y >= 12 && y <= 18 && hx * hx / 42.0 + by * by / 30.0 <= 1.0;
            if (!head && !body) continue;
            // Flips y for the bottom-up order: pixel (9, 3) goes to 54 + 16 * 60 + 27 = 1041.
            const size_t at = 54 + static_cast<size_t>(kSide - 1 - y) * kRow + static_cast<size_t>(x) * 3;
            // BMP stores blue, green, red, so the low byte of the colour comes first.
            bmp[at] = static_cast<char>(kGlyph & 0xFF);
            bmp[at + 1] = static_cast<char>((kGlyph >> 8) & 0xFF);
            bmp[at + 2] = static_cast<char>((kGlyph >> 16) & 0xFF);
        }
    return bmp;
}

}  // namespace

void DrawContactPictures(const SavePicture& save, const SaveBytes& saveBytes) {
    {
        Canvas white(250, 150);
        if (white.Ok()) {
            white.Fill(0, 0, 250, 150, kWhite);
            white.Fill(0, 0, 250, 1, kRule);
            save(white, "blue/bg_rect_white.png");
        }
    }
    // Face frames: a light square that turns blue under the pointer.
    const State frames[] = {{"hover", WithAlpha(kWhite, 0x80), kBlueLight, 0}, {"clicked", WithAlpha(kBar, 0xC0), kBlueDark, 0}};
    // Only the hover and clicked frames are made here; DrawBands in chat_pictures.cpp saves
    // bg_userface_normal.png, and CardLayout names all three for lbl_logo.
    for (const State& s : frames) {
        Canvas c(44, 44);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, 44, 44, 3, s.fill);
        c.StrokeRounded(0, 0, 44, 44, 3, s.edge, 2);
        save(c, std::string("blue/bg_userface_") + s.name + ".png");
    }
    {
        // The details window's section header: a blue mark and a rule under the text.
        Canvas c(350, 20);
        if (c.Ok()) {
            c.Fill(0, 4, 3, 12, kBlue);
            c.Fill(0, 19, 350, 1, kRule);
            save(c, "blue/userinfo_title_bg.png");
        }
        Canvas info(40, 40);
        if (info.Ok()) {
            info.FillRounded(4, 4, 32, 32, 4, kBar);
            info.Fill(12, 10, 16, 22, kGlyph);
            for (int row = 0; row < 3; ++row) info.Fill(15, 13 + row * 6, 10, 3, kWhite);
            save(info, "blue/icon_com_info.png");
        }
    }
    Button(save, "userinfo_button", nullptr, 100, 35);
    Button(save, "chgface_btn", nullptr, 90, 22);
    // Stem and size must agree with btn_site in CardLayout, which names card_site_normal.png and
    // its siblings at 52 x 20.
    Button(save, "card_site", "访问", 52, 20);
    {
        Canvas normal(80, 26), clicked(80, 26), strip(236, 26), view(162, 109), null(1, 1);
        if (normal.Ok()) {
            normal.Fill(0, 0, 80, 26, kBar);
            normal.Fill(0, 25, 80, 1, kRule);
            save(normal, "blue/userinfo_face_tab_normal.png");
        }
        // Unlike the normal tab and the strip, which share a fill and a bottom rule, the clicked
        // tab is white and has no bottom rule, so it stands out from the strip.
        if (clicked.Ok()) {
            clicked.Fill(0, 0, 80, 26, kWhite);
            clicked.Fill(0, 0, 80, 2, kBlue);
            save(clicked, "blue/userinfo_face_tab_clicked.png");
        }
        if (strip.Ok()) {
            strip.Fill(0, 0, 236, 26, kBar);
            strip.Fill(0, 25, 236, 1, kRule);
            save(strip, "blue/chgface_tab_bg.png");
        }
        if (view.Ok()) {
            view.Fill(0, 0, 162, 109, kWhite);
            view.StrokeRounded(0.5, 0.5, 161, 108, 2, kRule);
            save(view, "blue/chgface_view.png");
        }
        // Saved with nothing drawn on it.
        if (null.Ok()) save(null, "blue/bg_null.png");
    }
    // In the shown calls the last argument is false for XML layouts and true for binary pictures
    // such as this BMP.
    saveBytes("blue/xml/userinfo.xml", CardLayout(), false);
    saveBytes("user/0_mo.bmp", RowPictureBmp(), true);
}

}  // namespace skingen
