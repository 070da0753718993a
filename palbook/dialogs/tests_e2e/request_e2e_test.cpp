// A friend request from another client reaching the buddy list's own request dialog, answered
// there, against the IM server.
#include <gtest/gtest.h>

#include <string>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/dialogs/testing/shown_picture.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/headless.h"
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
    std::string Market(const char* picture) const { return folder.Path() + "/skins/blue/market/" + picture; }
};

// The theme's blue of a title band, against the white of its caption and the pale body.
bool Blue(uint32_t argb) { return (argb & 0xFF) > 0xB0 && (argb & 0xFF) > ((argb >> 16) & 0xFF) + 0x60; }

// A window's title band holds its white caption: blue pixels around white ones in the
// caption's rectangle.
::testing::AssertionResult TitleOnItsBand(HWND window, const CRect& title) {
    int blue = 0, white = 0;
    for (int y = title.top + 2; y < title.bottom - 2; ++y)
        for (int x = title.left; x < title.right; ++x) {
            const uint32_t p = platform::ui::headless::PixelAt(window, x, y);
            blue += Blue(p);
            white += ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0;
        }
    if (blue < title.Width() * (title.Height() - 4) / 2 || white < 20)
        return ::testing::AssertionFailure() << blue << " blue and " << white << " white pixels under the title";
    return ::testing::AssertionSuccess();
}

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
    // The answers are the pictures the user presses; the title is white on its band.
    TDlgFrdRequestWnd* shown = request->Window();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::headless::PresentCount(shown->m_hWnd) > 0; }, 10000));
    platform::ui::PumpPending();
    struct Button {
        veneer::TCtrl& ctrl;
        const char* picture;
    };
    for (const Button& button : {Button{shown->DetailsButton(), "v6_detial_normal.png"},
                                 Button{shown->AcceptButton(), "v6_accept_normal.png"},
                                 Button{shown->RefuseButton(), "v6_refuse_normal.png"}}) {
        const CRect at = button.ctrl.GetRect();
        EXPECT_TRUE(testing::ShowsPicture(shown->m_hWnd, at.left, at.top, Market(button.picture)));
    }
    EXPECT_TRUE(TitleOnItsBand(shown->m_hWnd, CRect(0, 0, 300, 32)));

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

// The add-friend window's title and close button stand white on the title band of its
// background, not white on white.
TEST_F(RequestEndToEndTest, TheAddFriendTitleStandsOnItsBand) {
    TDlgAddFrdWnd dialog(c, nullptr);
    ASSERT_TRUE(dialog.Create(IDD_DLG_ADDFRIEND, nullptr));
    dialog.ShowWindow(SW_SHOW);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return platform::ui::headless::PresentCount(dialog.m_hWnd) > 0; }, 10000));
    platform::ui::PumpPending();
    EXPECT_TRUE(TitleOnItsBand(dialog.m_hWnd, CRect(0, 0, 300, 31)));
    // The close button's glyph is white; around it lies the band.
    int blue = 0, white = 0;
    for (int y = 0; y < 21; ++y)
        for (int x = 337; x < 380; ++x) {
            const uint32_t p = platform::ui::headless::PixelAt(dialog.m_hWnd, x, y);
            blue += Blue(p);
            white += ((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) > 0xE0 && (p & 0xFF) > 0xE0;
        }
    EXPECT_GT(blue, 43 * 21 / 2);
    EXPECT_GT(white, 5);
    dialog.DestroyWindow();
}

}  // namespace
}  // namespace palbook
