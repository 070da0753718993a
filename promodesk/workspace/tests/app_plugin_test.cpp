// Host plug-in applications through keelson with its probe plug-in: creation and "showplugin",
// "promsgapmcall", the notifications that become event 17, release at teardown.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_modules.h"
#include "promodesk/workspace/app_mgr.h"

namespace promodesk {
namespace {

// Seeds an application database, lets TAppMgr launch the probe plug-in from it, and checks both
// directions of traffic. Host calls show up in the probe's own journal, read out of the loaded
// module; "notify" calls made on the plug-in come back through Listen into Heard. The manager
// lives in an inner scope, so the count of live plug-in objects is taken after its destruction.
struct Heard {
    std::vector<std::pair<int, int>> events;
    std::vector<int> messages;  // read from the event 17 record during the call
};

int Listen(int event, int value, void* data, void* user) {
    auto* h = static_cast<Heard*>(user);
    h->events.emplace_back(event, value);
    if (event == APM_EV_APP_MESSAGE && data) h->messages.push_back(static_cast<tagAPP_MSG*>(data)->message);
    return 0;
}

std::string Journal() {
    // RTLD_NOLOAD yields a handle just when the probe is already mapped, so reading the journal
    // cannot load it by accident. Success still adds a reference, which dlclose gives back.
    void* m = dlopen(platform::testing::TestModuleFile("keelson_probe").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!m) return "<no probe>";
    auto journal = reinterpret_cast<const char* (*)(int)>(dlsym(m, "ProbeJournal"));
    // Copied into a string before dlclose, since the returned pointer may belong to the module.
    std::string out = journal ? journal(1) : "<no journal>";
    dlclose(m);
    return out;
}

TEST(AppPluginTest, LaunchCallAndNotificationsOfAHostPlugin) {
    platform::testing::ScopedProgramFolder program;
    ASSERT_EQ(platform::testing::LinkModules(program.Path(), {}, {"keelson_probe"}), "");
    platform::testing::ScopedTempFolder folder;
    {
        TAppDB db(folder.Path());
        db.Open();
        tagAPP_INFO a;
        a.id = 7;
        a.app_type = APP_TYPE_PLUGIN;
        a.app_status = APP_STATUS_ONPANEL;
        a.isdefault = 1;
        std::snprintf(a.modulename, sizeof(a.modulename), "keelson_probe");
        std::snprintf(a.classname, sizeof(a.classname), "TProbe");
        tagAPP_INFO never = a;
        never.id = 8;  // on the panel, never launched: no plug-in to call
        db.InsertApps({&a, &never});
    }
    Heard heard;
    {
        TAppMgr mgr(folder.Path());
        mgr.Load();
        mgr.SetCallback(&Listen, &heard);
        Journal();
        mgr.Launch(7);
        mgr.Launch(7);
        mgr.CallApps("refresh");
        const std::string journal = Journal();
        EXPECT_NE(journal.find(":showplugin\n"), std::string::npos) << journal;
        // The second search starts one character past the first hit, so it needs two entries, one
        // for each Launch(7).
        EXPECT_NE(journal.find(":showplugin\n", journal.find(":showplugin\n") + 1), std::string::npos) << journal;
        EXPECT_NE(journal.find(":promsgapmcall\n"), std::string::npos) << journal;

        std::vector<tagAPP_INFO*> apps;
        mgr.GetApps(apps);
        // The indexes rely on GetApps returning 7 before 8.
        ASSERT_NE(apps[0]->plugin, nullptr);
        EXPECT_EQ(apps[1]->plugin, nullptr);
        FrmCallPlugin(apps[0]->plugin, "notify", "394242");
        FrmCallPlugin(apps[0]->plugin, "notify", "12345");
        // Comparing the whole vector also proves that "12345" did not become event 17.
        EXPECT_EQ(heard.messages, std::vector<int>{394242});
    }
    void* m = dlopen(platform::testing::TestModuleFile("keelson_probe").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (m) {  // an unloaded module held no plug-in either
        auto live = reinterpret_cast<int (*)()>(dlsym(m, "ProbeLiveObjects"));
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live(), 0) << "released at teardown";
        dlclose(m);
    }
}

}  // namespace
}  // namespace promodesk
