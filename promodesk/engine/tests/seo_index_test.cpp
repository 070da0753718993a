// The site score: grades at the ends of their ranges, snapshot ages, the levels of a site's sum,
// and the PageRank query's checksum.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "promodesk/engine/seo_index.h"

namespace promodesk {
namespace {

// Takes the calendar year and a month from 1, which tm stores less 1900 and from 0. With tm_isdst
// at -1, mktime works out daylight saving itself; a fixed 0 could shift the result by an hour.
std::time_t LocalTime(int y, int m, int d, int hour, int minute) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// strcpy checks no length, so text must fit charvalue together with its terminator.
MKT_SEODATA Item(int seoid, int value, const char* text = "") {
    MKT_SEODATA item{};
    std::strcpy(item.site, "www.mysite.com");
    item.seoid = seoid;
    item.intvalue = value;
    std::strcpy(item.charvalue, text);
    return item;
}

TEST(SeoIndex, GradesAtTheEndsOfTheirRanges) {
    // Neighbouring values pin each boundary: for item 6, 49 is still grade 1 and 50 is already 2,
    // while 20000 is the last value of grade 8. Item 4 has no grades, so even 500 gives 0.
    struct Case {
        int item, value, grade;
    } cases[] = {
        {6, 0, 0},       {6, 49, 1},     {6, 50, 2},      {6, 20000, 8},  {6, 20001, 9},   {7, 10, 1},   {7, 11, 2},
        {7, 12001, 9},   {8, -5, 0},     {8, 2, 1},       {8, 1000, 8},   {10, 21, 5},     {10, 1001, 9}, {16, 9, 0},
        {16, 10, 1},     {16, 999, 5},   {16, 1000, 6},   {16, 10001, 9}, {4, 500, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TSeoIndexCalc::Grade(c.item, c.value), c.grade) << c.item << " " << c.value;

    // The average is a whole number: (100 + 301) / 2 gives 200. Text without exactly two parts
    // gives 1, parts that are not numbers read as 0, and oversized ones end at the largest int
    // instead of wrapping.
    struct Range {
        const char* text;
        int average;
    } ranges[] = {{"较少", 1}, {"", 1}, {"100~301", 200}, {"5", 1}, {"1~2~3", 1}, {"x~y", 0}, {"99999999999999999999~99999999999999999999", 0x7fffffff}};
    for (const auto& r : ranges) EXPECT_EQ(TSeoIndexCalc::RangeAverage(r.text), r.average) << r.text;

    const std::time_t now = LocalTime(2012, 5, 6, 15, 30);
    // Item 9 scores only from 200 to 800, both ends included. Item 7 scores from its text, not its
    // value: an empty range averages 1, which is grade 1, times 0.2.
    struct Score {
        int item, value;
        const char* text;
        float score;
    } scores[] = {
        {9, 200, "", 0.2f}, {9, 800, "", 0.2f}, {9, 199, "", 0}, {9, 801, "", 0}, {11, 19, "", 0.1f},
        {12, 1, "", 0.1f},  {13, 2, "", 0},     {4, 3, "", 0.15f}, {7, 0, "", 0.2f}, {14, 1000, "x", 0},
    };
    for (const auto& s : scores)
        EXPECT_FLOAT_EQ(TSeoIndexCalc::ItemScore(s.item, 0, s.value, s.text, now), s.score) << s.item << " " << s.value;
}

TEST(SeoIndex, SnapshotAgeAtAnyTimeOfDay) {
    // Ages count in whole days: 47 hours is one day and keeps 10, 49 hours is two and gives 8.
    // Dates lose two grades a day after yesterday, down to 0 at five days. Unreadable or
    // impossible dates give 0, but a negative number of hours counts as fresh.
    struct Case {
        const char* text;
        int grade;
    } cases[] = {
        {" 2小时前 ", 10},   {"47小时前", 10},    {"49小时前", 8},  {"30分钟前", 10},  {"2012-5-6", 10},
        {"2012-5-5", 10},    {"2012-5-4", 8},     {"2012-5-3", 6},  {"2012-5-2", 4},   {"2012-5-1", 0},
        {"", 0},             {"昨天", 0},         {"2012-5", 0},    {"1-2-3-4", 0},    {"1000-1-1", 0},
        {"99999-1-1", 0},    {"2012-13-40", 0},   {"-2147483648-1-1", 0},
        {"99999999999999999999999分钟前", 0},    {"-99999999999999999999小时前", 10},
        {"99999999999999999999-1-1", 0},         {"2012-x-1", 0},
    };
    // Ten past midnight and 23:59 must give the same grades, because dates are compared by
    // calendar day and not by elapsed seconds.
    for (std::time_t now : {LocalTime(2012, 5, 6, 0, 10), LocalTime(2012, 5, 6, 15, 30), LocalTime(2012, 5, 6, 23, 59)})
        for (const auto& c : cases) EXPECT_EQ(TSeoIndexCalc::SnapshotGrade(c.text, now), c.grade) << c.text << " at " << now;
}

TEST(SeoIndex, LevelsOfASitesSum) {
    const std::time_t now = LocalTime(2012, 5, 6, 12, 0);
    // Every item at its initial value: only item 7's empty text grades (1 x 0.2).
    std::vector<MKT_SEODATA> items;
    // Ids run from 0 without gaps, so an item's index equals its seoid and the assignments below
    // replace the right entry.
    for (int id = 0; id <= 21; ++id) items.push_back(Item(id, id == 21 ? -1 : 0));
    EXPECT_FLOAT_EQ(TSeoIndexCalc::SiteScore(items.data(), items.size(), now), 0.2f);
    EXPECT_EQ(TSeoIndexCalc::Level(0.2f), 1);

    items[4] = Item(4, 6);            // 0.3
    items[5] = Item(5, 10);           // 1.5
    items[6] = Item(6, 600);          // 5 x 0.08
    items[7] = Item(7, 0, "100~301"); // 200: grade 5 x 0.2
    items[15] = Item(15, 0, "2012-5-6");  // 10 x 0.08
    // Adding the five float parts can round, hence a tolerance around 4.0 instead of an exact
    // match.
    EXPECT_NEAR(TSeoIndexCalc::SiteScore(items.data(), items.size(), now), 0.3 + 1.5 + 0.4 + 1.0 + 0.8, 1e-5);

    // A limit belongs to the level below it: 2.0 is still level 1 and 2.01 is level 2.
    struct Case {
        float score;
        int level;
    } levels[] = {{0, 1}, {2.0f, 1}, {2.01f, 2}, {4.0f, 2}, {7.0f, 3}, {7.01f, 4}, {100, 4}};
    for (const auto& c : levels) EXPECT_EQ(TSeoIndexCalc::Level(c.score), c.level) << c.score;
}

TEST(SeoIndex, PageRankChecksum) {
    // The expected texts differ in length, 8 or 9 characters, so they must be compared whole. The
    // last input is 105 bytes long, enough to pass the seed's end.
    struct Case {
        std::string site;
        const char* checksum;
    } cases[] = {
        {"", "81020345"},
        {"a", "8406d202"},
        {"info:http://www.example.com/", "8688b54df"},
        {"info:" + std::string(100, 'x'), "8480abef3"},  // the seed starts again at byte 87
    };
    for (const auto& c : cases) EXPECT_EQ(PageRankChecksum(c.site), c.checksum) << c.site;
}

}  // namespace
}  // namespace promodesk
