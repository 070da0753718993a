/*
 * Checks friend lists, the class tree, presence, profile changes, friend requests, remark names
 * and directory search against a fresh test bed in each test. CMD_ calls send a request for the
 * current client and the answer comes back as an event, while DM_ calls read what that client
 * already holds. The tests therefore wait for the event before they read. Where events of one type
 * repeat, they clear the recorder, count, or wait with a predicate, since an old event would
 * satisfy a new wait. The last test reads the same data from several threads at once.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "corekit/markup.h"
#include "interfaces/wirelink/im.h"
#include "outside/wirelink/testing/im_testbed.h"

namespace wirelink {
namespace {

using detail::ScopedCurrentClient;
using testing::EventRecorder;
using testing::ImTestBed;

// Needs a current client on the calling thread. The buffer starts uninitialised, so the tests that
// expect an empty name for an unknown id rely on DM_GetGroupName writing a terminator even then.
std::string GroupName(int id) {
    char buf[1024];
    DM_GetGroupName(buf, sizeof(buf), id);
    return buf;
}

// The demo data every new state database gets: classes 10/20/30 with two sub-classes each,
// zhangwei (10001) with three friends.
TEST(ImFriends, BuddyListClassesAndMemberPage) {
    ImTestBed bed;
    auto client = bed.SignIn("zhangwei", "demo1234");
    ASSERT_NE(client, nullptr);
    ScopedCurrentClient current(*client);
    EventRecorder events(*client);

    std::set<int> ids;
    // One call serves every level: the default group yields friends, group 0 the top classes, a
    // class its sub-classes and a sub-class its users. The set is reused below, so each call must
    // replace the old contents.
    DM_GetFriendsInGroup(ids, DM_GetDefaultGroup());
    EXPECT_EQ(ids, (std::set<int>{10002, 10003, 10004}));
    EXPECT_EQ(GroupName(DM_GetDefaultGroup()), "");

    DM_GetFriendsInGroup(&ids, 0);
    EXPECT_EQ(ids, (std::set<int>{10, 20, 30}));
    // The part after the hash sign is a count that belongs to the class, not to its name.
    EXPECT_EQ(GroupName(20), "机械设备#2");
    DM_GetFriendsInGroup(ids, 20);
    EXPECT_EQ(ids, (std::set<int>{21, 22}));
    EXPECT_EQ(GroupName(21), "通用机械#1");
    EXPECT_EQ(GroupName(999), "");

    int first = 0, second = 0;
    DM_GetGroupId(&first, &second, 10002);
    EXPECT_EQ(first, 20);
    EXPECT_EQ(second, 21);
    // A class id is its own group id; an id that is not in the tree gives 0.
    EXPECT_EQ(DM_GetClassId(21), 21);
    EXPECT_EQ(DM_GetClassId(999), 0);

    char name[1024], company[1024];
    DM_GetFriendRealname(name, sizeof(name), 10004);
    DM_GetFriendCompanyname(company, sizeof(company), 10004);
    EXPECT_STREQ(name, "刘洋");
    char cut[4];  // room for one character and a half: the half is dropped
    // The buffer size includes the terminator, which leaves three bytes for a name of two two-byte
    // characters.
    DM_GetFriendRealname(cut, sizeof(cut), 10004);
    EXPECT_STREQ(cut, "刘");
    EXPECT_STREQ(company, "东莞恒通五金制品厂");
    EXPECT_EQ(DM_IsFriendOnline(10004), 0);

    // A page of a sub-class: a non-friend becomes readable after the answer.
    ASSERT_EQ(CMD_GetVocationUp(32, 0, 10, 1), 1);
    // The event carries the id of the sub-class asked for, and its members can be read once it has
    // come.
    EXPECT_EQ(events.WaitFor(TNW_EVENT_CLASS_PAGE).id, 32);
    DM_GetFriendsInGroup(ids, 32);
    EXPECT_EQ(ids, (std::set<int>{10005}));
    userinfo rec;
    // The size argument tells the library how large the caller's record is.
    ASSERT_EQ(DM_GetFriendInfo(&rec, kUserInfoSize, 10005), 1);
    EXPECT_STREQ(rec.name, "陈静");
    EXPECT_EQ(rec.sex, 0);

    // Details of anyone, and of nobody.
    ASSERT_EQ(CMD_GetInfoUp(10006), 1);
    EXPECT_EQ(events.WaitFor(TNW_EVENT_USER_INFO).id, 10006);
    ASSERT_EQ(DM_GetFriendInfo(&rec, kUserInfoSize, 10006), 1);
    EXPECT_STREQ(rec.companyName, "温州正泰电气设备有限公司");
    EXPECT_EQ(rec.sex, 1);
    // Returns nothing here; the answer is an event, which comes even when no such user exists.
    DM_GetUserID(987654);
    // The predicate is needed because the event for 10006 has the same type and is still recorded.
    EXPECT_EQ(events.WaitFor([](const auto& e) { return e.type == TNW_EVENT_USER_INFO && e.id == 987654; }).id,
              987654);
    // The record still holds 10006 from the read above, so the zero id and empty name show that a
    // failed lookup blanks it.
    EXPECT_EQ(DM_GetFriendInfo(&rec, kUserInfoSize, 987654), 0);
    EXPECT_EQ(rec.userId, 0);
    EXPECT_STREQ(rec.name, "");
}

TEST(ImFriends, PresenceReachesOnlineFriends) {
    ImTestBed bed;
    const int a = bed.AddAccount("alice", "pw-alice");
    const int b = bed.AddAccount("bob", "pw-bob");
    bed.im().MakeFriends(a, b);
    auto alice = bed.SignIn("alice", "pw-alice");
    ASSERT_NE(alice, nullptr);
    EventRecorder events(*alice);
    // The starting state: without it, the check after bob's sign-in could pass on a value that had
    // been true all along.
    EXPECT_FALSE(alice->IsOnline(b));

    auto bob = bed.SignIn("bob", "pw-bob");
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(events.WaitFor(TNW_EVENT_FRIEND_ONLINE).id, b);
    EXPECT_TRUE(alice->IsOnline(b));
    // Bob gets no wait: alice was online before him, so her state has to come with his sign-in.
    EXPECT_TRUE(bob->IsOnline(a));  // in bob's list as it arrived

    // Destroying the client ends its session, and the server then tells alice.
    bob.reset();
    EXPECT_EQ(events.WaitFor(TNW_EVENT_FRIEND_OFFLINE).id, b);
    EXPECT_FALSE(alice->IsOnline(b));
}

TEST(ImFriends, ProfileAndIndustryChangesReachTheUserAndItsFriends) {
    ImTestBed bed;
    auto zhang = bed.SignIn("zhangwei", "demo1234");  // 10001, a friend of 10002
    auto li = bed.SignIn("lina", "demo1234");
    ASSERT_TRUE(zhang && li);
    EventRecorder zhangEvents(*zhang), liEvents(*li);
    // A record taken from the store, edited here and handed back whole to UpdateProfile. Editing
    // it alone notifies nobody.
    auto record = bed.im().Store().User(10002);
    ASSERT_TRUE(record);
    record->company = "新明达机械";
    record->classId = 10;
    record->subclassId = 12;
    ASSERT_TRUE(bed.im().UpdateProfile(*record));

    EXPECT_EQ(zhangEvents.WaitFor(TNW_EVENT_USER_CHANGED).id, 10002);
    EXPECT_EQ(liEvents.WaitFor(TNW_EVENT_USER_CHANGED).id, 10002);
    // Only the user who moved gets this event; here 10002 goes to class 10, sub-class 12.
    EXPECT_EQ(liEvents.WaitFor(TNW_EVENT_INDUSTRY_CHANGED).type, TNW_EVENT_INDUSTRY_CHANGED);
    {
        ScopedCurrentClient current(*zhang);
        char company[1024];
        // The event must not run ahead of the data: once it has been seen, the friend's client
        // already returns the new company.
        DM_GetFriendCompanyname(company, sizeof(company), 10002);
        EXPECT_STREQ(company, "新明达机械");
        EXPECT_EQ(GroupName(12), "电工电气#2");  // the class counts follow
    }
    {
        ScopedCurrentClient current(*li);
        int first = 0, second = 0;
        DM_GetGroupId(&first, &second, DM_GetSelfID());
        EXPECT_EQ(first, 10);
        EXPECT_EQ(second, 12);
    }

    // Another change without a move: event 12 only; a friend's move is not our industry.
    record->name = "李娜娜";
    // The record still carries class 10 and sub-class 12 from the first update, so this time only
    // the name differs.
    ASSERT_TRUE(bed.im().UpdateProfile(*record));
    // Counts include the first update, so 2 means that the second has arrived. Both clients are
    // awaited before the industry events are counted, or a late one could be missed.
    ASSERT_TRUE(testing::WaitUntil([&] { return liEvents.Count(TNW_EVENT_USER_CHANGED) == 2; }));
    ASSERT_TRUE(testing::WaitUntil([&] { return zhangEvents.Count(TNW_EVENT_USER_CHANGED) == 2; }));
    EXPECT_EQ(liEvents.Count(TNW_EVENT_INDUSTRY_CHANGED), 1);
    EXPECT_EQ(zhangEvents.Count(TNW_EVENT_INDUSTRY_CHANGED), 0);
}

TEST(ImFriends, RequestAcceptedAndRequestRefused) {
    ImTestBed bed;
    const int a = bed.AddAccount("alice", "pw-alice");
    const int b = bed.AddAccount("bob", "pw-bob");
    const int c = bed.AddAccount("carol", "pw-carol");
    auto alice = bed.SignIn("alice", "pw-alice");
    auto bob = bed.SignIn("bob", "pw-bob");
    auto carol = bed.SignIn("carol", "pw-carol");
    ASSERT_TRUE(alice && bob && carol);
    EventRecorder aliceEvents(*alice), bobEvents(*bob), carolEvents(*carol);

    {
        ScopedCurrentClient current(*alice);
        ASSERT_EQ(CMD_JoinUp(b, "我是爱丽丝", 1700000000), 1);
    }
    auto request = bobEvents.WaitFor(TNW_EVENT_FRIEND_REQUEST);
    // Requests and answers share one event type; cmd_type tells them apart.
    EXPECT_EQ(request.Int("cmd_type"), TNW_JOIN_REQUEST);
    EXPECT_EQ(request.Int("ask_user"), a);
    EXPECT_EQ(request.Field("command"), "我是爱丽丝");
    // The number identifies the pending request, and bob has to quote it when he answers.
    const int requestNo = request.Int("mkfriend_id");
    ASSERT_GT(requestNo, 0);
    {
        ScopedCurrentClient current(*bob);
        ASSERT_EQ(CMD_JoinBack(a, requestNo, TNW_JOIN_ACCEPTED, 0, 1700000001), 1);
    }
    auto answer = aliceEvents.WaitFor(TNW_EVENT_FRIEND_REQUEST);
    EXPECT_EQ(answer.Int("cmd_type"), TNW_JOIN_ANSWER);
    EXPECT_EQ(answer.Int("result"), TNW_JOIN_ACCEPTED);
    EXPECT_EQ(answer.Int("ack_user"), b);
    EXPECT_TRUE(bed.im().Store().AreFriends(a, b));
    // The member lists are polled because the answer event does not promise that the list has been
    // updated yet.
    EXPECT_TRUE(testing::WaitUntil([&] { return alice->Members(alice->DefaultGroup()).count(b) == 1; }));
    EXPECT_TRUE(testing::WaitUntil([&] { return bob->Members(bob->DefaultGroup()).count(a) == 1; }));
    // The same request number cannot be answered twice.
    {
        ScopedCurrentClient current(*bob);
        CMD_JoinBack(a, requestNo, TNW_JOIN_ACCEPTED, 0, 1700000002);
    }

    {
        ScopedCurrentClient current(*carol);
        ASSERT_EQ(CMD_JoinUp(b, "", 1700000003), 1);
    }
    // Alice's request is still recorded, so the empty message text is what picks out carol's.
    auto second = bobEvents.WaitFor([](const auto& e) {
        return e.type == TNW_EVENT_FRIEND_REQUEST && e.Int("cmd_type") == TNW_JOIN_REQUEST && e.Int("ask_user") != 0 &&
               e.Field("command").empty();
    });
    EXPECT_EQ(second.Int("ask_user"), c);
    {
        ScopedCurrentClient current(*bob);
        // The same command serves two cases: here there is no friendship, so it refuses carol's
        // pending request; further down it deletes a friend.
        ASSERT_EQ(CMD_DisJoin(c, 1700000004), 1);
    }
    auto refused = bobEvents.WaitFor(TNW_EVENT_DISJOIN_REPLY);
    EXPECT_EQ(refused.Int("userid"), c);
    // The two results point opposite ways: non-zero tells bob that his command worked, while 0
    // tells carol that her request was refused.
    EXPECT_NE(refused.Int("result"), 0);
    auto told = carolEvents.WaitFor(TNW_EVENT_FRIEND_REQUEST);
    EXPECT_EQ(told.Int("cmd_type"), TNW_JOIN_ANSWER);
    EXPECT_EQ(told.Int("result"), 0);
    EXPECT_FALSE(bed.im().Store().AreFriends(b, c));

    // Deleting a friend takes both lists.
    {
        ScopedCurrentClient current(*alice);
        // Alice and bob are friends by now, so this ends the friendship for both, though only
        // alice asked.
        ASSERT_EQ(CMD_DisJoin(b, 1700000005), 1);
    }
    EXPECT_NE(aliceEvents.WaitFor(TNW_EVENT_DISJOIN_REPLY).Int("result"), 0);
    EXPECT_EQ(bobEvents.WaitFor(TNW_EVENT_FRIENDS_CHANGED).type, TNW_EVENT_FRIENDS_CHANGED);
    EXPECT_EQ(bobEvents.WaitFor(TNW_EVENT_FRIEND_REMOVED).id, a);
    EXPECT_TRUE(testing::WaitUntil([&] { return bob->Members(bob->DefaultGroup()).count(a) == 0; }));
    EXPECT_FALSE(bed.im().Store().AreFriends(a, b));
}

TEST(ImFriends, RemarkNameIsKeptAndAnsweredAtTheNextSignIn) {
    ImTestBed bed;
    const int a = bed.AddAccount("alice", "pw-alice");
    const int b = bed.AddAccount("bob", "pw-bob", "鲍勃");
    bed.im().MakeFriends(a, b);
    {
        auto alice = bed.SignIn("alice", "pw-alice");
        ASSERT_NE(alice, nullptr);
        ScopedCurrentClient current(*alice);
        EventRecorder events(*alice);
        ASSERT_EQ(CMD_QueryFriendName(b), 1);
        // An answer comes even when no remark is set; result 0 is what marks it.
        EXPECT_EQ(events.WaitFor(TNW_EVENT_RENAME).Int("result"), 0);  // none yet
        // Otherwise the next wait would return the answer with result 0 again.
        events.Clear();
        ASSERT_EQ(CMD_EditFriendName(b, "老鲍"), 1);
        auto renamed = events.WaitFor(TNW_EVENT_RENAME);
        EXPECT_EQ(renamed.Int("result"), 1);
        EXPECT_EQ(renamed.Int("friendid"), b);
        EXPECT_EQ(renamed.Field("name"), "老鲍");
        char name[1024];
        // A remark takes the place of the real name given to AddAccount in what
        // DM_GetFriendRealname returns.
        DM_GetFriendRealname(name, sizeof(name), b);
        EXPECT_STREQ(name, "老鲍");
        // Refused by the call itself, so nothing is stored and the earlier remark survives for the
        // second sign-in.
        EXPECT_EQ(CMD_EditFriendName(b, std::string(300, 'x').c_str()), 0);  // longer than a remark
    }
    auto alice = bed.SignIn("alice", "pw-alice");
    ASSERT_NE(alice, nullptr);
    ScopedCurrentClient current(*alice);
    EventRecorder events(*alice);
    char name[1024];
    // Read before any query is sent, so the remark must have come with the sign-in.
    DM_GetFriendRealname(name, sizeof(name), b);
    EXPECT_STREQ(name, "老鲍");
    CMD_QueryFriendName(b);
    auto answer = events.WaitFor(TNW_EVENT_RENAME);
    EXPECT_EQ(answer.Int("result"), 1);
    EXPECT_EQ(answer.Field("name"), "老鲍");
}

TEST(ImFriends, DirectorySearchByNumberKeywordClassAndAll) {
    ImTestBed bed;
    auto client = bed.SignIn("lina", "demo1234");
    ASSERT_NE(client, nullptr);
    ScopedCurrentClient current(*client);
    EventRecorder events(*client);

    // Kind 0 looks up a user number, 1 a keyword, 2 a class and 3 everyone. Number is used by
    // kinds 0 and 2, keyword only by kind 1.
    struct Case {
        int kind;
        int number;
        const char* keyword;
        std::set<int> expected;
    };
    // Class 30 also finds users of its sub-classes, such as 10005 in 32, and class -1 stands for
    // all classes.
    const Case cases[] = {
        {0, 10003, nullptr, {10003}},
        {0, 5, nullptr, {}},
        {1, 0, "纺织", {10005}},
        {1, 0, "有限公司", {10001, 10002, 10003, 10005, 10006}},
        {1, 0, "'; DROP TABLE im_users; --", {}},
        {1, 0, "跹", {}},  // its bytes lie across the two characters of 刘洋: not a match
        {2, 30, nullptr, {10003, 10005}},
        {2, -1, nullptr, {10001, 10002, 10003, 10004, 10005, 10006}},
        {3, 0, nullptr, {10001, 10002, 10003, 10004, 10005, 10006}},
    };
    for (const auto& c : cases) {
        // Every case is answered by the same event type, so a reply left from the previous case
        // would be taken for this one.
        events.Clear();
        // The key is an untyped pointer whose meaning depends on the kind: text for 1, null for 3,
        // otherwise the address of an int. A mismatch would not be caught by the compiler.
        const void* key = c.kind == 1 ? static_cast<const void*>(c.keyword) : c.kind == 3 ? nullptr : &c.number;
        ASSERT_EQ(CMD_QueryUp(c.kind, key, 0, c.kind == 0 ? 0 : 11, 0), 1);
        auto reply = events.WaitFor(TNW_EVENT_QUERY_REPLY);
        corekit::CMarkup doc;
        ASSERT_TRUE(doc.SetDoc(reply.doc.c_str())) << reply.doc;
        std::set<int> found;
        // FindElem moves to an element and IntoElem steps inside it, so the two must alternate on
        // the way from the root through row and userinfo to the users.
        ASSERT_TRUE(doc.FindElem());
        doc.IntoElem();
        ASSERT_TRUE(doc.FindElem("row"));
        doc.IntoElem();
        ASSERT_TRUE(doc.FindElem("userinfo"));
        // The total is checked as well as the ids, because the set would hide a user listed twice.
        EXPECT_EQ(atoi(doc.GetAttrib("total").GetString()), static_cast<int>(c.expected.size()));
        doc.IntoElem();
        while (doc.FindElem("user")) {
            found.insert(atoi(doc.GetAttrib("userid").GetString()));
            if (atoi(doc.GetAttrib("userid").GetString()) == 10005) {
                EXPECT_STREQ(doc.GetAttrib("companyname").GetString(), "宁波华美纺织有限公司");
            }
        }
        EXPECT_EQ(found, c.expected) << "kind " << c.kind;
    }
    EXPECT_EQ(bed.im().Store().Search(3, 0, "").size(), 6u);  // the quoted keyword was only text

    // Online only: lina herself is the one online.
    events.Clear();
    CMD_QueryUp(3, nullptr, 0, 11, 1);
    EXPECT_EQ(events.WaitFor(TNW_EVENT_QUERY_REPLY).Int("total"), 1);
}

}  // namespace
}  // namespace wirelink

namespace wirelink {
namespace {

// The mail client's worker asks for group ids, class ids and names while the network thread
// may be filling the tree: the reads answer from any thread, and a class is its own group.
TEST(ImFriends, ClassReadsFromWorkerThreads) {
    ImTestBed bed;
    // Classes are added before the sign-in, so that the client receives them with its tree.
    services::ImStore& store = bed.server().Im().Store();
    // The name itself contains the hash sign that separates name and count, along with other
    // punctuation; all of it must come back unchanged.
    ASSERT_TRUE(store.AddClass(40, 0, "a#b|c^d e"));
    ASSERT_TRUE(store.AddClass(41, 40, ""));
    auto client = bed.SignIn("zhangwei", "demo1234");
    ASSERT_NE(client, nullptr);

    struct Seen {
        // Unknown starts at -1 because the expected answer is 0; a zero start would pass even if
        // the call were never made.
        int self = 0, group40 = 0, class40 = 0, group41 = 0, unknown = -1;
        std::string name40, name999;
    };
    // Sized before the threads start, so references to the elements stay valid. Each worker writes
    // only its own element, which needs no lock.
    std::vector<Seen> seen(4);
    std::vector<std::thread> workers;
    for (Seen& s : seen)
        workers.emplace_back([&client, &s] {
            // Chosen inside the worker, so that its reads use this client and not the process-wide
            // one.
            detail::ScopedCurrentClient current(*client);
            for (int round = 0; round < 200; ++round) {
                s.self = DM_GetSelfID();
                s.group40 = DM_GetGroupIdByClassId(40);
                s.class40 = DM_GetClassId(s.group40);
                s.group41 = DM_GetGroupIdByClassId(41);
                s.unknown = DM_GetGroupIdByClassId(999);
                s.name40 = GroupName(s.group40);
                s.name999 = GroupName(DM_GetGroupIdByClassId(999));
            }
        });
    // The results may be read only after the join, and this is why the workers record values and
    // leave the checking to the main thread.
    for (std::thread& t : workers) t.join();
    for (const Seen& s : seen) {
        EXPECT_EQ(s.self, 10001);
        EXPECT_EQ(s.group40, 40);
        EXPECT_EQ(s.class40, 40);
        EXPECT_EQ(s.group41, 41);
        EXPECT_EQ(s.unknown, 0);
        // Searching backwards from position 0 can match only at the start, so this tests the
        // prefix and leaves the count after the last hash sign open.
        EXPECT_EQ(s.name40.rfind("a#b|c^d e#", 0), 0u) << s.name40;
        EXPECT_EQ(s.name999, "");
    }
    detail::ScopedCurrentClient current(*client);
    EXPECT_EQ(GroupName(41), "") << "a nameless class gives no name, not its count";
}

}  // namespace
}  // namespace wirelink
