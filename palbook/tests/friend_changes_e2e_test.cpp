// Changes of the friends that the buddy list sends to the services, against the services program
// in a process of its own, which the test leaves serving, freezes (SIGSTOP) or ends: a remark name
// chosen from a row's menu opened with the right button through the display, and a deletion. The
// list shows a change only once the services answered; one they do not answer within their bound
// is told, and one that cannot be sent is told at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corekit/wait_bound.h"
#include "outside/services/testing/services_process.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/templates.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/input.h"

namespace palbook {
namespace {

constexpr const char* kNotSent = "box 网络繁忙：备注姓名未能保存，请稍后再试";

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
