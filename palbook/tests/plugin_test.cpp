/*
 * Tests the plugin at two levels. PalbookPluginTest builds a RecordingPlugin directly and passes
 * commands to PluginOnCallPlugin, then compares what reached the panel, the window's queue and the
 * host. PalbookModuleTest loads the built module by name and goes through the Frm functions and
 * the exported entry points, as a host does. Commands carry their arguments in one text slot,
 * which sometimes holds an integer instead of a pointer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "corekit/runtime.h"
#include "palbook/plugin.h"
#include "palbook/tests/client_fixture.h"
#include "palbook/tests/recording.h"
#include "platform/base/modules.h"
#include "platform/base/paths.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"

namespace palbook {
namespace {

class PalbookPluginTest : public ::testing::Test {
protected:
    // The runtime comes up before the drawing layer, and both before a window can be made from the
    // registered template; TearDown undoes this in reverse.
    void SetUp() override {
        ::Initialize(0);
        VnrInitialize(0);
        TDlgZOVA::RegisterTemplate(nullptr);
    }
    void TearDown() override {
        // The plugin goes while the drawing layer is still up, and the pump then handles what its
        // destruction left in the queue.
        plugin.reset();
        platform::ui::PumpPending();
        VnrUninitialize();
        ::Uninitialize();
    }
    void Make(bool withWindow) {
        plugin = std::make_unique<RecordingPlugin>(&handle, &calls, withWindow);
        // Construction itself calls the panel, so the log is emptied and holds only what the test
        // causes.
        calls.clear();
    }
    // Puts a number in the pointer-sized text slot. The result must not be read as a string.
    static const char* Int(std::intptr_t value) { return reinterpret_cast<const char*>(value); }

    platform::testing::HeadlessDisplay display;
    // The plugin is given the addresses of handle and calls, so both are declared before it and
    // outlive it.
    _HPLUGIN handle;
    std::vector<std::string> calls;
    std::unique_ptr<RecordingPlugin> plugin;
};

TEST_F(PalbookPluginTest, ConstructionMakesTheWindowAndPlacesThePanelInIt) {
    // A log of its own, because Make would clear the construction calls this test is about.
    std::vector<std::string> made;
    auto p = std::make_unique<RecordingPlugin>(&handle, &made, true);
    ASSERT_NE(handle.hWnd, nullptr);
    EXPECT_EQ(handle.hWnd, p->MainWindow().GetSafeHwnd());
    EXPECT_TRUE(IsWindowVisible(handle.hWnd));
    CRect rc;
    GetWindowRect(handle.hWnd, &rc);
    EXPECT_EQ(rc.Width(), kZovaWidth);
    EXPECT_EQ(rc.Height(), kZovaHeight);
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0], "CreatePanel 0,50,230,430 2");
    // Only the picture's name is looked for, as the rest of the line is not fixed here.
    EXPECT_NE(made[1].find("bg_mask_80.png"), std::string::npos);
    // The panel is first created at a provisional place and gets its final one from the window's
    // layout.
    EXPECT_EQ(made[2], "SetPanelPos 1,111,298,379");
    EXPECT_EQ(p->MainWindow().Panel(), p->Panel());
}

// The host's commands, with text values and integers in the text slot.
TEST_F(PalbookPluginTest, CommandsReachThePanelAndTheList) {
    struct Case {
        const char* cmd;
        const char* arg;
        std::vector<std::string> calls;
    };
    // The rows also fix the edge cases: missing numbers count as 0, showpanel shows for 5 and
    // hides for 0 and 7, and command names are case-sensitive. An icon path is cut at the first
    // semicolon, so "/faces/a;b.png;77" gives "/faces/a" and the id text "b.png", which reads as
    // 0.
    const std::vector<Case> cases = {
        {"setpanelpos", "5,6,70,80", {"SetPanelPos 5,6,70,80"}},
        {"setpanelpos", "5,6", {"SetPanelPos 5,6,0,0"}},
        {"showpanel", Int(5), {"ShowPanel"}},
        {"showpanel", Int(0), {"HidePanel"}},
        {"showpanel", Int(7), {"HidePanel"}},
        {"repaint", nullptr, {"RepaintPanel"}},
        {"addfriend", "10002", {"list 11025 10002 0"}},
        {"delfriend", "10002", {"list 11026 10002 0"}},
        {"friendcome", "10003", {"list 11027 10003 0"}},
        {"friendgo", "10003", {"list 11028 10003 0"}},
        {"setfriendstatus", "10002;2", {"list 11029 10002 2"}},
        {"setfriendstatus", "10002", {"list 11029 10002 0"}},
        {"setfriendstatus", "", {"list 11029 0 0"}},
        {"setfriendicon", "/faces/a.png;77", {"SetFriendIcon 77 /faces/a.png"}},
        {"setfriendicon", "/faces/a;b.png;77", {"SetFriendIcon 0 /faces/a"}},
        {"offline", nullptr, {"list 11031 0 0"}},
        {"updatefriendinfo", "10004", {"list 11032 10004 0"}},
        {"updategroup", nullptr, {"UpdateGroups"}},
        {"updatefriendlist", nullptr, {"list 11034 0 0"}},
        {"searchvocation", "305", {"list 11035 305 0"}},
        {"getfrdstatus", "10002", {"GetFriendStatus 10002"}},
        {"onfriendnamechange", "10002;老王", {"OnFriendNameChange 10002;老王"}},
        {"nosuchcommand", "1", {}},
        {"SetPanelPos", "1,2,3,4", {}},
    };
    Make(true);
    for (const Case& c : cases) {
        // Small values are numbers in the text slot; printing one as a string would read from an
        // address such as 5. They are shown as "#".
        SCOPED_TRACE(std::string(c.cmd) + " " + (c.arg && reinterpret_cast<std::intptr_t>(c.arg) > 100 ? c.arg : "#"));
        calls.clear();
        EXPECT_EQ(FrmCallPlugin(nullptr, c.cmd, c.arg), 0);  // a null handle never reaches it
        // The plugin answers 1 even for a command it does not know; only the empty call list tells
        // the difference.
        EXPECT_EQ(plugin->PluginOnCallPlugin(c.cmd, c.arg, &handle), 1);
        EXPECT_EQ(calls, c.calls);
    }
    EXPECT_TRUE(plugin->toHost.empty());
    EXPECT_TRUE(plugin->toWindow.empty());
}

TEST_F(PalbookPluginTest, ResizeKeepsTheCornerAndGetPanelRectAnswersDuringTheCall) {
    Make(true);
    plugin->PluginOnCallPlugin("setpanelpos", "1,111,298,379", &handle);
    // The two numbers are changes in size: 298 - 10 = 288 wide and 379 + 20 = 399 high, with the
    // corner left at 1,111.
    plugin->PluginOnCallPlugin("resize", "-10,20", &handle);
    EXPECT_EQ(calls.back(), "SetPanelPos 1,111,288,399");
    plugin->PluginOnCallPlugin("getpanelrect", nullptr, &handle);
    ASSERT_EQ(plugin->toHost.size(), 1u);
    EXPECT_EQ(plugin->toHost[0].message, TMSG_FRD_GETPANELRECT);
    EXPECT_EQ(plugin->toHost[0].lParam, 0);
    // The host gets edges, not a size: 1 + 288 = 289 and 111 + 399 = 510. The rectangle is the one
    // seen while the host was being called.
    EXPECT_EQ(RecordingPanel::Rect(plugin->rectDuringCall), "1,111,289,510");
}

TEST_F(PalbookPluginTest, ApmCallPostsOnlyForItsTwoCodesWithThreeFields) {
    struct Case {
        const char* text;
        std::vector<Sent> posted;
    };
    // The first field selects the message, the second and third become WPARAM and LPARAM. With a
    // field missing or another code nothing is posted.
    const std::vector<Case> cases = {
        {"328721;3;4", {{WM_ZOVA_APMCALL_SHOW, 3, 4}}},
        {"328722;5;6", {{WM_ZOVA_APMCALL_HIDE, 5, 6}}},
        {"328721;3", {}},
        {"328721", {}},
        {"123;3;4", {}},
        {"", {}},
    };
    Make(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        plugin->toWindow.clear();
        plugin->PluginOnCallPlugin("promsgapmcall", c.text, &handle);
        EXPECT_EQ(plugin->toWindow, c.posted);
    }
}

TEST_F(PalbookPluginTest, WithoutAWindowTheWindowCommandsDoNothing) {
    Make(false);
    EXPECT_EQ(handle.hWnd, nullptr);
    // Having no window is not an error: the commands are still answered with 1.
    EXPECT_EQ(plugin->PluginOnCallPlugin("showplugin", nullptr, &handle), 1);
    EXPECT_EQ(plugin->PluginOnCallPlugin("promsgapmcall", "328721;3;4", &handle), 1);
    EXPECT_TRUE(plugin->toWindow.empty());
}

TEST_F(PalbookPluginTest, AfterDestroyFrdPnlTheListHearsNothing) {
    Make(true);
    plugin->PluginOnCallPlugin("destroyfrdpnl", nullptr, &handle);
    EXPECT_EQ(calls, std::vector<std::string>{"DestroyPanel"});
    calls.clear();
    // The command is still accepted, but the dropped panel's list must not be called.
    EXPECT_EQ(plugin->PluginOnCallPlugin("addfriend", "10002", &handle), 1);
    EXPECT_TRUE(calls.empty());
    // Nor does the host hear the dropped panel's notifications.
    plugin->Panel()->PostMsg(TMSG_FRD_DBLCLK, 10002, 0);
    platform::ui::PumpPending();
    EXPECT_TRUE(plugin->toHost.empty());
}

TEST_F(PalbookPluginTest, TheForwarderHandsUpOnlyItsTenNotifications) {
    Make(true);
    // Ten codes are passed on and the others are dropped, whether the panel or the main window
    // posts them. The two sources use different parameters, 10002,7 and 10003,8, so the host's
    // list shows where a message came from.
    const std::vector<UINT> forwarded = {5124, 5125, 5127, 5136, 328724, 336901, 394242, 394243, 590853, 590854};
    const std::vector<UINT> dropped = {5129, 5128, 328707, 332809, 394244, 525314, 2026};
    for (UINT m : forwarded) plugin->Panel()->PostMsg(m, 10002, 7);
    for (UINT m : dropped) plugin->Panel()->PostMsg(m, 10002, 7);
    for (UINT m : forwarded) plugin->MainWindow().PostMsg(m, 10003, 8);
    for (UINT m : dropped) plugin->MainWindow().PostMsg(m, 10003, 8);
    // Waits for 2 x 10 = 20 messages; the extra pump after it lets a wrongly forwarded one arrive
    // and spoil the comparison.
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return plugin->toHost.size() >= 2 * forwarded.size(); }));
    platform::ui::PumpPending();
    std::vector<Sent> expected;
    for (UINT m : forwarded) expected.push_back({m, 10002, 7});
    for (UINT m : forwarded) expected.push_back({m, 10003, 8});
    // Equality also fixes the order: the panel's ten as posted, then the window's ten.
    EXPECT_EQ(plugin->toHost, expected);
}

// The module through keelson, as the main program loads it.
class PalbookModuleTest : public PalbookPluginTest {
protected:
    // The modules and the skin linked into a program folder of the test's own, so the login
    // database the children's status lands in is the test's.
    void SetUp() override {
        PalbookPluginTest::SetUp();
        namespace fs = std::filesystem;
        testing::LinkProductSkins(folder_.Path());
        // A link that cannot be made is not reported here; it shows when a test needs that module.
        std::error_code ignored;
        for (const char* module : {"palbook.so", "presence.so", "palaver.so"})
            fs::create_symlink(fs::path(PALBOOK_PROGRAM_DIR) / module, fs::path(folder_.Path()) / module, ignored);
        // Set after the links are in place, so that the folder is complete once it counts as the
        // program folder.
        platform::SetProgramFolderOverride(folder_.Path());
    }
    void TearDown() override {
        // As the main program's loop runs on after a release: the children's last notices
        // are delivered while their modules are loaded.
        platform::ui::PumpPending();
        // The modules go while the folder override still holds and before the base class shuts
        // down the drawing layer and the runtime they use.
        FrmUnloadModules();
        platform::SetProgramFolderOverride("");
        PalbookPluginTest::TearDown();
    }

    platform::testing::ScopedTempFolder folder_;
    struct Heard {
        UINT message;
        std::string rect;
    };
    // A static function, as the host interface takes a plain function pointer; the user pointer
    // brings the test's vector back in. The rectangle is turned into text at once, because the
    // WPARAM only points at it. A null WPARAM or another message leaves the text empty.
    static int __stdcall Record(UINT msg, WPARAM wParam, LPARAM, _HPLUGIN*, void* user) {
        auto* heard = static_cast<std::vector<Heard>*>(user);
        heard->push_back({msg, msg == TMSG_FRD_GETPANELRECT && wParam
                                   ? RecordingPanel::Rect(*reinterpret_cast<const RECT*>(wParam))
                                   : std::string()});
        return 0;
    }
};

TEST_F(PalbookModuleTest, TheHostGetsTheWindowAndThePanelRect) {
    _HPLUGIN* h = FrmCreatePlugin("palbook", "TPalbookPlugin", nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h->hWnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(h->hWnd));
    std::vector<Heard> heard;
    // Advised after creation, so the vector holds only what the commands below cause.
    ASSERT_EQ(FrmAdviseCallback(h, &Record, &heard), 1);
    EXPECT_EQ(FrmCallPlugin(h, "resize", "-10,20"), 1);
    EXPECT_EQ(FrmCallPlugin(h, "getpanelrect", nullptr), 1);
    // resize changes the panel without telling the host; the single entry is the answer to
    // getpanelrect.
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].message, TMSG_FRD_GETPANELRECT);
    EXPECT_EQ(heard[0].rect, "1,111,289,510");
    EXPECT_EQ(FrmCallPlugin(h, "showpanel", reinterpret_cast<const char*>(std::intptr_t{5})), 1);
    EXPECT_EQ(FrmCallPlugin(h, "addfriend", "10002"), 1);  // the inert panel has no list
    // Kept aside because h may not be used after its release, while the check needs the window
    // handle.
    const HWND window = h->hWnd;
    FrmReleasePlugin(h);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(PalbookModuleTest, ExportsNeverCallThroughANullObject) {
    HMODULE module = LoadLibraryA("palbook");
    ASSERT_NE(module, nullptr);
    auto call = reinterpret_cast<PFN_PlgOnCallPlugin>(GetProcAddress(module, "PlgOnCallPlugin"));
    auto message = reinterpret_cast<PFN_PlgOnMessage>(GetProcAddress(module, "PlgOnMessage"));
    auto destroy = reinterpret_cast<PFN_PlgDestroy>(GetProcAddress(module, "PlgDestroy"));
    auto getInt = reinterpret_cast<PFN_PlgGetInt>(GetProcAddress(module, "PlgGetInt"));
    ASSERT_TRUE(call && message && destroy && getInt);
    // A handle with no plugin object behind it: the call, message and integer exports must answer
    // 0, while destroying it counts as done and gives 1.
    _HPLUGIN empty;  // as a failed PlgCreate leaves it
    int value = 0;
    EXPECT_EQ(call(&empty, "showplugin", nullptr), 0);
    EXPECT_EQ(message(&empty, 1025, 0, 0), 0);
    EXPECT_EQ(getInt(&empty, "x", &value), 0);
    EXPECT_EQ(destroy(&empty), 1);
    // Comes last, since the four function pointers lead into the module.
    FreeLibrary(module);
}

}  // namespace
}  // namespace palbook
