// The website diagnosis through the flat interface against the local services: whole chains of
// three local sites at once with every item's value and the grade, the service's one-key answers
// item by item, the repeat of an item without a value, a stop (chains end, items asked alone go
// on), and the SEO data cache across a reload; a cached news site.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "outside/services/product_internal.h"
#include "outside/services/server.h"
#include "platform/base/codepage.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/site_diagnosis.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

using corekit::testing::ScopedRuntime;
using services::ScriptedReply;
using testing::EngineEnvironment;
using testing::EventRecorder;
using testing::SignedInEngine;

constexpr const char* kOneKeyPath = "/request_marketing_onekey.php";

const MKT_SEODATA& RecordOf(const testing::RecordedEvent& e) { return *reinterpret_cast<const MKT_SEODATA*>(e.value); }

// The service's one-key answer for an item (UTF-8 on the wire).
std::string OneKeyAnswer(int item, const std::string& data) {
    return platform::Cp936ToUtf8("<?xml version=\"1.0\" encoding=\"utf-8\"?><lmr><result>" + std::to_string(item) +
                                 "</result><data>" + data + "</data></lmr>");
}

class SiteCheck : public ::testing::Test {
protected:
    // The services' address without its scheme: sites live under it.
    std::string Host() const { return env_.BaseUrl().substr(std::strlen("http://")); }
    // The item numbers of the event-18 records of a site, in arrival order.
    static std::vector<int> ItemsOf(const EventRecorder& page, const std::string& site) {
        std::vector<int> items;
        for (const auto& e : page.Of(MKT_EV_SEOITEM))
            if (RecordOf(e).site == site) items.push_back(RecordOf(e).seoid);
        return items;
    }
    static bool Scored(const EventRecorder& page, const std::string& site) {
        const auto items = ItemsOf(page, site);
        return std::find(items.begin(), items.end(), kSeoScoreItem) != items.end();
    }
    static std::vector<std::string> OneKeyFuncs(EngineEnvironment& env) {
        std::vector<std::string> funcs;
        for (const auto& r : env.Controls().Requests(kOneKeyPath)) funcs.push_back(r.Param("func"));
        return funcs;
    }

    EngineEnvironment env_;
};

TEST_F(SiteCheck, ThreeLocalSitesDiagnosedAtOnce) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    struct Site {
        const char* path;
        int sitemap, robots;  // items 12 and 13
    } const sites[] = {{"/home/1", 1, 1}, {"/home/2", 0, 1}, {"/home/3", 0, 0}};
    // Typed with a scheme and trailing slashes: diagnosed under the bare name.
    for (const Site& s : sites) ASSERT_EQ(CHK_StartSiteDiagnosis(("HTTP://" + Host() + s.path + "//").c_str()), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] {
            return std::all_of(std::begin(sites), std::end(sites),
                               [&](const Site& s) { return Scored(page, Host() + s.path); });
        },
        30000));

    const std::vector<int> chain = {2, 3, 5, 7, 8, 10, 14, 19, 4, 6, 9, 11, 12, 13, 15, 16, 17, 18, 20, 21};
    std::multimap<std::string, tagMKT_SEODATA> stored;
    engine.Database().LoadSeoData(stored);
    for (const Site& s : sites) {
        const std::string site = Host() + s.path;
        SCOPED_TRACE(site);
        EXPECT_EQ(ItemsOf(page, site), chain);
        struct Value {
            int item;
            int number;
            const char* text;  // a part of the text value, for text items
        } const values[] = {
            {2, 56, ""},     {3, 12, ""},      {5, 3, ""},         {7, 0, "10~30"},      {8, 12, ""},
            {10, 1, ""},     {14, 0, "已收录"}, {19, 0, "2"},       {4, 5, ""},           {6, 128, ""},
            {9, 0, nullptr}, {11, 0, nullptr}, {12, s.sitemap, ""}, {13, s.robots, ""},   {15, 0, "2小时前"},
            {16, 1234, ""},  {17, 1, ""},      {18, 1, ""},        {20, 0, "200("},      {21, 2, ""},
        };
        for (const Value& v : values) {
            SCOPED_TRACE(v.item);
            const auto record = engine.FindSeoItem(site, v.item);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->sig, 0);
            if (v.text && !*v.text) {
                EXPECT_EQ(record->intvalue, v.number);
            } else if (v.text) {
                EXPECT_NE(std::string(record->charvalue).find(v.text), std::string::npos) << record->charvalue;
            }
            // Every value that came is in mkt.db as well.
            auto [first, last] = stored.equal_range(site);
            auto row = std::find_if(first, last, [&](const auto& r) { return r.second.seoid == v.item; });
            if (v.item != 21 && !record->intvalue && !record->charvalue[0]) continue;
            ASSERT_NE(row, last);
            EXPECT_EQ(row->second.intvalue, record->intvalue);
            EXPECT_STREQ(row->second.charvalue, record->charvalue);
        }
        // The home page with its scheme put back, robots.txt beside it.
        EXPECT_EQ(std::string(engine.FindSeoItem(site, 9)->src), "http://" + site);
        EXPECT_EQ(std::string(engine.FindSeoItem(site, 12)->src), "http://" + site + "/robots.txt");
    }
    EXPECT_EQ(engine.ChecksInFlight(), 0);
}

TEST_F(SiteCheck, OneKeyAnswersOfItemsAskedAlone) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    struct Case {
        int item;
        std::string body;
        int number;        // for number items
        std::string text;  // for text items: the value, or a part of it
    } const cases[] = {
        {1, OneKeyAnswer(1, "1,234"), 1234, ""},
        {3, OneKeyAnswer(3, "abc;365"), 12, ""},
        {3, OneKeyAnswer(3, "59"), 1, ""},
        {5, OneKeyAnswer(5, "-1"), 0, ""},
        {5, OneKeyAnswer(5, "0"), 0, ""},
        {5, OneKeyAnswer(6, "40"), 0, ""},  // the answer of another item
        {5, "<lmr><result>5</result><data>4", 0, ""},
        {5, "", 0, ""},
        {8, "<lmr><data>9</data><result>8</result><data>7</data></lmr>", 7, ""},  // the data after result
        {7, OneKeyAnswer(7, "较少"), 0, "较少"},
        {14, OneKeyAnswer(14, "收录 3 页"), 0, "<result>14</result>"},
        {14, OneKeyAnswer(14, "-1"), 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string site = "answer" + std::to_string(++n) + ".cn";
        SCOPED_TRACE(site);
        env_.Controls().Script(kOneKeyPath, ScriptedReply::Of(200, c.body), 1);
        const size_t seen = page.Of(MKT_EV_SEOITEM).size();
        ASSERT_EQ(CHK_CheckSiteItem(site.c_str(), c.item, 5), 0);
        ASSERT_TRUE(page.WaitFor(MKT_EV_SEOITEM, seen + 1));
        // One event, and none after it once the check has ended.
        EXPECT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.ChecksInFlight() == 0 && engine.RepeatsPending() == 0; }));
        EXPECT_EQ(ItemsOf(page, site), std::vector<int>{c.item});
        MKT_SEODATA record{};
        ASSERT_EQ(engine.GetSeoItem(record, site, c.item), 0);
        EXPECT_EQ(record.sig, 1);
        EXPECT_EQ(record.intvalue, c.number);
        if (c.text.empty()) {
            EXPECT_STREQ(record.charvalue, "");
        } else {
            EXPECT_NE(std::string(record.charvalue).find(c.text), std::string::npos) << record.charvalue;
        }
    }
    // Typed text never adds a query value of its own.
    env_.Controls().Script(kOneKeyPath, ScriptedReply::Of(200, OneKeyAnswer(2, "5")), 1);
    const size_t seen = page.Of(MKT_EV_SEOITEM).size();
    ASSERT_EQ(CHK_CheckSiteItem("a.cn&func=1", 2, 5), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_SEOITEM, seen + 1));
    const auto requests = env_.Controls().Requests(kOneKeyPath);
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Param("site"), "a.cn&func=1");
    EXPECT_EQ(requests.back().Param("func"), "2");
}

TEST_F(SiteCheck, AnItemWithoutValueIsAskedAgainOnce) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    engine.SetCheckRepeatDelay(50);
    EventRecorder page(engine);
    struct Case {
        const char* name;
        std::vector<std::string> answers;  // of item 2, in turn
        int value;
    } const cases[] = {
        {"0, then 0 again", {OneKeyAnswer(2, "0"), OneKeyAnswer(2, "0")}, 0},
        {"0, then 7", {OneKeyAnswer(2, "0"), OneKeyAnswer(2, "7")}, 7},
        {"0, then no answer", {OneKeyAnswer(2, "0"), "<html>502</html>"}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        env_.Controls().Clear(kOneKeyPath);
        for (const auto& answer : c.answers) env_.Controls().Script(kOneKeyPath, ScriptedReply::Of(200, answer), 1);
        const std::string site = Host() + "/home/" + std::to_string(++n);
        ASSERT_EQ(CHK_StartSiteDiagnosis(site.c_str()), 0);
        // The wait ends with one event for item 2 and the chain goes on to its score.
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Scored(page, site); }, 30000));
        const auto items = ItemsOf(page, site);
        EXPECT_EQ(std::count(items.begin(), items.end(), 2), 1);
        EXPECT_EQ(items.at(1), 3);
        const auto funcs = OneKeyFuncs(env_);
        ASSERT_GE(funcs.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(funcs.begin(), funcs.begin() + 3), (std::vector<std::string>{"2", "2", "3"}));
        EXPECT_EQ(engine.FindSeoItem(site, 2)->intvalue, c.value);
        EXPECT_EQ(engine.FindSeoItem(site, 2)->sig, 0);
    }
}

TEST_F(SiteCheck, TwoRunsOfOneSiteEachWaitForTheirOwnRepeat) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    engine.SetCheckRepeatDelay(60000);
    EventRecorder page(engine);
    // A second run of the site begins before the first run's answer is read; both say "0". The
    // second answer is its run's first, not the repeat the first answer has just armed.
    env_.Controls().Script(kOneKeyPath, ScriptedReply::Of(200, OneKeyAnswer(2, "0")), 2);
    const std::string site = Host() + "/home/1";
    ASSERT_EQ(CHK_StartSiteDiagnosis(site.c_str()), 0);
    ASSERT_EQ(CHK_StartSiteDiagnosis(site.c_str()), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return engine.ChecksInFlight() == 0 && engine.RepeatsPending() == 1; }, 10000));
    EXPECT_TRUE(ItemsOf(page, site).empty()) << "an answer taken as the repeat's, and its run gone on";
    EXPECT_EQ(OneKeyFuncs(env_), (std::vector<std::string>{"2", "2"}));
    EXPECT_EQ(engine.FindSeoItem(site, 2)->sig, -1);
}

TEST_F(SiteCheck, StopEndsEveryChainButNotItemsAskedAlone) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    engine.SetCheckRepeatDelay(60000);
    EventRecorder page(engine);
    // Two chains wait for their own repeat of item 2; a third has its first answer on the way.
    env_.Controls().Script(kOneKeyPath, ScriptedReply::Of(200, OneKeyAnswer(2, "0")), 2);
    const std::string first = Host() + "/home/1", second = Host() + "/home/2", alone = Host() + "/home/3";
    ASSERT_EQ(CHK_StartSiteDiagnosis(first.c_str()), 0);
    ASSERT_EQ(CHK_StartSiteDiagnosis(second.c_str()), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.RepeatsPending() == 2; }, 10000));
    ScriptedReply slow = ScriptedReply::Of(200, OneKeyAnswer(2, "9"));
    slow.delayBeforeHeadersMs = 400;
    env_.Controls().Script(kOneKeyPath, slow, 1);
    ASSERT_EQ(CHK_StartSiteDiagnosis("third.cn"), 0);
    // Asked alone: goes on through the stop.
    ScriptedReply slowHome = ScriptedReply::Of(200, "<html><head><title>t</title></head><body>x</body></html>");
    slowHome.delayBeforeHeadersMs = 400;
    env_.Controls().Script("/home/3", slowHome, 1);
    ASSERT_EQ(CHK_CheckSiteItem(alone.c_str(), 11, 5), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.ChecksInFlight() == 2; }, 10000));

    ASSERT_EQ(CHK_StopSiteDiagnosis(), 0);
    ASSERT_EQ(page.Of(MKT_EV_CHECKSTOPPED).size(), 1u);
    EXPECT_EQ(page.Of(MKT_EV_CHECKSTOPPED)[0].module, 5);
    EXPECT_EQ(page.Of(MKT_EV_CHECKSTOPPED)[0].value, 0);
    EXPECT_EQ(engine.RepeatsPending(), 0);
    EXPECT_EQ(engine.ChecksInFlight(), 1);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return !ItemsOf(page, alone).empty(); }, 10000));
    ScopedRuntime::PumpUntil([] { return false; }, 800);
    EXPECT_EQ(ItemsOf(page, alone), std::vector<int>{11});
    EXPECT_TRUE(ItemsOf(page, first).empty());
    EXPECT_TRUE(ItemsOf(page, second).empty());
    EXPECT_TRUE(ItemsOf(page, "third.cn").empty());
    EXPECT_EQ(engine.FindSeoItem(first, 2)->sig, 0);
    EXPECT_EQ(engine.ChecksInFlight(), 0);

    // A new diagnosis after the stop runs whole.
    engine.SetCheckRepeatDelay(50);
    ASSERT_EQ(CHK_StartSiteDiagnosis(first.c_str()), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Scored(page, first); }, 30000));
}

// A page that stops the diagnosis from within an item's event (the engine's lock for a run is
// taken again on the same thread) and records what follows.
class StoppingPage {
public:
    explicit StoppingPage(TMarketMgr& engine) : engine_(engine) {
        engine_.SetEventCallback(&StoppingPage::Callback, reinterpret_cast<LONG_PTR>(this));
    }
    ~StoppingPage() { engine_.SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(this)); }
    // (event, item) in arrival order; item 0 for other events.
    std::vector<std::pair<int, int>> Seen() const {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

private:
    static void CALLBACK Callback(int, int event, MKT_EVENT_VALUE value, LONG_PTR user) {
        auto* self = reinterpret_cast<StoppingPage*>(user);
        const int item = event == MKT_EV_SEOITEM ? reinterpret_cast<const MKT_SEODATA*>(value)->seoid : 0;
        bool stop = false;
        {
            std::lock_guard<std::mutex> guard(self->lock_);
            self->seen_.emplace_back(event, item);
            stop = item == 5 && !self->stopped_;
            if (stop) self->stopped_ = true;
        }
        if (stop) CHK_StopSiteDiagnosis();
    }
    TMarketMgr& engine_;
    mutable std::mutex lock_;
    std::vector<std::pair<int, int>> seen_;
    bool stopped_ = false;
};

TEST_F(SiteCheck, NoItemOfAStoppedRunComesAfterItsStop) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    engine.SetCheckRepeatDelay(0);
    const std::string site = Host() + "/home/1";
    {
        StoppingPage page(engine);
        ASSERT_EQ(CHK_StartSiteDiagnosis(site.c_str()), 0);
        ASSERT_TRUE(ScopedRuntime::PumpUntil(
            [&] {
                for (const auto& [event, item] : page.Seen())
                    if (event == MKT_EV_CHECKSTOPPED) return true;
                return false;
            },
            10000));
        ScopedRuntime::PumpUntil([] { return false; }, 500);
        const auto seen = page.Seen();
        const auto stop = std::find(seen.begin(), seen.end(), std::make_pair(int{MKT_EV_CHECKSTOPPED}, 0));
        ASSERT_NE(stop, seen.end());
        const std::vector<std::pair<int, int>> upToStop(seen.begin(), stop + 1);
        const std::vector<std::pair<int, int>> expected = {{18, 2}, {18, 3}, {18, 5}, {19, 0}};
        EXPECT_EQ(upToStop, expected);
        EXPECT_EQ(stop + 1, seen.end()) << "an item of the stopped run came after its stop";
    }
    // The grade of a run a stop retired is not reported; the grade asked outside a run is.
    EventRecorder page(engine);
    engine.ComputeSiteScore(site, 1);  // the first run's number, retired by the stop above
    engine.ComputeSiteScore(site);
    ASSERT_EQ(page.Of(MKT_EV_SEOITEM).size(), 1u);
    EXPECT_EQ(RecordOf(page.Of(MKT_EV_SEOITEM)[0]).seoid, kSeoScoreItem);
}

TEST_F(SiteCheck, ItemsComeBackFromMktDbAfterAReload) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    env_.Controls().Script(kOneKeyPath, ScriptedReply::Of(200, OneKeyAnswer(1, "77")), 1);
    ASSERT_EQ(CHK_CheckSiteItem("kept.cn", 1, 5), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_SEOITEM));
    const MKT_SEODATA* reported = &RecordOf(page.Of(MKT_EV_SEOITEM)[0]);
    EXPECT_EQ(reported, engine.FindSeoItem("kept.cn", 1).get());

    // chk_seodata is shared by the users of the program: the item comes back from mkt.db.
    for (int user : {8, 7}) {
        engine.TSetInt("userid", user);
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.LoadedUser() == user; }, 10000));
        MKT_SEODATA record{};
        EXPECT_EQ(engine.GetSeoItem(record, "kept.cn", 1), 0);
        EXPECT_EQ(record.intvalue, 77);
        EXPECT_NE(engine.FindSeoItem("kept.cn", 1).get(), reported);
    }
    // The page's record outlives the reload.
    EXPECT_EQ(reported->intvalue, 77);

    tagBRD_SITE news{};
    news.siteid = 41;
    CopyField(news.sitename, "新闻站");
    {
        std::lock_guard<std::mutex> guard(engine.Caches().storeLock);
        engine.Caches().newsSiteCache.push_back(news);
    }
    tagBRD_SITE out{};
    EXPECT_EQ(engine.GetCachedNewsSite(out, 41), 0);
    EXPECT_STREQ(out.sitename, "新闻站");
    EXPECT_EQ(engine.GetCachedNewsSite(out, 42), -1);
    EXPECT_EQ(out.siteid, 0);
}

// The engines are found through the configuration's host names; pages may give two checks one
// number, and neither reads the other's answers.
TEST_F(SiteCheck, TwoInclusionChecksGivenOneNumberKeepTheirOwnCounts) {
    const std::string known = env_.BaseUrl() + "/news/known.html", other = env_.BaseUrl() + "/news/other.html";
    {
        std::lock_guard<std::mutex> guard(env_.Server().StateMutex());
        ASSERT_TRUE(services::product::Exec(env_.Server().State(), "INSERT INTO ps_results(mid, siteid, infoid, url) VALUES(1, 1, 1, ?)",
                                            {known}));
    }
    TMarketMgr engine;
    EventRecorder page(engine);
    ASSERT_EQ(engine.CheckUrlInclusion(known.c_str(), 5, 0), 0);
    ASSERT_EQ(engine.CheckUrlInclusion(other.c_str(), 5, 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_URLINCLUSION, 2));
    tagMKT_INCLUSION counts{};
    EXPECT_EQ(engine.Caches().urlInclusion.Get(counts, known.c_str()), 5);
    EXPECT_EQ(counts.inc_baidu + counts.inc_google + counts.inc_soso + counts.inc_sogou + counts.inc_360, 5);
    EXPECT_EQ(engine.Caches().urlInclusion.Get(counts, other.c_str()), 5);
    EXPECT_EQ(counts.inc_baidu + counts.inc_google + counts.inc_soso + counts.inc_sogou + counts.inc_360, 0);
}

}  // namespace
}  // namespace promodesk
