// The transfer relay: pairing by key and role, forwarding both ways, bounded waits, closing.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "outside/services/relay_server.h"
#include "outside/services/testing/loopback_client.h"
#include "outside/services/testing/services_fixture.h"

namespace {

// One blocking test client that owns its socket. Copying is deleted because two copies would close
// the same descriptor.
class End {
public:
    // connected_ is computed from fd_, so fd_ must stay declared before it. It records the connect
    // result and stays true after Close().
    explicit End(int port) : fd_(services::testing::ConnectLoopback(port)), connected_(fd_ >= 0) {}
    ~End() { Close(); }
    End(const End&) = delete;
    End& operator=(const End&) = delete;
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // Clearing fd_ lets the destructor run after an explicit Close() without closing a number
        // that may since have been reused.
        fd_ = -1;
    }
    bool Connected() const { return connected_; }
    bool Write(const std::string& data) {
        // MSG_NOSIGNAL turns a write to a closed peer into a false result instead of a SIGPIPE
        // that would kill the test run. A partial send also counts as failure.
        return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }
    // Reads until `count` bytes came, the end, or the bound.
    std::string Read(size_t count, int timeoutMs = 10000) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        char buffer[65536];
        while (out.size() < count) {
            // Recomputed on each pass, so the bound covers the whole call and not each wait.
            int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd p{fd_, POLLIN, 0};
            // A negative timeout would make poll wait forever, hence the check on `left` first.
            // Running out of time leaves ended_ untouched, which is how SeesEnd tells silence from
            // a close.
            if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
            // Never takes more than was asked for: Read(3) returns "OK\n" and leaves any payload
            // behind it for the next Read.
            ssize_t n = ::recv(fd_, buffer, std::min(sizeof(buffer), count - out.size()), 0);
            if (n <= 0) {
                ended_ = true;
                break;
            }
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    // True when the relay closed this end within the bound.
    bool SeesEnd(int timeoutMs = 10000) {
        // SIZE_MAX is never reached, so this drains and discards until the close or the bound.
        Read(SIZE_MAX, timeoutMs);
        return ended_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool ended_ = false;
};

class Relay : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so the exact counter checks below start from fresh
    // services.
    services::testing::ScopedServices services;
    services::RelayServer& relay() { return services.server().Relay(); }
    int port() { return services.server().RelayPort(); }
};

TEST_F(Relay, JoinsTwoEndsWithTheSameKeyAndForwardsBothWays) {
    ASSERT_GT(port(), 0);
    End sender(port()), receiver(port());
    ASSERT_TRUE(sender.Connected() && receiver.Connected());
    ASSERT_TRUE(receiver.Write("RELAY1 R 123-456\n"));
    ASSERT_TRUE(sender.Write("RELAY1 S 123-456\n"));
    EXPECT_EQ(receiver.Read(3), "OK\n");
    EXPECT_EQ(sender.Read(3), "OK\n");

    std::string data(300000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i);
    // Sending needs its own thread: with nobody reading yet, 300000 bytes may fill the buffers on
    // the way and block the send.
    std::thread writer([&] { sender.Write(data); });
    EXPECT_EQ(receiver.Read(data.size()), data);
    writer.join();
    ASSERT_TRUE(receiver.Write("K"));
    EXPECT_EQ(sender.Read(1), "K");
    EXPECT_EQ(relay().PairsJoined(), 1);
    // 300000 bytes one way plus the single "K" back; the hello lines and "OK" answers are not
    // counted.
    EXPECT_EQ(relay().BytesForwarded(), static_cast<long long>(data.size()) + 1);
}

TEST_F(Relay, EitherEndClosingClosesTheOther) {
    End sender(port()), receiver(port());
    sender.Write("RELAY1 S 1-2\n");
    receiver.Write("RELAY1 R 1-2\n");
    ASSERT_EQ(sender.Read(3), "OK\n");
    ASSERT_EQ(receiver.Read(3), "OK\n");
    receiver.Write("K");
    receiver.Close();
    EXPECT_EQ(sender.Read(1), "K");  // what was sent before the close still arrives
    EXPECT_TRUE(sender.SeesEnd());
}

TEST_F(Relay, RefusesBadLinesDuplicatesAndWaitsABoundedTime) {
    // Short enough that a lone end gets its timeout answer well inside Read's 10 s.
    relay().SetPairTimeoutMs(100);
    struct Case {
        const char* hello;
        const char* answer;
    } bad[] = {{"HELLO\n", "ERR hello\n"}, {"RELAY1 X 1-2\n", "ERR hello\n"}, {"RELAY1 S ../x\n", "ERR hello\n"},
               {"RELAY1 S \n", "ERR hello\n"}};
    for (const Case& c : bad) {
        End e(port());
        e.Write(c.hello);
        // 64 exceeds the length of each answer, so Read goes on to the close and would also show
        // stray bytes after it.
        EXPECT_EQ(e.Read(64), c.answer) << c.hello;
    }
    // Same key, same role: the second is refused; the first waits alone and gives up.
    End first(port()), second(port());
    first.Write("RELAY1 S 7-8\n");
    // The first registers before the second comes.
    auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (relay().WaitingEnds() == 0 && std::chrono::steady_clock::now() < bound) std::this_thread::yield();
    ASSERT_EQ(relay().WaitingEnds(), 1);
    second.Write("RELAY1 S 7-8\n");
    EXPECT_EQ(second.Read(64), "ERR busy\n");
    EXPECT_EQ(first.Read(64), "ERR timeout\n");
    EXPECT_EQ(relay().PairsJoined(), 0);
    EXPECT_EQ(relay().WaitingEnds(), 0);

    // Different keys never meet.
    End s(port()), r(port());
    // The roles would fit together, so only the differing keys keep these two apart.
    s.Write("RELAY1 S 1-1\n");
    r.Write("RELAY1 R 1-2\n");
    EXPECT_EQ(s.Read(64), "ERR timeout\n");
    EXPECT_EQ(r.Read(64), "ERR timeout\n");
}

TEST_F(Relay, DropAllEndsRunningPairs) {
    End sender(port()), receiver(port());
    sender.Write("RELAY1 S 5-6\n");
    receiver.Write("RELAY1 R 5-6\n");
    // Both "OK" answers are read first, so DropAll meets a joined pair and not ends still waiting.
    ASSERT_EQ(sender.Read(3), "OK\n");
    ASSERT_EQ(receiver.Read(3), "OK\n");
    relay().DropAll();
    EXPECT_TRUE(sender.SeesEnd());
    EXPECT_TRUE(receiver.SeesEnd());
}

}  // namespace
