#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "palbook/screenshot_command.h"
#include "palbook/tests/udp_listener.h"

namespace palbook {
namespace {

using testing::Listener;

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

// The watchdog takes a command only from a socket of its own user, which it finds by the
// sender's port among the system's UDP sockets once the datagram is read: the socket is still
// there after the send returned.
TEST(ScreenshotCommand, TheSendersSocketOutlivesTheSend) {
    Listener listener;
    ASSERT_NE(listener.Port(), 0);
    EXPECT_EQ(SendScreenshotCommand(kScreenshotShow, listener.Port()), 0);
    int sender = 0;
    EXPECT_EQ(listener.Receive(&sender), std::string("ctrl_shift_a\0", 13));
    std::ifstream table("/proc/net/udp");
    bool listed = false;
    for (std::string line; std::getline(table, line) && !listed;) {
        unsigned local = 0;
        listed = std::sscanf(line.c_str(), " %*d: %*8[0-9A-Fa-f]:%x", &local) == 1 && static_cast<int>(local) == sender;
    }
    EXPECT_TRUE(listed) << "no socket holds the sender's port " << sender << " any more";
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
