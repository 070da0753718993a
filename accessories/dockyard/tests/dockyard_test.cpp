// dockyard through keelson, as the main program drives it: a recording creator, a veneer dialog
// as the parent, the lists written into a temporary program folder, and a probe plug-in as
// the tabs' child.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "accessories/dockyard/dockyard_plugin.h"
#include "interfaces/keelson/keelson.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_modules.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/shellapi.h"
#include "veneer/testing/tdialog_fixture.h"

namespace {

namespace fs = std::filesystem;

// What one row of a list file holds, in the order the tests' braces fill it. The default module is
// the probe, so a type-0 row opens it unless a test names another. withModule false leaves the
// element out altogether, which is not the same file as an empty module name.
struct Row {
    int id;
    int type;
    int priority;
    std::string title;
    std::string parameter;
    std::string module = "dockyard_probe";
    bool withModule = true;
};

// Builds what LoadRows reads. Version 1, time 2 and logo.png are fixed, so the icon of row 11 is
// looked for in the folder 11_1_2 of its bar, where one test puts a picture. Titles and parameters
// go in unescaped: an ampersand or an opening angle bracket in them would make the file invalid
// XML.
std::string ListXml(const std::vector<Row>& rows) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<lmr>\n";
    for (const Row& r : rows) {
        xml += "<row><id>" + std::to_string(r.id) + "</id><title>" + r.title + "</title><describe>d" +
               std::to_string(r.id) + "</describe><priority>" + std::to_string(r.priority) +
               "</priority><name>n" + std::to_string(r.id) + "</name><type>" + std::to_string(r.type) +
               "</type><parameter>" + r.parameter + "</parameter>";
        if (r.withModule) xml += "<module_name>" + r.module + "</module_name>";
        xml += "<version>1</version><last_modify_time>2</last_modify_time><logo_url>http://x/logo.png</logo_url></row>\n";
    }
    return xml + "</lmr>\n";
}

struct Note {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// Runs the built dockyard.so against a temporary program folder. A test writes its lists, calls
// Start, clicks or sends commands, and then reads what came out in three places: notes for
// messages to the host, opened for browser launches, and ProbeJournal for what the child plug-in
// was told.
class DockyardTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_EQ(platform::testing::LinkModules(folder.Path(), {"dockyard.so"}, {"dockyard_probe"}), "");
        // The launch is caught here instead of starting a browser; its last argument, the address,
        // is what the tests compare.
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
    }
    void TearDown() override {
        // The plug-in goes before FrmUnloadModules, since its destructor is code in the module
        // being unloaded. The hook is cleared because its lambda holds this fixture.
        if (dockyard) FrmReleasePlugin(dockyard);
        dockyard = nullptr;
        Settle();
        platform::ui::testing::SetShellLaunchHook(nullptr);
        FrmUnloadModules();
    }

    // Has to run before Start, or be followed by an Init command, since the lists are read only
    // then. The stream is a temporary, closed at the end of the statement, so the file is complete
    // on return.
    void WriteList(const char* bar, const std::vector<Row>& rows) {
        fs::create_directories(fs::path(folder.Path()) / "plugin" / bar);
        std::ofstream(fs::path(folder.Path()) / "plugin" / bar / (std::string(bar) + ".xml")) << ListXml(rows);
    }

    static int __stdcall Record(UINT msg, WPARAM wParam, LPARAM lParam, _HPLUGIN*, void* user) {
        auto* self = static_cast<DockyardTest*>(user);
        // Queries are answered on the spot through the pointer and not noted, as the tests count
        // notes. 500 by 300 differs from the 200;120 that Start sends, so a child's first size can
        // be traced to this answer.
        if (msg == TMSG_HOST_QUERY) {
            const std::string what = reinterpret_cast<const char*>(wParam);
            *reinterpret_cast<int*>(lParam) = what == "get_plg_wid" ? 500 : 300;
            return 0;
        }
        self->notes.push_back({msg, wParam, lParam});
        return 0;
    }

    // Creates dockyard as the main program does: properties, the six commands, the view.
    void Start() {
        dialog = MakeDialog();
        dockyard = FrmCreatePlugin("dockyard", "TDockyardPlugin", nullptr, dialog->GetSafeHwnd());
        ASSERT_NE(dockyard, nullptr);
        FrmAdviseCallback(dockyard, &DockyardTest::Record, this);
        const struct {
            const char* prefix;
            CRect rect;
        } bars[] = {{"tabbar_rect_", CRect(0, 0, 60, 190)}, {"toolbar_rect_", CRect(70, 0, 290, 24)},
                    {"quickstartup_rect_", CRect(70, 160, 290, 184)}};
        for (const auto& bar : bars) {
            const std::string p = bar.prefix;
            FrmSetInt(dockyard, (p + "left").c_str(), bar.rect.left);
            FrmSetInt(dockyard, (p + "top").c_str(), bar.rect.top);
            FrmSetInt(dockyard, (p + "right").c_str(), bar.rect.right);
            FrmSetInt(dockyard, (p + "bottom").c_str(), bar.rect.bottom);
        }
        FrmSetInt(dockyard, "quickstartup_icon_wid", 24);
        FrmSet(dockyard, "sessionid", "S3");
        FrmSetInt(dockyard, "userid", 42);
        for (const char* cmd : {"CreateTabBar", "CreateToolBar", "CreateQuickStartupBar", "InitTabBar", "InitToolBar",
                                "InitQuickStartupBar"})
            FrmCallPlugin(dockyard, cmd, "");
        // There is no child yet, so only the position has a lasting effect: it stays in the
        // properties for children opened later, while the size is asked for anew.
        FrmCallPlugin(dockyard, "settabpos", "70;30");
        FrmCallPlugin(dockyard, "onsize", "200;120");
        Settle();
    }

    // A press and release over the point of the dialog, as the user clicks an item.
    void ClickAt(int x, int y) {
        platform::ui::headless::Click(dialog->GetSafeHwnd(), x, y);
        Settle();
    }
    // The n-th tab in the bar (0 first): cells of 60 x 45 from the bar's top.
    void ClickTab(int n) { ClickAt(30, 22 + 45 * n); }

    std::string ProbeJournal() {
        // RTLD_NOLOAD finds the probe only if it is loaded already, so an empty journal also
        // stands for a child that was never created. The text is copied before dlclose drops this
        // extra reference.
        void* lib = dlopen((fs::path(folder.Path()) / "dockyard_probe.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!lib) return "";
        auto journal = reinterpret_cast<const char* (*)()>(dlsym(lib, "DockyardProbeJournal"));
        std::string out = journal ? journal() : "";
        dlclose(lib);
        return out;
    }

    std::vector<Note> Notes(UINT msg) const {
        std::vector<Note> out;
        for (const Note& n : notes)
            if (n.msg == msg) out.push_back(n);
        return out;
    }

    // Declared before the dialog, so it is destroyed after it and the folder is still there while
    // the window closes.
    platform::testing::ScopedProgramFolder folder;
    std::unique_ptr<veneer::testing::HookDialog> dialog;
    _HPLUGIN* dockyard = nullptr;
    std::vector<Note> notes;
    std::vector<std::string> opened;
};

TEST(DockyardRules, NavigateAddress) {
    const struct {
        const char* parameter;
        const char* address;
    } cases[] = {
        {"http://h/p?q=1", "http://h/p?uid=42&sssid=S3"},
        {"http://h/p", "http://h/p?sign=S3"},
        {"http://h/p?a?b", "http://h/p?a?b?sign=S3"},
        {"", "?sign=S3"},
    };
    for (const auto& c : cases) EXPECT_EQ(DockyardNavigateAddress(c.parameter, 42, "S3"), c.address) << c.parameter;
}

// Some names hit a single rule: "x..y" has nothing but plain characters and falls to the
// double-dot test, "mod;rm" to the character test. "HTTP" lacks the full prefix.
TEST(DockyardRules, ModuleNamesAndAddresses) {
    for (const char* good : {"webpane", "dockyard_probe", "web-pane.dll"}) EXPECT_TRUE(DockyardPlainModuleName(good)) << good;
    for (const char* bad : {"", "../webpane", "/tmp/evil", "sub/mod", "a\\b", "..", "x..y", "mod;rm"})
        EXPECT_FALSE(DockyardPlainModuleName(bad)) << bad;
    for (const char* web : {"http://127.0.0.1/x", "https://h/"}) EXPECT_TRUE(DockyardWebAddress(web)) << web;
    for (const char* other : {"file:///etc/passwd", "/bin/sh", "javascript:x", "HTTP", ""})
        EXPECT_FALSE(DockyardWebAddress(other)) << other;
}

TEST_F(DockyardTest, FirstStartCreatesTheFoldersAndEmptyLists) {
    Start();
    for (const char* bar : {"tabbar", "toolbar", "quickstartupbar"}) {
        const fs::path list = fs::path(folder.Path()) / "plugin" / bar / (std::string(bar) + ".xml");
        ASSERT_TRUE(fs::exists(list)) << bar;
        std::ifstream in(list);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("<lmr"), std::string::npos) << text;
        EXPECT_EQ(text.find("<row"), std::string::npos) << text;
    }
}

// dockyard lifts the program folder's read-only flag while it lives (for its lists) and gives
// the folder the attributes it had when it goes.
TEST_F(DockyardTest, TheProgramFoldersAttributesAreGivenBack) {
    const std::string program = folder.Path();
    // Sets mode 0750 rather than a common default such as 0755 or 0700, so putting back a default
    // would not pass for giving back the old mode.
    fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    const DWORD before = GetFileAttributesA(program.c_str());
    const auto modeBefore = fs::status(program).permissions();
    Start();
    EXPECT_TRUE(fs::exists(fs::path(program) / "plugin" / "tabbar" / "tabbar.xml"));
    FrmReleasePlugin(dockyard);
    dockyard = nullptr;
    Settle();
    EXPECT_EQ(GetFileAttributesA(program.c_str()), before);
    EXPECT_EQ(fs::status(program).permissions(), modeBefore);
}

// ClickTab counts by priority, while dockyard walks its rows by id: 3, 5, 7, 9. The second row 5
// turns a web tab into a host tab, which is why 5 appears among the host requests below.
TEST_F(DockyardTest, TabsOpenTheHostsTabAChildOrTheBrowser) {
    // Priorities put the rows in the order 7 (host), 3 (child), 9 (web), 5 (host, replaced).
    WriteList("tabbar", {{5, 2, 1, "old", "http://replaced/"},
                         {3, 0, 2, "child", "http://127.0.0.1/page?x=1"},
                         {7, 1, 0, "host", ""},
                         {9, 2, 3, "web", "http://127.0.0.1/web"},
                         {5, 1, 4, "host2", ""}});
    Start();
    ClickTab(0);  // row 7, type 1
    auto requests = Notes(TMSG_HOST_REQUEST);
    ASSERT_EQ(requests.size(), 2u);
    // The row visited first (5) is left, then 7 is opened.
    EXPECT_EQ(requests[0].wParam, 2u);
    EXPECT_EQ(requests[0].lParam, 5);
    EXPECT_EQ(requests[1].wParam, 0u);
    EXPECT_EQ(requests[1].lParam, 7);

    notes.clear();
    ClickTab(1);  // row 3, the child
    requests = Notes(TMSG_HOST_REQUEST);
    ASSERT_EQ(requests.size(), 2u);  // both type-1 rows are left
    EXPECT_EQ(requests[0].lParam, 5);
    EXPECT_EQ(requests[1].lParam, 7);
    // The child is created with the parameter as written but navigates to the address with its
    // query replaced. Its position comes from Start's settabpos and its size from Record's answer.
    const std::string journal = ProbeJournal();
    EXPECT_NE(journal.find("create http://127.0.0.1/page?x=1"), std::string::npos) << journal;
    EXPECT_NE(journal.find("set plgid=3"), std::string::npos) << journal;
    EXPECT_NE(journal.find("onposition=70;30\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("onsize=500;300\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("set sessionid=S3"), std::string::npos) << journal;
    EXPECT_NE(journal.find("navigate=http://127.0.0.1/page?uid=42&sssid=S3\n"), std::string::npos) << journal;
    EXPECT_NE(journal.find("beginproc=\n"), std::string::npos) << journal;
    const HWND child = ::GetDlgItem(dialog->GetSafeHwnd(), 0x7E01);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(::IsWindowVisible(child));
    CRect placed;
    ::GetWindowRect(child, &placed);
    dialog->ScreenToClient(&placed);
    // The view's corner 70;30 plus the 500 by 300 from Record: 70 + 500 = 570 and 30 + 300 = 330.
    EXPECT_EQ(placed, CRect(70, 30, 570, 330));

    // Commands dockyard does not know reach the child with their value; so do its notifications back.
    FrmCallPlugin(dockyard, "logincomplete", "v1");
    EXPECT_NE(ProbeJournal().find("logincomplete=v1\n"), std::string::npos);
    notes.clear();
    // The probe answers notify with message 777, which has to come through Relay to the callback
    // set in Start.
    FrmCallPlugin(dockyard, "notify", "");
    ASSERT_EQ(Notes(777).size(), 1u);
    EXPECT_EQ(Notes(777)[0].wParam, 1u);

    ClickTab(2);  // row 9, the web address
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://127.0.0.1/web");
    // Opening the web tab leaves row 3, which hides its window but keeps the child, as the next
    // click shows.
    EXPECT_FALSE(::IsWindowVisible(child));
    ClickTab(1);  // again: the same child, shown, not a second one
    EXPECT_TRUE(::IsWindowVisible(child));
    const std::string after = ProbeJournal();
    // First and last match at the same place means that the probe was created once.
    EXPECT_EQ(after.find("create "), after.rfind("create ")) << after;
}

// The host's commands for the open child: transparent (with dockyard's parentbg), renavigate
// (only "0;<tab id>;<text>"), and onpretranslatemessage (only while a type-0 tab's view shows).
TEST_F(DockyardTest, TheHostsCommandsReachTheOpenChild) {
    WriteList("tabbar", {{3, 0, 0, "child", "http://127.0.0.1/page"}, {11, 1, 1, "host", ""}});
    Start();
    ClickTab(0);
    ASSERT_NE(ProbeJournal().find("create http://127.0.0.1/page"), std::string::npos);
    FrmSet(dockyard, "parentbg", "bg_main.png");
    FrmCallPlugin(dockyard, "transparent", "1");
    std::string journal = ProbeJournal();
    // Searched as one text, so the background must arrive right before the command.
    EXPECT_NE(journal.find("set parentbg=bg_main.png\ntransparent=1\n"), std::string::npos) << journal;

    // Of the five values the first passes. The others have a first number of 1, two parts, a tab
    // without a child, and four parts.
    for (const char* value : {"0;3;http://127.0.0.1/again", "1;3;http://127.0.0.1/not1", "0;3", "0;4;http://127.0.0.1/not4",
                              "0;3;x;y"})
        FrmCallPlugin(dockyard, "renavigate", value);
    journal = ProbeJournal();
    EXPECT_NE(journal.find("renavigate=http://127.0.0.1/again\n"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("renavigate="), journal.rfind("renavigate=")) << "only three parts with 0 first, for its tab";

    auto pretranslated = [&] {
        const std::string j = ProbeJournal();
        size_t n = 0;
        for (size_t at = j.find("pretranslatemessage\n"); at != std::string::npos; at = j.find("pretranslatemessage\n", at + 1))
            ++n;
        return n;
    };
    MSG msg{};
    FrmCallPlugin(dockyard, "onpretranslatemessage", reinterpret_cast<const char*>(&msg));
    EXPECT_EQ(pretranslated(), 1u);
    ClickTab(1);  // the host's tab: the child's view hides
    FrmCallPlugin(dockyard, "onpretranslatemessage", reinterpret_cast<const char*>(&msg));
    EXPECT_EQ(pretranslated(), 1u) << "no view shown, no message";
}

// The host's commands for the bars, seen through clicks: a disabled tab does nothing until it
// is enabled again, Scroll brings a tab below the bar into reach, move_quickstartup_bar moves
// the quick-start items, and set_tab_icon draws the picture on the tab.
TEST_F(DockyardTest, TheHostsCommandsChangeTheBars) {
    // Five tabs of 45 pixels need 225, the bar has 190, so the last 35 pixels lie below its edge;
    // that is the distance scrolled further down.
    WriteList("tabbar", {{11, 1, 0, "a", ""}, {12, 1, 1, "b", ""}, {13, 1, 2, "c", ""}, {14, 1, 3, "d", ""},
                         {15, 1, 4, "e", ""}});
    WriteList("quickstartupbar", {{30001, 0, 0, "other", ""}});
    // The first tab's logo, where its status picture will show.
    fs::create_directories(fs::path(folder.Path()) / "plugin" / "tabbar" / "11_1_2");
    ASSERT_TRUE(platform::testing::SaveSolidPng(
        (fs::path(folder.Path()) / "plugin" / "tabbar" / "11_1_2" / "logo.png").string(), 24, 24, RGB(10, 10, 250)));
    Start();
    // Hides the fixture's member of the same name. Request 0 is a tab being opened; the notes are
    // not cleared here, so it tells whether the tab was opened at some time since Start.
    auto opened = [&](int id) {
        for (const Note& n : Notes(TMSG_HOST_REQUEST))
            if (n.wParam == 0 && n.lParam == id) return true;
        return false;
    };

    // Each click away from the one before, so that no two make a double click.
    FrmCallPlugin(dockyard, "disable_tab", "12;off");
    ClickAt(15, 22 + 45);
    EXPECT_FALSE(opened(12)) << "disabled";
    FrmCallPlugin(dockyard, "enable_tab", "12;");
    ClickAt(45, 22 + 45);
    EXPECT_TRUE(opened(12));

    // The tab bar's pixels (0, 0)-(60, 190): Scroll moves its items and scrolling back restores them.
    auto tabBar = [&] {
        Settle();
        std::vector<uint32_t> argb, bar;
        SIZE size{};
        EXPECT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), argb, &size));
        // Taken row by row, 60 pixels each, with the alpha byte masked off.
        for (int y = 0; y < 190 && y < size.cy; ++y)
            for (int x = 0; x < 60 && x < size.cx; ++x) bar.push_back(argb[static_cast<size_t>(y * size.cx + x)] & 0xFFFFFF);
        return bar;
    };
    const std::vector<uint32_t> top = tabBar();
    // cx is 99 on the way up and 0 on the way back; that the pixels still match shows it has no
    // effect.
    FrmCallPlugin(dockyard, "Scroll", "cx=99;cy=-35");
    const std::vector<uint32_t> scrolled = tabBar();
    EXPECT_NE(scrolled, top) << "the items moved up";
    FrmCallPlugin(dockyard, "Scroll", "cx=0;cy=35");
    EXPECT_EQ(tabBar(), top) << "and back";

    FrmCallPlugin(dockyard, "move_quickstartup_bar", "150;100");
    Settle();
    // The moved bar covers 100 to 124 down, so 172 is outside it; each click aims at the middle of
    // a 24-pixel item.
    ClickAt(70 + 12, 160 + 12);
    EXPECT_TRUE(Notes(TMSG_HOST_QUICKSTART).empty()) << "nothing left at the old place";
    ClickAt(150 + 12, 100 + 12);
    ASSERT_EQ(Notes(TMSG_HOST_QUICKSTART).size(), 1u);
    EXPECT_EQ(Notes(TMSG_HOST_QUICKSTART)[0].lParam, 30001);

    // The status picture drawn on the first tab.
    const std::string picture = (fs::path(folder.Path()) / "status.png").string();
    ASSERT_TRUE(platform::testing::SaveSolidPng(picture, 24, 24, RGB(250, 10, 10)));
    const std::vector<uint32_t> plain = tabBar();
    FrmCallPlugin(dockyard, "set_tab_icon", ("11;" + picture).c_str());
    const std::vector<uint32_t> marked = tabBar();
    EXPECT_NE(marked, plain);
    // 60 * 45 skips the first tab's 2700 pixels; from there on nothing may differ.
    EXPECT_TRUE(std::equal(marked.begin() + 60 * 45, marked.end(), plain.begin() + 60 * 45)) << "only the first tab changed";
}

// Each tab row fails in its own way: a relative path, an absolute one, an address that is not
// http(s), and a missing module name, which LoadRows reads as empty. The clicks still run the
// normal path, and the refusal shows as no child and no launch.
TEST_F(DockyardTest, HostileRowsAreRefused) {
    WriteList("tabbar", {{1, 0, 0, "path", "", "../dockyard_probe"},
                         {2, 0, 1, "abs", "", "/tmp/dockyard_probe"},
                         {3, 2, 2, "file", "file:///etc/passwd"},
                         {4, 0, 3, "missing", "", "", false}});
    WriteList("toolbar", {{1, 0, 0, "tool", "/bin/sh"}});
    Start();
    for (int n = 0; n < 4; ++n) ClickTab(n);
    EXPECT_EQ(ProbeJournal().find("create "), std::string::npos);
    EXPECT_TRUE(opened.empty());
    ClickAt(70 + 12, 12);  // the tool: not an http address
    EXPECT_TRUE(opened.empty());
}

TEST_F(DockyardTest, ToolAndQuickStartItems) {
    WriteList("toolbar", {{1, 0, 0, "tool", "http://127.0.0.1/tool"}});
    WriteList("quickstartupbar", {{30000, 0, 0, "msg", ""}, {30001, 0, 1, "other", ""}});
    Start();
    ClickAt(70 + 12, 12);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://127.0.0.1/tool?sign=S3");
    // The second item starts 34 pixels on: 24 of icon width and 10 of space between items.
    ClickAt(70 + 12 + 34, 160 + 12);
    const auto quick = Notes(TMSG_HOST_QUICKSTART);
    ASSERT_EQ(quick.size(), 1u);
    EXPECT_EQ(quick[0].wParam, 3u);
    EXPECT_EQ(quick[0].lParam, 30001);
}

// InitTabBar runs twice over the new list, which must still give one tab. The old rows 1 and 2 are
// host tabs and would each send a leave request on the click, so a single request shows that their
// records are gone too.
TEST_F(DockyardTest, SecondInitReplacesTheBarsItems) {
    WriteList("tabbar", {{1, 1, 0, "a", ""}, {2, 1, 1, "b", ""}});
    Start();
    WriteList("tabbar", {{8, 1, 0, "c", ""}});
    FrmCallPlugin(dockyard, "InitTabBar", "");
    FrmCallPlugin(dockyard, "InitTabBar", "");
    Settle();
    ClickTab(0);
    const auto requests = Notes(TMSG_HOST_REQUEST);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].wParam, 0u);
    EXPECT_EQ(requests[0].lParam, 8);
    notes.clear();
    ClickTab(1);  // no second item any more
    EXPECT_TRUE(Notes(TMSG_HOST_REQUEST).empty());
}

TEST_F(DockyardTest, PendingCountBadgeOnQuickStartItem30000) {
    // The badge picture is one flat colour, so shoot can find the badge by looking for 0xFA0A0A in
    // the capture.
    const COLORREF red = RGB(250, 10, 10);
    fs::create_directories(fs::path(folder.Path()) / "skins" / "blue" / "market");
    ASSERT_TRUE(platform::testing::SaveSolidPng(
        (fs::path(folder.Path()) / "skins" / "blue" / "market" / "icon_msg.png").string(), 20, 20, red));
    WriteList("quickstartupbar", {{30001, 0, 0, "other", ""}, {30000, 0, 1, "msg", ""}});
    Start();
    // The quick-start bar's pixels, and where the badge's picture shows in them.
    struct Shot {
        std::vector<uint32_t> pixels;
        CRect badge;
    };
    const auto shoot = [&] {
        Settle();
        Shot shot;
        std::vector<uint32_t> argb;
        SIZE size{};
        EXPECT_TRUE(platform::ui::CaptureWindow(dialog->GetSafeHwnd(), argb, &size));
        // A crop of 240 by 45 pixels from (60, 150), so the pixel at (x, y) has the index (y -
        // 150) * 240 + (x - 60), which coveredIn and ink use. It holds as long as the dialog is at
        // least 300 wide and 195 high.
        for (int y = 150; y < 195 && y < size.cy; ++y) {
            for (int x = 60; x < 300 && x < size.cx; ++x) {
                const uint32_t p = argb[static_cast<size_t>(y * size.cx + x)] & 0xFFFFFF;
                shot.pixels.push_back(p);
                if (p != 0xFA0A0A) continue;
                // The first red pixel starts the rectangle and later ones widen it, so the digits
                // drawn inside do not shrink it.
                if (shot.badge.IsRectEmpty()) shot.badge = CRect(x, y, x + 1, y + 1);
                shot.badge.UnionRect(&shot.badge, CRect(x, y, x + 1, y + 1));
            }
        }
        return shot;
    };
    const Shot none = shoot();
    EXPECT_TRUE(none.badge.IsRectEmpty());
    FrmCallPlugin(dockyard, "mktprdpendcountchange", "5");
    const Shot five = shoot();
    ASSERT_FALSE(five.badge.IsRectEmpty());
    // On 30000, the second item (104 to 128), on its top-right corner: at most 6 pixels above
    // the bar (160 to 184), the next item's place clear, and the icon's glyph (its middle 14
    // pixels square) mostly in view.
    const CRect item(70 + 34, 160, 70 + 34 + 24, 184);
    // UpdateBadge puts the badge at (118, 154) to (138, 174): 6 above the item, 2 right of its
    // middle at 116, and ending exactly 10 past its right edge.
    EXPECT_GE(five.badge.top, item.top - 6) << "no higher than the room above the bar";
    EXPECT_LE(five.badge.bottom, item.bottom);
    EXPECT_GT(five.badge.left, item.left + item.Width() / 2);
    EXPECT_LE(five.badge.left, item.right);
    EXPECT_LE(five.badge.right, item.right + 10);
    const auto coveredIn = [&](const CRect& area) {
        int covered = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                const size_t i = static_cast<size_t>((y - 150) * 240 + (x - 60));
                covered += five.pixels[i] != none.pixels[i];
            }
        return covered;
    };
    EXPECT_EQ(coveredIn(CRect(item.left, item.top, item.left + item.Width() / 2, item.bottom)), 0)
        << "the icon's left half stays in view";
    // With the badge at (118, 154) the overlap with this square is 5 by 9, so 45 of 196 pixels,
    // and 45 * 3 = 135 stays below 196.
    const CRect glyph(item.left + 5, item.top + 5, item.right - 5, item.bottom - 5);
    // The test's badge is a full square (the skin's is round and covers less).
    EXPECT_LE(coveredIn(glyph) * 3, glyph.Width() * glyph.Height()) << "at most a third of the glyph's square covered";
    // The number shows whole: two digits leave twice the bright ink of one.
    const auto ink = [&](const char* count) {
        // Counts pixels in the badge whose lowest byte, blue, is above 0xC0: white digits pass,
        // the badge's red with a blue of 10 does not.
        FrmCallPlugin(dockyard, "mktprdpendcountchange", count);
        const Shot shot = shoot();
        int n = 0;
        for (int y = shot.badge.top; y < shot.badge.bottom; ++y)
            for (int x = shot.badge.left; x < shot.badge.right; ++x)
                n += (shot.pixels[static_cast<size_t>((y - 150) * 240 + (x - 60))] & 0xFF) > 0xC0;
        return n;
    };
    for (const auto& [one, two] : {std::pair{"1", "11"}, std::pair{"8", "88"}}) {
        const int single = ink(one), both = ink(two);
        EXPECT_GT(single, 0) << one;
        // The factor is 1.9 rather than 2, leaving a little room: 20 bright pixels for one digit
        // ask for 38 for two.
        EXPECT_GE(both * 10, single * 19) << two << " cut: " << both << " against " << single;
    }
    FrmCallPlugin(dockyard, "mktprdpendcountchange", "7");
    const Shot seven = shoot();
    EXPECT_EQ(seven.badge, five.badge);
    EXPECT_NE(seven.pixels, five.pixels);  // another count drawn
    FrmCallPlugin(dockyard, "mktprdpendcountchange", "0");
    EXPECT_TRUE(shoot().badge.IsRectEmpty());
    FrmCallPlugin(dockyard, "mktprdpendcountchange", "5");
    EXPECT_EQ(shoot().pixels, five.pixels);

    // Without item 30000 a new count leaves the badge as it was.
    WriteList("quickstartupbar", {{30001, 0, 0, "other", ""}});
    FrmCallPlugin(dockyard, "InitQuickStartupBar", "");
    // Taken after the reload, so the changed items are in both shots and any difference would come
    // from the count.
    const Shot before = shoot();
    FrmCallPlugin(dockyard, "mktprdpendcountchange", "9");
    const Shot after = shoot();
    // Equal to five's rectangle because InitBar leaves an existing badge alone, and UpdateBadge
    // returns before moving it when item 30000 is missing.
    EXPECT_EQ(after.badge, five.badge);
    EXPECT_EQ(after.pixels, before.pixels);
}

}  // namespace
