// The main marketing window with a stand-in application manager: its pages, the chrome, the
// engine events it routes, the offline prompt and what the manager's events make of it.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/testing/picture_files.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "platform/ui/winpos.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/panel.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/plugin/testing/window_fixture.h"
#include "veneer/msgbox.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::App;
using testing::PostRecorder;

class MainWindowTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        main = std::make_unique<TDlgMarketing>();
        main->Advise(&observer);
        ASSERT_TRUE(main->CreateMain());
        platform::ui::PumpPending();
    }
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        if (main) main->Unadvise(&observer);
        main.reset();
        WindowFixture::TearDown();
    }
    // The page's place in the main window's client area.
    CRect PlaceOf(CWnd& page) {
        CRect r;
        page.GetWindowRect(&r);
        main->ScreenToClient(&r);
        return r;
    }

    testing::ScopedFakeAppMgr apps{{App(1, "搜索营销", 1, 1, APP_TYPE_PAGE, 1, "0"),
                                    App(2, "网站诊断", 1, 2, APP_TYPE_PAGE, 1, "6")}};
    PostRecorder observer;
    std::unique_ptr<TDlgMarketing> main;
};

TEST_F(MainWindowTest, ItsInitialisationMakesTheManagerTheBarsAndTheChrome) {
    EXPECT_EQ(*apps.calls, (std::vector<std::string>{"Load", "RequestList"}));
    ASSERT_NE(apps.Manager(), nullptr);
    EXPECT_EQ(apps.Manager()->Callbacks(), 3u) << "the window and both bars";
    CString title;
    main->GetWindowText(title);
    EXPECT_STREQ(title.GetString(), "LumoraV6全网营销系统");
    CRect window;
    main->GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(902, 637));
    ASSERT_NE(main->UpperBar(), nullptr);
    ASSERT_NE(main->LowerBar(), nullptr);
    EXPECT_EQ(PlaceOf(*main->UpperBar()), CRect(8, 28, 738, 114));
    EXPECT_EQ(PlaceOf(*main->LowerBar()), CRect(110, 602, 770, 637));
    EXPECT_TRUE(main->UpperBar()->GetStyle() & WS_CHILD);

    CRect client;
    main->GetClientRect(&client);
    const int r = client.right;
    EXPECT_EQ(main->CloseButton().GetRect(), CRect(r - 43, 0, r, 21));
    EXPECT_EQ(main->MaximizeButton().GetRect(), CRect(r - 87, 0, r - 44, 21));
    EXPECT_EQ(main->MinimizeButton().GetRect().right, r - 88);
    EXPECT_FALSE(main->MaximizeButton().IsEnable());

    MINMAXINFO info{};
    main->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 800);
    EXPECT_EQ(info.ptMinTrackSize.y, 600);
    EXPECT_EQ(info.ptMaxSize.y, GetSystemMetrics(SM_CYFULLSCREEN) + GetSystemMetrics(SM_CYDLGFRAME) +
                                    GetSystemMetrics(SM_CYCAPTION));

    // Destroyed, it takes the manager and every callback with it.
    main->DestroyWindow();
    EXPECT_EQ(apps.Manager(), nullptr);
    EXPECT_EQ(apps.calls->back(), "Destroy");
}

TEST_F(MainWindowTest, ShowPageMakesThePageOnFirstUseAndFitsItBelowTheTitle) {
    for (int code : {0, 1, 2, 3, 4, 5, 6, 9, 3}) {
        SCOPED_TRACE(code);
        main->ShowWindow(SW_HIDE);
        EXPECT_EQ(main->ShowPage(code), 1);
        EXPECT_TRUE(main->IsWindowVisible()) << "shown for any code";
        const int shown = code == 9 ? 6 : code;  // 9 leaves the page as it was
        EXPECT_EQ(main->CurrentPage(), shown);
        for (int other = 0; other < 7; ++other) {
            veneer::TDialog* page = main->PageWnd(other);
            if (other == shown) {
                ASSERT_NE(page->m_hWnd, nullptr);
                EXPECT_TRUE(page->IsWindowVisible());
                EXPECT_EQ(PlaceOf(*page), CRect(0, 114, 902, 602));
            } else if (page->m_hWnd) {
                EXPECT_FALSE(page->IsWindowVisible()) << other;
            }
        }
    }
    EXPECT_EQ(main->ProductPanel().m_hWnd, nullptr) << "the older panels are never made";
    EXPECT_EQ(main->TradePanel().m_hWnd, nullptr);
}

TEST_F(MainWindowTest, BuiltinCallsOpenTheirPageAndOtherCodesNothing) {
    main->OnBuiltinCall(30005);
    EXPECT_FALSE(main->IsWindowVisible()) << "a code between 30004 and 30010 does nothing at all";
    main->OnBuiltinCall(30010);
    EXPECT_EQ(main->CurrentPage(), 5);
    EXPECT_EQ(main->WebStartPage().m_hWnd, nullptr);

    // The check page's request 2 shows the website diagnosis, through the manager's event 15,
    // which also marks that page's default application on the upper bar.
    APM_PostEvent(APM_EV_PANEL_ADDED, 1, reinterpret_cast<void*>(1));
    APM_PostEvent(APM_EV_PANEL_ADDED, 2, reinterpret_cast<void*>(1));
    TFive_Check_DlgPnl::OnRequest(1, 0, 0, &main->CheckPage());
    EXPECT_EQ(main->CurrentPage(), 5);
    TFive_Check_DlgPnl::OnRequest(2, 0, 0, &main->CheckPage());
    EXPECT_EQ(main->CurrentPage(), 6);
    EXPECT_EQ(main->UpperBar()->IconOf(2)->GetStatus(), veneer::TSTATUS_PRESSED);
    EXPECT_EQ(main->UpperBar()->IconOf(1)->GetStatus(), veneer::TSTATUS_NORMAL);
}

TEST_F(MainWindowTest, TheUpperBarMarksThePageReachedThroughThePanelsIcons) {
    WriteFile("skins/blue/marketing/marketing.xml",
              "<m><item><id>0</id><logo>a.png</logo></item><item><id>6</id><logo>b.png</logo></item></m>");
    host->SetWindowPos(nullptr, 0, 0, 720, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    TDlgMarketingPnl panel;
    ASSERT_TRUE(panel.CreatePanel(host.get()));
    panel.ShowWindow(SW_SHOW);
    panel.OnPosition(0, 0);
    panel.OnSize(700, 400);
    platform::ui::PumpPending();
    const auto pressIcon = [&](int id) {
        veneer::TCtrl* icon = panel.Icons().GetTCtrl(id);
        ASSERT_NE(icon, nullptr) << id;
        ASSERT_TRUE(veneer::testing::Press(*icon)) << id;
    };
    pressIcon(0);
    ASSERT_NE(panel.MainWindow(), nullptr);
    APM_PostEvent(APM_EV_PANEL_ADDED, 1, reinterpret_cast<void*>(1));
    APM_PostEvent(APM_EV_PANEL_ADDED, 2, reinterpret_cast<void*>(1));
    tdlgappmgr* bar = panel.MainWindow()->UpperBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->IconOf(2), nullptr);
    // Page 6's tile is application 2, page 0's application 1.
    const struct {
        int icon;
        int marked, plain;
    } steps[] = {{6, 2, 1}, {0, 1, 2}, {6, 2, 1}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.icon);
        pressIcon(s.icon);
        EXPECT_EQ(panel.MainWindow()->CurrentPage(), s.icon);
        EXPECT_EQ(bar->IconOf(s.marked)->GetStatus(), veneer::TSTATUS_PRESSED);
        EXPECT_EQ(bar->IconOf(s.plain)->GetStatus(), veneer::TSTATUS_NORMAL);
    }
}

// A new account's tiles come after the window: a panel icon opens it on its page while the
// manager still fetches the list and the icons. The tile of that page comes up marked, and the
// other tiles do not, read from the bar's drawing (the pressed state's picture over the tile),
// and it stays marked.
TEST_F(MainWindowTest, TilesArrivingAfterAPanelIconOpenedThePageShowThatPagesTabMarked) {
    main.reset();  // the panel makes its own window
    tdlgappmgr::ForgetFirstIcon();
    const COLORREF marked = RGB(200, 30, 30);
    std::filesystem::create_directories(std::filesystem::path(program.Path()) / "skins/blue");
    ASSERT_TRUE(platform::testing::SaveSolidPng(program.Path() + "/skins/blue/comctrl_hover.png", 8, 8, marked));
    WriteFile("skins/blue/marketing/marketing.xml",
              "<m><item><id>0</id><logo>a.png</logo></item><item><id>6</id><logo>b.png</logo></item></m>");
    host->SetWindowPos(nullptr, 0, 0, 720, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    TDlgMarketingPnl panel;
    ASSERT_TRUE(panel.CreatePanel(host.get()));
    panel.ShowWindow(SW_SHOW);
    panel.OnPosition(0, 0);
    panel.OnSize(700, 400);
    platform::ui::PumpPending();
    veneer::TCtrl* icon = panel.Icons().GetTCtrl(6);
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(veneer::testing::Press(*icon));
    TDlgMarketing* window = panel.MainWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->CurrentPage(), 6);
    tdlgappmgr* bar = window->UpperBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->Ids().empty()) << "no tile before the manager announces one";
    // Pages that open no window of their own (windows_type 0), as the service lists them.
    apps.Manager()->Put(App(1, "搜索营销", 1, 1, APP_TYPE_PAGE, 0, "0"));
    apps.Manager()->Put(App(2, "网站诊断", 1, 2, APP_TYPE_PAGE, 0, "6"));
    APM_PostEvent(APM_EV_PANEL_ADDED, 1, reinterpret_cast<void*>(1));
    APM_PostEvent(APM_EV_PANEL_ADDED, 2, reinterpret_cast<void*>(1));
    // The dialogs' once-a-second scan, which lets go of a pushed control, has run.
    PumpFor(2500);
    window->UpdateWindow();
    // A corner of the tile, clear of its picture and caption, in the window's own pixels.
    const auto corner = [&](int id) {
        const CRect tile = bar->IconOf(id)->GetRect();
        CRect barRect;
        bar->GetWindowRect(&barRect);
        window->ScreenToClient(&barRect);
        return platform::ui::headless::PixelAt(window->m_hWnd, barRect.left + tile.left + 3, barRect.top + tile.top + 3) &
               0xFFFFFF;
    };
    const uint32_t red = (GetRValue(marked) << 16) | (GetGValue(marked) << 8) | GetBValue(marked);
    EXPECT_EQ(corner(2), red) << "网站诊断, the page shown";
    EXPECT_NE(corner(1), red) << "搜索营销, the first tile added";
    // The record of the shown page's application changes: its tile, made again, keeps the mark.
    apps.Manager()->Fire(APM_EV_CHANGED, 2, nullptr);
    PumpFor(2500);
    window->UpdateWindow();
    EXPECT_EQ(corner(2), red);
    EXPECT_NE(corner(1), red);
}

// "商务应用" captions the lower bar's applications: with none there it labels nothing and
// stays off the screen; it shows with the first application the user puts on the panel.
TEST_F(MainWindowTest, TheLowerBarsCaptionShowsOnlyWithApplicationsOnTheBar) {
    main->ShowWindow(SW_SHOW);
    const CRect label(0, 610, 87, 630);
    const auto pixels = [&] {
        main->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        platform::ui::PumpPending();
        std::vector<uint32_t> out;
        for (int y = label.top; y < label.bottom; ++y)
            for (int x = label.left; x < label.right; ++x)
                out.push_back(platform::ui::headless::PixelAt(main->m_hWnd, x, y));
        return out;
    };
    const auto distinct = [](const std::vector<uint32_t>& p) { return std::set<uint32_t>(p.begin(), p.end()).size(); };
    ASSERT_TRUE(main->LowerBar()->Ids().empty());
    const std::vector<uint32_t> empty = pixels();
    EXPECT_LE(distinct(empty), 2u) << "the bottom band alone, no caption";

    apps.Manager()->Put(App(3, "客户管理", 0, 3, APP_TYPE_WEB, 0, "http://127.0.0.1/", APP_STATUS_ONPANEL));
    apps.Manager()->Fire(APM_EV_PANEL_ADDED, 3, nullptr);
    platform::ui::PumpPending();
    ASSERT_TRUE(main->LowerBar()->Shows(3));
    const std::vector<uint32_t> captioned = pixels();
    EXPECT_GT(distinct(captioned), 4u) << "the caption's letters";

    apps.Manager()->Fire(APM_EV_PANEL_REMOVED, 3, nullptr);
    platform::ui::PumpPending();
    ASSERT_FALSE(main->LowerBar()->Shows(3));
    EXPECT_EQ(pixels(), empty);
}

TEST_F(MainWindowTest, EngineEventsReachThePanelsOfTheirModule) {
    main->ShowPage(2);
    main->ShowPage(3);
    const struct {
        int module;
        int microBlog, news;  // events each has seen after it
    } cases[] = {{2, 1, 0}, {3, 1, 1}, {0, 1, 1}, {4, 1, 1}, {5, 1, 1}};
    for (const auto& c : cases) {
        main->RouteEngineEvent(c.module, MKT_EV_LIST, 7);
        EXPECT_EQ(main->MbPanel().EventsSeen(), c.microBlog) << c.module;
        EXPECT_EQ(main->BrandPanel().EventsSeen(), c.news) << c.module;
    }
    EXPECT_EQ(main->BrandPanel().LastValue(), 7);
}

TEST_F(MainWindowTest, TheOfflinePromptShowsOnceAndOnlyItsOkButtonLogsOut) {
    main->ShowPage(2);
    const struct {
        int pressed;
        bool relogin;
    } cases[] = {{VNR_MSGBOX_OK, true}, {VNR_MSGBOX_CANCEL, false}, {VNR_MSGBOX_CLOSE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressed);
        std::vector<std::string> prompts;
        veneer::testing::ScriptVnrMessageBox([&](const veneer::testing::MsgBoxRequest& box) {
            prompts.push_back(box.text);
            EXPECT_EQ(box.type, 1);
            // The box's own loop runs while it is open: a second event 15 arrives then.
            platform::ui::PumpPending();
            return c.pressed;
        });
        observer.notes.clear();
        const int seen = main->MbPanel().EventsSeen();
        main->RouteEngineEvent(2, 15, 5);
        main->RouteEngineEvent(2, 15, 6);
        platform::ui::PumpPending();
        platform::ui::PumpPending();
        ASSERT_EQ(prompts.size(), 1u);
        EXPECT_EQ(prompts[0], "您已掉线，需重新登录\r\n是否立即退出重新登录");
        EXPECT_EQ(observer.Of(TMSG_MKT_RELOGIN).size(), c.relogin ? 1u : 0u);
        // Both still reached the micro-blog panel by module; Cancel hands the first on again.
        EXPECT_EQ(main->MbPanel().EventsSeen() - seen, c.relogin ? 2 : 3);
        EXPECT_FALSE(TDlgMarketing::OfflinePromptOpen());
    }
}

TEST_F(MainWindowTest, TheManagersEventsShowPagesAndCarryMessagesUpToTheHost) {
    // Through the panel, which hands the main window's notices on to the plug-in object.
    TDlgMarketingPnl panel;
    PostRecorder up;
    panel.Advise(&up);
    ASSERT_TRUE(panel.CreatePanel(host.get()));
    panel.OnBuiltinCall(30001);
    ASSERT_NE(panel.MainWindow(), nullptr);
    ASSERT_NE(apps.Manager(), nullptr);
    apps.Manager()->Fire(APM_EV_SHOW_PAGE, 4);
    EXPECT_EQ(panel.MainWindow()->CurrentPage(), 4);

    const UINT messages[] = {TMSG_PENDING_ADDED, TMSG_PENDING_CLEARED, TMSG_CHAT_MSGARRIVED, TMSG_CHAT_SHOWN};
    const WPARAM wide = static_cast<WPARAM>(0x1234567890ull);
    for (UINT m : messages) apps.Manager()->FireMessage(static_cast<int>(m), wide, -2);
    PumpFor(10);
    for (UINT m : messages) {
        const auto notes = up.Of(m);
        ASSERT_EQ(notes.size(), 1u) << m;
        EXPECT_EQ(notes[0].wParam, wide) << "pointer-sized";
        EXPECT_EQ(notes[0].lParam, -2);
    }
    // The offline prompt's OK reaches the host too.
    veneer::testing::ScriptVnrMessageBox([](const veneer::testing::MsgBoxRequest&) { return VNR_MSGBOX_OK; });
    panel.MainWindow()->RouteEngineEvent(0, 15, 1);
    PumpFor(10);
    EXPECT_EQ(up.Of(TMSG_MKT_RELOGIN).size(), 1u);
    panel.Unadvise(&up);
}

TEST_F(MainWindowTest, TitleButtonsHideAndMinimise) {
    main->ShowPage(0);
    ASSERT_TRUE(veneer::testing::Press(main->MinimizeButton()));
    platform::ui::PumpPending();
    EXPECT_TRUE(main->IsIconic());
    main->ShowPage(0);
    EXPECT_FALSE(main->IsIconic());
    ASSERT_TRUE(veneer::testing::Press(main->CloseButton()));
    EXPECT_FALSE(main->IsWindowVisible());
    EXPECT_NE(main->m_hWnd, nullptr) << "closing only hides";
    main->SendMessage(WM_CLOSE);
    EXPECT_NE(main->m_hWnd, nullptr);
}

}  // namespace
}  // namespace promodesk
