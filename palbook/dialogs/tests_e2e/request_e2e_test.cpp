// A friend request from another client reaching the buddy list's own request dialog, answered
// there, against the IM server.
#include <gtest/gtest.h>

#include <string>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/tests/client_fixture.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

class RequestEndToEndTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        RegisterContactTemplates(nullptr);  // the module's resources
        parts.realRequests = true;
        Make();
    }
    FriendRequestDialog* Request() {
        if (Window().RequestDialogs().empty()) return nullptr;
        return dynamic_cast<FriendRequestDialog*>(Window().RequestDialogs().back().get());
    }
};

// C asks A: A's dialog names C without taking the focus, Enter does nothing before the user
// activated it, and the accept button makes C a friend on both sides.
TEST_F(RequestEndToEndTest, ARequestIsShownQuietlyAndAcceptedByTheButton) {
    auto cora = bed.SignIn("cora", "pw-cora");
    ASSERT_NE(cora, nullptr);
    wirelink::testing::EventRecorder coraHears(*cora);
    {
        wirelink::detail::ScopedCurrentClient current(*cora);
        ASSERT_EQ(CMD_JoinUp(a, "我是科拉", 1700000010), 1);
    }
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Request() && Request()->Window(); }, 10000));
    FriendRequestDialog* request = Request();
    EXPECT_EQ(request->requester, c);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return request->RequestLine().rfind("科拉 (", 0) == 0; }, 10000))
        << request->RequestLine();
    EXPECT_NE(::GetActiveWindow(), request->Window()->GetSafeHwnd());

    request->Window()->SendMessage(WM_COMMAND, IDOK, 0);  // a stray Enter
    platform::ui::PumpPending();
    EXPECT_FALSE(Heard("list 11025 " + std::to_string(c) + " 0", 500));

    ASSERT_TRUE(veneer::testing::Press(request->Window()->AcceptButton()));
    EXPECT_TRUE(Heard("list 11025 " + std::to_string(c) + " 0"));
    std::set<int> coraFriends;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        wirelink::detail::ScopedCurrentClient current(*cora);
        DM_GetFriendsInGroup(coraFriends, DM_GetDefaultGroup());
        return coraFriends.count(a) == 1;
    }, 10000));
}

}  // namespace
}  // namespace palbook
