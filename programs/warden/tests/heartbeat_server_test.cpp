// The heartbeat server against a loopback client on a virtual clock.
#include <gtest/gtest.h>

#include <functional>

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
    // Its client's socket of its own shares the port: a second watchdog still cannot.
    EXPECT_EQ(server->ClientSockets(), 1u);
    EXPECT_FALSE(THeartbeatServer(server->Port(), 1).Listening());
    packet[0] = static_cast<unsigned char>(kHeartbeatDisconnect);
    packet[4] = '8';
    testing::SendAsAnotherUser(server->Port(), std::string(packet.begin(), packet.end()), 0);
    ASSERT_TRUE(Request(kHeartbeatBeat, "9").has_value());  // handled after the other user's
    EXPECT_TRUE(server->HasUser(8));
}

// Another user floods the port with heartbeats of its own, from one socket or from each of
// 10,000 in turn: this user's client, watched before the flood began, is heard at every beat (a
// beat every 10 s of the virtual clock, so two lost in a row would report it dead), and the
// flood watches nobody. The client's beats reach a socket of its own, which the flood cannot
// fill; sharing the port's queue with the flood, 38-79 of 100 were heard.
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
        // Answers a loaded machine gave late are still counted: a beat answered is a beat heard.
        while (heard < 100 && peer.Receive(2000).has_value()) ++heard;
        // The flood costs a question to the kernel per sending socket a second, the client one
        // a beat; before, every datagram cost two walks of the whole socket table.
        const long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count() + 1;
        const long queries = platform::net::testing::UdpOwnerQueries() - queriesBefore;
        std::printf("%s: the client's beats heard %d of 100; %ld questions to the kernel in %ld s\n", c.what, heard,
                    queries, seconds);
        EXPECT_LE(queries, c.sockets * (seconds + 1) + 200);
        // Every beat is heard on a loaded machine too (100 of 100 in every run seen); the bound
        // leaves room for a beat answered later than the last wait.
        EXPECT_GE(heard, 98);
        EXPECT_FALSE(server->HasUser(7));
    }
}

// A client has a socket of its own while it beats; every way it goes closes that socket, and
// its next beat (when it comes back) is heard on the port's socket and gives it one again.
TEST_F(HeartbeatServerTest, AClientsOwnSocketGoesWithTheClient) {
    struct Case {
        const char* what;
        int mgrMsgBox;
        std::function<void(std::unique_ptr<testing::UdpPeer>& client)> go;
        size_t after;  // sockets of clients left
    } cases[] = {
        {"it disconnects", 1,
         [&](auto& client) {
             client->Send(server->Port(), kHeartbeatDisconnect, "21");
             runtime.PumpUntil([&] { return !server->HasUser(21); }, 10000);
         },
         0},
        {"its beats stop and it is reported", 1, [&](auto&) { Advance(kHeartbeatTimeoutMs); }, 0},
        {"its beats stop and that is only logged", 0, [&](auto&) { Advance(kHeartbeatTimeoutMs); }, 0},
        {"the watchdog lets every user go", 1, [&](auto&) { server->SetUser(0, nullptr); }, 0},
        {"its id comes from another port", 1,
         [&](auto& client) {
             client = std::make_unique<testing::UdpPeer>();
             client->Send(server->Port(), kHeartbeatConnect, "21");
             EXPECT_TRUE(client->Receive().has_value());
         },
         1},
        {"its port closes with a beat on the way", 1,
         [&](auto& client) {
             client->Send(server->Port(), kHeartbeatBeat, "21");
             client.reset();
             runtime.PumpUntil([&] { return server->ClientSockets() == 0; }, 10000);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        Start(c.mgrMsgBox);
        auto client = std::make_unique<testing::UdpPeer>();
        client->Send(server->Port(), kHeartbeatConnect, "0");  // no user: nothing to watch
        ASSERT_TRUE(client->Receive().has_value());
        EXPECT_EQ(server->ClientSockets(), 0u);
        client->Send(server->Port(), kHeartbeatConnect, "21");
        ASSERT_TRUE(client->Receive().has_value());
        EXPECT_EQ(server->ClientSockets(), 1u);
        c.go(client);
        EXPECT_EQ(server->ClientSockets(), c.after);
        if (!client) continue;
        client->Send(server->Port(), kHeartbeatBeat, "21");
        EXPECT_TRUE(client->Receive().has_value());
        EXPECT_EQ(server->ClientSockets(), 1u);
    }
}

// What a client's socket of its own rests on, asked of the kernel: once the port's socket is
// marked SO_REUSEPORT (after its bind), a socket of this user can bind the port too and, connected
// to the client, is given every datagram of the client while another user floods the port, from
// one socket or from many; another user cannot join the port so, nor can a socket of this user
// bound without the mark (a second watchdog).
TEST(HeartbeatPortSharingTest, AConnectedSocketOnThePortHearsEveryDatagramOfItsClientUnderAnotherUsersFlood) {
    const int on = 1;
    platform::UniqueFd shared(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(at);
    ASSERT_EQ(::bind(shared.Get(), reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(::getsockname(shared.Get(), reinterpret_cast<sockaddr*>(&at), &length), 0);
    ASSERT_EQ(::setsockopt(shared.Get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)), 0);
    const int port = ntohs(at.sin_port);
    platform::UniqueFd unmarked(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    EXPECT_NE(::bind(unmarked.Get(), reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);

    testing::UdpPeer client;
    client.SendRaw(port, "-", 1);  // binds the client's port; the port's socket keeps it
    platform::UniqueFd own(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in to = at;
    to.sin_port = htons(static_cast<uint16_t>(client.LocalPort()));
    ASSERT_EQ(::setsockopt(own.Get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)), 0);
    ASSERT_EQ(::bind(own.Get(), reinterpret_cast<sockaddr*>(&at), sizeof(at)), 0);
    ASSERT_EQ(::connect(own.Get(), reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

    testing::PortHeldAsAnotherUser joining(port, testing::PortHeldAsAnotherUser::SharingIpv4);
    if (!joining.Tried()) GTEST_SKIP() << "the test cannot run a process as another user";
    EXPECT_FALSE(joining.Held());
    const std::vector<unsigned char> beat(kHeartbeatPacketSize, 0);
    for (const int sockets : {1, 1000}) {
        SCOPED_TRACE(sockets);
        testing::FloodAsAnotherUser flood(port, beat, sockets, true);
        ASSERT_TRUE(flood.Running());
        for (uint32_t i = 0; i < 1000; ++i) {
            client.SendRaw(port, &i, sizeof(i));
            pollfd p{own.Get(), POLLIN, 0};
            ASSERT_EQ(::poll(&p, 1, 10000), 1) << i;
            uint32_t heard = ~i;
            ASSERT_EQ(::recv(own.Get(), &heard, sizeof(heard), 0), static_cast<ssize_t>(sizeof(heard)));
            ASSERT_EQ(heard, i);  // the client's, each in turn, nobody else's
        }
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
