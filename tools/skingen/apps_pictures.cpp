// The business-applications page and the service side pages: the page backgrounds, the refresh
// strip, the tile's parts, the about column and the contact and information buttons, with the
// about and contact texts of the market layouts.
#include <string>

#include "tools/skingen/canvas.h"
#include "tools/skingen/product_palette.h"
#include "tools/skingen/skingen.h"

namespace skingen {
namespace {

using namespace palette;

constexpr Argb kPageFill = 0xFFF4F8FD;
constexpr Argb kGreen = 0xFF2FA36B;

void Solid(const SavePicture& save, const std::string& path, int w, int h, Argb fill, Argb edge = 0) {
    Canvas c(w, h);
    if (!c.Ok()) return;
    c.Fill(0, 0, w, h, fill);
    if (edge) c.StrokeRounded(0, 0, w, h, 0, edge);
    save(c, path);
}

// Three states of a captioned button (caption empty: none).
void Buttons(const SavePicture& save, const std::string& stem, int w, int h, Argb fill, const char* caption,
             Argb ink = kWhite, Argb edge = 0) {
    const struct {
        const char* state;
        Argb tint;
    } states[] = {{"normal", 0}, {"hover", 0x26FFFFFF}, {"clicked", 0x33000000}};
    for (const auto& s : states) {
        Canvas c(w, h);
        if (!c.Ok()) continue;
        c.FillRounded(0, 0, w, h, 4, fill);
        if (s.tint) c.FillRounded(0, 0, w, h, 4, s.tint);
        if (edge) c.StrokeRounded(0.5, 0.5, w - 1, h - 1, 4, edge);
        if (caption[0]) c.TextCentred(caption, "宋体", 12, false, w / 2.0, h / 2.0, ink);
        save(c, stem + s.state + ".png");
    }
}

}  // namespace

void DrawAppsPictures(const SavePicture& save, const SaveBytes& saveBytes) {
    Solid(save, "blue/bg_sub.png", 902, 488, kPageFill);
    Solid(save, "blue/market/gb_sub.png", 224, 488, kPageFill);
    // The explain pages' text boxes tile it as a pattern brush: plain, so no seams show.
    Solid(save, "blue/bg_mid.png", 196, 267, kWhite);
    {
        Canvas c(676, 26);
        if (c.Ok()) {
            c.Fill(0, 0, 676, 26, kBar);
            c.Fill(0, 25, 676, 1, kRule);
            save(c, "blue/bg_webtoolbar.png");
        }
    }
    {
        // A circular arrow.
        Canvas c(16, 16);
        if (c.Ok()) {
            c.FillCircle(8, 8, 7, kBlue);
            c.FillCircle(8, 8, 4, kBar);
            c.Line(9, 2, 14, 2, 2, kBlue);
            save(c, "blue/icon_btn_fresh.png");
        }
    }
    Solid(save, "blue/btn_fresh_hover.png", 130, 23, 0xFFD6E6F8, kRule);
    {
        // The tile's check mark, on: a white tick on green.
        Canvas c(18, 18);
        if (c.Ok()) {
            c.FillRounded(0, 0, 18, 18, 3, kGreen);
            c.Line(4, 9, 8, 13, 2, kWhite);
            c.Line(8, 13, 14, 5, 2, kWhite);
            save(c, "blue/login_check_clicked.png");
        }
    }
    // The application tile's action button: its caption is the page's grey text (97, 96, 96),
    // which needs a light button to be read.
    Buttons(save, "blue/msgbox_button_", 100, 35, 0xFFF1F5FA, "", kInk, kRule);
    Buttons(save, "blue/btn_access_net_", 139, 49, kGreen, "访问官方网站");
    Buttons(save, "blue/market/t4_btn_submit_", 70, 26, kBlue, "提交");
    // The cancel button stands on the forms' bottom band (kBar): in that colour it had no face.
    Buttons(save, "blue/market/t4_bt_cancel_", 70, 26, kWhite, "取消", kInk, kRule);
    Buttons(save, "blue/market/t4_btn_rewrite_", 70, 26, kBar, "重写", kInk);
    Buttons(save, "blue/market/btn_infor_check_", 120, 30, kBlue, "信息检查");
    saveBytes("blue/market/xml/customsrv.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<customsrv>\r\n<about>\r\n<text>"
              "商务应用汇集了为企业账户提供的各类在线应用：网页应用、插件、功能模块和桌面程序。\r\n\r\n"
              "点击“一键安装”下载应用，安装完成后可将应用添加到应用面板，在主窗口下方一键打开。"
              "应用面板最多可放置12个应用。</text>\r\n</about>\r\n</customsrv>\r\n",
              false);
    saveBytes("blue/market/xml/brand.xml",
              "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<brand>\r\n<contact>"
              "客服热线：400-000-0000\r\n服务时间：周一至周五 9:00-18:00\r\n电子邮箱：service@example.com"
              "</contact>\r\n<effect>新闻营销把企业新闻稿发布到数百家合作媒体和门户网站，经编辑审核后发布，"
              "发布地址和收录情况可在处理结果中查看。</effect>\r\n</brand>\r\n",
              false);
}

}  // namespace skingen
