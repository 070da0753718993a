/*
 * Tests the engine's web requests in three layers. Table-driven cases first compare the requests
 * the catalogue builds with literal queries, bodies and settings, with no engine involved. The
 * reply parsers are then fed literal answer texts, both good and malformed. Last, the
 * ReplyDispatch fixture sends catalogue requests through a TMarketMgr to scripted services and
 * checks which event and value an EventRecorder receives, taking its main cases from ReplyCases.
 * An answer has to be scripted before its request is sent, and the recorder is attached before
 * sending so that no event is missed.
 */
#include "promodesk/engine/request_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

using testing::EngineEnvironment;
using testing::EventRecorder;

// Session id for requests that are built but not sent; the dispatch tests take theirs from
// engine.SessionId().
const std::string kSid = "S1";

// One expected request: build makes it and the other members say what must come out. A new kind is
// covered by adding a row to GoldenRequests, since the test loops over that list.
struct Golden {
    const char* name;
    // Deferred so that the request is built inside the test's SCOPED_TRACE and a failure names its
    // row.
    std::function<MktRequest()> build;
    // Compared member by member, fillers included: some rows expect -1 in a place without a value
    // and others 0, as {5, 1, -1, 3} beside {43, 2, 0, 0}.
    MktRequestRecord record;
    // Configuration key under which the service's address is looked up, which is why the expected
    // query starts at the question mark.
    const char* key;
    std::string query;
    std::string body;
    // Rows that leave this out expect false. True means that a newer request of the kind replaces
    // one still under way, as the CancelFirstKinds test shows with kind 16.
    bool cancels = false;
};

// Sample product with texts that need conversion: Chinese characters, an ampersand, a double
// quote, an angle bracket and an apostrophe. The remaining fields are zero, so pic is empty and
// the golden save body has no piclist part.
std::unique_ptr<tagPRD_INFO> Product() {
    auto p = std::make_unique<tagPRD_INFO>();
    std::memset(p.get(), 0, sizeof(*p));
    // Above 65535, so an id cut to 16 bits would show up as 4465.
    p->mid = 70001;
    p->clsid = 4;
    CopyField(p->title, "营销 a&b");
    CopyField(p->description, "d\"<");
    CopyField(p->keywords, "k");
    // The golden save body has its+%B2%E2%CA%D4 for this: the apostrophe is dropped, the space
    // becomes a plus and the two characters become their four GBK bytes.
    CopyField(p->content, "it's 测试");
    return p;
}

// The rows' lambdas capture their inputs by value, because they run after this function has
// returned and its locals are gone.
std::vector<Golden> GoldenRequests() {
    tagCHK_SEOSERVICE seo{};
    // The slash, question mark, equals sign and ampersand must reach the query as %2F, %3F, %3D
    // and %26; a bare ampersand would end the value early. The dot is expected as %2E too.
    CopyField(seo.site, "a.com/x?y=1&z");
    CopyField(seo.context, "测试");
    CopyField(seo.contacts, "营销");
    CopyField(seo.tel, "010 1&2");
    CopyField(seo.qq, "12#3");
    auto contact = std::make_unique<tagMKT_CONTACT>();
    std::memset(contact.get(), 0, sizeof(*contact));
    contact->srvtype = 70000;
    CopyField(contact->contacts, "营销");
    CopyField(contact->tel, "1&2");
    CopyField(contact->qq, "3=4");
    CopyField(contact->content, "a b");
    // The first five counts turn up in the query as inc_baidu=1 to inc_360=5; the sixth does not
    // appear there.
    tagMKT_INCLUSION counts{1, 2, 3, 4, 5, 0};
    tagMKT_RESULTURL forumResult{};
    forumResult.mid = 9;
    forumResult.resid = 8;
    // With infoid -1 the row expects isforum=1 in the query.
    forumResult.infoid = -1;
    // The password's ampersand has to be encoded as well: the row expects pwd=p%40ss%26word in the
    // body, while the class, name, site and user name go into the query.
    const MktCustomPlatform custom{6, "机械", "http://p.com/?a=b&c", "u&1", "p@ss&word"};
    const tagCHK_SEOSERVICE seoCopy = seo;
    // A closure held by std::function must be copyable, which a captured unique_ptr would prevent,
    // so the row captures this plain copy.
    const tagMKT_CONTACT contactCopy = *contact;
    // Several rows send the module plus one: module 0 gives module=1, and PostRights for module 3
    // uses the key ending in t4. Comments differs: modules 0, 2 and 3 give func=1, 3 and 2.
    // NewsSites puts its 9 in did for wid 2 and in trdid for wid 3. AddPlatforms joins ids with a
    // semicolon (%3B), RemovePlatforms with a comma (%2C). In the report's XML, %LM#R@ takes the
    // place of an entity's ampersand, since a bare one would end the form field. The title is GBK
    // in the query but UTF-8 in that XML.
    return {
        {"0 save product", [] { return catalogue::SaveProduct(kSid, *Product(), 1); }, {0, 1, 70001, -1},
         "url_post_marketing_save_v6", "?sid=S1", "mid=70001&clsid=4&content=its+%B2%E2%CA%D4", true},
        {"3 report", [] { return catalogue::ReportResults(kSid, *Product(), 0, {}); }, {3, 0, 70001, -1},
         "url_post_marketing_result_v6", "?sid=S1&module=1&title=%D3%AA%CF%FA+a%26b",
         "content=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><msg mid=\"70001\" title=\"\xe8\x90\xa5\xe9\x94\x80 "
         "a%LM#R@amp;b\" desc=\"d%LM#R@quot;%LM#R@lt;\" keywords=\"k\" suc=\"0\" sucrate=\"0\"></msg></lmr>"},
        {"4 site date", [] { return catalogue::SiteDate(kSid, 2, 0); }, {4, 0, -1, 2}, "url_request_marketing_date",
         "?sid=S1&level=2&module=1", ""},
        {"5 site list", [] { return catalogue::SiteList(kSid, 3, 1); }, {5, 1, -1, 3}, "url_request_marketing_site",
         "?sid=S1&level=3&module=2", ""},
        {"7 result list", [] { return catalogue::ResultList(kSid, 0, 20, 1); }, {7, 1, 0, 20},
         "url_request_marketing_result", "?sid=S1&b=0&c=20&module=2", ""},
        {"8 status", [] { return catalogue::Status(kSid, 5); }, {8, 0, 5, -1}, "url_request_marketing_status",
         "?sid=S1&mid=5", ""},
        {"9 result urls", [] { return catalogue::ResultUrls(kSid, 5, 0, 10, 0); }, {9, 0, 5, -1},
         "url_request_marketing_url", "?sid=S1&mid=5&b=0&c=10&module=1", ""},
        {"10 payload", [] { return catalogue::Payload(kSid, 4, 0); }, {10, 0, -1, -1}, "url_request_marketing_payload",
         "?sid=S1&clsid=4&module=1", ""},
        {"11 rights", [] { return catalogue::PostRights(kSid, 3); }, {11, 3, -1, -1}, "url_request_score_perms_t4",
         "?sid=S1", "", true},
        {"12 forum", [] { return catalogue::Forum(kSid, 1, 5); }, {12, 1, 5, -1}, "url_request_marketing_forum",
         "?sid=S1&mid=5", ""},
        {"15 weibo classes", [] { return catalogue::WeiboClasses(kSid, 2); }, {15, 2, 2, -1},
         "url_request_marketing_mbcls", "?sid=S1&plfid=2", ""},
        {"16 hosts", [] { return catalogue::WeiboHosts(kSid, 2, 3); }, {16, 2, 2, 3}, "url_request_marketing_mbhost",
         "?sid=S1&plfid=2&clsid=3&b=-1&c=0", "", true},
        {"17 weibo list", [] { return catalogue::WeiboList(kSid, 10, 5); }, {17, 2, 10, 5},
         "url_request_marketing_mbresult", "?sid=S1&b=10&c=5", "", true},
        {"18 weibo status", [] { return catalogue::WeiboStatus(kSid, 7); }, {18, 2, 7, -1},
         "url_request_marketing_mbstatus", "?sid=S1&mbid=7", ""},
        {"19 detail", [] { return catalogue::WeiboDetail(kSid, 7); }, {19, 2, 7, -1}, "url_request_marketing_mbdetail",
         "?sid=S1&mbid=7", "", true},
        {"20 source base", [] { return catalogue::SourceBase(kSid); }, {20, 3, -1, -1}, "url_request_marketing_srcbase",
         "?sid=S1", "", true},
        {"21 news sites wid 2", [] { return catalogue::NewsSites(kSid, 2, 9, 0, 10); }, {21, 3, 2, 9},
         "url_request_marketing_brdsite", "?sid=S1&wid=2&did=9&trdid=0&b=0&c=10", "", true},
        {"21 news sites wid 3", [] { return catalogue::NewsSites(kSid, 3, 9, 0, 10); }, {21, 3, 3, 9},
         "url_request_marketing_brdsite", "?sid=S1&wid=3&did=0&trdid=9&b=0&c=10", "", true},
        {"22 sources", [] { return catalogue::NewsSources(kSid, 30); }, {22, 3, 30, -1}, "url_request_marketing_brdsrc",
         "?sid=S1&siteid=30", ""},
        {"23 news list", [] { return catalogue::NewsList(kSid, 0, 10); }, {23, 3, 0, 10}, "url_request_marketing_brdlist",
         "?sid=S1&b=0&c=10", "", true},
        {"24 news status", [] { return catalogue::NewsStatus(kSid, 12); }, {24, 3, 12, -1},
         "url_request_marketing_brdstatus", "?sid=S1&brdid=12", ""},
        {"25 news urls", [] { return catalogue::NewsUrls(kSid, 12); }, {25, 3, 12, -1}, "url_request_marketing_brdurl",
         "?sid=S1&brdid=12", "", true},
        {"26 comments search", [] { return catalogue::Comments(kSid, 0, 5); }, {26, 0, 5, -1},
         "url_request_marketing_comment", "?sid=S1&func=1&id=5", ""},
        {"26 comments weibo", [] { return catalogue::Comments(kSid, 2, 5); }, {26, 2, 5, -1},
         "url_request_marketing_comment", "?sid=S1&func=3&id=5", ""},
        {"26 comments news", [] { return catalogue::Comments(kSid, 3, 5); }, {26, 3, 5, -1},
         "url_request_marketing_comment", "?sid=S1&func=2&id=5", ""},
        {"28 read state", [] { return catalogue::ReadState(kSid, 5); }, {28, 0, 5, -1}, "url_save_marketing_ars",
         "?sid=S1&mid=5", ""},
        {"29 login score", [] { return catalogue::LoginScore(kSid, 5); }, {29, 5, 0, 0}, "url_score_clientisflogin",
         "?sid=S1", ""},
        {"30 hours", [] { return catalogue::AccountHours(kSid, 5); }, {30, 5, 0, 0}, "url_request_account_days",
         "?sid=S1", ""},
        {"31 score", [] { return catalogue::Score(kSid, 1); }, {31, 1, 0, 0}, "url_score_calculate", "?sid=S1&t=2", ""},
        {"32 check result module 5", [] { return catalogue::CheckResult(kSid, 5); }, {32, 5, 0, 0},
         "url_request_checkresult", "?sid=S1&func=1", ""},
        {"33 upload check", [] { return catalogue::UploadCheckResult(kSid, 88, 6); }, {33, 6, 0, 0},
         "url_upload_checkresult", "?sid=S1&func=2&score=88", ""},
        {"34 inclusion", [] { return catalogue::InclusionData(kSid, 0); }, {34, 0, 0, 0}, "url_request_incdata",
         "?sid=S1&module=1", ""},
        {"35 upload inclusion", [=] { return catalogue::UploadInclusion(kSid, counts, forumResult, 0); }, {35, 0, 0, 0},
         "url_upload_incdata",
         "?sid=S1&mid=9&resid=8&isforum=1&inc_baidu=1&inc_google=2&inc_soso=3&inc_sogou=4&inc_360=5", ""},
        {"42 domain", [] { return catalogue::UserDomain(kSid, "a.com&x=1", 6); }, {42, 6, 0, 0}, "url_upload_userdomain",
         "?sid=S1&func=1&domain=a%2Ecom%26x%3D1", ""},
        {"43 summary", [] { return catalogue::Summary(kSid, 2); }, {43, 2, 0, 0}, "url_request_mkt_v6sum", "?sid=S1", ""},
        {"44 seo service", [=] { return catalogue::SeoService(kSid, seoCopy, 6); }, {44, 6, 0, 0},
         "url_mkt_upload_seoservice",
         "?sid=S1&site=a%2Ecom%2Fx%3Fy%3D1%26z&context=%B2%E2%CA%D4&contacts=%D3%AA%CF%FA&tel=010+1%262&qq=12%233", ""},
        {"45 platform classes", [] { return catalogue::PlatformClasses(kSid, 1); }, {45, 1, 0, 0},
         "url_request_mkt_bpltcls", "?sid=S1", ""},
        {"46 platforms", [] { return catalogue::Platforms(kSid, 4, 2, 0, 10, 1); }, {46, 1, 4, 2},
         "url_request_mkt_bsnsplatform", "?sid=S1&hid=2&cid=4&b=0&c=10", ""},
        {"47 add platforms", [] { return catalogue::AddPlatforms(kSid, {1, 2, 3}, 1); }, {47, 1, 0, 0},
         "url_add_mkt_userplatform", "?sid=S1&pid=1%3B2%3B3", ""},
        {"48 update platform", [=] { return catalogue::UpdatePlatform(kSid, custom, 1); }, {48, 1, 6, 0},
         "url_update_mkt_userplatform",
         "?sid=S1&cid=6&pname=%BB%FA%D0%B5&psite=http%3A%2F%2Fp%2Ecom%2F%3Fa%3Db%26c&username=u%261",
         "pwd=p%40ss%26word"},
        {"49 remove platforms", [] { return catalogue::RemovePlatforms(kSid, {1, 2}, 1); }, {49, 1, 0, 0},
         "url_remove_mkt_userplatform", "?sid=S1&pid=1%2C2", ""},
        {"50 contact", [=] { return catalogue::Contact(kSid, contactCopy, 4); }, {50, 4, 0, 70000},
         "url_mkt_post_v6contacts", "?sid=S1", "contacts=%D3%AA%CF%FA&tel=1%262&qq=3%3D4&content=a+b&srvtype=70000"},
        {"51 account", [] { return catalogue::PlatformAccount(kSid, 3, "u&1", "secret", 1); }, {51, 1, 3, 0},
         "url_mod_bplt_account", "?sid=S1&pid=3&username=u%261", "pwd=secret"},
        {"52 title repeat", [] { return catalogue::TitleRepeat(kSid, "营销 a&b", 0); }, {52, 0, 0, 0},
         "url_check_title_repeat", "?sid=S1&module=1&title=%D3%AA%CF%FA+a%26b", ""},
        {"53 app open", [] { return catalogue::AppOpen(kSid, 7, "测试", 2, 4); }, {53, 4, 7, 2}, "url_mkt_upv6open",
         "?sid=S1&&appid=7&appname=%B2%E2%CA%D4&total=2", ""},
    };
}

// EXPECT instead of ASSERT lets the loop go on, so one run reports the differences in all rows.
TEST(RequestCatalogue, GoldenRequests) {
    for (const auto& golden : GoldenRequests()) {
        SCOPED_TRACE(golden.name);
        const MktRequest r = golden.build();
        EXPECT_EQ(r.record.kind, golden.record.kind);
        EXPECT_EQ(r.record.a, golden.record.a);
        EXPECT_EQ(r.record.b, golden.record.b);
        EXPECT_EQ(r.record.c, golden.record.c);
        EXPECT_EQ(r.key, golden.key);
        EXPECT_EQ(r.url, golden.query);
        EXPECT_EQ(r.body, golden.body);
        EXPECT_EQ(r.cancelsEarlier, golden.cancels);
        // Kind 10, the payload, is expected with 5 retries and the other rows with 1.
        EXPECT_EQ(r.retries, golden.record.kind == 10 ? 5 : 1);
        // Passwords never travel in a query.
        EXPECT_EQ(r.url.find("pwd"), std::string::npos);
    }
}

// Pins two body forms: the weibo XML goes out as it is behind body=, while a product's picture
// list is percent-encoded as a whole.
TEST(RequestCatalogue, FormBodiesKeepTheServicesForm) {
    auto post = std::make_unique<tagMB_INFO>();
    std::memset(post.get(), 0, sizeof(*post));
    post->mbid = 5;
    post->mbtype = 2;
    // The text already contains &amp without a semicolon. It is not taken for an entity: its
    // ampersand is escaped again, giving %LM#R@amp;amp in the body.
    CopyField(post->content, "营销 <b>&amp</b>");
    CopyField(post->pic, "http://p/1.jpg?a=1&b=2");
    const MktRequest r = catalogue::SaveWeibo(kSid, *post, {11, 12});
    // mbtype goes into the query, while mbid 5 is expected in neither the query nor the body.
    EXPECT_EQ(r.url, "?sid=S1&mbtype=2");
    EXPECT_EQ(r.record.c, 2);
    EXPECT_EQ(r.body,
              "body=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><content>\xe8\x90\xa5\xe9\x94\x80 "
              "%LM#R@lt;b%LM#R@gt;%LM#R@amp;amp%LM#R@lt;/b%LM#R@gt;</content><pic>http://p/1.jpg?a=1%LM#R@amp;b=2</pic>"
              "<hostlist><hid>11</hid><hid>12</hid></hostlist></lmr>");

    auto product = Product();
    CopyField(product->pic, "<pic url=\"u\" desc=\"d\"/>");
    const MktRequest save = catalogue::SaveProduct(kSid, *product, 0);
    // Both searches must stop at the same place, so the first piclist field starts with the
    // encoded XML declaration. If the field were missing, both would return npos and still be
    // equal; the next check rules that out.
    EXPECT_EQ(save.body.find("&piclist=%3C%3Fxml+version%3D%221%2E0%22"), save.body.find("&piclist="));
    EXPECT_NE(save.body.find("&piclist="), std::string::npos);
}

TEST(RequestCatalogue, ReportCountsASiteOnceAndEscapesItsAttributes) {
    auto product = Product();
    // Value-initialised, so fields not set below are zero. Sites 1, 1, 2 and 3 count as three
    // sites. Sites 1 and 3 have a positive infoid and site 2 has 0, which makes suc 2, and 200 / 3
    // is cut down to 66. Counting rows instead would give 3 of 4, or 75.
    std::vector<tagMKT_RESULTURL> results(4);
    results[0].siteid = 1, results[0].infoid = 10;
    results[1].siteid = 1, results[1].infoid = 11;  // the same site answering again
    results[2].siteid = 2, results[2].infoid = 0;
    results[3].siteid = 3, results[3].infoid = 12;
    CopyField(results[3].static_, "/a?x=1&y=\"2\"");
    const std::string body = catalogue::ReportResults(kSid, *product, 1, results).body;
    EXPECT_NE(body.find("suc=\"2\" sucrate=\"66\""), std::string::npos) << body;
    // The ampersand and the quotes become entities with the marker in place of each entity's own
    // ampersand, so neither the attribute nor the form field is cut short.
    EXPECT_NE(body.find("url=\"/a?x=1%LM#R@amp;y=%LM#R@quot;2%LM#R@quot;\""), std::string::npos) << body;
}

TEST(RequestCatalogue, IconAndSearchEngineAddresses) {
    // The page's path and query are dropped and the port is kept, since the icon is fetched from
    // the root of the host. The resulting address is complete, so no configuration key is set.
    const MktRequest icon = catalogue::Icon("http://127.0.0.1:8080/site/3/x?y", 3, 0, "/tmp/3.ico");
    EXPECT_EQ(icon.url, "http://127.0.0.1:8080/favicon.ico");
    EXPECT_TRUE(icon.key.empty());
    EXPECT_EQ(icon.savePath, "/tmp/3.ico");
    // The kind picks the form of the query: 36 gives /s?wd=, while 40 adds ie=gb2312 and puts the
    // text in q. The text is encoded, which keeps the ? and & of a searched address from being
    // read as part of the engine's own query.
    EXPECT_EQ(catalogue::EngineQuery(36, "http://b", "http://a.com/1.html?x=1&y", 9, 0).url,
              "http://b/s?wd=http%3A%2F%2Fa%2Ecom%2F1%2Ehtml%3Fx%3D1%26y");
    EXPECT_EQ(catalogue::EngineQuery(40, "http://q", "a b", 9, 0).url, "http://q/s?ie=gb2312&src=hao_phome&q=a+b");
    // The 9 passed as the fourth argument has to come back in the record.
    EXPECT_EQ(catalogue::EngineQuery(37, "http://g", "x", 9, 2).record.b, 9);
}

TEST(ReplyParsers, NumbersAndXml) {
    // A number at the start is enough and what follows it is ignored. Leading white space and a
    // sign are accepted, as the next check shows, but a text that does not begin with a number
    // gives nullopt, not 0.
    EXPECT_EQ(ParseNumberReply("12abc"), 12);
    EXPECT_EQ(ParseNumberReply(" -1\r\n"), -1);
    EXPECT_EQ(ParseNumberReply("<html>"), std::nullopt);
    EXPECT_EQ(ParseNumberReply(""), std::nullopt);
    // Fits 64 bits but not a 32-bit int; it must count as no number instead of being cut to some
    // other value.
    EXPECT_EQ(ParseNumberReply("99999999999"), std::nullopt);

    // The first address lacks a scheme and gains one, and trailing slashes are removed however
    // many there are: one here, two in the second site. The element between the sites is skipped.
    const std::string sites = "<lmr><site id=\"3\" name=\"\xe7\xbd\x91\xe7\xab\x99\" url=\"Example.com/\" viewintf=\"v\" "
                              "stype=\"1\"/><other/><site id=\"4\" url=\"http://b.com//\"/></lmr>";
    // The 1 and 2 are the module and level stamped on the sites found, since the reply itself does
    // not carry them.
    const auto parsed = ParseSiteList(ParseXmlReply(sites, true), 1, 2);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_STREQ(parsed[0].sitename, "网站");
    EXPECT_STREQ(parsed[0].siteurl, "http://Example.com");
    EXPECT_STREQ(parsed[1].siteurl, "http://b.com");
    EXPECT_EQ(parsed[0].module, 1);
    EXPECT_EQ(parsed[0].level, 2);
    EXPECT_EQ(parsed[0].stype, 1);
    // Elements left open make a reply not well formed, so an HTML error page is not mistaken for
    // an empty list; a bare root element, as in the next check, is a valid empty one.
    EXPECT_FALSE(ParseXmlReply("<html><body>oops", false).wellFormed);
    EXPECT_TRUE(ParseSiteList(ParseXmlReply("<lmr/>", false), 0, 0).empty());

    // Starts at -1 so that a total left unset would show.
    int total = -1;
    // The total is read from the root element and is not the number of rows, which is two here.
    // The 2 passed in is the hid asked for and serves the row without an aid; the row with aid 1
    // gets hid 3 instead.
    const auto platforms = ParsePlatformList(
        ParseXmlReply("<lmr total=\"70000\"><plf pid=\"1\" aid=\"1\" pname=\"p\"/><plf pid=\"2\"/></lmr>", false), 4, 2,
        &total);
    EXPECT_EQ(total, 70000);
    ASSERT_EQ(platforms.size(), 2u);
    EXPECT_EQ(platforms[0].hid, 3);
    EXPECT_EQ(platforms[1].hid, 2);

    // The module is the number after t less one, so t4 becomes 3. t9 belongs to no known module
    // and is left out, which leaves two of the three elements.
    const auto sums = ParseSummary(ParseXmlReply(
        "<lmr><sum module=\"t1\" total=\"5\" suc=\"4\"/><sum module=\"t9\"/><sum module=\"t4\" total=\"7\"/></lmr>", false));
    ASSERT_EQ(sums.size(), 2u);
    EXPECT_EQ(sums[1].module, 3);
    EXPECT_EQ(sums[1].total, 7);
    const auto apps = ParseSummary(ParseXmlReply("<lmr><sum module=\"t5\" total=\"3\" suc=\"3\"/></lmr>", false));
    ASSERT_EQ(apps.size(), 1u) << "the business applications' use";
    EXPECT_EQ(apps[0].module, 4);
    EXPECT_EQ(apps[0].total, 3);

    tagMKT_RIGHTS rights{};
    int level2 = 0, level0 = 0;
    // The return value is what is left, here 5. srctype is split at the plus sign: the part before
    // it goes to level2 and the part after it to level0.
    EXPECT_EQ(ParsePostRights("<lmr><result>1</result><left>5</left><maxinday>9</maxinday><srctype>5+10</srctype></lmr>",
                              &rights, &level2, &level0),
              5);
    EXPECT_EQ(rights.maxinday, 9);
    EXPECT_EQ(level2, 5);
    EXPECT_EQ(level0, 10);
    // The rights may be null. Without a plus sign the whole srctype goes to level2, and level0 is
    // set back to 0 instead of keeping the 10 from the call above. Nothing left is a valid answer
    // of 0, not an error.
    EXPECT_EQ(ParsePostRights("<lmr><result>1</result><left>0</left><srctype>7</srctype></lmr>", nullptr, &level2, &level0), 0);
    EXPECT_EQ(level2, 7);
    EXPECT_EQ(level0, 0);
    // Failures are told apart by negative values: a document whose result is -4 gives -3, a bare
    // -1 stays -1, and broken XML gives -2. The output pointers may all be null.
    EXPECT_EQ(ParsePostRights("<lmr><result>-4</result></lmr>", nullptr, nullptr, nullptr), -3);
    EXPECT_EQ(ParsePostRights("-1", nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(ParsePostRights("<html", nullptr, nullptr, nullptr), -2);
}

TEST(ReplyParsers, PayloadAndSourceBase) {
    // Sites take their level from the siteclass around them and their module from the last
    // argument. The class with level 5 is dropped together with its site, so three of the four
    // sites remain.
    const auto payload = ParsePayloadSites(
        ParseXmlReply("<lmr><siteclass level=\"0\"><site id=\"1\" url=\"a.com\"/></siteclass>"
                      "<siteclass level=\"2\"><site id=\"2\" stype=\"1\"/><site id=\"3\"/></siteclass>"
                      "<siteclass level=\"5\"><site id=\"4\"/></siteclass></lmr>",
                      true),
        1);
    ASSERT_EQ(payload.size(), 3u);
    EXPECT_EQ(payload[0].level, 0);
    EXPECT_STREQ(payload[0].siteurl, "http://a.com");
    EXPECT_EQ(payload[1].level, 2);
    EXPECT_EQ(payload[1].stype, 1);
    EXPECT_EQ(payload[2].module, 1);

    // Channels are keyed by their own id, subclasses by the wid of the sub element around them.
    // The entry under wid 0 is left out, so id 9 under wid 2 is the one that remains.
    const MktSourceBase base = ParseSourceBase(ParseXmlReply(
        "<lmr><wclass><info id=\"2\" name=\"\xe9\x97\xa8\"/><info id=\"3\" name=\"b\"/></wclass>"
        "<channel><info id=\"6\" name=\"c\"/></channel><sub wid=\"2\"><info id=\"9\" name=\"d\"/></sub>"
        "<sub wid=\"0\"><info id=\"10\"/></sub></lmr>",
        true));
    ASSERT_EQ(base.classes.size(), 2u);
    EXPECT_STREQ(base.classes[0].wname, "门");
    EXPECT_EQ(base.channels.at(6).id, 6);
    ASSERT_EQ(base.subclasses.size(), 1u);
    EXPECT_EQ(base.subclasses.find(2)->second.swid, 9);
}

// The value decides the rest. In these cases id and url are taken over with value 1, so the answer
// with value 9 loses its id 5, and the other values set an error text. A well-formed answer
// without a value reads as 0, the failed insert, whereas plain text or an empty answer gives -3.
TEST(ReplyParsers, SitePostAnswers) {
    struct Case {
        std::string text;
        int value;
        int infoid;
        const char* url;
        const char* error;
    } cases[] = {
        {"<lmr><value>1</value><id>88</id><url>/a/1.html</url></lmr>", 1, 88, "/a/1.html", ""},
        {"<lmr><value>0</value></lmr>", 0, 0, "", "插入数据库失败"},
        {"<lmr><value>-1</value></lmr>", -1, 0, "", "用户验证失败"},
        {"<lmr><value>-2</value></lmr>", -2, 0, "", "必填项为空"},
        {"<lmr><value>9</value><id>5</id></lmr>", 9, 0, "", "未知错误"},
        {"plain text", -3, 0, "", "服务端异常"},
        {"<lmr/>", 0, 0, "", "插入数据库失败"},
        {"", -3, 0, "", "服务端异常"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const MktSitePostAnswer answer = ParseSitePostAnswer(c.text);
        EXPECT_EQ(answer.value, c.value);
        EXPECT_EQ(answer.infoid, c.infoid);
        EXPECT_EQ(answer.url, c.url);
        EXPECT_EQ(answer.error, c.error);
    }
}

// Each reply kind against the services: a normal, an empty, a non-XML and a failed answer, and
// the event value each gives the page.
struct ReplyCase {
    const char* name;
    // Path on the scripted services; it must be where the request's configuration key leads, or
    // the scripted answer is not the one that comes back.
    const char* path;
    // Takes the session id as an argument because each answer is fetched by a new engine, whose id
    // is known only when the case runs.
    std::function<MktRequest(const std::string& sid)> build;
    // Module the event must carry. It need not be an argument of the call: the weibo rows expect 2
    // and the news rows 3.
    int module;
    int event;
    std::string normal;
    MKT_EVENT_VALUE normalValue;
    std::string empty;  // "" : the kind reports nothing for an unchanged empty list
    MKT_EVENT_VALUE emptyValue;
    bool textReply = false;  // any text is the answer (kept, its address the value)
    // What a failed download, an answer that is neither XML nor a number, and "-1" report.
    MKT_EVENT_VALUE failed = MKT_EV_DOWNLOADFAILED;
    // EndsWithItsId and TellsOnlyAChange replace failed and odd but leave refused alone, so a lost
    // session is reported for those kinds too.
    MKT_EVENT_VALUE odd = MKT_EV_DOWNLOADFAILED;
    MKT_EVENT_VALUE refused = MKT_EV_SESSIONINVALID;
    bool bareNumber = false;  // a number the service answers instead of the document is the value
};

// A value that is the address of the kept answer.
constexpr MKT_EVENT_VALUE kKeptText = INT64_MAX;
// No event at all.
constexpr MKT_EVENT_VALUE kNoEvent = INT64_MIN + 1;

// The status of a post or a release always ends with its id; the calculated score tells only a
// changed score (and a refused session).
ReplyCase EndsWithItsId(ReplyCase c, MKT_EVENT_VALUE id) {
    // Works on a copy and returns it, so the call can wrap a row inside the list. With id 70002
    // the page hears 70002 whether the download worked or not.
    c.failed = c.odd = id;
    return c;
}
ReplyCase TellsOnlyAChange(ReplyCase c) {
    // The test passes expected as false to Answer for these values; otherwise it would wait for an
    // event that does not come.
    c.failed = c.odd = kNoEvent;
    return c;
}
ReplyCase BareNumberIsTheValue(ReplyCase c) {
    // Makes the dispatch test also send 7 as the whole answer and expect the value 7.
    c.bareNumber = true;
    return c;
}

// A row gives the name, path, request, module and event, then a normal answer with its value and
// an empty one with its value. Members left out keep the defaults of ReplyCase.
std::vector<ReplyCase> ReplyCases() {
    // What the value holds depends on the kind. Kind 7 pairs the total with the rows received,
    // (70001, 2); kind 9 pairs the id asked for with the rows, (70001, 1). Kind 46 pairs the total
    // with the hid asked for, hence a 2 for a reply of one row. Kinds 20 and 32 give 1 even for an
    // empty document. Kind 43 gives the total of the module asked for: module 1 is t2, so 9.
    // Halves above 65535 would fail if a pair kept just 16 bits of them.
    return {
        {"0 save", "/post_marketing_save_v6.php", [](const std::string& s) { return catalogue::SaveProduct(s, *Product(), 1); },
         1, MKT_EV_SAVED, "88", 88, "0", 0},
        {"1 weibo save", "/post_marketing_mbsave.php",
         [](const std::string& s) {
             auto post = std::make_unique<tagMB_INFO>();
             std::memset(post.get(), 0, sizeof(*post));
             post->mbid = 5;
             // Comes back as the first half of the event value, beside the 77 the service answers.
             post->mbtype = 70000;
             return catalogue::SaveWeibo(s, *post, {});
         },
         2, MKT_EV_SAVED, "77", MKT_EvPair(70000, 77), "0", MKT_EvPair(70000, 0)},
        {"7 result list", "/request_marketing_result.php",
         [](const std::string& s) { return catalogue::ResultList(s, 0, 10, 1); }, 1, MKT_EV_LIST,
         "<lmr total=\"70001\"><msg mid=\"70001\" title=\"t\"/><msg mid=\"2\"/></lmr>", MKT_EvPair(70001, 2),
         "<lmr total=\"0\"/>", MKT_EvPair(0, 0)},
        {"9 result urls", "/request_marketing_url.php",
         [](const std::string& s) { return catalogue::ResultUrls(s, 70001, 0, 10, 0); }, 0, MKT_EV_URLS,
         "<lmr><info resid=\"1\" siteid=\"2\" infoid=\"3\" url=\"/a\"/></lmr>", MKT_EvPair(70001, 1), "<lmr/>",
         MKT_EvPair(70001, 0)},
        {"11 rights", "/request_score_perms_t2.php", [](const std::string& s) { return catalogue::PostRights(s, 1); }, 1,
         MKT_EV_POSTRIGHTS, "<lmr><result>1</result><left>4</left><srctype>5+10</srctype></lmr>", 4, "<lmr/>", -3},
        EndsWithItsId({"18 weibo status", "/request_marketing_mbstatus.php",
                       [](const std::string& s) { return catalogue::WeiboStatus(s, 70002); }, 2, MKT_EV_STATUS, "1",
                       70002, "0", 70002},
                      70002),
        {"21 news sites", "/request_marketing_brdsite.php",
         [](const std::string& s) { return catalogue::NewsSites(s, 2, 1, 0, 10); }, 3, MKT_EV_NEWSSITES,
         "<lmr><site siteid=\"1\" sitename=\"\xe4\xba\xba\" siteurl=\"n.com\" weight=\"2\"/></lmr>", 1, "<lmr/>", 0},
        {"23 news list", "/request_marketing_brdlist.php", [](const std::string& s) { return catalogue::NewsList(s, 0, 10); },
         3, MKT_EV_LIST, "<lmr><brd id=\"4\" title=\"t\" result=\"1\"/></lmr>", 1, "<lmr/>", 0},
        {"25 news urls", "/request_marketing_brdurl.php", [](const std::string& s) { return catalogue::NewsUrls(s, 80000); },
         3, MKT_EV_URLS, "<lmr><info id=\"1\" name=\"n\" url=\"u\"/><info id=\"2\"/></lmr>", MKT_EvPair(80000, 2),
         "<lmr/>", MKT_EvPair(80000, 0)},
        BareNumberIsTheValue({"43 summary", "/request_mkt_v6sum.php",
                              [](const std::string& s) { return catalogue::Summary(s, 1); }, 1, MKT_EV_SUMMARY,
                              "<lmr><sum module=\"t1\" total=\"5\"/><sum module=\"t2\" total=\"9\"/></lmr>", 9,
                              "<lmr/>", 0}),
        BareNumberIsTheValue({"45 platform classes", "/request_mkt_bpltcls.php",
                              [](const std::string& s) { return catalogue::PlatformClasses(s, 1); }, 1,
                              MKT_EV_PLATFORMCLASSES, "<lmr><cls cid=\"1\" cname=\"c\"/></lmr>", 1, "<lmr/>", 0}),
        BareNumberIsTheValue({"46 platforms", "/request_mkt_bsnsplatform.php",
                              [](const std::string& s) { return catalogue::Platforms(s, 4, 2, 0, 10, 1); }, 1,
                              MKT_EV_PLATFORMLIST, "<lmr total=\"70000\"><plf pid=\"1\"/></lmr>", MKT_EvPair(70000, 2),
                              "<lmr/>", MKT_EvPair(0, 2)}),
        {"50 contact", "/mkt_post_v6contacts.php",
         [](const std::string& s) {
             auto m = std::make_unique<tagMKT_CONTACT>();
             std::memset(m.get(), 0, sizeof(*m));
             // Comes back as the first half of the event value with the service's answer as the
             // second: (3, 1) or (3, 0).
             m->srvtype = 3;
             return catalogue::Contact(s, *m, 4);
         },
         4, MKT_EV_CONTACTSENT, "1", MKT_EvPair(3, 1), "0", MKT_EvPair(3, 0)},
        {"52 title repeat", "/check_title_repeat.php",
         [](const std::string& s) { return catalogue::TitleRepeat(s, "t", 0); }, 0, MKT_EV_TITLEREPEAT, "1", 1, "0", 0},
        {"15 weibo classes", "/request_marketing_mbcls.php",
         [](const std::string& s) { return catalogue::WeiboClasses(s, 70003); }, 2, MKT_EV_CLASSES,
         "<lmr><mbcls clsid=\"1\" name=\"\xe8\xb4\xa2\"/></lmr>", 70003, "", 0},
        {"20 source base", "/request_marketing_srcbase.php", [](const std::string& s) { return catalogue::SourceBase(s); },
         3, MKT_EV_CLASSES, "<lmr><wclass><info id=\"2\" name=\"n\"/></wclass></lmr>", 1, "<lmr/>", 1},
        {"30 account hours", "/request_account_days.php",
         [](const std::string& s) { return catalogue::AccountHours(s, 5); }, 5, MKT_EV_SCORE,
         "<lmr><hours>3</hours><level>2</level></lmr>", 1, "0", 0},
        {"32 check result", "/request_checkresult.php",
         [](const std::string& s) { return catalogue::CheckResult(s, 5); }, 5, MKT_EV_CHECKRESULT,
         "<lmr><lastdate>5</lastdate><score>80</score></lmr>", 1, "<lmr/>", 1},
        {"34 inclusion", "/request_incdata.php", [](const std::string& s) { return catalogue::InclusionData(s, 0); }, 0,
         MKT_EV_INCLUSION, "<lmr><inc_baidu>3</inc_baidu></lmr>", 1, "0", 0},
        {"33 upload check", "/upload_checkresult.php",
         [](const std::string& s) { return catalogue::UploadCheckResult(s, 80, 5); }, 5, MKT_EV_CHECKUPLOADED, "1", 1, "0",
         0},
        {"12 forum", "/request_marketing_forum.php", [](const std::string& s) { return catalogue::Forum(s, 1, 70004); }, 1,
         MKT_EV_URLS, "<lmr><site resid=\"1\" siteid=\"121\" url=\"http://f/1\"/></lmr>", MKT_EvPair(70004, 1), "", 0},
        {"16 hosts", "/request_marketing_mbhost.php", [](const std::string& s) { return catalogue::WeiboHosts(s, 1, 1); },
         2, MKT_EV_HOSTS, "<lmr><host hid=\"1\" name=\"\xe8\xb4\xa2\" url=\"u\" price=\"3\"/></lmr>", 1, "", 0},
        {"17 weibo list", "/request_marketing_mbresult.php",
         [](const std::string& s) { return catalogue::WeiboList(s, 0, 10); }, 2, MKT_EV_LIST,
         "<lmr><mb mbid=\"70005\" content=\"c\" status=\"1\"/></lmr>", 1, "", 0},
        {"19 weibo detail", "/request_marketing_mbdetail.php",
         [](const std::string& s) { return catalogue::WeiboDetail(s, 70006); }, 2, MKT_EV_URLS,
         "<lmr><info id=\"1\" hostname=\"h\" url=\"u\"/></lmr>", MKT_EvPair(70006, 1), "", 0},
        {"22 news sources", "/request_marketing_brdsrc.php",
         [](const std::string& s) { return catalogue::NewsSources(s, 502); }, 3, MKT_EV_NEWSSOURCES,
         "<lmr><src srcid=\"1\" cid=\"2\" srcurl=\"u\" price=\"9\"/></lmr>", 502, "<lmr/>", 502},
        EndsWithItsId({"24 news status", "/request_marketing_brdstatus.php",
                       [](const std::string& s) { return catalogue::NewsStatus(s, 70007); }, 3, MKT_EV_STATUS, "2",
                       70007, "0", 70007},
                      70007),
        {"26 comment", "/request_marketing_comment.php", [](const std::string& s) { return catalogue::Comments(s, 2, 9); },
         2, MKT_EV_COMMENTS, "\xd2\xd1\xb7\xa2\xb2\xbc", 9, "0", 9, true},
        TellsOnlyAChange({"31 score", "/score_calculate.php", [](const std::string& s) { return catalogue::Score(s, 0); },
                          0, MKT_EV_SCORE, "<lmr><score>70</score></lmr>", 1, "", 0}),
        {"35 upload inclusion", "/upload_incdata.php",
         [](const std::string& s) {
             tagMKT_INCLUSION counts{1, 2, 3, 4, 5, 0};
             tagMKT_RESULTURL result{};
             result.mid = 9;
             return catalogue::UploadInclusion(s, counts, result, 0);
         },
         0, MKT_EV_INCLUSIONUPLOADED, "1", 1, "0", 0},
        {"42 domain", "/upload_userdomain.php", [](const std::string& s) { return catalogue::UserDomain(s, "a.cn", 6); }, 6,
         MKT_EV_DOMAINUPLOADED, "a.cn", kKeptText, "0", 0, true},
        {"44 seo service", "/mkt_upload_seoservice.php",
         [](const std::string& s) { return catalogue::SeoService(s, tagCHK_SEOSERVICE{}, 6); }, 6, MKT_EV_SEOSERVICE, "1", 1,
         "0", 0},
        {"47 add platforms", "/add_mkt_userplatform.php",
         [](const std::string& s) { return catalogue::AddPlatforms(s, {1, 2}, 1); }, 1, MKT_EV_PLATFORMADDED, "2", 2, "0", 0},
        {"48 update platform", "/update_mkt_userplatform.php",
         [](const std::string& s) { return catalogue::UpdatePlatform(s, {1, "n", "s", "u", "p"}, 1); }, 1,
         MKT_EV_PLATFORMUPDATED, "70008", 70008, "0", 0},
        {"49 remove platforms", "/remove_mkt_userplatform.php",
         [](const std::string& s) { return catalogue::RemovePlatforms(s, {1}, 1); }, 1, MKT_EV_PLATFORMREMOVED, "1", 1, "0",
         0},
        {"51 account", "/mod_bplt_account.php",
         [](const std::string& s) { return catalogue::PlatformAccount(s, 1, "u", "p", 1); }, 1, MKT_EV_ACCOUNTSET, "1", 1,
         "0", 0},
        {"53 app open", "/mkt_upv6open.php", [](const std::string& s) { return catalogue::AppOpen(s, 7, "a", 2, 4); }, 4,
         MKT_EV_APPOPENED, "1", 1, "0", 0},
    };
}

// Plays scripted answers to a real engine. One env_ serves a whole test, while Answer makes a new
// engine and recorder for each answer, so events of an earlier answer cannot be counted for a
// later one.
class ReplyDispatch : public ::testing::Test {
protected:
    // The value of the kind's event for one scripted answer (status 500 when `failed`).
    MKT_EVENT_VALUE Answer(const ReplyCase& c, const std::string& body, bool failed = false, bool expected = true) {
        // The previous answer's script must go first, since a test plays many answers against the
        // same services.
        env_.Controls().ClearAll();
        env_.Controls().Script(c.path, services::ScriptedReply::Of(failed ? 500 : 200, body));
        TMarketMgr engine;
        // Declared after the engine and so destroyed before the engine it listens to.
        EventRecorder page(engine);
        engine.OnLoginStateChanged(1, 0);
        // Result addresses answer as a whole page here; the forum chain has its own test.
        engine.TSetInt("requesturl_begin", 0);
        engine.TSetInt("requesturl_count", 0);
        engine.SendRequest(c.build(engine.SessionId()));
        if (!expected) {
            // Dispatched (the answer left the engine's requests) without telling anything.
            EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine.RequestsInFlight() == 0; }, 10000));
            // Silence can be judged only now that the request has been dealt with. If an event did
            // come, its value is returned, so the caller's comparison with kNoEvent fails and
            // shows it.
            return page.Of(c.event).empty() ? kNoEvent : page.Of(c.event)[0].value;
        }
        // INT64_MIN marks a wait that ran out. It differs from kNoEvent, which is one higher, so a
        // timeout cannot pass for expected silence.
        if (!page.WaitFor(c.event)) return INT64_MIN;
        const auto event = page.Of(c.event)[0];
        EXPECT_EQ(event.module, c.module);
        return event.value;
    }
    EngineEnvironment env_;
};

TEST_F(ReplyDispatch, NormalEmptyNonXmlAndFailedAnswers) {
    for (const auto& c : ReplyCases()) {
        SCOPED_TRACE(c.name);
        const MKT_EVENT_VALUE normal = Answer(c, c.normal);
        if (c.normalValue == kKeptText) {
            // The value is about to be read as an address, so a zero or negative one, such as a
            // failure code, must end the test here.
            ASSERT_GT(normal, 0);
            // Compares the characters, not the addresses. Answer's engine is gone by now, so the
            // kept text has to outlive the engine that received it.
            EXPECT_EQ(reinterpret_cast<const char*>(normal), c.normal);
        } else {
            EXPECT_EQ(normal, c.normalValue);
        }
        // Kinds with no empty answer to test, such as 15 and 16, are skipped; they would send no
        // event and Answer would wait in vain.
        if (!c.empty.empty()) {
            EXPECT_EQ(Answer(c, c.empty), c.emptyValue);
        }
        // A text answer is whatever came; elsewhere an answer that is no number or no XML failed.
        const MKT_EVENT_VALUE odd = Answer(c, "<html><body>Service Unavailable", false, c.odd != kNoEvent);
        if (c.textReply) {
            // For a text kind even an error page is an answer: kind 26 reports its id 9 and kind
            // 42 the address of the text.
            EXPECT_GT(odd, 0);
        } else {
            EXPECT_EQ(odd, c.odd);
        }
        // The body is the good one but the status is 500, so the status alone has to make it a
        // failure.
        EXPECT_EQ(Answer(c, c.normal, true, c.failed != kNoEvent), c.failed);
        // A bare -1 means a refused session for text kinds as well, although they accept any other
        // text.
        EXPECT_EQ(Answer(c, "-1", false, c.refused != kNoEvent), c.refused);
        if (c.bareNumber) {
            EXPECT_EQ(Answer(c, "7"), 7) << "the service's number, as it came";
        }
    }
}

// The service refusing the session of a trade report: the trade pages hear it.
TEST_F(ReplyDispatch, ARefusedResultReportIsToldToTheReportsModule) {
    env_.Controls().Script("/post_marketing_result_v6.php", services::ScriptedReply::Of(200, "-1"));
    TMarketMgr engine;
    EventRecorder page(engine);
    engine.OnLoginStateChanged(1, 0);
    // This kind has no row in ReplyCases; its refusal arrives as MKT_EV_SESSION, not as an event
    // of its own.
    engine.SendRequest(catalogue::ReportResults(engine.SessionId(), *Product(), 1, {}));
    ASSERT_TRUE(page.WaitFor(MKT_EV_SESSION));
    EXPECT_EQ(page.Of(MKT_EV_SESSION)[0].module, 1);
    EXPECT_EQ(page.Of(MKT_EV_SESSION)[0].value, MKT_EV_SESSIONINVALID);
}

TEST_F(ReplyDispatch, AMissingConfigurationKeyIsReportedAsAFailedDownload) {
    TMarketMgr engine;
    EventRecorder page(engine);
    engine.SendRequest(catalogue::PostRights(engine.SessionId(), 9));  // no key for module 9
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTRIGHTS));
    // No address can be found, so nothing is downloaded, yet the page still gets the event it
    // waits for instead of silence.
    EXPECT_EQ(page.Of(MKT_EV_POSTRIGHTS)[0].value, MKT_EV_DOWNLOADFAILED);
}

TEST_F(ReplyDispatch, ABodyTooLongForTheDownloaderIsReportedNotDropped) {
    TMarketMgr engine;
    EventRecorder page(engine);
    auto product = Product();
    // The last byte is left zero, as Product set it, and ends the string.
    std::memset(product->content, 0xB2, sizeof(product->content) - 1);  // encodes to three times its size
    engine.SendRequest(catalogue::SaveProduct(engine.SessionId(), *product, 0));
    ASSERT_TRUE(page.WaitFor(MKT_EV_SAVED));
    EXPECT_EQ(page.Of(MKT_EV_SAVED)[0].value, MKT_EV_DOWNLOADFAILED);
    // No hit shows that the request was turned down before it was sent, not refused by the
    // service.
    EXPECT_EQ(env_.Controls().Hits("/post_marketing_save_v6.php"), 0);
}

TEST_F(ReplyDispatch, CancelFirstKindsAnswerOnlyTheNewestRequest) {
    // One script answers both requests with the same host, so the reply itself cannot tell which
    // request it belongs to.
    env_.Controls().Script("/request_marketing_mbhost.php",
                           services::ScriptedReply::Of(200, "<lmr><host hid=\"1\" name=\"h\"/></lmr>"));
    TMarketMgr engine;
    EventRecorder page(engine);
    engine.SendRequest(catalogue::WeiboHosts(engine.SessionId(), 1, 1));
    // Sent while the first is still open; kind 16 is marked as cancelling earlier requests.
    engine.SendRequest(catalogue::WeiboHosts(engine.SessionId(), 1, 2));
    ASSERT_TRUE(page.WaitFor(MKT_EV_HOSTS));
    // The first event alone does not prove there is no second one. Waiting for the open requests
    // to end, and pumping once more, gives a late event the chance to arrive before the count.
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine.RequestsInFlight() == 0; }));
    corekit::testing::ScopedRuntime::Pump();
    EXPECT_EQ(page.Of(MKT_EV_HOSTS).size(), 1u);
    std::vector<tagMKT_SITE> hosts;
    engine.Caches().hosts.Get(hosts);
    ASSERT_EQ(hosts.size(), 1u);
    // The reply carries no class, so the 2 comes from the second request and shows that its answer
    // is the one kept.
    EXPECT_EQ(hosts[0].clsid, 2);
}

}  // namespace
}  // namespace promodesk
