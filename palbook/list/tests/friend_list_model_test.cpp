/*
 * Tests the friend list's model: the order by status, the online count, the notes and moves it
 * reports, the flash of a new friend, and the paging of a class node. The fixture gives its tests
 * three offline friends, 10, 20 and 30, in a rebuilt list. The order test uses a model of its own
 * and holds every single move against a full SortByStatus.
 */
#include "palbook/list/friend_list_model.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace palbook::list {
namespace {

std::map<int, FriendRow> Rows(std::initializer_list<std::pair<int, int>> idStatus) {
    std::map<int, FriendRow> rows;
    for (auto [id, status] : idStatus) rows[id] = FriendRow{id, status, 0};
    return rows;
}

TEST(SortByStatus, OnlineKindsInOrderThenTheRestEachByAscendingId) {
    // Friends of one online kind go by id and the kinds by status: in the last case 10 and 30
    // (status 0) come before 15 (status 1), though 15 is less than 30.
    struct Case {
        std::map<int, FriendRow> rows;
        std::vector<int> order;
        int online;
    } cases[] = {
        {{}, {}, 0},
        {Rows({{9, 4}, {3, 4}}), {3, 9}, 0},
        {Rows({{5, 2}, {4, 1}, {3, 0}, {2, 4}, {1, 3}}), {3, 4, 5, 1, 2}, 3},
        {Rows({{30, 0}, {10, 0}, {20, 7}, {15, 1}}), {10, 30, 15, 20}, 3},
    };
    for (const Case& c : cases) {
        std::vector<int> order;
        EXPECT_EQ(SortByStatus(c.rows, order), c.online);
        EXPECT_EQ(order, c.order);
    }
}

class FriendListModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int id : {10, 20, 30}) ASSERT_TRUE(model.AddFriend(id));
        model.Rebuild();
        // Drops notes left by the setup; later tests compare whole note lists, and a leftover
        // would fail them.
        model.TakeNotes();
    }
    FriendListModel model;
};

TEST_F(FriendListModelTest, NewRowsLookOfflineAndAreCountedOnce) {
    EXPECT_FALSE(model.AddFriend(10));
    const FriendRow* row = model.Find(20);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, kOfflineStatus);
    EXPECT_EQ(row->alpha, kOfflineAlpha);
    EXPECT_EQ(model.Total(), 3);
    EXPECT_EQ(model.Online(), 0);
}

TEST_F(FriendListModelTest, StatusChangesMoveCountsOnlyAcrossOnlineAndOffline) {
    // The steps share one model and build on each other, so online is the running count after each
    // step. An alpha of -1 marks the friend that is not in the list, whose row is not looked up.
    struct Step {
        int id, status;
        bool changed;
        int online;
        bool countsNote;
        int alpha;
    } steps[] = {
        {30, 0, true, 1, true, 255},    // comes online
        {30, 0, false, 1, false, 255},  // same status: nothing
        {30, 2, true, 1, false, 255},   // online kind to online kind
        {20, 3, true, 1, false, 60},    // 3 is offline too
        {30, 3, true, 0, true, 60},     // goes offline
        {99, 0, false, 0, false, -1},   // unknown friend
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << s.id << " -> " << s.status);
        EXPECT_EQ(model.SetStatus(s.id, s.status), s.changed);
        EXPECT_EQ(model.Online(), s.online);
        const auto notes = model.TakeNotes();
        // The note carries the total first and the online count second.
        const std::vector<ListNote> counts{{TMSG_FRD_COUNTS, 3, static_cast<LPARAM>(s.online)}};
        EXPECT_EQ(notes, s.countsNote ? counts : std::vector<ListNote>{});
        if (s.alpha >= 0) {
            EXPECT_EQ(model.Find(s.id)->alpha, s.alpha);
        }
    }
}

// Status decides before id: 30 (status 0) rises above 20 (status 1), and both above the offline
// 10. With all offline the rebuild falls back to plain ids.
TEST_F(FriendListModelTest, AnOnlineFriendMovesUpAtTheNextRebuild) {
    model.SetStatus(30, 0);
    model.SetStatus(20, 1);
    EXPECT_EQ(model.Rebuild(), (std::vector<int>{30, 20, 10}));
    model.AllOffline();
    EXPECT_EQ(model.Online(), 0);
    // The two SetStatus calls left notes as well, so only the last note is checked.
    EXPECT_EQ(model.TakeNotes().back(), (ListNote{TMSG_FRD_COUNTS, 3, 0}));
    EXPECT_EQ(model.Rebuild(), (std::vector<int>{10, 20, 30}));
}

// After a rebuild each status change moves only the friend's id; the order is always the one a
// whole rebuild would give, and the move says from where to where.
TEST(FriendListModelOrder, EachChangeKeepsTheOrderAWholeRebuildGives) {
    FriendListModel model;
    // 61 is prime, so id * 7 % 61 takes each value from 1 to 60 exactly once, out of order: 7, 14,
    // up to 56, then 2.
    for (int id = 1; id <= 60; ++id) model.AddFriend(id * 7 % 61);
    model.Rebuild();
    // A fixed seed gives the same 400 steps on each run, so a failure can be repeated.
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of a generator of this kind repeat after a short period, hence the shift.
        return (seed >> 8) % n;
    };
    for (int step = 0; step < 400; ++step) {
        const int id = static_cast<int>(next(60) + 1) * 7 % 61;
        const int status = static_cast<int>(next(6));  // 0-2 online kinds, 3-5 offline
        SCOPED_TRACE(testing::Message() << "step " << step << ": " << id << " -> " << status);
        const std::vector<int> before = model.Displayed();
        const bool changed = model.SetStatus(id, status);
        FriendListModel::Move move;
        // Setting the status a friend already has must leave no move to take.
        ASSERT_EQ(model.TakeMove(&move), changed);
        EXPECT_FALSE(model.TakeMove(&move)) << "a move is told once";
        // The expected order comes from the model's own rows, sorted as a whole, and not from a
        // second record kept by the test.
        std::map<int, FriendRow> rows;
        for (int f : before) rows[f] = *model.Find(f);
        std::vector<int> whole;
        SortByStatus(rows, whole);
        ASSERT_EQ(model.Displayed(), whole);
        if (changed) {
            // from is an index into the old order and to an index into the new one.
            EXPECT_EQ(before.at(move.from), id);
            EXPECT_EQ(whole.at(move.to), id);
        }
    }
    // A friend added breaks the kept order until the next rebuild.
    model.AddFriend(100);
    model.SetStatus(100, 0);
    EXPECT_FALSE(model.TakeMove(nullptr));
    const std::vector<int> order = model.Rebuild();
    EXPECT_NE(std::find(order.begin(), order.end(), 100), order.end());
    EXPECT_TRUE(model.SetStatus(100, 1));
    EXPECT_TRUE(model.TakeMove(nullptr)) << "kept again after the rebuild";
}

TEST_F(FriendListModelTest, AnInfoRefreshKeepsTheOnlineKindTheListHolds) {
    model.SetStatus(20, 1);  // busy
    // Friend 99, which the list does not hold, is answered like one that was offline: online gives
    // status 0.
    struct Case {
        int id;
        bool online;
        int status;
    } cases[] = {
        {20, true, 1},   // still online: keeps busy
        {20, false, 4},  // went offline
        {10, true, 0},   // was offline, now online
        {10, false, 4},
        {99, true, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(model.StatusAfterInfoUpdate(c.id, c.online), c.status) << c.id;
}

TEST_F(FriendListModelTest, ANewFriendFlashesSevenTimesUnlessItsStatusComesFirst) {
    model.StartFlash(10);
    // The tick that returns false counts as well, hence ticks + 1.
    int ticks = 0;
    while (model.FlashTick(10)) ++ticks;
    EXPECT_EQ(ticks + 1, kFlashTicks);
    EXPECT_EQ(model.TakeNotes(), std::vector<ListNote>(7, ListNote{TMSG_FRD_FLASH, 10, 0}));

    // The friend's first status ends the flash after a single tick.
    model.StartFlash(20);
    model.FlashTick(20);
    model.SetStatus(20, 0);
    EXPECT_FALSE(model.IsFlashing(20));
    EXPECT_FALSE(model.FlashTick(20));

    // A deleted friend's flash ends with its row: no further query follows for it.
    model.StartFlash(30);
    EXPECT_TRUE(model.RemoveFriend(30));
    EXPECT_FALSE(model.IsFlashing(30));
    // Clears what came before, so the empty list below shows that the tick on the removed friend
    // raised no note.
    model.TakeNotes();
    EXPECT_FALSE(model.FlashTick(30));
    EXPECT_TRUE(model.TakeNotes().empty());
}

// A page holds ten friends, so 25 fill pages 0 to 2 at offsets 0, 10 and 20. An offset still at -1
// means the call wrote none.
TEST(PageRequests, AClassOfTwentyFiveHasThreePagesAndOneRequestAtATime) {
    ClassPage node{7, 25, 0};
    PageRequests paging;
    struct Step {
        bool next;
        bool arrive;  // the page arrives before the next press
        PageAnswer answer;
        int offset, page;
    } steps[] = {
        {false, true, PageAnswer::AlreadyFirst, -1, 0},
        {true, true, PageAnswer::Request, 10, 1},
        {true, false, PageAnswer::Request, 20, 2},
        {true, true, PageAnswer::Busy, -1, 2},  // a quick second press sends nothing
        {true, true, PageAnswer::AlreadyLast, -1, 2},
        {false, true, PageAnswer::Request, 10, 1},
        {false, true, PageAnswer::Request, 0, 0},
    };
    // The third step leaves its request open, so the fourth press is Busy and changes neither page
    // nor offset; the arrival after it lets the fifth press be answered again.
    for (const Step& s : steps) {
        int offset = -1;
        EXPECT_EQ(paging.OnPageButton(node, s.next, &offset), s.answer);
        EXPECT_EQ(offset, s.offset);
        EXPECT_EQ(node.curPage, s.page);
        if (s.arrive) paging.OnPageArrived();
    }
    EXPECT_FALSE(paging.Outstanding());
}

}  // namespace
}  // namespace palbook::list
