/*
 * Tests an instant messaging server from two sides: over its port with `FrameClient` connections,
 * and in process through `Server`, `ImServer` and the SQLite state behind them. Accounts are added
 * in process, since a client can sign in only to one that exists, and the tests then compare what
 * clients receive with the ids and data set up before. They cover stored passwords, sign-in by
 * name or number, takeover by a second sign-in, state kept across a restart, and the delivery
 * order of texts sent in bulk.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "outside/improto/catalogue.h"
#include "outside/services/im_server.h"
#include "outside/services/server.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/testing/temp_folder.h"

namespace services {
namespace {

using testing::FrameClient;

// Returns the first column of the first row as raw bytes, so a hash with zero bytes in it keeps
// its full length. SQLite turns an integer into its decimal text when it is read as a blob, which
// is why counts are compared with strings such as "6". A statement that fails to prepare or yields
// no row gives an empty string.
std::string Column(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    std::string value;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
        const void* p = sqlite3_column_blob(s, 0);
        // The length is asked for after the blob, because reading the blob may convert the value
        // and change its size.
        value.assign(static_cast<const char*>(p), static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    }
    // Reached on failure too: finalizing a null statement does nothing.
    sqlite3_finalize(s);
    return value;
}

TEST(ImServerAccounts, PasswordsAreStoredAsSaltedHashes) {
    ServerOptions options = services::testing::TestOptions();
    options.passwordIterations = 4096;
    testing::ScopedServices services(options);
    ImServer& im = services.server().Im();
    const int a = im.AddAccount("same1", "correct horse");
    const int b = im.AddAccount("same2", "correct horse");
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_EQ(im.AddAccount("same1", "other"), 0);  // account taken

    // Held to the end of the test, as the queries below use the server's own database handle
    // directly. The accounts are added before it is taken.
    std::lock_guard<std::mutex> lock(services.server().StateMutex());
    sqlite3* db = services.server().State();
    const std::string hashA = Column(db, "SELECT hash FROM im_users WHERE id = " + std::to_string(a));
    const std::string hashB = Column(db, "SELECT hash FROM im_users WHERE id = " + std::to_string(b));
    // Also proves that the row was read: an empty result would pass the search for the plain
    // password below.
    EXPECT_EQ(hashA.size(), 32u);
    EXPECT_NE(hashA, hashB);  // different salts
    EXPECT_EQ(hashA.find("correct horse"), std::string::npos);
    EXPECT_NE(Column(db, "SELECT salt FROM im_users WHERE id = " + std::to_string(a)),
              Column(db, "SELECT salt FROM im_users WHERE id = " + std::to_string(b)));
    // The demo accounts too (their hashes are made once per process): own salts, the host's strength.
    EXPECT_EQ(Column(db, "SELECT COUNT(DISTINCT salt) FROM im_users WHERE id BETWEEN 10001 AND 10006"), "6");
    EXPECT_EQ(Column(db, "SELECT COUNT(DISTINCT hash) FROM im_users WHERE id BETWEEN 10001 AND 10006"), "6");
    // The smallest and largest values both being 4096 means that every account with a hash uses
    // the configured count. Rows with an empty hash are left out.
    EXPECT_EQ(Column(db, "SELECT MIN(iterations) FROM im_users WHERE length(hash) > 0"), "4096");
    EXPECT_EQ(Column(db, "SELECT MAX(iterations) FROM im_users WHERE length(hash) > 0"), "4096");
}

TEST(ImServerAccounts, SignInByAccountOrNumberAndTheBuddyList) {
    testing::ScopedServices services;
    FrameClient client(services.server().ImPort());
    // The same connection is used again for the next attempt, so a refused sign-in must leave it
    // open.
    EXPECT_EQ(client.SignIn("zhangwei", "wrong").Int("result", -1), improto::kBadLogin);
    auto reply = client.SignIn("10001", "demo1234");  // the demo account, by its number
    ASSERT_EQ(reply.Int("result", -1), improto::kOk);
    EXPECT_EQ(reply.Text("session").size(), 32u);
    EXPECT_EQ(reply.Int("relay_port"), services.server().RelayPort());
    ASSERT_EQ(reply.Records("self").size(), 1u);
    EXPECT_EQ(improto::UserRecord::FromMessage(reply.Records("self")[0]).name, "张伟");
    EXPECT_EQ(reply.Records("class").size(), 9u);
    auto friends = client.Next(improto::kFriends);
    EXPECT_EQ(friends.Records("user").size(), 3u);
    // The total matches the three user records counted in the friends message.
    EXPECT_EQ(client.Next(improto::kSignInDone).Int("total"), 3);
    EXPECT_TRUE(services.server().Im().IsOnline(10001));

    // An account named like another user's number is that account, also once that user has
    // signed in by the number.
    FrameClient byNumber(services.server().ImPort());
    auto numberReply = byNumber.SignIn("10002", "demo1234");
    ASSERT_EQ(numberReply.Int("result", -1), improto::kOk);
    EXPECT_EQ(improto::UserRecord::FromMessage(numberReply.Records("self")[0]).id, 10002);
    // Added only after 10002 has signed in by number, so the same text now fits two users. The
    // passwords differ, so a lookup that still chose the number would refuse "pw-named".
    const int named = services.server().Im().AddAccount("10002", "pw-named");
    ASSERT_GT(named, 0);
    FrameClient other(services.server().ImPort());
    auto otherReply = other.SignIn("10002", "pw-named");
    ASSERT_EQ(otherReply.Int("result", -1), improto::kOk);
    EXPECT_EQ(improto::UserRecord::FromMessage(otherReply.Records("self")[0]).id, named);
}

TEST(ImServerAccounts, ASecondSignInTakesOverTheAccount) {
    testing::ScopedServices services;
    ImServer& im = services.server().Im();
    const int a = im.AddAccount("alice", "pw-alice");
    FrameClient first(services.server().ImPort());
    ASSERT_EQ(first.SignIn("alice", "pw-alice").Int("result", -1), improto::kOk);
    FrameClient second(services.server().ImPort());
    ASSERT_EQ(second.SignIn("alice", "pw-alice").Int("result", -1), improto::kOk);
    EXPECT_EQ(first.Next(improto::kKicked).Type(), improto::kKicked);
    EXPECT_EQ(first.Next(improto::kSignInDone).Type(), 0);  // and its connection ended
    // Checked once the first connection has ended, so its closing must not mark the account
    // offline while the second is signed in. The count is 1 because two sign-ins to one account
    // are not two users online.
    EXPECT_TRUE(im.IsOnline(a));
    EXPECT_EQ(im.OnlineCount(), 1);
}

TEST(ImServerState, AccountsOutliveARestartAndDemoDataIsMadeOnce) {
    platform::testing::ScopedTempFolder folder;
    ServerOptions options = services::testing::TestOptions();
    // Both servers use this file. The folder is declared before them and so is destroyed after
    // them.
    options.stateDb = folder.Path() + "/state.db";
    int id = 0;
    {
        // The inner scope destroys this server before the next one opens the same file.
        Server server(options);
        ASSERT_TRUE(server.Start());
        id = server.Im().AddAccount("keeper", "pw-keeper");
        ASSERT_GT(id, 0);
        // Recipient first, then sender: "keeper" gets this text at sign-in below, from 10001.
        server.Im().Store().StoreOffline(id, 10001, 1700000000, "held");
    }
    Server server(options);
    ASSERT_TRUE(server.Start());
    // If the second start added the six demo users again, this would be 13.
    EXPECT_EQ(server.Im().Store().Search(3, 0, "").size(), 7u);  // six demo users and ours
    FrameClient client(server.ImPort());
    ASSERT_EQ(client.SignIn("keeper", "pw-keeper").Int("result", -1), improto::kOk);
    auto held = client.Next(improto::kTextIn);
    EXPECT_EQ(held.Int("from"), 10001);
    EXPECT_EQ(held.Text("text"), "held");
    EXPECT_EQ(held.Int("offline"), 1);
}

// Texts that arrive in one read go out to each recipient together: every one arrives, whole and
// in the order sent, whatever else the same read held (an error for the sender, a text held for
// a recipient who is away).
TEST(ImServerTexts, TextsReadTogetherReachEachRecipientInOrder) {
    Server server(services::testing::TestOptions());
    ASSERT_TRUE(server.Start());
    auto& im = server.Im();
    const int a = im.AddAccount("batch-a", "pw-a"), b = im.AddAccount("batch-b", "pw-b");
    const int c = im.AddAccount("batch-c", "pw-c"), away = im.AddAccount("batch-away", "pw-away");
    FrameClient sender(server.ImPort()), toB(server.ImPort()), toC(server.ImPort());
    ASSERT_EQ(sender.SignIn("batch-a", "pw-a").Int("result", -1), improto::kOk);
    ASSERT_EQ(toB.SignIn("batch-b", "pw-b").Int("result", -1), improto::kOk);
    ASSERT_EQ(toC.SignIn("batch-c", "pw-c").Int("result", -1), improto::kOk);
    std::string bytes;
    const auto add = [&bytes](const improto::Message& m) {
        std::string frame;
        // A failed assertion here returns from the lambda only: the test is marked failed, but the
        // loop goes on without that frame.
        ASSERT_TRUE(improto::EncodeFrame(m, &frame));
        bytes += frame;
    };
    constexpr int kEach = 40;
    for (int i = 0; i < kEach; ++i) {
        // The index in each text exposes a loss, a repeat or a swap: after "b6", B must receive
        // "b7". Alternating recipients makes the server keep two sequences apart.
        add(improto::Message(improto::kText).AddInt("to", b).Add("text", "b" + std::to_string(i)));
        add(improto::Message(improto::kText).AddInt("to", c).Add("text", "c" + std::to_string(i)));
        // The three extra frames fall between texts, so an error, a held text or an info request
        // must not disturb the texts around it.
        if (i == 10) add(improto::Message(improto::kText).AddInt("to", 999999).Add("text", "nobody"));
        if (i == 20) add(improto::Message(improto::kText).AddInt("to", away).Add("text", "later"));
        if (i == 30) add(improto::Message(improto::kGetInfo).AddInt("user", b));
    }
    // All 83 frames, 80 texts and three extras, go out in one call, so that the server can find
    // many of them in a single read.
    ASSERT_TRUE(sender.SendBytes(bytes));
    for (int i = 0; i < kEach; ++i) {
        const auto textB = toB.Next(improto::kTextIn), textC = toC.Next(improto::kTextIn);
        EXPECT_EQ(textB.Text("text"), "b" + std::to_string(i));
        EXPECT_EQ(textB.Int("from"), a);
        EXPECT_EQ(textC.Text("text"), "c" + std::to_string(i));
    }
    EXPECT_EQ(sender.Next(improto::kError).Int("code", -1), improto::kUnknownUser);
    // This account has not signed in before, so its text had to wait on the server until now.
    FrameClient later(server.ImPort());
    ASSERT_EQ(later.SignIn("batch-away", "pw-away").Int("result", -1), improto::kOk);
    const auto held = later.Next(improto::kTextIn);
    EXPECT_EQ(held.Text("text"), "later");
    EXPECT_EQ(held.Int("from"), a);
}

}  // namespace
}  // namespace services
