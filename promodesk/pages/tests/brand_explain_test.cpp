// The introduction pages: the skin's texts and tile lists, a tile click through the recorded
// browser opener, the text shown from its start, and the news page's posting-rights check with
// the real engine against the local services.
#include <gtest/gtest.h>

#include <httplib.h>

#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "promodesk/pages/brand_explain.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/pages/testing/brand_bed.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "platform/base/clock.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class BrandExplainTest : public testing::BrandBed {
protected:
    template <typename Page>
    void Make(Page& page) {
        tagTDLG_TYPE child{};
        child.child = 1;
        page.SetType(&child);
        ASSERT_TRUE(page.Create(IDD_BRAND_PNL, host.get()));
        page.MoveWindow(0, 0, 680, 488, TRUE);
        page.ShowWindow(SW_SHOW);
    }
    static std::string Text(CWnd& box) {
        CString text;
        box.GetWindowText(text);
        return text.GetString();
    }
    // A grid's notice about a tile that no press reaches here: an id no tile has, or a tile out
    // of the grid's view.
    static void Notice(TIntroPage::Grid& grid, veneer::TDialog& page, int id) {
        page.OnMessage(TMSG_CTRL_CLICK, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&grid.panel), &grid.panel);
    }
    // The tile pressed through the display. Its click notice goes out once the double-click time
    // has passed without a second press; the hops to the page are then pumped.
    static void PressTile(TIntroPage::Grid& grid, int id) {
        veneer::TCtrl* tile = grid.panel.GetTCtrl(id);
        ASSERT_NE(tile, nullptr) << id;
        ASSERT_TRUE(veneer::testing::Press(*tile)) << id;
        if (auto* clock = dynamic_cast<platform::VirtualClock*>(&platform::CurrentClock()))
            clock->Advance(GetDoubleClickTime() + 1);
        for (int i = 0; i < 10 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
};

TEST_F(BrandExplainTest, TextsAndTilesComeFromTheSkinAndATileOpensItsAddress) {
    const std::string longText(1024, 'a');
    const std::string longName(260, 'b');
    WriteSkin("market/xml/microblog.xml", Effect("社交营销" + std::string(1015, 'x')));  // 1023 bytes
    WriteSkin("market/xml/bloglimitpower.xml", Effect(longText));
    WriteSkin("market/MBExplain/case.xml",
              TileList({{"1", "a.png", "http://127.0.0.1/case/1.html"},
                        {"2", longName, "https://127.0.0.1/case/2.html"},
                        {"1", "c.png", "http://127.0.0.1/case/1b.html"},  // the same id: one tile, this address
                        {"3", "e.png", "file:///etc/passwd"},
                        {"4", "d.png", "http://127.0.0.1/" + longName}}));  // 260 bytes or more: read as empty
    TDlgMBExplain page;
    Make(page);
    EXPECT_EQ(Text(page.UpperBox()).size(), 1023u);
    EXPECT_EQ(Text(page.LowerBox()), "") << "1024 bytes or more show an empty box";
    EXPECT_EQ(page.UpperBox().GetStyle() & (ES_READONLY | ES_MULTILINE), DWORD(ES_READONLY | ES_MULTILINE));
    EXPECT_EQ(page.CaseGrid().panel.GetCount(), 4);
    EXPECT_EQ(page.CaseGrid().addresses[1], "http://127.0.0.1/case/1b.html");
    EXPECT_EQ(page.CaseGrid().addresses[4], "");

    const struct {
        int id;
        const char* opened;  // null: nothing opens
    } clicks[] = {{1, "http://127.0.0.1/case/1b.html"}, {2, "https://127.0.0.1/case/2.html"},
                  {3, nullptr},  // not http(s): the shell refuses it
                  {4, nullptr},  // no address (a tile of the second row, below the grid's view)
                  {99, nullptr}};
    for (const auto& c : clicks) {
        opened.clear();
        plainBoxes.clear();
        if (c.id == 4 || c.id == 99)
            Notice(page.CaseGrid(), page, c.id);
        else
            PressTile(page.CaseGrid(), c.id);
        if (c.opened) {
            ASSERT_EQ(opened.size(), 1u) << c.id;
            EXPECT_EQ(opened[0], c.opened);
        } else {
            EXPECT_TRUE(opened.empty()) << c.id;
        }
        // A tile whose address the shell refuses tells the user; one without an address is no link.
        const size_t boxes = c.id == 3 ? 1u : 0u;
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return plainBoxes.size() == boxes; }, 5000)) << c.id;
        EXPECT_EQ(plainBoxes.size(), boxes) << c.id;
    }
    // The grid's own click of its first tile goes the same way; the hand shows over a tile.
    opened.clear();
    page.CaseGrid().panel.RunFirst();
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened[0], "http://127.0.0.1/case/1b.html");
    veneer::TCtrl* tile = page.CaseGrid().panel.GetTCtrl(1);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(page.OverTile(tile->GetRect().CenterPoint()));
    EXPECT_FALSE(page.OverTile(CPoint(300, 100)));

    // The release button tells the panel at once.
    struct Observer : corekit::TObject {
        std::vector<UINT> got;
        int OnMessage(UINT m, WPARAM, LPARAM, void*) override {
            got.push_back(m);
            return 1;
        }
    } panel;
    page.Advise(&panel);
    ASSERT_TRUE(veneer::testing::Press(page.ReleaseButton()));
    ASSERT_TRUE(PumpUntil([&] { return !panel.got.empty(); }));
    EXPECT_EQ(panel.got[0], UINT(PGM_STARTRELEASE));
    page.Unadvise(&panel);
}

TEST_F(BrandExplainTest, ShowingThePageAgainShowsTheTextFromItsStart) {
    std::string lines;
    for (int i = 0; i < 40; ++i) lines += "第" + std::to_string(i) + "行\r\n";
    WriteSkin("market/xml/microblog.xml", Effect(lines));
    TDlgMBExplain page;
    Make(page);
    page.UpperBox().SendMessage(EM_SETSEL, 300, 300);
    page.UpperBox().SendMessage(EM_SCROLLCARET, 0, 0);
    ASSERT_GT(page.UpperBox().SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    page.ShowWindow(SW_HIDE);
    page.ShowWindow(SW_SHOW);
    EXPECT_EQ(page.UpperBox().SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    DWORD start = 1, end = 1;
    page.UpperBox().SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
}

// Both pages in the product's generated skin, read from the display: the micro-blog page's third
// case card ends inside the 680-pixel page (the service pane stands right of it), and the news
// page shows its case grid's heading where the page has no caption for it, with no pale card around.
TEST_F(BrandExplainTest, TheGeneratedSkinsCardsAndCaseHeadingFitThePage) {
    std::error_code error;
    std::filesystem::copy(testing::ProcessProductSkinTree(), env.Folder().File("skins"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    veneer::ClearSkinCache();
    host->MoveWindow(0, 0, 680, 488, FALSE);
    const auto pixel = [&](int x, int y) { return platform::ui::headless::PixelAt(host->m_hWnd, x, y) & 0xFFFFFF; };
    const auto shown = [&](CWnd& page) {
        platform::ui::PumpPending();
        page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        host->UpdateWindow();
        platform::ui::PumpPending();
    };
    {
        TDlgMBExplain page;
        Make(page);
        shown(page);
        const uint32_t ground = pixel(2, 320);  // left of the first card
        EXPECT_NE(pixel(462 + 120, 320), ground) << "the third card is drawn";
        for (int x = 676; x < 680; ++x) EXPECT_EQ(pixel(x, 320), ground) << "x " << x;
    }
    TDlgBrandExplain page;
    Make(page);
    shown(page);
    // The strip between the media grid (its last row ends at 297) and the case grid (from 336)
    // over the picture's columns (17-144).
    const uint32_t ground = pixel(160, 330);
    int ink = 0;
    for (int y = 298; y < 336; ++y)
        for (int x = 17; x < 144; ++x) {
            const uint32_t p = pixel(x, y);
            const int r = p >> 16, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (g > r + 20 && g > b + 60) ++ink;  // the captions' green
        }
    EXPECT_GT(ink, 20) << "the case heading";
    EXPECT_EQ(pixel(140, 300), ground) << "no card around it";
}

TEST_F(BrandExplainTest, NewsGridsAndTheMissingMediaList) {
    WriteSkin("market/xml/brand.xml", "<?xml version=\"1.0\" encoding=\"gb2312\"?><brand><contact>c</contact><effect>新闻营销</effect></brand>");
    WriteSkin("market/BrandExplain/media.xml", TileList({{"1", "m.png", "http://127.0.0.1/m/1"}, {"2", "n.png", "http://127.0.0.1/m/2"}}));
    WriteSkin("market/BrandExplain/case.xml", TileList({{"7", "c.png", "http://127.0.0.1/c/7"}}));
    {
        TDlgBrandExplain page;
        Make(page);
        EXPECT_EQ(Text(page.UpperBox()), "新闻营销");
        EXPECT_EQ(page.MediaGrid().panel.GetCount(), 2);
        EXPECT_EQ(page.CaseGrid().panel.GetCount(), 1);
        EXPECT_EQ(page.MoreLink().GetRect(), CRect(420, 321, 520, 384));
        PressTile(page.CaseGrid(), 7);
        PressTile(page.MediaGrid(), 2);
        EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/c/7", "http://127.0.0.1/m/2"}));
        // The more link opens the configured case page of the service.
        opened.clear();
        ASSERT_TRUE(veneer::testing::Press(page.MoreLink()));
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], env.BaseUrl() + "/news_case_more.php");
    }
    RemoveSkin("market/BrandExplain/media.xml");
    TDlgBrandExplain page;
    Make(page);
    EXPECT_EQ(page.MediaGrid().panel.GetCount(), 0);
    EXPECT_FALSE(page.CaseGrid().made) << "no media list: no case grid either";
}

// The skin names its tiles' pages by path, as the generated skin does: a press opens the page on
// the running service's web host, and the service serves it.
TEST_F(BrandExplainTest, ATilesPathOpensOnTheServicesWebHost) {
    WriteSkin("market/BrandExplain/media.xml", TileList({{"2", "m.png", "/lumora/media/2.html"}}));
    WriteSkin("market/BrandExplain/case.xml", TileList({{"3", "c.png", "/lumora/brdcase/3.html"}}));
    WriteSkin("market/MBExplain/case.xml", TileList({{"1", "a.png", "/lumora/mbcase/1.html"}, {"2", "b.png", "//elsewhere.cn/x"}}));
    TDlgBrandExplain news;
    Make(news);
    PressTile(news.MediaGrid(), 2);
    PressTile(news.CaseGrid(), 3);
    news.ShowWindow(SW_HIDE);
    TDlgMBExplain microblog;
    Make(microblog);
    PressTile(microblog.CaseGrid(), 1);
    PressTile(microblog.CaseGrid(), 2);  // no host of the service's: nothing opens
    ASSERT_EQ(opened, (std::vector<std::string>{env.BaseUrl() + "/lumora/media/2.html", env.BaseUrl() + "/lumora/brdcase/3.html",
                                                env.BaseUrl() + "/lumora/mbcase/1.html"}));
    httplib::Client http("127.0.0.1", env.Server().HttpPort());
    for (const std::string& address : opened) {
        SCOPED_TRACE(address);
        auto page = http.Get(address.substr(env.BaseUrl().size()));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
    }
}

TEST_F(BrandExplainTest, NewsRightsAnswersAndTheirWaysOut) {
    testing::WeiboSession session(env);
    const std::string rights = services::ProductPath("url_request_score_perms_t4");
    const char* usedUp = "您的账户可用新闻营销次数已经使用完";
    const struct {
        int status;
        const char* reply;
        int pressed;
        const char* box;  // null: none
        bool release;     // PGM_OPENNEWSRELEASE to the panel
        bool popup;
        bool scorePage;
    } cases[] = {
        {200, "<lmr><result>1</result><left>5</left></lmr>", VNR_MSGBOX_OK, nullptr, true, false, false},
        {200, "<lmr><result>1</result><left>0</left></lmr>", VNR_MSGBOX_CANCEL, usedUp, false, false, true},
        {200, "<lmr><result>-1</result></lmr>", VNR_MSGBOX_CLOSE, usedUp, false, false, false},
        {200, "<lmr><result>-1</result></lmr>", VNR_MSGBOX_OK, usedUp, false, true, false},
        {500, "", VNR_MSGBOX_OK, "网络繁忙，请稍后再试", false, false, false},
    };
    struct Observer : corekit::TObject {
        std::vector<UINT> got;
        int OnMessage(UINT m, WPARAM, LPARAM, void*) override {
            got.push_back(m);
            return 1;
        }
    } panel;
    TDlgBrandExplain page;
    Make(page);
    page.Advise(&panel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        env.Controls().Clear(rights);
        env.Controls().Script(rights, services::ScriptedReply::Of(c.status, c.reply));  // the downloader's retries too
        boxes.clear();
        opened.clear();
        panel.got.clear();
        answers = {c.pressed};
        if (page.ContactPopup().m_hWnd) page.ContactPopup().ShowWindow(SW_HIDE);
        page.ShowWindow(SW_SHOW);
        // What the press does at once, seen before the answer the local service sends at once.
        ASSERT_TRUE(veneer::testing::QueuePress(page.ReleaseButton()));
        ASSERT_TRUE(PumpUntil([&] { return page.Asking(); }));
        if (c.status == 500) page.ShowWindow(SW_HIDE);  // a page hidden while it asks still takes its answer
        EXPECT_FALSE(page.ReleaseButton().IsEnable());
        EXPECT_TRUE(page.Waiting().AnmPart().IsVisible());
        ASSERT_TRUE(PumpUntil([&] { return !page.Asking(); }));
        Pump();
        EXPECT_TRUE(page.ReleaseButton().IsEnable());
        EXPECT_FALSE(page.Waiting().AnmPart().IsVisible());
        if (c.box) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.box), std::string::npos);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(!panel.got.empty() && panel.got[0] == UINT(PGM_OPENNEWSRELEASE), c.release);
        EXPECT_EQ(page.ContactPopup().m_hWnd && page.ContactPopup().IsWindowVisible(), c.popup);
        EXPECT_EQ(opened.size(), c.scorePage ? 1u : 0u);
        if (c.scorePage) {
            EXPECT_EQ(opened[0].rfind(env.BaseUrl() + "/get_V6_score.php?sessionid=", 0), 0u) << opened[0];
        }
    }
    page.Unadvise(&panel);
}

TEST_F(BrandExplainTest, TheNewsPageHearsOnlyItsModulesRightsAnswer) {
    {
        TDlgBrandExplain page;
        Make(page);
        ASSERT_TRUE(veneer::testing::Press(page.ReleaseButton()));  // no engine: the wait ends at once
        EXPECT_FALSE(page.Asking());
        EXPECT_TRUE(page.ReleaseButton().IsEnable());
        EXPECT_EQ(boxes, (std::vector<std::string>{"网络繁忙，请稍后再试"}));
        boxes.clear();
    }
    testing::WeiboSession session(env);
    services::ScriptedReply slow = services::ScriptedReply::Of(200, "<lmr><result>1</result><left>0</left></lmr>");
    slow.delayBeforeHeadersMs = 3000;  // the service's own answer comes after the injected ones
    env.Controls().Script(services::ProductPath("url_request_score_perms_t4"), slow);
    TDlgBrandExplain page;
    Make(page);
    ASSERT_TRUE(veneer::testing::Press(page.ReleaseButton()));
    const LONG_PTR user = reinterpret_cast<LONG_PTR>(static_cast<CWnd*>(&page));
    const struct {
        int module, event;
        MKT_EVENT_VALUE value;
    } dropped[] = {{MKT_MODULE_WEIBO, MKT_EV_POSTRIGHTS, 5}, {MKT_MODULE_NEWS, MKT_EV_LIST, MKT_EV_SESSIONINVALID},
                   {MKT_MODULE_NEWS, MKT_EV_LIST, 5}, {MKT_MODULE_NEWS, MKT_EV_POSTDONE, 1}};
    for (const auto& d : dropped) TDlgBrandExplain::NewsPageEventCallback(d.module, d.event, d.value, user);
    Pump();
    EXPECT_TRUE(page.Asking());
    EXPECT_TRUE(boxes.empty());
    TDlgBrandExplain::NewsPageEventCallback(MKT_MODULE_NEWS, MKT_EV_POSTRIGHTS, MKT_EV_DOWNLOADFAILED, user);
    ASSERT_TRUE(PumpUntil([&] { return !page.Asking(); }));
    EXPECT_TRUE(Boxed("网络繁忙，请稍后再试"));
    TDlgBrandExplain::NewsPageEventCallback(MKT_MODULE_NEWS, MKT_EV_POSTRIGHTS, 5, 0);  // no page: dropped

    // A refused session ends the wait without a message: the button comes back.
    boxes.clear();
    ASSERT_TRUE(veneer::testing::Press(page.ReleaseButton()));
    ASSERT_TRUE(page.Asking());
    TDlgBrandExplain::NewsPageEventCallback(MKT_MODULE_NEWS, MKT_EV_POSTRIGHTS, MKT_EV_SESSIONINVALID, user);
    ASSERT_TRUE(PumpUntil([&] { return !page.Asking(); }));
    EXPECT_TRUE(page.ReleaseButton().IsEnable());
    EXPECT_TRUE(boxes.empty());
}

}  // namespace
}  // namespace promodesk
