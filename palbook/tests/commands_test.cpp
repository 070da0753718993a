#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "palbook/friend_panel.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/input.h"
#include "platform/ui/shellapi.h"
#include "veneer/editex.h"

namespace palbook {
namespace {

class CommandsTest : public testing::PalbookClientTest {
protected:
    // A row chosen in the named menu, as the menu tells the window.
    void Choose(const std::string& menu, int item, int friendId) {
        TDlgMenu* m = Window().EnsureMenu(menu);
        m->friendId = friendId;
        Window().PostMessage(WM_ZOVA_MENU_CHOSEN, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(m->Sender()));
    }
};

TEST_F(CommandsTest, TheRowKindPicksTheMenuAndOnlyOneShows) {
    SetCursorPos(100, 200);
    struct Case {
        int id;
        int group;
        const char* menu;
    };
    const int friends = DM_GetDefaultGroup();
    for (const Case& c : std::vector<Case>{{a, friends, "rslfmenu"}, {b, friends, "rfrdmenu"}, {b, 305, "rgrpmenu"}}) {
        SCOPED_TRACE(c.menu);
        parts.lines.clear();
        plugin->Panel()->PostMsg(TMSG_FRD_RCLICK, static_cast<WPARAM>(c.id), c.group);
        const std::string shown = std::string("menu ") + c.menu + " show 100,200,220,349 friend " + std::to_string(c.id);
        ASSERT_TRUE(Logged(shown));
        for (const auto& [name, menu] : Window().Menus()) {
            if (name != c.menu) {
                EXPECT_TRUE(parts.Has("menu " + name + " hide"));
            }
        }
    }
    EXPECT_EQ(Window().Menus().size(), 3u);
}

// Each item's command, through the server where it has an answer.
TEST_F(CommandsTest, MenuItemsRunTheirCommands) {
    UseConfigService();
    std::vector<std::vector<std::string>> spawned;
    std::mutex spawnLock;
    platform::ui::testing::SetShellLaunchHook([&](const std::string& program, const std::vector<std::string>& args) {
        std::lock_guard<std::mutex> lock(spawnLock);
        std::vector<std::string> argv{program};
        argv.insert(argv.end(), args.begin(), args.end());
        spawned.push_back(argv);
    });
    char session[256] = {};
    SS_GetSessionId(session, sizeof(session));
    const std::string origin = "http://127.0.0.1:" + std::to_string(bed.server().HttpPort());
    const std::string id = std::to_string(b);
    struct Case {
        int item;
        std::string line;
    };
    const std::vector<Case> cases = {
        {1001, "open " + origin + "/lmr/c8?sessionid=" + session},
        {1002, "open " + origin + "/lmr/c9?sessionid=" + session},
        {1006, "open " + origin + "/lmr/c11?sessionid=" + session},
        {2001, "palaver promsgshowmbChat " + id + ",0,0"},
        {3004, "palaver promsgshowmbChat " + id + ",0,1"},
        {2005, "details open " + id + " 伯特的资料"},
        {3006, "add friend " + id + " unowned"},  // no find dialog: no owner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        parts.lines.clear();
        Choose("rfrdmenu", c.item, b);
        EXPECT_TRUE(Logged(c.line));
        EXPECT_TRUE(parts.Has("menu rfrdmenu hide"));
    }
    {
        // The browser gets the address as one argument of its own.
        std::lock_guard<std::mutex> lock(spawnLock);
        ASSERT_EQ(spawned.size(), 3u);
        EXPECT_EQ(spawned[0].back(), origin + "/lmr/c8?sessionid=" + session);
    }
    parts.lines.clear();
    Choose("rfrdmenu", 1007, b);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return !parts.Starting("open ").empty(); }));
    EXPECT_EQ(parts.Starting("open ")[0].rfind("open " + origin, 0), 0u);
    for (int nothing : {1005, 1008, 1009, 4242}) {
        parts.lines.clear();
        Choose("rfrdmenu", nothing, b);
        ASSERT_TRUE(Logged("menu rfrdmenu hide"));
        EXPECT_EQ(parts.lines.size(), 1u) << nothing;
    }
    platform::ui::testing::SetShellLaunchHook(nullptr);
}

TEST_F(CommandsTest, DeletionAndRenameGoThroughTheServerAndComeBack) {
    const std::string id = std::to_string(b);
    parts.renameTo = "老伯";
    Choose("rfrdmenu", 2008, b);
    EXPECT_TRUE(Heard("OnFriendNameChange " + id + ";老伯"));
    EXPECT_TRUE(Logged("palaver onfriendnamechange " + id + ";老伯"));

    parts.lines.clear();
    parts.renameTo = "";
    Choose("rfrdmenu", 2008, b);  // OK with an empty name sends nothing
    parts.renameOk = false;
    parts.renameTo = "别名";
    Choose("rfrdmenu", 2008, b);  // nor does Cancel
    parts.boxResult = 2;          // the deletion refused
    Choose("rfrdmenu", 2006, b);
    parts.boxResult = 1;
    Choose("rfrdmenu", 2006, b);
    EXPECT_TRUE(Heard("list 11026 " + id + " 0"));
    EXPECT_EQ(parts.Starting("box ").size(), 2u);
    const std::string box = parts.Starting("box ")[0];
    EXPECT_EQ(box.rfind("box 确定删除好友(", 0), 0u);
    EXPECT_NE(box.find("(" + id + "))吗？"), std::string::npos);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "list 11026 " + id + " 0"), 1);
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.rfind("OnFriendNameChange", 0) == 0; }), 1);
}

// The search edit's command names the user in parentheses; its texts are freed by the window.
TEST_F(CommandsTest, TheSearchCommandOpensTheNamedChat) {
    auto tell = [&](UINT message, const char* text) {
        char* copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
        Window().SearchEdit().PostMsg(message, reinterpret_cast<WPARAM>(copy), reinterpret_cast<LPARAM>(&Window().SearchEdit()),
                                      [](WPARAM p) { delete[] reinterpret_cast<char*>(p); });
    };
    tell(TMSG_CMDEDIT_COMMAND, "伯特");
    tell(TMSG_CMDEDIT_COMMAND, ("伯特(" + std::to_string(b) + ")").c_str());
    ASSERT_TRUE(Logged("palaver promsgshowmbChat " + std::to_string(b) + ",0,0"));
    EXPECT_EQ(parts.Starting("palaver promsgshowmbChat").size(), 1u);
    tell(TMSG_CMDEDIT_TEXT, "伯");  // the quick search runs on the worker and ends on the UI thread
    platform::ui::PumpPending();
}

// Texts typed while a search runs: only the newest one's rows reach the drop-down.
TEST_F(CommandsTest, TheQuickSearchShowsTheNewestTextsRows) {
    auto tell = [&](const char* text) {
        char* copy = new char[std::strlen(text) + 1];
        std::strcpy(copy, text);
        Window().SearchEdit().PostMsg(TMSG_CMDEDIT_TEXT, reinterpret_cast<WPARAM>(copy),
                                      reinterpret_cast<LPARAM>(&Window().SearchEdit()),
                                      [](WPARAM p) { delete[] reinterpret_cast<char*>(p); });
    };
    tell("zzz");
    tell("伯");  // a's friend b, by full name: nothing quoted
    ASSERT_TRUE(Logged("dropdown show 1"));
    EXPECT_EQ(parts.Starting("dropdown show").size(), 1u);
    EXPECT_EQ(parts.Starting("dropdown row"), std::vector<std::string>{"dropdown row " + std::to_string(b) + " \"\""});
}

// A type-8 answer adds a friend only when the server lists that user as one.
TEST_F(CommandsTest, AnAcceptanceAddsOnlyAUserTheServerListsAsAFriend) {
    const std::string bId = std::to_string(b), cId = std::to_string(c);
    ASSERT_TRUE(InjectPacket(TNW_EVENT_FRIEND_REQUEST,
                             {{"cmd_type", "11"}, {"result", "12"}, {"ack_user", cId}, {"mkfriend_id", "7"}}));
    ASSERT_TRUE(InjectPacket(TNW_EVENT_FRIEND_REQUEST,
                             {{"cmd_type", "11"}, {"result", "12"}, {"ack_user", bId}, {"mkfriend_id", "8"}}));
    EXPECT_TRUE(Heard("list 11025 " + bId + " 0"));
    platform::ui::PumpPending();
    EXPECT_FALSE(std::count(calls.begin(), calls.end(), "list 11025 " + cId + " 0"));

    // A user asking shows the request dialog once the asker's details are there.
    ASSERT_TRUE(InjectPacket(TNW_EVENT_FRIEND_REQUEST,
                             {{"cmd_type", "10"}, {"ask_user", cId}, {"mkfriend_id", "9"}, {"command", "加个好友"}}));
    ASSERT_TRUE(Logged("request dialog " + cId + " 加个好友 9"));
    ASSERT_EQ(Window().RequestDialogs().size(), 1u);
    Window().PostMessage(WM_FRDREQUEST_DONE, reinterpret_cast<WPARAM>(Window().RequestDialogs()[0]->Sender()), 1);
    ASSERT_TRUE(Logged("request dialog gone " + cId));
    // Accepted, but the server has not made the friendship: nobody is added, the answer is awaited.
    platform::ui::PumpPending();
    EXPECT_FALSE(std::count(calls.begin(), calls.end(), "list 11025 " + cId + " 0"));
    ASSERT_EQ(Window().PendingChanges().size(), 1u);
    EXPECT_EQ(Window().PendingChanges()[0].friendId, c);
}

// A refused request's answer from the server is no failed deletion; any other failure is shown.
TEST_F(CommandsTest, TheAnswerToARefusalShowsNothing) {
    const std::string bId = std::to_string(b), cId = std::to_string(c);
    ASSERT_TRUE(InjectPacket(TNW_EVENT_FRIEND_REQUEST,
                             {{"cmd_type", "10"}, {"ask_user", cId}, {"mkfriend_id", "9"}, {"command", "加个好友"}}));
    ASSERT_TRUE(Logged("request dialog " + cId + " 加个好友 9"));
    ASSERT_EQ(Window().RequestDialogs().size(), 1u);
    Window().PostMessage(WM_FRDREQUEST_DONE, reinterpret_cast<WPARAM>(Window().RequestDialogs()[0]->Sender()), 0);
    ASSERT_TRUE(Logged("request dialog gone " + cId));
    // The server no longer held the request (result 0), then held one (result 1, a non-friend).
    ASSERT_TRUE(InjectPacket(TNW_EVENT_DISJOIN_REPLY, {{"userid", cId}, {"result", "0"}}));
    ASSERT_TRUE(InjectPacket(TNW_EVENT_DISJOIN_REPLY, {{"userid", bId}, {"result", "0"}}));
    ASSERT_TRUE(Logged("box 删除好友（" + bId + "）失败！"));
    EXPECT_FALSE(parts.Has("box 删除好友（" + cId + "）失败！"));
    // Only the answer to the refusal is passed over: a later failure for the same user shows.
    ASSERT_TRUE(InjectPacket(TNW_EVENT_DISJOIN_REPLY, {{"userid", cId}, {"result", "0"}}));
    EXPECT_TRUE(Logged("box 删除好友（" + cId + "）失败！"));
}

// Through the server: A asks C, C accepts, and C joins A's list.
TEST_F(CommandsTest, AnAcceptedRequestAddsTheNewFriend) {
    auto cora = bed.SignIn("cora", "pw-cora");
    ASSERT_NE(cora, nullptr);
    wirelink::testing::EventRecorder coraHears(*cora);
    ASSERT_EQ(CMD_JoinUp(c, "我是安娜", 1700000002), 1);
    auto asked = coraHears.WaitFor(TNW_EVENT_FRIEND_REQUEST);
    ASSERT_EQ(asked.type, TNW_EVENT_FRIEND_REQUEST);
    {
        wirelink::detail::ScopedCurrentClient current(*cora);
        ASSERT_EQ(CMD_JoinBack(a, asked.Int("mkfriend_id"), 12, 0, 1700000003), 1);
    }
    EXPECT_TRUE(Heard("list 11025 " + std::to_string(c) + " 0"));
}

// Info replies: every entry of the user leaves the list before any is acted on.
TEST_F(CommandsTest, AnInfoReplyServesEveryRequestOfItsUser) {
    const std::string cId = std::to_string(c);
    // The sequence's modal box runs messages, and more requests join the list meanwhile.
    parts.duringAddFriend = [&] {
        parts.duringAddFriend = nullptr;
        for (int i = 0; i < 20; ++i) Window().RequestUserInfo(i % 2 ? b : c, 0);
        platform::ui::PumpPending();
    };
    Window().RequestUserInfo(c, 2);
    Window().RequestUserInfo(c, 0);
    Window().PostMessage(WM_ZOVA_ADD_FRIEND, static_cast<WPARAM>(c), 0);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return parts.Starting("add friend " + cId).size() == 2; }));
    EXPECT_TRUE(parts.Has("details open " + cId + " 科拉的资料"));
    EXPECT_EQ(parts.Starting("add friend " + cId)[0], "add friend " + cId + " owned");
}

}  // namespace
}  // namespace palbook
