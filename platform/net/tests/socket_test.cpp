/*
 * Checks the Winsock-style calls against real loopback sockets, mostly through the messages
 * WSAAsyncSelect has posted to a window. The fixture starts Winsock and creates a window on the
 * test's thread; the window procedure appends socket messages to g_notes, and the tests pump until
 * the event they want is there. The procedure runs on the same thread that reads g_notes, so the
 * list needs no lock. Sockets listed in open_ are closed by TearDown, so a test that closes one of
 * them itself must also Forget it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/thread.h"
#include "platform/net/socket.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/message.h"
#include "platform/ui/pump.h"

namespace {

constexpr UINT kSocketMessage = 3025;

// One socket message as the window procedure got it; thread is the one the procedure ran on, which
// lets tests prove delivery on the window's own thread.
struct Note {
    SOCKET socket;
    int event;
    int error;
    DWORD thread;
};
std::vector<Note> g_notes;

LRESULT CALLBACK SinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kSocketMessage) {
        // Winsock packs the event into the low word of lParam and the error into the high word: a
        // refused connect carries FD_CONNECT low and WSAECONNREFUSED high.
        g_notes.push_back({static_cast<SOCKET>(wParam), WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam),
                           GetCurrentThreadId()});
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Takes the port in host order. Port 0 lets the system choose a free one at bind, which PortOf
// then reads back.
sockaddr_in Loopback(u_short port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
}

u_short PortOf(SOCKET s) {
    sockaddr_in a{};
    int length = sizeof(a);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
    return ntohs(a.sin_port);
}

// A window on the test's thread that records socket notifications, with Winsock started.
class SocketTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The list is global and outlives a test, so notes left by the previous one must go first.
        g_notes.clear();
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        WNDCLASSA wc{};
        wc.lpfnWndProc = SinkProc;
        wc.lpszClassName = "socket_test_sink";
        RegisterClassA(&wc);
        window_ = CreateWindowExA(0, "socket_test_sink", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The order matters: sockets close while Winsock is still started, messages already posted
        // are pumped while their window exists, and the window goes before its class, which cannot
        // be unregistered while in use. WSACleanup balances SetUp's WSAStartup, on which the
        // startup test's count of zero depends.
        for (SOCKET s : open_) closesocket(s);
        platform::ui::PumpPending();
        DestroyWindow(window_);
        UnregisterClassA("socket_test_sink", nullptr);
        WSACleanup();
    }

    SOCKET Open(int type) {
        SOCKET s = socket(AF_INET, type, type == SOCK_STREAM ? IPPROTO_TCP : IPPROTO_UDP);
        EXPECT_NE(s, INVALID_SOCKET);
        open_.push_back(s);
        return s;
    }
    SOCKET Listener() {
        SOCKET s = Open(SOCK_STREAM);
        sockaddr_in a = Loopback(0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(listen(s, 8), 0);
        return s;
    }
    void Forget(SOCKET s) { std::erase(open_, s); }

    // Waits for a notification of `event` on `s` and returns it.
    Note WaitFor(SOCKET s, int event) {
        // If the pump gives up, found keeps these values: INVALID_SOCKET fails the check below,
        // and error -1 fails a caller that expects 0. The scan runs from the oldest note, so one
        // recorded before the call matches too; to wait for a repeat of an event, clear g_notes or
        // use Count.
        Note found{INVALID_SOCKET, 0, -1, 0};
        platform::ui::PumpUntil([&] {
            for (const Note& n : g_notes)
                if (n.socket == s && n.event == event) {
                    found = n;
                    return true;
                }
            return false;
        });
        EXPECT_EQ(found.socket, s) << "no event " << event << " for socket " << s;
        return found;
    }
    int Count(SOCKET s, int event) const {
        int n = 0;
        for (const Note& note : g_notes) n += note.socket == s && note.event == event;
        return n;
    }

    HWND window_ = nullptr;
    std::vector<SOCKET> open_;
};

TEST_F(SocketTest, TcpEventsReachTheWindowOnItsThread) {
    SOCKET listener = Listener();
    ASSERT_EQ(WSAAsyncSelect(listener, window_, kSocketMessage, FD_ACCEPT), 0);

    SOCKET client = Open(SOCK_STREAM);
    sockaddr_in to = Loopback(PortOf(listener));
    // This blocking connect can finish on the thread that will later accept, because the system
    // completes the handshake from the listen queue without waiting for accept.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);

    Note accepted = WaitFor(listener, FD_ACCEPT);
    EXPECT_EQ(accepted.thread, GetCurrentThreadId());
    EXPECT_EQ(accepted.error, 0);
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    open_.push_back(server);
    // The accepted socket shares the listener's selection (FD_ACCEPT only), so select it anew.
    ASSERT_EQ(WSAAsyncSelect(server, window_, kSocketMessage, FD_READ | FD_CLOSE), 0);

    ASSERT_EQ(send(client, "hello", 5, 0), 5);
    WaitFor(server, FD_READ);
    char buffer[16] = {};
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), SOCKET_ERROR) << "non-blocking once selected";
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_EQ(send(client, "more", 4, 0), 4);
    // WaitFor would return at once here, as the first FD_READ note is still in the list; only a
    // count of two proves a new one.
    platform::ui::PumpUntil([&] { return Count(server, FD_READ) == 2; });
    EXPECT_EQ(Count(server, FD_READ), 2) << "recv re-enables FD_READ";

    closesocket(client);
    Forget(client);
    Note closed = WaitFor(server, FD_CLOSE);
    EXPECT_EQ(closed.error, 0) << "a graceful close";
    EXPECT_EQ(closed.thread, GetCurrentThreadId());
    // The four bytes are those of "more", left unread on purpose before the client closed. The
    // next recv returns 0, the end of the stream.
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), 4) << "data before the close stays readable";
    EXPECT_EQ(recv(server, buffer, sizeof(buffer), 0), 0);
    EXPECT_EQ(Count(server, FD_CLOSE), 1);
}

// Readiness the poll thread saw may be gone by the time it looks (the window's thread read the
// bytes meanwhile): an empty stream that has not ended is no close.
TEST_F(SocketTest, BytesReadMeanwhileAreNoClose) {
    SOCKET listener = Listener();
    SOCKET client = Open(SOCK_STREAM);
    sockaddr_in to = Loopback(PortOf(listener));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    open_.push_back(server);
    ASSERT_EQ(WSAAsyncSelect(server, window_, kSocketMessage, FD_READ | FD_CLOSE), 0);

    constexpr int kPieces = 20000;
    std::thread sender([&] {
        // The client was never selected and so still blocks: a send waits when the buffer is full
        // instead of dropping a piece, which lets the total be compared with kPieces.
        for (int i = 0; i < kPieces; ++i) send(client, "x", 1, 0);
    });
    int received = 0;
    char buffer[64];
    platform::ui::PumpUntil([&] {
        // Each FD_READ is answered as the suite does: read until WSAEWOULDBLOCK.
        if (!g_notes.empty() && g_notes.back().event == FD_READ) {
            // The condition runs again and again, so the note is marked as answered by clearing
            // its event; otherwise the same FD_READ would be handled on every pass.
            g_notes.back().event = 0;
            for (int n; (n = recv(server, buffer, sizeof(buffer), 0)) > 0;) received += n;
        }
        // An FD_CLOSE also ends the wait, so a false close shows up at once and not after the full
        // limit.
        return received == kPieces || Count(server, FD_CLOSE) > 0;
    }, 20000);
    // The sender uses the client socket and this function's locals, so it must finish before the
    // socket is closed below.
    sender.join();
    EXPECT_EQ(received, kPieces);
    EXPECT_EQ(Count(server, FD_CLOSE), 0) << "the peer is still there";

    closesocket(client);
    Forget(client);
    EXPECT_EQ(WaitFor(server, FD_CLOSE).error, 0);
}

TEST_F(SocketTest, UdpDatagramsArriveAsReadEvents) {
    SOCKET receiver = Open(SOCK_DGRAM);
    sockaddr_in local = Loopback(0);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&local), sizeof(local)), 0);
    ASSERT_EQ(WSAAsyncSelect(receiver, window_, kSocketMessage, FD_READ), 0);
    SOCKET sender = Open(SOCK_DGRAM);
    sockaddr_in to = Loopback(PortOf(receiver));

    for (const char* text : {"first", "second"}) {
        // Without this, the second round's WaitFor would be met by the note for "first".
        g_notes.clear();
        ASSERT_EQ(sendto(sender, text, static_cast<int>(std::strlen(text)), 0, reinterpret_cast<sockaddr*>(&to),
                         sizeof(to)),
                  static_cast<int>(std::strlen(text)));
        Note note = WaitFor(receiver, FD_READ);
        EXPECT_EQ(note.thread, GetCurrentThreadId());
        char buffer[32] = {};
        sockaddr_in from{};
        int fromLength = sizeof(from);
        ASSERT_EQ(recvfrom(receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &fromLength),
                  static_cast<int>(std::strlen(text)));
        EXPECT_STREQ(buffer, text);
        // The sender was never bound; its first sendto gave it a port, and the receiver must see
        // that same port as the origin.
        EXPECT_EQ(ntohs(from.sin_port), PortOf(sender));
    }

    // A datagram longer than the buffer is cut and reported.
    ASSERT_EQ(sendto(sender, "0123456789", 10, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 10);
    WaitFor(receiver, FD_READ);
    char small[4];
    EXPECT_EQ(recv(receiver, small, sizeof(small), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
}

TEST_F(SocketTest, NonBlockingConnectReportsItsOutcome) {
    SOCKET listener = Listener();
    SOCKET client = Open(SOCK_STREAM);
    // Selecting before connecting makes the socket non-blocking, so connect returns WSAEWOULDBLOCK
    // and the outcome arrives as a message.
    ASSERT_EQ(WSAAsyncSelect(client, window_, kSocketMessage, FD_CONNECT | FD_WRITE), 0);
    sockaddr_in to = Loopback(PortOf(listener));
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(WaitFor(client, FD_CONNECT).error, 0);
    WaitFor(client, FD_WRITE);

    // A port nobody listens on: the refusal comes as FD_CONNECT's error.
    u_short closedPort = PortOf(listener);
    // The port had to be read before this, since a closed handle can no longer be asked for its
    // address.
    closesocket(listener);
    Forget(listener);
    SOCKET refused = Open(SOCK_STREAM);
    ASSERT_EQ(WSAAsyncSelect(refused, window_, kSocketMessage, FD_CONNECT), 0);
    sockaddr_in nowhere = Loopback(closedPort);
    EXPECT_EQ(connect(refused, reinterpret_cast<sockaddr*>(&nowhere), sizeof(nowhere)), SOCKET_ERROR);
    EXPECT_EQ(WaitFor(refused, FD_CONNECT).error, WSAECONNREFUSED);

    // This socket is never selected and stays blocking, so the same refusal comes from the call
    // itself.
    SOCKET blocking = Open(SOCK_STREAM);
    EXPECT_EQ(connect(blocking, reinterpret_cast<sockaddr*>(&nowhere), sizeof(nowhere)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(SocketTest, FullSocketReportsWritableAgain) {
    SOCKET listener = Listener();
    SOCKET client = Open(SOCK_STREAM);
    sockaddr_in to = Loopback(PortOf(listener));
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    open_.push_back(server);
    ASSERT_EQ(WSAAsyncSelect(client, window_, kSocketMessage, FD_WRITE), 0);
    WaitFor(client, FD_WRITE);  // connected and writable

    std::vector<char> block(65536, 'x');
    long long queued = 0;
    for (;;) {
        int n = send(client, block.data(), static_cast<int>(block.size()), 0);
        if (n == SOCKET_ERROR) break;
        // A send may take only part of the block, so the count adds what was accepted, not 65536 a
        // time.
        queued += n;
    }
    ASSERT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    // Drops the first FD_WRITE, so that the wait below can only be met by one posted after the
    // buffer filled.
    g_notes.clear();
    // The peer drains everything; space returns and FD_WRITE with it.
    u_long blockingMode = 0;
    ASSERT_EQ(ioctlsocket(server, FIONBIO, &blockingMode), 0);
    long long drained = 0;
    // The byte count has to end this loop: the client stays open, so a blocking recv after the
    // last queued byte would never return.
    while (drained < queued) {
        int n = recv(server, block.data(), static_cast<int>(block.size()), 0);
        ASSERT_GT(n, 0);
        drained += n;
    }
    EXPECT_EQ(WaitFor(client, FD_WRITE).error, 0);
    EXPECT_EQ(ioctlsocket(client, FIONBIO, &blockingMode), SOCKET_ERROR) << "selected sockets stay non-blocking";
}

TEST_F(SocketTest, BlockingConnectGivesUpAfterTheTimeout) {
    platform::testing::ScopedVirtualClock clock;
    // A listener that never accepts, with its queue filled, leaves further connects unanswered.
    SOCKET listener = Open(SOCK_STREAM);
    sockaddr_in a = Loopback(0);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(listener, 0), 0);
    sockaddr_in to = Loopback(PortOf(listener));
    for (int i = 0; i < 4; ++i) {
        SOCKET filler = Open(SOCK_STREAM);
        u_long on = 1;
        // The fillers must not block, or the first connect left unanswered would hold up the test
        // itself.
        ioctlsocket(filler, FIONBIO, &on);
        connect(filler, reinterpret_cast<sockaddr*>(&to), sizeof(to));
    }

    SOCKET client = Open(SOCK_STREAM);
    // 0 means the connect is still running. error needs no atomic because it is read only after
    // join, but it must be fetched on the connecting thread, as Winsock keeps the last error per
    // thread.
    std::atomic<int> result{0};
    int error = 0;
    std::thread connector([&] {
        result = connect(client, reinterpret_cast<sockaddr*>(&to), sizeof(to));
        error = WSAGetLastError();
    });
    // Virtual time moves in steps until the connect gives up (a step before it began is lost).
    for (int i = 0; i < 200 && result == 0; ++i) {
        // Each step is a whole timeout, so a single one that falls after the connect began is
        // enough. The short pump between steps gives the other thread real time to start or to
        // finish, and 200 passes bound the loop.
        clock.Advance(platform::net::ConnectTimeout());
        platform::ui::PumpUntil([&] { return result != 0; }, 20);
    }
    connector.join();
    EXPECT_EQ(result, SOCKET_ERROR);
    EXPECT_EQ(error, WSAETIMEDOUT);
}

TEST_F(SocketTest, HandlesAreNotReusedAndBadOnesFail) {
    // Created without Open because it is closed right away and must not be closed again by
    // TearDown.
    SOCKET first = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_EQ(closesocket(first), 0);
    SOCKET second = Open(SOCK_STREAM);
    EXPECT_NE(second, first) << "a notification queued for the closed socket must not reach the new one";
    EXPECT_LE(second, 0x7fffffffu);

    char c;
    EXPECT_EQ(recv(first, &c, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(closesocket(first), SOCKET_ERROR);
    EXPECT_EQ(WSAAsyncSelect(first, window_, kSocketMessage, FD_READ), SOCKET_ERROR);
    EXPECT_EQ(socket(23, SOCK_STREAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSAEAFNOSUPPORT);

    struct Case {
        const char* text;
        unsigned long expected;
    };
    // inet_addr answers in network order, hence htonl around the expected values. Exactly four
    // parts are taken: 256 exceeds a byte, "1.2.3" is one part short, and a trailing letter or
    // leading space spoils an otherwise good address.
    for (const Case& c : {Case{"127.0.0.1", htonl(0x7f000001)}, Case{"10.1.2.3", htonl(0x0a010203)},
                          Case{"256.1.1.1", INADDR_NONE}, Case{"1.2.3", INADDR_NONE}, Case{"1.2.3.4x", INADDR_NONE},
                          Case{" 1.2.3.4", INADDR_NONE}, Case{"", INADDR_NONE}}) {
        EXPECT_EQ(inet_addr(c.text), c.expected) << c.text;
    }
}

// Uses no fixture, since SetUp would start Winsock. The count is asserted first because a startup
// left open elsewhere in the process would let the socket call succeed.
TEST(SocketStartup, SocketsNeedWinsockStarted) {
    ASSERT_EQ(platform::net::WinsockStartups(), 0);
    EXPECT_EQ(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

}  // namespace
