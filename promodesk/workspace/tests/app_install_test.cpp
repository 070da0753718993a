// "一键安装" on the business-applications page, pressed as a user presses it, against the local
// services on a state file: after the services came back on another port the stored address of
// the module is the dead one, and the install must still reach the module; an install that
// fails tells the user so, a cancelled one does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "corekit/config_store.h"
#include "corekit/testing/runtime_fixture.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/app_service.h"
#include "outside/services/im_server.h"
#include "outside/services/test_controls.h"
#include "outside/services/testing/services_fixture.h"
#include "outside/wirelink/client.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/app_list.h"
#include "promodesk/workspace/app_mgr.h"
#include "promodesk/workspace/testing/app_list_fixture.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using corekit::testing::ScopedRuntime;

class AppInstallTest : public ::testing::Test {
protected:
    static constexpr int kModuleApp = 11;  // the demo list's module library, "客户管理"
    static constexpr int kWrongModule = 20;  // the update list's module whose MD5 is wrong

    void SetUp() override {
        testing::WriteAppPictures(skins, 30);
        options = services::testing::TestOptions();
        options.stateDb = state.Path() + "/services.db";
    }
    void TearDown() override {
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
        Settle();
        page.reset();
        if (created) {
            APM_Destroy();
            SetAppMgrFactory(std::move(previous));
        }
        current.reset();
        client.reset();
        UnInitCfg();
        host_.reset();
    }

    // The services on the state file (on the ports it kept, where free), the configuration
    // taken from them and a session of theirs, as the client has them after signing in.
    void StartServices() {
        current.reset();
        client.reset();
        host_.reset();
        host_.emplace(options);
        ASSERT_TRUE(host_->Started());
        services::SetAppModuleFolder(host_->server(), WORKSPACE_PROGRAM_DIR);
        host_->server().Im().AddAccount("installer", "secret-pass");
        {
            std::ofstream out(skins.Folder() + "/syscfg.xml", std::ios::binary | std::ios::trunc);
            out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr><param><debug>0</debug></param><cfgsrv><host>127.0.0.1:"
                << host_->server().HttpPort() << "</host><debughost></debughost></cfgsrv></lmr>\r\n";
        }
        UnInitCfg();
        InitCfg();
        ScopedRuntime::PumpUntil([] { return corekit::CfgRefreshState() != corekit::CfgRefresh::kRunning; }, 30000);
        client = std::make_unique<wirelink::detail::Client>();
        client->SetDataRoot(skins.Folder() + "/users");
        ASSERT_EQ(client->Login("127.0.0.1", host_->server().ImPort(), "installer", "secret-pass"), TNW_LOGIN_OK);
        current = std::make_unique<wirelink::detail::ScopedCurrentClient>(*client);
    }
    // The page as the main window makes it: the manager loads apps.db and asks for the list.
    void OpenPage() {
        const std::string folder = skins.Folder();
        previous = SetAppMgrFactory([folder] { return std::make_unique<TAppMgr>(folder); });
        created = true;
        APM_Create();
        APM_SetCallback(&Record, this);
        APM_Load();
        ASSERT_TRUE(host.Make(0, 0, 680, 488));
        page = std::make_unique<TDlgPluginMgr>();
        ASSERT_TRUE(page->Create(IDD_PLUGIN_MGR, &host));
        page->MoveWindow(0, 0, 680, 488, TRUE);
        page->ShowWindow(SW_SHOW);
        listed = false;
        APM_RequestList();
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return listed; }, 20000));
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return page->List().Tile(kModuleApp) != nullptr; }, 20000));
        Settle();
    }
    void ClosePage() {
        page->DestroyWindow();
        host.DestroyWindow();
        Settle();
        page.reset();
        APM_Destroy();
        SetAppMgrFactory(std::move(previous));
        created = false;
    }
    static int Record(int event, int, void*, void* user) {
        if (event == APM_EV_LIST_DONE) static_cast<AppInstallTest*>(user)->listed = true;
        return 0;
    }
    static void Settle() {
        for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    TAppTile& Tile(int id) { return *page->List().Tile(id); }
    // Pages down with the panel's scroll bar, as a user does, until the tile's button is in view.
    void ScrollTo(int id) {
        TDlgAppListPnl& panel = page->Fresh().Panel();
        CRect client;
        panel.GetClientRect(&client);
        const auto top = [&] {
            CRect rc;
            page->List().GetWindowRect(&rc);
            panel.ScreenToClient(&rc);
            return rc.top;
        };
        for (int i = 0; i < 50 && top() + Tile(id).ActionPart().GetRect().bottom > client.bottom; ++i) {
            ASSERT_TRUE(panel.ScrollBar().IsWindowVisible()) << "out of view with nothing to scroll";
            CRect track;
            panel.ScrollBar().GetClientRect(&track);
            display.clock.Advance(GetDoubleClickTime() + 1);
            platform::ui::headless::Click(panel.ScrollBar().GetSafeHwnd(), track.Width() / 2,
                                          track.bottom - track.Width() - 2);
            Settle();
        }
        ASSERT_LE(top() + Tile(id).ActionPart().GetRect().bottom, client.bottom);
    }
    std::string StateText(int id) { return Tile(id).Text(3); }
    std::string ButtonText(int id) { return Tile(id).Text(4); }
    // Presses the tile's action button and waits until the download it started has ended,
    // pressing OK in a message box if one shows; the box's text, or "" when none showed.
    std::string InstallAndWait(int id) {
        EXPECT_EQ(ButtonText(id), "一键安装");
        ScrollTo(id);
        veneer::testing::PressInNextMessageBox box(veneer::testing::PressInNextMessageBox::kOk);
        EXPECT_TRUE(veneer::testing::Press(Tile(id).ActionPart()));
        EXPECT_TRUE(ScopedRuntime::PumpUntil([&] { return APM_GetStatus(id) != APP_STATUS_DOWNLOADING; }, 20000));
        // A failure is told once the manager's event has returned.
        if (APM_GetStatus(id) == APP_STATUS_NOTINSTALLED) ScopedRuntime::PumpUntil([&] { return box.Pressed(); }, 5000);
        Settle();
        return box.Pressed() ? box.Text() : std::string();
    }

    platform::testing::HeadlessDisplay display;
    ScopedRuntime runtime;
    platform::testing::ScopedTempFolder state;
    testing::ScopedListSkins skins;
    services::ServerOptions options;
    std::optional<services::testing::ScopedServices> host_;
    std::unique_ptr<wirelink::detail::Client> client;
    std::unique_ptr<wirelink::detail::ScopedCurrentClient> current;
    testing::AppHost host;
    std::unique_ptr<TDlgPluginMgr> page;
    AppMgrFactory previous;
    bool created = false;
    bool listed = false;
};

TEST_F(AppInstallTest, AfterTheServicesMovedTheirPortTheInstallReachesTheModule) {
    StartServices();
    const int firstPort = host_->server().HttpPort();
    OpenPage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(StateText(kModuleApp), "未安装");
    tagAPP_INFO stored;
    ASSERT_EQ(APM_GetApp(kModuleApp, &stored, static_cast<int>(sizeof(stored))), 1);
    EXPECT_NE(std::string(stored.module_url).find(":" + std::to_string(firstPort) + "/"), std::string::npos);
    ClosePage();

    // Another program holds the port while the services come back: they take another one.
    {
        host_.reset();
        services::testing::HeldPort held(firstPort);
        ASSERT_TRUE(held.Held());
        StartServices();
    }
    ASSERT_NE(host_->server().HttpPort(), firstPort);
    OpenPage();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(InstallAndWait(kModuleApp), "") << "no failure to tell";
    EXPECT_EQ(APM_GetStatus(kModuleApp), APP_STATUS_INSTALLED);
    EXPECT_EQ(StateText(kModuleApp), "未添加应用");
    EXPECT_EQ(ButtonText(kModuleApp), "添加到应用面板");
}

TEST_F(AppInstallTest, AFailedInstallIsToldAndACancelledOneIsNot) {
    StartServices();
    ASSERT_TRUE(services::SetAppList(host_->server(), "update"));
    OpenPage();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(page->List().Tile(kWrongModule), nullptr);
    const std::string told = InstallAndWait(kWrongModule);
    EXPECT_NE(told.find("“模块有误”安装失败"), std::string::npos) << told;
    EXPECT_EQ(StateText(kWrongModule), "未安装");
    EXPECT_EQ(ButtonText(kWrongModule), "一键安装") << "the user can try again";

    // A download the user cancels ends without a word: the services hold the archive's reply
    // back, so that it is still running when the user presses "取消".
    constexpr int kCancelled = 21;
    services::ScriptedReply slow = services::ScriptedReply::Of(500, "busy");
    slow.delayBeforeHeadersMs = 3000;
    host_->server().Controls().Script("/apps/module/app_escape.zip", slow, 1);
    ScrollTo(kCancelled);
    veneer::testing::PressInNextMessageBox box(veneer::testing::PressInNextMessageBox::kOk);
    ASSERT_TRUE(veneer::testing::Press(Tile(kCancelled).ActionPart()));
    ASSERT_EQ(ButtonText(kCancelled), "取消");
    ASSERT_TRUE(veneer::testing::Press(Tile(kCancelled).ActionPart()));
    Settle();  // a box the cancel had posted would show, and be pressed, in here
    EXPECT_EQ(APM_GetStatus(kCancelled), APP_STATUS_NOTINSTALLED);
    EXPECT_EQ(ButtonText(kCancelled), "一键安装");
    EXPECT_FALSE(box.Pressed()) << box.Text();
}

}  // namespace
}  // namespace promodesk
