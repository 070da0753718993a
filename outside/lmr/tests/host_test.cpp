// The main program end to end against the local services: sign-in, the main window and the
// plug-ins it hosts with what it hands them, the notifications it answers, the watchdog's
// heartbeats and user list, the unattended screenshot, and sign-in failures.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "corekit/sqlite_kit.h"
#include "interfaces/wirelink/wirelink.h"
#include "outside/lmr/end_notes.h"
#include "outside/lmr/login_dialog.h"
#include "outside/lmr/main_window.h"
#include "outside/lmr/probe.h"
#include "outside/lmr/tests/lmr_fixture.h"
#include "outside/lmr/warden_link.h"
#include "platform/base/process.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "platform/ui/winpos.h"
#include "veneer/testing/msgbox_press.h"

namespace lmr {
namespace {

using testing::Property;
using testing::PluginJournal;

// How many lines of `journal` are exactly `line`.
int Lines(const std::string& journal, const std::string& line) {
    int n = 0;
    for (size_t at = 0; (at = journal.find(line + "\n", at)) != std::string::npos; at += line.size() + 1)
        if (at == 0 || journal[at - 1] == '\n') ++n;
    return n;
}

// The rectangle of a child window in its parent's client coordinates.
CRect ChildRect(HWND child) {
    RECT rc{};
    GetWindowRect(child, &rc);
    POINT topLeft{rc.left, rc.top};
    ScreenToClient(GetParent(child), &topLeft);
    return CRect(topLeft.x, topLeft.y, topLeft.x + (rc.right - rc.left), topLeft.y + (rc.bottom - rc.top));
}

class LmrHostTest : public testing::HostFixture {};

TEST_F(LmrHostTest, SignsInShowsTheMainWindowAndHandsThePluginsTheSession) {
    const std::string shots = folder.Path() + "/shots";
    Options options = MakeOptions("zhangwei", "demo1234");
    options.screenshotDir = shots;
    StartHost(options);
    ASSERT_EQ(host->State(), HostState::kSignedIn);

    TDlgMain* main = host->MainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(IsWindowVisible(main->GetSafeHwnd()));
    EXPECT_FALSE(IsWindowVisible(host->SignInWindow()->GetSafeHwnd()));
    // Only dockyard and promodesk exist in this program folder.
    EXPECT_EQ(host->MissingModules(), (std::vector<std::string>{"palbook", "letterbox"}));
    EXPECT_NE(std::string(main->Status()).find("palbook"), std::string::npos);
    _HPLUGIN* dockyard = host->Plugin("dockyard");
    _HPLUGIN* promodesk = host->Plugin("promodesk");
    ASSERT_NE(dockyard, nullptr);
    ASSERT_NE(promodesk, nullptr);

    char session[1024] = {};
    ASSERT_GT(SS_GetSessionId(session, sizeof(session)), 0);
    for (_HPLUGIN* h : {dockyard, promodesk}) {
        EXPECT_EQ(Property(h, "sessionid"), session);
        EXPECT_EQ(Property(h, "userid"), "10001");
        EXPECT_EQ(Property(h, "theme"), "blue");
        EXPECT_EQ(Property(h, "lang"), "chs");
        EXPECT_NE(Property(h, "parentbg"), "");
        EXPECT_EQ(Property(h, "plgcls"), "0");
    }
    EXPECT_EQ(Property(dockyard, "plgid"), "1");
    EXPECT_EQ(Property(promodesk, "plgid"), "2");

    // dockyard gets its bars' rectangles, builds them, then learns the plug-in area.
    const CRect view = Host::ViewArea();
    EXPECT_EQ(Property(dockyard, "tabbar_rect_left"), std::to_string(MainLayout::TabBar().left));
    EXPECT_EQ(Property(dockyard, "quickstartup_rect_bottom"), std::to_string(MainLayout::QuickStart().bottom));
    const std::string where = std::to_string(view.left) + ";" + std::to_string(view.top);
    const std::string size = std::to_string(view.Width()) + ";" + std::to_string(view.Height());
    EXPECT_EQ(Property(dockyard, "calls"),
              "CreateTabBar=\nCreateToolBar=\nCreateQuickStartupBar=\nInitTabBar=\nInitToolBar=\n"
              "InitQuickStartupBar=\nsettabpos=" + where + "\nonsize=" + size +
                  "\ntransparent=\nrun_tab_first=\nlogincomplete=\n");
    EXPECT_EQ(Property(promodesk, "calls"), "onposition=" + where + "\nonsize=" + size +
                                                "\ntransparent=\nlogincomplete=\nonsessionid=" + session + "\n");
    EXPECT_EQ(ChildRect(promodesk->hWnd), view);

    // A plug-in asking for the plug-in area's size is answered during its call.
    FrmCallPlugin(dockyard, "test_query", "");
    EXPECT_EQ(Property(dockyard, "queried_wid"), std::to_string(view.Width()));
    EXPECT_EQ(Property(dockyard, "queried_hei"), std::to_string(view.Height()));

    // The background changes: every plug-in gets it, then the host-wide notice.
    main->ChangeBkgnd();
    const std::string calls = Property(promodesk, "calls");
    EXPECT_NE(calls.find("transparent=\npromsgbkgndchange=\n"), std::string::npos) << calls;

    // The unattended run: the main window's picture, then the end.
    display.clock.Advance(1000);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return host->QuitRequested(); }));
    EXPECT_EQ(host->ExitCode(), 0);
    EXPECT_GT(std::filesystem::file_size(shots + "/main_window.png"), 1000u);

    // At the end every plug-in hears proexit before it goes.
    PluginJournal(true);
    host->Shutdown();
    EXPECT_EQ(PluginJournal(), "proexit\nproexit\ndestroyed\ndestroyed\n");
}

TEST_F(LmrHostTest, HeartbeatsAndTheSharedUserListFollowTheSession) {
    StartHost(MakeOptions("lina", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);

    auto connect = warden.Next();
    ASSERT_TRUE(connect.has_value());
    EXPECT_EQ(connect->type, kHeartbeatConnect);
    EXPECT_EQ(connect->user, "10002");
    EXPECT_EQ(connect->size, static_cast<size_t>(kWardenPacketSize));
    SharedUserList list;
    const std::string entry =
        "<name>10002</name><process>" + std::to_string(GetCurrentProcessId()) + "</process>";
    std::string text = list.Read();
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
               text.end());
    EXPECT_NE(text.find(entry), std::string::npos) << text;

    display.clock.Advance(kHeartbeatIntervalMs);
    Settle();
    auto beat = warden.Next();
    ASSERT_TRUE(beat.has_value());
    EXPECT_EQ(beat->type, kHeartbeatBeat);
    EXPECT_EQ(beat->user, "10002");

    host->Shutdown();
    auto bye = warden.Next();
    ASSERT_TRUE(bye.has_value());
    EXPECT_EQ(bye->type, kHeartbeatDisconnect);
    EXPECT_EQ(list.Read().find(entry), std::string::npos);

    // The next start offers the user number that signed in last; no password was kept.
    StartHost(MakeOptions(nullptr, nullptr));
    EXPECT_EQ(std::string(host->SignInWindow()->Account()), "10002");
    CppSQLite3DB db;
    db.open((folder.Path() + "/users/database/logindata.db").c_str());
    CppSQLite3Query row = db.execQuery("SELECT password, rememberme FROM login_user WHERE account = '10002'");
    ASSERT_FALSE(row.eof());
    EXPECT_STREQ(row.getStringField(0), "");
    EXPECT_EQ(row.getIntField(1), 1);
}

TEST_F(LmrHostTest, NotificationsOfThePluginsAreAnswered) {
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    _HPLUGIN* dockyard = host->Plugin("dockyard");
    _HPLUGIN* promodesk = host->Plugin("promodesk");

    // Unread marketing messages become dockyard's badge; a quick-start item with a built-in
    // code opens that page of the marketing plug-in; leaving and opening the host's tab hides
    // and shows the marketing panel.
    FrmCallPlugin(promodesk, "test_post", "9271;5;0");
    EXPECT_NE(Property(dockyard, "calls").find("mktprdpendcountchange=5\n"), std::string::npos);
    FrmCallPlugin(dockyard, "test_post", "263683;3;30010");
    EXPECT_NE(Property(promodesk, "calls").find("biultincall_startup=30010\n"), std::string::npos);
    FrmCallPlugin(dockyard, "test_post", "263680;2;2");
    EXPECT_FALSE(IsWindowVisible(promodesk->hWnd));
    FrmCallPlugin(dockyard, "test_post", "263680;0;2");
    EXPECT_TRUE(IsWindowVisible(promodesk->hWnd));

    // The host's own buttons: the posting wizard gets the session id; a missing buddy list
    // is named in the status line.
    char session[1024] = {};
    SS_GetSessionId(session, sizeof(session));
    PluginJournal(true);
    HWND mainHwnd = host->MainWindow()->GetSafeHwnd();
    platform::ui::headless::Click(mainHwnd, MainLayout::HostButton(2).CenterPoint().x, 57);
    Settle();
    EXPECT_EQ(PluginJournal(), std::string("Poster ") + session + "\n");
    display.clock.Advance(600);
    platform::ui::headless::Click(mainHwnd, MainLayout::HostButton(0).CenterPoint().x, 57);
    Settle();
    EXPECT_EQ(std::string(host->MainWindow()->Status()), "未找到模块：palbook");

    // The connection drops: every plug-in hears "offline", and the host offers the way back in
    // (declined here: the marketing plug-in's answer below takes it).
    {
        veneer::testing::PressInNextMessageBox later(veneer::testing::PressInNextMessageBox::kCancel);
        ASSERT_TRUE(services.server().Im().DropConnection(10001));
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return later.Pressed() && Property(promodesk, "calls").find("offline=\n") != std::string::npos; },
            10000));
    }
    EXPECT_NE(Property(dockyard, "calls").find("offline=\n"), std::string::npos);

    // After the offline notice the user signs in again: the session and its plug-ins end and
    // the sign-in window is back.
    PluginJournal(true);
    FrmCallPlugin(promodesk, "test_post", "9265;0;0");
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return host->State() == HostState::kSignIn; }));
    EXPECT_EQ(host->MainWindow(), nullptr);
    EXPECT_EQ(host->Plugin("dockyard"), nullptr);
    EXPECT_TRUE(IsWindowVisible(host->SignInWindow()->GetSafeHwnd()));
    EXPECT_EQ(PluginJournal(), "test_post\nproexit\nproexit\ndestroyed\ndestroyed\n");
}

TEST_F(LmrHostTest, HostWideCommandsReachThePluginsAHostedPluginCreated) {
    // The buddy list creates the chat plug-in; the host never sees its handle.
    LinkTestPlugin("palbook.so");
    LinkTestPlugin("palaver.so");
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    EXPECT_EQ(host->MissingModules(), (std::vector<std::string>{"letterbox"}));
    // dockyard, promodesk, palbook and the chat plug-in.
    EXPECT_EQ(Lines(PluginJournal(true), "logincomplete"), 4);

    host->MainWindow()->ChangeBkgnd();
    EXPECT_EQ(Lines(PluginJournal(true), "promsgbkgndchange"), 4);

    {
        veneer::testing::PressInNextMessageBox later(veneer::testing::PressInNextMessageBox::kCancel);
        ASSERT_TRUE(services.server().Im().DropConnection(10001));
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return later.Pressed() && Lines(PluginJournal(), "offline") == 4; }, 10000));
    }
    PluginJournal(true);

    // proexit to every plug-in in creation order before any goes; the chat plug-in goes with
    // the buddy list.
    host->Shutdown();
    EXPECT_EQ(PluginJournal(), "proexit\nproexit\nproexit\nproexit\ndestroyed\ndestroyed\ndestroyed\ndestroyed\n");
}

TEST_F(LmrHostTest, ARequestToOpenAHostTabOpensThatTabsView) {
    LinkTestPlugin("palbook.so");
    LinkTestPlugin("letterbox.so");
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    _HPLUGIN* dockyard = host->Plugin("dockyard");
    _HPLUGIN* promodesk = host->Plugin("promodesk");
    ASSERT_NE(promodesk, nullptr);

    // The host's own tabs: 1 the bars (no view of their own), 2 the marketing panel in the
    // plug-in area, 3 the buddy list's own window, 4 the business applications (promodesk's
    // built-in call 30003, the page of its marketing window), 5 the mail manager's own window.
    struct Case {
        const char* name;
        _HPLUGIN* from;
        const char* request;
        bool panelShown;
        const char* showsPlugin;  // the module asked to show its window, or null
        bool businessPage;        // promodesk asked for the business applications
    };
    const Case cases[] = {
        {"the marketing panel asks for tab 4", promodesk, "263680;0;4", false, nullptr, true},
        {"tab 5 opened", dockyard, "263680;0;5", false, "letterbox", false},
        {"tab 3 opened", dockyard, "263680;0;3", false, "palbook", false},
        {"tab 2 opened", dockyard, "263680;0;2", true, nullptr, false},
        {"tab 1 opened", dockyard, "263680;0;1", false, nullptr, false},
        {"tab 0", dockyard, "263680;0;0", false, nullptr, false},
        {"tab 6", dockyard, "263680;0;6", false, nullptr, false},
        {"tab -1", dockyard, "263680;0;-1", false, nullptr, false},
        {"tab 4 left", dockyard, "263680;2;4", false, nullptr, false},
        {"tab 5 left", dockyard, "263680;2;5", false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrmCallPlugin(dockyard, "test_post", "263680;2;2");  // tab 2 left: the panel is hidden
        ASSERT_FALSE(IsWindowVisible(promodesk->hWnd));
        const std::string palbook = Property(host->Plugin("palbook"), "calls");
        const std::string letterbox = Property(host->Plugin("letterbox"), "calls");
        const std::string marketing = Property(promodesk, "calls");
        FrmCallPlugin(c.from, "test_post", c.request);
        EXPECT_EQ(IsWindowVisible(promodesk->hWnd) != FALSE, c.panelShown);
        for (const char* module : {"palbook", "letterbox"}) {
            const std::string& before = std::string(module) == "palbook" ? palbook : letterbox;
            const int shown = Lines(Property(host->Plugin(module), "calls"), "showplugin=") - Lines(before, "showplugin=");
            EXPECT_EQ(shown, c.showsPlugin && std::string(c.showsPlugin) == module ? 1 : 0) << module;
        }
        EXPECT_EQ(Lines(Property(promodesk, "calls"), "biultincall_startup=30003") -
                      Lines(marketing, "biultincall_startup=30003"),
                  c.businessPage ? 1 : 0);
    }
}

// The rows of the message line that hold the message's red ink, as bands of consecutive rows
// (one per line of text), and whether any ink lies at the line's right end (the caption keeps 4
// pixels free on either side) or its bottom edge, where a text cut by the line stops.
struct MessageInk {
    int lines = 0;
    bool onEdge = false;
};
MessageInk ShownMessageInk(HWND login, const RECT& screenLine) {
    RECT line = screenLine;
    ::MapWindowPoints(nullptr, login, reinterpret_cast<POINT*>(&line), 2);
    MessageInk ink;
    bool inBand = false;
    for (int y = line.top; y < line.bottom; ++y) {
        bool inked = false;
        for (int x = line.left; x < kLoginWidth; ++x) {
            const uint32_t p = platform::ui::headless::PixelAt(login, x, y);
            if (((p >> 16) & 0xFF) < 0x90 || ((p >> 8) & 0xFF) > 0xA0 || (p & 0xFF) > 0xA0) continue;
            inked = true;
            if (x >= line.right - 8 || y >= line.bottom - 2) ink.onEdge = true;
        }
        if (inked && !inBand) ++ink.lines;
        inBand = inked;
    }
    return ink;
}

TEST_F(LmrHostTest, AFailedSignInExplainsItselfAndOpensNoMainWindow) {
    struct Case {
        const char* name;
        const char* password;
        bool imServerConfigured;
        bool serverListening;
        const char* message;
    };
    const Case cases[] = {
        {"wrong password", "wrong-one", true, true, "账号或密码错误，请重新输入"},
        {"no IM server in syscfg.xml", "demo1234", false, true, "没有配置即时通讯服务器（syscfg.xml）"},
        {"nobody listening", "demo1234", true, false, "无法连接服务器，请检查网络设置"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A port nobody listens on: the warden listener's (UDP) number as a TCP port.
        WriteSettings(c.imServerConfigured, c.serverListening ? 0 : warden.Port());
        StartHost(MakeOptions("zhangwei", nullptr));
        TDlgLogin* login = host->SignInWindow();
        ASSERT_NE(login, nullptr);
        EXPECT_EQ(std::string(login->Account()), "zhangwei");
        login->SetPassword(c.password);
        // The user presses the sign-in button.
        platform::ui::headless::Click(login->GetSafeHwnd(), 180, 214);
        ASSERT_TRUE(platform::ui::PumpUntil(
            [&] { return host->State() == HostState::kSignIn && login->Message() != "正在登录……" &&
                         !login->Message().IsEmpty(); },
            30000));
        EXPECT_EQ(std::string(login->Message()), c.message);
        // What the window shows: the whole message on its one line, none of it cut at the line's end.
        platform::ui::PumpPending();
        const RECT line = ShownControlRect(login->GetSafeHwnd(), c.message);
        ASSERT_GT(line.right - line.left, 0) << "no control shows the message";
        const MessageInk ink = ShownMessageInk(login->GetSafeHwnd(), line);
        EXPECT_EQ(ink.lines, 1);
        EXPECT_FALSE(ink.onEdge) << "the message runs on past its line and is cut there";
        EXPECT_EQ(host->MainWindow(), nullptr);
        EXPECT_TRUE(IsWindowVisible(login->GetSafeHwnd()));
        EXPECT_TRUE(std::string(login->Password()).empty());
        EXPECT_FALSE(host->QuitRequested());
        host.reset();
        Settle();
        display.clock.Advance(600);
    }
    EXPECT_EQ(PluginJournal(), "");
}

// A window that keeps the session's end back for its work (a composer whose user is asked about
// a draft), its answers scripted: asked by the host, it says `mayEnd`, and otherwise answers the
// end later (WM_ENDSESSION to the window that asked) as `later` says, -1 not at all.
struct EndKeeper {
    static inline int asked = 0;
    static inline BOOL mayEnd = FALSE;
    static inline int later = -1;
    static inline LPARAM how = 0;  // the last question's lParam
    static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
        if (m != WM_QUERYENDSESSION) return DefWindowProcA(h, m, wp, lp);
        ++asked;
        how = lp;
        if (!mayEnd && later >= 0) ::PostMessageA(reinterpret_cast<HWND>(wp), WM_ENDSESSION, later, 0);
        return mayEnd;
    }
};

// The way back in is taken after the connection drops, and a window keeps the end back. Refused
// there, the sign-in again is over: the window manager's close later (as Alt+F4) quits the
// program. Kept back for the window's work, it goes on once the window says so.
TEST_F(LmrHostTest, AnEndAWindowRefusedIsForgottenAndOneItKeptBackGoesOnWhenItSaysSo) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = &EndKeeper::Proc;
    cls.lpszClassName = "EndKeeper";
    RegisterClassA(&cls);
    const struct Case {
        const char* name;
        bool refused;  // else held, and let go on later
    } cases[] = {{"refused, then closed by the window manager", true}, {"held, then let go on", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartHost(MakeOptions("zhangwei", "demo1234"));
        ASSERT_EQ(host->State(), HostState::kSignedIn);
        const HWND keeper = CreateWindowExA(0, "EndKeeper", "keeper", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                            nullptr, nullptr, nullptr);
        ASSERT_NE(keeper, nullptr);
        EndKeeper::asked = 0;
        EndKeeper::mayEnd = FALSE;
        EndKeeper::later = c.refused ? FALSE : -1;
        {
            veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
            ASSERT_TRUE(services.server().Im().DropConnection(10001));
            ASSERT_TRUE(platform::ui::PumpUntil([&] { return EndKeeper::asked == 1; }, 30000))
                << "the way back in, taken, did not ask the window";
            EXPECT_EQ(ok.Text(), "您已掉线，需重新登录\r\n是否立即退出重新登录");
        }
        Settle();
        ASSERT_EQ(host->State(), HostState::kSignedIn);
        EndKeeper::mayEnd = TRUE;
        const HWND main = host->MainWindow()->GetSafeHwnd();
        if (c.refused) platform::ui::input::CloseRequested(main);
        else ::PostMessageA(main, WM_ENDSESSION, TRUE, 0);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return EndKeeper::asked == 2; }, 30000)) << "the window was not asked again";
        Settle();
        if (c.refused) {
            EXPECT_TRUE(host->QuitRequested()) << "the close did not quit";
            EXPECT_EQ(host->State(), HostState::kSignedIn) << "the close signed in again";
        } else {
            EXPECT_FALSE(host->QuitRequested());
            EXPECT_EQ(host->State(), HostState::kSignIn) << "the sign-in again did not go on";
        }
        DestroyWindow(keeper);
        host.reset();
        Settle();
        display.clock.Advance(600);
    }
}

// Asked to end from outside (SIGTERM: freshen's 立即更新 before it replaces the files, the desktop
// session's end), the program ends its session as when nobody can answer: the quit, and every
// other window told to keep its work without a question (the composer keeps its mail on disk and
// sends it as a draft). The signal used to end the program where it stood, and what its windows
// held typed was gone.
TEST_F(LmrHostTest, ASigtermEndsTheSessionAsAQuitThatAsksNobody) {
    WNDCLASSA cls{};
    cls.lpfnWndProc = &EndKeeper::Proc;
    cls.lpszClassName = "EndKeeperAskedToEnd";
    RegisterClassA(&cls);
    WatchProgramEnds();
    const struct Case {
        const char* name;
        bool signedIn;
        bool typedWork;  // a window holding typed work, which would ask its user at a quit
    } cases[] = {{"a window holds typed work", true, true},
                 {"nothing typed", true, false},
                 {"at the sign-in window", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartHost(c.signedIn ? MakeOptions("zhangwei", "demo1234") : MakeOptions(nullptr, nullptr));
        ASSERT_EQ(host->State(), c.signedIn ? HostState::kSignedIn : HostState::kSignIn);
        HWND keeper = nullptr;
        if (c.typedWork) {
            keeper = CreateWindowExA(0, "EndKeeperAskedToEnd", "keeper", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr,
                                     nullptr, nullptr, nullptr);
            ASSERT_NE(keeper, nullptr);
        }
        EndKeeper::asked = 0;
        EndKeeper::how = 0;
        EndKeeper::mayEnd = FALSE;
        EndKeeper::later = -1;
        ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return host->QuitRequested(); }, 30000)) << "the program did not quit";
        EXPECT_EQ(host->ExitCode(), 0);
        if (c.typedWork) {
            EXPECT_EQ(EndKeeper::asked, 1);
            EXPECT_TRUE(EndKeeper::how & ENDSESSION_CRITICAL) << "the window was asked a question nobody waits for";
        }
        if (keeper) DestroyWindow(keeper);
        host.reset();
        Settle();
        display.clock.Advance(600);
    }
}

TEST(LmrOptionsTest, KickoffsCommandLineSwitchesAndEnvironment) {
    const auto env = [](const char* name) -> const char* {
        if (!std::strcmp(name, "LMR_ACCOUNT")) return "lina";
        if (!std::strcmp(name, "LMR_PASSWORD")) return "demo1234";
        return nullptr;
    };
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"boot_type=7;startupprocess=4242"}, env, &o, &error));
    EXPECT_EQ(o.bootType, 7);
    EXPECT_EQ(o.startupProcess, 4242);
    EXPECT_EQ(o.account, "lina");
    EXPECT_TRUE(o.AutoSignIn());
    EXPECT_EQ(o.wardenPort, 9773);

    ASSERT_TRUE(ParseOptions({"--account", "zhangwei", "--screenshots", "/tmp/x"}, env, &o, &error));
    EXPECT_EQ(o.account, "zhangwei");
    EXPECT_EQ(o.screenshotDir, "/tmp/x");
    EXPECT_EQ(o.bootType, 0);

    const auto none = [](const char*) -> const char* { return nullptr; };
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--password", "x"}, {"--account"}, {"--frobnicate"}}) {
        EXPECT_FALSE(ParseOptions(bad, none, &o, &error)) << bad[0];
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace lmr
