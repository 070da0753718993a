#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "interfaces/keelson/keelson.h"
#include "interfaces/wirelink/im.h"
#include "palaver/palaver_plugin.h"
#include "palaver/testing/handled_work.h"
#include "palaver/testing/test_chat_window.h"
#include "platform/base/paths.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/headless.h"
#include "platform/ui/keys.h"
#include "platform/ui/pump.h"
#include "platform/ui/window.h"
#include "veneer/shadow.h"

namespace {

using palaver::PalaverService;
using palaver::TPalaverPlugin;

class PalaverPluginTest : public ::testing::Test {
protected:
    int Call(TPalaverPlugin& p, const char* cmd, const char* arg = "") { return p.PluginOnCallPlugin(cmd, arg, nullptr); }
    static int StatusOf(PalaverService* s, int id) { return s->GetSession(id)->status; }
    void SetUp() override { palaver::testing::ClearHandledWork(); }
    static bool WaitRouted(size_t n) {
        return platform::testing::WaitUntil([&] {
            platform::ui::PumpPending();
            return palaver::testing::HandledArrivals().size() >= n;
        });
    }

    platform::testing::ScopedProgramFolder folder_;  // the service makes its folders there
    platform::testing::HeadlessDisplay display_;
    corekit::testing::ScopedRuntime runtime_;
};

TEST_F(PalaverPluginTest, CommandsWithoutAServiceDoNothing) {
    TPalaverPlugin p(nullptr, "", nullptr);
    CHAT_MSG msg;
    msg.senderId = 5;
    msg.body = "hi";
    const std::pair<const char*, const char*> cmds[] = {
        {"promsgbkgndchange", ""}, {"promsgfriendgo", "17"},      {"promsgchatcome", reinterpret_cast<const char*>(&msg)},
        {"promsgshowmbChat", "17,0,1"}, {"profriendmaskstatus", "17,2"}, {"updatelogo", reinterpret_cast<const char*>(17)},
        {"offline", ""},           {"logincomplete", ""},         {"proexit", ""},
        {"onfriendnamechange", "x"}, {"proexit", ""},
    };
    for (const auto& [cmd, arg] : cmds) EXPECT_EQ(Call(p, cmd, arg), 1) << cmd;
    EXPECT_EQ(p.Service(), nullptr);
}

TEST_F(PalaverPluginTest, CommandsReachTheService) {
    // The chat's dialog type of the product's skin: a shadow-type dialog.
    std::filesystem::create_directories(folder_.Path() + "/skins/blue/xml");
    std::filesystem::copy_file(PALAVER_TEST_PROGRAM_DIR "/skins/blue/xml/mbchat.xml",
                               folder_.Path() + "/skins/blue/xml/mbchat.xml");
    TPalaverPlugin p(nullptr, "", nullptr);
    p.TSet("theme", "blue");
    ASSERT_EQ(Call(p, "creatembservice"), 1);
    PalaverService* s = p.Service();
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->m_hWnd, nullptr);
    EXPECT_FALSE(s->IsWindowVisible());
    char theme[260] = {};
    s->TGet("theme", theme, sizeof theme);
    EXPECT_STREQ(theme, "blue");
    // The hidden service window is a skinned dialog of the chat's type, with its shadow picture.
    ASSERT_NE(s->GetShadow(), nullptr);
    EXPECT_STREQ(s->GetShadow()->m_szPicture, "bg_shadow_frame.png");
    Call(p, "creatembservice");
    EXPECT_EQ(p.Service(), s);  // a repeat keeps the running service

    struct Case {
        const char* cmd;
        const char* arg;
        int friendId, status;
    } cases[] = {
        {"profriendmaskstatus", "17,2", 17, 2},
        {"promsgfriendgo", "17", 17, 4},
        {"promsgshowmbChat", "18,1,0", 18, 1},
        {"profriendmaskstatus", "x,y", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Call(p, c.cmd, c.arg), 1) << c.cmd;
        EXPECT_EQ(StatusOf(s, c.friendId), c.status) << c.cmd << " " << c.arg;
    }
    EXPECT_EQ(s->SessionCount(), 3u);
    EXPECT_EQ(s->GetSession(17), s->GetSession(17));
    EXPECT_EQ(s->SessionCount(), 3u);

    palaver::testing::TestChatWindow window;
    s->GetSession(17)->window = &window;
    Call(p, "updatelogo", reinterpret_cast<const char*>(static_cast<intptr_t>(17)));
    EXPECT_EQ(window.CallsOf("logo"), (std::vector<palaver::testing::TestChatWindow::Call>{{"logo", "", "", 17}}));
    s->GetSession(17)->window = nullptr;
    Call(p, "logincomplete");
    EXPECT_TRUE(s->Online());
    Call(p, "offline");
    EXPECT_FALSE(s->Online());
    EXPECT_EQ(StatusOf(s, 18), 4);

    Call(p, "proexit");
    EXPECT_EQ(p.Service(), nullptr);
    Call(p, "proexit");
}

TEST_F(PalaverPluginTest, ArrivalsAreCopiedQueuedAndRoutedToTheServiceWindow) {
    TPalaverPlugin p(nullptr, "", nullptr);
    Call(p, "creatembservice");
    PalaverService* s = p.Service();
    ASSERT_NE(s, nullptr);
    {
        CHAT_MSG empty;
        empty.senderId = 4;
        Call(p, "promsgchatcome", reinterpret_cast<const char*>(&empty));
        auto msg = std::make_unique<CHAT_MSG>();
        msg->senderId = 5;
        msg->body = "<lmr>one</lmr>";
        Call(p, "promsgchatcome", reinterpret_cast<const char*>(msg.get()));
        msg.reset();  // the caller frees its record as soon as the call returns
    }
    ASSERT_TRUE(WaitRouted(1));
    auto routed = palaver::testing::HandledArrivals();
    ASSERT_EQ(routed.size(), 1u);
    EXPECT_EQ(routed[0].first, 5);
    EXPECT_EQ(routed[0].second, "<lmr>one</lmr>");
}

TEST_F(PalaverPluginTest, EndingWithArrivalsStillQueuedFreesThem) {
    // Under AddressSanitizer a record left in a queue shows as a leak.
    for (const char* end : {"proexit", "destroy"}) {
        auto p = std::make_unique<TPalaverPlugin>(nullptr, "", nullptr);
        Call(*p, "creatembservice");
        for (int i = 0; i < 20; ++i) {
            CHAT_MSG msg;
            msg.senderId = i;
            msg.body = "text";
            Call(*p, "promsgchatcome", reinterpret_cast<const char*>(&msg));
        }
        if (std::string(end) == "proexit") Call(*p, "proexit");
        p.reset();
    }
}

// Through keelson: the module itself, its notifications and its release.
struct Heard {
    UINT msg;
    WPARAM wParam;
};

int __stdcall Record(UINT msg, WPARAM wParam, LPARAM, _HPLUGIN*, void* user) {
    static_cast<std::vector<Heard>*>(user)->push_back({msg, wParam});
    return 0;
}

TEST_F(PalaverPluginTest, ThroughKeelsonOnlyTheFourNotificationsPassUp) {
    platform::SetProgramFolderOverride(PALAVER_TEST_PROGRAM_DIR);
    _HPLUGIN* h = FrmCreatePlugin("palaver", "TPlgMbChat", nullptr, nullptr);
    platform::SetProgramFolderOverride(folder_.Path());
    ASSERT_NE(h, nullptr);
    std::vector<Heard> heard;
    FrmAdviseCallback(h, Record, &heard);
    FrmSet(h, "theme", "blue");
    EXPECT_EQ(FrmCallPlugin(h, "creatembservice", ""), 1);
    auto* object = static_cast<corekit::TObject*>(h->pPlugin);
    for (UINT m : {336901u, 590852u, 590853u, 611329u, 590854u, 2029u, 0u}) object->OnMessage(m, 17, 0, nullptr);
    ASSERT_EQ(heard.size(), 4u);
    EXPECT_EQ(heard[0].msg, 336901u);
    EXPECT_EQ(heard[3].msg, 611329u);
    EXPECT_EQ(heard[2].wParam, 17u);

    // The host's commands reach it without its creator.
    EXPECT_GE(FrmBroadcast("logincomplete", ""), 1);
    CHAT_MSG msg;
    msg.senderId = 3;
    msg.body = "queued at release";
    FrmCallPlugin(h, "promsgchatcome", reinterpret_cast<const char*>(&msg));
    // Released without proexit: the service ends with the object.
    FrmReleasePlugin(h);
    EXPECT_EQ(FrmBroadcast("proexit", ""), 0);
    // The module's own start of the runtime ends with it, before the display fixture goes.
    EXPECT_EQ(FrmUnloadModules(), 1);
    platform::SetProgramFolderOverride(folder_.Path());
}

}  // namespace

namespace keys {

// A window that notes the key messages it is given.
class KeyWnd : public CWnd {
public:
    std::vector<WPARAM> keys;
    std::vector<WPARAM> preTranslated;
    bool takeEnter = false;
    BOOL PreTranslateMessage(MSG* msg) override {
        if (msg->message == WM_KEYDOWN) preTranslated.push_back(msg->wParam);
        return takeEnter && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_KEYDOWN) keys.push_back(wParam);
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// A stand-in chat window: a popup with two tab stops.
struct ChatWindow {
    KeyWnd frame, first, second;
    void Create(const char* name) {
        ASSERT_TRUE(frame.CreateEx(0, nullptr, name, WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr));
        ASSERT_TRUE(first.CreateEx(0, nullptr, "a", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 50, 20), &frame, 1));
        ASSERT_TRUE(second.CreateEx(0, nullptr, "b", WS_CHILD | WS_VISIBLE | WS_TABSTOP, CRect(0, 30, 50, 50), &frame, 2));
    }
};

void Key(HWND to, WPARAM vk) {
    PostMessageA(to, WM_KEYDOWN, vk, 0);
    platform::ui::PumpPending();
}

}  // namespace keys

namespace keys {

// The hook installed before the chat service's, so the one the service's hook calls next: what
// it was given for each key-down the thread took.
struct Seen {
    int code;
    UINT message;
    WPARAM key;
};
std::vector<Seen> g_seen;
LRESULT CALLBACK RecordingHook(int code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (wParam == PM_REMOVE && msg && (msg->message == WM_KEYDOWN || msg->message == WM_NULL))
        g_seen.push_back({code, msg->message, msg->wParam});
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace keys

// Through the display's input: Control and then Shift pressed in the active chat window. The
// Shift key goes on to the host with hook code -1 for the next hook; Control, which the
// window's dialog keys took, is blanked.
TEST_F(PalaverPluginTest, ShiftUnderControlPassesOnWithHookCodeMinusOne) {
    keys::g_seen.clear();
    HHOOK recorder = SetWindowsHookEx(WH_GETMESSAGE, keys::RecordingHook, nullptr, GetCurrentThreadId());
    ASSERT_NE(recorder, nullptr);
    TPalaverPlugin p(nullptr, "", nullptr);
    Call(p, "creatembservice");
    PalaverService* s = p.Service();
    ASSERT_NE(s, nullptr);
    keys::ChatWindow chat;
    chat.Create("chat 17");
    palaver::testing::TestChatWindow chatWindow(&chat.frame);
    s->GetSession(17)->window = &chatWindow;
    SetActiveWindow(chat.frame.m_hWnd);
    ::SetFocus(chat.first.m_hWnd);

    // What the next hook was given: code -1 with the message as it came, or the blanked
    // message (key-ups included) with the code as it came.
    auto passedAsSkip = [] {
        std::vector<WPARAM> keys;
        for (const keys::Seen& k : keys::g_seen) {
            if (k.code == -1) keys.push_back(k.message == WM_KEYDOWN ? k.key : 0);
            else EXPECT_EQ(k.message, static_cast<UINT>(WM_NULL)) << "a key the window took goes on blanked";
        }
        return keys;
    };
    platform::ui::headless::KeyDown(VK_CONTROL);
    platform::ui::headless::KeyDown(VK_SHIFT);
    platform::ui::headless::KeyUp(VK_SHIFT);
    platform::ui::headless::KeyUp(VK_CONTROL);
    platform::ui::PumpPending();
    EXPECT_EQ(passedAsSkip(), std::vector<WPARAM>{VK_SHIFT});

    // Shift alone is taken like any other key.
    keys::g_seen.clear();
    platform::ui::headless::KeyPress(VK_SHIFT);
    platform::ui::PumpPending();
    EXPECT_FALSE(keys::g_seen.empty());
    EXPECT_TRUE(passedAsSkip().empty());

    s->GetSession(17)->window = nullptr;
    Call(p, "proexit");
    UnhookWindowsHookEx(recorder);
}

TEST_F(PalaverPluginTest, KeysGoToTheActiveChatWindowOnly) {
    TPalaverPlugin p(nullptr, "", nullptr);
    Call(p, "creatembservice");
    PalaverService* s = p.Service();
    ASSERT_NE(s, nullptr);
    keys::ChatWindow active, inactive;
    active.Create("chat 17");
    inactive.Create("chat 18");
    palaver::testing::TestChatWindow activeChat(&active.frame), inactiveChat(&inactive.frame);
    s->GetSession(17)->window = &activeChat;
    s->GetSession(18)->window = &inactiveChat;
    active.frame.takeEnter = true;
    inactive.frame.takeEnter = true;

    SetActiveWindow(active.frame.m_hWnd);
    ::SetFocus(active.first.m_hWnd);
    keys::Key(active.first.m_hWnd, VK_TAB);
    EXPECT_EQ(::GetFocus(), active.second.m_hWnd);
    EXPECT_TRUE(active.first.keys.empty());  // taken by the dialog keys
    keys::Key(active.second.m_hWnd, VK_TAB);
    EXPECT_EQ(::GetFocus(), active.first.m_hWnd);

    keys::Key(active.first.m_hWnd, VK_RETURN);
    ASSERT_FALSE(active.frame.preTranslated.empty());
    EXPECT_EQ(active.frame.preTranslated.back(), static_cast<WPARAM>(VK_RETURN));
    EXPECT_TRUE(active.first.keys.empty());

    // A key for the other chat window, which is not active, passes untouched.
    keys::Key(inactive.first.m_hWnd, VK_RETURN);
    keys::Key(inactive.first.m_hWnd, VK_TAB);
    EXPECT_TRUE(inactive.frame.preTranslated.empty());
    EXPECT_EQ(inactive.first.keys, (std::vector<WPARAM>{VK_RETURN, VK_TAB}));
    EXPECT_EQ(::GetFocus(), active.first.m_hWnd);

    s->GetSession(17)->window = nullptr;
    s->GetSession(18)->window = nullptr;
    Call(p, "proexit");
    // With the service gone its hook is gone too.
    SetActiveWindow(active.frame.m_hWnd);
    keys::Key(active.first.m_hWnd, VK_TAB);
    EXPECT_EQ(active.first.keys, (std::vector<WPARAM>{VK_TAB}));
}
