// The engine against the product service, both real: every request kind the engine sends is
// accepted as it is built (URL and body read as meant), its answer is parsed into the caches,
// and what one request stores the next reads back (save -> list, report -> status). A session
// the IM server did not issue is refused on every kind.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "outside/services/im_server.h"
#include "outside/services/product_internal.h"
#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
#include "platform/base/codepage.h"
#include "platform/testing/temp_folder.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

using testing::EngineEnvironment;
using testing::EventRecorder;

// Stands in Step::event for a kind that raises no event; Send then waits only for the request to
// end.
constexpr int kNoEvent = -1;
// Lies at the far end of the value range, so a missing event cannot be mistaken for an answer such
// as 0 or 1.
constexpr MKT_EVENT_VALUE kNothing = INT64_MIN;

// Ids the service hands out on the way, and texts the steps compare.
struct Flow {
    // Null in the refusal test, where requests are built but their checks never run; a build
    // function must test it before use.
    TMarketMgr* engine;
    std::string base;  // the services' base URL
    // A temporary folder that receives the downloaded icon file.
    std::string folder;
    // Filled in by the checks as the service answers, and read by the build functions of later
    // steps.
    int mid = 0, mbid = 0, bid = 0, custom = 0;
    std::function<int(int pid)> hasPassword;  // the service's record of a platform password
};

// One request of the sequence. build gets the flow as const and can only read the ids; check gets
// it writable, because that is where new ids are recorded. check may be null when the log entry
// alone proves the step.
struct Step {
    const char* name;
    std::function<MktRequest(const std::string& sid, const Flow&)> build;
    int event;  // kNoEvent: the kind raises none
    std::function<void(MKT_EVENT_VALUE, Flow&)> check;
};

// The ampersand, quotes and angle brackets each need escaping in a URL, a form body or XML, and
// the Chinese characters need the code page conversion, so one missed layer shows up when the text
// is read back.
const char kTitle[] = "营销 a&b \"<x>\"";
// The "&amp" is literal text without a semicolon; a reader that unescapes once too often would
// change it.
const char kWeibo[] = "营销 <b>&amp</b> 'q'";

// A product as the editor would hand it over. With mid 0 the service creates a record and answers
// its id; with an existing id it updates that record. The status is 1, so the 2 seen later can
// only have come from the service.
std::unique_ptr<tagPRD_INFO> Product(int mid) {
    auto p = std::make_unique<tagPRD_INFO>();
    // Zeroes the whole record so that fields not set below are sent as 0 or empty text.
    std::memset(p.get(), 0, sizeof(*p));
    p->mid = mid;
    p->clsid = 4;
    p->status = 1;
    CopyField(p->title, kTitle);
    CopyField(p->description, "d&<");
    CopyField(p->keywords, "k");
    // A second decoding would turn "%41" into "A" and "+" into a space, and an unencoded "&" or
    // "=" would split the form; the stored text is compared with this one at the end of the test.
    CopyField(p->content, "内容 a&b=c+d%41");
    return p;
}

// Two published results for one product, with site ids 111 and 112 and info ids 88 and 89. The
// counts of 2 in later steps come from here.
std::vector<tagMKT_RESULTURL> Results(int mid) {
    std::vector<tagMKT_RESULTURL> results(2);
    for (int i = 0; i < 2; ++i) {
        results[i].mid = mid;
        results[i].siteid = 111 + i;
        results[i].infoid = 88 + i;
    }
    // The quotes and the ampersand have to survive both the report and the later list of URLs.
    CopyField(results[0].static_, "http://x/a?x=1&y=\"2\"");
    CopyField(results[1].static_, "http://y/a/89.html");
    return results;
}

// A request the engine's later publishing rounds make (kind 2), through the same downloader.
MktRequest Publication(const char* key, const std::string& query, const std::string& body) {
    MktRequest r;
    // The site post kind raises no event of its own, so steps built with this use kNoEvent, and
    // the refusal test waits for none.
    r.record = {MKT_REQ_SITEPOST, 0, 0, 0, 0};
    r.key = key;
    r.url = query;
    // The test's literals are in the engine's code page, while the body goes out as UTF-8.
    r.body = ToUtf8(body);
    return r;
}

// Copies the current list out, so the assertions work on a fixed set of elements.
template <typename T>
std::vector<T> Listed(const CurrentList<T>& list) {
    std::vector<T> out;
    list.Get(out);
    return out;
}

// The order of the steps is part of the test. A title is checked before and after it is saved, the
// save yields the id that the report, status and URL steps use, and the lists are read after the
// steps that fill them. A new step that stores something can change the counts expected further
// down.
std::vector<Step> Steps() {
    // For steps whose event value says everything; the flow is not touched.
    auto value = [](MKT_EVENT_VALUE expected) {
        return [expected](MKT_EVENT_VALUE v, Flow&) { EXPECT_EQ(v, expected); };
    };
    return {
        // ---- products: save, report, status, lists ----
        {"52 title not yet used", [](auto& s, auto&) { return catalogue::TitleRepeat(s, kTitle, 0); }, MKT_EV_TITLEREPEAT,
         value(1)},
        {"0 save", [](auto& s, auto&) { return catalogue::SaveProduct(s, *Product(0), 0); }, MKT_EV_SAVED,
         [](MKT_EVENT_VALUE v, Flow& run) {
             // A failed ASSERT only leaves this lambda; the loop in the test looks for the fatal
             // failure and stops there, before later steps run with mid 0.
             ASSERT_GT(v, 0);
             run.mid = static_cast<int>(v);
             // The status and read steps look the product up in this cache, so it is stored under
             // the id the service gave. Its status is still 1 here.
             run.engine->Caches().products.Store(run.mid, *Product(run.mid));
         }},
        {"0 save again", [](auto& s, auto& run) { return catalogue::SaveProduct(s, *Product(run.mid), 0); }, MKT_EV_SAVED,
         [](MKT_EVENT_VALUE v, Flow& run) { EXPECT_EQ(v, run.mid); }},
        {"3 report", [](auto& s, auto& run) { return catalogue::ReportResults(s, *Product(run.mid), 0, Results(run.mid)); },
         kNoEvent, nullptr},
        {"8 status", [](auto& s, auto& run) { return catalogue::Status(s, run.mid); }, MKT_EV_STATUS,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, run.mid);
             auto p = std::make_unique<tagPRD_INFO>();
             ASSERT_TRUE(run.engine->Caches().products.Find(run.mid, *p));
             // Stored as 1 at the save, so 2 shows that the answer after the report reached the
             // cached product.
             EXPECT_EQ(p->status, 2);
         }},
        {"28 read", [](auto& s, auto& run) { return catalogue::ReadState(s, run.mid); }, kNoEvent,
         [](MKT_EVENT_VALUE, Flow& run) {
             auto p = std::make_unique<tagPRD_INFO>();
             ASSERT_TRUE(run.engine->Caches().products.Find(run.mid, *p));
             EXPECT_EQ(p->read, 1);
         }},
        {"7 result list", [](auto& s, auto&) { return catalogue::ResultList(s, 0, 10, 0); }, MKT_EV_LIST,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, MKT_EvPair(1, 1));
             const auto list = Listed(run.engine->Caches().resultList);
             // The product was saved twice but is listed once, so the second save updated the
             // first record.
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list[0].mid, run.mid);
             EXPECT_STREQ(list[0].title, kTitle);
             EXPECT_EQ(list[0].status, 2);
             EXPECT_EQ(list[0].read, 1);
             // Both reported results count as successful: 2 of 2 gives a rate of 100.
             EXPECT_EQ(list[0].suc, 2);
             EXPECT_EQ(list[0].sucrate, 100);
         }},
        {"9 result urls",
         [](auto& s, auto& run) {
             // A page of two asked: the two answered fill it, so no forum request follows.
             if (run.engine) {
                 // This build function also changes the engine: the two properties describe the
                 // page being asked for, and have to match the 0 and 2 passed to ResultUrls below.
                 run.engine->TSetInt("requesturl_begin", 0);
                 run.engine->TSetInt("requesturl_count", 2);
             }
             return catalogue::ResultUrls(s, run.mid, 0, 2, 0);
         },
         MKT_EV_URLS,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, MKT_EvPair(run.mid, 2));
             const auto urls = Listed(run.engine->Caches().resultUrls);
             ASSERT_EQ(urls.size(), 2u);
             EXPECT_STREQ(urls[0].static_, "http://x/a?x=1&y=\"2\"");
             // The second result was built with 88 + 1, so this also shows that the order of the
             // report is kept.
             EXPECT_EQ(urls[1].infoid, 89);
         }},
        {"12 forum", [](auto& s, auto& run) { return catalogue::Forum(s, 0, run.mid); }, MKT_EV_URLS,
         [](MKT_EVENT_VALUE v, Flow& run) { EXPECT_EQ(v, MKT_EvPair(run.mid, 2)); }},
        {"52 title used", [](auto& s, auto&) { return catalogue::TitleRepeat(s, kTitle, 0); }, MKT_EV_TITLEREPEAT,
         value(801)},
        {"35 upload inclusion",
         [](auto& s, auto& run) {
             // Sent as six counts in field order; the next step reads the first back as inc_baidu,
             // 3, and the fifth as inc_360, 5.
             tagMKT_INCLUSION counts{3, 1, 0, 2, 5, 0};
             return catalogue::UploadInclusion(s, counts, Results(run.mid)[0], 0);
         },
         MKT_EV_INCLUSIONUPLOADED, value(1)},
        {"34 inclusion", [](auto& s, auto&) { return catalogue::InclusionData(s, 0); }, MKT_EV_INCLUSION,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             EXPECT_EQ(run.engine->Caches().inclusion[0].inc_baidu, 3);
             EXPECT_EQ(run.engine->Caches().inclusion[0].inc_360, 5);
         }},
        {"26 product comment", [](auto& s, auto& run) { return catalogue::Comments(s, 0, run.mid); }, MKT_EV_COMMENTS,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, run.mid);
             // The 2 in the text is the number of results reported for this product. The 0 is the
             // same comment type as in the request; the micro-blog step uses 2.
             EXPECT_EQ(run.engine->GetComment(0, run.mid), "信息已发布到2个网站");
         }},
        {"43 summary", [](auto& s, auto&) { return catalogue::Summary(s, 0); }, MKT_EV_SUMMARY, value(1)},
        {"31 score", [](auto& s, auto&) { return catalogue::Score(s, 0); }, MKT_EV_SCORE,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             EXPECT_EQ(run.engine->Caches().score.score, 65);
         }},
        {"11 rights", [](auto& s, auto&) { return catalogue::PostRights(s, 0); }, MKT_EV_POSTRIGHTS, value(19)},
        {"4 site version", [](auto& s, auto&) { return catalogue::SiteDate(s, 2, 0); }, kNoEvent, nullptr},
        {"5 site list", [](auto& s, auto&) { return catalogue::SiteList(s, 2, 0); }, kNoEvent, nullptr},
        {"10 payload", [](auto& s, auto&) { return catalogue::Payload(s, 4, 0); }, kNoEvent, nullptr},
        {"6 icon", [](auto&, auto& run) { return catalogue::Icon(run.base + "/site/111", 111, 0, run.folder + "/111.ico"); },
         kNoEvent,
         [](MKT_EVENT_VALUE, Flow& run) { EXPECT_GT(std::filesystem::file_size(run.folder + "/111.ico"), 1000u); }},
        // ---- scores, checks and forms ----
        {"29 login score then hours", [](auto& s, auto&) { return catalogue::LoginScore(s, 5); }, MKT_EV_SCORE,
         [](MKT_EVENT_VALUE v, Flow& run) {
             // Send returns only when no request is in flight, so values that arrive with a
             // follow-up request are already in the cache here.
             EXPECT_EQ(v, 1);
             EXPECT_GT(run.engine->Caches().score.userid, 0);
             EXPECT_EQ(run.engine->Caches().score.hours, 720);
         }},
        {"30 hours", [](auto& s, auto&) { return catalogue::AccountHours(s, 5); }, MKT_EV_SCORE,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             EXPECT_EQ(run.engine->Caches().score.level, 2);
         }},
        {"33 upload check", [](auto& s, auto&) { return catalogue::UploadCheckResult(s, 88, 5); }, MKT_EV_CHECKUPLOADED,
         value(1)},
        {"32 check result", [](auto& s, auto&) { return catalogue::CheckResult(s, 5); }, MKT_EV_CHECKRESULT,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             // 88 is the score uploaded by the step before, and slot 5 is the number passed to
             // both requests.
             EXPECT_EQ(run.engine->Caches().checkResults[5].score, 88);
         }},
        {"42 domain", [](auto& s, auto&) { return catalogue::UserDomain(s, "www.营销.cn/?a=1&b", 6); },
         MKT_EV_DOMAINUPLOADED,
         [](MKT_EVENT_VALUE v, Flow&) {
             // The value is used as a pointer below, so zero or a negative value such as kNothing
             // has to end the check first.
             ASSERT_GT(v, 0);
             EXPECT_STREQ(reinterpret_cast<const char*>(v), "www.营销.cn") << "the service answers the host";
         }},
        {"44 seo service",
         [](auto& s, auto&) {
             // Each field holds a character that would break an unencoded query: "&" and "=" split
             // parameters, "#" ends the query, and a lone "%" looks like the start of an escape.
             tagCHK_SEOSERVICE seo{};
             CopyField(seo.site, "a.com/x?y=1&z");
             CopyField(seo.context, "测试 100%");
             CopyField(seo.contacts, "营销");
             CopyField(seo.tel, "010 1&2");
             CopyField(seo.qq, "12#3");
             return catalogue::SeoService(s, seo, 6);
         },
         MKT_EV_SEOSERVICE, value(1)},
        {"50 contact",
         [](auto& s, auto&) {
             auto m = std::make_unique<tagMKT_CONTACT>();
             std::memset(m.get(), 0, sizeof(*m));
             // Larger than 65535, so the event pair checked below would come back wrong if either
             // side kept the type in 16 bits.
             m->srvtype = 70000;
             CopyField(m->contacts, "营销");
             CopyField(m->tel, "1&2");
             CopyField(m->qq, "3=4");
             CopyField(m->content, "内容 a+b");
             return catalogue::Contact(s, *m, 4);
         },
         MKT_EV_CONTACTSENT, value(MKT_EvPair(70000, 1))},
        {"53 app open", [](auto& s, auto&) { return catalogue::AppOpen(s, 7, "测试&x", 2, 4); }, MKT_EV_APPOPENED,
         value(1)},
        // ---- micro-blog ----
        {"15 classes", [](auto& s, auto&) { return catalogue::WeiboClasses(s, 1); }, MKT_EV_CLASSES,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             // The index is the type passed to WeiboClasses.
             ASSERT_EQ(run.engine->Caches().weiboClasses[1].size(), 3u);
             EXPECT_STREQ(run.engine->Caches().weiboClasses[1][0].name, "财经");
         }},
        {"16 hosts", [](auto& s, auto&) { return catalogue::WeiboHosts(s, 1, 1); }, MKT_EV_HOSTS, value(2)},
        {"1 save",
         [](auto& s, auto&) {
             auto post = std::make_unique<tagMB_INFO>();
             std::memset(post.get(), 0, sizeof(*post));
             // An id of the caller's own; the service answers with the one that counts from then
             // on.
             post->mbid = 5;
             post->mbtype = 2;
             CopyField(post->content, kWeibo);
             CopyField(post->pic, "http://p/1.jpg?a=1&b=2");
             return catalogue::SaveWeibo(s, *post, {1, 2});
         },
         MKT_EV_SAVED,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(MKT_EvHigh(v), 2);
             // The low half carries the service's id. The list, status, detail and comment steps
             // use it instead of the 5 the post was built with.
             run.mbid = MKT_EvLow(v);
             EXPECT_GT(run.mbid, 0);
         }},
        {"17 list", [](auto& s, auto&) { return catalogue::WeiboList(s, 0, 10); }, MKT_EV_LIST,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             const auto list = Listed(run.engine->Caches().weiboList);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_EQ(list[0].mbid, run.mbid);
             EXPECT_STREQ(list[0].content, kWeibo);
             EXPECT_EQ(list[0].status, 1);
         }},
        {"2 publish post",
         [](auto& s, auto&) {
             // The query starts with "&" here and with "?" in the news release, so it has to fit
             // the address configured under each key.
             return Publication("url_post_marketing_wb", "&sid=" + s,
                                std::string("content=") + ServiceFormValue(kWeibo) + "&syn_to_qqwb=0&syn_to_sina=0&classid=1&pic=");
         },
         kNoEvent, nullptr},
        {"18 status", [](auto& s, auto& run) { return catalogue::WeiboStatus(s, run.mbid); }, MKT_EV_STATUS,
         [](MKT_EVENT_VALUE v, Flow& run) { EXPECT_EQ(v, run.mbid); }},
        {"19 detail", [](auto& s, auto& run) { return catalogue::WeiboDetail(s, run.mbid); }, MKT_EV_URLS,
         [](MKT_EVENT_VALUE v, Flow& run) { EXPECT_EQ(v, MKT_EvPair(run.mbid, 2)); }},
        {"26 post comment", [](auto& s, auto& run) { return catalogue::Comments(s, 2, run.mbid); }, MKT_EV_COMMENTS,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, run.mbid);
             EXPECT_EQ(run.engine->GetComment(2, run.mbid), "微博已发布");
         }},
        // ---- news releases ----
        {"20 source base", [](auto& s, auto&) { return catalogue::SourceBase(s); }, MKT_EV_CLASSES,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             EXPECT_EQ(run.engine->Caches().mediaClasses.size(), 3u);
             EXPECT_EQ(run.engine->Caches().channels.size(), 3u);
         }},
        {"21 news sites", [](auto& s, auto&) { return catalogue::NewsSites(s, 2, 21, 0, 10); }, MKT_EV_NEWSSITES,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             const auto sites = Listed(run.engine->Caches().newsSites);
             ASSERT_EQ(sites.size(), 1u);
             EXPECT_STREQ(sites[0].sitename, "岭南新闻网");
         }},
        {"22 sources", [](auto& s, auto&) { return catalogue::NewsSources(s, 502); }, MKT_EV_NEWSSOURCES, value(502)},
        {"2 publish release",
         [](auto& s, auto&) {
             // Two layers protect the title: XmlEscape turns "a&b" into "a&amp;b" for the
             // document, then ServiceFormValue keeps that ampersand from ending the form value.
             // The list step expects the plain text back. The two src entries are the 2 that the
             // news URL step counts.
             return Publication("url_post_marketing_brand", "?sid=" + s,
                                "func=1&content=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><title>" +
                                    ServiceFormValue(XmlEscape("发布 a&b")) +
                                    "</title><type>1</type><srclist><src srcid=\"5001\"/><src srcid=\"5003\"/></srclist>"
                                    "<doc>1</doc></lmr>");
         },
         kNoEvent, nullptr},
        {"23 news list", [](auto& s, auto&) { return catalogue::NewsList(s, 0, 10); }, MKT_EV_LIST,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             const auto list = Listed(run.engine->Caches().newsList);
             ASSERT_EQ(list.size(), 1u);
             EXPECT_STREQ(list[0].title, "发布 a&b");
             // Publishing raises no event, so the id is taken from the list; the status and URL
             // steps after it depend on this.
             run.bid = list[0].bid;
         }},
        {"24 news status", [](auto& s, auto& run) { return catalogue::NewsStatus(s, run.bid); }, MKT_EV_STATUS,
         [](MKT_EVENT_VALUE v, Flow& run) { EXPECT_EQ(v, run.bid); }},
        {"25 news urls", [](auto& s, auto& run) { return catalogue::NewsUrls(s, run.bid); }, MKT_EV_URLS,
         [](MKT_EVENT_VALUE v, Flow& run) { EXPECT_EQ(v, MKT_EvPair(run.bid, 2)); }},
        // ---- trade platforms ----
        {"45 platform classes", [](auto& s, auto&) { return catalogue::PlatformClasses(s, 1); }, MKT_EV_PLATFORMCLASSES,
         value(2)},
        {"47 add platforms", [](auto& s, auto&) { return catalogue::AddPlatforms(s, {1, 3, 99}, 1); },
         MKT_EV_PLATFORMADDED, value(2)},
        {"48 custom platform",
         [](auto& s, auto&) {
             // The address and the password both contain "&", which would cut the value short if
             // it were sent unencoded.
             return catalogue::UpdatePlatform(s, {2, "我的平台", "www.mine.cn/?a=b&c", "张三", "p@ss&word"}, 1);
         },
         MKT_EV_PLATFORMUPDATED,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);  // added (2: the address is listed already)
             run.custom = 5;   // the first platform after the demo's four
             // 1 means the service holds a password for the platform; HasPassword gives -1 when
             // there is no such row.
             EXPECT_EQ(run.hasPassword(run.custom), 1);
         }},
        {"51 account", [](auto& s, auto&) { return catalogue::PlatformAccount(s, 1, "李四", "other&pass", 1); },
         MKT_EV_ACCOUNTSET,
         [](MKT_EVENT_VALUE v, Flow& run) {
             EXPECT_EQ(v, 1);
             EXPECT_EQ(run.hasPassword(1), 1);
         }},
        {"46 own platforms", [](auto& s, auto&) { return catalogue::Platforms(s, 0, 3, 0, 10, 1); },
         MKT_EV_PLATFORMLIST,
         [](MKT_EVENT_VALUE v, Flow& run) {
             // Of the ids 1, 3 and 99 two were added, and the custom platform makes three.
             EXPECT_EQ(v, MKT_EvPair(3, 3));
             const auto list = Listed(run.engine->Caches().platformList);
             ASSERT_EQ(list.size(), 3u);
             EXPECT_STREQ(list[0].username, "李四");
             EXPECT_EQ(list[2].pid, run.custom);
             EXPECT_STREQ(list[2].pname, "我的平台");
             EXPECT_STREQ(list[2].psite, "www.mine.cn/?a=b&c");
             // The service holds passwords for platform 1 and the custom one, yet the list gives
             // none of them back.
             for (const auto& p : list) EXPECT_STREQ(p.pwd, "");
         }},
        {"49 remove platforms", [](auto& s, auto&) { return catalogue::RemovePlatforms(s, {1, 3}, 1); },
         MKT_EV_PLATFORMREMOVED, value(2)},
    };
}

// One set of services and one signed-in account for each test. The engine is created inside the
// tests, because the refusal test needs a fresh one for every step.
class EngineAgainstService : public ::testing::Test {
protected:
    void SetUp() override {
        server().Im().AddAccount("seller", "secret-pass");
        // The client is kept as a member because the service forgets the session once the IM
        // connection ends.
        im_ = std::make_unique<services::testing::FrameClient>(server().ImPort());
        session_ = im_->SignIn("seller", "secret-pass").Text("session");
        // A fatal failure in SetUp keeps the test body from running, so no step is sent with an
        // empty session.
        ASSERT_FALSE(session_.empty());
    }
    services::Server& server() { return env_.Server(); }

    // Sends one step's request; the value of its event (kNothing when none came) once the
    // request has ended. `logged`: the service's log of it.
    MKT_EVENT_VALUE Send(TMarketMgr& engine, EventRecorder& page, const MktRequest& request, int event,
                         std::vector<services::ProductLogEntry>* logged) {
        // Several steps share an event number, MKT_EV_SAVED and MKT_EV_URLS among them. Counting
        // the earlier ones first makes index `seen` the first event of this request.
        const size_t seen = event == kNoEvent ? 0 : page.Of(event).size();
        const size_t logSize = services::ProductRequestLog(server()).size();
        engine.SendRequest(request);
        MKT_EVENT_VALUE value = kNothing;
        // When the wait times out the value stays kNothing, which the caller's comparison reports
        // as a failure.
        if (event != kNoEvent && page.WaitFor(event, seen + 1)) value = page.Of(event)[seen].value;
        // The event may arrive before the request has ended. The log must have grown as well,
        // except for a request without a key, which is not expected in the product service's log.
        EXPECT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] {
            return engine.RequestsInFlight() == 0 &&
                   (request.key.empty() || services::ProductRequestLog(server()).size() > logSize);
        }));
        // Gives work still queued on the UI loop its turn before the caches are checked.
        corekit::testing::ScopedRuntime::Pump();
        const auto log = services::ProductRequestLog(server());
        // Keeps only the entries added since the request was sent. The min keeps the start within
        // the log even if it is now shorter than before.
        logged->assign(log.begin() + static_cast<std::ptrdiff_t>(std::min(logSize, log.size())), log.end());
        return value;
    }

    int HasPassword(int pid) {
        // The service uses the same database from its own threads, so the direct read needs its
        // lock.
        std::lock_guard<std::mutex> g(server().StateMutex());
        // There is no filter on the user because these tests sign in a single account. The default
        // of -1 tells a missing row from a row without a password.
        return static_cast<int>(services::product::ScalarInt(
            server().State(), "SELECT has_pwd FROM ps_user_platforms WHERE pid = ?", {int64_t{pid}}, -1));
    }

    // Declared first and so destroyed last: the IM client below closes its connection while the
    // server is still running.
    EngineEnvironment env_;
    platform::testing::ScopedTempFolder folder_;
    std::unique_ptr<services::testing::FrameClient> im_;
    std::string session_;
};

TEST_F(EngineAgainstService, EveryKindIsAcceptedParsedAndReadBack) {
    TMarketMgr engine;
    // Declared after the engine, so it is destroyed first and unregisters its callback from an
    // engine that still exists.
    EventRecorder page(engine);
    engine.OnLoginStateChanged(1, 0);
    engine.OnPropertyChange("sessionid", session_.c_str());  // as the holder hands it over after the sign-in
    // The four ids start at 0 and are filled in as the steps run.
    Flow run{&engine, env_.BaseUrl(), folder_.Path(), 0, 0, 0, 0, nullptr};
    run.hasPassword = [this](int pid) { return HasPassword(pid); };
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.name);
        // Built only now, not in advance, because the ids it needs may have been recorded by the
        // step just before.
        const MktRequest request = step.build(session_, run);
        std::vector<services::ProductLogEntry> logged;
        const MKT_EVENT_VALUE value = Send(engine, page, request, step.event, &logged);
        if (!request.key.empty()) {
            ASSERT_FALSE(logged.empty());
            // A step can cause more than one logged request, and each has to come from a
            // recognised user and be answered with 200.
            for (const auto& entry : logged) {
                EXPECT_GT(entry.user, 0) << entry.path;
                EXPECT_EQ(entry.status, 200) << entry.path;
                EXPECT_EQ(entry.method, request.body.empty() ? "GET" : "POST");
                // The custom platform's password starts with "p", so this would find it sent in
                // readable form right after "pwd=".
                EXPECT_EQ((entry.query + entry.body).find("pwd=p"), std::string::npos);
            }
            // Only the first entry belongs to the request that was built; those after it may have
            // other paths.
            EXPECT_EQ(logged[0].path, services::ProductPath(request.key));
        }
        if (step.event != kNoEvent) {
            ASSERT_NE(value, kNothing);
        }
        if (step.check) step.check(value, run);
        // Covers an ASSERT that failed inside a check, which returns from the lambda but not from
        // this loop. Later steps would otherwise run with ids that were never set.
        if (::testing::Test::HasFatalFailure()) return;
    }
    // Nothing the engine sent was answered with a refusal of the session.
    EXPECT_TRUE(page.Of(MKT_EV_SESSION).empty());
    // A refusal can also arrive as the value of a kind's own event, so looking for MKT_EV_SESSION
    // alone would not be enough.
    for (const auto& e : page.Events()) EXPECT_NE(e.value, MKT_EV_SESSIONINVALID) << e.event;

    // The service stored every text as the engine was given it: encoded values, the peer's form
    // and escaped XML all read back to the same text.
    const struct {
        // Each query gives one text; several columns are joined with "|" so that a row can be
        // compared in one go.
        const char* sql;
        std::string cp936;
    } stored[] = {
        {"SELECT content FROM ps_products", "内容 a&b=c+d%41"},
        {"SELECT title || '|' || description FROM ps_products", std::string(kTitle) + "|d&<"},
        {"SELECT url FROM ps_results WHERE infoid = 88", "http://x/a?x=1&y=\"2\""},
        {"SELECT content || '|' || pic FROM ps_weibo", std::string(kWeibo) + "|http://p/1.jpg?a=1&b=2"},
        {"SELECT domain FROM ps_domains", "www.营销.cn/?a=1&b"},
        {"SELECT site || '|' || context || '|' || contacts || '|' || tel || '|' || qq FROM ps_seo_requests",
         "a.com/x?y=1&z|测试 100%|营销|010 1&2|12#3"},
        {"SELECT srvtype || '|' || contacts || '|' || tel || '|' || qq || '|' || content FROM ps_contacts",
         "70000|营销|1&2|3=4|内容 a+b"},
        {"SELECT appname FROM ps_app_opens", "测试&x"},
        {"SELECT name || '|' || site FROM ps_platforms WHERE owner > 0", "我的平台|www.mine.cn/?a=b&c"},
        {"SELECT username FROM ps_user_platforms", "张三"},  // 1 and 3 removed again
    };
    // Held for the whole loop. HasPassword takes the same non-recursive mutex, so it must not be
    // called from here on.
    std::lock_guard<std::mutex> g(server().StateMutex());
    for (const auto& row : stored) {
        SCOPED_TRACE(row.sql);
        std::string text;
        // The last row wins, so each query has to select a single row. With no row the text stays
        // empty and the comparison fails, as every expected text has content.
        services::product::Exec(server().State(), row.sql, {}, [&](const services::product::Row& r) { text = r.Text(0); });
        // The database holds UTF-8, the expected literals are in code page 936.
        EXPECT_EQ(platform::Utf8ToCp936(text), row.cp936);
    }
}

TEST_F(EngineAgainstService, EveryKindRefusesASessionTheImServerDidNotIssue) {
    // The ids are made up, since a refused request never gets as far as using them. The engine and
    // hasPassword are null, which works because no check is run in this test.
    Flow ids{nullptr, env_.BaseUrl(), folder_.Path(), 1, 1, 1, 5, nullptr};
    for (const Step& step : Steps()) {
        SCOPED_TRACE(step.name);
        // A prefix on a real session gives one that looks similar but that the IM server never
        // issued.
        const MktRequest request = step.build("forged" + session_, ids);
        if (request.key.empty()) continue;  // the icon is the site's, without a session
        // A new engine for each step, so that the state left by one refusal cannot affect how the
        // next is handled.
        TMarketMgr engine;
        EventRecorder page(engine);
        engine.OnLoginStateChanged(1, 0);
        std::vector<services::ProductLogEntry> logged;
        // A kind with an event of its own reports the refusal there. One without, such as the
        // result report, raises MKT_EV_SESSION instead. Site posts and payloads raise neither, so
        // for them only the service's log is checked.
        const int event = step.event != kNoEvent ? step.event
                          : request.record.kind == MKT_REQ_SITEPOST || request.record.kind == MKT_REQ_PAYLOAD
                              ? kNoEvent
                              : MKT_EV_SESSION;
        const MKT_EVENT_VALUE value = Send(engine, page, request, event, &logged);
        ASSERT_FALSE(logged.empty());
        // User 0 means that the service matched the session to no account.
        for (const auto& entry : logged) EXPECT_EQ(entry.user, 0) << entry.path;
        if (event != kNoEvent) {
            EXPECT_EQ(value, MKT_EV_SESSIONINVALID);
        }
    }
}

}  // namespace
}  // namespace promodesk
