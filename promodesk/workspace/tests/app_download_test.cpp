// The manager's downloads against a loopback site: icon and module checks, installation,
// the module library's launch and teardown.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "corekit/md5.h"
#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/html_loopback_site.h"
#include "platform/testing/temp_folder.h"
#include "promodesk/workspace/app_mgr.h"
#include "promodesk/workspace/testing/app_fixture.h"

namespace promodesk {
namespace {

namespace fs = std::filesystem;
using Events = std::vector<std::pair<int, int>>;

int Record(int event, int value, void*, void* user) {
    static_cast<Events*>(user)->emplace_back(event, value);
    return 0;
}

std::string Md5(const std::string& bytes) {
    char out[64] = {};
    corekit::CMd5Gen::Gen(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<int>(bytes.size()), out);
    return out;
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison with the expected bytes.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool Has(const Events& events, std::pair<int, int> e) { return std::find(events.begin(), events.end(), e) != events.end(); }

// Each test puts its files on the site first, then calls Start with the rows apps.db should
// already hold, because loading them can set off icon downloads. It then pumps the runtime until
// the wanted status or event is there; the manager's reports gather in events.
class AppDownloadTest : public ::testing::Test {
protected:
    // Writes the rows with a TAppDB of its own, which is gone before the manager is made, so Load
    // finds them as an earlier run would have left them. The callback is set before Load so that
    // events raised there are recorded too.
    TAppMgr& Start(const std::vector<tagAPP_INFO>& stored) {
        {
            TAppDB db(folder.Path());
            db.Open();
            std::vector<const tagAPP_INFO*> rows;
            for (const auto& a : stored) rows.push_back(&a);
            db.InsertApps(rows);
        }
        mgr = std::make_unique<TAppMgr>(folder.Path());
        mgr->SetCallback(&Record, &events);
        mgr->Load();
        return *mgr;
    }
    // The id is also the sortid, so rows load in id order, and it names the archive: id 2 gets
    // /m2.zip. The icon address is the same for each record.
    tagAPP_INFO App(int id, int type, int status, const char* module, const std::string& iconMd5,
                    const std::string& moduleMd5) {
        tagAPP_INFO a;
        a.id = id;
        a.app_type = type;
        a.app_status = status;
        a.sortid = id;
        std::snprintf(a.modulename, sizeof(a.modulename), "%s", module);
        std::snprintf(a.icon_url, sizeof(a.icon_url), "%s", site.Url("/icon.png").c_str());
        std::snprintf(a.module_url, sizeof(a.module_url), "%s", site.Url("/m" + std::to_string(id) + ".zip").c_str());
        std::snprintf(a.icon_md5, sizeof(a.icon_md5), "%s", iconMd5.c_str());
        std::snprintf(a.module_md5, sizeof(a.module_md5), "%s", moduleMd5.c_str());
        return a;
    }
    // Returns at once if the application already has the status, and false after 15 seconds
    // without it.
    bool Idle(int id, int status) {
        return corekit::testing::ScopedRuntime::PumpUntil([&] { return mgr->GetStatus(id) == status; }, 15000);
    }
    corekit::testing::ScopedRuntime runtime;
    platform::testing::ScopedTempFolder folder;
    view_test::LoopbackSite site;
    std::unique_ptr<TAppMgr> mgr;
    Events events;
};

TEST_F(AppDownloadTest, IconCheckPassedAndFailed) {
    const std::string icon = "\x89PNG fake icon";
    site.Add("/icon.png", "image/png", icon);
    // Applications 1 and 2 both have a matching icon MD5 and differ in type: once the icon is
    // checked, type 1 counts as installed while type 3 still needs its module. The third's MD5,
    // 00ff, cannot match, so its icon is refused.
    Start({App(1, 1, 1, "a", Md5(icon), ""), App(2, 3, 1, "b", Md5(icon), ""), App(3, 1, 1, "c", "00ff", "")});
    ASSERT_TRUE(Idle(1, APP_STATUS_INSTALLED));
    ASSERT_TRUE(Idle(2, APP_STATUS_NOTINSTALLED));
    // The event is posted after the status changed.
    EXPECT_TRUE(runtime.PumpUntil([&] { return Has(events, {APM_EV_ICON_READY, 1}); }, 15000));
    runtime.Pump();
    EXPECT_EQ(mgr->GetStatus(3), APP_STATUS_NOICON);
    EXPECT_FALSE(Has(events, {APM_EV_ICON_READY, 3}));
    char path[1024] = {};
    mgr->GetIconPath(1, path, sizeof(path));
    EXPECT_EQ(ReadAll(path), icon);
}

TEST_F(AppDownloadTest, ModuleInstalledWithOldLibraryMovedAsideThenLaunchedAndTornDown) {
    const std::string library = ReadAll(TEST_APP_MODULE);
    ASSERT_FALSE(library.empty());
    std::string zip = folder.Path() + "/src.zip";
    ASSERT_TRUE(testing::MakeZip(zip, {{"crmtool.so", library}}));
    const std::string archive = ReadAll(zip);
    site.Add("/m1.zip", "application/zip", archive);
    { std::ofstream(folder.Path() + "/crmtool.so") << "old"; }

    // The MD5 is that of the zip as served, not of the library inside it.
    Start({App(1, 3, 3, "crmtool", "", Md5(archive))});
    EXPECT_EQ(mgr->DownloadModule(1), 1);
    // Nothing is pumped between the two calls, so the status must change within DownloadModule
    // itself.
    EXPECT_EQ(mgr->GetStatus(1), APP_STATUS_DOWNLOADING);
    ASSERT_TRUE(Idle(1, APP_STATUS_INSTALLED));
    EXPECT_TRUE(Has(events, {APM_EV_DOWNLOAD_BEGIN, 1}));
    EXPECT_TRUE(Has(events, {APM_EV_INSTALLED, 1}));
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](auto e) { return e.first == APM_EV_PROGRESS; }));
    EXPECT_EQ(ReadAll(folder.Path() + "/plugin/apps/moveex/crmtool.so"), "old");
    EXPECT_EQ(ReadAll(folder.Path() + "/crmtool.so"), library);

    mgr->Launch(1);
    mgr->Launch(1);
    // RTLD_NOLOAD gives a handle only for a library that is already loaded, so this shows that
    // Launch loaded it. The handle also holds a reference that keeps the library mapped once the
    // manager is gone, so calls() can still be asked about DestroyModule.
    void* handle = dlopen((folder.Path() + "/crmtool.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto calls = reinterpret_cast<const char* (*)()>(dlsym(handle, "ModuleCalls"));
    ASSERT_NE(calls, nullptr);
    // Launch ran twice, yet the module was created and shown once.
    EXPECT_STREQ(calls(), "CreateModule(,desktop);ShowModuleWindow;");
    mgr.reset();
    EXPECT_STREQ(calls(), "CreateModule(,desktop);ShowModuleWindow;DestroyModule;");
    dlclose(handle);
}

TEST_F(AppDownloadTest, RefusedArchivesLeaveTheApplicationNotInstalled) {
    std::string good = folder.Path() + "/good.zip", bad = folder.Path() + "/bad.zip";
    ASSERT_TRUE(testing::MakeZip(good, {{"tool.so", "lib"}}));
    // The first entry climbs out of the folder it is unpacked to, while tool2.so is an ordinary
    // one; the whole archive has to be refused, not just that entry.
    ASSERT_TRUE(testing::MakeZip(bad, {{"../../escape.so", "x"}, {"tool2.so", "lib"}}));
    site.Add("/m1.zip", "application/zip", ReadAll(good));
    site.Add("/m2.zip", "application/zip", ReadAll(bad));
    site.Add("/m3.zip", "application/zip", ReadAll(good));
    // One thing is wrong in each case: the MD5s of 2 and 3 match their archives, which leaves the
    // entry path and the module name as the causes.
    Start({App(1, 3, 3, "tool", "", "0123456789abcdef0123456789abcdef"),  // MD5 mismatch
           App(2, 3, 3, "tool2", "", Md5(ReadAll(bad))),                   // traversal entry
           App(3, 3, 3, "../corekit", "", Md5(ReadAll(good)))});           // bad module name
    for (int id : {1, 2, 3}) mgr->DownloadModule(id);
    // The result of the wait is not checked here; after a timeout the loop below names the id that
    // lacks its event.
    runtime.PumpUntil([&] { return std::count_if(events.begin(), events.end(), [](auto e) {
                                       return e.first == APM_EV_NOT_INSTALLED;
                                   }) == 3; },
                      15000);
    for (int id : {1, 2, 3}) {
        EXPECT_EQ(mgr->GetStatus(id), APP_STATUS_NOTINSTALLED) << id;
        EXPECT_TRUE(Has(events, {APM_EV_NOT_INSTALLED, id})) << id;
        EXPECT_FALSE(Has(events, {APM_EV_INSTALLED, id})) << id;
    }
    EXPECT_FALSE(fs::exists(folder.Path() + "/tool.so"));
    EXPECT_FALSE(fs::exists(folder.Path() + "/tool2.so"));
    // Unpacked two folders below plugin, ../../escape.so would land here.
    EXPECT_FALSE(fs::exists(folder.Path() + "/plugin/escape.so"));
}

TEST_F(AppDownloadTest, CancelStopsTheDownloadAndSilentUpdateKeepsThePanelState) {
    const std::string library = "lib v2";
    std::string zip = folder.Path() + "/v2.zip";
    ASSERT_TRUE(testing::MakeZip(zip, {{"upd.so", library}}));
    const std::string archive = ReadAll(zip);
    site.Add("/m2.zip", "application/zip", archive);
    Start({App(1, 3, 3, "slow", "", "aa"), App(2, 3, 6, "upd", "", "old")});
    mgr->DownloadModule(1);
    // Nothing is pumped before or after this call, so both the new status and the event must come
    // from within it.
    mgr->CancelDownload(1);
    EXPECT_EQ(mgr->GetStatus(1), APP_STATUS_NOTINSTALLED);
    EXPECT_TRUE(Has(events, {APM_EV_NOT_INSTALLED, 1}));

    tagAPP_INFO reply1 = App(1, 3, 0, "slow", "", "aa"), reply2 = App(2, 3, 0, "upd", "", Md5(archive));
    // Application 1 keeps its MD5, while 2 gets a new one in place of "old", and the merge has to
    // start that download by itself. The status 0 in the reply must not take application 2 off the
    // panel.
    mgr->Merge({reply1, reply2});
    runtime.PumpUntil([&] { return Has(events, {APM_EV_INSTALLED, 2}); }, 15000);
    EXPECT_EQ(mgr->GetStatus(2), APP_STATUS_ONPANEL);
    EXPECT_FALSE(Has(events, {APM_EV_PANEL_REMOVED, 2}));
    EXPECT_EQ(ReadAll(folder.Path() + "/upd.so"), library);
    // The loaded records belong to the test, which deletes them below. Index 1 is application 2,
    // since the rows come by sortid.
    std::vector<tagAPP_INFO*> stored;
    mgr->Db().LoadApps(stored);
    EXPECT_EQ(std::string(stored[1]->module_md5), Md5(archive));
    for (auto* a : stored) delete a;
}

}  // namespace
}  // namespace promodesk
