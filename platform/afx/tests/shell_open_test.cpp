// Opening for a user: what the shell opens says nothing; what it cannot open is told in a message
// box, in the caller's words when it has them.
#include "platform/afx/shell_open.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/afx/msgbox.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/shellapi.h"

namespace {

TEST(ShellOpenForUserTest, AFailedOpenIsToldAndASuccessfulOneIsNot) {
    bool starts = true;
    platform::ui::testing::SetShellLaunchHook(
        [&](const std::string&, const std::vector<std::string>&) { return starts; });
    std::vector<platform::ui::testing::MessageBoxRequest> boxes;
    platform::ui::testing::ScriptMessageBox([&](const platform::ui::testing::MessageBoxRequest& box) {
        boxes.push_back(box);
        return IDOK;
    });

    EXPECT_TRUE(platform::afx::ShellOpenForUser(nullptr, "http://example.com/a"));
    EXPECT_FALSE(platform::afx::ShellOpenForUser(nullptr, ""));  // nothing asked, nothing said
    EXPECT_TRUE(boxes.empty());

    starts = false;
    EXPECT_FALSE(platform::afx::ShellOpenForUser(nullptr, "http://example.com/page?sessionid=secret"));
    EXPECT_FALSE(platform::afx::ShellOpenForUser(nullptr, "http://example.com/", nullptr, "链接不正确！"));
    starts = true;
    EXPECT_FALSE(platform::afx::ShellOpenForUser(nullptr, "file:///etc/passwd"));  // refused by the shell
    platform::ui::testing::ScriptMessageBox(nullptr);
    platform::ui::testing::SetShellLaunchHook(nullptr);

    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_NE(boxes[0].text.find("http://example.com/page"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("secret"), std::string::npos) << "the session stays out of the box";
    EXPECT_EQ(boxes[1].text, "链接不正确！");
    EXPECT_NE(boxes[2].text.find("file:///etc/passwd"), std::string::npos) << boxes[2].text;
}

// Addresses from configuration or a page open only as web addresses; anything else is told as
// a failed open without reaching the shell.
TEST(ShellOpenForUserTest, AWebAddressOpensAndAnythingElseIsToldWithoutOpening) {
    std::vector<std::string> opened;
    platform::ui::testing::SetShellLaunchHook([&](const std::string&, const std::vector<std::string>& args) {
        opened.push_back(args.empty() ? std::string() : args.back());
    });
    std::vector<std::string> boxes;
    platform::ui::testing::ScriptMessageBox([&](const platform::ui::testing::MessageBoxRequest& box) {
        boxes.push_back(box.text);
        return IDOK;
    });
    EXPECT_TRUE(platform::afx::OpenWebAddressForUser(nullptr, "HTTPS://example.com/a"));
    EXPECT_FALSE(platform::afx::OpenWebAddressForUser(nullptr, ""));
    EXPECT_FALSE(platform::afx::OpenWebAddressForUser(nullptr, "/home/u/photo.png"));
    EXPECT_FALSE(platform::afx::OpenWebAddressForUser(nullptr, "explorer.exe", "链接不正确！"));
    platform::ui::testing::ScriptMessageBox(nullptr);
    platform::ui::testing::SetShellLaunchHook(nullptr);
    EXPECT_EQ(opened, std::vector<std::string>{"HTTPS://example.com/a"});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find("/home/u/photo.png"), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1], "链接不正确！");
}

// The box of a failed open that nothing in a test answers (no script, no press) ends the test
// with the box's name, in the real time the test environment allows it, rather than holding the
// test until the test runner's limit; also while the test's own clock stands still.
TEST(UnansweredBoxDeathTest, AFailedOpenWhoseBoxNothingAnswersEndsTheTestAtOnce) {
    platform::ui::UseHeadlessDisplay();
    platform::testing::ScopedVirtualClock clock;
    platform::ui::testing::SetShellLaunchHook([](const std::string&, const std::vector<std::string>&) { return false; });
    ::setenv("LMR_UNANSWERED_MODAL_MS", "200", 1);
    EXPECT_DEATH(platform::afx::ShellOpenForUser(nullptr, "http://example.com/a"), "unanswered modal window \"提示\"");
    ::unsetenv("LMR_UNANSWERED_MODAL_MS");
    platform::ui::testing::SetShellLaunchHook(nullptr);
}

}  // namespace
