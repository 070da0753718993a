// Opening for a user: what the shell opens says nothing; what it cannot open is told in a message
// box, in the caller's words when it has them.
#include "platform/afx/shell_open.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/msgbox.h"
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

}  // namespace
