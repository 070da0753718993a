// The micro-blog and news pages: the introduction pages' texts, tile lists and tiles, their
// release buttons, and the micro-blog compose page's bands, picture slots and buttons.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kGreen = 0xFF2FA36B;
constexpr Argb kOrange = 0xFFF08A24;
constexpr Argb kTencent = 0xFF2C8FD8;
constexpr Argb kSina = 0xFFD9363E;
constexpr int kCaseTiles = 6;
constexpr int kMediaTiles = 10;

// Three states of a captioned, rounded button (caption empty: none).
void Buttons(const SavePicture& save, const std::string& stem, int w, int h, Argb fill, const char* caption,
             double textSize = 12, Argb ink = kWhite) {
    const struct {
        const char* state;
        Argb tint;
    } states[] = {{"normal", 0}, {"hover", 0x26FFFFFF}, {"clicked", 0x33000000}};
    for (const auto& s : states) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 4, fill);
        if (s.tint) c.FillRounded(0, 0, w, h, 4, s.tint);
        if (caption[0]) c.TextCentred(caption, "宋体", textSize, true, w / 2.0, h / 2.0, ink);
        save(c, stem + s.state + ".png");
    }
}

void Band(const SavePicture& save, const std::string& path, int w, int h, Argb top, Argb bottom) {
    Canvas c(w, h);
    if (!c.Ok()) return;
    c.Fill(0, 0, w, h / 2.0, top);
    c.Fill(0, h / 2.0, w, h - h / 2.0, bottom);
    c.Fill(0, h - 1, w, 1, kRule);
    save(c, path);
}

// A tile: a framed card with a coloured mark and a caption.
// A card of w x h; in a larger picture (the grid's cell, over which the tile is stretched) the
// card sits at (x, y) and the rest stays clear.
void Tile(const SavePicture& save, const std::string& path, int w, int h, Argb mark, const std::string& caption,
          int pictureWidth = 0, int pictureHeight = 0, int x = 0, int y = 0) {
    Canvas c(pictureWidth ? pictureWidth : w, pictureHeight ? pictureHeight : h);
    if (!c.Ok()) return;
    c.FillRounded(x + 1, y + 1, w - 2, h - 2, 3, kWhite);
    c.StrokeRounded(x + 0.5, y + 0.5, w - 1, h - 1, 3, kRule);
    const double side = h * 0.55;
    c.FillRounded(x + 6, y + (h - side) / 2, side, side, 3, mark);
    c.TextCentred(caption.c_str(), "宋体", h > 60 ? 16 : 11, h > 60, x + (w + side + 6) / 2.0, y + h / 2.0, kInk);
    save(c, path);
}

std::string TextFile(const char* root, const char* text) {
    return std::string("<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<") + root + ">\r\n<effect>" + text +
           "</effect>\r\n</" + root + ">\r\n";
}

// A tile list: `count` items, ids from 1, pictures "<prefix><id>.png", addresses under the
// service's case pages. The skin cannot know the service's port: it names a path, which the
// page opens on the service's web host (url_lumora_website).
std::string TileList(int count, const char* prefix, const char* kind) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<list>\r\n";
    for (int id = 1; id <= count; ++id)
        xml += "<item>\r\n<id>" + std::to_string(id) + "</id>\r\n<logo>" + prefix + std::to_string(id) +
               ".png</logo>\r\n<url>/lumora/" + kind + "/" + std::to_string(id) + ".html</url>\r\n</item>\r\n";
    return xml + "</list>\r\n";
}

}  // namespace

void DrawBrandPictures(const SavePicture& save, const SaveBytes& saveBytes) {
    const std::string m = "blue/market/";
    saveBytes(m + "xml/microblog.xml",
              TextFile("microblog",
                       "社交营销帮助企业把产品和动态发布到主流微博平台：会员专属发布由服务审核后代为发布，"
                       "免费发布立即同步到您绑定的腾讯和新浪微博账号。\r\n"
                       "每条微博可附一张图片，发布结果可在处理结果中查看。"),
              false);
    saveBytes(m + "xml/bloglimitpower.xml",
              TextFile("bloglimitpower",
                       "普通会员每天可会员专属发布20条微博，免费发布不限条数。\r\n"
                       "需要更多发布次数或定制服务，请在右侧联系我们。"),
              false);
    saveBytes(m + "xml/limitpower.xml",
              TextFile("limitpower",
                       "普通会员每天可发布20篇新闻稿；积分可兑换更多发布权限。\r\n"
                       "新闻稿经审核后发布到合作媒体，发布地址可在处理结果中查看。"),
              false);

    saveBytes(m + "MBExplain/case.xml", TileList(kCaseTiles, "mb_case_", "mbcase"), false);
    saveBytes(m + "BrandExplain/media.xml", TileList(kMediaTiles, "media_", "media"), false);
    saveBytes(m + "BrandExplain/case.xml", TileList(kCaseTiles, "brd_case_", "brdcase"), false);
    const Argb marks[] = {kBlue, kGreen, kOrange, kTencent, kSina, kBlueDark};
    for (int id = 1; id <= kCaseTiles; ++id) {
        // The case grid's cells (231 x 157, from 257) reach 13 pixels into the release button
        // below them (from 401) and the third cell 13 pixels past the 680-pixel page (from 462):
        // the card stays in the cell's upper left part, clear of both.
        Tile(save, m + "MBExplain/icons/mb_case_" + std::to_string(id) + ".png", 208, 132, marks[(id - 1) % 6],
             "微博案例" + std::to_string(id), 231, 157, 5, 4);
        Tile(save, m + "BrandExplain/case_icons/brd_case_" + std::to_string(id) + ".png", 92, 32, marks[(id + 2) % 6],
             "案例" + std::to_string(id));
    }
    for (int id = 1; id <= kMediaTiles; ++id)
        Tile(save, m + "BrandExplain/media_icons/media_" + std::to_string(id) + ".png", 92, 32, marks[id % 6],
             "媒体" + std::to_string(id));

    Buttons(save, m + "btn_brand_do_release_icon_", 185, 63, kGreen, "发布微博", 18);
    Buttons(save, m + "btn_myrelease_", 185, 63, kGreen, "发布新闻", 18);
    {
        // The case grid's heading: the page has no caption of its own for it, only this picture
        // (127 x 118 from (17, 224)), behind the media grid. Only its strip between the two grids
        // (page rows 307-336) shows, so the heading sits there, set in like the page's captions
        // (6 pixels) in their font (SimSun 10 point bold) and colour; the rest stays clear.
        Canvas c(127, 118);
        if (c.Ok()) {
            constexpr double kHeadingPixels = 10 * 96 / 72.0;
            constexpr Argb kHeadingInk = 0xFF87BF11;
            c.TextCentred("部分案例展示", "宋体", kHeadingPixels, true, 6 + 3 * kHeadingPixels, 97.5, kHeadingInk);
            save(c, m + "btn_brand_case_icon.png");
        }
    }

    Band(save, m + "t3_bk_long_mask.png", 677, 39, kBar, kBody);
    Band(save, m + "t3_bk_long_second_long_mask.png", 677, 38, kBody, kBar);
    {
        Canvas c(98, 162);
        if (c.Ok()) {
            c.Fill(0, 0, 98, 162, kBody);
            c.StrokeRounded(0.5, 0.5, 97, 161, 0, kRule);
            save(c, m + "t3_bk_add_image.png");
        }
    }
    // The empty slot: a plus on a light card; the used one after a saved post says so.
    for (const char* stem : {"t3_btn_add_", "add_img_"}) {
        const bool added = std::string(stem) == "add_img_";
        const struct {
            const char* state;
            Argb edge;
        } states[] = {{"normal", kRule}, {"hover", kBlueLight}, {"clicked", kBlueDark}};
        for (const auto& s : states) {
            Canvas c(92, 98);
            if (!c.Ok()) continue;
            c.FillRounded(1, 1, 90, 96, 4, kWhite);
            c.StrokeRounded(0.5, 0.5, 91, 97, 4, s.edge);
            if (added) {
                c.TextCentred("已提交", "宋体", 12, false, 46, 49, kGreen);
            } else {
                c.Fill(44, 30, 4, 38, kGlyph);
                c.Fill(27, 47, 38, 4, kGlyph);
            }
            save(c, m + stem + s.state + ".png");
        }
    }
    {
        const struct {
            const char* state;
            Argb fill;
        } states[] = {{"normal", 0xFF9AA3AD}, {"hover", kCloseHover}, {"clicked", kClosePressed}};
        for (const auto& s : states) {
            Canvas c(15, 16);
            if (!c.Ok()) continue;
            c.FillCircle(7.5, 8, 7, s.fill);
            c.Line(4.5, 5, 10.5, 11, 2, kWhite);
            c.Line(10.5, 5, 4.5, 11, 2, kWhite);
            save(c, m + "T3_add_image_" + s.state + ".png");
        }
    }
    Buttons(save, m + "t3_bt_release_Mb_", 99, 26, kBlue, "提交发布");
    Buttons(save, m + "btn_tencent_", 99, 26, kTencent, "绑定腾讯微博");
    Buttons(save, m + "btn_sina_", 99, 26, kSina, "绑定新浪微博");
    {
        // Back: an arrow on a round badge; home: a house.
        const struct {
            const char* state;
            Argb fill;
        } states[] = {{"normal_bg", kBlue}, {"hover_bg", kBlueLight}, {"clicked_bg", kBlueDark}};
        for (const auto& s : states) {
            Canvas c(25, 26);
            if (!c.Ok()) continue;
            c.FillCircle(12.5, 13, 11, s.fill);
            c.Line(7, 13, 18, 13, 2, kWhite);
            c.Line(7, 13, 12, 8, 2, kWhite);
            c.Line(7, 13, 12, 18, 2, kWhite);
            save(c, m + "main_icon_" + s.state + ".png");
        }
        Canvas home(25, 26);
        if (home.Ok()) {
            home.FillCircle(12.5, 13, 11, kGreen);
            home.Line(6, 13, 12.5, 6.5, 2, kWhite);
            home.Line(12.5, 6.5, 19, 13, 2, kWhite);
            home.Fill(8.5, 13, 8, 6, kWhite);
            save(home, m + "icon_home.png");
        }
    }
}

}  // namespace skingen
