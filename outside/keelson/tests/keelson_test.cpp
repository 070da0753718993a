#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "corekit/runtime.h"
#include "interfaces/keelson/keelson.h"
#include "outside/keelson/tests/plugins/probe.h"
#include "platform/base/modules.h"
#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_modules.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace {

struct Heard {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    _HPLUGIN* from;
    std::string text;  // lParam read as text for probe::kEcho
};

// The user data of the test's callbacks.
struct Listener {
    std::vector<Heard> heard;
    _HPLUGIN* releaseOn = nullptr;   // FrmReleasePlugin(this handle) from inside the callback
    PLUGINCALLBACK unadvise = nullptr;  // FrmUnadviseCallback(from, this) from inside the callback
};

int __stdcall Record(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user) {
    auto* l = static_cast<Listener*>(user);
    std::string text = msg == probe::kEcho ? reinterpret_cast<const char*>(lParam) : "";
    l->heard.push_back({msg, wParam, lParam, h, text});
    if (l->unadvise) FrmUnadviseCallback(h, l->unadvise);
    if (l->releaseOn) FrmReleasePlugin(l->releaseOn);
    return 0;
}

int __stdcall RecordToo(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN* h, void* user) {
    return Record(msg, wParam, lParam, h, user);
}

// The program folder of the whole run with the test modules in it: modules stay loaded from one
// test to the next, and their paths with them.
const platform::testing::ScopedTempFolder& ModuleFolder() {
    static const platform::testing::ScopedTempFolder folder;
    static const std::string linked =
        platform::testing::LinkModules(folder.Path(), {}, {"keelson_probe", "keelson_broken", "keelson_app_probe"});
    EXPECT_EQ(linked, "");
    return folder;
}

class KeelsonTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetProgramFolderOverride(ModuleFolder().Path()); }
    void TearDown() override { platform::SetProgramFolderOverride(""); }

    static int LiveProbes() {
        HMODULE m = GetModuleHandleA("keelson_probe");
        if (!m) return 0;
        auto live = reinterpret_cast<probe::PFN_LiveObjects>(GetProcAddress(m, "ProbeLiveObjects"));
        return live ? live() : -1;
    }
    // What the probes heard since the last call.
    static std::string ProbeJournal() {
        HMODULE m = GetModuleHandleA("keelson_probe");
        auto journal = m ? reinterpret_cast<probe::PFN_Journal>(GetProcAddress(m, "ProbeJournal")) : nullptr;
        return journal ? journal(1) : "<no probe>";
    }
    static std::string Get(_HPLUGIN* h, const char* name) {
        char buffer[256] = "";
        return FrmGet(h, name, buffer, sizeof(buffer)) ? buffer : "<absent>";
    }
};

TEST_F(KeelsonTest, CreatesWithParameterAndInstanceName) {
    _HPLUGIN* h = FrmCreatePlugin("keelson_probe", "TProbe", "sid-42", nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(h->pPlugin, nullptr);
    EXPECT_EQ(h->hWnd, nullptr);
    EXPECT_STREQ(FrmInstanceName(h), "TProbe");
    EXPECT_EQ(Get(h, "createname"), "sid-42");  // the parameter reaches PlgCreate's text
    EXPECT_EQ(LiveProbes(), 1);
    EXPECT_EQ(FrmReleasePlugin(h), 1);
    EXPECT_EQ(LiveProbes(), 0);

    _HPLUGIN* noParam = FrmCreatePlugin("keelson_probe.DLL", "TProbe", nullptr, nullptr);
    ASSERT_NE(noParam, nullptr);
    EXPECT_EQ(Get(noParam, "createname"), "(null)");
    FrmReleasePlugin(noParam);
}

TEST_F(KeelsonTest, RefusesWhatCannotBeCreated) {
    // The probe itself, named through the folder above the program folder.
    const std::string roundabout =
        "../" + std::filesystem::path(ModuleFolder().Path()).filename().string() + "/keelson_probe";
    struct Case {
        const char* module;
        const char* param;
    } cases[] = {
        {"keelson_absent", nullptr},         // no such module
        {"keelson_broken", nullptr},         // exports missing
        {"keelson_probe", "refuse"},         // PlgCreate leaves no object
        {roundabout.c_str(), nullptr},       // leaves the program folder
        {"/lib/x86_64-linux-gnu/libc.so.6", nullptr},
        {"libc.so.6", nullptr},              // not in the program folder
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module ? c.module : "(null)");
        EXPECT_EQ(FrmCreatePlugin(c.module, "TProbe", c.param, nullptr), nullptr);
    }
    EXPECT_EQ(LiveProbes(), 0);
    // A module that hosted nothing is not kept loaded.
    EXPECT_EQ(GetModuleHandleA("keelson_broken"), nullptr);
}

TEST_F(KeelsonTest, PropertiesGoToThePluginsTable) {
    _HPLUGIN* h = FrmCreatePlugin("keelson_probe", "TProbe", "", nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FrmSet(h, "theme", "默认"), 1);
    EXPECT_EQ(Get(h, "theme"), "默认");
    EXPECT_EQ(FrmSetInt(h, "userid", 10086), 0);  // the plug-in's OnPropertyChangeInt answers
    EXPECT_EQ(FrmSetInt(h, "plgcls", 3), -1);
    int value = 0;
    EXPECT_EQ(FrmGetInt(h, "userid", &value), 1);
    EXPECT_EQ(value, 10086);
    EXPECT_EQ(FrmGetInt(h, "missing", &value), 0);
    char tiny[3];
    EXPECT_EQ(FrmGet(h, "theme", tiny, sizeof(tiny)), 0);  // does not fit
    FrmReleasePlugin(h);
}

TEST_F(KeelsonTest, CommandsAndNotificationsReachEveryCallbackOnce) {
    _HPLUGIN* h = FrmCreatePlugin("keelson_probe", "TProbe", nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    Listener first, second;
    EXPECT_EQ(FrmAdviseCallback(h, Record, &first), 1);
    EXPECT_EQ(FrmAdviseCallback(h, Record, &first), 1);  // again: still one registration
    EXPECT_EQ(FrmAdviseCallback(h, RecordToo, &second), 1);

    EXPECT_EQ(FrmCallPlugin(h, "echo", "你好"), 1);
    ASSERT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(first.heard[0].msg, probe::kEcho);
    EXPECT_EQ(first.heard[0].text, "你好");
    EXPECT_EQ(first.heard[0].from, h);
    EXPECT_EQ(second.heard.size(), 1u);

    // Values carried in the argument keep all 64 bits.
    const auto wide = static_cast<uintptr_t>(0x1234567890ABCDEFull);
    FrmCallPlugin(h, "value", reinterpret_cast<const char*>(wide));
    ASSERT_EQ(first.heard.size(), 2u);
    EXPECT_EQ(first.heard[1].wParam, wide);

    EXPECT_EQ(FrmUnadviseCallback(h, Record), 1);
    EXPECT_EQ(FrmUnadviseCallback(h, Record), 0);
    FrmCallPlugin(h, "notify", "5000");
    EXPECT_EQ(first.heard.size(), 2u);
    ASSERT_EQ(second.heard.size(), 3u);
    EXPECT_EQ(second.heard[2].msg, 5000u);
    EXPECT_EQ(second.heard[2].wParam, 7u);
    EXPECT_EQ(second.heard[2].lParam, 8);
    FrmReleasePlugin(h);
}

TEST_F(KeelsonTest, CallbacksMayUnadviseOrReleaseDuringTheCall) {
    _HPLUGIN* h = FrmCreatePlugin("keelson_probe", "TProbe", nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    Listener first, second;
    first.unadvise = RecordToo;  // drops the second before its turn
    FrmAdviseCallback(h, Record, &first);
    FrmAdviseCallback(h, RecordToo, &second);
    FrmCallPlugin(h, "notify", "1");
    EXPECT_EQ(first.heard.size(), 1u);
    EXPECT_EQ(second.heard.size(), 0u);

    // Released from inside its own notification: the plug-in finishes its command (it touches
    // itself afterwards), then goes; nothing reaches it or its callbacks after that.
    first.unadvise = nullptr;
    first.releaseOn = h;
    FrmAdviseCallback(h, RecordToo, &second);
    EXPECT_EQ(FrmCallPlugin(h, "notify", "2"), 1);
    EXPECT_EQ(second.heard.size(), 0u);
    EXPECT_EQ(LiveProbes(), 0);
    EXPECT_EQ(FrmCallPlugin(h, "notify", "3"), 0);
    EXPECT_EQ(FrmReleasePlugin(h), 0);
    EXPECT_EQ(first.heard.size(), 2u);
}

TEST_F(KeelsonTest, ReleaseInsideANotificationOfThePluginsOwnEventWaitsForTheLoop) {
    _HPLUGIN* h = FrmCreatePlugin("keelson_probe", "TProbe", nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    Listener host;
    host.releaseOn = h;
    FrmAdviseCallback(h, Record, &host);
    // A plug-in's timer or window handler posting up: no Frm* call is on the stack, and the
    // plug-in's code resumes after TPostMessage returns, so the object must still be there.
    TPlugin* plugin = h->pPlugin;
    EXPECT_EQ(plugin->TPostMessage(5001, 1, 2), 1);
    EXPECT_EQ(LiveProbes(), 1);
    EXPECT_EQ(plugin->PluginHandle(), h);
    EXPECT_EQ(FrmCallPlugin(h, "notify", "5002"), 0);  // released: nothing reaches it
    EXPECT_EQ(host.heard.size(), 1u);
    EXPECT_TRUE(platform::ui::PumpUntil([] { return LiveProbes() == 0; }));
}

TEST_F(KeelsonTest, PluginHearsFromTheChildItCreated) {
    _HPLUGIN* parent = FrmCreatePlugin("keelson_probe", "TProbe", nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    Listener host;
    FrmAdviseCallback(parent, Record, &host);
    FrmCallPlugin(parent, "spawn", "child");
    EXPECT_EQ(LiveProbes(), 2);
    FrmCallPlugin(parent, "tochild", "777");
    ASSERT_EQ(host.heard.size(), 1u);
    EXPECT_EQ(host.heard[0].msg, probe::kRelayed);
    EXPECT_EQ(host.heard[0].wParam, 777u);
    EXPECT_EQ(host.heard[0].from, parent);
    FrmReleasePlugin(parent);  // the parent's teardown releases its child
    EXPECT_EQ(LiveProbes(), 0);
}

TEST_F(KeelsonTest, NullHandlesDoNothing) {
    char buffer[8];
    int value = 0;
    EXPECT_EQ(FrmCallPlugin(nullptr, "onsize", "1;2"), 0);
    EXPECT_EQ(FrmPluginMessage(nullptr, 1, 2, 3), 0);
    EXPECT_EQ(FrmSet(nullptr, "theme", "x"), 0);
    EXPECT_EQ(FrmSetInt(nullptr, "userid", 1), 0);
    EXPECT_EQ(FrmGet(nullptr, "theme", buffer, sizeof(buffer)), 0);
    EXPECT_EQ(FrmGetInt(nullptr, "userid", &value), 0);
    EXPECT_EQ(FrmAdviseCallback(nullptr, Record, nullptr), 0);
    EXPECT_EQ(FrmUnadviseCallback(nullptr, Record), 0);
    EXPECT_EQ(FrmReleasePlugin(nullptr), 0);
    EXPECT_STREQ(FrmInstanceName(nullptr), "");

    // A handle keelson did not make, and a plug-in object not made by keelson.
    _HPLUGIN foreign;
    EXPECT_EQ(FrmCallPlugin(&foreign, "echo", "x"), 0);
    EXPECT_EQ(FrmReleasePlugin(&foreign), 0);
    TPlugin loose(&foreign, nullptr, nullptr);
    EXPECT_EQ(loose.TPostMessage(1, 2, 3), 0);
    EXPECT_STREQ(loose.PluginName(), "");
}

TEST_F(KeelsonTest, BroadcastReachesEveryLivePluginOnceCreatorsFirst) {
    struct Case {
        const char* unknown;  // what the creator does with a command it does not know
        const char* heard;
        int count;
    } cases[] = {
        // The child a plug-in created hears the host-wide command as well as the host's own.
        {"", "parent:offline\nchild:offline\nloner:offline\n", 3},
        // Its creator passes the command on: the child still hears it once.
        {"relay", "parent:offline\nchild:offline\nloner:offline\n", 3},
        // Its creator releases it on hearing the command: nothing reaches it afterwards.
        {"release", "parent:offline\nloner:offline\n", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unknown);
        _HPLUGIN* parent = FrmCreatePlugin("keelson_probe", "TProbe", "parent", nullptr);
        ASSERT_NE(parent, nullptr);
        FrmSet(parent, "unknown", c.unknown);
        FrmCallPlugin(parent, "spawn", "child");
        _HPLUGIN* loner = FrmCreatePlugin("keelson_probe", "TProbe", "loner", nullptr);
        _HPLUGIN* gone = FrmCreatePlugin("keelson_probe", "TProbe", "gone", nullptr);
        FrmReleasePlugin(gone);
        ASSERT_EQ(LiveProbes(), 3);
        ProbeJournal();

        EXPECT_EQ(FrmBroadcast("offline", ""), c.count);
        EXPECT_EQ(ProbeJournal(), c.heard);
        FrmReleasePlugin(loner);
        FrmReleasePlugin(parent);
        EXPECT_EQ(LiveProbes(), 0);
    }
    EXPECT_EQ(FrmBroadcast(nullptr, ""), 0);
    EXPECT_EQ(FrmBroadcast("offline", ""), 0);  // nobody left
}

// What corekit's runtime and veneer's drawing have been started for, as counts.
std::pair<int, int> LibraryStarts() {
    const int runtime = Initialize(0);
    Uninitialize();
    return {runtime - 1, veneer::GdiplusStartCount()};
}

TEST_F(KeelsonTest, AModulesApplicationObjectsStartWhenItLoadsAndStopWhenItUnloads) {
    const auto before = LibraryStarts();
    const auto started = std::pair(before.first + 1, before.second + 1);
    auto journal = [] {
        HMODULE m = GetModuleHandleA("keelson_app_probe");
        auto read = m ? reinterpret_cast<const char* (*)()>(GetProcAddress(m, "AppProbeJournal")) : nullptr;
        return std::string(read ? read() : "<unloaded>");
    };

    // A create that fails unloads the module at once: its start is undone with it.
    EXPECT_EQ(FrmCreatePlugin("keelson_app_probe", "TAppProbe", "refuse", nullptr), nullptr);
    EXPECT_EQ(journal(), "<unloaded>");
    EXPECT_EQ(LibraryStarts(), before);

    // Started before the first object is made, once for the module however often it is used,
    // also when it is known under a second name.
    _HPLUGIN* a = FrmCreatePlugin("keelson_app_probe", "TAppProbe", "a", nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(journal(), "InitInstance\nPlgCreate\n");
    EXPECT_EQ(LibraryStarts(), started);
    _HPLUGIN* b = FrmCreatePlugin("KEELSON_APP_PROBE.dll", "TAppProbe", "b", nullptr);
    _HPLUGIN* twin = FrmCreatePlugin("keelson_app_twin", "TAppProbe", "c", nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(twin, nullptr);
    EXPECT_EQ(journal(), "InitInstance\nPlgCreate\nPlgCreate\nPlgCreate\n");
    EXPECT_EQ(LibraryStarts(), started);

    // Released, the module stays loaded and started; unloading it keeps the start while the
    // other name still hosts an instance.
    FrmReleasePlugin(a);
    FrmReleasePlugin(b);
    EXPECT_EQ(LibraryStarts(), started);
    EXPECT_GE(FrmUnloadModules(), 1);
    EXPECT_EQ(LibraryStarts(), started);
    EXPECT_EQ(journal(), "InitInstance\nPlgCreate\nPlgCreate\nPlgCreate\nPlgDestroy\nPlgDestroy\n");

    // The last one goes: ExitInstance undoes the start, then the module is unloaded.
    FrmReleasePlugin(twin);
    EXPECT_GE(FrmUnloadModules(), 1);
    EXPECT_EQ(journal(), "<unloaded>");
    EXPECT_EQ(LibraryStarts(), before);

    // Loaded again, it starts again.
    _HPLUGIN* again = FrmCreatePlugin("keelson_app_probe", "TAppProbe", "again", nullptr);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(journal(), "InitInstance\nPlgCreate\n");
    EXPECT_EQ(LibraryStarts(), started);
    FrmReleasePlugin(again);
    FrmUnloadModules();
    EXPECT_EQ(LibraryStarts(), before);
}

}  // namespace
