#include <gtest/gtest.h>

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
