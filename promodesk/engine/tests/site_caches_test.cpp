// The site list without the network: the seed file, merges per (module, level), version
// answers and their commit, results prepared for display and the site-post answer's address.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/testing/temp_folder.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

using testing::EngineEnvironment;
using testing::EventRecorder;

// An engine whose reply operations the test calls directly.
class SiteEngine : public TMarketMgr {
public:
    ~SiteEngine() override { StopWorker(); }
    using TMarketMgr::OnSiteDateComplete;
    using TMarketMgr::OnSiteListComplete;
};

tagMKT_SITEINFO Site(int id, int module, int level, const char* name, int stype = 0) {
    tagMKT_SITEINFO s{};
    s.siteid = id;
    s.module = module;
    s.level = level;
    s.stype = stype;
    CopyField(s.sitename, name);
    CopyField(s.siteurl, "http://s" + std::to_string(id) + ".cn");
    CopyField(s.viewintf, "http://s" + std::to_string(id) + ".cn/View/Index.php");
    return s;
}

class SiteCaches : public ::testing::Test {
protected:
    SiteCaches() { engine_.Database().Open(3, (folder_.Path() + "/mkt.db").c_str()); }
    int StoredRows() {
        std::vector<tagMKT_SITEINFO> rows;
        return engine_.Database().LoadSiteList(rows);
    }
    EngineEnvironment env_;
    platform::testing::ScopedTempFolder folder_;
    SiteEngine engine_;
};

TEST_F(SiteCaches, TheSeedFileTakesTheFirstRowOfAnIdAndAddsTheScheme) {
    const std::string path = folder_.Path() + "/sources.xml";
    std::ofstream(path) << "<root><row><id>3</id><name>甲</name><source>a.cn/x</source></row>"
                           "<row><id>1</id><name>乙</name><source>HTTP://B.cn</source></row>"
                           "<row><id>3</id><name>丙</name><source>c.cn</source></row></root>";
    engine_.LoadSourceSites(path.c_str());
    std::vector<tagMKT_SITEINFO> sites;
    ASSERT_EQ(engine_.GetSiteList(sites, 0), 2);
    EXPECT_EQ(sites[0].siteid, 1);
    EXPECT_STREQ(sites[0].siteurl, "HTTP://B.cn");
    EXPECT_STREQ(sites[1].sitename, "甲");
    EXPECT_STREQ(sites[1].siteurl, "http://a.cn/x");
    // A broken file leaves the list as it was.
    std::ofstream(path) << "<root><row>";
    engine_.LoadSourceSites(path.c_str());
    EXPECT_EQ(engine_.GetSiteList(sites, 0), 2);
}

TEST_F(SiteCaches, MergesKeepEachListApartAndUnchangedEntriesAsTheyWere) {
    // Site 5 is in module 0's level-0 and level-2 lists at once.
    engine_.MergeSiteList({Site(5, 0, 0, "甲"), Site(6, 0, 0, "乙")}, 0, 0);
    engine_.MergeSiteList({Site(5, 0, 2, "甲")}, 0, 2);
    auto withIcon = Site(6, 0, 0, "乙");
    CopyField(withIcon.icon, "/icons/6.ico");
    engine_.StoreSite(withIcon, true);
    EXPECT_EQ(StoredRows(), 3);

    // Only stype changed: kept with its icon; a renamed site is stored again without it.
    auto stype = Site(6, 0, 0, "乙", 1);
    engine_.MergeSiteList({Site(5, 0, 0, "甲改"), stype}, 0, 0);
    tagMKT_SITEINFO out{};
    std::vector<tagMKT_SITEINFO> level0;
    ASSERT_EQ(engine_.GetSiteList(level0, 0), 2);
    EXPECT_STREQ(level0[0].sitename, "甲改");
    EXPECT_STREQ(level0[1].icon, "/icons/6.ico");
    EXPECT_EQ(level0[1].stype, 0);

    // Dropping site 5 from level 0 keeps it in level 2, so it is still a target.
    engine_.MergeSiteList({stype}, 0, 0);
    EXPECT_EQ(engine_.HasSiteEntry(5), 1);
    ASSERT_EQ(engine_.GetSiteEntry(&out, 5), 0);
    EXPECT_EQ(out.level, 2);
    EXPECT_EQ(StoredRows(), 2);
    EXPECT_EQ(engine_.GetSiteEntry(&out, 77), -1);
    EXPECT_EQ(out.siteid, 0);
}

TEST_F(SiteCaches, VersionAnswersQueueListsAndTheCommitTakesTheNewest) {
    EventRecorder page(engine_);
    struct Case {
        const char* answer;
        int ok;
        bool queued;
    } cases[] = {
        {"5", 1, true},  {"404 Not Found", 1, false}, {"", 1, false}, {"7", 0, false},
        {"abc", 1, true},  // not a number reads as version 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        engine_.OnSiteDateComplete({4, 0, -1, 2}, c.ok, c.answer);
    }
    EXPECT_EQ(engine_.CommitSiteDate(0, 2), 0);  // the newest pending of (0, 2)
    EXPECT_EQ(engine_.GetSiteDate(0, 2), 0);
    EXPECT_EQ(engine_.CommitSiteDate(1, 2), -1);
    std::vector<tagMKT_SITEDATE> dates;
    engine_.Database().LoadSiteDates(dates);
    ASSERT_EQ(dates.size(), 1u);
    EXPECT_EQ(dates[0].date, 0);
    // The known version sends nothing; -1 is the refused session, told once.
    engine_.OnSiteDateComplete({4, 0, -1, 2}, 1, "0");
    engine_.OnSiteDateComplete({4, 0, -1, 2}, 1, "-1");
    EXPECT_EQ(page.Of(MKT_EV_SESSION).size(), 1u);
}

TEST_F(SiteCaches, SiteListAnswersWithoutSitesKeepTheList) {
    EventRecorder page(engine_);
    engine_.OnSiteDateComplete({4, 1, -1, 2}, 1, "4");
    engine_.OnSiteListComplete({5, 1, -1, 2}, 1,
                               "<lmr><site id=\"8\" name=\"a\" url=\"x.cn//\" viewintf=\"v\" stype=\"1\"/></lmr>");
    tagMKT_SITEINFO out{};
    ASSERT_EQ(engine_.GetSiteEntry(&out, 8), 0);
    EXPECT_STREQ(out.siteurl, "http://x.cn");
    EXPECT_EQ(engine_.GetSiteDate(1, 2), 4);
    engine_.OnSiteDateComplete({4, 1, -1, 2}, 1, "5");
    for (const char* answer : {"<lmr/>", "<html><body>error</body></html>", "-1", "garbage"})
        engine_.OnSiteListComplete({5, 1, -1, 2}, 1, answer);
    EXPECT_EQ(engine_.HasSiteEntry(8), 1);
    EXPECT_EQ(engine_.GetSiteDate(1, 2), 4);
    EXPECT_EQ(page.Of(MKT_EV_SESSION).size(), 1u);
}

TEST_F(SiteCaches, ResultsOfASiteAnswerAndForDisplay) {
    engine_.StoreSite(Site(11, 0, 2, "甲", 0), false);
    engine_.StoreSite(Site(12, 1, 2, "乙", 1), false);
    engine_.StoreSite(Site(13, 0, 3, "论坛"), false);
    const auto posted = engine_.ParseSiteResult(40, 11, 1, "<lmr><value>1</value><id>88</id><url>//a/1.html</url></lmr>");
    EXPECT_EQ(posted.infoid, 88);
    EXPECT_STREQ(posted.static_, "http://s11.cn/view/a/1.html");
    EXPECT_STREQ(engine_.ParseSiteResult(40, 11, 0, "").error, "网络错误");

    struct Case {
        int siteid, infoid, module;
        const char* url;     // the view address
        const char* static_; // after display
    } cases[] = {
        // A search result of a product not yet reviewed: the site's detail page, no address kept.
        {11, 88, 0, "http://s11.cn/view/infodetail.aspx?userid=3&id=88", ""},
        // Trade (module 1): the published address is the view address, kept encoded.
        {12, 89, 1, "http://x/a.html", "http%3A%2F%2Fx%2Fa%2Ehtml"},
        // A forum site (level 3): its published address.
        {13, -1, 0, "http://x/a.html", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.siteid);
        engine_.SetProductModule(50 + c.siteid, c.module, 0);
        tagMKT_RESULTURL r{};
        r.mid = 50 + c.siteid;
        r.siteid = c.siteid;
        r.infoid = c.infoid;
        CopyField(r.static_, "http://x/a.html");
        engine_.CompleteResult(r);
        EXPECT_STREQ(r.url, c.url);
        EXPECT_STREQ(r.static_, c.static_);
        EXPECT_EQ(std::string(r.url).find("sid="), std::string::npos);
    }
    tagMKT_RESULTURL admin{};
    admin.mid = 5;
    admin.siteid = 12;
    admin.infoid = 9;
    engine_.SetProductModule(5, 0, 0);
    engine_.CompleteResult(admin);
    EXPECT_STREQ(admin.url, "http://s12.cn/View/Index.php?code=v&mid=5&id=9");
    EXPECT_STREQ(admin.sitename, "乙");
}

}  // namespace
}  // namespace promodesk
