// The host's side of the plug-ins' commands and notifications, with the real plug-ins: waiting
// chats shown in the status area and the buddy list's notifier opened from there by the pointer,
// the service's review of a published product reaching the marketing plug-in, the review count
// opening the marketing window; and, with the test plug-in, the commands whose effect only a
// journal shows (a changed industry group, the session id).
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "interfaces/wirelink/wirelink.h"
#include "outside/improto/catalogue.h"
#include "outside/lmr/login_dialog.h"
#include "outside/lmr/main_window.h"
#include "outside/lmr/probe.h"
#include "outside/lmr/tests/lmr_fixture.h"
#include "outside/services/im_server.h"
#include "outside/services/product_internal.h"
#include "outside/services/product_review.h"
#include "outside/services/testing/frame_client.h"
#include "platform/base/codepage.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/tips.h"

namespace lmr {
namespace {

using testing::Property;

constexpr int kZhangwei = 10001;

std::string TextOf(const veneer::TCtrl& ctrl) {
    CString text;
    ctrl.GetText(text);
    return static_cast<const char*>(text);
}

// The visible top-level windows of this process that are `width` pixels wide.
std::vector<HWND> ShownOfWidth(int width) {
    struct Found {
        int width;
        std::vector<HWND> windows;
    } found{width, {}};
    ::EnumWindows(
        [](HWND w, LPARAM data) -> BOOL {
            auto* f = reinterpret_cast<Found*>(data);
            RECT r{};
            if (::IsWindowVisible(w) && ::GetWindowRect(w, &r) && r.right - r.left == f->width) f->windows.push_back(w);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

class HostWithRealModules : public testing::RealModulesFixture {
protected:
    // The main window's client point at the centre of `ctrl`.
    static POINT Centre(const veneer::TCtrl& ctrl) {
        const CRect r = ctrl.GetRect();
        return POINT{r.left + r.Width() / 2, r.top + r.Height() / 2};
    }
    bool PumpUntil(const std::function<bool()>& done, int ms = 20000) { return platform::ui::PumpUntil(done, ms); }
    // Signed in as zhangwei with a review unread, the review count pressed as a user presses it:
    // the main marketing window shows; false when it does not.
    bool OpenMarketingByItsReviewCount() {
        AddUnreadReview();
        StartHost(MakeOptions("zhangwei", "demo1234"));
        if (host->State() != HostState::kSignedIn) return false;
        TDlgMain* main = host->MainWindow();
        if (!PumpUntil([&] { return main->ReviewCount().IsVisible() != 0; })) return false;
        display.clock.Advance(1000);
        const POINT at = Centre(main->ReviewCount());
        platform::ui::headless::Click(main->GetSafeHwnd(), at.x, at.y);
        return PumpUntil([] {
            HWND w = ::FindWindowA(nullptr, "LumoraV6全网营销系统");
            return w && ::IsWindowVisible(w);
        });
    }
    // A reviewed product the user has not read yet, at the service; the unread count after it.
    int64_t AddUnreadReview() {
        std::lock_guard<std::mutex> g(services.server().StateMutex());
        sqlite3* db = services.server().State();
        EXPECT_TRUE(services::product::Exec(db,
                                            "INSERT INTO ps_products(user, module, clsid, content, status, read, addtime) "
                                            "VALUES(?, 0, 3, 'c', 2, 0, 0)",
                                            {int64_t{kZhangwei}}));
        return services::product::ScalarInt(
            db, "SELECT COUNT(*) FROM ps_products WHERE user = ? AND read = 0 AND status IN (2, 3)", {int64_t{kZhangwei}});
    }
    // Virtual time in steps, pumping between them, until `done`.
    bool AdvanceUntil(const std::function<bool()>& done, int stepMs, int steps) {
        for (int i = 0; i < steps && !done(); ++i) {
            display.clock.Advance(stepMs);
            Settle();
        }
        return done();
    }
};

// lina sends a chat that the buddy list holds; the status area says that messages wait, the
// pointer over it shows the buddy list's notifier and, once it has left, the notifier goes;
// "忽略所有" in the notifier, pressed as a user does, empties it and the indicator goes too.
TEST_F(HostWithRealModules, WaitingChatsShowInTheStatusAreaAndThePointerThereOpensTheNotifier) {
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    ASSERT_NE(host->Plugin("palbook"), nullptr) << "the real buddy list";
    TDlgMain* main = host->MainWindow();
    EXPECT_FALSE(main->PendingIndicator().IsVisible());

    services::testing::FrameClient lina(services.server().ImPort());
    ASSERT_EQ(lina.SignIn("lina", "demo1234").Int("result", -1), 0);
    const std::string held =
        "<lmr><command><type>1</type><transfer_type>8</transfer_type><content>你好</content></command></lmr>";
    ASSERT_TRUE(lina.Send(improto::Message(improto::kText).AddInt("to", kZhangwei).Add("text", held)));
    ASSERT_TRUE(PumpUntil([&] { return main->PendingIndicator().IsVisible() != 0; }));
    EXPECT_EQ(TextOf(main->PendingIndicator()), "待处理消息：1人");

    // No notifier until the pointer comes over the indicator.
    EXPECT_TRUE(ShownOfWidth(230).empty());
    const HWND mainHwnd = main->GetSafeHwnd();
    const POINT at = Centre(main->PendingIndicator());
    platform::ui::headless::MoveMouse(mainHwnd, at.x - 40, at.y - 60);
    platform::ui::headless::MoveMouse(mainHwnd, at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return ShownOfWidth(230).size() == 1; })) << "the notifier shows";
    const HWND notifier = ShownOfWidth(230).front();

    // The pointer leaves the indicator (not for the notifier): after the buddy list's grace the
    // notifier hides.
    platform::ui::headless::MoveMouse(mainHwnd, at.x, at.y - 200);
    Settle();
    EXPECT_TRUE(AdvanceUntil([&] { return !::IsWindowVisible(notifier); }, 500, 6));

    // Over the indicator again, then "忽略所有" at the notifier's bottom left.
    platform::ui::headless::MoveMouse(mainHwnd, at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(notifier) != 0; }));
    RECT client{};
    ::GetClientRect(notifier, &client);
    platform::ui::headless::Click(notifier, 73, client.bottom - 15);
    ASSERT_TRUE(PumpUntil([&] { return !main->PendingIndicator().IsVisible(); }));
}

// The service reviews what was published: the marketing plug-in hears "auditpass" or
// "auditreject" and counts the notice; the host shows the unread count in its status area and
// a click there opens the main marketing window ("showmarket").
class ReviewsThroughTheHost : public HostWithRealModules {};

TEST_F(ReviewsThroughTheHost, TheServicesReviewReachesTheMarketingPluginAndItsCountOpensTheMarketingWindow) {
    services::ProductReviewer& reviewer = services.server().Reviewer();
    reviewer.SetDelayMs(0);
    // What the service counts as unread before, one at least: the marketing engine, once its
    // permissions came, shows that count; each review notice then adds one. A notice heard
    // before the engine's count arrives would be overwritten by it.
    const int64_t before = AddUnreadReview();
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    ASSERT_NE(host->Plugin("promodesk"), nullptr) << "the real marketing plug-in";
    TDlgMain* main = host->MainWindow();
    char session[256] = {};
    SS_GetSessionId(session, sizeof(session));

    httplib::Client web("127.0.0.1", services.server().HttpPort());
    auto publish = [&](const std::string& title) {
        auto saved = web.Post((std::string("/post_marketing_save_v6.php?sid=") + session).c_str(),
                              "mid=0&clsid=3&content=c&piclist=", "application/x-www-form-urlencoded");
        EXPECT_TRUE(saved && saved->status == 200);
        const std::string mid = saved ? saved->body : "0";
        const std::string report = "content=<lmr><msg mid=\"" + mid + "\" title=\"" + title +
                                   "\" desc=\"d\" keywords=\"k\" suc=\"1\" sucrate=\"100\"></msg></lmr>";
        auto reported = web.Post((std::string("/post_marketing_result_v6.php?sid=") + session + "&module=1").c_str(),
                                 report, "application/x-www-form-urlencoded");
        EXPECT_TRUE(reported && reported->body == "1");
    };

    const std::string prefix = "审核消息：";
    const auto count = [&] {
        const std::string text = TextOf(main->ReviewCount());
        return main->ReviewCount().IsVisible() ? std::atoi(text.c_str() + prefix.size()) : 0;
    };
    ASSERT_TRUE(PumpUntil([&] { return count() == before; })) << TextOf(main->ReviewCount());
    publish("steel");
    ASSERT_TRUE(PumpUntil([&] { return count() >= before + 1; })) << TextOf(main->ReviewCount());
    reviewer.SetVerdict(false);
    publish("copper");
    ASSERT_TRUE(PumpUntil([&] { return count() >= before + 2; })) << TextOf(main->ReviewCount());

    // The count, pressed, opens the main marketing window; put away and pressed again, it
    // brings that window back.
    EXPECT_EQ(::FindWindowA(nullptr, "LumoraV6全网营销系统"), nullptr);
    const POINT at = Centre(main->ReviewCount());
    const auto marketingShown = [] {
        HWND w = ::FindWindowA(nullptr, "LumoraV6全网营销系统");
        return w && ::IsWindowVisible(w);
    };
    for (int press = 0; press < 2; ++press) {
        display.clock.Advance(1000);  // two presses, not a double click
        platform::ui::headless::Click(main->GetSafeHwnd(), at.x, at.y);
        ASSERT_TRUE(PumpUntil(marketingShown)) << "press " << press;
        // Closed as its close box closes it: hidden with its shadow.
        ::SendMessageA(::FindWindowA(nullptr, "LumoraV6全网营销系统"), WM_CLOSE, 0, 0);
        Settle();
    }
}

// A tab carries the tips of its row (the list's "describe"): the pointer resting on the tab shows
// them beside it, and moving off the tab hides them again.
class BarTipsInTheMainWindow : public HostWithRealModules {};

TEST_F(BarTipsInTheMainWindow, ThePointerRestingOnATabShowsItsRowsTips) {
    const std::filesystem::path bar = std::filesystem::path(folder.Path()) / "plugin" / "tabbar";
    std::filesystem::create_directories(bar);
    const std::string tips = "打开营销工作台";
    std::ofstream(bar / "tabbar.xml", std::ios::binary)
        << "<?xml version=\"1.0\"?><lmr><row><id>9001</id><title>营销</title><describe>" << tips
        << "</describe><priority>1</priority><type>1</type><plgcls>-1</plgcls></row></lmr>";
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    TDlgMain* main = host->MainWindow();
    ASSERT_NE(main->Tips(), nullptr);
    EXPECT_FALSE(main->Tips()->IsWindowVisible());

    // The first tab's cell is the top of the tab bar.
    const CRect tabs = MainLayout::TabBar();
    const HWND mainHwnd = main->GetSafeHwnd();
    platform::ui::headless::MoveMouse(mainHwnd, tabs.left + 30, tabs.top + 20);
    Settle();
    ASSERT_TRUE(AdvanceUntil([&] { return main->Tips()->IsWindowVisible() != 0; }, 100, 20));
    ASSERT_NE(main->Tips()->m_pTip, nullptr);
    EXPECT_EQ(TextOf(*main->Tips()->m_pTip), tips);
    CRect shown;
    main->Tips()->GetWindowRect(&shown);
    CRect tab(tabs.left, tabs.top, tabs.left + 60, tabs.top + 45);
    main->ClientToScreen(&tab);
    EXPECT_GE(shown.left, tab.right) << "beside the tab, not over it";

    // Down the bar to where it has no tab.
    platform::ui::headless::MoveMouse(mainHwnd, tabs.left + 30, tabs.bottom - 20);
    ASSERT_TRUE(PumpUntil([&] { return !main->Tips()->IsWindowVisible(); }));
}

class HostCommandsTest : public testing::HostFixture {};

// A change of the user's industry groups sends "updategroup" to the marketing plug-in and the
// buddy list; a session's start sends its id to the marketing plug-in.
TEST_F(HostCommandsTest, AChangedIndustryGroupAndANewSessionReachThePlugins) {
    LinkTestPlugin("palbook.so");
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    _HPLUGIN* promodesk = host->Plugin("promodesk");
    _HPLUGIN* palbook = host->Plugin("palbook");
    ASSERT_NE(palbook, nullptr);
    char session[256] = {};
    SS_GetSessionId(session, sizeof(session));
    EXPECT_NE(Property(promodesk, "calls").find("logincomplete=\nonsessionid=" + std::string(session) + "\n"),
              std::string::npos)
        << Property(promodesk, "calls");

    auto record = services.server().Im().Store().User(kZhangwei);
    ASSERT_TRUE(record);
    record->subclassId += 1;
    ASSERT_TRUE(services.server().Im().UpdateProfile(*record));
    ASSERT_TRUE(platform::ui::PumpUntil(
        [&] { return Property(palbook, "calls").find("updategroup=\n") != std::string::npos; }, 10000));
    EXPECT_NE(Property(promodesk, "calls").find("updategroup=\n"), std::string::npos);
    EXPECT_EQ(Property(host->Plugin("dockyard"), "calls").find("updategroup"), std::string::npos);
}

// A second host in the same process, after the first has released the plug-ins and their
// modules, hears the marketing plug-in's notifications as the first did.
class TwoHostsInOneProcess : public HostWithRealModules {};

TEST_F(TwoHostsInOneProcess, EachHearsTheMarketingPluginsUnreadCount) {
    AddUnreadReview();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        StartHost(MakeOptions("zhangwei", "demo1234"));
        ASSERT_EQ(host->State(), HostState::kSignedIn);
        ASSERT_NE(host->Plugin("promodesk"), nullptr);
        TDlgMain* main = host->MainWindow();
        EXPECT_TRUE(PumpUntil([&] { return main->ReviewCount().IsVisible() != 0; })) << TextOf(main->ReviewCount());
        host.reset();
        // The program's end: the modules are unloaded, and the next host loads them afresh.
        EXPECT_GT(FrmUnloadModules(), 0);
    }
}

// The services' connection is lost with the main marketing window open: the marketing plug-in's
// offline prompt shows, its OK pressed as a user presses it ends the session and brings the
// sign-in window back (TMSG_MKT_RELOGIN), and signing in again gives a session whose marketing
// plug-in is heard again.
TEST_F(HostWithRealModules, TheOfflinePromptsOkAfterALostConnectionReturnsToTheSignInWindow) {
    AddUnreadReview();
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    TDlgMain* main = host->MainWindow();
    ASSERT_TRUE(PumpUntil([&] { return main->ReviewCount().IsVisible() != 0; }));
    // The review count pressed opens the main marketing window, whose prompt it is.
    const auto marketingShown = [] {
        HWND w = ::FindWindowA(nullptr, "LumoraV6全网营销系统");
        return w && ::IsWindowVisible(w);
    };
    display.clock.Advance(1000);
    const POINT at = Centre(main->ReviewCount());
    platform::ui::headless::Click(main->GetSafeHwnd(), at.x, at.y);
    ASSERT_TRUE(PumpUntil(marketingShown));

    {
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(ok.Hooked());
        ASSERT_TRUE(services.server().Im().DropConnection(kZhangwei));
        ASSERT_TRUE(PumpUntil([&] { return host->State() == HostState::kSignIn; }));
        EXPECT_TRUE(ok.Pressed());
        EXPECT_EQ(ok.Text(), "您已掉线，需重新登录\r\n是否立即退出重新登录");
    }
    EXPECT_EQ(host->MainWindow(), nullptr);
    EXPECT_EQ(host->Plugin("promodesk"), nullptr);
    EXPECT_FALSE(marketingShown());
    ASSERT_NE(host->SignInWindow(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(host->SignInWindow()->GetSafeHwnd()));

    host->SignIn("zhangwei", "demo1234");
    ASSERT_TRUE(PumpUntil([&] { return host->State() == HostState::kSignedIn; }, 30000));
    ASSERT_NE(host->Plugin("promodesk"), nullptr);
    TDlgMain* again = host->MainWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return again->ReviewCount().IsVisible() != 0; })) << TextOf(again->ReviewCount());
}

// The account signs in elsewhere with the main marketing window open: its prompt says why, as
// the host's own box does.
TEST_F(HostWithRealModules, TheMarketingWindowsPromptSaysTheAccountSignedInElsewhere) {
    ASSERT_TRUE(OpenMarketingByItsReviewCount());

    services::testing::FrameClient elsewhere(services.server().ImPort());
    veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
    ASSERT_EQ(elsewhere.SignIn("zhangwei", "demo1234").Int("result", -1), 0);
    ASSERT_TRUE(PumpUntil([&] { return host->State() == HostState::kSignIn; }));
    EXPECT_TRUE(ok.Pressed());
    EXPECT_EQ(ok.Text(), "您的账号已在别处登录\r\n是否立即退出重新登录");
}

// A client that never opened the marketing pages loses its connection: the buddy list's own
// status shows offline, and the host offers the way back in, once; declined, the client stays
// offline and asks nothing more.
TEST_F(HostWithRealModules, AChatOnlyClientShowsItselfOfflineAndIsOfferedTheWayBackOnce) {
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    ASSERT_NE(host->Plugin("palbook"), nullptr) << "the real buddy list";
    const HWND buddies = ::FindWindowA(nullptr, "企业通讯");
    ASSERT_NE(buddies, nullptr);
    const auto shows = [&](const char* text) { return ShownControlRect(buddies, text).right > 0; };
    ASSERT_TRUE(PumpUntil([&] { return shows("在线"); })) << "the own status before the loss";

    int moreBoxes = 0;
    {
        veneer::testing::PressInNextMessageBox later(veneer::testing::PressInNextMessageBox::kCancel);
        ASSERT_TRUE(services.server().Im().DropConnection(kZhangwei));
        ASSERT_TRUE(PumpUntil([&] { return later.Pressed(); })) << "no way back in is offered";
        EXPECT_EQ(later.Text(), "您已掉线，需重新登录\r\n是否立即退出重新登录");
        // Any further box is counted, not shown.
        veneer::testing::ScriptVnrMessageBox([&](const veneer::testing::MsgBoxRequest&) {
            ++moreBoxes;
            return VNR_MSGBOX_CANCEL;
        });
    }
    EXPECT_TRUE(PumpUntil([&] { return shows("离线") && !shows("在线"); }))
        << "the own status still shows a state nobody sees";
    EXPECT_EQ(std::string(host->MainWindow()->Status()), "已离线：与服务器的连接已断开");
    EXPECT_EQ(host->State(), HostState::kSignedIn) << "declined, the client stays as it is";

    EXPECT_EQ(moreBoxes, 0) << "the way back was offered again";
    veneer::testing::ScriptVnrMessageBox(nullptr);
}

// The same account signed in on another client takes the session: the first client says so, and
// its way back in, taken, brings the sign-in window.
TEST_F(HostWithRealModules, AnAccountSignedInElsewhereIsToldSoAndOfferedTheWayBack) {
    StartHost(MakeOptions("zhangwei", "demo1234"));
    ASSERT_EQ(host->State(), HostState::kSignedIn);
    services::testing::FrameClient elsewhere(services.server().ImPort());
    {
        veneer::testing::PressInNextMessageBox ok(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_EQ(elsewhere.SignIn("zhangwei", "demo1234").Int("result", -1), 0);
        ASSERT_TRUE(PumpUntil([&] { return ok.Pressed(); })) << "no way back in is offered";
        EXPECT_EQ(ok.Text(), "您的账号已在别处登录\r\n是否立即退出重新登录");
        EXPECT_EQ(std::string(host->MainWindow()->Status()), "已离线：您的账号已在别处登录");
        ASSERT_TRUE(PumpUntil([&] { return host->State() == HostState::kSignIn; }));
    }
    ASSERT_NE(host->SignInWindow(), nullptr);
    EXPECT_TRUE(::IsWindowVisible(host->SignInWindow()->GetSafeHwnd()));
}

// Tabs of the tab bar that name the host's own tabs, pressed: dockyard asks the host to open the
// pressed one and to leave the others (TMSG_HOST_REQUEST 0 and 2). The host's tabs are those of
// the demo's tab list (scripts/demo_tabbar.txt, which run.sh writes out): tab 5 opens the mail
// manager's window and leaving tab 2 hides the marketing panel; tab 2 shows the panel again.
class HostTabsFromTheTabBar : public HostWithRealModules {
protected:
    // The demo's rows that name the host's own tabs (type 1), in the list's order.
    void WriteTheDemosHostTabs() {
        std::ifstream rows(LMR_DEMO_TABBAR, std::ios::binary);
        ASSERT_TRUE(rows) << LMR_DEMO_TABBAR;
        std::string xml = "<?xml version=\"1.0\"?><lmr>";
        for (std::string row; std::getline(rows, row);) {
            std::vector<std::string> f;
            std::stringstream fields(row);
            for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
            if (f.size() < 4 || f[1] != "1") continue;
            tabIds.push_back(std::stoi(f[0]));
            xml += "<row><id>" + f[0] + "</id><title>" + platform::Utf8ToCp936(f[3]) + "</title><priority>" + f[2] +
                   "</priority><type>1</type><plgcls>-1</plgcls></row>";
        }
        xml += "</lmr>";
        const std::filesystem::path bar = std::filesystem::path(folder.Path()) / "plugin" / "tabbar";
        std::filesystem::create_directories(bar);
        std::ofstream(bar / "tabbar.xml", std::ios::binary) << xml;
    }
    // Signed in as zhangwei with the marketing panel shown and the mail manager not yet open.
    void SignInWithThePanelShown() {
        WriteTheDemosHostTabs();
        if (HasFatalFailure()) return;
        StartHost(MakeOptions("zhangwei", "demo1234"));
        ASSERT_EQ(host->State(), HostState::kSignedIn);
        promodesk = host->Plugin("promodesk");
        letterbox = host->Plugin("letterbox");
        ASSERT_NE(promodesk, nullptr);
        ASSERT_NE(letterbox, nullptr);
        ASSERT_TRUE(PumpUntil([&] { return ::IsWindowVisible(promodesk->hWnd) != 0; })) << "tab 2 opens first";
        EXPECT_FALSE(MailShown());
    }
    bool MailShown() const { return letterbox->hWnd && ::IsWindowVisible(letterbox->hWnd); }
    // The point of the tab bar's cell of the host's tab `id`: cells follow the list's order, each
    // 45 pixels high with an eighth of that between them.
    POINT TabPoint(int id) const {
        const CRect tabs = MainLayout::TabBar();
        int at = 0;
        while (at < static_cast<int>(tabIds.size()) && tabIds[static_cast<size_t>(at)] != id) ++at;
        return POINT{tabs.left + 30, tabs.top + 20 + at * (45 + 45 / 8)};
    }
    // A shown window under `top` (itself included) shows a windowless control captioned `text`.
    static bool ShowsControl(HWND top, const char* text) {
        if (!top || !::IsWindowVisible(top)) return false;
        const RECT r = ShownControlRect(top, text);
        if (r.right > r.left) return true;
        for (HWND child = ::GetWindow(top, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
            if (ShowsControl(child, text)) return true;
        return false;
    }

    std::vector<int> tabIds;
    _HPLUGIN* promodesk = nullptr;
    _HPLUGIN* letterbox = nullptr;
};

TEST_F(HostTabsFromTheTabBar, PressedTabsOpenTheirHostViewAndLeaveTheOthers) {
    SignInWithThePanelShown();
    if (HasFatalFailure()) return;
    const auto mailShown = [&] { return MailShown(); };

    const HWND mainHwnd = host->MainWindow()->GetSafeHwnd();
    const POINT mailTab = TabPoint(5);
    const POINT marketingTab = TabPoint(2);
    display.clock.Advance(1000);
    platform::ui::headless::Click(mainHwnd, mailTab.x, mailTab.y);
    ASSERT_TRUE(PumpUntil(mailShown)) << "tab 5 opens the mail manager";
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowVisible(promodesk->hWnd); })) << "tab 2 left";

    display.clock.Advance(1000);
    platform::ui::headless::Click(mainHwnd, marketingTab.x, marketingTab.y);
    EXPECT_TRUE(PumpUntil([&] { return ::IsWindowVisible(promodesk->hWnd) != 0; })) << "tab 2 opened again";
    EXPECT_TRUE(mailShown()) << "leaving tab 5 leaves its own window open";
}

// The marketing panel's icon 4 (商务应用) pressed: the panel asks the host for its tab 4
// (TMSG_HOST_REQUEST 0, 4), which opens the business applications in the marketing window; the
// panel stays and the mail manager does not open.
TEST_F(HostTabsFromTheTabBar, TheMarketingPanelsIconFourOpensTheBusinessApplications) {
    SignInWithThePanelShown();
    if (HasFatalFailure()) return;

    // The buddy list's own window opens beside the main window at the sign-in: the user brings
    // the main window to the front first.
    ::SetWindowPos(host->MainWindow()->GetSafeHwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The panel's icons are its 82-pixel cells, made in the order of the skin's list (0 to 6).
    std::vector<RECT> icons;
    for (const RECT& r : ShownControlRects(promodesk->hWnd))
        if (r.right - r.left == 82 && r.bottom - r.top == 82) icons.push_back(r);
    ASSERT_EQ(icons.size(), 7u);
    POINT icon{(icons[4].left + icons[4].right) / 2, (icons[4].top + icons[4].bottom) / 2};
    ::ScreenToClient(promodesk->hWnd, &icon);
    display.clock.Advance(1000);
    platform::ui::headless::Click(promodesk->hWnd, icon.x, icon.y);
    HWND marketing = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        marketing = ::FindWindowA(nullptr, "LumoraV6全网营销系统");
        return ShowsControl(marketing, "关于 商务应用") || MailShown();
    })) << "icon 4 at " << icon.x << "," << icon.y;
    EXPECT_TRUE(ShowsControl(marketing, "关于 商务应用")) << "the business applications are not shown";
    EXPECT_FALSE(MailShown()) << "icon 4 opened the mail manager";
    EXPECT_TRUE(::IsWindowVisible(promodesk->hWnd)) << "the panel stays";
}

}  // namespace
}  // namespace lmr
