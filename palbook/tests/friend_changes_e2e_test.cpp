// Changes of the friends that the buddy list sends to the services, against the services program
// in a process of its own, which the test leaves serving, freezes (SIGSTOP) or ends: a remark name
// chosen from a row's menu opened with the right button through the display, and a deletion. The
// list shows a change only once the services answered; one they do not answer within their bound
// is told, and one that cannot be sent is told at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corekit/wait_bound.h"
#include "outside/services/testing/frame_client.h"
#include "outside/services/testing/services_process.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/templates.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/input.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

// Signed out when the services went: the cause said is the session's end, not a busy network.
constexpr const char* kNotSent = "box 已离线：与服务器的连接已断开，备注姓名未能保存";

class FriendChangesTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterContactTemplates(nullptr);
        listwnd::RegisterListTemplates(nullptr);
        parts.makeMenu = [](const std::string& name) { return std::make_unique<listwnd::TDlgMenu>(name); };
        TNW_Logout();
        services = std::make_unique<services::testing::ServicesProcess>(SUITE_SERVICES_PROGRAM,
                                                                        folder.Path() + "/services_state.db");
        ASSERT_TRUE(services->Started());
        ASSERT_EQ(TNW_Login("127.0.0.1", services->ImPort(), "zhangwei", "demo1234"), TNW_LOGIN_OK);
        std::set<int> friends;
        DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
        friends.erase(DM_GetSelfID());
        ASSERT_FALSE(friends.empty());
        pal = *friends.begin();
        plugin = std::make_unique<RecordingPlugin>(&handle, &calls, true, &parts, listwnd::MakeFriendPanel());
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            display.clock.Advance(50);
            return List() && List()->FriendRow(pal) != nullptr;
        }, 20000)) << "the list shows no row of friend " << pal;
        // The list's own questions about remark names are answered before the cases begin.
        for (int i = 0; i < 20; ++i) Advance(50);
    }
    void TearDown() override {
        if (services) services->Resume();
        PalbookClientTest::TearDown();
        services.reset();
    }

    listwnd::TFriendPanel* Panel() { return dynamic_cast<listwnd::TFriendPanel*>(plugin->Panel()); }
    listwnd::TDlgFrdList* List() { return Panel() && Panel()->Container() ? Panel()->Container()->List() : nullptr; }
    std::string Caption(int id) {
        listwnd::TFriendItem* row = List()->FriendRow(id);
        return row ? std::string(static_cast<const char*>(row->Caption())) : std::string("(no row)");
    }
    // The row's menu opened with the right button and its item `id` clicked, through the display.
    void ChooseFromRowMenu(int friendId, int item) {
        listwnd::TFriendItem* row = List()->FriendRow(friendId);
        ASSERT_NE(row, nullptr);
        // The row's band across the list, at its middle.
        CRect listRect;
        List()->GetWindowRect(&listRect);
        const POINT at{listRect.CenterPoint().x, OnScreen(*List(), row->GetRect()).y};
        platform::ui::input::MouseMove(at);
        platform::ui::input::MouseButton(at, VK_RBUTTON, true);
        platform::ui::input::MouseButton(at, VK_RBUTTON, false);
        listwnd::TDlgMenu* shown = nullptr;
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            display.clock.Advance(20);
            for (const auto& [name, m] : Window().Menus())
                if (auto* real = dynamic_cast<listwnd::TDlgMenu*>(m.get()); real && real->HasWindow() && real->IsWindowVisible())
                    shown = real;
            return shown != nullptr;
        }, 10000)) << "no menu opened";
        veneer::TCtrl* entry = shown->Rows().GetTCtrl(item);
        ASSERT_NE(entry, nullptr);
        Click(OnScreen(*shown, entry->GetRect()));
    }
    bool Boxed(const std::string& prefix) { return !parts.Starting(prefix).empty(); }
    // The list shows the user among the friends (a row made unseen, for details, is not shown).
    bool ShownAsFriend(int id) {
        listwnd::TFriendItem* row = List()->FriendRow(id);
        const auto& shown = List()->Displayed();
        return row && std::find(shown.begin(), shown.end(), row) != shown.end();
    }
    // Once the services made the friendship (the roster has the user) and the main window took
    // their answer, with the clock standing (a bound must not pass while the answer is on its
    // way); then whether the list shows the user.
    bool ShownOnceAnswered(int id) {
        const bool answered = platform::ui::PumpUntil([&] {
            std::set<int> friends;
            DM_GetFriendsInGroup(friends, DM_GetDefaultGroup());
            for (const auto& change : Window().PendingChanges())
                if (change.friendId == id) return false;
            return friends.count(id) == 1;
        }, 20000);
        for (int i = 0; i < 10; ++i) Advance(20);
        return answered && ShownAsFriend(id);
    }

    std::unique_ptr<services::testing::ServicesProcess> services;
    int pal = 0;
};

// 修改备注姓名 with the services serving, frozen, and gone: the row takes the name only once the
// server stored it; unanswered past the bound, and unsent, the user is told.
TEST_F(FriendChangesTest, ARemarkNameShowsOnceStoredAndOneNotStoredIsTold) {
    const std::string before = Caption(pal);
    struct Case {
        const char* services;
        std::function<void()> stop;
        const char* name;
        bool shown;
        const char* told;  // the start of the box, or null
    };
    const std::vector<Case> cases = {
        {"frozen", [&] { ASSERT_TRUE(services->Freeze()); }, "REMARK1", false, "box 服务器没有及时答复：备注姓名“REMARK1”"},
        {"serving again", [&] { ASSERT_TRUE(services->Resume()); }, "REMARK2", true, nullptr},
        {"gone", [&] {
             ASSERT_TRUE(services->Kill());
             ASSERT_TRUE(platform::ui::PumpUntil([] { return !TNW_IsLoggedIn(); }, 20000));
         }, "REMARK3", false, kNotSent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.services);
        parts.lines.clear();
        c.stop();
        const std::string shownBefore = Caption(pal);
        parts.renameTo = c.name;
        ChooseFromRowMenu(pal, 2008);
        if (c.shown) {
            EXPECT_TRUE(platform::ui::PumpUntil([&] { return Caption(pal).find(c.name) != std::string::npos; }, 20000))
                << Caption(pal);
            Advance(corekit::kServiceBoundMs);
            EXPECT_TRUE(parts.Starting("box ").empty()) << parts.Starting("box ").front();
            continue;
        }
        // Nothing shows while the services have not answered.
        for (int i = 0; i < 10; ++i) Advance(100);
        EXPECT_EQ(Caption(pal), shownBefore);
        if (std::string(c.told) != kNotSent) {
            EXPECT_FALSE(Boxed("box ")) << "told before the bound";
            Advance(corekit::kServiceBoundMs);
        }
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return Boxed(c.told); }, 10000))
            << (parts.Starting("box ").empty() ? std::string("nothing told") : parts.Starting("box ").front());
        EXPECT_EQ(Caption(pal), shownBefore);
    }
    EXPECT_EQ(before.find("REMARK"), std::string::npos);
}

// 同意 pressed on a friend request with the services serving, frozen, and gone: the asker shows
// as a friend only once the server made the friendship; unanswered past the bound the user is
// told, and an acceptance that could not be sent is told at once, with the session's end as its
// cause. An answer that comes after the bound still shows, as any answer does.
TEST_F(FriendChangesTest, AnAcceptedRequestShowsOnceAnsweredAndOneUnansweredIsTold) {
    parts.realRequests = true;
    constexpr int kChenJing = 10005, kZhaoLei = 10006;  // not zhangwei's friends
    constexpr int kNoUser = 999999;
    struct Case {
        const char* services;
        int asker;
        const char* account;  // null: a request of someone who is no user of the services
        std::function<void()> stop;
        bool shown;
        std::string told;  // the start of the box, or empty
    };
    const std::vector<Case> cases = {
        {"frozen", kChenJing, "chenjing", [&] { ASSERT_TRUE(services->Freeze()); }, false,
         "box 服务器没有及时答复：同意好友请求（" + std::to_string(kChenJing) + "）未能确认"},
        {"serving", kZhaoLei, "zhaolei", [&] { ASSERT_TRUE(services->Resume()); }, true, ""},
        {"gone", kNoUser, nullptr, [&] {
             ASSERT_TRUE(services->Kill());
             ASSERT_TRUE(platform::ui::PumpUntil([] { return !TNW_IsLoggedIn(); }, 20000));
         }, false, "box 已离线：与服务器的连接已断开，同意好友请求（" + std::to_string(kNoUser) + "）未能发出"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.services);
        parts.lines.clear();
        std::unique_ptr<services::testing::FrameClient> asker;
        if (c.account) {
            asker = std::make_unique<services::testing::FrameClient>(services->ImPort());
            ASSERT_FALSE(asker->SignIn(c.account, "demo1234").Text("session").empty());
            ASSERT_TRUE(asker->Send(improto::Message(improto::kJoinUp).AddInt("to", DM_GetSelfID()).Add("text", "你好")));
        } else {
            // A request held at the services from before (one the user never answered).
            ASSERT_TRUE(InjectPacket(TNW_EVENT_FRIEND_REQUEST,
                                     {{"cmd_type", "10"}, {"ask_user", std::to_string(c.asker)}, {"mkfriend_id", "7"}, {"command", "你好"}}));
        }
        // The request shows before the services stop answering.
        FriendRequestDialog* request = nullptr;
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            display.clock.Advance(20);
            request = Window().RequestDialogs().empty() ? nullptr
                                                          : dynamic_cast<FriendRequestDialog*>(Window().RequestDialogs().back().get());
            return request && request->Window() && request->Window()->IsWindowVisible();
        }, 20000)) << "no request dialog";
        c.stop();
        ASSERT_TRUE(veneer::testing::Press(request->Window()->AcceptButton()));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().RequestDialogs().empty(); }, 10000));
        if (c.shown) {
            EXPECT_TRUE(ShownOnceAnswered(c.asker)) << "the friendship made is not shown";
            Advance(corekit::kServiceBoundMs);
            EXPECT_TRUE(parts.Starting("box ").empty()) << parts.Starting("box ").front();
            continue;
        }
        // Nothing shows while the services have not answered.
        for (int i = 0; i < 10; ++i) Advance(100);
        EXPECT_FALSE(ShownAsFriend(c.asker)) << "shown as a friend before the services answered";
        if (c.account) {
            EXPECT_FALSE(Boxed("box ")) << "told before the bound";
            Advance(corekit::kServiceBoundMs);
        }
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return Boxed(c.told); }, 10000))
            << (parts.Starting("box ").empty() ? std::string("nothing told") : parts.Starting("box ").front());
        EXPECT_FALSE(ShownAsFriend(c.asker));
        if (c.account) {
            // The services wake and make the friendship after all: it shows then.
            ASSERT_TRUE(services->Resume());
            EXPECT_TRUE(ShownOnceAnswered(c.asker)) << "the late answer is not shown";
        }
    }
}

// 删除好友 confirmed while the services are frozen: the row stays, and past the bound the user is
// told that the deletion was not confirmed.
TEST_F(FriendChangesTest, ADeletionUnansweredLeavesTheRowAndIsTold) {
    parts.boxResult = 1;
    parts.boxPressed = 0;
    ASSERT_TRUE(services->Freeze());
    ChooseFromRowMenu(pal, 2006);
    ASSERT_TRUE(Boxed("box 确定删除好友("));
    for (int i = 0; i < 10; ++i) Advance(100);
    EXPECT_NE(List()->FriendRow(pal), nullptr);
    EXPECT_FALSE(Boxed("box 服务器没有及时答复"));
    Advance(corekit::kServiceBoundMs);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Boxed("box 服务器没有及时答复：删除好友（" + std::to_string(pal) + "）"); },
                                        10000));
    EXPECT_NE(List()->FriendRow(pal), nullptr);
}

}  // namespace
}  // namespace palbook
