/*
 * Pins the rules for pending-message lines, friend sections, paging, object pictures and stored
 * message bodies by comparing literal inputs with exact results. The tests share no state, so they
 * can run in any order. Only the picture test touches the disk, inside a scoped temporary folder.
 * The body test writes documents with the palaver builders and reads them back through
 * ReadStoredBody, so writer and reader must agree on the format.
 */
#include "palbook/history/history_rules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "palaver/wire_formats.h"
#include "platform/testing/temp_folder.h"

namespace palbook::history {
namespace {

// BumpPendingLine may change only the leading count. Names can hold digits, parentheses and double
// spaces, so "7(Ann Lee (sales) 2)" must survive untouched while 9 grows to the two-digit 10.
TEST(PendingLineTest, CountsGrowAndTheRestStays) {
    EXPECT_EQ(PendingLine(1, 42, "伯特"), " (1条) 42(伯特)");
    EXPECT_EQ(PendingCaption(3), "待处理消息：(3)人");
    struct Case {
        std::string line, bumped;
    } cases[] = {
        {" (1条) 42(伯特)", " (2条) 42(伯特)"},
        {" (9条) 7(Ann Lee (sales) 2)", " (10条) 7(Ann Lee (sales) 2)"},
        {" (2条) 5(a  b)", " (3条) 5(a  b)"},
    };
    for (const Case& c : cases) EXPECT_EQ(BumpPendingLine(c.line), c.bumped) << c.line;
}

// An empty raw name gives the default section with online/total, where the total is the member
// count, or the fallback when that is 0. Otherwise the caption takes its bracket from the text
// after the '#' marks: "X#12" shows [12] and ignores the 3 online. A non-numeric tail such as "b"
// is still shown after two marks, but counts as total 0.
TEST(SectionHeaderTest, CaptionsOfGroupNames) {
    struct Case {
        std::string raw;
        int members, online, fallback;
        std::string caption;
        int total;
    } cases[] = {
        {"", 5, 2, 0, "我的好友 [2/5]", 5},
        {"", 0, 0, 7, "我的好友 [0/7]", 7},
        {"我的行业#a#b", 0, 0, 0, "我的行业 [b]", 0},
        {"我的行业#a#21", 0, 0, 0, "我的行业 [21]", 21},
        {"我的行业#a", 0, 0, 0, "我的行业 [0]", 0},
        {"X#12", 0, 3, 0, "X [12]", 12},
        {"plain", 0, 0, 0, " []", 0},
    };
    for (const Case& c : cases) {
        const SectionHeader h = HeaderOf(c.raw, c.members, c.online, c.fallback);
        EXPECT_EQ(h.caption, c.caption) << c.raw;
        EXPECT_EQ(h.total, c.total) << c.raw;
    }
    EXPECT_EQ(SectionName(""), "我的好友");
    EXPECT_EQ(SectionName("X#12"), "X");
    EXPECT_EQ(SectionName("#12"), "我的好友");
}

// Pages count from 0 and hold ten rows: 21 rows make three pages, so page 1 may step to 2, and
// page 2 is refused. A refused step returns page -1 together with the text to show.
TEST(SectionPagingTest, NextAndPreviousLimits) {
    struct Case {
        int total, page;
        int next;  // -1: refused
    } cases[] = {
        {20, 0, 1}, {20, 1, -1}, {21, 1, 2}, {21, 2, -1}, {0, 0, -1}, {10, 0, -1}, {11, 0, 1},
    };
    for (const Case& c : cases) {
        const PageStep step = NextPage(c.page, c.total);
        EXPECT_EQ(step.page, c.next) << c.total << " from " << c.page;
        if (c.next < 0) {
            EXPECT_STREQ(step.refusal, "已经是最后一页");
        }
    }
    EXPECT_EQ(PreviousPage(0).page, -1);
    EXPECT_STREQ(PreviousPage(0).refusal, "已经是第一页");
    EXPECT_EQ(PreviousPage(2).page, 1);
    for (auto [n, pages] : {std::pair{0, 0}, {1, 1}, {10, 1}, {11, 2}, {20, 2}, {21, 3}, {99999, 10000}})
        EXPECT_EQ(PageCountOf(n), pages) << n;
    EXPECT_EQ(ClassOfGroup(1), 30);
    EXPECT_EQ(ClassOfGroup(12), 12);
}

TEST(SectionOrderTest, ChineseByInitialOnlineFirstStableOnEquals) {
    auto row = [](int id, const std::string& company, bool online) {
        SectionRow r;
        r.friendId = id;
        r.sortValue = SortValueOf(company);
        r.online = online;
        r.status = online ? 0 : 3;
        return r;
    };
    // 北 (B), 陈 (C), 安 (A): pinyin initials, among the ASCII capitals.
    EXPECT_EQ(SortValueOf("北京公司"), 'B');
    EXPECT_EQ(SortValueOf("陈氏"), 'C');
    EXPECT_EQ(SortValueOf("安信"), 'A');
    EXPECT_EQ(SortValueOf(""), 0);
    // Input order matters here: 1, 4 and 7 have equal sort values, so an unstable sort could fail
    // the check. Row 8 has no company, and its value 0 puts it ahead of 'A'.
    std::vector<SectionRow> rows = {row(1, "北京公司", true),  row(2, "Zeta", true),  row(3, "安信", true),
                                    row(4, "Bravo", true),     row(5, "陈氏", false), row(6, "Alpha", false),
                                    row(7, "Bravo", true),     row(8, "", true)};
    std::vector<int> order;
    for (const SectionRow& r : DisplayOrder(rows)) order.push_back(r.friendId);
    // Online first; "Bravo" (4, 7) and 北京 (1) share 'B' and keep the set's order.
    EXPECT_EQ(order, (std::vector<int>{8, 3, 1, 4, 7, 2, 6, 5}));
    // Status 3 is the offline one; 0, 1 and 2 all count as online.
    EXPECT_EQ(OnlineCount({0, 3, 1, 3, 2}), 3);
}

// The first two flags enable going back and the last two going forward, so a single page or none
// leaves all four off.
TEST(HistoryPagesTest, ButtonsOfEachPage) {
    struct Case {
        int page, pages;
        PageButtons buttons;
    } cases[] = {
        {0, 0, {}},
        {0, 1, {}},
        {0, 3, {false, false, true, true}},
        {1, 3, {true, true, true, true}},
        {2, 3, {true, true, false, false}},
        {1, 2, {true, true, false, false}},
    };
    for (const Case& c : cases) EXPECT_EQ(PageButtonsFor(c.page, c.pages), c.buttons) << c.page << "/" << c.pages;
    // History pages hold twenty messages, not the ten of a section page: 45 fill 20 + 20 + 5.
    for (auto [n, pages] : {std::pair{0, 0}, {20, 1}, {21, 2}, {45, 3}, {1000, 50}}) EXPECT_EQ(HistoryPageCount(n), pages);
    EXPECT_EQ(MessageHeader("伯特", "2026-12-15 10:00:00"), "  伯特  2026-12-15 10:00:00\r\n");
}

TEST(ObjectPictureTest, EmoticonSendRecvFailureAndHostileNames) {
    platform::testing::ScopedTempFolder temp;
    namespace fs = std::filesystem;
    ObjectFolders f{temp.Path(), "blue", temp.Path() + "/users/image/send", temp.Path() + "/users/image/recv"};
    // both.png lies in both folders to show that send is searched before recv. secret.png exists
    // one level above them, so following the ".." in its case would find it and fail the test.
    for (const std::string& file :
         {f.send + "/both.png", f.recv + "/both.png", f.recv + "/recv_only.png", temp.Path() + "/skins/expression/7.gif",
          temp.Path() + "/users/image/secret.png", temp.Path() + "/outside.png"}) {
        fs::create_directories(fs::path(file).parent_path());
        std::ofstream(file) << "x";
    }
    // This file is never created: the failure path is returned without needing to exist.
    const std::string fail = temp.Path() + "/skins/blue/receiving_fail.png";
    struct Case {
        int sysflag, sysid;
        std::string name, picture;
    } cases[] = {
        {1, 7, "", temp.Path() + "/skins/expression/7.gif"},
        {1, 8, "", fail},
        {0, 0, "C:\\Users\\x\\both.png", f.send + "/both.png"},
        {0, 0, "/home/x/recv_only.png", f.recv + "/recv_only.png"},
        {0, 0, "missing.png", fail},
        {0, 0, "..\\secret.png", fail},  // looked up inside send and recv only
        {0, 0, "..", fail},
        {0, 0, "../../outside.png", fail},
        {0, 0, "a/..", fail},
        {0, 0, "", fail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ObjectPicture(f, c.sysflag, c.sysid, c.name), c.picture) << c.name;
    }
    EXPECT_EQ(SafeBaseName("a\\b/c.gif"), "c.gif");
    // A name ending in ".." has no usable last part, so it becomes empty and ends at the failure
    // picture.
    EXPECT_EQ(SafeBaseName("x/.."), "");
}

TEST(StoredBodyTest, EscapedTextLeaveEnvelopeAndDamage) {
    // The text mixes markup characters with underscore sequences, so it returns unchanged only if
    // escaping and unescaping mirror each other.
    const std::string typed = "a_t b_h c<d&e_";
    palaver::ObjItem emoticon;
    emoticon.cp = 3;
    emoticon.sysflag = 1;
    emoticon.sysid = 7;
    const std::string body =
        palaver::BuildBodyDocument(palaver::BuildObjListText({emoticon}), palaver::BuildImgListText({{"m", "img-1", 5}}), typed);
    StoredBody read = ReadStoredBody(body);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.rtf, typed);
    ASSERT_EQ(read.objects.size(), 1u);
    EXPECT_EQ(read.objects[0].sysid, 7);
    EXPECT_EQ(read.objects[0].cp, 3);
    ASSERT_EQ(read.pictures.size(), 1u);
    EXPECT_EQ(read.pictures[0].imgGuid, "img-1");

    // A leave message nests its body inside an envelope; the same reader must reach the inner
    // text.
    const std::string envelope = palaver::BuildLeaveEnvelope(
        "g-1", "2026-12-15 10:00:00", palaver::BuildLeaveInnerBody(std::string(), "left while away_t"));
    read = ReadStoredBody(envelope);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.rtf, "left while away_t");

    EXPECT_FALSE(ReadStoredBody("not a document").ok);
    EXPECT_FALSE(ReadStoredBody("").ok);
}

}  // namespace
}  // namespace palbook::history
