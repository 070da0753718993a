/*
 * Checks that the status command built for the chat channel can be parsed back, and that
 * TMaskStatusTimes turns down a friend's status older than the last one accepted.
 */
#include <gtest/gtest.h>

#include <string>

#include "interfaces/wirelink/transfer.h"
#include "palbook/mask_status.h"

namespace palbook {
namespace {

TEST(MaskStatus, TheCommandCarriesItsTypeAndStatus) {
    for (int type : {kMaskQuery, kMaskAnswer}) {
        for (int status : {-1, 0, 3}) {
            const std::string text = MaskStatusCommand(type, status);
            TPChat chat(text.c_str());
            EXPECT_EQ(chat.GetType(), type);
            // 99 is not among the statuses tried, so a parse that wrote nothing would show.
            int parsed = 99;
            ASSERT_TRUE(ParseMaskStatus(text, &parsed));
            EXPECT_EQ(parsed, status);
        }
    }
    int untouched = 7;
    EXPECT_FALSE(ParseMaskStatus("<lmr><command><type>17</type></command></lmr>", &untouched));
    // A status outside the command's param_msg is refused, as is one that is not a number; the
    // output stays as it was.
    EXPECT_FALSE(ParseMaskStatus("<mask_status>2</mask_status>", &untouched));
    EXPECT_FALSE(ParseMaskStatus("<command><param_msg><mask_status>x</mask_status></param_msg></command>", &untouched));
    EXPECT_EQ(untouched, 7);
}

TEST(MaskStatus, OnlyTheNewestStatusOfAFriendIsApplied) {
    struct Step {
        int friendId;
        int time;
        bool applied;
    };
    // An equal time is accepted and a refused one changes nothing: after 120, 110 is too old.
    // Friend 8 starts afresh, so 50 passes.
    const Step steps[] = {
        {7, 100, true}, {7, 90, false}, {7, 100, true}, {7, 120, true}, {7, 110, false}, {8, 50, true},
    };
    TMaskStatusTimes times;
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.friendId) + "@" + std::to_string(s.time));
        EXPECT_EQ(times.Accept(s.friendId, s.time), s.applied);
    }
}

}  // namespace
}  // namespace palbook
