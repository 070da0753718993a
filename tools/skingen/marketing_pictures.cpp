// The marketing panel and its windows in the product's theme: the panel's icon list and one
// icon per marketing module, the icon frame, the popup background and the main window's
// backgrounds and hover marks.
#include <initializer_list>
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

struct Module {
    int id;
    const char* logo;
    const char* glyph;  // one character on the tile
    Argb fill;
};

const Module kModules[] = {{0, "search.png", "搜", 0xFF2D7BD6}, {1, "trade.png", "商", 0xFF2FA36B},
                           {2, "blog.png", "博", 0xFFE07B24},   {3, "news.png", "新", 0xFFC9453B},
                           {4, "apps.png", "应", 0xFF7A56C8},   {5, "check.png", "检", 0xFF1E9CB0},
                           {6, "site.png", "诊", 0xFF8A9A2B}};

void Band(const SavePicture& save, const std::string& path, int w, int h, Argb fill) {
    Canvas c(w, h);
    if (!c.Ok()) return;
    c.Fill(0, 0, w, h, fill);
    save(c, path);
}


struct StartButton {
    const char* stem;
    const char* caption;
    Argb fill;
};
const struct {
    const char* state;
    Argb tint;
} kButtonStates[] = {{"normal", 0}, {"hover", 0x22FFFFFF}, {"clicked", 0x33000000}};

// A start page's picture buttons, 218 x 165, with their captions, in three states.
void StartButtons(const SavePicture& save, std::initializer_list<StartButton> buttons) {
    for (const auto& b : buttons) {
        for (const auto& s : kButtonStates) {
            Canvas c(218, 165);
            if (!c.Ok()) continue;
            c.FillRounded(0, 0, 218, 165, 12, b.fill);
            if (s.tint) c.FillRounded(0, 0, 218, 165, 12, s.tint);
            c.TextCentred(b.caption, "宋体", 24, true, 109, 82, kWhite);
            save(c, std::string("blue/") + b.stem + "_" + s.state + ".png");
        }
    }
}

// The search start page: its background, the three picture buttons with their captions, and
// the publishing progress dialog with its buttons.
void DrawSearchPages(const SavePicture& save) {
    constexpr Argb kPage = 0xFFF4F8FD;
    {
        Canvas c(902, 488);
        if (c.Ok()) {
            // Plain: nearly every marketing page lies on this ground, each with its own rows, and
            // a rule in it crossed whatever text a page had at its height.
            c.Fill(0, 0, 902, 488, kPage);
            save(c, "blue/gb_sub.png");
        }
    }
    StartButtons(save, {{"T1_sem_infomation_send", "发布信息", 0xFF2D7BD6},
                        {"T1_sem_infomation_check", "查看结果", 0xFF2FA36B},
                        {"T1_sem_infomation_show", "展示效果", 0xFFE07B24}});
    {
        Canvas c(400, 130);
        if (c.Ok()) {
            c.Fill(0, 0, 400, 130, kBody);
            c.StrokeRounded(0, 0, 400, 130, 4, kBlueDark);
            save(c, "blue/bg_progress.png");
        }
    }
    for (const auto& s : kButtonStates) {
        Canvas c(95, 30);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, 95, 30, 4, s.tint == 0 ? kBar : (s.state[0] == 'h' ? kWhite : kRule));
        c.StrokeRounded(0, 0, 95, 30, 4, kRule);
        save(c, std::string("blue/chat_button_") + s.state + ".png");
    }
}

// The published-sites window: the five search engines' small buttons (a letter on the engine's
// colour), the default page icon, the frame around the list and the title icon.
void DrawReleaseWebsPictures(const SavePicture& save) {
    const struct {
        const char* stem;
        const char* glyph;
        Argb fill;
    } engines[] = {{"baidu", "B", 0xFF2932E1}, {"google", "G", 0xFF4285F4}, {"soso", "S", 0xFF1AA260},
                   {"sogou", "g", 0xFFFF6A00}, {"360", "3", 0xFF19B955}};
    const struct {
        const char* suffix;
        Argb tint;
    } states[] = {{"", 0}, {"_hover", 0x33FFFFFF}, {"_clicked", 0x44000000}};
    for (const auto& e : engines) {
        for (const auto& s : states) {
            Canvas c(18, 18);
            if (!c.Ok()) continue;
            c.FillRounded(0, 0, 18, 18, 3, e.fill);
            if (s.tint) c.FillRounded(0, 0, 18, 18, 3, s.tint);
            c.TextCentred(e.glyph, "Arial", 12, true, 9, 9, kWhite);
            save(c, std::string("blue/market/ctrl_list_ctrl_") + e.stem + "_icon" + s.suffix + ".png");
        }
    }
    {
        Canvas c(16, 16);
        if (c.Ok()) {
            c.FillRounded(1, 1, 14, 14, 2, kWhite);
            c.StrokeRounded(1, 1, 14, 14, 2, kGlyph);
            c.Fill(4, 5, 8, 1, kGlyph);
            c.Fill(4, 8, 8, 1, kGlyph);
            c.Fill(4, 11, 5, 1, kGlyph);
            save(c, "blue/market/default_html_icon.png");
        }
    }
    {
        Canvas c(888, 433);
        if (c.Ok()) {
            c.Fill(0, 0, 888, 433, kWhite);
            c.StrokeRounded(0.5, 0.5, 887, 432, 2, kRule);
            save(c, "blue/fram_band.png");
        }
    }
    {
        Canvas c(24, 24);
        if (c.Ok()) {
            c.FillRounded(2, 2, 20, 20, 4, kWhite);
            c.TextCentred("搜", "宋体", 14, true, 12, 12, kBlue);
            save(c, "blue/btn_marketing_title_icon.png");
        }
    }
}

// The trade start page's own buttons, and the older panels: their backgrounds, the status
// strip's picture and detail button, and the search panel's about text.
void DrawTradePages(const SavePicture& save, const SaveBytes& saveBytes) {
    StartButtons(save, {{"T2_sem_send", "发布商机", 0xFF2FA36B}, {"T2_sem_manager", "平台管理", 0xFF7A56C8}});
    Band(save, "blue/market/cont_bg_2.png", 800, 467, kBody);
    Band(save, "blue/market/cont_bg_write.png", 615, 462, kWhite);
    {
        Canvas c(265, 320);
        if (c.Ok()) {
            c.Fill(0, 0, 265, 320, kWhite);
            c.FillRounded(20, 20, 225, 170, 8, 0xFFE3EEFA);
            c.TextCentred("发布完成", "宋体", 20, true, 132, 105, kBlueDark);
            save(c, "blue/market/lbl_bg_resut_image.png");
        }
    }
    {
        Canvas c(140, 35);
        if (c.Ok()) {
            c.FillRounded(0, 0, 140, 35, 4, 0xFF2FA36B);
            save(c, "blue/market/btn_check_result_normerl.png");
        }
    }
    saveBytes("blue/market/xml/product.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<product>\r\n<about>\r\n<text>搜索营销把您的产品信息"
              "发布到数百家商务网站，让买家在搜索引擎中找到您。</text>\r\n</about>\r\n</product>\r\n",
              false);
}

}  // namespace

void DrawMarketingPictures(const SavePicture& save, const SaveBytes& saveBytes) {
    DrawTradePages(save, saveBytes);
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<marketing>\r\n";
    for (const Module& m : kModules) {
        xml += "<item><id>" + std::to_string(m.id) + "</id><logo>" + m.logo + "</logo></item>\r\n";
        Canvas c(82, 82);
        if (!c.Ok()) continue;
        c.FillRounded(11, 11, 60, 60, 10, m.fill);
        c.TextCentred(m.glyph, "宋体", 30, true, 41, 41, kWhite);
        save(c, std::string("blue/marketing/icons/") + m.logo);
    }
    xml += "</marketing>\r\n";
    saveBytes("blue/marketing/marketing.xml", xml, false);
    {
        Canvas c(82, 82);
        if (c.Ok()) {
            c.FillRounded(0, 0, 82, 82, 8, 0x402D7BD6);
            c.StrokeRounded(0, 0, 82, 82, 8, kBlueDark);
            save(c, "blue/marketing/icons/icon_frame.png");
        }
    }
    {
        // The popup: a title band over a light body.
        Canvas c(250, 150);
        if (c.Ok()) {
            c.Fill(0, 0, 250, 150, kBody);
            c.Fill(0, 0, 250, 22, kBlue);
            c.TextCentred("营销消息", "宋体", 12, true, 40, 11, kWhite);
            c.StrokeRounded(0, 0, 250, 150, 0, kBlueDark);
            save(c, "blue/bg_seo_req.png");
        }
    }
    {
        // The main marketing window: a title band, the upper application bar and the body, at the
        // size it is painted over (902 x 602), so a paint copies it without scaling.
        Canvas c(902, 602);
        if (c.Ok()) {
            c.Fill(0, 0, 902, 602, kBody);
            c.Fill(0, 0, 902, 28, kBlue);
            c.Fill(0, 28, 902, 86, kBar);
            c.Fill(0, 114, 902, 1, kRule);
            save(c, "blue/bg.png");
        }
    }
    Band(save, "blue/comctrl_hover.png", 8, 8, 0x332D7BD6);
    Band(save, "blue/app_hover.png", 72, 72, 0x332D7BD6);
    Band(save, "blue/app_clicked.png", 72, 72, 0x662D7BD6);
    DrawSearchPages(save);
    DrawReleaseWebsPictures(save);
    DrawCheckPictures(save);
    DrawWebStartPictures(save);
    DrawWebCheckPictures(save);
}

}  // namespace skingen
