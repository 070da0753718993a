// What the replies keep when they merge into the engine's caches: values an answer leaves out,
// the texts of known posts, releases and sources, new states of cached records, a saved post's
// new number, the published results of a product and the forums it was found on.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>

#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

using corekit::testing::ScopedRuntime;
using services::ScriptedReply;

// The service path of a configuration key ("url_x" is served at "/x.php").
std::string PathOf(int kind) { return "/" + KindKey(kind).substr(4) + ".php"; }

constexpr UINT kWorkerMark = 3001;  // a test engine's thread message that only counts itself

// An engine whose worker counts marks: once a mark is counted, everything queued for the worker
// before it (the large answers are read there) has been handled.
class MarkedEngine : public TMarketMgr {
public:
    ~MarkedEngine() override { StopWorker(); }
    std::atomic<int> marks{0};

protected:
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kWorkerMark) {
            ++marks;
            return;
        }
        TMarketMgr::OnThreadMessage(message, wParam, lParam);
    }
};

class ReplyMerges : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(engine_.Database().Open(5), 0);
        engine_.OnLoginStateChanged(1, 0);
    }
    // Scripts the answer of the request's kind, sends it and waits until it was handled, on
    // this thread or on the worker.
    void Answer(const MktRequest& request, const std::string& body) {
        env_.Controls().Script(PathOf(request.record.kind), ScriptedReply::Of(200, body), 1);
        engine_.SendRequest(request);
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine_.RequestsInFlight() == 0; }, 10000));
        const int mark = engine_.marks + 1;
        ASSERT_TRUE(engine_.PostToWorker(kWorkerMark, 0, 0));
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine_.marks == mark; }, 10000));
    }
    std::string Sid() const { return engine_.SessionId(); }

    testing::EngineEnvironment env_;
    MarkedEngine engine_;
};

TEST_F(ReplyMerges, ScoreAnswersKeepTheValuesTheyLeaveOut) {
    testing::EventRecorder page(engine_);
    // The login score goes on with the account hours on the worker.
    env_.Controls().Script(PathOf(30), ScriptedReply::Of(200, "<lmr><hours>3</hours><level>2</level></lmr>"), 1);
    Answer(catalogue::LoginScore(Sid(), 5), "<lmr><userid>9</userid><score>50</score><menu>m</menu></lmr>");
    ASSERT_TRUE(page.WaitFor(MKT_EV_SCORE, 1));
    env_.Controls().Script(PathOf(30), ScriptedReply::Of(200, "<lmr><level>4</level></lmr>"), 1);
    Answer(catalogue::LoginScore(Sid(), 5), "<lmr><score>60</score></lmr>");
    ASSERT_TRUE(page.WaitFor(MKT_EV_SCORE, 2));
    Answer(catalogue::CheckResult(Sid(), 5), "<lmr><lastdate>5</lastdate><score>80</score></lmr>");
    Answer(catalogue::CheckResult(Sid(), 5), "<lmr><score>90</score></lmr>");
    // The website diagnosis keeps its own result: neither page shows the other's.
    Answer(catalogue::CheckResult(Sid(), 6), "<lmr><lastdate>7</lastdate><score>30</score></lmr>");
    Answer(catalogue::InclusionData(Sid(), 0), "<lmr><inc_baidu>3</inc_baidu><inc_google>4</inc_google></lmr>");
    Answer(catalogue::InclusionData(Sid(), 0), "<lmr><inc_google>7</inc_google></lmr>");
    {
        MktCaches& caches = engine_.Caches();
        std::lock_guard<std::mutex> guard(caches.scoreLock);
        EXPECT_EQ(caches.score.userid, 9);
        EXPECT_EQ(caches.score.score, 60);
        EXPECT_STREQ(caches.score.menu, "m");
        EXPECT_EQ(caches.score.hours, 3);
        EXPECT_EQ(caches.score.level, 4);
        EXPECT_EQ(caches.checkResults[5].lastdate, 5);
        EXPECT_EQ(caches.checkResults[5].score, 90);
        EXPECT_EQ(caches.checkResults[6].lastdate, 7);
        EXPECT_EQ(caches.checkResults[6].score, 30);
        EXPECT_EQ(caches.inclusion[0].inc_baidu, 3);
        EXPECT_EQ(caches.inclusion[0].inc_google, 7);
    }
    // A login score that is no document: above 0 tells nothing, 0 and below are told.
    const size_t told = page.Of(MKT_EV_SCORE).size();
    Answer(catalogue::LoginScore(Sid(), 5), "5");
    EXPECT_EQ(page.Of(MKT_EV_SCORE).size(), told);
    Answer(catalogue::LoginScore(Sid(), 5), "0");
    ASSERT_EQ(page.Of(MKT_EV_SCORE).size(), told + 1);
    EXPECT_EQ(page.Of(MKT_EV_SCORE).back().value, 0);
}

TEST_F(ReplyMerges, CachedRecordsTakeNewStatesAndKeepTheirTexts) {
    auto post = std::make_unique<tagMB_INFO>();
    std::memset(post.get(), 0, sizeof(*post));
    post->mbid = 11;
    post->status = 1;
    CopyField(post->content, "mine");
    engine_.StoreWeibo(*post, true);
    auto release = std::make_unique<tagBRD_INFO>();
    std::memset(release.get(), 0, sizeof(*release));
    release->bid = 21;
    release->status = 1;
    CopyField(release->title, "t");
    CopyField(release->keywords, "k");
    engine_.StoreNews(*release, true);
    auto product = std::make_unique<tagPRD_INFO>();
    std::memset(product.get(), 0, sizeof(*product));
    product->mid = 31;
    engine_.StoreProduct(*product, true);

    Answer(catalogue::WeiboStatus(Sid(), 11), "3");
    Answer(catalogue::NewsStatus(Sid(), 21), "2");
    Answer(catalogue::WeiboList(Sid(), 0, 10),
           "<lmr><mb mbid=\"11\" content=\"other\" atime=\"77\" status=\"4\"/>"
           "<mb mbid=\"12\" content=\"new\" atime=\"1\" status=\"1\"/></lmr>");
    Answer(catalogue::NewsList(Sid(), 0, 10),
           "<lmr><brd id=\"21\" type=\"1\" title=\"x\" keywords=\"y\" addtime=\"9\" result=\"5\"/></lmr>");
    Answer(catalogue::ReadState(Sid(), 31), "0");
    Answer(catalogue::Comments(Sid(), 0, 31), "\xba\xc3\xc6\xc0");  // a comment in code page 936

    // Both the cache and mkt.db hold the merged records.
    std::map<int, tagMB_INFO> posts;
    std::map<int, tagBRD_INFO> releases;
    std::map<int, tagPRD_INFO> products;
    engine_.Database().LoadWeibos(posts);
    engine_.Database().LoadNews(releases);
    engine_.Database().LoadProducts(products);
    auto cachedPost = std::make_unique<tagMB_INFO>();
    auto cachedRelease = std::make_unique<tagBRD_INFO>();
    auto cachedProduct = std::make_unique<tagPRD_INFO>();
    ASSERT_TRUE(engine_.Caches().weibos.Find(11, *cachedPost));
    ASSERT_TRUE(engine_.Caches().news.Find(21, *cachedRelease));
    ASSERT_TRUE(engine_.Caches().products.Find(31, *cachedProduct));
    for (const tagMB_INFO* p : {cachedPost.get(), &posts.at(11)}) {
        EXPECT_STREQ(p->content, "mine");
        EXPECT_EQ(p->time, 77);
        EXPECT_EQ(p->status, 4);
    }
    EXPECT_STREQ(posts.at(12).content, "new");
    for (const tagBRD_INFO* r : {cachedRelease.get(), &releases.at(21)}) {
        EXPECT_STREQ(r->title, "t");
        EXPECT_STREQ(r->keywords, "k");
        EXPECT_EQ(r->time, 9);
        EXPECT_EQ(r->status, 5);
    }
    for (const tagPRD_INFO* p : {cachedProduct.get(), &products.at(31)}) {
        EXPECT_EQ(p->read, 1);
        EXPECT_STREQ(p->remarks, "\xba\xc3\xc6\xc0");
    }

    // A publication detail renames a cached host, which keeps its platform, class and price.
    tagMKT_SITE host{};
    host.id = 8;
    host.plfid = 1;
    host.clsid = 2;
    host.price = 30;
    CopyField(host.name, "old name");
    {
        std::lock_guard<std::mutex> guard(engine_.Caches().storeLock);
        engine_.Caches().hostCache[8] = host;
    }
    Answer(catalogue::WeiboDetail(Sid(), 11), "<lmr><info id=\"8\" hostname=\"new name\" url=\"http://h/8\"/></lmr>");
    ASSERT_EQ(engine_.GetCachedHost(host, 8), 0);
    EXPECT_STREQ(host.name, "new name");
    EXPECT_STREQ(host.url, "http://h/8");
    EXPECT_EQ(host.plfid, 1);
    EXPECT_EQ(host.clsid, 2);
    EXPECT_EQ(host.price, 30);

    // A saved post moves from the compose page's id to the service's number.
    post->mbid = 13;
    engine_.StoreWeibo(*post, false);
    Answer(catalogue::SaveWeibo(Sid(), *post, {}), "5678");
    EXPECT_TRUE(engine_.Caches().weibos.Find(5678, *cachedPost));
    EXPECT_FALSE(engine_.Caches().weibos.Find(13, *cachedPost));
}

TEST_F(ReplyMerges, SourcesAndResultsKeepWhatTheAnswerLacks) {
    Answer(catalogue::SourceBase(Sid()),
           "<lmr><wclass><info id=\"1\" name=\"w\"/></wclass><channel><info id=\"4\" name=\"ch\"/></channel></lmr>");
    Answer(catalogue::SourceBase(Sid()), "<lmr><wclass><info id=\"1\" name=\"w\"/></wclass></lmr>");
    {
        std::lock_guard<std::mutex> guard(engine_.Caches().storeLock);
        ASSERT_EQ(engine_.Caches().channels.count(4), 1u);
    }

    tagBRD_SRC source{};
    source.srcid = 7;
    source.cid = 4;
    CopyField(source.name, "src");
    engine_.SetNewsSources(40, {source});
    Answer(catalogue::NewsSources(Sid(), 40), "<lmr><src srcid=\"7\" cid=\"4\" srcurl=\"u2\" price=\"9\"/></lmr>");
    tagBRD_SRC merged{};
    ASSERT_EQ(engine_.GetNewsSource(merged, 7), 0);
    EXPECT_STREQ(merged.name, "src");
    EXPECT_STREQ(merged.channel, "ch");
    EXPECT_STREQ(merged.url, "u2");
    EXPECT_EQ(merged.price, 9);

    tagMKT_RESULTURL known{};
    known.mid = 70001;
    known.siteid = 3;
    known.infoid = 9;
    CopyField(known.static_, "http://old/9.html");
    engine_.StoreResult(known, true);
    // An info without url keeps the address known for its site.
    Answer(catalogue::ResultUrls(Sid(), 70001, 0, 10, 0), "<lmr><info resid=\"1\" siteid=\"3\" infoid=\"9\"/></lmr>");
    std::vector<tagMKT_RESULTURL> urls;
    engine_.Caches().resultUrls.Get(urls);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_STREQ(urls[0].static_, "http://old/9.html");
    // A changed answer replaces the product's published results, in mkt.db too.
    Answer(catalogue::ResultUrls(Sid(), 70001, 0, 10, 0),
           "<lmr><info resid=\"2\" siteid=\"4\" infoid=\"2\" url=\"http://new/2.html\"/></lmr>");
    tagMKT_RESULTURL found{};
    EXPECT_FALSE(engine_.GetCachedResult(70001, 3, found));
    EXPECT_TRUE(engine_.GetCachedResult(70001, 4, found));
    // Forums the site list does not know join it.
    EXPECT_EQ(engine_.HasSiteEntry(121), 0);
    Answer(catalogue::Forum(Sid(), 0, 70001), "<lmr><site resid=\"1\" siteid=\"121\" url=\"http://f/1\"/></lmr>");
    EXPECT_EQ(engine_.HasSiteEntry(121), 1);
    EXPECT_TRUE(engine_.GetCachedResult(70001, 121, found));
    EXPECT_EQ(found.infoid, -1);
    EXPECT_TRUE(engine_.GetCachedResult(70001, 4, found));
}

}  // namespace
}  // namespace promodesk
