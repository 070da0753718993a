/*
 * Checks the text routines and the packing of two numbers into one event value by calling them
 * directly on small literal inputs. No engine or service is started and the tests share no state,
 * so they can run in any order. The inputs lean towards the edges: numbers wider than 16 bits,
 * codes absent from the table, and texts too long for their field.
 */
#include "promodesk/engine/text_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "promodesk/engine/mkt_interface.h"

namespace promodesk {
namespace {

TEST(MktRecords, EventPairsKeepBothNumbersWhole) {
    struct Case {
        // 70000 does not fit in 16 bits and 32768 would turn negative there, so halves of 16 bits
        // would fail.
        int32_t high, low;
    } cases[] = {{70000, 3}, {65535, 65535}, {32768, 0}, {1, MKT_EV_FROMCACHE}, {INT32_MAX, INT32_MAX}, {0, 12}};
    for (const auto& c : cases) {
        const MKT_EVENT_VALUE v = MKT_EvPair(c.high, c.low);
        EXPECT_EQ(MKT_EvHigh(v), c.high);
        EXPECT_EQ(MKT_EvLow(v), c.low);
        // A pair of a real id never reads as one of the whole-value failures.
        EXPECT_NE(v, MKT_EV_SESSIONINVALID);
        EXPECT_NE(v, MKT_EV_DOWNLOADFAILED);
    }
    EXPECT_TRUE(MKT_EvIsFromCache(MKT_EvPair(7, MKT_EV_FROMCACHE)));
    EXPECT_FALSE(MKT_EvIsFromCache(MKT_EvPair(7, 0xFFFF)));
}

TEST(TextRoutines, ErrorCodeText) {
    // The old text shows that the output is replaced, not appended to.
    std::string out = "old";
    EXPECT_EQ(ErrorCodeText(out, 404), 404);
    EXPECT_EQ(out, "404(未找到)");
    EXPECT_EQ(ErrorCodeText(out, 505), 505);
    EXPECT_EQ(out, "505(HTTP版本不受支持)");
    for (int code : {306, 999, 0, -1, 418}) {
        EXPECT_EQ(ErrorCodeText(out, code), -1) << code;
        EXPECT_TRUE(out.empty());
    }
}

TEST(TextRoutines, ReplaceTextStripsBracketsFirst) {
    EXPECT_EQ(ReplaceText("a<b>c", "<b>", "x", 0), "axc");
    // With strip on, the brackets are gone before the search, so "<b>" is no longer found and the
    // b stays.
    EXPECT_EQ(ReplaceText("a<b>c", "<b>", "x", 1), "abc");
    EXPECT_EQ(ReplaceText("it's 'q'", "'", "&apos;", 0), "it&apos;s &apos;q&apos;");
    // Inserted text is not searched again, or this would never end.
    EXPECT_EQ(ReplaceText("aaa", "a", "aa", 0), "aaaaaa");
}

TEST(TextRoutines, RecordReplacementCutsAtCapacityAndSkipsOtherFields) {
    auto info = std::make_unique<tagPRD_INFO>();
    std::memset(info.get(), 0, sizeof(*info));
    // 200 apostrophes grow to 1200 bytes, far more than the title holds.
    std::memset(info->title, '\'', 200);
    std::strcpy(info->description, "it's");
    std::strcpy(info->pic, "<pic url=\"a'b\"/>");
    ReplaceInProductText(*info, "'", "&apos;");
    EXPECT_EQ(std::strlen(info->title), 255u);
    EXPECT_EQ(std::string(info->title, 6), "&apos;");
    // The description and the picture markup are not among the replaced fields, so their
    // apostrophes stay.
    EXPECT_STREQ(info->description, "it's");
    EXPECT_STREQ(info->pic, "<pic url=\"a'b\"/>");
}

TEST(TextRoutines, CopyFieldNeverSplitsADoubleByteCharacter) {
    char field[6];
    CopyField(field, "ab网络");  // 2 + 2 + 2 bytes: the second character does not fit
    EXPECT_STREQ(field, "ab网");
    // Single-byte text uses all five bytes before the NUL.
    CopyField(field, "abcdefgh");
    EXPECT_STREQ(field, "abcde");
}

TEST(TextRoutines, StripIndexPageAndPostUrl) {
    EXPECT_EQ(StripIndexPage("HTTP://A.com/Dir/INDEX.html"), "http://a.com/dir");
    // Here "/index." stands at position 0, too early to be cut.
    EXPECT_EQ(StripIndexPage("/index.html"), "/index.html");
    EXPECT_EQ(StripIndexPage("http://a.com///"), "http://a.com");
    tagMKT_SITEINFO site{};
    std::strcpy(site.siteurl, "http://s.example");
    std::string url;
    site.stype = 1;
    const int length = FormatPostUrl(url, site, "SID");
    EXPECT_EQ(length, static_cast<int>(url.size()));
    EXPECT_EQ(url, "http://s.example/admin.php?code=cactart&sid=SID");
    site.stype = 0;
    FormatPostUrl(url, site, "SID");
    EXPECT_EQ(url, "http://s.example/post.ashx?code=cactart&sid=SID");
}

TEST(TextRoutines, XmlEscape) { EXPECT_EQ(XmlEscape("a<b>&\"'"), "a&lt;b&gt;&amp;&quot;&apos;"); }

}  // namespace
}  // namespace promodesk
