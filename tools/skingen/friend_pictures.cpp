// The find-contacts and friend-request windows of the product's theme: their captioned buttons
// (normal, hover and clicked) and the request windows' background.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

// 75 x 21, the place both windows give their buttons. The action a window is opened for (find,
// accept) is the theme's blue with a white caption, as the other windows' OK buttons are; the
// others are the light buttons the find window's paging buttons beside them are.
constexpr int kButtonWidth = 75, kButtonHeight = 21;

struct Look {
    Argb fill, edge, ink;
};
struct Kind {
    const char* state;
    Look primary, secondary;
};
const Kind kKinds[] = {
    {"normal", {kBlue, kBlueDark, kWhite}, {kBar, kRule, kInk}},
    {"hover", {kBlueLight, kBlue, kWhite}, {0xFFD6E6F8, kBlueLight, kBlueDark}},
    {"clicked", {kBlueDark, kBlueDark, kWhite}, {0xFFBCD5F2, kBlueDark, kBlueDark}},
};

void Buttons(const SavePicture& save, const char* stem, const char* caption, bool primary) {
    for (const Kind& k : kKinds) {
        const Look& look = primary ? k.primary : k.secondary;
        Canvas c(kButtonWidth, kButtonHeight);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, kButtonWidth, kButtonHeight, 3, look.fill);
        c.StrokeRounded(0, 0, kButtonWidth, kButtonHeight, 3, look.edge);
        c.TextCentred(caption, "宋体", 12, false, kButtonWidth / 2.0, kButtonHeight / 2.0, look.ink);
        save(c, std::string("blue/market/") + stem + "_" + k.state + ".png");
    }
}

}  // namespace

void DrawFriendPictures(const SavePicture& save) {
    Buttons(save, "v6_search", "查找", true);
    Buttons(save, "v6_info", "查看资料", false);
    Buttons(save, "v6_join", "加为好友", false);
    Buttons(save, "v6_detial", "详细信息", false);
    Buttons(save, "v6_accept", "同意", true);
    Buttons(save, "v6_refuse", "拒绝", false);

    // The friend-request (375 x 321) and add-friend (380 x 240) windows lay it from their
    // top-left corner at its own size: as large as the larger of them, so neither shows past its
    // edge, with the 32-pixel title band under either title (32 and 31 high) and close button.
    // The windows draw their own frame.
    constexpr int W = 380, H = 321, kBand = 32;
    Canvas c(W, H);
    if (c.Ok()) {
        c.Fill(0, 0, W, H, kBody);
        c.Fill(0, 0, W, kBand, kBlue);
        save(c, "blue/bk_seo_req.png");
    }
}

}  // namespace skingen
