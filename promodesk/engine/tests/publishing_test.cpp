// The road of one request through the flat interface against the product service and its
// target sites: rights, title check, save, publication in rounds, progress, one completion, the
// result report as the service kept it, and mkt.db afterwards; stop and republish, the payload
// variant, site-list versions and icons, and a session refused in the middle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <list>
#include <set>

#include "outside/services/product_internal.h"
#include "outside/services/product_service.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk {
namespace {

using corekit::testing::ScopedRuntime;
using services::ScriptedReply;
using testing::EngineEnvironment;
using testing::EventRecorder;
using testing::SignedInEngine;

const char kTitle[] = "营销 a&b";

std::unique_ptr<tagPRD_INFO> Product(int mid) {
    auto p = std::make_unique<tagPRD_INFO>();
    std::memset(p.get(), 0, sizeof(*p));
    p->mid = mid;
    p->clsid = 4;
    CopyField(p->title, kTitle);
    CopyField(p->description, "描述");
    CopyField(p->keywords, "k");
    CopyField(p->content, "内容 a&b");
    return p;
}

// The posting interfaces of a target site: stype 0 and stype 1.
std::string SitePath(int id) { return "/site/" + std::to_string(id) + "/post.ashx"; }
std::string AdminPath(int id) { return "/site/" + std::to_string(id) + "/admin.php"; }

// Values of one event, in arrival order.
std::vector<MKT_EVENT_VALUE> Values(const EventRecorder& page, int event) {
    std::vector<MKT_EVENT_VALUE> out;
    for (const auto& e : page.Of(event)) out.push_back(e.value);
    return out;
}

class Publishing : public ::testing::Test {
protected:
    services::Server& Server() { return env_.Server(); }
    int64_t ServiceInt(const char* sql, std::initializer_list<services::product::SqlValue> values) {
        std::lock_guard<std::mutex> g(Server().StateMutex());
        return services::product::ScalarInt(Server().State(), sql, values, -1);
    }
    int ReportsSent() {
        int n = 0;
        for (const auto& e : services::ProductRequestLog(Server()))
            if (e.path == "/post_marketing_result_v6.php") ++n;
        return n;
    }
    // The module's site lists as the engine synchronises them.
    void Sync(TMarketMgr& engine, int module, int lastSite) {
        ASSERT_EQ(MKT_SyncSiteList(module), 0);
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.HasSiteEntry(lastSite) == 1; }, 10000));
    }
    // Saves through the flat interface; the service's mid.
    int Save(EventRecorder& page, int module) {
        const size_t seen = page.Of(MKT_EV_SAVED).size();
        EXPECT_EQ(PRD_SaveProduct(Product(0).get(), module), 0);
        EXPECT_TRUE(page.WaitFor(MKT_EV_SAVED, seen + 1));
        return static_cast<int>(page.Of(MKT_EV_SAVED).back().value);
    }
    int ReportState(TMarketMgr& engine, int mid) {
        for (int state : {0, 1, -1}) {
            std::vector<int> mids;
            engine.Database().LoadUnreportedProducts(mids, state);
            if (std::count(mids.begin(), mids.end(), mid)) return state;
        }
        return -2;
    }

    EngineEnvironment env_;
};

TEST_F(Publishing, OneProductToAHundredSitesThroughTheFlatInterface) {
    // 4 demo sites of level 2 and 96 more; some fail, some answer slowly, some garbage.
    services::AddProductSites(Server(), 0, 2, 1001, 96);
    for (int id : {1001, 1002, 1003}) Server().Controls().Script(SitePath(id), ScriptedReply::Of(500, "down"));
    for (int id : {1010, 1011}) {
        ScriptedReply slow = ScriptedReply::Of(200, "<lmr><value>1</value><id>7</id><url>/a/7.html</url></lmr>");
        slow.delayBeforeHeadersMs = 300;
        Server().Controls().Script(SitePath(id), slow);
    }
    Server().Controls().Script(SitePath(1020), ScriptedReply::Of(200, "<html>garbage"));
    Server().Controls().Script(SitePath(1021), ScriptedReply::Of(200, "<lmr><value>0</value></lmr>"));

    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    Sync(engine, 0, 1096);

    ASSERT_EQ(MKT_RequestPostRights(0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTRIGHTS));
    EXPECT_EQ(page.Of(MKT_EV_POSTRIGHTS)[0].value, 20);
    tagMKT_RIGHTS rights{};
    EXPECT_EQ(MKT_GetPostRights(&rights), 0);
    EXPECT_EQ(rights.maxinday, 20);

    ASSERT_EQ(PRD_CheckTitleRepeat(kTitle, 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_TITLEREPEAT));
    EXPECT_EQ(page.Of(MKT_EV_TITLEREPEAT)[0].value, 1);

    const int mid = Save(page, 0);
    ASSERT_GT(mid, 0);

    // The gate holds the posts until the engine has as many in flight as it may.
    Server().Controls().ResetGate();
    Server().Controls().HoldGate(true);
    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Server().Controls().Gate().inside == kMaxPostsInFlight; }, 10000));
    Server().Controls().HoldGate(false);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return ReportState(engine, mid) == 1; }, 10000));
    ScopedRuntime::Pump();

    EXPECT_EQ(Server().Controls().Gate().most, kMaxPostsInFlight);
    EXPECT_EQ(Values(page, MKT_EV_POSTDONE), std::vector<MKT_EVENT_VALUE>{mid});
    const auto progress = Values(page, MKT_EV_POSTPROGRESS);
    ASSERT_EQ(progress.size(), 100u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 100), 1);
    // Every event of the road, in order: rights, title, save, progress..., done.
    std::vector<int> order;
    const std::set<int> road = {MKT_EV_POSTRIGHTS, MKT_EV_TITLEREPEAT, MKT_EV_SAVED, MKT_EV_POSTPROGRESS, MKT_EV_POSTDONE};
    for (const auto& e : page.Events()) {
        // The score asked with the report may answer before the report, which ends the road.
        if (!road.count(e.event)) continue;
        if (order.empty() || order.back() != e.event) order.push_back(e.event);
        if (e.event == MKT_EV_POSTDONE) break;
    }
    EXPECT_EQ(order, (std::vector<int>{MKT_EV_POSTRIGHTS, MKT_EV_TITLEREPEAT, MKT_EV_SAVED, MKT_EV_POSTPROGRESS,
                                       MKT_EV_POSTDONE}));

    // 100 answers, 95 of them published.
    int total = 0, good = 0;
    EXPECT_EQ(PRD_GetResultStats(&total, &good, mid), 0);
    EXPECT_EQ(total, 100);
    EXPECT_EQ(good, 95);
    auto product = std::make_unique<tagPRD_INFO>();
    ASSERT_EQ(PRD_GetProduct(product.get(), mid), 0);
    EXPECT_EQ(product->suc, 95);
    EXPECT_EQ(product->sucrate, 95);

    // The report as the service kept it: one result per published site (plus its forum
    // results), the counts of the product.
    EXPECT_EQ(ReportsSent(), 1);
    EXPECT_EQ(ServiceInt("SELECT suc FROM ps_products WHERE mid = ?", {int64_t{mid}}), 95);
    EXPECT_EQ(ServiceInt("SELECT sucrate FROM ps_products WHERE mid = ?", {int64_t{mid}}), 95);
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", {int64_t{mid}}), 95);
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND siteid = 1003", {int64_t{mid}}), 0);

    // mkt.db: the product, its 100 results with the refusals' texts, the report acknowledged.
    std::multimap<int, tagMKT_RESULTURL> stored;
    engine.Database().LoadResults(stored);
    ASSERT_EQ(stored.count(mid), 100u);
    std::map<int, std::string> errors;
    for (auto [it, last] = stored.equal_range(mid); it != last; ++it) errors[it->second.siteid] = it->second.error;
    EXPECT_EQ(errors[1001], "网络错误");
    EXPECT_EQ(errors[1020], "服务端异常");
    EXPECT_EQ(errors[1021], "插入数据库失败");
    EXPECT_EQ(errors[111], "");
    std::map<int, tagPRD_INFO> products;
    engine.Database().LoadProducts(products);
    ASSERT_TRUE(products.count(mid));
    EXPECT_EQ(products[mid].suc, 95);

    // The results prepared for the pages: the site's name, the published address.
    std::list<tagMKT_RESULTURL> shown;
    EXPECT_EQ(PRD_GetResults(mid, &shown), 95);
    const auto first = std::find_if(shown.begin(), shown.end(), [](const auto& r) { return r.siteid == 1050; });
    ASSERT_NE(first, shown.end());
    EXPECT_STREQ(first->sitename, "站点1050");
    EXPECT_NE(std::string(first->url).find("/site/1050/infodetail.aspx?userid=7&id="), std::string::npos) << first->url;
    EXPECT_EQ(std::string(first->url).find("sid="), std::string::npos);
}

// A stopped publication reports what the sites took before the stop (the results list it);
// published again, it goes only to the sites that never had it, so no site gets it twice.
TEST_F(Publishing, AStoppedPublicationEndsOnceReportsItsSitesAndARepublicationPostsOnlyTheOthers) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    Sync(engine, 0, 114);
    const int mid = Save(page, 0);

    engine.SetPostLimit(2);
    Server().Controls().ResetGate();
    Server().Controls().HoldGate(true);
    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Server().Controls().Gate().inside == 2; }, 10000));
    ASSERT_EQ(PRD_StopPublish(mid), 0);
    EXPECT_TRUE(page.Of(MKT_EV_POSTDONE).empty());  // the two posts in flight still answer
    Server().Controls().HoldGate(false);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return ReportState(engine, mid) == 1; }, 10000));
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.RequestsInFlight() == 0; }, 10000));
    EXPECT_EQ(Values(page, MKT_EV_POSTDONE), std::vector<MKT_EVENT_VALUE>{MKT_EV_POSTSTOPPED});
    EXPECT_EQ(page.Of(MKT_EV_POSTPROGRESS).size(), 2u);
    EXPECT_EQ(Server().Controls().Gate().passed, 2);
    EXPECT_EQ(ReportsSent(), 1);
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", {int64_t{mid}}), 2);
    MktStepRecord step;
    EXPECT_FALSE(engine.GetModuleStep(0, step));

    // Again: only the two sites that never had it are posted; the four count once each.
    engine.SetPostLimit(kMaxPostsInFlight);
    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE, 2));
    EXPECT_EQ(Values(page, MKT_EV_POSTDONE), (std::vector<MKT_EVENT_VALUE>{MKT_EV_POSTSTOPPED, mid}));
    EXPECT_EQ(Server().Controls().Gate().passed, 4);
    const auto progress = Values(page, MKT_EV_POSTPROGRESS);
    EXPECT_EQ(std::vector<MKT_EVENT_VALUE>(progress.begin() + 2, progress.end()),
              (std::vector<MKT_EVENT_VALUE>{50, 100}));
    int total = 0, good = 0;
    PRD_GetResultStats(&total, &good, mid);
    EXPECT_EQ(total, 4);
    EXPECT_EQ(good, 4);
    auto product = std::make_unique<tagPRD_INFO>();
    ASSERT_EQ(PRD_GetProduct(product.get(), mid), 0);
    EXPECT_EQ(product->suc, 4);
    EXPECT_EQ(product->sucrate, 100);
    EXPECT_EQ(ReportsSent(), 2);
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", {int64_t{mid}}), 4);
}

// A site whose post never answered (the outcome unknown) stands in the results as unknown: the
// engine lists it, a list of the service from before the report keeps it, the report carries it
// and the service lists it back so; no later publication posts to it again.
TEST_F(Publishing, ASiteThatNeverAnsweredStaysListedAsUnknownAndIsNotPostedAgain) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    Sync(engine, 0, 114);
    const int mid = Save(page, 0);
    constexpr int kSilent = 111;
    tagMKT_RESULTURL silent = engine.ParseSiteResult(mid, kSilent, 0, "", false);
    ASSERT_TRUE(MKT_ResultUnknown(silent));
    engine.StoreResult(silent, true);
    const auto unknownOf = [&](int site) {
        std::list<tagMKT_RESULTURL> shown;
        PRD_GetResults(mid, &shown);
        const auto found = std::find_if(shown.begin(), shown.end(), [&](const auto& r) { return r.siteid == site; });
        return found != shown.end() && MKT_ResultUnknown(*found) && !found->url[0] && !found->static_[0];
    };
    const auto listedByTheService = [&] {
        const size_t seen = page.Of(MKT_EV_URLS).size();
        EXPECT_EQ(PRD_RequestResultUrls(mid, -1, 0, 0), 0);
        return ScopedRuntime::PumpUntil([&] {
            const auto urls = page.Of(MKT_EV_URLS);
            return std::any_of(urls.begin() + static_cast<std::ptrdiff_t>(std::min(seen, urls.size())), urls.end(),
                               [](const auto& e) { return !MKT_EvIsFromCache(e.value); });
        }, 10000);
    };
    EXPECT_TRUE(unknownOf(kSilent)) << "the pages are not shown the site";

    // The service has no report of it yet: its list does not drop what only the engine knows.
    ASSERT_TRUE(listedByTheService());
    EXPECT_TRUE(unknownOf(kSilent)) << "a list from before the report dropped the site";

    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return ReportState(engine, mid) == 1; }, 10000));
    int posts = 0;
    for (const auto& e : services::ProductRequestLog(Server()))
        posts += e.path.rfind("/site/" + std::to_string(kSilent) + "/", 0) == 0;
    EXPECT_EQ(posts, 0) << "the site that never answered was posted again";
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND siteid = ? AND infoid = 0",
                         {int64_t{mid}, int64_t{kSilent}}), 1) << "the report did not carry it";
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", {int64_t{mid}}), 3);
    // The engine's copy of another site differs from the service's: the service's list is taken
    // whole, and it says which site is unknown.
    tagMKT_RESULTURL stale{};
    stale.mid = mid;
    stale.siteid = 112;
    stale.infoid = 999999;
    engine.StoreResult(stale, true);
    ASSERT_TRUE(listedByTheService());
    tagMKT_RESULTURL listed{};
    ASSERT_TRUE(engine.GetCachedResult(mid, 112, listed));
    EXPECT_NE(listed.infoid, 999999) << "the service's list was not taken";
    EXPECT_TRUE(unknownOf(kSilent)) << "the service's list did not say it is unknown";
}

TEST_F(Publishing, EmptyAndOversizedPublicationsEndAtOnce) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    // No site list synchronised: no target.
    ASSERT_EQ(PRD_PublishProduct(Product(501).get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    EXPECT_EQ(page.Of(MKT_EV_POSTDONE)[0].value, MKT_EV_POSTNOTARGET);
    // A body the downloader could not carry is refused once, before any site.
    Sync(engine, 0, 114);
    auto big = Product(502);
    std::memset(big->content, 'x', sizeof(big->content) - 1);
    ASSERT_EQ(PRD_PublishProduct(big.get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE, 2));
    EXPECT_EQ(page.Of(MKT_EV_POSTDONE)[1].value, MKT_EV_POSTTOOLONG);
    EXPECT_EQ(Server().Controls().Hits(SitePath(112)), 0);
    EXPECT_EQ(ReportState(engine, 501), -1);
    EXPECT_EQ(ReportState(engine, 502), -1);
    EXPECT_EQ(PRD_PublishProduct(nullptr, 0), -1);
}

TEST_F(Publishing, ThePayloadVariantPostsItsQuotasAndReplacesAFailedSite) {
    services::AddProductSites(Server(), 0, 0, 301, 5);  // level 0: 101, 102, 301..305
    services::SetProductSetting(Server(), "srctype", "2+3");
    Server().Controls().Script(SitePath(102), ScriptedReply::Of(200, "<lmr><value>-2</value></lmr>"));
    SignedInEngine signedIn(env_, 1);
    auto& engine = dynamic_cast<TMarketMgrPayload&>(signedIn.Engine());
    EventRecorder page(engine);

    ASSERT_EQ(MKT_RequestPostRights(0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTRIGHTS));
    EXPECT_EQ(engine.GetSiteQuota(0, 2), 2);
    EXPECT_EQ(engine.GetSiteQuota(0, 0), 3);
    const int mid = Save(page, 0);  // after the payload
    ASSERT_GT(mid, 0);
    EXPECT_EQ(engine.PoolSize(0, 0), 7);
    EXPECT_EQ(engine.PoolSize(0, 2), 4);

    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return ReportState(engine, mid) == 1; }, 10000));
    EXPECT_EQ(Values(page, MKT_EV_POSTDONE), std::vector<MKT_EVENT_VALUE>{mid});
    std::set<int> posted;
    for (int id : {101, 102, 301, 302, 303, 111, 112, 113})
        if (Server().Controls().Hits(SitePath(id)) + Server().Controls().Hits(AdminPath(id))) posted.insert(id);
    // Three of level 0, two of level 2, and the next of 102's pool in its place.
    EXPECT_EQ(posted, (std::set<int>{101, 102, 301, 302, 111, 112}));
    EXPECT_EQ(Values(page, MKT_EV_POSTPROGRESS).back(), 100);
    EXPECT_EQ(page.Of(MKT_EV_POSTPROGRESS).size(), 6u);
    EXPECT_EQ(engine.PoolSize(0, 0), 3);
    EXPECT_EQ(engine.PoolSize(0, 2), 2);
    int total = 0, good = 0;
    PRD_GetResultStats(&total, &good, mid);
    EXPECT_EQ(total, 6);
    EXPECT_EQ(good, 5);
}

TEST_F(Publishing, APayloadLostWithTheSessionIsAskedAgainAfterTheNextSignIn) {
    SignedInEngine signedIn(env_, 1);
    auto& engine = dynamic_cast<TMarketMgrPayload&>(signedIn.Engine());
    EventRecorder page(engine);
    const int mid = Save(page, 0);
    ASSERT_GT(mid, 0);
    // The payload of the next save fails (with its retries): -2, the product stays at step 3.
    Server().Controls().Script("/request_marketing_payload.php", ScriptedReply::Of(500, "busy"));
    ASSERT_EQ(PRD_SaveProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_SAVED, 2));
    EXPECT_EQ(page.Of(MKT_EV_SAVED)[1].value, MKT_EV_DOWNLOADFAILED);
    Server().Controls().Clear("/request_marketing_payload.php");
    MktStepRecord step;
    ASSERT_TRUE(engine.GetModuleStep(0, step));
    EXPECT_EQ(step.step, 3);
    EXPECT_EQ(step.id, mid);
    signedIn.SignInAgain();
    ASSERT_TRUE(page.WaitFor(MKT_EV_SAVED, 3));
    EXPECT_EQ(page.Of(MKT_EV_SAVED)[2].value, mid);
    EXPECT_EQ(engine.PoolSize(0, 2), 4);
}

TEST_F(Publishing, SiteListsFollowTheirVersionAndKeepTheirIcons) {
    veneer::testing::ScopedGdiplus pictures;  // as the plug-in's start-up has it
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    engine.SetIconDelays(1, 1);
    // Icons are fetched lowest site first: no icon (asked twice: one retry), not a picture,
    // then pictures.
    Server().Controls().Script("/favicon.ico", ScriptedReply::Of(404, "Not Found"), 2);
    Server().Controls().Script("/favicon.ico", ScriptedReply::Of(200, "not an icon"), 1);
    Sync(engine, 0, 122);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Server().Controls().Hits("/favicon.ico") == 9; }, 10000));
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.RequestsInFlight() == 0; }, 10000));
    // Which site got which answer depends on the order the lists came in; the counts do not.
    int none = 0, icons = 0;
    for (int id : {101, 102, 111, 112, 113, 114, 121, 122}) {
        tagMKT_SITEINFO site{};
        ASSERT_EQ(engine.GetSiteEntry(&site, id), 0);
        if (std::strcmp(site.icon, "-1") == 0) ++none;
        if (std::filesystem::exists(site.icon)) ++icons;
        EXPECT_TRUE(std::strcmp(site.icon, "-1") == 0 || std::filesystem::exists(site.icon)) << id << " " << site.icon;
    }
    EXPECT_EQ(none, 2);
    EXPECT_EQ(icons, 6);
    EXPECT_EQ(engine.GetSiteDate(0, 2), 1);
    // Module 0's copy for the pages is its level 0.
    std::vector<tagMKT_SITEINFO> copy;
    EXPECT_EQ(engine.GetSiteList(copy, 0), 2);

    // The same version: nothing asked again, no icon fetched again.
    const int lists = Server().Controls().Hits("/request_marketing_site.php");
    ASSERT_EQ(MKT_SyncSiteList(0), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return Server().Controls().Hits("/request_marketing_date.php") == 6 && engine.RequestsInFlight() == 0; },
        10000));
    EXPECT_EQ(Server().Controls().Hits("/request_marketing_site.php"), lists);
    EXPECT_EQ(Server().Controls().Hits("/favicon.ico"), 9);

    // A new version brings a new site; an answer without sites keeps the list.
    services::AddProductSites(Server(), 0, 2, 150, 1);
    services::SetProductSetting(Server(), "version", "2");
    Sync(engine, 0, 150);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return engine.GetSiteDate(0, 2) == 2; }, 10000));
    services::SetProductSetting(Server(), "version", "3");
    Server().Controls().Script("/request_marketing_site.php", ScriptedReply::Of(200, "<lmr/>"));
    ASSERT_EQ(MKT_SyncSiteList(0), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return Server().Controls().Hits("/request_marketing_site.php") == lists + 6 && engine.RequestsInFlight() == 0; },
        10000));
    EXPECT_EQ(engine.HasSiteEntry(150), 1);
    EXPECT_EQ(engine.GetSiteDate(0, 2), 2);
    std::vector<tagMKT_SITEINFO> stored;
    engine.Database().LoadSiteList(stored);
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const auto& s) { return s.level == 2; }), 5);
}

TEST_F(Publishing, ASessionRefusedInTheMiddle) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    Sync(engine, 0, 114);
    const int mid = Save(page, 0);

    // The sites refuse the session once it has ended: every answer is a refusal, the
    // publication still ends once and nothing is reported.
    engine.SetPostLimit(1);
    Server().Controls().ResetGate();
    Server().Controls().HoldGate(true);
    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Server().Controls().Gate().inside == 1; }, 10000));
    signedIn.SignOut();
    Server().Controls().HoldGate(false);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    EXPECT_EQ(Values(page, MKT_EV_POSTDONE), std::vector<MKT_EVENT_VALUE>{mid});
    std::multimap<int, tagMKT_RESULTURL> stored;
    engine.Database().LoadResults(stored);
    ASSERT_EQ(stored.count(mid), 4u);
    for (auto [it, last] = stored.equal_range(mid); it != last; ++it) EXPECT_STREQ(it->second.error, "用户验证失败");
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return ReportState(engine, mid) == -1; }, 10000));
    // The score asked with the end of the publication is refused too (and told).
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return Server().Controls().Hits("/score_calculate.php") == 1 && engine.RequestsInFlight() == 0; }, 10000));
    EXPECT_EQ(ReportsSent(), 0);

    // A micro-blog post refused for its session keeps its step and goes again after a sign-in.
    auto post = std::make_unique<tagMB_INFO>();
    std::memset(post.get(), 0, sizeof(*post));
    post->mbid = 4242;
    CopyField(post->content, "微博 a&b");
    ASSERT_EQ(MB_PublishWeibo(post.get()), 0);
    // Its -1 is not told again: the score asked with the report already said the session
    // was refused, and a refusal goes to the pages once until the next sign-in.
    ASSERT_TRUE(ScopedRuntime::PumpUntil(
        [&] { return Server().Controls().Hits("/post_marketing_wb.php") == 1 && engine.RequestsInFlight() == 0; }, 10000));
    EXPECT_EQ(page.Of(MKT_EV_POSTDONE).size(), 1u);
    MktStepRecord step;
    ASSERT_TRUE(engine.GetModuleStep(2, step));
    EXPECT_EQ(step.step, 4);
    signedIn.SignInAgain();
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE, 2));
    EXPECT_EQ(page.Of(MKT_EV_POSTDONE)[1].value, 1);
    EXPECT_FALSE(engine.GetModuleStep(2, step));
}

TEST_F(Publishing, APublishedAddressIsCheckedWithTheFiveEngines) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    for (int kind = MKT_REQ_BAIDU; kind <= MKT_REQ_360; ++kind) engine.SetSearchEngineBase(kind, env_.BaseUrl());
    EventRecorder page(engine);
    Sync(engine, 0, 114);
    const int mid = Save(page, 0);
    ASSERT_EQ(PRD_PublishProduct(Product(mid).get(), 0), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    std::list<tagMKT_RESULTURL> results;
    ASSERT_EQ(PRD_GetResults(mid, &results), 4);
    std::multimap<int, tagMKT_RESULTURL> stored;
    engine.Database().LoadResults(stored);
    const std::string published = stored.find(mid)->second.static_;
    ASSERT_NE(published.find("/a/"), std::string::npos);

    const std::string unknown = env_.BaseUrl() + "/site/111/a/99999.html?x=1&y";
    // Sogou shows its captcha once: its count stays, 360 is still asked.
    Server().Controls().Script("/web", ScriptedReply::Of(200, "<html><head><title>请您输入验证码</title></head></html>"), 1);
    struct Case {
        std::string url;
        int check;
        tagMKT_INCLUSION counts;
    } cases[] = {
        {published, 7, {1, 1, 1, 0, 1, 7}},
        {unknown, 8, {0, 0, 0, 0, 0, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const size_t seen = page.Of(MKT_EV_URLINCLUSION).size();
        ASSERT_EQ(CHK_CheckUrlInclusion(c.url.c_str(), c.check, 0), 0);
        ASSERT_TRUE(page.WaitFor(MKT_EV_URLINCLUSION, seen + 1));
        EXPECT_EQ(page.Of(MKT_EV_URLINCLUSION).back().value, c.check);
        tagMKT_INCLUSION got{};
        EXPECT_EQ(CHK_GetUrlInclusion(&got, c.url.c_str()), c.check);
        EXPECT_EQ(std::memcmp(&got, &c.counts, sizeof(got)), 0)
            << got.inc_baidu << got.inc_google << got.inc_soso << got.inc_sogou << got.inc_360;
    }
    std::map<std::string, tagMKT_INCLUSION> rows;
    engine.Database().LoadInclusion(rows);
    ASSERT_EQ(rows.count(published), 1u);
    EXPECT_EQ(rows[published].inc_360, 1);
    EXPECT_EQ(rows.count(unknown), 0u);  // nothing found, nothing written
}

TEST_F(Publishing, AReleaseIsKeptUnderTheServicesNumber) {
    SignedInEngine signedIn(env_, 3);
    TMarketMgr& engine = signedIn.Engine();
    EventRecorder page(engine);
    auto release = std::make_unique<tagBRD_INFO>();
    std::memset(release.get(), 0, sizeof(*release));
    release->func = 2;
    CopyField(release->title, "新闻 <a&b>");
    CopyField(release->abstract, "摘要");
    CopyField(release->content, "<p>it's & more</p>");
    const std::list<int> sources{5001, 5002};
    ASSERT_EQ(BRD_PublishNews(release.get(), &sources), 0);
    ASSERT_TRUE(page.WaitFor(MKT_EV_POSTDONE));
    const MKT_EVENT_VALUE bid = page.Of(MKT_EV_POSTDONE)[0].value;
    ASSERT_GT(bid, 0);
    ASSERT_LT(bid, 1000000);  // the service's number, not the provisional time stamp
    auto kept = std::make_unique<tagBRD_INFO>();
    ASSERT_EQ(BRD_GetNews(kept.get(), static_cast<int>(bid)), 0);
    EXPECT_STREQ(kept->title, "新闻 <a&b>");
    std::map<int, tagBRD_INFO> stored;
    engine.Database().LoadNews(stored);
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored.count(static_cast<int>(bid)));
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_brand_results WHERE bid = ?", {int64_t{bid}}), 2);
    EXPECT_EQ(ServiceInt("SELECT COUNT(*) FROM ps_brands WHERE bid = ? AND title = ?", {int64_t{bid}, std::string(reinterpret_cast<const char*>(u8"新闻 a&b"))}),
              1);
    MktStepRecord step;
    EXPECT_FALSE(engine.GetModuleStep(3, step));
}

TEST_F(Publishing, TheEngineGoesWhilePostsAreInFlight) {
    SignedInEngine signedIn(env_, 3);
    auto page = std::make_unique<EventRecorder>(signedIn.Engine());
    Sync(signedIn.Engine(), 0, 114);
    signedIn.Engine().SetPostLimit(2);
    Server().Controls().ResetGate();
    Server().Controls().HoldGate(true);
    ASSERT_EQ(PRD_PublishProduct(Product(77).get(), 0), 0);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Server().Controls().Gate().inside == 2; }, 10000));
    page.reset();
    // The publication's thread and the worker end with the engine; the answers find nobody.
    EXPECT_EQ(signedIn.Holder().ReleaseManager(), 0);
    EXPECT_EQ(MKT_SyncSiteList(0), -1);
    Server().Controls().HoldGate(false);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Server().Controls().Gate().inside == 0; }, 10000));
    ScopedRuntime::Pump();
}

TEST(FlatInterface, WithoutAnEngineEveryFunctionRefuses) {
    tagMKT_RIGHTS rights{};
    std::list<tagPRD_INFO> products;
    char word[16] = {};
    EXPECT_EQ(TMarketMgrHolder::Current(), nullptr);
    const int results[] = {
        MKT_SyncSiteList(0),         MKT_RequestPostRights(0),   MKT_GetPostRights(&rights),
        MKT_ReloadSensitiveWords(),  PRD_SaveProduct(nullptr, 0), PRD_StopPublish(1),
        PRD_GetResultList(&products), PRD_CheckTitleRepeat("t", 0), BSM_RequestPlatformClasses(),
        BRD_SyncSiteIcons(),         MB_RequestWeiboList(0, 10),  CHK_RequestLoginScore(5),
    };
    for (int r : results) EXPECT_EQ(r, -1);
    EXPECT_EQ(MKT_FindSensitiveWord("text", word, sizeof(word)), 0);
    // With a holder but no engine too.
    TMarketMgrHolder holder;
    EXPECT_EQ(TMarketMgrHolder::Current(), &holder);
    EXPECT_EQ(PRD_GetProduct(nullptr, 1), -1);
    EXPECT_EQ(MB_PublishWeibo(nullptr), -1);
}

}  // namespace
}  // namespace promodesk
