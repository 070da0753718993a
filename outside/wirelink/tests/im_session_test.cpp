#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <set>

#include "interfaces/wirelink/im.h"
#include "outside/wirelink/session.h"
#include "outside/wirelink/testing/im_testbed.h"

namespace wirelink {
namespace {

using detail::ScopedCurrentClient;
using testing::EventRecorder;
using testing::ImTestBed;

TEST(ImSession, WrongPasswordUnknownAccountAndRemoteHostAreRefused) {
    ImTestBed bed;
    bed.AddAccount("alice", "s3cret");
    int result = 0;
    EXPECT_EQ(bed.SignIn("alice", "wrong", &result), nullptr);
    EXPECT_EQ(result, TNW_LOGIN_BAD_PASSWORD);
    EXPECT_EQ(bed.SignIn("nobody", "s3cret", &result), nullptr);
    EXPECT_EQ(result, TNW_LOGIN_BAD_PASSWORD);

    detail::Client client;
    // The password never leaves the machine: the protocol is not encrypted.
    EXPECT_EQ(client.Login("192.0.2.1", bed.ImPort(), "alice", "s3cret"), TNW_LOGIN_NO_SERVER);
    EXPECT_EQ(client.Login("127.0.0.1", bed.ImPort(), "alice", ""), TNW_LOGIN_BAD_ARGUMENT);
    EXPECT_FALSE(client.SignedIn());
}

TEST(ImSession, SignInGivesSessionSelfRelayAndUserFolder) {
    ImTestBed bed;
    const int id = bed.AddAccount("alice", "s3cret", "王小丽", "杭州测试有限公司");
    auto client = bed.SignIn("alice", "s3cret");
    ASSERT_NE(client, nullptr);
    ScopedCurrentClient current(*client);

    EXPECT_EQ(DM_GetSelfID(), id);
    char session[256] = "x";
    EXPECT_EQ(SS_GetSessionId(session, sizeof(session)), 32);
    char again[128] = "";
    SS_GetSessionId(nullptr, again, sizeof(again));
    EXPECT_STREQ(session, again);
    char tiny[5];
    EXPECT_EQ(SS_GetSessionId(tiny, sizeof(tiny)), 4);

    userinfo self;
    EXPECT_EQ(DM_GetSelfInfo(&self, 100), 0);  // a record smaller than ours is not written
    ASSERT_EQ(DM_GetSelfInfo(&self, kUserInfoSize), 1);
    EXPECT_EQ(self.userId, id);
    EXPECT_STREQ(self.name, "王小丽");
    EXPECT_STREQ(self.companyName, "杭州测试有限公司");
    // Where the suite reads them by offset elsewhere.
    const char* base = reinterpret_cast<const char*>(&self);
    EXPECT_EQ(self.name - base, 652);
    EXPECT_EQ(self.telephone - base, 1788);
    EXPECT_EQ(self.homepage - base, 1820);

    EXPECT_EQ(detail::RelayHost(), "127.0.0.1");
    EXPECT_EQ(detail::RelayPort(), bed.server().RelayPort());
    EXPECT_EQ(detail::SelfId(), id);
    EXPECT_EQ(detail::UserDataDir(), bed.DataRoot() + "/users/" + std::to_string(id));
    EXPECT_TRUE(std::filesystem::is_directory(detail::UserDataDir()));
}

TEST(ImSession, CallbacksAreKeyedByUserDataAndSeeConnectionLoss) {
    ImTestBed bed;
    bed.AddAccount("alice", "s3cret");
    auto client = bed.SignIn("alice", "s3cret");
    ASSERT_NE(client, nullptr);

    EventRecorder first(*client);
    {
        EventRecorder second(*client);
        ASSERT_TRUE(testing::InjectEvent(*client, TNW_EVENT_USER_CHANGED, 77));
        EXPECT_EQ(first.WaitFor(TNW_EVENT_USER_CHANGED).id, 77);
        EXPECT_EQ(second.WaitFor(TNW_EVENT_USER_CHANGED).id, 77);
    }  // the second one unregisters itself; the first stays
    ASSERT_TRUE(testing::InjectEvent(*client, TNW_EVENT_INDUSTRY_CHANGED, 0));
    EXPECT_EQ(first.WaitFor(TNW_EVENT_INDUSTRY_CHANGED).type, TNW_EVENT_INDUSTRY_CHANGED);

    ASSERT_TRUE(bed.im().DropConnection(client->SelfId()));
    EXPECT_EQ(first.WaitFor(TNW_EVENT_LOGOUT).id, TNW_LOGOUT_CONNECTION_LOST);
    EXPECT_FALSE(client->SignedIn());
    EXPECT_EQ(client->SessionId(), "");
}

// Every end of a session is event 2 (the buddy list disables its status button on 2 and ignores
// 1; the marketing engine takes either); its int tells the host whether the connection was lost.
TEST(ImSession, EveryEndOfASessionIsEventTwoWithItsReason) {
    ImTestBed bed;
    bed.AddAccount("alice", "s3cret");
    struct Case {
        const char* what;
        std::function<void(ImTestBed&, detail::Client&)> end;
        int reason;
    } cases[] = {
        {"signed out", [](ImTestBed&, detail::Client& c) { c.Logout(); }, TNW_LOGOUT_SIGNED_OUT},
        {"dropped by the server", [](ImTestBed& b, detail::Client& c) { b.im().DropConnection(c.SelfId()); },
         TNW_LOGOUT_CONNECTION_LOST},
        {"signed in elsewhere", [](ImTestBed& b, detail::Client&) { ASSERT_NE(b.SignIn("alice", "s3cret"), nullptr); },
         TNW_LOGOUT_SIGNED_IN_ELSEWHERE},
    };
    for (const Case& c : cases) {
        auto client = bed.SignIn("alice", "s3cret");
        ASSERT_NE(client, nullptr) << c.what;
        EventRecorder events(*client);
        c.end(bed, *client);
        EXPECT_EQ(events.WaitFor(TNW_EVENT_LOGOUT).id, c.reason) << c.what;
        ASSERT_TRUE(testing::WaitUntil([&] { return !client->SignedIn(); })) << c.what;
        EXPECT_EQ(events.Count(1), 0) << c.what;
        EXPECT_EQ(events.Count(TNW_EVENT_LOGOUT), 1) << c.what;
    }
}

// The record is packed to the size callers pass (see the header's static_assert); packed, it
// still fills correctly where it is only 4-byte aligned, as in an array or after an int.
TEST(ImSession, UserRecordsAreFilledWhereverCallersKeepThem) {
    ImTestBed bed;
    const int id = bed.AddAccount("alice", "s3cret", "王小丽");
    auto client = bed.SignIn("alice", "s3cret");
    ASSERT_NE(client, nullptr);
    ScopedCurrentClient current(*client);

    struct Holder {
        int32_t before;
        userinfo records[2];
    };
    auto holder = std::make_unique<Holder>();
    static_assert(sizeof(Holder) == 4 + 2 * kUserInfoSize, "records follow each other without padding");
    for (userinfo& rec : holder->records) {
        ASSERT_EQ(DM_GetSelfInfo(&rec, kUserInfoSize), 1);
        EXPECT_EQ(rec.userId, id);
        EXPECT_STREQ(rec.name, "王小丽");
    }
    // Destroyed through the base of its virtual destructor, as callers that keep them on the heap do.
    std::unique_ptr<userinfo> heap = std::make_unique<userinfo>();
    EXPECT_EQ(DM_GetFriendInfo(heap.get(), kUserInfoSize, id), 1);
}

// The suite removes its callback when the object behind its user data goes: a call still running
// on the library's thread must have returned by the time the removal does.
TEST(ImSession, RemovingACallbackWaitsForItsRunningCall) {
    ImTestBed bed;
    bed.AddAccount("alice", "s3cret");
    auto client = bed.SignIn("alice", "s3cret");
    ASSERT_NE(client, nullptr);

    struct Listener {
        std::atomic<bool> entered{false}, release{false}, removing{false}, removed{false}, removedWhileRunning{false},
            returned{false};
        static int __stdcall On(int, void*, void* user) {
            auto* self = static_cast<Listener*>(user);
            self->entered = true;
            testing::WaitUntil([self] { return self->release.load(); });
            self->removedWhileRunning = self->removed.load();
            self->returned = true;
            return 0;
        }
    } listener;
    client->SetCallback(&Listener::On, &listener);
    ASSERT_TRUE(testing::InjectEvent(*client, TNW_EVENT_USER_CHANGED, 1));
    ASSERT_TRUE(testing::WaitUntil([&] { return listener.entered.load(); }));
    std::thread remover([&] {
        listener.removing = true;
        client->SetCallback(nullptr, &listener);
        listener.removed = true;
    });
    EXPECT_TRUE(testing::WaitUntil([&] { return listener.removing.load(); }));
    for (int i = 0; i < 1000; ++i) std::this_thread::yield();  // let a removal that does not wait finish
    listener.release = true;
    remover.join();
    EXPECT_TRUE(listener.returned);
    ASSERT_TRUE(testing::WaitUntil([&] { return listener.returned.load(); }));
    EXPECT_FALSE(listener.removedWhileRunning);
}

TEST(ImSession, ProcessClientServesTheSuiteCalls) {
    ImTestBed bed;
    const int id = bed.AddAccount("carol", "pw123456");
    ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "carol", "pw123456"), TNW_LOGIN_OK);
    EXPECT_EQ(TNW_IsLoggedIn(), 1);
    EXPECT_EQ(DM_GetSelfID(), id);
    EventRecorder events(detail::ProcessClient());
    TNW_Logout();
    EXPECT_EQ(events.WaitFor(TNW_EVENT_LOGOUT).type, TNW_EVENT_LOGOUT);
    EXPECT_TRUE(testing::WaitUntil([] { return TNW_IsLoggedIn() == 0; }));
    EXPECT_EQ(DM_GetSelfID(), 0);
    char session[64] = "x";
    EXPECT_EQ(SS_GetSessionId(session, sizeof(session)), 0);
    EXPECT_STREQ(session, "");
    EXPECT_EQ(CMD_TextUp(id, "hello"), 0);  // nothing goes out when signed out
}

}  // namespace
}  // namespace wirelink
