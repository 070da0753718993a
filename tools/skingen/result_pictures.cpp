// The search result list and the compose page's own parts: the list frame and header, the row
// backgrounds of unread and read items, the paging buttons, one numbered button per published
// address, the window's title icon and restore button, the publish button and the help icons.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kUnreadRow = 0xFFFFF1C9;  // an unread item's row: warm, told apart from white at a glance
constexpr Argb kPressedRow = 0xFFCCE4F7;
constexpr Argb kHeader = 0xFFE8EEF4;

struct State {
    const char* name;
    Argb tint;  // drawn over the normal face; 0 none
};
constexpr State kStates[] = {{"normal", 0}, {"hover", 0x33FFFFFF}, {"clicked", 0x33000000}};

void Solid(const SavePicture& save, const std::string& path, int w, int h, Argb fill) {
    Canvas c(w, h);
    if (!c.Ok()) return;
    c.Fill(0, 0, w, h, fill);
    save(c, path);
}

void Captioned(const SavePicture& save, const std::string& stem, int w, int h, const char* caption, Argb fill) {
    for (const State& s : kStates) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 3, fill);
        if (s.tint) c.FillRounded(0, 0, w, h, 3, s.tint);
        c.TextCentred(caption, "宋体", 12, false, w / 2.0, h / 2.0, kWhite);
        save(c, "blue/" + stem + "_" + s.name + ".png");
    }
}

}  // namespace

void DrawResultListPictures(const SavePicture& save) {
    // bg_sub.png, fram_band.png and the title icon are the marketing and application pictures'.
    Solid(save, "blue/market/listCtr_title_bk.png", 8, 28, kHeader);
    Solid(save, "blue/list_ctrl_title_bk.png", 8, 28, kHeader);  // the trade result list's
    Solid(save, "blue/market/listItem_bk.png", 8, 40, kPressedRow);
    Solid(save, "blue/market/mkt_msg_bg.png", 8, 40, kUnreadRow);
    Solid(save, "blue/market/white_bg.png", 8, 40, kWhite);
    Captioned(save, "next", 85, 21, "下一页", kBlue);
    Captioned(save, "pre", 85, 21, "上一页", kBlue);
    Captioned(save, "ok", 45, 21, "跳转", kBlue);
    Captioned(save, "onekey_release", 85, 21, "一键发布", 0xFFE07B24);
    // One button per published address, each showing its number; items reach ten sites.
    for (int n = 1; n <= 10; ++n) {
        for (const State& s : kStates) {
            Canvas c(18, 18);
            if (!c.Ok()) continue;
            c.FillRounded(0, 0, 18, 18, 3, s.tint == 0 ? kBlue : s.name[0] == 'h' ? 0xFF4C95E8 : kBlueDark);
            c.TextCentred(std::to_string(n).c_str(), "宋体", 11, true, 9, 9, kWhite);
            save(c, "blue/btnList_" + std::to_string(n) + "_" + s.name + ".png");
        }
    }
    for (const State& s : kStates) {
        Canvas c(43, 21);
        if (!c.Ok()) continue;
        c.Fill(0, 0, 43, 21, s.tint == 0 ? kBlue : s.name[0] == 'h' ? 0xFF4C95E8 : kBlueDark);
        c.StrokeRounded(15.5, 5.5, 10, 8, 0, kWhite);
        c.StrokeRounded(18.5, 8.5, 10, 8, 0, kWhite);
        save(c, std::string("blue/window_restore_") + s.name + ".png");
    }
    const Argb helps[3] = {0xFF2D7BD6, 0xFF2FA36B, 0xFFE07B24};
    for (int i = 0; i < 3; ++i) {
        Canvas c(19, 19);
        if (!c.Ok()) continue;
        c.FillCircle(9.5, 9.5, 9, helps[i]);
        c.TextCentred("?", "宋体", 12, true, 9.5, 9.5, kWhite);
        save(c, "blue/market/" + std::to_string(i + 1) + ".png");
    }
}

}  // namespace skingen
