// The friend list: the group buttons, the rows' tree glyphs, the class nodes' dots, the rows'
// hover and pressed bands, the page buttons, the drop-down's row bands and the popup menus'
// row band, the system menu's background and the menus' icons.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

// One look of a button. `name` becomes the end of the file name, and the page buttons also compare
// it to pick their fill.
struct State {
    const char* name;
    Argb fill;
    Argb edge;
};

// Shared by the group buttons and the page buttons, so a colour changed here shows in both.
const State kButtonStates[] = {{"normal", kBar, kRule}, {"hover", 0xFFDCE9F8, kBlueLight}, {"clicked", 0xFFCFE0F5, kBlue}};

// A tree glyph 20 x 35: a vertical rule through the row (or down to its middle for the last
// row) and a branch to the right.
void TreeGlyph(const SavePicture& save, const char* file, bool last, bool branch) {
    Canvas glyph(20, 35);
    if (!glyph.Ok()) return;
    // A one-pixel line centred on x = 9.5 covers just column 9; on a whole number it would be
    // spread over two columns. 17.5 does the same for row 17, the middle of the 35 rows, so the
    // branch meets the end of a last row's rule.
    glyph.Line(9.5, 0, 9.5, last ? 17.5 : 35, 1, kRule);
    if (branch) glyph.Line(9.5, 17.5, 19, 17.5, 1, kRule);
    save(glyph, file);
}

// A menu icon 16 x 16: a rounded square with a mark in it.
void MenuIcon(const SavePicture& save, const std::string& file, Argb colour) {
    Canvas icon(16, 16);
    if (!icon.Ok()) return;
    // The square keeps a one-pixel margin in the 16 x 16 canvas. The bar spans 4 to 12 across and
    // 7 to 9 down, so both are centred on (8, 8).
    icon.FillRounded(1, 1, 14, 14, 3, colour);
    icon.Fill(4, 7, 8, 2, kWhite);
    save(icon, file);
}

}  // namespace

// Each picture gets its own canvas and goes to `save` under a path relative to the skins folder. A
// canvas that is not Ok skips its own picture and the rest are still drawn; nothing is returned to
// the caller.
void DrawProductFriendListPictures(const SavePicture& save) {
    for (const State& s : kButtonStates) {
        Canvas button(300, 25);
        if (!button.Ok()) continue;
        button.Fill(0, 0, 300, 25, s.fill);
        // Row 24 is the last of the 25, so the edge colour underlines the button.
        button.Fill(0, 24, 300, 1, s.edge);
        save(button, std::string("blue/frd_list_group_button_") + s.name + ".png");
    }
    // The first two glyphs are the same picture, with the rule running the full height. Only the
    // third stops at the middle, to close the tree after the last row.
    TreeGlyph(save, "blue/class_small_node1.png", false, true);
    TreeGlyph(save, "blue/class_small_node2.png", false, true);
    TreeGlyph(save, "blue/class_small_node3.png", true, true);
    {
        // Open (stretch) and closed (shrink) class nodes: a small triangle.
        Canvas open(12, 12);
        if (open.Ok()) {
            cairo_t* cr = open.Cr();
            open.SetColor(kGlyph);
            // The path runs along the top and down to (6, 9), so this triangle points down; the
            // closed one below has its tip at (9, 6) and points right. cairo_fill uses the colour
            // set before it and clears the path afterwards.
            cairo_move_to(cr, 2, 4);
            cairo_line_to(cr, 10, 4);
            cairo_line_to(cr, 6, 9);
            cairo_close_path(cr);
            cairo_fill(cr);
            save(open, "blue/class_dot_stretch.png");
        }
        Canvas closed(12, 12);
        if (closed.Ok()) {
            cairo_t* cr = closed.Cr();
            closed.SetColor(kGlyph);
            cairo_move_to(cr, 4, 2);
            cairo_line_to(cr, 9, 6);
            cairo_line_to(cr, 4, 10);
            cairo_close_path(cr);
            cairo_fill(cr);
            save(closed, "blue/class_dot_shrink.png");
        }
    }
    {
        Canvas hover(1600, 35);
        if (hover.Ok()) {
            hover.Fill(0, 0, 1600, 35, 0xFFEAF2FC);
            save(hover, "blue/frd_hover.png");
        }
        Canvas clicked(1600, 35);
        if (clicked.Ok()) {
            clicked.Fill(0, 0, 1600, 35, 0xFFD2E4F8);
            // Only the pressed band has a line along its last row, which sets it apart from the
            // hover band by more than its shade.
            clicked.Fill(0, 34, 1600, 1, kBlueLight);
            save(clicked, "blue/frd_clicked.png");
        }
    }
    for (const State& s : kButtonStates) {
        for (bool next : {false, true}) {
            Canvas page(24, 24);
            if (!page.Ok()) continue;
            // `name` is a plain char pointer, so it is compared through std::string to match the
            // text and not the address. The normal page button is white, where the group button of
            // that state uses the table's fill.
            page.FillRounded(2, 2, 20, 20, 3, s.name == std::string("normal") ? kWhite : s.fill);
            page.StrokeRounded(2, 2, 20, 20, 3, s.edge);
            if (next) {
                // The two arrows mirror each other about x = 12, the middle of the canvas: 10 and
                // 15 here become 14 and 9 for the previous page.
                page.Line(10, 7, 15, 12, 1.6, kGlyph);
                page.Line(15, 12, 10, 17, 1.6, kGlyph);
            } else {
                page.Line(14, 7, 9, 12, 1.6, kGlyph);
                page.Line(9, 12, 14, 17, 1.6, kGlyph);
            }
            save(page, std::string("blue/icon_") + (next ? "next_" : "prev_") + s.name + ".png");
        }
    }
    {
        Canvas hover(190, 32);
        if (hover.Ok()) {
            hover.FillRounded(0, 0, 190, 32, 2, 0xFFEAF2FC);
            save(hover, "blue/msgbox_bg_select_hover.png");
        }
        Canvas clicked(190, 32);
        if (clicked.Ok()) {
            clicked.FillRounded(0, 0, 190, 32, 2, 0xFFD2E4F8);
            save(clicked, "blue/msgbox_bg_select_clicked.png");
        }
        Canvas menu(175, 25);
        if (menu.Ok()) {
            menu.FillRounded(0, 0, 175, 25, 2, 0xFFDCE9F8);
            save(menu, "blue/main_menu_hover_bg.png");
        }
        Canvas sys(120, 282);
        if (sys.Ok()) {
            sys.Fill(0, 0, 120, 282, kWhite);
            // Drawn after the white ground, as a 24-pixel strip down the left side.
            sys.Fill(0, 0, 24, 282, kBar);
            save(sys, "blue/sys_menu_bg.png");
        }
    }
    // `menu` is the folder and `logo` the file name inside it, so the same file name can appear
    // under several menus.
    struct Icon {
        const char* menu;
        const char* logo;
        Argb colour;
    };
    static const Icon icons[] = {
        {"sysmenu", "home.png", kBlue},        {"sysmenu", "account.png", kBlueLight}, {"sysmenu", "find.png", kGlyph},
        {"sysmenu", "settings.png", kGlyph},  {"sysmenu", "help.png", kBlueDark},     {"sysmenu", "service.png", kBlue},
        {"sysmenu", "site.png", kBlueLight},  {"rslfmenu", "info.png", kBlue},        {"rfrdmenu", "chat.png", kBlue},
        {"rfrdmenu", "file.png", kBlueLight}, {"rfrdmenu", "info.png", kGlyph},       {"rfrdmenu", "delete.png", kCloseHover},
        {"rfrdmenu", "history.png", kBlueDark}, {"rfrdmenu", "rename.png", kGlyph},   {"rgrpmenu", "chat.png", kBlue},
        {"rgrpmenu", "file.png", kBlueLight}, {"rgrpmenu", "info.png", kGlyph},       {"rgrpmenu", "add.png", kBlueDark},
    };
    // The first entry gives blue/sysmenu/home.png. The icons differ only in colour, since MenuIcon
    // draws one shape for all of them.
    for (const Icon& icon : icons) MenuIcon(save, std::string("blue/") + icon.menu + "/" + icon.logo, icon.colour);
}

}  // namespace skingen
