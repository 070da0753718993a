/*
 * Drives a TMktDB against a real database file in a temporary program folder. The fixture opens it
 * for user 1001, and each test saves rows, loads them into containers and compares the two. Saves
 * answer 0 on success and loads answer a row count, so a test can tell a replaced row from an
 * added one. Some tests open the same file through a second, raw CppSQLite3DB connection, either
 * to see the stored form or to prepare tables and rows that the writers must cope with.
 */
#include "promodesk/engine/mkt_db.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/testing/temp_folder.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

// Texts that broke statements with inlined values: quotes, a stacked statement, GBK bytes whose
// second byte is a quote or backslash in other encodings, and text longer than the old buffers.
const char* const kHostileTexts[] = {
    "it's",
    "x'); DROP TABLE site_info; --",
    "营销引擎 \"双引号\" 反斜杠\\",
    "a%s%d%n",
};

class MktDbTest : public ::testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test runs on a database that did
    // not open. The user id ends up in table names such as prd_info_1001, which several tests
    // spell out.
    void SetUp() override { ASSERT_EQ(db_.Open(1001), 0) << db_.LastError(); }
    // Fills content and read with values that must not come back: after a save and a load, content
    // is empty and read is -1. A test that compared the whole struct would therefore fail.
    static std::unique_ptr<tagPRD_INFO> Product(int mid, const char* title) {
        auto p = std::make_unique<tagPRD_INFO>();
        // Works only while tagPRD_INFO is plain data; a member such as std::string would be
        // overwritten by the memset.
        std::memset(p.get(), 0, sizeof(*p));
        p->mid = mid;
        CopyField(p->title, title);
        CopyField(p->keywords, "关键词,it's");
        CopyField(p->content, "<p>body that is never stored</p>");
        CopyField(p->pic, "<pic url=\"http://p/1.jpg\" desc=\"it's\"/>");
        CopyField(p->remarks, "审核'通过");
        p->time = 1700000000;
        p->suc = 3;
        p->sucrate = 60;
        p->status = 2;
        p->read = 1;
        return p;
    }
    // Declared before db_, so the folder is set up first and, since members are destroyed in
    // reverse order, is still there when db_ goes.
    platform::testing::ScopedProgramFolder folder_;
    TMktDB db_;
};

// Loading from a table that nobody has written to yet must give 0 rows, not a negative error code.
TEST_F(MktDbTest, FreshFileIsCreatedAndUnwrittenTablesReadEmpty) {
    EXPECT_TRUE(std::filesystem::exists(folder_.Path() + "/users/database/mkt.db"));
    std::map<int, tagMKT_SITEINFO> sites;
    std::multimap<int, tagMKT_RESULTURL> results;
    std::map<int, tagPRD_INFO> products;
    EXPECT_EQ(db_.LoadSites(sites), 0);
    EXPECT_EQ(db_.LoadResults(results), 0);
    EXPECT_EQ(db_.LoadProducts(products), 0);
}

TEST_F(MktDbTest, ProductRoundTripWithQuotesAndGbkText) {
    // Every round saves under mid 7, so the count of 1 after each load also shows that SaveProduct
    // replaces the earlier row.
    for (const char* text : kHostileTexts) {
        auto product = Product(7, text);
        ASSERT_EQ(db_.SaveProduct(*product), 0) << db_.LastError();
        std::map<int, tagPRD_INFO> loaded;
        ASSERT_EQ(db_.LoadProducts(loaded), 1);
        const tagPRD_INFO& back = loaded.at(7);
        EXPECT_STREQ(back.title, text);
        EXPECT_STREQ(back.keywords, "关键词,it's");
        EXPECT_STREQ(back.remarks, "审核'通过");
        EXPECT_STREQ(back.pic, product->pic);
        EXPECT_STREQ(back.content, "");  // the body lives only at the service
        EXPECT_EQ(back.read, -1);        // no read row yet
        EXPECT_EQ(back.sucrate, 60);
    }
    // The second call must replace the first: 0 is then a stored flag, distinct from the -1 that a
    // product without a read row gets.
    ASSERT_EQ(db_.SaveReadFlag(7, 1), 0);
    ASSERT_EQ(db_.SaveReadFlag(7, 0), 0);
    std::map<int, tagPRD_INFO> loaded;
    db_.LoadProducts(loaded);
    EXPECT_EQ(loaded.at(7).read, 0);
    // The stored form keeps the file's escaping of quotes in product texts.
    CppSQLite3DB raw;
    raw.open(db_.Path().c_str());
    // The same keywords came back from LoadProducts with a plain apostrophe, so loading undoes
    // this escaping. A change on one side only would break texts in existing files.
    EXPECT_STREQ(raw.getTable("SELECT keywords FROM prd_info_1001;").fieldValue(0), "关键词,it&apos;s");
}

TEST_F(MktDbTest, OutsideTextsOfEveryTableAreStoredAsGiven) {
    for (const char* text : kHostileTexts) {
        tagMKT_SITEINFO site{};
        site.siteid = 5;
        site.level = 2;
        CopyField(site.sitename, text);
        CopyField(site.siteurl, text);
        CopyField(site.viewintf, text);
        ASSERT_EQ(db_.SaveSites({site}, {}), 0) << db_.LastError();
        std::map<int, tagMKT_SITEINFO> sites;
        ASSERT_EQ(db_.LoadSites(sites), 1);
        EXPECT_STREQ(sites.at(5).sitename, text);

        tagMKT_RESULTURL result{};
        result.mid = 7;
        result.siteid = 5;
        result.infoid = 88;
        CopyField(result.url, text);
        CopyField(result.error, text);
        // Each test that expects results back writes the report state of the product first. Of the
        // tables listed further down, prd_record has a userid column and prd_results shows none.
        ASSERT_EQ(db_.SaveReportState(7, 0), 0);
        ASSERT_EQ(db_.SaveResult(result), 0) << db_.LastError();
        std::multimap<int, tagMKT_RESULTURL> results;
        ASSERT_EQ(db_.LoadResults(results), 1);
        EXPECT_STREQ(results.begin()->second.url, text);

        tagMKT_SEODATA item{};
        // The text is part of the key here (site with seoid), so rows pile up instead of being
        // replaced: four texts leave four rows, which the count after the loop checks.
        CopyField(item.site, text);
        item.seoid = 14;
        CopyField(item.charvalue, text);
        ASSERT_EQ(db_.SaveSeoData(item), 0) << db_.LastError();
        tagMB_PLATFORM platform{};
        platform.plfid = 3;
        CopyField(platform.name, text);
        ASSERT_EQ(db_.SaveWeiboPlatforms({platform}), 0);
        std::vector<tagMB_PLATFORM> platforms;
        ASSERT_EQ(db_.LoadWeiboPlatforms(platforms), 1);
        EXPECT_STREQ(platforms[0].name, text);
    }
    std::multimap<std::string, tagMKT_SEODATA> seo;
    EXPECT_EQ(db_.LoadSeoData(seo), static_cast<int>(std::size(kHostileTexts)));
    CppSQLite3DB raw;
    raw.open(db_.Path().c_str());
    // The second text would have dropped this table had any part of it been run as SQL.
    EXPECT_TRUE(raw.tableExists("site_info"));
}

TEST_F(MktDbTest, TextsLongerThanTheOldStatementBuffersAreStored) {
    auto post = std::make_unique<tagMB_INFO>();
    std::memset(post.get(), 0, sizeof(*post));
    post->mbid = 9;
    // Fills all but the last byte, which stays 0 from the memset and ends the string. An equal
    // strlen after loading proves that nothing was cut off.
    std::memset(post->content, 'w', sizeof(post->content) - 1);
    ASSERT_EQ(db_.SaveWeibo(*post), 0) << db_.LastError();
    std::map<int, tagMB_INFO> posts;
    ASSERT_EQ(db_.LoadWeibos(posts), 1);
    EXPECT_EQ(std::strlen(posts.at(9).content), sizeof(post->content) - 1);
}

TEST_F(MktDbTest, PerUserDataStaysApart) {
    ASSERT_EQ(db_.SaveProduct(*Product(1, "user one")), 0);
    ASSERT_EQ(db_.SaveReportState(1, 0), 0);
    tagMKT_RESULTURL result{};
    result.mid = 1;
    result.siteid = 2;
    ASSERT_EQ(db_.SaveResult(result), 0);

    // Open may be called again without Close; it switches the same object to another user, whose
    // product table has its own name.
    ASSERT_EQ(db_.Open(2002), 0);
    std::map<int, tagPRD_INFO> products;
    std::vector<int> unreported;
    std::multimap<int, tagMKT_RESULTURL> results;
    std::map<int, int> remarks;
    EXPECT_EQ(db_.LoadProducts(products), 0);
    EXPECT_EQ(db_.LoadUnreportedProducts(unreported, 0), 0);
    EXPECT_EQ(db_.LoadResults(results), 0);
    EXPECT_EQ(db_.LoadRecordRemarks(remarks), 0);

    ASSERT_EQ(db_.Open(1001), 0);
    // The vector and the maps can be reused without clearing, because the loads for user 2002
    // added nothing to them.
    EXPECT_EQ(db_.LoadUnreportedProducts(unreported, 0), 1);
    EXPECT_EQ(db_.LoadResults(results), 1);
    EXPECT_EQ(db_.LoadRecordRemarks(remarks), 1);
    EXPECT_EQ(remarks.at(1), -1);  // NULL remarks

    // Opening succeeds even for an id that is not positive, and SaveProduct then hands the id
    // back: 0 for 0, -4 for -4. The first looks the same to a caller as a successful save.
    ASSERT_EQ(db_.Open(0), 0);
    EXPECT_EQ(db_.SaveProduct(*Product(3, "nobody")), 0);
    ASSERT_EQ(db_.Open(-4), 0);
    EXPECT_EQ(db_.SaveProduct(*Product(3, "nobody")), -4);
}

// Every key a writer deletes, counts or updates rows by is found through an index, also in a
// file whose tables were made before the indexes existed: without one each stored answer reads
// the whole table. The file here has the tables (with their keys' columns) and no index.
TEST_F(MktDbTest, WritersFindTheirRowsThroughAnIndexAlsoInOlderFiles) {
    // One table to create and the condition its rows are looked up by. The test expects the index
    // to be called after the table, with _key added.
    struct Lookup {
        const char* table;
        const char* columns;
        const char* where;
    };
    // A new table with a keyed writer needs an entry here to be covered. In the wb_cls condition
    // only mpid=1 can be sought in an index, since mcid<>0 is no equality.
    const Lookup lookups[] = {
        {"site_date", "(module integer, level integer, date text)", "module=1 AND level=2"},
        {"site_info", "(siteid integer, module integer, level integer)", "siteid=1 AND module=0 AND level=0"},
        {"prd_info_1001", "(mid integer, title text)", "mid=1"},
        {"prd_read_1001", "(mid integer, read integer)", "mid=1"},
        {"prd_results", "(resid integer, mid integer, siteid integer, infoid integer)", "mid=1 AND siteid=2"},
        {"prd_record", "(mid integer, userid integer, report integer)", "mid=1 AND userid=2"},
        {"wb_info_1001", "(mbid integer, content text)", "mbid=1"},
        {"brd_info_1001", "(bid integer, title text)", "bid=1"},
        {"chk_seodata", "(site text, seoid integer)", "site='a' AND seoid=1"},
        {"chk_incdata", "(url text, inc_baidu integer)", "url='a'"},
        {"wb_result", "(mbid integer, hid integer)", "mbid=1"},
        {"brd_result", "(bid integer, srcid integer)", "bid=1"},
        {"brd_site", "(siteid integer, wid integer, swid integer)", "wid=1 AND swid=2"},
        {"brd_src", "(srcid integer, siteid integer)", "siteid=1"},
        {"wb_cls", "(mpid integer, mcid integer)", "mpid=1 AND mcid<>0"},
        {"wb_host", "(hid integer, mpid integer, mcid integer)", "mpid=1 AND mcid=2"},
    };
    // The path is taken while the database is open, and Close comes before remove because Windows
    // does not delete a file that SQLite still holds.
    const std::string path = db_.Path();
    db_.Close();
    std::filesystem::remove(path);
    {
        // The inner block ends this connection before TMktDB opens the file.
        CppSQLite3DB older;
        older.open(path.c_str());
        for (const auto& l : lookups)
            older.execDML(("CREATE TABLE " + std::string(l.table) + l.columns + ";").c_str());
    }
    // No writer runs between this Open and the plans below, so Open itself has to add the missing
    // indexes to tables that already exist.
    ASSERT_EQ(db_.Open(1001, path.c_str()), 0) << db_.LastError();
    db_.Close();

    CppSQLite3DB file;
    file.open(path.c_str());
    for (const auto& l : lookups) {
        // SQLite only plans the statement here and does not run it, so empty tables are enough.
        CppSQLite3Query plan =
            file.execQuery(("EXPLAIN QUERY PLAN SELECT * FROM " + std::string(l.table) + " WHERE " + l.where).c_str());
        std::string detail;
        // Column 3 of a plan row holds its readable detail. For site_date the joined text must
        // contain "INDEX site_date_key"; a covering index matches too, a plain table scan does
        // not.
        for (; !plan.eof(); plan.nextRow()) detail += plan.getStringField(3, "");
        EXPECT_NE(detail.find("INDEX " + std::string(l.table) + "_key"), std::string::npos) << l.table << ": " << detail;
    }
}

TEST_F(MktDbTest, SaveResultsReplacesOneHalf) {
    db_.SaveReportState(4, 0);
    std::vector<tagMKT_RESULTURL> first;
    for (int site = 1; site <= 4; ++site) {
        tagMKT_RESULTURL r{};
        r.siteid = site;
        // Sites 1 and 2 get infoid 11 and 12 and count as posted; sites 3 and 4 get -1 and count
        // as failed.
        r.infoid = site <= 2 ? 10 + site : -1;
        first.push_back(r);
    }
    ASSERT_EQ(db_.SaveResults(4, first, false), 0);
    tagMKT_RESULTURL failed{};
    failed.siteid = 9;
    failed.infoid = -1;
    // With true, only the failed half is replaced: 3 and 4 go, 9 comes in, and three rows remain.
    ASSERT_EQ(db_.SaveResults(4, {failed}, true), 0);  // posted ones (1, 2) stay
    std::multimap<int, tagMKT_RESULTURL> results;
    ASSERT_EQ(db_.LoadResults(results), 3);
    std::vector<int> sites;
    // A multimap keeps equal keys in insertion order, so this vector also checks the order in
    // which the rows were loaded.
    for (const auto& [mid, r] : results) sites.push_back(r.siteid);
    EXPECT_EQ(sites, (std::vector<int>{1, 2, 9}));
}

TEST_F(MktDbTest, UpsertsCollapseDuplicateRows) {
    ASSERT_EQ(db_.SaveSiteDate(0, 2, 5), 0);
    ASSERT_EQ(db_.SaveSiteDate(0, 2, 6), 0);
    std::vector<tagMKT_SITEDATE> dates;
    ASSERT_EQ(db_.LoadSiteDates(dates), 1);
    EXPECT_EQ(dates[0].date, 6);

    tagMKT_SEODATA item{};
    CopyField(item.site, "a.com");
    item.seoid = 3;
    item.intvalue = 1;
    {
        // The first save creates chk_seodata, then the raw insert adds a second row with the same
        // key, which also shows that the key index is not unique. The next save has to leave one
        // row holding 42; a plain update would leave two.
        CppSQLite3DB raw;
        raw.open(db_.Path().c_str());
        db_.SaveSeoData(item);
        raw.execDML("INSERT INTO chk_seodata(site, seoid) VALUES('a.com', 3);");
    }
    item.intvalue = 42;
    ASSERT_EQ(db_.SaveSeoData(item), 0);
    std::multimap<std::string, tagMKT_SEODATA> seo;
    ASSERT_EQ(db_.LoadSeoData(seo), 1);
    EXPECT_EQ(seo.begin()->second.intvalue, 42);

    // The values follow the member order and all differ, so a swapped column shows up: soso must
    // read 3 and sogou 4.
    tagMKT_INCLUSION counts{1, 2, 3, 4, 5, 77};
    ASSERT_EQ(db_.SaveInclusion(counts, "http://a.com/1.html"), 0);
    std::map<std::string, tagMKT_INCLUSION> inclusion;
    ASSERT_EQ(db_.LoadInclusion(inclusion), 1);
    EXPECT_EQ(inclusion.begin()->second.inc_soso, 3);
    EXPECT_EQ(inclusion.begin()->second.inc_sogou, 4);
    EXPECT_EQ(inclusion.begin()->second.reqtime, 77);
}

TEST_F(MktDbTest, AFailedListWriteRollsBackAndLaterWritesSucceed) {
    {
        // A table of the old name but an unusable shape makes the inserts fail mid-transaction.
        CppSQLite3DB raw;
        // The plain CREATE TABLE works because Open has not made brd_site; it would fail if the
        // table were already there.
        raw.open(db_.Path().c_str());
        raw.execDML("CREATE TABLE brd_site(siteid integer NOT NULL, wid integer, swid integer, name text, url text, "
                    "weight integer, remarks text, CHECK (weight < 100));");
        raw.execDML("INSERT INTO brd_site(siteid, wid, swid, weight) VALUES(1, 2, 3, 1);");
    }
    tagBRD_SITE ok{}, bad{};
    ok.siteid = 5;
    bad.siteid = 6;
    bad.weight = 500;
    // The call deletes the row stored for wid 2 and swid 3, inserts site 5, then fails on site 6
    // because 500 breaks the CHECK. Site 5 must vanish with the rollback and site 1 return.
    EXPECT_EQ(db_.SaveNewsSites(2, 3, {ok, bad}), -1);
    EXPECT_FALSE(db_.LastError().empty());
    std::map<int, tagBRD_SITE> sites;
    ASSERT_EQ(db_.LoadNewsSites(sites), 1);  // the delete was rolled back with the insert
    EXPECT_EQ(sites.begin()->first, 1);
    // A transaction left open by the failure would get in the way of this next list write.
    tagBSM_CLASS cls{};
    cls.cid = 4;
    CopyField(cls.cname, "机械");
    EXPECT_EQ(db_.SavePlatformClasses({cls}), 0) << db_.LastError();
    std::vector<tagBSM_CLASS> classes;
    ASSERT_EQ(db_.LoadPlatformClasses(classes), 1);
    EXPECT_STREQ(classes[0].cname, "机械");
}

TEST_F(MktDbTest, ListWritersRoundTrip) {
    // The parent number is not in the struct but passed beside the list: this row is saved under 3
    // and found under 3.
    tagMKT_WBDETAIL detail{0, 8, "新浪", "http://w/1"};
    ASSERT_EQ(db_.SaveWeiboResults(3, {detail}), 0);
    tagMKT_BRDRESULT brd{0, 12, "人民网", "http://n/1"};
    ASSERT_EQ(db_.SaveNewsResults(4, {brd}), 0);
    tagBRD_SRC src{};
    src.srcid = 12;
    src.cid = 2;
    CopyField(src.url, "http://src");
    ASSERT_EQ(db_.SaveNewsSources(30, {src}), 0);
    tagMKT_CLASS cls{5, "财经"};
    ASSERT_EQ(db_.SaveWeiboClasses(1, {cls}), 0);
    // clsid is left at 0 here; the 5 read back further down comes from the second argument of
    // SaveWeiboHosts.
    tagMKT_SITE host{};
    host.id = 77;
    CopyField(host.name, "主机");
    ASSERT_EQ(db_.SaveWeiboHosts(1, 5, {host}), 0);
    tagMKT_MEDIACLASS top{2, 0, "门户"}, sub{2, 9, "地方"};
    ASSERT_EQ(db_.SaveMediaClasses({top}, {{2, sub}}), 0);
    ASSERT_EQ(db_.SaveChannels({{6, tagMKT_CLASS{6, "频道"}}}), 0);

    std::multimap<int, tagMKT_WBDETAIL> details;
    std::multimap<int, tagMKT_BRDRESULT> brds;
    std::multimap<int, tagBRD_SRC> sources;
    std::map<int, std::vector<tagMKT_CLASS>> classes;
    std::map<int, tagMKT_SITE> hosts;
    std::map<int, tagMKT_MEDIACLASS> media;
    std::multimap<int, tagMKT_MEDIACLASS> subs;
    std::map<int, tagMKT_CLASS> channels;
    EXPECT_EQ(db_.LoadWeiboResults(details), 1);
    EXPECT_STREQ(details.find(3)->second.name, "新浪");
    EXPECT_EQ(db_.LoadNewsResults(brds), 1);
    EXPECT_EQ(brds.find(4)->second.srcid, 12);
    EXPECT_EQ(db_.LoadNewsSources(sources), 1);
    EXPECT_EQ(sources.find(30)->second.cid, 2);
    EXPECT_EQ(db_.LoadWeiboClasses(classes), 1);
    EXPECT_STREQ(classes.at(1)[0].name, "财经");
    EXPECT_EQ(db_.LoadWeiboHosts(hosts), 1);
    EXPECT_EQ(hosts.at(77).clsid, 5);
    // One top class and one sub class are stored, yet the answer is 1, so it is not the sum of
    // both maps.
    EXPECT_EQ(db_.LoadMediaClasses(media, subs), 1);
    EXPECT_STREQ(subs.find(2)->second.wname, "地方");
    EXPECT_EQ(db_.LoadChannels(channels), 1);
}

}  // namespace
}  // namespace promodesk
