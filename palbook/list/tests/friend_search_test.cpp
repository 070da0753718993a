#include "palbook/list/friend_search.h"

#include <gtest/gtest.h>

namespace palbook::list {

void PrintTo(const SearchHit& hit, std::ostream* out) { *out << hit.id << " \"" << hit.matched << '"'; }

namespace {

TEST(FriendSearch, FirstFieldHoldingTheKeyIsQuoted) {
    const std::vector<SearchFriend> friends{
        {1001, "Acme", "Zhang", "z@acme.cn", "13911112222", "www.acme.cn"},
        {1002, "Blue 777", "Li", "", "13977700000", ""},
        {1003, "", "Wang Wu", "", "", ""},
        {1004, "", "", "", "", "shop.example"},
    };
    struct Case {
        std::string key;
        std::vector<SearchHit> hits;
    } cases[] = {
        {"0000", {{1002, "13977700000"}}},              // only in the mobile number
        {"777", {{1002, "Blue 777"}}},                  // company and mobile: the company
        {"Wang", {{1003, ""}}},                         // full name: nothing quoted
        {"1003", {{1003, ""}}},                         // the id
        {"@acme", {{1001, "z@acme.cn"}}},
        {"example", {{1004, "shop.example"}}},
        {"acme", {{1001, "z@acme.cn"}}},                // case-sensitive: not "Acme"
        {"", {}},
        {"nothing", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchFriends(friends, c.key), c.hits) << c.key;
}

TEST(FriendSearch, AtMostFourHitsOfTheSmallestIds) {
    std::vector<SearchFriend> friends;
    for (int id : {50, 10, 40, 20, 30}) friends.push_back({id, "Corp", "", "", "", ""});
    const auto hits = MatchFriends(friends, "Corp");
    ASSERT_EQ(hits.size(), 4u);
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].id, static_cast<int>(10 * (i + 1)));
}

TEST(FriendSearch, KeysMatchWholeGbkCharactersOnly) {
    // Two double-byte characters B0A1 B0A2: the bytes A1 B0 span both.
    const std::string text = "\xB0\xA1\xB0\xA2";
    struct Case {
        std::string text, key;
        size_t at;
    } cases[] = {
        {text, "\xA1\xB0", std::string::npos},
        {text, "\xB0\xA2", 2},
        {"x" + text, "\xB0\xA1", 1},
        {"\xB0\x41" "A", "A", 2},  // 0x41 is the trail of the first character
        {text, "", std::string::npos},
    };
    for (const Case& c : cases) EXPECT_EQ(GbkFind(c.text, c.key), c.at);
    EXPECT_TRUE(MatchFriends({{7, text, "", "", "", ""}}, "\xA1\xB0").empty());
}

TEST(FriendSearch, TheNewestTextWins) {
    LatestSearch search;
    auto first = search.Submit("a");
    ASSERT_TRUE(first);
    EXPECT_FALSE(search.Submit("ab"));
    EXPECT_FALSE(search.Submit("abc"));
    EXPECT_FALSE(search.IsCurrent(first->generation));  // its rows are not shown
    auto next = search.Finish();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "abc");
    EXPECT_TRUE(search.IsCurrent(next->generation));
    EXPECT_FALSE(search.Finish());
    EXPECT_TRUE(search.Submit("x"));  // idle again: runs at once
}

}  // namespace
}  // namespace palbook::list
