/*
 * Table-driven tests of the rules behind the contact dialogs, run on plain values with no window
 * and no service. They follow a search from the form through the query it sends to the reply it
 * gets back, and also cover adding a friend, the texts of a user's details, the home page to open
 * and the placing of a face picture. Small helpers build friend sets and reply documents or
 * flatten results into strings, so that one table row holds a whole expectation. FindPaging keeps
 * an offset between calls, so the order of calls matters wherever one instance is used more than
 * once.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "palbook/dialogs/contact_rules.h"

namespace palbook {
namespace {

// Ids run upwards from first: Friends(3) is {1000, 1001, 1002}, so 1001 is a friend there. The ids
// 7 and 42 used below stay outside the set even at 120 friends, which ends at 1119.
std::set<int> Friends(int count, int first = 1000) {
    std::set<int> ids;
    for (int i = 0; i < count; ++i) ids.insert(first + i);
    return ids;
}

TEST(AddFriendChecks, RunInOrderAndStopAtTheFirst) {
    const int self = 7;
    struct Case {
        const char* what;
        std::set<int> friends;
        int user;
        const char* refusal;  // null: the dialog opens
    };
    // The rows with 119 and 120 friends pin the limit from both sides. The row with 120 friends
    // and user 7 breaks two rules at once, so the text it expects fixes which check comes first.
    const std::vector<Case> cases = {
        {"119 friends still pass", Friends(119), 42, nullptr},
        {"120 friends are the limit", Friends(120), 42, "已达到好友上限，无法添加好友！"},
        {"the limit comes before oneself", Friends(120), self, "已达到好友上限，无法添加好友！"},
        {"oneself", Friends(3), self, "不能添加自己为好友"},
        {"an existing friend", Friends(3), 1001, "此用户已是你的联系人"},
        {"no user", Friends(3), 0, "请重新查询"},
        {"an empty list, a new user", {}, 42, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const char* refusal = AddFriendRefusal(c.friends, self, c.user);
        // A std::string must not be built from a null pointer, so a null on either side becomes
        // "(opens)" first. Comparing strings also compares the texts rather than the addresses of
        // the literals.
        EXPECT_EQ(refusal ? std::string(refusal) : std::string("(opens)"), c.refusal ? std::string(c.refusal) : std::string("(opens)"));
    }
}

// The standard text replaces an empty message and nothing else: a single blank counts as a
// message, and line breaks go through unchanged.
TEST(AddFriendChecks, AnEmptyMessageGoesOutAsTheStandardRequest) {
    EXPECT_EQ(VerificationText(""), "添加好友请求:");
    EXPECT_EQ(VerificationText(" "), " ");
    EXPECT_EQ(VerificationText("你好\r\n我是张三"), "你好\r\n我是张三");
}

// A message is looked at before the query, and the query is dereferenced only once it is known to
// be there. The key printed is the text for kind 1 and the number for the other kinds, so a row
// shows just the key that its kind uses.
std::string Describe(const FindStep& step) {
    if (step.message) return std::string("message ") + step.message;
    if (!step.query) return "nothing";
    const FindQuery& q = *step.query;
    return "kind " + std::to_string(q.kind) + " key " + (q.kind == 1 ? q.textKey : std::to_string(q.numberKey)) + " offset " +
           std::to_string(q.offset) + " count " + std::to_string(q.count) + " online " + std::to_string(q.online);
}

TEST(FindQueries, EachModeSendsItsArguments) {
    struct Case {
        const char* what;
        FindForm form;
        const char* sent;
    };
    FindForm online;
    // Ticking the three online boxes together shows that mode 0 ignores them: its query still says
    // online 0, while modes 1 to 3 turn the tick into online 1.
    online.online[0] = online.online[1] = online.online[2] = true;
    // The form is taken by value, so filling in one row leaves the shared online form as it was
    // for the next.
    auto with = [](FindForm f, int mode, const char* number, const char* keyword, int subclass) {
        f.mode = mode;
        f.number = number;
        f.keyword = keyword;
        f.subclass = subclass;
        return f;
    };
    // 4294987297 is 2^32 + 20001. A conversion that wrapped at 32 bits would turn it into 20001,
    // the number the first row accepts, so the row makes sure that overflow is refused. The count
    // of 11 is one more than the ten rows of a page; the extra user tells whether another page
    // follows.
    const std::vector<Case> cases = {
        {"a number", with({}, 0, "20001", "", -1), "kind 0 key 20001 offset 0 count 0 online 0"},
        {"blanks around the number", with(online, 0, " 20001\t", "", -1), "kind 0 key 20001 offset 0 count 0 online 0"},
        {"digits then letters are no number", with(online, 0, "123ab", "", -1), "message 请输入由数字组成的Lumora号"},
        {"letters only are no number", with({}, 0, "ab", "", -1), "message 请输入由数字组成的Lumora号"},
        {"a sign is no digit", with({}, 0, "-5", "", -1), "message 请输入由数字组成的Lumora号"},
        {"digits past a number's range", with({}, 0, "4294987297", "", -1), "message 请输入由数字组成的Lumora号"},
        {"no number", with({}, 0, "", "x", -1), "message 请输入一个Lumora号"},
        {"blanks only", with({}, 0, "  ", "x", -1), "message 请输入一个Lumora号"},
        {"a keyword, eleven asked", with({}, 1, "", "机械", -1), "kind 1 key 机械 offset 0 count 11 online 0"},
        {"a keyword, online only", with(online, 1, "", "机械", -1), "kind 1 key 机械 offset 0 count 11 online 1"},
        {"no keyword", with({}, 1, "5", "", -1), "message 请输入关键字"},
        {"an industry sub-class", with(online, 2, "", "", 31), "kind 2 key 31 offset 0 count 11 online 1"},
        {"an industry without sub-class", with({}, 2, "", "", -1), "kind 2 key -1 offset 0 count 11 online 0"},
        {"all users", with(online, 3, "", "", -1), "kind 3 key 0 offset 0 count 11 online 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh paging for each row keeps an offset left by one search out of the next.
        FindPaging paging;
        EXPECT_EQ(Describe(paging.Search(c.form)), c.sent);
    }
}

TEST(FindQueries, PagingMovesByTenAndStopsAtTheEnds) {
    FindForm all;
    all.mode = 3;
    FindPaging paging;
    EXPECT_EQ(Describe(paging.Previous(all)), "message 已经是第一页");
    EXPECT_EQ(Describe(paging.Search(all)), "kind 3 key 0 offset 0 count 11 online 0");
    // The answer decides whether Next may move: false means that more users follow, true means
    // that the last page has been reached.
    paging.OnAnswer(false);
    EXPECT_EQ(Describe(paging.Next(all)), "kind 3 key 0 offset 10 count 11 online 0");
    paging.OnAnswer(false);
    EXPECT_EQ(Describe(paging.Next(all)), "kind 3 key 0 offset 20 count 11 online 0");
    paging.OnAnswer(true);
    EXPECT_EQ(Describe(paging.Next(all)), "message 已经是最后一页");
    // The refused Next left the offset at 20, so the Previous below goes to 10 rather than 20.
    EXPECT_EQ(paging.Offset(), 20);
    EXPECT_EQ(Describe(paging.Previous(all)), "kind 3 key 0 offset 10 count 11 online 0");
    EXPECT_EQ(Describe(paging.Previous(all)), "kind 3 key 0 offset 0 count 11 online 0");
    EXPECT_EQ(Describe(paging.Previous(all)), "message 已经是第一页");

    // A new search starts at the first page again, whatever the paging did before.
    paging.OnAnswer(false);
    // Moves the offset to 10, so that the 0 expected from the following search proves a reset and
    // not just an untouched start.
    paging.Next(all);
    EXPECT_EQ(Describe(paging.Search(all)), "kind 3 key 0 offset 0 count 11 online 0");

    // A number has no pages: paging moves the offset and sends nothing; a keyword paged without
    // a keyword asks for one.
    FindForm number;
    number.number = "20001";
    paging.Search(number);
    paging.OnAnswer(false);
    EXPECT_EQ(Describe(paging.Next(number)), "nothing");
    EXPECT_EQ(paging.Offset(), 10);
    // Searching by number again works after paging: the offset goes from 10 back to 0 and the
    // query is sent.
    EXPECT_EQ(Describe(paging.Search(number)), "kind 0 key 20001 offset 0 count 0 online 0");
    FindForm keyword;
    keyword.mode = 1;
    paging.OnAnswer(false);
    EXPECT_EQ(Describe(paging.Next(keyword)), "message 请输入关键字");
    // The step to 10 happens even though the empty keyword kept a query from being made.
    EXPECT_EQ(paging.Offset(), 10);
}

// The total stays 99 however many users are written, so a test that expects the last page shows
// that the end is judged by the users received and not by this attribute. Ids start at 20001, and
// product can be made long to swell the document.
std::string Reply(int users, const std::string& product = "p") {
    std::string doc = "<result><row><userinfo offset=\"0\" ret=\"1\" total=\"99\">";
    for (int i = 1; i <= users; ++i)
        doc += "<user userid=\"" + std::to_string(20000 + i) + "\" companyname=\"c" + std::to_string(i) + "\" product=\"" + product + "\"/>";
    return doc + "</userinfo></row></result>";
}

// Leaves the 20000 out, so users 20003, 20002 and 20001 read "3,2,1" from top to bottom.
std::string Ids(const FindPage& page) {
    std::string out;
    for (const FoundUser& user : page.rows) out += (out.empty() ? "" : ",") + std::to_string(user.id - 20000);
    return out;
}

TEST(FindReplies, TenRowsAPageTheFirstAtTheBottom) {
    struct Case {
        const char* what;
        std::string doc;
        bool parses;
        const char* rows;  // user numbers top to bottom, less 20000
        bool lastPage;
    };
    // With eleven users, number 11 is dropped and merely clears lastPage; the other ten are shown
    // in reverse, so user 1 stands at the bottom. Exactly ten leaves no extra user, hence the last
    // page. Well-formed XML without users is an empty last page, whereas text that does not parse
    // gives no page at all.
    const std::vector<Case> cases = {
        {"eleven users: ten shown, more to come", Reply(11), true, "10,9,8,7,6,5,4,3,2,1", false},
        {"exactly ten: the last page", Reply(10), true, "10,9,8,7,6,5,4,3,2,1", true},
        {"three", Reply(3), true, "3,2,1", true},
        {"a row without users", "<r><row/></r>", true, "", true},
        {"no row", "<result><other/></result>", true, "", true},
        {"an empty root", "<result/>", true, "", true},
        {"not XML", "<result><row>", false, "", false},
        {"nothing", "", false, "", false},
        // Longer than any fixed copy buffer: still one page of ten.
        {"a long page", Reply(11, std::string(5000, 'x')), true, "10,9,8,7,6,5,4,3,2,1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto page = ParseFindReply(c.doc);
        // The assertion ends the test on a mismatch. Past the check below the page is present, so
        // dereferencing it is valid; rows and lastPage of the unparsable cases are never compared.
        ASSERT_EQ(page.has_value(), c.parses);
        if (!page) continue;
        EXPECT_EQ(Ids(*page), c.rows);
        EXPECT_EQ(page->lastPage, c.lastPage);
    }
}

// Rows come in reverse, so the second user of the document is rows[0]. An id that is no number
// keeps its text and gets the value 0, a missing product does not cost the row, and the entity
// &amp; arrives decoded.
TEST(FindReplies, RowsCarryTheServersTexts) {
    auto page = ParseFindReply(
        "<x><row><userinfo><user userid=\"20005\" companyname=\"东方&amp;机械\" product=\"轴承\"/>"
        "<user userid=\"abc\" companyname=\"\"/></userinfo></row></x>");
    ASSERT_TRUE(page);
    ASSERT_EQ(page->rows.size(), 2u);
    EXPECT_EQ(page->rows[0].idText, "abc");
    EXPECT_EQ(page->rows[0].id, 0);
    EXPECT_EQ(page->rows[1].id, 20005);
    EXPECT_EQ(page->rows[1].company, "东方&机械");
    EXPECT_EQ(page->rows[1].product, "轴承");
}

TEST(UserDetails, BoxesFromTheRecord) {
    // An empty record still gives formatted texts: the id 0 in brackets after an empty name, and
    // the separator between two empty industry names. Sex 0 shows as 女 and sex 1, below, as 男.
    const UserTexts empty = UserDetailTexts(UserRecord{}, "", "");
    EXPECT_EQ(empty.name, "(0)");
    EXPECT_EQ(empty.sex, "女");
    EXPECT_EQ(empty.industry, ">>");
    EXPECT_EQ(empty.score, "");

    // The values are matched to the fields by position, so reordering the fields of UserRecord
    // would put texts into the wrong boxes here.
    UserRecord full{20001, "东方机械", "张三", 1, "z@example.com", "13800000000", "http://dongfang.example", "北京"};
    const UserTexts texts = UserDetailTexts(full, "机械", "轴承");
    const std::vector<std::pair<std::string, std::string>> boxes = {
        {texts.name, "张三(20001)"},   {texts.sex, "男"},          {texts.score, ""},
        {texts.company, "东方机械"},   {texts.industry, "机械>>轴承"}, {texts.email, "z@example.com"},
        {texts.mobile, "13800000000"}, {texts.homePage, "http://dongfang.example"}, {texts.address, "北京"},
    };
    for (const auto& [shown, expected] : boxes) EXPECT_EQ(shown, expected);
}

// An address is opened as written if its scheme is http or https in either case, a host follows
// and no user part stands before an @. Anything else falls back to the site.
TEST(UserDetails, OnlyWebAddressesOpenAsHomePages) {
    const std::string site = "http://127.0.0.1:8080/site";
    struct Case {
        const char* home;
        std::string opened;
    };
    const std::vector<Case> cases = {
        {"http://dongfang.example/", "http://dongfang.example/"},
        {"HTTPS://dongfang.example:8443/a?b=c", "HTTPS://dongfang.example:8443/a?b=c"},
        {"dongfang.example", site},
        {"www.dongfang.example/index.html", site},
        {"file:///usr/bin/xterm", site},
        {"file://share/tools/run.exe", site},
        {"\\\\share\\tools\\run.exe", site},
        {"javascript:alert(1)", site},
        {"ftp://dongfang.example/", site},
        {"http://", site},
        {"http://evil@host/", site},
        {"", site},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home);
        EXPECT_EQ(HomePageTarget(c.home, site), c.opened);
    }
    // Without a usable site setting nothing opens.
    EXPECT_EQ(HomePageTarget("dongfang.example", ""), "");
    // The site setting has to be a web address as well; it is not passed on unchecked.
    EXPECT_EQ(HomePageTarget("dongfang.example", "file:///etc"), "");
}

TEST(AvatarCopy, ShrunkToThirtyTwoAndCentred) {
    struct Case {
        int w, h;
        FacePlacement placed;
    };
    // For 64 x 32 the longer side is halved to 32, the height becomes 16, and (32 - 16) / 2 = 8
    // centres it. For 3000 x 4 the height would be 4 * 32 / 3000, which is below 1, so it is
    // raised to 1 and placed at (32 - 1) / 2 = 15, rounded down.
    const std::vector<Case> cases = {
        {64, 32, {0, 8, 32, 16}},
        {32, 64, {8, 0, 16, 32}},
        {32, 32, {0, 0, 32, 32}},
        {1, 1, {15, 15, 1, 1}},  // never enlarged
        {4000, 3000, {0, 4, 32, 24}},
        {3000, 4, {0, 15, 32, 1}},  // a thin strip keeps one line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const FacePlacement p = FitFaceCopy(c.w, c.h, 32);
        // Gathered into vectors, the four numbers are compared together and a failure prints both
        // placements whole.
        EXPECT_EQ(std::vector<int>({p.x, p.y, p.cx, p.cy}), std::vector<int>({c.placed.x, c.placed.y, c.placed.cx, c.placed.cy}));
    }
    const FacePlacement preview = FitFaceCopy(4000, 3000, 105);
    EXPECT_EQ(preview.cx, 105);
    // 3000 * 105 / 4000 is 78.75, and the fraction is cut off rather than rounded up.
    EXPECT_EQ(preview.cy, 78);
}

}  // namespace
}  // namespace palbook
