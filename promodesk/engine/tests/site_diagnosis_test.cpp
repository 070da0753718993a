// The website diagnosis' items: the site's forms, each item's address, the chain's order, and
// every reader on normal, empty and malformed answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "promodesk/engine/site_diagnosis.h"

namespace promodesk {
namespace {

MKT_SEODATA Record(int item, const char* site = "www.mysite.com") {
    MKT_SEODATA r{};
    std::strcpy(r.site, site);
    r.seoid = item;
    r.intftype = CheckItemInterface(item);
    r.valuetype = CheckItemValueType(item);
    return r;
}

TEST(SiteDiagnosis, SiteFormsAndItemAddresses) {
    struct Site {
        const char* typed;
        const char* site;
        const char* url;
    } sites[] = {
        {"HTTP://www.mysite.com//", "www.mysite.com", "http://www.mysite.com"},
        {"www.mysite.com/", "www.mysite.com/", "http://www.mysite.com"},
        {"https://a.cn", "https://a.cn", "http://https://a.cn"},
        {"", "", ""},
    };
    for (const auto& s : sites) {
        EXPECT_EQ(DiagnosisSite(s.typed), s.site) << s.typed;
        EXPECT_EQ(NormalizeSiteUrl(DiagnosisSite(s.typed)), s.url) << s.typed;
    }

    // Each host is a different made-up name, so an address built from the wrong one fails. "S1" is
    // the session id that comes back as sid in the one-key addresses.
    const CheckItemHosts hosts{"http://svc/onekey", "http://search", "http://toolbar", "S1"};
    struct Url {
        int item;
        std::string site, url;
    } urls[] = {
        {2, "www.mysite.com", "http://svc/onekey?sid=S1&site=www%2Emysite%2Ecom&func=2"},
        // A typed site never adds values of its own to a query.
        {19, "a.cn&func=1#", "http://svc/onekey?sid=S1&site=a%2Ecn%26func%3D1%23&func=19"},
        {6, "a.cn", "http://search/s?wd=site:a%2Ecn"},
        {15, "a.cn", "http://search/s?wd=a%2Ecn"},
        {16, "a.cn", "http://search/s?wd=domain:a%2Ecn"},
        {9, "a.cn/", "http://a.cn"},
        {12, "a.cn", "http://a.cn/robots.txt"},
        {13, "a.cn", "http://a.cn/robots.txt"},
        {0, "a.cn", ""},
        {21, "a.cn", ""},
    };
    // Items 0 and 21 expect an empty address: 0 is no item of the chain, and 21 is the score,
    // which has nothing to download.
    for (const auto& u : urls) EXPECT_EQ(CheckItemUrl(u.item, u.site, hosts), u.url) << u.item;
    // Searching backwards from position 0 makes this a prefix test. What follows "ch=8" is left
    // out of the comparison.
    EXPECT_EQ(CheckItemUrl(4, "a.cn", hosts).rfind("http://toolbar/tbr?client=navclient-auto&features=Rank&q=info:a%2Ecn&ch=8", 0), 0u);
}

TEST(SiteDiagnosis, ChainRunsEveryItemOnceThenTheScore) {
    std::vector<int> order;
    // Item 1 serves only as the way into the chain and is not in the expected order itself. The
    // two assertions keep a broken chain from looping for ever: one stops at -1, the other when
    // the items start to repeat.
    for (int item = NextCheckItem(1); item != kSeoScoreItem; item = NextCheckItem(item)) {
        ASSERT_GE(item, 0);
        ASSERT_LT(order.size(), 30u);
        order.push_back(item);
    }
    EXPECT_EQ(order, (std::vector<int>{2, 3, 5, 7, 8, 10, 14, 19, 4, 6, 9, 11, 12, 13, 15, 16, 17, 18, 20}));
    // The score is the last link, so asking for its successor gives -1, the same as a number that
    // is no item.
    EXPECT_EQ(NextCheckItem(21), -1);
    EXPECT_EQ(NextCheckItem(-3), -1);
}

TEST(SiteDiagnosis, ReadersOnNormalEmptyAndMalformedAnswers) {
    const std::string home =
        "<html><head><title>My Site</title><meta name=keywords content=\"shoes,bags\"></head><body>"
        "<p>hello world</p><a href=\"http://other.cn/\">o</a><a href=\"/news/1.html\">i</a>"
        "<a href=\"http://www.mysite.com/x\">i</a></body></html>";
    // Holds two counts and a date, so each reader must pick its own: item 6 takes 1,200 without
    // its comma, item 16 takes 56, and item 15 the date after the site's name.
    const std::string results = "<html><body><strong>找到相关结果数 1,200 篇</strong><span>百度为您找到相关结果约56个</span>"
                                "<div><b>www.mysite.com</b>/ 2012-5-6</div></body></html>";
    struct Case {
        const char* name;
        int item;
        std::string download;
        // Only item 20 reads the status; the other cases pass 0.
        int status;
        // What ReadCheckItem must return: whether the answer altered the record. In the cases with
        // false, the value and text stay as Record left them.
        bool changed;
        int value;
        const char* text;
    } cases[] = {
        {"pagerank", 4, "Rank_1:1:5", 0, true, 5, ""},
        {"pagerank short", 4, "Rank_1:1", 0, false, 0, ""},
        {"pagerank negative", 4, "Rank_1:1:-3", 0, false, 0, ""},
        {"site count", 6, results, 0, true, 1200, ""},
        {"site count none", 6, "<html></html>", 0, false, 0, ""},
        // "shoes" per "hello world", a paragraph's two line breaks and the links' "oii" (18 bytes)
        {"density", 9, home, 0, true, 5 * 10000 / 19, ""},
        {"title and metas", 11, home, 0, true, static_cast<int>(10 * 0.2 + 7 * 0.5), ""},
        {"sitemap", 12, "User-agent: *\r\nSITEMAP: http://a.cn/sitemap.xml\r\n", 0, true, 1, ""},
        {"sitemap elsewhere", 12, "Sitemap: http://a.cn/map.txt\nsitemap.xml\n", 0, false, 0, ""},
        {"sitemap missing", 12, "", 0, false, 0, ""},
        {"robots", 13, "User-agent: *", 0, true, 1, ""},
        {"robots missing", 13, "", 0, false, 0, ""},
        {"snapshot", 15, results, 0, true, 0, "2012-5-6"},
        {"snapshot none", 15, "\x01garbage", 0, false, 0, ""},
        {"domain count", 16, results, 0, true, 56, ""},
        {"outer links", 17, home, 0, true, 1, ""},
        {"inner links", 18, home, 0, true, 2, ""},
        {"http status", 20, "", 404, true, 0, "404(未找到)"},
        {"no reader", 0, home, 0, false, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MKT_SEODATA r = Record(c.item);
        EXPECT_EQ(ReadCheckItem(r, c.download, c.status), c.changed);
        EXPECT_EQ(r.intvalue, c.value);
        EXPECT_STREQ(r.charvalue, c.text);
        // The second read uses the record the first one filled. A reader must compare with what is
        // stored, not just report that it found a value.
        EXPECT_FALSE(ReadCheckItem(r, c.download, c.status)) << "the same answer again changes nothing";
    }
}

}  // namespace
}  // namespace promodesk
