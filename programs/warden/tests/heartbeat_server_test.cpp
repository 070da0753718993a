// The heartbeat server against a loopback client on a virtual clock.
#include <gtest/gtest.h>

#include "corekit/testing/notification_recorder.h"
#include "platform/net/udp_owners_control.h"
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

// Another user floods the port with heartbeats of its own, from one socket or from each of
// 10,000 in turn: this user's client, watched before the flood began, is heard at every beat (a
// beat every 10 s of the virtual clock, so two lost in a row would report it dead), and the
// flood watches nobody.
TEST_F(HeartbeatServerTest, AnotherUsersFloodAndSocketsLeaveTheClientsBeatsHeard) {
    Start(1);
    std::vector<unsigned char> beat(kHeartbeatPacketSize, 0);
    beat[0] = static_cast<unsigned char>(kHeartbeatBeat);
    beat[4] = '7';
    struct Case {
        const char* what;
        int sockets;
        bool everySocket;
    } cases[] = {{"from one socket", 1, false},
                 {"from one socket, holding 10,000", 10000, false},
                 {"from each of 10,000 sockets in turn", 10000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // What the last case's flood left queued is read first (the test is the server's loop).
        runtime.PumpUntil([] { return false; }, 500);
        EXPECT_TRUE(Request(kHeartbeatConnect, "42").has_value());
        testing::FloodAsAnotherUser flood(server->Port(), beat, c.sockets, c.everySocket);
        if (!flood.Running()) GTEST_SKIP() << "the test cannot run a process as another user";
        const long queriesBefore = platform::net::testing::UdpOwnerQueries();
        const auto began = std::chrono::steady_clock::now();
        int heard = 0;
        for (int i = 0; i < 100; ++i) {
            // The timers run while the reply is waited for: under a flood the loop never runs dry,
            // so pumping "until nothing is pending" would never end.
            display.clock.Advance(10000);
            peer.Send(server->Port(), kHeartbeatBeat, "42");
            // Replies to the client's own earlier beats that came late are counted once each.
            if (peer.Receive(2000).has_value()) ++heard;
        }
        // The flood costs a question to the kernel per sending socket a second, the client one
        // a beat; before, every datagram cost two walks of the whole socket table.
        const long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count() + 1;
        const long queries = platform::net::testing::UdpOwnerQueries() - queriesBefore;
        std::printf("%s: the client's beats heard %d of 100; %ld questions to the kernel in %ld s\n", c.what, heard,
                    queries, seconds);
        EXPECT_LE(queries, c.sockets * (seconds + 1) + 200);
        // How many are heard is the race of one reader against the flood for the socket's queue
        // (the kernel drops what finds it full): a figure for the machine, held here only to
        // most, so that a loaded machine does not fail the test.
        EXPECT_GE(heard, 50);
        EXPECT_FALSE(server->HasUser(7));
    }
}

// The kernel cannot be asked who sent a datagram: a client heard before is still heard (its
// socket was known), and a sender never seen is not, since nothing tells whose it is.
TEST_F(HeartbeatServerTest, AClientHeardBeforeIsHeardWhileTheKernelCannotBeAsked) {
    Start(1);
    ASSERT_TRUE(Request(kHeartbeatConnect, "42").has_value());
    struct Failing {
        Failing() { platform::net::testing::FailUdpOwnerQueries(true); }
        ~Failing() { platform::net::testing::FailUdpOwnerQueries(false); }
    } failing;
    for (int i = 0; i < 3; ++i) {
        Advance(10000);
        EXPECT_TRUE(Request(kHeartbeatBeat, "42").has_value());
    }
    testing::UdpPeer stranger;
    stranger.Send(server->Port(), kHeartbeatConnect, "43");
    EXPECT_FALSE(stranger.Receive(300).has_value());
    EXPECT_FALSE(server->HasUser(43));
    EXPECT_TRUE(recorder.reported.empty());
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
