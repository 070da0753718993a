#include <gtest/gtest.h>

#include <string>

#include "palbook/screenshot_command.h"
#include "platform/net/socket.h"
#include "platform/net/winsock.h"

namespace palbook {
namespace {

// A loopback UDP listener on a free port.
class Listener {
public:
    Listener() {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        s_ = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof(local);
        if (s_ != INVALID_SOCKET && bind(s_, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0 &&
            getsockname(s_, reinterpret_cast<sockaddr*>(&local), &length) == 0)
            port_ = ntohs(local.sin_port);
    }
    ~Listener() {
        Close();
        if (started_) WSACleanup();
    }
    void Close() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }
    int Port() const { return port_; }
    // The next datagram, as received (blocking: the sender has sent it already).
    std::string Receive() {
        char buffer[64] = {};
        const int got = recvfrom(s_, buffer, sizeof(buffer), 0, nullptr, nullptr);
        return got > 0 ? std::string(buffer, got) : std::string();
    }

private:
    bool started_ = false;
    SOCKET s_ = INVALID_SOCKET;
    int port_ = 0;
};

TEST(ScreenshotCommand, EachCommandIsOneDatagramWithItsNul) {
    struct Case {
        const char* command;
        std::string bytes;
    };
    const Case cases[] = {
        {kScreenshotShow, std::string("ctrl_shift_a\0", 13)},
        {kScreenshotHide, std::string("esc\0", 4)},
    };
    Listener listener;
    ASSERT_NE(listener.Port(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(SendScreenshotCommand(c.command, listener.Port()), 0);
        EXPECT_EQ(listener.Receive(), c.bytes);
    }
}

TEST(ScreenshotCommand, NobodyListeningIsNoError) {
    Listener gone;
    const int port = gone.Port();
    ASSERT_NE(port, 0);
    gone.Close();
    EXPECT_EQ(SendScreenshotCommand(kScreenshotShow, port), 0);
    EXPECT_EQ(SendScreenshotCommand(kScreenshotHide, port), 0);
}

TEST(ScreenshotCommand, ThePortDefaultsToTheWatchdogs) {
    EXPECT_EQ(ScreenshotCommandPort(), kScreenshotCommandPort);
}

}  // namespace
}  // namespace palbook
