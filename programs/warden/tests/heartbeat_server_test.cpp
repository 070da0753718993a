// The heartbeat server against a loopback client on a virtual clock.
#include <gtest/gtest.h>

#include "corekit/testing/notification_recorder.h"
#include "programs/warden/heartbeat_server.h"
#include "programs/warden/tests/warden_fixture.h"

namespace warden {
namespace {

class TimeoutRecorder : public corekit::TObject {
public:
    int OnMessage(UINT message, WPARAM wParam, LPARAM, void*) override {
        if (message == TMSG_HEARTBEAT_TIMEOUT) reported.push_back(static_cast<int>(wParam));
        return 0;
    }
    std::vector<int> reported;
};

class HeartbeatServerTest : public ::testing::Test {
protected:
    void Start(int mgrMsgBox) {
        server = std::make_unique<THeartbeatServer>(0, mgrMsgBox);
        ASSERT_TRUE(server->Listening());
        server->Advise(&recorder);
        runtime.Pump();
    }
    void TearDown() override {
        if (server) server->Unadvise(&recorder);
        server.reset();
    }
    // Sends and waits for the answer (every request but 2 and 3 has one).
    std::optional<std::vector<unsigned char>> Request(int type, const std::string& id) {
        peer.Send(server->Port(), type, id);
        return peer.Receive(type == kHeartbeatConnect || type == kHeartbeatBeat ? 3000 : 300);
    }
    void Advance(uint64_t ms) {
        display.clock.Advance(ms);
        for (int i = 0; i < 20 && runtime.Pump() > 0; ++i) {
        }
    }

    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    testing::UdpPeer peer;
    TimeoutRecorder recorder;
    std::unique_ptr<THeartbeatServer> server;
};

TEST_F(HeartbeatServerTest, RepliesAreTheTypeAndZeroesAndOnlyConnectAndHeartbeatGetOne) {
    Start(1);
    struct Case {
        int type;
        int reply;  // -1: none
    } cases[] = {{kHeartbeatConnect, kHeartbeatConnectReply}, {kHeartbeatBeat, kHeartbeatBeatReply},
                 {kHeartbeatDisconnect, -1}, {3, -1}, {1, -1}, {5, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        auto reply = Request(c.type, "5");
        if (c.reply < 0) {
            EXPECT_FALSE(reply.has_value());
            continue;
        }
        ASSERT_TRUE(reply.has_value());
        std::vector<unsigned char> expected(kHeartbeatPacketSize, 0);
        expected[0] = static_cast<unsigned char>(c.reply);
        EXPECT_EQ(*reply, expected);
    }
}

// Another user's watchdog cannot share the port, and another user's datagrams keep, report or
// end no watch here, while this user's clients are heard as before.
TEST_F(HeartbeatServerTest, OnlyThisUsersClientsAreHeardAndThePortIsNotShared) {
    Start(1);
    THeartbeatServer second(server->Port(), 1);
    EXPECT_FALSE(second.Listening());

    std::vector<unsigned char> packet(kHeartbeatPacketSize, 0);
    packet[0] = static_cast<unsigned char>(kHeartbeatConnect);
    packet[4] = '7';
    const int answered = testing::SendAsAnotherUser(server->Port(), std::string(packet.begin(), packet.end()));
    if (answered < 0) GTEST_SKIP() << "the test cannot run a process as another user";
    EXPECT_EQ(answered, 0);
    EXPECT_FALSE(server->HasUser(7));

    ASSERT_TRUE(Request(kHeartbeatConnect, "8").has_value());
    EXPECT_TRUE(server->HasUser(8));
    packet[0] = static_cast<unsigned char>(kHeartbeatDisconnect);
    packet[4] = '8';
    testing::SendAsAnotherUser(server->Port(), std::string(packet.begin(), packet.end()), 0);
    ASSERT_TRUE(Request(kHeartbeatBeat, "9").has_value());  // handled after the other user's
    EXPECT_TRUE(server->HasUser(8));
}

// An IPv6-only socket cannot have sent an IPv4 datagram: another user holding the client's port
// that way leaves the client its own sender, heard and watched.
TEST_F(HeartbeatServerTest, AnotherUsersIpv6OnlySocketOnTheClientsPortDoesNotSilenceIt) {
    Start(1);
    ASSERT_TRUE(Request(kHeartbeatConnect, "11").has_value());
    testing::PortHeldAsAnotherUser other(peer.LocalPort());
    if (!other.Held()) GTEST_SKIP() << "the test cannot hold a port as another user";
    ASSERT_TRUE(Request(kHeartbeatConnect, "12").has_value());
    ASSERT_TRUE(Request(kHeartbeatBeat, "11").has_value());
    EXPECT_TRUE(server->HasUser(12));
    EXPECT_TRUE(server->HasUser(11));
}

TEST_F(HeartbeatServerTest, IdsThatAreNoUserAreAnsweredAndStoreNothing) {
    Start(1);
    for (const std::string id : {"0", "abc", "99999999999999", ""}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(Request(kHeartbeatConnect, id).has_value());
        ASSERT_TRUE(Request(kHeartbeatBeat, id).has_value());
    }
    // An id text filling the packet without a NUL is read no further than the datagram.
    ASSERT_TRUE(Request(kHeartbeatBeat, std::string(kHeartbeatPacketSize - 4, '1')).has_value());
    // Shorter than a type, or longer than a packet: not requests.
    peer.SendRaw(server->Port(), "\0\0", 2);
    EXPECT_FALSE(peer.Receive(300).has_value());
    EXPECT_FALSE(server->HasUser(0));
    Advance(kHeartbeatTimeoutMs + 1000);
    EXPECT_TRUE(recorder.reported.empty());
}

TEST_F(HeartbeatServerTest, ASilentUserIsReportedAfter21SecondsAndHeartbeatsKeepOne) {
    Start(1);
    ASSERT_TRUE(Request(kHeartbeatConnect, "42").has_value());
    for (int i = 0; i < 3; ++i) {
        Advance(20000);
        ASSERT_TRUE(Request(kHeartbeatBeat, "42").has_value());
    }
    EXPECT_TRUE(recorder.reported.empty());
    Advance(kHeartbeatTimeoutMs - 1);
    EXPECT_TRUE(recorder.reported.empty());
    Advance(1);
    EXPECT_EQ(recorder.reported, std::vector<int>{42});
    EXPECT_FALSE(server->HasUser(42));
    EXPECT_TRUE(server->Reported(42));

    // Reported: answered, heard, but not watched until the report is handled.
    EXPECT_FALSE(server->HeardSinceReport(42));
    ASSERT_TRUE(Request(kHeartbeatBeat, "42").has_value());
    EXPECT_TRUE(server->HeardSinceReport(42));
    Advance(kHeartbeatTimeoutMs * 2);
    EXPECT_EQ(recorder.reported.size(), 1u);
    server->Forget(42);
    ASSERT_TRUE(Request(kHeartbeatBeat, "42").has_value());
    Advance(kHeartbeatTimeoutMs);
    EXPECT_EQ(recorder.reported, (std::vector<int>{42, 42}));
}

TEST_F(HeartbeatServerTest, WithoutTheSettingATimeoutIsOnlyLogged) {
    Start(0);
    ASSERT_TRUE(Request(kHeartbeatConnect, "8").has_value());
    Advance(kHeartbeatTimeoutMs);
    EXPECT_TRUE(recorder.reported.empty());
    UINT timer = 99;
    ASSERT_TRUE(server->HasUser(8, &timer));
    EXPECT_EQ(timer, 0u);
    ASSERT_TRUE(Request(kHeartbeatBeat, "8").has_value());
    ASSERT_TRUE(server->HasUser(8, &timer));
    EXPECT_NE(timer, 0u);
}

TEST_F(HeartbeatServerTest, ADisconnectEndsTheWatch) {
    Start(1);
    ASSERT_TRUE(Request(kHeartbeatConnect, "9").has_value());
    EXPECT_FALSE(Request(kHeartbeatDisconnect, "9").has_value());
    EXPECT_FALSE(server->HasUser(9));
    Advance(kHeartbeatTimeoutMs);
    EXPECT_TRUE(recorder.reported.empty());
}

TEST_F(HeartbeatServerTest, OnlyLoopbackIsListenedTo) {
    Start(1);
    const uint32_t outside = testing::OutsideAddress();
    if (!outside) GTEST_SKIP() << "this machine has no address outside loopback";
    std::vector<unsigned char> connect(kHeartbeatPacketSize, 0);
    connect[4] = '7';
    peer.SendRaw(server->Port(), connect.data(), connect.size(), outside);
    EXPECT_FALSE(peer.Receive(500).has_value());
    EXPECT_FALSE(server->HasUser(7));
}

TEST_F(HeartbeatServerTest, APortTakenWithoutSharingLeavesTheServerWithoutASocket) {
    testing::UdpPeer holder;
    sockaddr_in any{};
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(any);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof(any)), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&any), &length), 0);
    THeartbeatServer blocked(ntohs(any.sin_port), 1);
    EXPECT_FALSE(blocked.Listening());
    ::close(fd);
}

}  // namespace
}  // namespace warden
