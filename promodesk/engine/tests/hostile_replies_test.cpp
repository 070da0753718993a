// What a hostile service's list answers may make the engine hold: every list kind answered with
// as many minimal entries as the download limit lets through (each a fixed-size record of up
// to 68,900 bytes when read), and a document of nodes alone. The engine holds a bounded amount,
// keeps at most the page asked for, and still reads an ordinary answer whole.
#include <gtest/gtest.h>

#include <string>

#include "platform/testing/heap_peak.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/testing/engine_fixture.h"

namespace promodesk {
namespace {

constexpr size_t kDownloadLimit = 16u << 20;  // the engine's limit on an answer's body
constexpr size_t kMostHeld = 64u << 20;

// `<lmr>` with entries made by `entry(i)` up to (nearly) `bytes`, within the node limit so
// that the document itself is read.
template <typename Make>
std::string Flood(Make entry, size_t bytes, const char* open = "<lmr>", const char* close = "</lmr>") {
    std::string text = open;
    for (int i = 1; text.size() + 512 < bytes; ++i) {
        if (static_cast<size_t>(i) * 4 >= kMaxReplyNodes - 8) break;
        text += entry(i);
    }
    return text + close;
}

// An entry of `name` with a distinct `attr` and two texts that every reading copies, long
// enough that `bytes` of entries stay within the node limit (four nodes an entry).
std::string Entry(const char* name, const char* attr, int i, size_t bytes) {
    const std::string filler(bytes / (kMaxReplyNodes / 4) / 2, 'x');
    return std::string("<") + name + " " + attr + "=\"" + std::to_string(i) + "\" name=\"" + filler + "\" url=\"" +
           filler + "\"/>";
}

class HostileReplies : public ::testing::Test {
protected:
    void SetUp() override {
        if (!platform::testing::HeapPeak::Available()) GTEST_SKIP() << "heap use is counted in sanitized builds";
        ASSERT_EQ(engine_.Database().Open(5), 0);
        engine_.OnLoginStateChanged(1, 0);
    }
    testing::EngineEnvironment env_;
    TMarketMgr engine_;
};

TEST_F(HostileReplies, EveryListKindHoldsABoundedAmount) {
    constexpr size_t kSmall = 2u << 20;  // enough entries for every kind's record budget
    struct Case {
        const char* name;
        MktRequestRecord record;
        const char* element;
        const char* attr;
        size_t bytes;
    };
    const Case cases[] = {
        {"result list, a page of 10", {MKT_REQ_RESULTLIST, 0, 0, 10}, "msg", "mid", kSmall},
        {"result list, no page", {MKT_REQ_RESULTLIST, 0, 0, 0}, "msg", "mid", kDownloadLimit},
        {"result addresses", {MKT_REQ_RESULTURL, 0, 3, -1}, "info", "siteid", kSmall},
        {"forums", {MKT_REQ_FORUM, 0, 3, 0}, "site", "siteid", kSmall},
        {"post classes", {MKT_REQ_WEIBOCLASS, 2, 1, -1}, "mbcls", "clsid", kSmall},
        {"post hosts", {MKT_REQ_WEIBOHOST, 2, 1, 1}, "host", "hid", kSmall},
        {"post list", {MKT_REQ_WEIBOLIST, 2, 0, 0}, "mb", "mbid", kSmall},
        {"post detail", {MKT_REQ_WEIBODETAIL, 2, 4, -1}, "info", "id", kSmall},
        {"news sites", {MKT_REQ_NEWSSITE, 3, 1, 0}, "site", "siteid", kSmall},
        {"news sources", {MKT_REQ_NEWSSOURCE, 3, 1, -1}, "src", "srcid", kSmall},
        {"news list", {MKT_REQ_NEWSLIST, 3, 0, 0}, "brd", "id", kDownloadLimit},
        {"news addresses", {MKT_REQ_NEWSURL, 3, 1, -1}, "info", "id", kSmall},
        {"summary", {MKT_REQ_SUMMARY, 0, 0, 0}, "sum", "total", kSmall},
        {"platform classes", {MKT_REQ_PLATFORMCLASS, 1, 0, 0}, "cls", "cid", kSmall},
        {"platforms", {MKT_REQ_PLATFORMLIST, 1, 1, 1}, "plf", "pid", kSmall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Flood([&](int i) { return Entry(c.element, c.attr, i, c.bytes); }, c.bytes);
        platform::testing::HeapPeak peak;
        DispatchCatalogueReply(engine_, c.record, 1, text);
        EXPECT_LT(peak.Bytes(), kMostHeld) << text.size() << " bytes";
    }
    // The source base nests its entries one level down.
    const std::string nested = Flood([](int i) { return Entry("info", "id", i, kSmall); }, kSmall, "<lmr><wclass>",
                                     "</wclass></lmr>");
    platform::testing::HeapPeak peak;
    DispatchCatalogueReply(engine_, {MKT_REQ_SOURCEBASE, 3, -1, -1}, 1, nested);
    EXPECT_LT(peak.Bytes(), kMostHeld);
}

// The answers the engine reads elsewhere (site lists, payload sites) and a document of nothing
// but nodes, which is refused before its tree is built.
TEST_F(HostileReplies, SiteListsAndBareNodesHoldABoundedAmount) {
    const std::string sites = Flood([](int i) { return Entry("site", "id", i, kDownloadLimit); }, kDownloadLimit);
    {
        platform::testing::HeapPeak peak;
        const auto list = ParseSiteList(ParseXmlReply(sites, false), 0, 0);
        EXPECT_LT(peak.Bytes(), kMostHeld);
        EXPECT_EQ(list.size(), ReplyEntryCap<tagMKT_SITEINFO>(0, kMaxSiteListBytes));
    }
    const std::string payload =
        Flood([](int i) { return Entry("site", "id", i, 2u << 20); }, 2u << 20, "<lmr><siteclass level=\"2\">",
              "</siteclass></lmr>");
    {
        platform::testing::HeapPeak peak;
        const auto list = ParsePayloadSites(ParseXmlReply(payload, true), 0);
        EXPECT_LT(peak.Bytes(), kMostHeld);
        EXPECT_LE(list.size(), ReplyEntryCap<tagMKT_SITEINFO>(0, kMaxSiteListBytes));
    }
    std::string bare = "<lmr>";
    while (bare.size() + 16 < kDownloadLimit) bare += "<a/>";
    bare += "</lmr>";
    platform::testing::HeapPeak peak;
    EXPECT_FALSE(ParseXmlReply(bare, false).wellFormed);
    DispatchCatalogueReply(engine_, {MKT_REQ_RESULTLIST, 0, 0, 0}, 1, bare);
    EXPECT_LT(peak.Bytes(), kMostHeld);
}

// A page keeps what was asked for and no more; an ordinary answer is read whole.
TEST(ReplyEntryCaps, APageKeepsWhatWasAskedFor) {
    std::string text = "<lmr total=\"30\">";
    for (int i = 1; i <= 30; ++i) text += "<msg mid=\"" + std::to_string(i) + "\"/>";
    text += "</lmr>";
    const MktXmlReply reply = ParseXmlReply(text, false);
    int total = 0;
    EXPECT_EQ(ParseProductList(reply, &total, 10).size(), 10u);
    EXPECT_EQ(ParseProductList(reply, &total, 0).size(), 30u);
    EXPECT_EQ(ParseProductList(reply, &total, 100).size(), 30u);
    EXPECT_EQ(total, 30);
    EXPECT_EQ(ReplyEntryCap<tagPRD_INFO>(), kMaxReplyRecordBytes / sizeof(tagPRD_INFO));
}

}  // namespace
}  // namespace promodesk
