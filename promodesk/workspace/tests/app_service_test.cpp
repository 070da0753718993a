// The manager and the contact form against the local services, both real: the application list
// variants the service answers drive the merge, its icons and archives pass or fail their
// checks, the installed applications launch by kind, and the service records the opens and the
// contact messages as it received them.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "outside/services/app_service.h"
#include "outside/services/im_server.h"
#include "outside/services/test_controls.h"
#include "interfaces/wirelink/im.h"
#include "outside/wirelink/client.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/pump.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/workspace/testing/contact_page_bed.h"
#include "promodesk/workspace/app_mgr.h"
#include "promodesk/workspace/contact_page.h"
#include "veneer/msgbox.h"

namespace promodesk {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::pair<int, int>>;
using corekit::testing::ScopedRuntime;

// Runs the manager and the contact page against the local services from sign-in to result. The
// fixture signs one account in and shares its session between the engine holder and TAppMgr, while
// Record turns each manager callback into an (event, value) pair in the fixture's list. Results
// arrive while messages are pumped, so a test starts an action, pumps until the awaited pair or
// state appears, then compares events, files or service records. Requesting the list comes before
// installing, and installing before launching modules, because each step builds on the state the
// previous one left in the manager.
int Record(int event, int value, void*, void* user) {
    static_cast<Events*>(user)->emplace_back(event, value);
    return 0;
}

// Matches the exact pair anywhere in the list, whatever its position or number of repeats. Tests
// that care about order or extra events compare the whole vector instead.
bool Has(const Events& events, std::pair<int, int> e) { return std::find(events.begin(), events.end(), e) != events.end(); }

// A file that cannot be opened reads as an empty string, so callers can poll a path before the
// file exists.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// UTF-8 as the service keeps texts, from the suite's code page 936.
std::string Utf8(const char* cp936) { return platform::Cp936ToUtf8(cp936); }

class AppServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        services::SetAppModuleFolder(env.Server(), WORKSPACE_PROGRAM_DIR);
        userId = env.Server().Im().AddAccount("appuser", "secret-pass");
        client.SetDataRoot(folder.Path() + "/users");
        ASSERT_EQ(client.Login("127.0.0.1", env.Server().ImPort(), "appuser", "secret-pass"), TNW_LOGIN_OK);
        // Made after the login succeeded; from here on wirelink calls use this client, until a
        // test puts another one in front of it.
        current = std::make_unique<wirelink::detail::ScopedCurrentClient>(client);
        sid = client.SessionId();
        // One session for the manager (through wirelink) and the engine, as in the product.
        holder.CreateManager(3);
        holder.OnPropertyChangeInt("userid", userId);
        holder.OnPropertyChange("sessionid", sid.c_str());
        // The engine loads the user while messages are pumped, so the fixture waits for it before
        // building the manager.
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return holder.GetManager()->LoadedUser() == userId; }, 10000));
        appFolder = folder.Path() + "/program";
        fs::create_directories(appFolder);
        mgr = std::make_unique<TAppMgr>(appFolder);
        // Set before Load, because loading itself announces the applications on the panel.
        mgr->SetCallback(&Record, &events);
        mgr->Load();
    }
    void TearDown() override {
        // The manager goes first and explicitly: events is declared after mgr and would otherwise
        // be destroyed before it, leaving the callback's user pointer dangling.
        mgr.reset();
        platform::ui::testing::SetShellLaunchHook(nullptr);
        platform::SetProgramFolderOverride("");
    }
    // Requests the list and waits for its end and for the icons it started.
    void Request() {
        // Cleared first, or the LIST_DONE of an earlier request would end the wait at once.
        events.clear();
        mgr->RequestList();
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return Has(events, {APM_EV_LIST_DONE, 0}); }, 15000));
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return IconsSettled(); }, 15000));
    }
    // Application 19 is left out because its icon fails the MD5 check and it stays at NOICON;
    // counting it would run each wait to its limit. An empty list counts as settled.
    bool IconsSettled() {
        std::vector<tagAPP_INFO*> apps;
        mgr->GetApps(apps);
        for (auto* a : apps)
            if (a->app_status == APP_STATUS_NOICON && a->id != kBadIcon) return false;
        return true;
    }
    // Keeps the order GetApps gives, so comparisons against a literal list check order as well as
    // membership.
    std::vector<int> Ids() {
        std::vector<tagAPP_INFO*> apps;
        mgr->GetApps(apps);
        std::vector<int> ids;
        for (auto* a : apps) ids.push_back(a->id);
        return ids;
    }
    // An unknown id is recorded as a failure, but the test goes on with a default-constructed
    // record.
    tagAPP_INFO App(int id) {
        tagAPP_INFO a;
        EXPECT_EQ(mgr->GetApp(id, &a), 1) << id;
        return a;
    }
    // Downloads the module of `id` and waits for its outcome: event 9 or 3.
    int Install(int id) {
        // Drops the pairs of this id alone, so an earlier outcome cannot end the wait while the
        // events of other applications stay available to later checks.
        events.erase(std::remove_if(events.begin(), events.end(), [&](auto e) { return e.second == id; }), events.end());
        mgr->DownloadModule(id);
        ScopedRuntime::PumpUntil(
            [&] { return Has(events, {APM_EV_INSTALLED, id}) || Has(events, {APM_EV_NOT_INSTALLED, id}); }, 20000);
        // When neither event came within the 20 seconds, the result is NOT_INSTALLED too.
        return Has(events, {APM_EV_INSTALLED, id}) ? APM_EV_INSTALLED : APM_EV_NOT_INSTALLED;
    }

    static constexpr int kBadIcon = 19;  // the update list's icon with a wrong MD5
    platform::testing::HeadlessDisplay display;
    promodesk::testing::EngineEnvironment env;
    platform::testing::ScopedTempFolder folder;
    wirelink::detail::Client client;
    std::unique_ptr<wirelink::detail::ScopedCurrentClient> current;
    int userId = 0;
    std::string sid;
    TMarketMgrHolder holder;
    std::string appFolder;
    std::unique_ptr<TAppMgr> mgr;
    Events events;
};

TEST_F(AppServiceTest, ListVariantsDriveTheMerge) {
    const std::vector<int> demo = {1, 2, 3, 4, 5, 11, 12, 13, 14, 15, 16};
    Request();
    EXPECT_EQ(Ids(), demo);
    EXPECT_STREQ(App(11).app_name, "客户管理");
    EXPECT_EQ(std::string(App(13).param), env.BaseUrl() + "/lumora_website.php");
    // Pages and web addresses are ready with their icon; the others wait for their module.
    for (int id : {1, 2, 3, 4, 5, 13, 15, 16}) EXPECT_EQ(mgr->GetStatus(id), APP_STATUS_INSTALLED) << id;
    for (int id : {11, 12, 14}) EXPECT_EQ(mgr->GetStatus(id), APP_STATUS_NOTINSTALLED) << id;
    for (int id : demo) EXPECT_TRUE(Has(events, {APM_EV_ICON_READY, id})) << id;

    // Replies that change nothing: each ends with event 0 alone and the list as it was.
    const struct {
        const char* name;
        // Run just before the request, to set what the service will answer to it.
        std::function<void()> prepare;
    } unchanged[] = {
        {"empty applist", [&] { services::SetAppList(env.Server(), "empty"); }},
        {"not XML", [&] { services::SetAppList(env.Server(), "broken"); }},
        {"request failed",
         [&] { env.Controls().Script("/request_lmr_plugin.php", services::ScriptedReply::Of(500, "busy"), 1); }},
        {"session refused", [] {}},
    };
    // Never logged in, so it has no session to send.
    wirelink::detail::Client signedOut;
    for (const auto& c : unchanged) {
        SCOPED_TRACE(c.name);
        c.prepare();
        {
            // Without a session of its own the service answers "-1", which is no list.
            std::optional<wirelink::detail::ScopedCurrentClient> other;
            // The optional makes the override last for this block alone; the update request
            // further down goes out with the signed-in client again.
            if (std::string(c.name) == "session refused") other.emplace(signedOut);
            Request();
        }
        // Request cleared the list beforehand, so equality here rules out a merge event of any
        // kind.
        EXPECT_EQ(events, (Events{{APM_EV_LIST_DONE, 0}}));
        EXPECT_EQ(Ids(), demo);
    }

    // The update list: one change of each kind against the demo list.
    ASSERT_TRUE(services::SetAppList(env.Server(), "update"));
    Request();
    // Eleven demo entries, less 15, plus 17, 19, 20, 21 and 22, make fifteen.
    EXPECT_EQ(Ids(), (std::vector<int>{1, 2, 3, 4, 5, 11, 12, 13, 14, 16, 17, 19, 20, 21, 22}));
    // Rows with expected false are changes the merge must keep quiet about. Application 12, for
    // example, differs in the letter case of its MD5, which counts as the same digest and so gives
    // neither CHANGED nor ICON_CHANGED.
    const struct {
        const char* name;
        std::pair<int, int> event;
        bool expected;
    } merged[] = {
        {"removed", {APM_EV_REMOVED, 15}, true},
        {"isdefault only", {APM_EV_CHANGED, 2}, true},
        {"descriptive", {APM_EV_CHANGED, 11}, true},
        {"md5 case only", {APM_EV_CHANGED, 12}, false},
        {"md5 case only: no new icon", {APM_EV_ICON_CHANGED, 12}, false},
        {"times, urls and size only", {APM_EV_CHANGED, 13}, false},
        {"added", {APM_EV_ICON_READY, 17}, true},
        {"icon with a wrong md5", {APM_EV_ICON_READY, kBadIcon}, false},
    };
    for (const auto& m : merged) EXPECT_EQ(Has(events, m.event), m.expected) << m.name;
    EXPECT_STREQ(App(11).app_name, "客户管理专业版");
    EXPECT_STREQ(App(17).app_name, "新闻发布");  // the first row of a duplicated id
    // A refused icon does not drop the application: 19 is in the list above, but stays without an
    // icon.
    EXPECT_EQ(mgr->GetStatus(kBadIcon), APP_STATUS_NOICON);
    // What apps.db keeps reads back the same at the next start.
    mgr.reset();
    // The old manager was reset beforehand because assigning straight from make_unique would build
    // the second one while the first still had the same folder in use.
    mgr = std::make_unique<TAppMgr>(appFolder);
    mgr->Load();
    EXPECT_STREQ(App(11).app_name, "客户管理专业版");
    EXPECT_EQ(Ids().size(), 15u);
}

TEST_F(AppServiceTest, ArchivesInstallOnlyWhenTheirChecksPass) {
    Request();
    // Applications 20, 21 and 22 exist in the update list alone, so it is merged over the demo
    // list before the installs.
    ASSERT_TRUE(services::SetAppList(env.Server(), "update"));
    Request();
    events.clear();
    const struct {
        int id;
        const char* what;
        int outcome;
        const char* installed;  // in the program folder afterwards
    } cases[] = {
        {11, "module library", APM_EV_INSTALLED, "app_demo_module.so"},
        {12, "host plug-in", APM_EV_INSTALLED, "app_demo_plugin.so"},
        {14, "program", APM_EV_INSTALLED, "app_demo_tool"},
        {20, "wrong module md5", APM_EV_NOT_INSTALLED, nullptr},
        {21, "entry climbing out of its folder", APM_EV_NOT_INSTALLED, "app_escape.so"},
        {22, "module name with a path", APM_EV_NOT_INSTALLED, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Install(c.id), c.outcome);
        EXPECT_EQ(mgr->GetStatus(c.id), c.outcome == APM_EV_INSTALLED ? APP_STATUS_INSTALLED : APP_STATUS_NOTINSTALLED);
        if (c.installed) {
            // One comparison serves both outcomes: the file must exist after an installation and
            // must be absent after a refusal. A null name skips the check.
            EXPECT_EQ(fs::exists(appFolder + "/" + c.installed), c.outcome == APM_EV_INSTALLED) << c.installed;
        }
    }
    // The progress pairs of 11 are still here, because each later Install removed just the pairs
    // of its own id.
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](auto e) { return e == std::make_pair(APM_EV_PROGRESS, 11); }));
    // A climbing entry could land beside the program folder or inside its plugin folder, so both
    // places are checked.
    EXPECT_FALSE(fs::exists(folder.Path() + "/escape.so"));
    EXPECT_FALSE(fs::exists(appFolder + "/plugin/escape.so"));
    // The program is started as an executable, so its file needs the owner's execute bit after
    // unpacking.
    EXPECT_EQ(fs::status(appFolder + "/app_demo_tool").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    // A second installation moves the one in place aside.
    ASSERT_EQ(Install(11), APM_EV_INSTALLED);
    const std::string aside = ReadAll(appFolder + "/plugin/apps/moveex/app_demo_module.so");
    // ReadAll gives an empty string for a missing file, and two missing files would compare equal,
    // so the copy must be non-empty first. Both installations use the same archive, hence the
    // equal bytes.
    EXPECT_FALSE(aside.empty());
    EXPECT_TRUE(aside == ReadAll(appFolder + "/app_demo_module.so"));

    // Cancel while the service holds the archive back: nothing is installed later.
    services::ScriptedReply slow = services::ScriptedReply::Of(200, "late");
    slow.delayBeforeHeadersMs = 3000;
    env.Controls().Script("/apps/module/app_demo_tool.zip", slow, 1);
    // Removes the copy installed by the loop above; otherwise the last check could not tell a late
    // installation from the earlier one.
    fs::remove(appFolder + "/app_demo_tool");
    events.clear();
    mgr->DownloadModule(14);
    EXPECT_EQ(mgr->GetStatus(14), APP_STATUS_DOWNLOADING);
    // Waits until the service has seen the request, so the cancel hits a download under way and
    // not one still unsent.
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return env.Controls().Hits("/apps/module/app_demo_tool.zip") > 0; }, 10000));
    mgr->CancelDownload(14);
    // No messages are pumped between the cancel and this line, so CancelDownload has to report
    // NOT_INSTALLED before it returns.
    EXPECT_EQ(events, (Events{{APM_EV_DOWNLOAD_BEGIN, 14}, {APM_EV_NOT_INSTALLED, 14}}));
    // The condition is never true, so this pumps for the full 3500 ms, past the 3000 ms delay,
    // giving the late reply time to arrive.
    ScopedRuntime::PumpUntil([] { return false; }, 3500);
    EXPECT_EQ(mgr->GetStatus(14), APP_STATUS_NOTINSTALLED);
    EXPECT_FALSE(Has(events, {APM_EV_INSTALLED, 14}));
    EXPECT_FALSE(fs::exists(appFolder + "/app_demo_tool"));
}

TEST_F(AppServiceTest, LaunchesByKindAreReportedAsTheServiceRecordsThem) {
    Request();
    for (int id : {11, 12, 14}) ASSERT_EQ(Install(id), APM_EV_INSTALLED) << id;
    // keelson loads host plug-ins from the program folder, where the installation put this one.
    platform::SetProgramFolderOverride(appFolder);
    std::vector<std::string> opened;
    // Keeps the last argument of each shell launch, which for web applications is the address.
    platform::ui::testing::SetShellLaunchHook(
        [&](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
    events.clear();
    for (int id : {1, 11, 11, 12, 13, 14, 15, 16}) mgr->Launch(id);

    // The session id is joined to suit the address: a plain one gets "?sessionid=", one that
    // already carries "?from=app" gets "&sessionid=". The other six launches must not reach the
    // hook.
    EXPECT_EQ(opened, (std::vector<std::string>{env.BaseUrl() + "/lumora_website.php?sessionid=" + sid,
                                                env.BaseUrl() + "/online_service.php?from=app&sessionid=" + sid}));
    // The value is a page and not an application id: nothing with id 3 was launched, yet the
    // second event carries 3.
    EXPECT_EQ(events, (Events{{APM_EV_SHOW_PAGE, 1}, {APM_EV_SHOW_PAGE, 3}}));
    // RTLD_NOLOAD proves the launch loaded the library. The reference taken here also keeps it
    // mapped after the manager is gone, so its call log can be read once more below.
    void* module = dlopen((appFolder + "/app_demo_module.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(module, "ModuleCalls"));
    ASSERT_NE(calls, nullptr);
    // Application 11 was launched twice but created once; the existing module is reused.
    EXPECT_EQ(std::string(calls()), "CreateModule(" + sid + ",desktop);ShowModuleWindow;");
    void* plugin = dlopen((appFolder + "/app_demo_plugin.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(plugin, nullptr);
    auto journal = reinterpret_cast<const char* (*)(int)>(dlsym(plugin, "ProbeJournal"));
    ASSERT_NE(journal, nullptr);
    EXPECT_EQ(std::string(journal(1)), sid + ":showplugin\n");
    dlclose(plugin);
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return fs::exists(appFolder + "/app_demo_tool.args"); }, 10000));
    // The file may exist before the tool has finished writing it, so the content gets a wait of
    // its own.
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return ReadAll(appFolder + "/app_demo_tool.args") == sid + "\n"; }, 5000));

    // Every launch of an application that is not a default one reaches the service, with the
    // number of such applications; the default page (1) is not reported.
    std::vector<services::AppOpenRecord> opens;
    ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return services::AppOpenRecords(env.Server()).size() >= 7u; }, 10000));
    // Keeps pumping after the seventh record, so that a surplus report would turn up and fail the
    // comparison below.
    ScopedRuntime::PumpUntil([] { return false; }, 300);
    opens = services::AppOpenRecords(env.Server());
    std::vector<int> ids;
    for (const auto& o : opens) {
        ids.push_back(o.appid);
        EXPECT_EQ(o.user, userId);
        // Six applications are not default ones: 11 to 16. Launching 11 twice does not raise the
        // number.
        EXPECT_EQ(o.total, 6);
        if (o.appid == 11) {
            EXPECT_EQ(o.appname, Utf8("客户管理"));
        }
    }
    // Sorted because the order in which the reports reach the service is not part of the check.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{11, 11, 12, 13, 14, 15, 16}));

    // On the panel and opened: both announced at the next start.
    mgr->AddToPanel(11);
    mgr->SetStatus(14, APP_STATUS_OPENED);
    mgr.reset();
    // DestroyModule is logged while the manager is destroyed; calling into the library is still
    // possible because its handle is closed on the next line.
    EXPECT_EQ(std::string(calls()), "CreateModule(" + sid + ",desktop);ShowModuleWindow;DestroyModule;");
    dlclose(module);
    events.clear();
    mgr = std::make_unique<TAppMgr>(appFolder);
    mgr->SetCallback(&Record, &events);
    mgr->Load();
    EXPECT_EQ(events, (Events{{APM_EV_PANEL_ADDED, 11}, {APM_EV_PANEL_ADDED, 14}}));
}

// Puts a contact page on top of the signed-in service fixture. The services are set up before the
// page opens, and the page closes before they are torn down, since submitting depends on them.
class ContactThroughEngineTest : public AppServiceTest, protected testing::ContactPageBed {
protected:
    void SetUp() override {
        AppServiceTest::SetUp();
        OpenPage(kHostTemplate);
    }
    void TearDown() override {
        ClosePage();
        AppServiceTest::TearDown();
    }
    void Send(const char* name, const char* tel, const char* qq, const char* text) {
        Fill(name, tel, qq, text);
        // Cleared after filling the form, so boxes holds what this submission showed.
        boxes.clear();
        page->Submit();
        // Submit returns with the request still open; the answer and its message box come during
        // the pumping that follows.
        ASSERT_TRUE(page->Pending());
        ASSERT_TRUE(ScopedRuntime::PumpUntil([&] { return !page->Pending(); }, 15000));
    }
    static constexpr UINT kHostTemplate = 64013;
};

TEST_F(ContactThroughEngineTest, TheServiceReceivesTheFormAndItsAnswerIsShown) {
    page->SetSrvType(5);
    // The space, &, +, = and % have a meaning of their own in form data, so they arrive intact
    // only if the page escapes them.
    Send("张三", "010-1&2", "12345", "请联系我 a+b=c%");
    EXPECT_EQ(boxes, std::vector<std::string>{"您的要求已经提交成功，我们会尽快联系您"});
    const auto received = services::ContactRecords(env.Server());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].user, userId);
    EXPECT_EQ(received[0].srvtype, 5);
    EXPECT_EQ(received[0].contacts, Utf8("张三"));
    EXPECT_EQ(received[0].tel, "010-1&2");
    EXPECT_EQ(received[0].qq, "12345");
    EXPECT_EQ(received[0].content, Utf8("请联系我 a+b=c%"));

    env.Controls().Script("/mkt_post_v6contacts.php", services::ScriptedReply::Of(200, "0"), 1);
    Send("张三", "", "12345", "再次留言");
    EXPECT_EQ(boxes, std::vector<std::string>{"留言失败！"});
    // The scripted "0" was answered in place of the service's own handling, so the second message
    // adds no record.
    EXPECT_EQ(services::ContactRecords(env.Server()).size(), 1u);
}

}  // namespace
}  // namespace promodesk
