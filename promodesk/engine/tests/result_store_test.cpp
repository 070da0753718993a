// The engine's result cache keeps each result by the size of its texts: the records it hands out
// must be those it was given, in the order a product's results had, with its counts kept.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "promodesk/engine/result_store.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {
namespace {

tagMKT_RESULTURL Result(int mid, int siteid, int infoid, const std::string& url = "", const std::string& error = "") {
    tagMKT_RESULTURL r{};
    r.resid = siteid * 10;
    r.mid = mid;
    r.siteid = siteid;
    r.infoid = infoid;
    CopyField(r.url, url);
    CopyField(r.error, error);
    return r;
}

// (siteid, infoid) of the product's results in order.
std::vector<std::pair<int, int>> Order(const ResultStore& store, int mid) {
    std::vector<std::pair<int, int>> out;
    store.ForEach(mid, [&](const ResultStore::Entry& e) {
        out.emplace_back(e.Siteid(), e.Infoid());
        return true;
    });
    return out;
}

TEST(ResultStore, RecordsComeBackAsTheyWereStored) {
    // Every text field filled to its last byte (no NUL), and one with short texts.
    tagMKT_RESULTURL full;
    std::memset(&full, 'z', sizeof(full));
    full.resid = 9;
    full.mid = 4;
    full.siteid = 77;
    full.infoid = -3;
    const tagMKT_RESULTURL shortTexts = Result(4, 78, 12, "http://a.example/1.html", "\xCD\xF8\xC2\xE7");  // "网络"
    ResultStore store;
    store.Add(full);
    store.Add(shortTexts);
    for (const tagMKT_RESULTURL& given : {full, shortTexts}) {
        tagMKT_RESULTURL got;
        std::memset(&got, 0xAB, sizeof(got));
        ASSERT_TRUE(store.Find(4, given.siteid, got));
        EXPECT_EQ(std::memcmp(&got, &given, sizeof(got)), 0) << given.siteid;
    }
    tagMKT_RESULTURL none{};
    EXPECT_FALSE(store.Find(4, 79, none));
    EXPECT_FALSE(store.Find(5, 77, none));
}

TEST(ResultStore, AStoredAnswerReplacesItsSitesFirstResultAndTheCountsFollow) {
    ResultStore store;
    // As loaded: a site held twice (its forum and site halves), another product between.
    store.Add(Result(1, 10, 5));
    store.Add(Result(1, 20, -1));
    store.Add(Result(2, 10, 6));
    store.Add(Result(1, 20, 7));
    store.Add(Result(1, 30, 0, "", "refused"));
    EXPECT_EQ(store.Count(1), 4);
    EXPECT_EQ(store.Successes(1), 2);
    EXPECT_EQ(store.Size(), 5u);

    // The site's first result goes, the answer comes last.
    EXPECT_EQ(store.Store(Result(1, 20, 8)), 4);
    EXPECT_EQ(Order(store, 1), (std::vector<std::pair<int, int>>{{10, 5}, {20, 7}, {30, 0}, {20, 8}}));
    EXPECT_EQ(store.Successes(1), 3);
    // Again: now the earlier of the two left is the loaded one.
    EXPECT_EQ(store.Store(Result(1, 20, 0)), 4);
    EXPECT_EQ(Order(store, 1), (std::vector<std::pair<int, int>>{{10, 5}, {30, 0}, {20, 8}, {20, 0}}));
    EXPECT_EQ(store.Successes(1), 2);
    // A new site adds; the other product is untouched.
    EXPECT_EQ(store.Store(Result(1, 40, 9)), 5);
    EXPECT_EQ(Order(store, 2), (std::vector<std::pair<int, int>>{{10, 6}}));

    // A half replaced, as a changed answer replaces it.
    store.EraseIf(1, [](const ResultStore::Entry& e) { return e.Infoid() > 0; });
    EXPECT_EQ(Order(store, 1), (std::vector<std::pair<int, int>>{{30, 0}, {20, 0}}));
    EXPECT_EQ(store.Successes(1), 0);
    store.EraseIf(1, [](const ResultStore::Entry&) { return true; });
    EXPECT_EQ(store.Count(1), 0);
    EXPECT_EQ(store.Store(Result(1, 20, 1)), 1);
    EXPECT_EQ(store.Size(), 2u);
}

}  // namespace
}  // namespace promodesk
