// The website diagnosis display: what each item writes into its rows, the ICP document, the
// grades; whole runs against the real engine and the local services' diagnosis sources with
// every row, the grade uploaded as the diagnosis result; runs that end without their grade,
// stop and check again, back, the empty site's box and the browser pages.
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "corekit/config_store.h"
#include "corekit/testing/config_fixture.h"
#include "outside/services/config_service.h"
#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "outside/services/test_controls.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/site_diagnosis.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/testing/brand_bed.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/web_check.h"
#include "veneer/msgbox.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Checks the website diagnosis page at two levels. The rule tests hand single items, grades and
// addresses to free functions and compare the rows, texts and links they return. The page tests
// open the page as a child window over a signed-in engine: some let a run go to its end against
// the local services, others hold the engine at its first item and feed items by hand, so that
// order, count and silence are the test's own. Browser launches and calls to the owner are
// recorded in the fixture, and uploaded grades are read back from the services.
MKT_SEODATA Number(int seoid, int value) {
    MKT_SEODATA item{};
    item.seoid = seoid;
    item.valuetype = 0;
    item.intvalue = value;
    return item;
}

// The item starts zeroed and at most size - 1 bytes are copied, so charvalue stays terminated; a
// longer text is cut.
MKT_SEODATA Text(int seoid, const std::string& text) {
    MKT_SEODATA item{};
    item.seoid = seoid;
    item.valuetype = 1;
    std::strncpy(item.charvalue, text.c_str(), sizeof item.charvalue - 1);
    return item;
}

// The defaults mean no unit and a width of -1, which is what a row carries when its item sets
// neither; comparing whole rows therefore also catches a unit or width that should not be there.
TWebCheckRowText Row(int row, const char* caption, const char* value, const char* unit = "", int width = -1) {
    return TWebCheckRowText{row, caption, value, unit, width};
}

// A complete document with one record in which only the company name varies, so a difference in
// the rows comes from that name.
std::string Icp(const std::string& company) {
    return "<lmr><result>14</result><data>1</data><data><info><company>" + company +
           "</company><level>企业</level><number>粤ICP备1号</number><sitename>华信</sitename>"
           "<siteurl>www.hx.cn</siteurl><vtime>2012-03-05</vtime></info></data></lmr>";
}

// Each case gives one item and the full list of rows it must produce; an empty list means the item
// writes nothing. Domain age counts months, so 25 becomes 2 years and 1 month, while 11 stays
// plain months. Keyword density counts hundredths of a percent, so 1234 reads 12.34% and 5 reads
// 0.05%. Zero has no single form: world rank and inclusion show a dash, PageRank shows 0, sitemap
// and robots show 无.
TEST(WebCheckRules, EachItemWritesItsRowInItsForm) {
    const struct {
        const char* name;
        MKT_SEODATA item;
        std::vector<TWebCheckRowText> rows;
    } cases[] = {
        {"world rank 0", Number(2, 0), {Row(WCR_WORLD_RANK, "世界排名：", "-")}},
        {"world rank -3", Number(2, -3), {Row(WCR_WORLD_RANK, "世界排名：", "-")}},
        {"world rank 56", Number(2, 56), {Row(WCR_WORLD_RANK, "世界排名：", "56")}},
        {"world rank text", Text(2, "约5万"), {Row(WCR_WORLD_RANK, "世界排名：", "约5万")}},
        {"domain age 25", Number(3, 25), {Row(WCR_DOMAIN_AGE, "域名年龄：", "2 年零 1", "个月")}},
        {"domain age 12", Number(3, 12), {Row(WCR_DOMAIN_AGE, "域名年龄：", "1 年零 0", "个月")}},
        {"domain age 11", Number(3, 11), {Row(WCR_DOMAIN_AGE, "域名年龄：", "11", "个月")}},
        {"domain age as text", Text(3, "2年"), {}},
        {"PageRank 0", Number(4, 0), {Row(WCR_PAGERANK, "PR   ：", "0")}},
        {"inclusion 0", Number(6, 0), {Row(WCR_BAIDU_INCLUSION, "百度收录：", "-")}},
        {"inclusion 128", Number(6, 128), {Row(WCR_BAIDU_INCLUSION, "百度收录：", "128")}},
        {"traffic text", Text(7, "10~30"), {Row(WCR_BAIDU_TRAFFIC, "百度流量：", "10~30")}},
        {"density 1234", Number(9, 1234), {Row(WCR_KEYWORD_DENSITY, "关键词密度：", "12.34%")}},
        {"density 5", Number(9, 5), {Row(WCR_KEYWORD_DENSITY, "关键词密度：", "0.05%")}},
        {"sitemap 0", Number(12, 0), {Row(WCR_SITEMAP, "Sitemap：", "无")}},
        {"sitemap 1", Number(12, 1), {Row(WCR_SITEMAP, "Sitemap：", "有")}},
        {"robots 0", Number(13, 0), {Row(WCR_ROBOTS, "robots：", "无")}},
        {"robots 1", Number(13, 1), {Row(WCR_ROBOTS, "robots：", "有")}},
        {"robots text", Text(13, "User-agent: *"), {Row(WCR_ROBOTS, "robots文件：", "User-agent: *")}},
        {"ICP as number", Number(14, 3), {Row(WCR_ICP, "备案信息：", "3")}},
        {"ICP not XML", Text(14, "站点已收录"), {}},
        {"internal links", Number(18, 7), {Row(WCR_INTERNAL_LINKS, "内    链：", "7")}},
        {"site IP", Text(19, "127.0.0.1"), {Row(WCR_SITE_IP, "网 站 IP：", "127.0.0.1")}},
        {"status code", Text(20, "200(OK)"), {Row(WCR_STATUS_CODE, "状态返回码：", "200(OK)")}},
        {"item 1", Number(1, 9), {}},
        {"the grade", Number(21, 3), {}},
        {"unknown item", Number(22, 3), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(WebCheckItemRows(c.item), c.rows) << c.name;
    EXPECT_STREQ(WebCheckItemStatus(1), "优化指数（SEO健康指数）诊断已完成");
    EXPECT_STREQ(WebCheckItemStatus(18), "内    链");
    EXPECT_STREQ(WebCheckItemStatus(20), "状态返回码诊断");
    EXPECT_STREQ(WebCheckItemStatus(21), "综合得分");
    // Both sides of the range: item numbers run from 1 to 21, and a number outside it has no
    // status text, which callers must expect as null.
    EXPECT_EQ(WebCheckItemStatus(0), nullptr);
    EXPECT_EQ(WebCheckItemStatus(22), nullptr);
}

// A line holds 16 bytes, and the Chinese characters here take two each. With a leading A the last
// character sits on bytes 16 and 17, so the break moves back to after byte 15 and the whole
// character goes to the second line.
TEST(WebCheckRules, TheIcpDocumentFillsSixRowsAndBreaksLongNamesAtACharacter) {
    const struct {
        const char* company;
        const char* shown;
    } cases[] = {
        {"华信电子深圳公司", "华信电子深圳公司"},                 // 16 bytes: one line
        {"华信电子深圳公司X", "华信电子深圳公司\r\nX"},           // 17 bytes: broken after byte 16
        {"A华信电子深圳公司", "A华信电子深圳公\r\n司"},           // byte 16 inside a character
        {"ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP\r\nQ"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.company);
        EXPECT_EQ(WebCheckCompanyText(c.company), c.shown);
        const std::vector<TWebCheckRowText> expected = {
            Row(WCR_ICP, "备案信息：", c.shown),
            Row(WCR_COMPANY_CATEGORY, "公司类别：", "企业"),
            Row(WCR_RECORD_NUMBER, "编    号：", "粤ICP备1号", "", 138),
            Row(WCR_SITE_NAME, "站点名称：", "华信", "", 120),
            Row(WCR_SITE_ADDRESS, "链接地址：", "www.hx.cn", "", 120),
            Row(WCR_AUDIT_TIME, "审核时间：", "2012-03-05"),
        };
        // The order of the rows is compared too, and the company row must carry the same broken
        // text that WebCheckCompanyText returns.
        EXPECT_EQ(WebCheckItemRows(Text(14, Icp(c.company))), expected);
    }
    // The root element is never closed, so the text does not parse and no row is written, not even
    // a partial one.
    EXPECT_TRUE(WebCheckItemRows(Text(14, "<lmr><data>1</data>")).empty()) << "not a document";
}

// The texts have four steps, and grades above 4 share the fourth, as 7 shows.
TEST(WebCheckRules, GradesChooseFaceAndAdvice) {
    const struct {
        int grade;
        const char* face;
        const char* advice;
    } cases[] = {
        {1, "cry_ico.png", "您的网站优化指数太低了，赶快联系专业的SEO公司吧"},
        {2, "normal_ico.png", "您的网站优化指数刚好及格，想提升吗，赶紧联系专业的SEO公司吧"},
        {3, "smile_ico.png", "您的网站优化指数良好，再接再厉，获得更好的seo效果"},
        {4, "more_smile_ico.png", "恭喜，您的网站优化指数非常好！还想有提升，赶快联系我们"},
        {7, "more_smile_ico.png", "恭喜，您的网站优化指数非常好！还想有提升，赶快联系我们"},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(WebCheckGradeFace(c.grade), c.face) << c.grade;
        EXPECT_STREQ(WebCheckGradeAdvice(c.grade), c.advice) << c.grade;
    }
}

// Only the scheme, host and port of the configured website are kept; its path and query give way
// to the company page's own. An address that is not http or https, has no host, or carries a user
// name before the host yields an empty string, which means there is nothing to open.
TEST(WebCheckRules, TheSessionGoesOnlyToTheServicesOwnCompanyPage) {
    const struct {
        const char* website;
        const char* page;
    } cases[] = {
        {"http://svc:81/lumora_website.php", "http://svc:81/lmr/c8?sessionid=S1"},
        {"https://svc.example.cn", "https://svc.example.cn/lmr/c8?sessionid=S1"},
        {"http://svc?x=1", "http://svc/lmr/c8?sessionid=S1"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"http://", ""},
        {"http://user@evil.cn/", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(WebCheckCompanyPage(c.website, "S1"), c.page) << c.website;
    // The session id is encoded as a query value: left as it is, its & would end the parameter and
    // start another.
    EXPECT_EQ(WebCheckCompanyPage("http://svc", "a&b c"), "http://svc/lmr/c8?sessionid=a%26b+c");
}

// Owns the page under test and records what leaves it: browser launches in `launched`, calls to
// the owner in `backs`. A test makes its engine first and then opens the page, by Open for a real
// run or by OpenHeld for one it feeds itself.
class WebCheckTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // Keeps the last argument of each launch, which is the address, and starts no browser. The
        // hook captures the fixture, so TearDown has to clear it.
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { launched.push_back(args.back()); });
    }
    void TearDown() override {
        // The page goes first, and what it left in the queue is pumped while the hooks and the
        // services are still there.
        page.reset();
        platform::ui::PumpPending();
        veneer::testing::ScriptVnrMessageBox(nullptr);
        platform::ui::testing::SetShellLaunchHook(nullptr);
        PageFixture::TearDown();
    }
    std::string Host() const { return env.BaseUrl().substr(std::strlen("http://")); }
    // The page takes a plain function and a user pointer, so this is static and finds the fixture
    // through `user`.
    static int OnBack(int request, int a, int b, void* user) {
        static_cast<WebCheckTest*>(user)->backs.push_back({request, a, b});
        return 1;
    }
    // As the start page opens it: a child over the host with the site in `sitename`.
    void Open(const std::string& site) {
        page = std::make_unique<TFive_Check_DlgWebCheck>();
        // Set before Create, because creating the window already starts the run, or shows the
        // empty site's box.
        page->TSet("sitename", site.c_str());
        tagTDLG_TYPE type;
        type.frame = 1;
        type.child = 1;
        page->SetType(&type);
        page->SetCallback(&WebCheckTest::OnBack, this);
        ASSERT_TRUE(page->Create(IDD_WEB_CHECK, host.get()));
        PlaceAsInClient(*page);  // the start page's client, which the check page fills
        page->ShowWindow(SW_SHOW);
    }
    // A run the engine holds at its first item: the service answers "0" and the engine waits an
    // hour before asking again, so only the items a test hands over arrive.
    void OpenHeld(testing::SignedInEngine& engine) {
        services::SetOneKeyAnswer(env.Server(), "held.cn", 2, "0");
        engine.Engine().SetCheckRepeatDelay(3600000);
        Open("held.cn");
        ASSERT_TRUE(page->Running());
    }
    // An item as the engine reports it to the page.
    void Feed(const MKT_SEODATA& item) {
        // Calls the page's static callback with the address of the page and of the item, as
        // numbers. The page handles the event from the message queue, so the pump below is needed
        // before a test looks at it; the item, even a temporary one, lives until Feed returns.
        TFive_Check_DlgWebCheck::OnEngineEvent(MKT_MODULE_CHECK, MKT_EV_SEOITEM,
                                               reinterpret_cast<MKT_EVENT_VALUE>(&item),
                                               reinterpret_cast<LONG_PTR>(page.get()));
        platform::ui::PumpPending();
    }
    void FeedMeasuredItems() {
        // Nineteen different items, 2 to 20 in mixed order, each with the value 1. Item 1 and the
        // grade, item 21, are left out so that a test decides whether and when they come.
        for (int seoid : {2, 3, 5, 7, 8, 10, 14, 19, 4, 6, 9, 11, 12, 13, 15, 16, 17, 18, 20}) Feed(Number(seoid, 1));
    }
    void Click(veneer::TCtrl& button) { ASSERT_TRUE(veneer::testing::Press(button)); }
    // A press pumped only until the press itself is handled (the main button disabled, or no
    // run any more): the engine's stop event, which the press posts, is still queued then.
    void PressUntilHandled(veneer::TCtrl& button) {
        // Only queues the press; Click, by contrast, is for tests that do not look at the state
        // between the press and the engine's stop.
        ASSERT_TRUE(veneer::testing::QueuePress(button));
        ASSERT_TRUE(PumpUntil([&] { return !page->MainButton().IsEnable() || !page->Running(); }));
    }
    int UserOf(testing::SignedInEngine& engine) { return env.Server().Im().UserOfSession(engine.Session()); }

    struct Back {
        int request, a, b;
        bool operator==(const Back&) const = default;
    };
    std::unique_ptr<TFive_Check_DlgWebCheck> page;
    std::vector<Back> backs;
    std::vector<std::string> launched;
};

// Runs the same page twice, first as it opens and then by the recheck button with another company
// record. The second pass shows that the rows are written anew, since the company name changes
// from two lines to one.
TEST_F(WebCheckTest, WholeRunsShowEveryRowAndUploadTheGradeAsTheDiagnosisResult) {
    testing::SignedInEngine engine(env, 3);
    // An answer of "0" is asked again without waiting, so the world rank does not hold up the run.
    engine.Engine().SetCheckRepeatDelay(0);
    const int user = UserOf(engine);
    const std::string site = Host() + "/home/4";
    const struct {
        const char* name;
        const char* company;  // set on the service; null: the demo's record
        const char* shown;
    } runs[] = {{"the demo's 17-byte name", nullptr, "A华信电子深圳公\r\n司"},
                {"a 16-byte name, checked again", "华信电子深圳公司", "华信电子深圳公司"}};
    for (const auto& run : runs) {
        SCOPED_TRACE(run.name);
        // Without a company the services keep their demo record, which is the case with the broken
        // name.
        if (run.company)
            services::SetIcpRecord(env.Server(), site,
                                   {run.company, "企业", "粤ICP备12345678号-1", "华信电子商城", "www.huaxin-example.cn",
                                    "2012-03-05"});
        if (!page) {
            Open("http://" + site + "/");
        } else {
            // Pumped only until the press started the run: on a loaded machine the run's first
            // item could otherwise come and show its own status before the looks below.
            ASSERT_TRUE(veneer::testing::QueuePress(page->MainButton()));
            ASSERT_TRUE(PumpUntil([&] { return page->Running(); }));
        }
        EXPECT_EQ(page->StatusText(), "正在诊断您的网站...");
        EXPECT_EQ(page->MainButtonStem(), "cancel_b");
        EXPECT_TRUE(page->ProgressShown());
        ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }, 30000));

        EXPECT_EQ(page->StatusText(), "诊断完成");
        EXPECT_EQ(page->Progress(), 100);
        EXPECT_EQ(page->MainButtonStem(), "recheck");
        const std::vector<TWebCheckRowText> rows = {
            Row(WCR_WORLD_RANK, "世界排名：", "-"),  // "0", asked again, still unknown
            Row(WCR_DOMAIN_AGE, "域名年龄：", "2 年零 1", "个月"),
            Row(WCR_SITE_IP, "网 站 IP：", "127.0.0.1"),
            Row(WCR_ICP, "备案信息：", run.shown),
            Row(WCR_COMPANY_CATEGORY, "公司类别：", "企业"),
            Row(WCR_RECORD_NUMBER, "编    号：", "粤ICP备12345678号-1", "", 138),
            Row(WCR_SITE_NAME, "站点名称：", "华信电子商城", "", 120),
            Row(WCR_SITE_ADDRESS, "链接地址：", "www.huaxin-example.cn", "", 120),
            Row(WCR_AUDIT_TIME, "审核时间：", "2012-03-05"),
            Row(WCR_PAGERANK, "PR   ：", "5"),
            Row(WCR_BAIDU_WEIGHT, "百度权重：", "3"),
            Row(WCR_BAIDU_TRAFFIC, "百度流量：", "10~30"),
            Row(WCR_BAIDU_INCLUSION, "百度收录：", "128"),
            Row(WCR_BAIDU_RANK, "百度排名：", "12"),
            Row(WCR_BAIDU_SNAPSHOT, "百度快照：", page->Row(WCR_BAIDU_SNAPSHOT).value.c_str()),
            Row(WCR_BAIDU_BACKLINKS, "百度反链：", "1234"),
            Row(WCR_EXTERNAL_LINKS, "外部链接：", "1"),
            Row(WCR_KEYWORD_DENSITY, "关键词密度：", "12.34%"),
            Row(WCR_META, "网站meta优化度：", "202"),
            Row(WCR_SITEMAP, "Sitemap：", "无"),
            Row(WCR_ROBOTS, "robots：", "无"),
            Row(WCR_OUTBOUND_LINKS, "出站链接：", "0"),
            Row(WCR_INTERNAL_LINKS, "内    链：", "0"),
            Row(WCR_STATUS_CODE, "状态返回码：", page->Row(WCR_STATUS_CODE).value.c_str()),
        };
        // The snapshot and status code rows take their expected value from the page itself, so
        // this loop checks only their caption, unit and width; the next two checks look at the
        // values.
        for (const TWebCheckRowText& row : rows) EXPECT_EQ(page->Row(row.row), row) << row.caption;
        EXPECT_NE(page->Row(WCR_BAIDU_SNAPSHOT).value.find("2小时前"), std::string::npos);
        // rfind with position 0 matches only at the start: the code must be 200, and the words
        // after the bracket may be any.
        EXPECT_EQ(page->Row(WCR_STATUS_CODE).value.rfind("200(", 0), 0u) << page->Row(WCR_STATUS_CODE).value;

        // The grade depends on what the services answered, so it is read from the engine's stored
        // item and the page is held to it.
        const int grade = engine.Engine().FindSeoItem(site, 21)->intvalue;
        ASSERT_GE(grade, 1);
        EXPECT_EQ(page->Grade(), grade);
        EXPECT_EQ(page->GradeText(), std::to_string(grade) + "级别");
        EXPECT_EQ(page->AdviceText(), WebCheckGradeAdvice(grade));
        EXPECT_EQ(page->FacePicture(), WebCheckGradeFace(grade));
        // The upload is a request of its own that may still be on its way when the page already
        // says it is done.
        ASSERT_TRUE(PumpUntil([&] { return services::CheckScore(env.Server(), user, 2) == grade; }));
        EXPECT_EQ(services::CheckScore(env.Server(), user, 1), -1) << "never as the marketing check";
        // Puts the stored score back to 0, which no finished run gives, so the second pass cannot
        // be satisfied by the first one's upload.
        services::SetCheckResult(env.Server(), user, 2, 0, 0);
    }
}

// Sites that give no whole answer: a port nobody listens on, a redirect loop, a reply that
// stalls after its headers, a missing home page. None is scored a pass, the status row says what
// came, the search engines' rows show nothing found, and the engine's time-outs (on the test
// clock) end the whole run within a bound: a dead site is not waited out once per item.
TEST_F(WebCheckTest, ASiteWithoutAnAnswerIsNoPassAndItsStatusRowSaysWhatCame) {
    // Declared before the engine and so destroyed after it: the engine's timers have the test
    // clock for as long as they live.
    platform::testing::ScopedVirtualClock clock;
    testing::SignedInEngine engine(env, 3);
    engine.Engine().SetCheckRepeatDelay(0);
    int refused = 0;
    {
        // Served a moment, then stopped: nothing listens there any more.
        httplib::Server gone;
        // The system picks a free port, so the number belongs to no other server while this one
        // holds it.
        refused = gone.bind_to_any_port("127.0.0.1");
        ASSERT_GT(refused, 0);
        std::thread serving([&] { gone.listen_after_bind(); });
        const bool ran = PumpUntil([&] { return gone.is_running(); }, 5000);
        gone.stop();
        // Joined before the ASSERT, which may return from the test: destroying a thread that is
        // still joinable ends the whole program.
        serving.join();
        ASSERT_TRUE(ran);
    }
    // The address redirects to itself, so following it never reaches a page.
    services::ScriptedReply loop = services::ScriptedReply::Of(302, "");
    loop.headers = {{"Location", "/dead/loop"}};
    env.Controls().Script("/dead/loop", loop);
    services::ScriptedReply stall = services::ScriptedReply::Of(200, std::string(64, 'x'));
    stall.contentType = "text/html";
    // The 64 bytes go out in two pieces ten minutes apart, far beyond the 45 second bound, so only
    // a time-out can end this download.
    stall.pieces = 2;
    stall.delayBetweenPiecesMs = 600000;
    env.Controls().Script("/dead/stall", stall);
    env.Controls().Script("/dead/missing", services::ScriptedReply::Of(404, "<html><body>gone</body></html>"));
    const struct {
        const char* name;
        std::string site;
        std::string status;
    } cases[] = {{"a redirect loop", Host() + "/dead/loop", kSiteUnreachableText},
                 {"stalled after its headers", Host() + "/dead/stall", kSiteUnreachableText},
                 {"a missing home page", Host() + "/dead/missing", "404(未找到)"},
                 {"refused", "127.0.0.1:" + std::to_string(refused), kSiteUnreachableText}};
    constexpr int kBoundSeconds = 45;  // one site download's two attempts of 10 s, and room
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.site);
        ASSERT_TRUE(page->Running());
        int seconds = 0;
        // A second of the test clock each turn, after half a real one for what is on the wire.
        while (page->Running() && seconds <= kBoundSeconds) {
            // Returns as soon as the run ends, else after half a second. Replies travel in real
            // time while time-outs run on the test clock, so the clock may not run ahead of an
            // answer that is already coming.
            PumpUntil([&] { return !page->Running(); }, 500);
            clock.Advance(1000);
            ++seconds;
        }
        // The message names the last status and progress, which tells the item the run was held
        // at.
        ASSERT_FALSE(page->Running()) << "still running after " << seconds << " s at " << page->StatusText() << " " << page->Progress();
        EXPECT_EQ(page->StatusText(), "诊断完成");
        EXPECT_EQ(page->Row(WCR_STATUS_CODE).value, c.status);
        // The lowest grade, also for the 404 site, which did answer.
        EXPECT_EQ(page->Grade(), 1);
        EXPECT_EQ(page->GradeText(), "1级别");
        EXPECT_EQ(page->AdviceText(), WebCheckGradeAdvice(1));
        EXPECT_EQ(page->Row(WCR_BAIDU_WEIGHT).value, "0") << "the one-key query knows nothing of it";
        // Nor do the search engines: their items read the values for none.
        EXPECT_EQ(page->Row(WCR_PAGERANK).value, "0");
        EXPECT_EQ(page->Row(WCR_BAIDU_INCLUSION).value, "-");
        EXPECT_EQ(page->Row(WCR_BAIDU_SNAPSHOT).value, "");
        EXPECT_EQ(page->Row(WCR_BAIDU_BACKLINKS).value, "0");
        page.reset();
    }
}

// The measured items alone do not end a run, whatever their number; the grade does, and it chooses
// the face, the advice and the uploaded score.
TEST_F(WebCheckTest, TheGradeItemEndsARunWithItsFaceAdviceAndUpload) {
    testing::SignedInEngine engine(env, 3);
    const int user = UserOf(engine);
    for (int grade : {1, 2, 3, 4, 7}) {
        SCOPED_TRACE(grade);
        OpenHeld(engine);
        FeedMeasuredItems();
        EXPECT_TRUE(page->Running()) << "nineteen items, still waiting for the grade";
        // Each item is worth 5, so nineteen make 95.
        EXPECT_EQ(page->Progress(), 95);
        Feed(Number(21, grade));
        EXPECT_FALSE(page->Running());
        EXPECT_EQ(page->StatusText(), "诊断完成");
        EXPECT_EQ(page->GradeText(), std::to_string(grade) + "级别");
        EXPECT_EQ(page->FacePicture(), WebCheckGradeFace(grade));
        EXPECT_EQ(page->AdviceText(), WebCheckGradeAdvice(grade));
        // The five grades differ from one another, so a score left by the previous pass cannot end
        // this wait.
        ASSERT_TRUE(PumpUntil([&] { return services::CheckScore(env.Server(), user, 2) == grade; }));
        page.reset();
    }
}

// Three ways to end without a grade: no item for the length of the time-out, all the other items
// in, or a grade item of 0. Each must show the failure text and leave the services without a
// score.
TEST_F(WebCheckTest, ARunWithoutItsGradeFailsAndUploadsNothing) {
    platform::testing::ScopedVirtualClock clock;
    testing::SignedInEngine engine(env, 3);
    const int user = UserOf(engine);
    const struct {
        const char* name;
        bool itemOne;      // item 1 comes as well: twenty items without the grade
        bool gradeZero;    // item 21 comes with no grade
        int silence;       // then no item for this long (ms)
    } cases[] = {{"nineteen items, then silence", false, false, 5000},
                 {"twenty items without the grade", true, false, 0},
                 {"a grade of 0", false, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OpenHeld(engine);
        // Measured from the last item on the test clock, so silence of 4999 ms keeps the run alive
        // and one more millisecond ends it.
        page->SetItemTimeout(5000);
        // With item 1 the twenty items other than the grade are all in; the run then fails at
        // once, with no silence needed.
        if (c.itemOne) Feed(Number(1, 1));
        FeedMeasuredItems();
        if (c.gradeZero) Feed(Number(21, 0));
        if (c.silence) {
            clock.Advance(c.silence - 1);
            platform::ui::PumpPending();
            EXPECT_TRUE(page->Running()) << "within the time-out";
            clock.Advance(1);
            platform::ui::PumpPending();
        }
        EXPECT_FALSE(page->Running());
        EXPECT_EQ(page->StatusText(), "诊断未能完成，请稍后重新诊断");
        EXPECT_EQ(page->GradeText(), "-");
        EXPECT_EQ(page->AdviceText(), "-");
        EXPECT_EQ(page->MainButtonStem(), "recheck");
        // The page's own stop of the engine's run does not read as the user's.
        ASSERT_TRUE(PumpUntil([&] { return page->MainButton().IsEnable() != 0; }));
        platform::ui::PumpPending();
        EXPECT_EQ(page->StatusText(), "诊断未能完成，请稍后重新诊断");
        page.reset();
    }
    platform::ui::PumpPending();
    // Looked at after all three cases; -1 is what the services give when no score was stored.
    EXPECT_EQ(services::CheckScore(env.Server(), user, 2), -1);
}

// Follows one page through a run, a stop, a second run and another stop, and checks which items
// count. Rows outlive a stop and a new start, while progress begins at 0 again.
TEST_F(WebCheckTest, StopAndCheckAgainCountOnlyTheNewRunsItems) {
    testing::SignedInEngine engine(env, 3);
    OpenHeld(engine);
    Feed(Number(2, 56));
    Feed(Number(3, 25));
    EXPECT_EQ(page->Progress(), 10);
    // Module 6 belongs to the start page.
    TFive_Check_DlgWebCheck::OnEngineEvent(MKT_MODULE_DIAGNOSIS, MKT_EV_CHECKSTOPPED, 0,
                                           reinterpret_cast<LONG_PTR>(page.get()));
    platform::ui::PumpPending();
    EXPECT_TRUE(page->Running());
    PressUntilHandled(page->MainButton());
    EXPECT_TRUE(page->Running()) << "the engine's stop is still on its way";
    EXPECT_FALSE(page->MainButton().IsEnable()) << "until the engine says it stopped";
    ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }));
    EXPECT_EQ(page->StatusText(), "您已取消网站诊断");
    EXPECT_TRUE(page->MainButton().IsEnable());
    EXPECT_EQ(page->MainButtonStem(), "recheck");
    EXPECT_EQ(page->Row(WCR_WORLD_RANK).value, "56") << "rows stay";
    EXPECT_EQ(page->Progress(), 10);

    // Items that come between runs, and an item asked alone, belong to no run of the page.
    Feed(Number(2, 77));
    MKT_SEODATA alone = Number(4, 9);
    // A sig other than 0 marks an item that was asked for alone, outside a whole run.
    alone.sig = 1;
    Click(page->MainButton());
    ASSERT_TRUE(page->Running());
    EXPECT_EQ(page->MainButtonStem(), "cancel_b");
    EXPECT_EQ(page->StatusText(), "正在诊断您的网站...");
    EXPECT_EQ(page->Progress(), 0);
    Feed(alone);
    EXPECT_EQ(page->Row(WCR_WORLD_RANK).value, "56");
    EXPECT_EQ(page->Row(WCR_PAGERANK).value, "-");
    Feed(Number(5, 3));
    // One item's worth. Had the idle item or the lone one been counted, this would read 10 or
    // more.
    EXPECT_EQ(page->Progress(), 5);
    Feed(Number(5, 3));
    EXPECT_EQ(page->Progress(), 5) << "an item counts once";

    // A stop event while idle still reads as stopped and enables the button.
    Click(page->MainButton());
    ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }));
    // Posted straight to the window, with no run under way for it to stop.
    page->PostMessage(WM_MKT_EVENT, MKT_EV_CHECKSTOPPED, 0);
    platform::ui::PumpPending();
    EXPECT_EQ(page->StatusText(), "您已取消网站诊断");
    EXPECT_TRUE(page->MainButton().IsEnable());
}

// The owner hears of the press at once, while the engine is still stopping; the page stays marked
// as running until the stop event comes.
TEST_F(WebCheckTest, BackStopsTheRunCallsTheOwnerAndThePageLeavesTheEngine) {
    testing::SignedInEngine engine(env, 3);
    OpenHeld(engine);
    PressUntilHandled(page->BackButton());
    // Exactly one call, request 4 with both arguments 0.
    EXPECT_EQ(backs, (std::vector<Back>{{4, 0, 0}}));
    EXPECT_TRUE(page->Running()) << "the engine's stop is still on its way";
    EXPECT_FALSE(page->MainButton().IsEnable()) << "until the engine says it stopped";
    ASSERT_TRUE(PumpUntil([&] { return !page->Running(); }));
    // Gone: the engine's next events reach no page (the sanitizer watches the address).
    page.reset();
    // Asks the engine to stop with no page left, then pumps, so any event still sent to the
    // destroyed page would touch freed memory.
    EXPECT_EQ(CHK_StopSiteDiagnosis(), 0);
    platform::ui::PumpPending();
}

// The box comes up while the page is being created, so its answer has to be scripted before Open.
// OK opens the company page with the session; cancel and close open nothing, and in all three
// cases no run starts.
TEST_F(WebCheckTest, AnEmptySiteAsksForTheCompanyDataAndOnlyOkOpensIt) {
    testing::WeiboSession engine(env);
    const std::string onekey = services::ProductPath("url_request_marketing_onekey");
    const struct {
        int pressed;
        bool opens;
    } cases[] = {{VNR_MSGBOX_OK, true}, {VNR_MSGBOX_CANCEL, false}, {VNR_MSGBOX_CLOSE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        std::vector<veneer::testing::MsgBoxRequest> boxes;
        veneer::testing::ScriptVnrMessageBox([&](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r);
            return c.pressed;
        });
        // Shared by the three cases: the address opened by OK would otherwise still be there for
        // cancel.
        launched.clear();
        Open("");
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "您公司还没有官网？\r\n请您完善企业资料\r\n或联系我们");
        EXPECT_EQ(boxes[0].type, 1);
        EXPECT_EQ(boxes[0].parent, page->m_hWnd);
        EXPECT_FALSE(page->Running());
        EXPECT_EQ(page->MainButtonStem(), "recheck");
        if (c.opens)
            EXPECT_EQ(launched, std::vector<std::string>{env.BaseUrl() + "/lmr/c8?sessionid=" + engine.Session()});
        else
            EXPECT_TRUE(launched.empty());
        page.reset();
    }
    platform::ui::PumpPending();
    // Pumped first, so that a request started late would be in the log too.
    EXPECT_TRUE(env.Controls().Requests(onekey).empty()) << "no diagnosis of an empty site";
}

// First the two addresses as the services configure them, then addresses that are no web pages,
// and last the form, which is made once and brought back with the same window.
TEST_F(WebCheckTest, TheBrowserButtonsOpenTheServicePagesAndTheFormOpensOnce) {
    testing::SignedInEngine engine(env, 3);
    OpenHeld(engine);
    Click(page->SeoPageButton());
    Click(page->CommentButton());
    EXPECT_EQ(launched, (std::vector<std::string>{env.BaseUrl() + "/mkt_seo.php", env.BaseUrl() + "/web_check_comment.php"}));

    // Addresses the service pushes that name no web page open nothing.
    services::SetConfigValue(env.Server(), "url_mkt_seo", "file:///etc/passwd");
    services::SetConfigValue(env.Server(), "url_web_check_comment", "/usr/bin/xterm");
    // The session id never leaves for a host that is not the service's web page.
    services::SetConfigValue(env.Server(), "url_lumora_website", "javascript:open('http://x.cn/')");
    // The new stamp tells the program that the values changed, and UnInitCfg drops those already
    // loaded; the refresh must report stored values, or the checks below would still run on the
    // old addresses.
    services::BumpConfigStamp(env.Server());
    UnInitCfg();
    ASSERT_EQ(corekit::testing::ScopedConfigFolder::InitAndRefresh(), corekit::CfgRefresh::kValuesStored);
    launched.clear();
    Click(page->SeoPageButton());
    Click(page->CommentButton());
    EXPECT_TRUE(launched.empty());
    veneer::testing::ScriptVnrMessageBox([](const veneer::testing::MsgBoxRequest&) { return VNR_MSGBOX_OK; });
    // A second page with no site set, so it shows the empty site's box, answered with OK. The
    // configured website is a script address, so the company page comes out empty and nothing is
    // launched.
    TFive_Check_DlgWebCheck empty;
    ASSERT_TRUE(empty.Create(IDD_WEB_CHECK, host.get()));
    EXPECT_FALSE(empty.Running());
    EXPECT_TRUE(launched.empty());
    empty.DestroyWindow();

    Click(page->SeoServiceButton());
    TDlgSeoGuide& form = page->SeoForm();
    ASSERT_NE(form.m_hWnd, nullptr);
    // Kept apart from `form`, a reference into the page that may not be used once the page is
    // gone.
    const HWND made = form.m_hWnd;
    EXPECT_TRUE(form.IsWindowVisible());
    // No parent, so the form does not vanish or move with the host window; the page still owns it
    // and takes it along at the end.
    EXPECT_EQ(::GetParent(form.m_hWnd), nullptr) << "a window of the desktop";
    CRect rect;
    form.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), TDlgSeoGuide::kWidth);
    EXPECT_EQ(rect.Height(), TDlgSeoGuide::kHeight);
    form.ShowWindow(SW_HIDE);
    Click(page->SeoServiceButton());
    EXPECT_EQ(form.m_hWnd, made);
    EXPECT_TRUE(form.IsWindowVisible());
    page.reset();
    EXPECT_FALSE(::IsWindow(made)) << "the form goes with the page";
}

}  // namespace
}  // namespace promodesk
