/*
 * Checks the engine's in-memory caches in two stages. CurrentList, RecordStore and
 * UrlInclusionCache are first driven directly, without an engine; the remaining tests run a
 * TMarketMgr against scripted service replies. Where a test needs data from an earlier session, it
 * writes user 5's mkt.db through a TMktDB of its own, closes it, and only then sets "userid",
 * which makes the engine load those records. A request may then be answered twice, first from the
 * cache and later from the service, so the tests count the recorded events in order and read the
 * cache lists afterwards.
 */
#include "promodesk/engine/reply_caches.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"
#include "platform/testing/temp_folder.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk {
namespace {

// Value-initialised, so two hosts built from the same arguments agree in every field and a test
// differs only where it means to.
tagMKT_SITE Host(int id, const char* name) {
    tagMKT_SITE h{};
    h.id = id;
    CopyField(h.name, name);
    return h;
}

// Set returns the new element count when the list changed and 0 when it did not. Emptying a list
// also gives 0, so a caller that must tell the two apart has to look at Count.
TEST(CurrentList, ReplacedOnlyWhenChanged) {
    std::atomic<bool> stop{false};
    // The list gets the flag's address, not its value, so setting stop further down changes how
    // this same list behaves. The flag has to outlive the list.
    CurrentList<tagMKT_SITE> hosts(SameHost, &stop);
    EXPECT_EQ(hosts.Set({}), 0);  // empty over empty
    EXPECT_EQ(hosts.Set({Host(1, "a"), Host(2, "b")}), 2);
    EXPECT_EQ(hosts.Set({Host(2, "b"), Host(1, "a")}), 0);  // same elements, other order
    EXPECT_EQ(hosts.Set({Host(2, "b"), Host(1, "x")}), 2);  // a compared field changed
    EXPECT_EQ(hosts.Set({Host(1, "a"), Host(1, "a")}), 2);  // duplicates pair one to one
    EXPECT_EQ(hosts.Set({}), 0);                            // emptied: the new count is 0
    EXPECT_EQ(hosts.Count(), 0);
    hosts.Set({Host(1, "a")});
    stop = true;  // a stopped engine does not compare: the list counts as changed
    EXPECT_EQ(hosts.Set({Host(1, "a")}), 1);

    CurrentList<tagBSM_CLASS> always(nullptr, &stop);
    tagBSM_CLASS cls{};
    EXPECT_EQ(always.Set({cls}), 1);
    EXPECT_EQ(always.Set({cls}), 1);
}

// Page takes the number of records to skip and then the page size, and returns how many it
// delivered, counting down from the highest id.
TEST(RecordStore, PagesFromTheHighestIdDown) {
    std::atomic<bool> stop{false};
    RecordStore<tagMKT_CLASS> store(&stop);
    for (int id = 1; id <= 25; ++id) store.Store(id, tagMKT_CLASS{id, ""});
    // An id of 0 is refused with -1 and leaves nothing behind: the last page below still ends at
    // id 1.
    EXPECT_EQ(store.Store(0, tagMKT_CLASS{}), -1);
    std::vector<tagMKT_CLASS> page;
    ASSERT_EQ(store.Page(page, 0, 10), 10);
    EXPECT_EQ(page.front().id, 25);
    EXPECT_EQ(page.back().id, 16);
    // Skipping 20 of the 25 records leaves ids 5 to 1, so a page of 10 comes back with 5. Skipping
    // all 25 gives 0 rather than an error.
    ASSERT_EQ(store.Page(page, 20, 10), 5);
    EXPECT_EQ(page.back().id, 1);
    EXPECT_EQ(store.Page(page, 25, 10), 0);
    // A page size of 0 means no limit: 25 records less the 5 skipped leaves 20.
    EXPECT_EQ(store.Page(page, 5, 0), 20);
}

TEST(UrlInclusionCache, EncodedAndPlainFormsShareARecord) {
    UrlInclusionCache cache;
    // The address is decoded before it becomes the key, which is why the plain form finds the
    // record below. The 9 that closes the initialiser is the number Set and Get return, and the
    // one FindUrl turns back into the decoded address.
    EXPECT_EQ(cache.Set("http%3A%2F%2Fa.com%2F1.html", tagMKT_INCLUSION{1, 2, 3, 4, 5, 9}), 9);
    tagMKT_INCLUSION counts{};
    EXPECT_EQ(cache.Get(counts, "http://a.com/1.html"), 9);
    EXPECT_EQ(counts.inc_sogou, 4);
    std::string url;
    EXPECT_EQ(cache.FindUrl(url, 9), 9);
    EXPECT_EQ(url, "http://a.com/1.html");
    // counts was filled by the earlier hit. After a miss it reads 0, so a caller that ignores the
    // -1 does not go on with another address's numbers.
    EXPECT_EQ(cache.Get(counts, "http://b.com"), -1);
    EXPECT_EQ(counts.inc_baidu, 0);
}

class EngineCaches : public ::testing::Test {
protected:
    // Declared before the engine, so it is built first and destroyed last: the engine never
    // outlives the environment it runs in.
    testing::EngineEnvironment env_;
    TMarketMgr engine_;
};

TEST_F(EngineCaches, StoresRefuseIdsBelowOneAndWriteWhenAsked) {
    auto product = std::make_unique<tagPRD_INFO>();
    std::memset(product.get(), 0, sizeof(*product));
    // The zeroed record has mid 0, which is refused with -1 even though a write is asked for.
    EXPECT_EQ(engine_.StoreProduct(*product, true), -1);
    // The database has to be open before the next store, which is read back from it through
    // LoadProducts and not from the cache.
    engine_.Database().Open(5);
    product->mid = 12;
    product->read = 1;
    CopyField(product->title, "it's");
    EXPECT_EQ(engine_.StoreProduct(*product, true), 0);
    std::map<int, tagPRD_INFO> stored;
    ASSERT_EQ(engine_.Database().LoadProducts(stored), 1);
    EXPECT_EQ(stored.at(12).read, 1);
    EXPECT_STREQ(stored.at(12).title, "it's");
}

// Sites of the site list, stored as a sync leaves them (module 0; a forum at level 3).
std::vector<tagMKT_SITEINFO> ListedSites(std::initializer_list<std::pair<int, int>> idsAndLevels) {
    std::vector<tagMKT_SITEINFO> sites;
    for (auto [id, level] : idsAndLevels) {
        tagMKT_SITEINFO site{};
        site.siteid = id;
        site.level = level;
        site.module = 0;
        std::snprintf(site.siteurl, sizeof(site.siteurl), "http://site%d.example", id);
        std::snprintf(site.viewintf, sizeof(site.viewintf), "http://site%d.example", id);
        sites.push_back(site);
    }
    return sites;
}

TEST_F(EngineCaches, ResultUrlsReportTheCacheFirstOnTheWorker) {
    TMktDB db;
    ASSERT_EQ(db.Open(5), 0);
    // The sites have to be listed as well as the results, because the cached report selects only
    // results on listed sites.
    db.SaveSites(ListedSites({{1, 2}, {2, 3}}), {});
    db.SaveRecordRemarks(70001, 0, 0);
    tagMKT_RESULTURL posted{}, forum{};
    posted.mid = forum.mid = 70001;
    posted.siteid = 1;
    posted.infoid = 5;
    forum.siteid = 2;
    // An infoid of -1 marks a result as a forum's; the engine stores forum answers with the same
    // value.
    forum.infoid = -1;
    db.SaveResults(70001, {posted, forum}, false);
    db.SaveResults(70001, {forum}, true);
    db.Close();
    env_.Controls().Script("/request_marketing_url.php",
                           services::ScriptedReply::Of(200, "<lmr><info resid=\"1\" siteid=\"3\" infoid=\"9\"/></lmr>"));
    env_.Controls().Script("/request_marketing_forum.php",
                           services::ScriptedReply::Of(200, "<lmr><site resid=\"2\" siteid=\"2\" url=\"http://f/1\"/></lmr>"));
    testing::EventRecorder page(engine_);
    engine_.TSetInt("userid", 5);
    // Every result, as the result lists ask: the answer goes on to the forums, whose answer ends it.
    engine_.RequestResultUrls(70001, -1, 0, 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_URLS, 2));
    const auto events = page.Of(MKT_EV_URLS);
    EXPECT_EQ(events[0].value, MKT_EvPair(70001, MKT_EV_FROMCACHE));
    // The closing event counts both answers together: one info from the first plus one site from
    // the forums makes 2.
    EXPECT_EQ(events[1].value, MKT_EvPair(70001, 2));
    // The cached report is raised on the engine's worker, not on the thread that made the request,
    // so a listener must be ready for either.
    EXPECT_EQ(events[0].thread, engine_.WorkerThreadId());
    std::vector<tagMKT_RESULTURL> forumList;
    engine_.Caches().forumResults.Get(forumList);
    ASSERT_EQ(forumList.size(), 1u);
    EXPECT_EQ(forumList[0].siteid, 2);
}

// The cached report comes first for the page asked, as the result pages select it: results on
// listed sites, the first `begin` of them skipped, at most `count`.
TEST_F(EngineCaches, ResultUrlsReportTheCachedPageAsked) {
    TMktDB db;
    ASSERT_EQ(db.Open(5), 0);
    db.SaveSites(ListedSites({{1, 2}, {2, 2}, {3, 2}, {4, 2}}), {});
    db.SaveRecordRemarks(70001, 0, 0);
    std::vector<tagMKT_RESULTURL> results;
    // Dropping site 9 leaves 1, 2, 3, 4; skipping one and taking two gives 2 and 3. If the
    // unlisted site were removed only after paging, the page would hold site 2 alone.
    for (int site : {1, 2, 9, 3, 4}) {  // site 9 is not listed
        tagMKT_RESULTURL r{};
        r.mid = 70001;
        r.siteid = site;
        r.infoid = 100 + site;
        results.push_back(r);
    }
    db.SaveResults(70001, results, false);
    db.Close();
    // With the service failing, whatever resultUrls holds later can only have come from the cache.
    env_.Controls().Script("/request_marketing_url.php", services::ScriptedReply::Of(500, ""));
    testing::EventRecorder page(engine_);
    engine_.TSetInt("userid", 5);
    // The request must not overtake the load, or the cached page would be selected before the
    // stored results are there.
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine_.LoadedUser() == 5; }, 10000));
    engine_.RequestResultUrls(70001, 1, 2, 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_URLS));
    EXPECT_EQ(page.Of(MKT_EV_URLS)[0].value, MKT_EvPair(70001, MKT_EV_FROMCACHE));
    std::vector<tagMKT_RESULTURL> shown;
    engine_.Caches().resultUrls.Get(shown);
    std::vector<int> sites;
    for (const auto& r : shown) sites.push_back(r.siteid);
    EXPECT_EQ(sites, (std::vector<int>{2, 3}));
    ASSERT_TRUE(page.WaitFor(MKT_EV_URLS, 2));  // the failed answer ends it and leaves the page
    engine_.Caches().resultUrls.Get(shown);
    EXPECT_EQ(shown.size(), 2u);
    const auto asked = env_.Controls().Requests("/request_marketing_url.php");
    ASSERT_FALSE(asked.empty());
    // The page asked of the cache goes to the service unchanged: b is the number skipped, c the
    // page size.
    EXPECT_EQ(asked[0].Param("b"), "1");
    EXPECT_EQ(asked[0].Param("c"), "2");
}

// What an earlier session kept in mkt.db is reported at once when a page asks again, before the
// service (failing here) answers: a commented item's comment and the trade-platform classes.
TEST_F(EngineCaches, StoredCommentsAndPlatformClassesAreReportedFirst) {
    TMktDB db;
    ASSERT_EQ(db.Open(5), 0);
    auto product = std::make_unique<tagPRD_INFO>();
    std::memset(product.get(), 0, sizeof(*product));
    product->mid = 70001;
    CopyField(product->remarks, "标题与原文不符");
    db.SaveProduct(*product);
    product->mid = 70002;  // no comment
    product->remarks[0] = '\0';
    db.SaveProduct(*product);
    auto post = std::make_unique<tagMB_INFO>();
    std::memset(post.get(), 0, sizeof(*post));
    post->mbid = 80001;
    CopyField(post->remarks, "微博已发布");
    db.SaveWeibo(*post);
    auto release = std::make_unique<tagBRD_INFO>();
    std::memset(release.get(), 0, sizeof(*release));
    release->bid = 90001;
    CopyField(release->remarks, "新闻已发布");
    db.SaveNews(*release);
    tagBSM_CLASS cls{};
    cls.cid = 3;
    CopyField(cls.cname, "五金");
    tagBSM_CLASS other = cls;
    other.cid = 4;
    db.SavePlatformClasses({cls, other});
    db.Close();
    for (const char* path : {"/request_marketing_comment.php", "/request_mkt_bpltcls.php"})
        env_.Controls().Script(path, services::ScriptedReply::Of(500, ""));
    testing::EventRecorder page(engine_);
    engine_.TSetInt("userid", 5);
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine_.LoadedUser() == 5; }, 10000));

    // The module chooses the store searched for the id: 0 the products, 2 the weibo posts, 3 the
    // news releases.
    const struct {
        int module, id;
        const char* comment;  // nullptr: none kept, nothing told at once
    } items[] = {{0, 70001, "标题与原文不符"}, {0, 70002, nullptr}, {2, 80001, "微博已发布"}, {3, 90001, "新闻已发布"}};
    for (const auto& item : items) {
        SCOPED_TRACE(item.id);
        // The recorder keeps the events of earlier items too, so each item is judged by the growth
        // from this count and not by the total.
        const size_t before = page.Of(MKT_EV_COMMENTS).size();
        engine_.RequestComments(item.module, item.id);
        const auto told = page.Of(MKT_EV_COMMENTS);  // at once, before any answer
        if (!item.comment) {
            EXPECT_EQ(told.size(), before);
            continue;
        }
        ASSERT_EQ(told.size(), before + 1);
        EXPECT_EQ(told.back().module, item.module);
        EXPECT_EQ(told.back().value, item.id);
        EXPECT_EQ(engine_.GetComment(item.module, item.id), item.comment);
    }

    ASSERT_EQ(engine_.RequestPlatformClasses(1), 0);
    ASSERT_EQ(page.Of(MKT_EV_PLATFORMCLASSES).size(), 1u) << "the kept classes, at once";
    EXPECT_EQ(page.Of(MKT_EV_PLATFORMCLASSES)[0].module, 1);
    // The value is the number of kept classes here, while the failure that follows puts a status
    // code in the same field. Readers of the event have to tell the two apart.
    EXPECT_EQ(page.Of(MKT_EV_PLATFORMCLASSES)[0].value, 2);
    ASSERT_TRUE(page.WaitFor(MKT_EV_PLATFORMCLASSES, 2));
    EXPECT_EQ(page.Of(MKT_EV_PLATFORMCLASSES)[1].value, MKT_EV_DOWNLOADFAILED);
    std::vector<tagBSM_CLASS> classes;
    engine_.Caches().platformClasses.Get(classes);
    EXPECT_EQ(classes.size(), 2u) << "the failed answer leaves them";
}

TEST_F(EngineCaches, AShortResultPageGoesOnToTheForumsWhoseAnswerEndsIt) {
    auto& controls = env_.Controls();
    const std::string urlPath = "/request_marketing_url.php", forumPath = "/request_marketing_forum.php";
    controls.Script(urlPath, services::ScriptedReply::Of(200, "<lmr><info resid=\"1\" siteid=\"3\" infoid=\"9\"/></lmr>"));
    controls.Script(forumPath, services::ScriptedReply::Of(200, "<lmr><site resid=\"4\" siteid=\"5\" url=\"http://f/5\"/></lmr>"));
    testing::EventRecorder page(engine_);
    engine_.TSetInt("userid", 5);
    struct Case {
        int count;
        // Running total over all cases, since the hit counter is not reset between them: 0, then
        // 1, then 2.
        int forumHits;          // forum requests after this one
        MKT_EVENT_VALUE ended;  // the event that ends it: the results both answers listed
    };
    // A page of one is full; a page of ten is short and the forums end it, the second time with
    // an unchanged forum list (a waiting page must still hear the end).
    const Case cases[] = {{1, 0, MKT_EvPair(70001, 1)}, {10, 1, MKT_EvPair(70001, 2)}, {10, 2, MKT_EvPair(70001, 2)}};
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        engine_.RequestResultUrls(70001, 0, c.count, 0);
        seen += 2;  // the cache's event, then the end
        ASSERT_TRUE(page.WaitFor(MKT_EV_URLS, seen));
        EXPECT_EQ(page.Of(MKT_EV_URLS)[seen - 1].value, c.ended);
        EXPECT_EQ(controls.Hits(forumPath), c.forumHits);
    }
    tagMKT_RESULTURL found{};
    // The forum answer's site 5 is filed among the product's results, where a lookup by product
    // and site finds it like a posted one.
    EXPECT_TRUE(engine_.GetCachedResult(70001, 5, found));
    EXPECT_EQ(found.infoid, -1);
    // A lost session ends it at once.
    controls.Clear(urlPath);
    // A bare -1 in place of a document means the session is lost. The forums are not asked then,
    // so their hits stay at 2.
    controls.Script(urlPath, services::ScriptedReply::Of(200, "-1"));
    engine_.RequestResultUrls(70001, 0, 10, 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_URLS, seen + 2));
    // seen is 6 after the three cases, so index 6 is the cache's event and index 7 the end.
    EXPECT_EQ(page.Of(MKT_EV_URLS)[seen + 1].value, MKT_EV_SESSIONINVALID);
    EXPECT_EQ(controls.Hits(forumPath), 2);
}

TEST_F(EngineCaches, APlatformsIconIsFetchedOnceAndNamedByTheNextList) {
    veneer::testing::ScopedGdiplus pictures;  // the downloaded icon is checked as a picture
    platform::testing::ScopedTempFolder data;
    engine_.SetDataFolder(data.Path());
    // Keeps the delays around the icon download minimal so that it finishes within the waits
    // below.
    engine_.SetIconDelays(1, 1);
    auto& controls = env_.Controls();
    // Platform 7 sits on the services' host (which serves /favicon.ico), platform 8 has no site.
    controls.Script("/request_mkt_bsnsplatform.php",
                    services::ScriptedReply::Of(200, "<lmr total=\"2\"><plf pid=\"7\" psite=\"" + env_.BaseUrl() +
                                                         "/some/page/\"/><plf pid=\"8\"/></lmr>"));
    testing::EventRecorder page(engine_);
    const std::string icon = data.Path() + "/users/plticon/7.ico";
    // n is the total of list events expected so far, not a number of platforms. Waiting for it
    // ensures the copy is taken after this request's answer and not the previous one's.
    auto list = [&](size_t n) {
        engine_.SendRequest(catalogue::Platforms(engine_.SessionId(), 4, 2, 0, 10, 1));
        EXPECT_TRUE(page.WaitFor(MKT_EV_PLATFORMLIST, n));
        std::vector<tagBSM_PLATFORM> listed;
        engine_.Caches().platformList.Get(listed);
        return listed;
    };
    auto first = list(1);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_STREQ(first[0].icon, "") << "not fetched yet";
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return std::filesystem::exists(icon); }, 10000));
    // The platform's address ends in /some/page/, yet the icon is asked for at the root of its
    // host.
    EXPECT_EQ(controls.Hits("/favicon.ico"), 1) << "only the platform with a site";
    auto second = list(2);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].icon, icon);
    EXPECT_STREQ(second[1].icon, "");
    // Lets outstanding requests finish first; a second download still under way would otherwise be
    // missed by the count.
    corekit::testing::ScopedRuntime::PumpUntil([&] { return engine_.RequestsInFlight() == 0; }, 2000);
    EXPECT_EQ(controls.Hits("/favicon.ico"), 1) << "fetched once";
}

// Publication details and news results carry little more than an id, a name and an address. The
// engine fills in the rest from the cached host or source with that id, and keeps entries whose id
// it does not know.
TEST_F(EngineCaches, DetailAndNewsResultsComeFromTheCachedHostsAndSources) {
    TMktDB db;
    ASSERT_EQ(db.Open(5), 0);
    tagMKT_SITE host = Host(8, "cached host");
    host.plfid = 1;
    host.clsid = 2;
    host.price = 30;
    db.SaveWeiboHosts(1, 2, {host});
    db.SaveWeiboResults(3, {tagMKT_WBDETAIL{3, 8, "detail name", "http://d/8"},
                            tagMKT_WBDETAIL{3, 9, "unknown host", "http://d/9"}});
    tagBRD_SRC src{};
    src.srcid = 12;
    src.cid = 6;
    src.price = 50;
    db.SaveNewsSources(30, {src});
    // The source stores only its channel's number, 6; the channel text expected below is looked up
    // through this table.
    db.SaveChannels({{6, tagMKT_CLASS{6, "频道"}}});
    db.SaveNewsResults(4, {tagMKT_BRDRESULT{4, 12, "人民网", "http://n/1"}, tagMKT_BRDRESULT{4, 13, "n2", "http://n/2"}});
    db.Close();
    struct Loaded : TMarketMgr {
        std::atomic<int> loads{0};
        void LoadCaches(int user) override {
            // The base load runs before the count goes up, so a test that sees loads at 1 knows
            // the caches are filled.
            TMarketMgr::LoadCaches(user);
            loads++;
        }
        // The worker can call the override above and touch loads, so it has to stop while this
        // part of the object still exists. The base destructor would be too late.
        ~Loaded() override { StopWorker(); }
    } engine;
    engine.TSetInt("userid", 5);
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine.loads.load() == 1; }));

    std::vector<tagMKT_SITE> detail;
    ASSERT_EQ(engine.GetCachedWeiboDetail(detail, 3), 2);
    EXPECT_EQ(detail[0].price, 30);  // the cached host, with the entry's url
    EXPECT_STREQ(detail[0].url, "http://d/8");
    EXPECT_STREQ(detail[1].name, "unknown host");
    // Host 9 is not cached, so only what the entry itself carries is filled and the price stays 0.
    EXPECT_EQ(detail[1].price, 0);

    std::vector<tagBRD_SRC> sources;
    ASSERT_EQ(engine.GetNewsSources(sources, 30), 1);
    EXPECT_STREQ(sources[0].channel, "频道");
    std::vector<tagBRD_SRC> urls;
    ASSERT_EQ(engine.GetCachedNewsUrls(urls, 4), 2);
    // The price comes from cached source 12 and the name from the result, as the source was saved
    // without one.
    EXPECT_EQ(urls[0].price, 50);
    EXPECT_STREQ(urls[0].name, "人民网");
    EXPECT_EQ(urls[1].srcid, 13);
    tagBRD_SRC one{};
    EXPECT_EQ(engine.GetNewsSource(one, 12), 0);
    EXPECT_STREQ(one.channel, "频道");
    EXPECT_EQ(engine.GetNewsSource(one, 99), -1);

    // Returns as CurrentList does: 0 for the same sources, the count 1 after a price change, and 0
    // again when emptied, which the final read confirms.
    EXPECT_EQ(engine.SetNewsSources(30, sources), 0);
    sources[0].price = 51;
    EXPECT_EQ(engine.SetNewsSources(30, sources), 1);
    EXPECT_EQ(engine.SetNewsSources(30, {}), 0);
    EXPECT_EQ(engine.GetNewsSources(sources, 30), 0);
}

TEST_F(EngineCaches, HostRequestsReportTheCachedHostsEachTime) {
    env_.Controls().Script("/request_marketing_mbhost.php",
                           services::ScriptedReply::Of(200, "<lmr><host hid=\"8\" name=\"h\" price=\"1\"/></lmr>"));
    testing::EventRecorder page(engine_);
    engine_.RequestWeiboHosts(1, 2);  // nothing cached yet: only the answer reports
    ASSERT_TRUE(page.WaitFor(MKT_EV_HOSTS));
    engine_.RequestWeiboHosts(1, 2);  // the cached host first; the same answer then changes nothing
    ASSERT_TRUE(page.WaitFor(MKT_EV_HOSTS, 2));
    ASSERT_TRUE(corekit::testing::ScopedRuntime::PumpUntil([&] { return engine_.RequestsInFlight() == 0; }));
    // One more round of messages after the last request ends, so that an unwanted third event
    // would have been delivered before the count is checked.
    corekit::testing::ScopedRuntime::Pump();
    EXPECT_EQ(page.Of(MKT_EV_HOSTS).size(), 2u);
    // Having the host cached does not save the request: the service is asked both times.
    EXPECT_EQ(env_.Controls().Hits("/request_marketing_mbhost.php"), 2);
    std::vector<tagMKT_SITE> hosts;
    // The reply names neither platform nor class, so the host is filed under the pair 1 and 2 that
    // the request asked for.
    EXPECT_EQ(engine_.GetCachedHosts(hosts, 1, 2), 1);
}

}  // namespace
}  // namespace promodesk
