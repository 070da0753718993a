// The bulk-mail windows of the product's theme: the dialog background with its title band, the
// composer's masks and frame lines, and the captioned buttons of the manager and the composer
// (normal, hover and clicked).
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr int kBand = 32;

void Band(const SavePicture& save, const std::string& path, int w, int h, Argb fill) {
    Canvas c(w, h);
    if (!c.Ok()) return;
    c.Fill(0, 0, w, h, fill);
    save(c, path);
}

}  // namespace

void DrawMailPictures(const SavePicture& save) {
    {
        // Large enough for the mail manager at every size it takes; copied unstretched.
        Canvas c(1600, 1200);
        if (c.Ok()) {
            c.Fill(0, 0, 1600, 1200, kBody);
            c.Fill(0, 0, 1600, kBand, kBlue);
            c.Fill(0, kBand, 1600, 1, kBlueDark);
            save(c, "blue/bg_T1_T2_release.png");
        }
    }
    {
        // The address book and its group-name dialog: the title band over the panel colour.
        Canvas c(1600, 1200);
        if (c.Ok()) {
            c.Fill(0, 0, 1600, 1200, 0xFFEBEFF2);
            c.Fill(0, 0, 1600, kBand, kBlue);
            c.Fill(0, kBand, 1600, 1, kBlueDark);
            save(c, "blue/bg_user_mgr.png");
        }
    }
    {
        // The address book's contact dialog, and the search and trade result lists (902 wide):
        // wide enough for the widest, each shows its top-left part.
        Canvas c(1600, 1200);
        if (c.Ok()) {
            c.Fill(0, 0, 1600, 1200, 0xFFEBEFF2);
            c.Fill(0, 0, 1600, kBand, kBlue);
            save(c, "blue/result_bg.png");
        }
    }
    Band(save, "blue/top_mask.png", 1600, 36, kBlue);
    Band(save, "blue/mid_mask.png", 1600, 566, kBody);
    Band(save, "blue/bottom_mask.png", 1600, 35, kBar);
    Band(save, "blue/horiz_line.png", 1600, 1, kRule);
    Band(save, "blue/vert_line.png", 1, 1200, kRule);

    struct Button { const char* stem; const char* caption; int w, h; };
    const Button buttons[] = {{"v6_new_mail", "新建邮件", 75, 21}, {"v6_send_mail", "发送", 75, 21},
                              {"tr_addr_mail", "地址簿", 75, 21},  {"v6_set_mail", "设置", 75, 21},
                              {"v6_next", "下一页", 75, 21},       {"v6_pre", "上一页", 75, 21},
                              {"v6_blod", "粗体", 78, 26},         {"v6_italics", "斜体", 78, 26},
                              {"v6_underline", "下划线", 78, 26},  {"v6_font", "字体", 78, 26},
                              {"v6_save", "保存", 78, 26},         {"v6_send", "发送", 78, 26},
                              {"v6_exit", "退出", 78, 26}};
    struct State { const char* name; Argb fill; Argb edge; Argb ink; };
    const State states[] = {{"normal", kBar, kRule, kInk}, {"hover", 0xFFD6E6F8, kBlueLight, kBlueDark},
                            {"clicked", 0xFFBCD5F2, kBlueDark, kBlueDark}};
    for (const Button& b : buttons)
        for (const State& s : states) {
            Canvas c(b.w, b.h);
            if (!c.Ok()) continue;
            c.FillRounded(0, 0, b.w, b.h, 3, s.fill);
            c.StrokeRounded(0, 0, b.w, b.h, 3, s.edge);
            c.TextCentred(b.caption, "宋体", 12, false, b.w / 2.0, b.h / 2.0, s.ink);
            save(c, std::string("blue/market/") + b.stem + "_" + s.name + ".png");
        }
}

}  // namespace skingen
