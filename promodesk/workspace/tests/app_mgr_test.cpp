/*
 * Runs the application manager against an apps.db in a temporary folder and checks three things
 * side by side: the table in memory, the rows on disk and the events sent. A test usually stores
 * rows, starts a manager that loads them, acts on it, then compares the recorded events and reads
 * the database again through a separate object. Rows must be stored before the start, since that
 * is when they are loaded. The tests cover loading, merging a service list, panel changes,
 * launching and a refused database write.
 */
#include "promodesk/workspace/app_mgr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testing/temp_folder.h"
#include "platform/testing/trace_capture.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/shellapi.h"

namespace promodesk {
namespace {

using Events = std::vector<std::pair<int, int>>;

// The user pointer must be an Events object that stays alive as long as the callback is
// registered.
int Record(int event, int value, void*, void* user) {
    static_cast<Events*>(user)->emplace_back(event, value);
    return 0;
}

// Every text is derived from the id, so a record that got another's contents is noticed. The
// sortid equals the id, which makes the expected order the order of ids.
tagAPP_INFO App(int id, int type, int status, const char* param = "", int isdefault = 0) {
    tagAPP_INFO a;
    a.id = id;
    std::snprintf(a.app_name, sizeof(a.app_name), "应用%d", id);
    a.app_type = type;
    a.app_status = status;
    a.isdefault = isdefault;
    a.sortid = id;
    std::snprintf(a.param, sizeof(a.param), "%s", param);
    std::snprintf(a.modulename, sizeof(a.modulename), "mod%d", id);
    std::snprintf(a.icon_md5, sizeof(a.icon_md5), "abc%d", id);
    std::snprintf(a.module_md5, sizeof(a.module_md5), "def%d", id);
    // These kinds need a module address: a merge leaves out a plug-in without one, as a case in
    // MergeCases shows.
    if (type == APP_TYPE_PLUGIN || type == APP_TYPE_MODULE) std::snprintf(a.module_url, sizeof(a.module_url), "m%d.zip", id);
    return a;
}

class AppMgrTest : public ::testing::Test {
protected:
    void Store(const std::vector<tagAPP_INFO>& apps) {
        TAppDB db(folder.Path());
        db.Open();
        std::vector<const tagAPP_INFO*> rows;
        for (const auto& a : apps) rows.push_back(&a);
        db.InsertApps(rows);
    }
    // The callback is set before Load, so the events sent while loading are recorded too. Tests
    // that do not want them clear events afterwards.
    TAppMgr& Start() {
        mgr = std::make_unique<TAppMgr>(folder.Path());
        mgr->SetCallback(&Record, &events);
        mgr->Load();
        return *mgr;
    }
    // Reads what is really on disk, past the manager's memory. LoadApps hands over records the
    // caller must delete, so they are copied out and freed here.
    std::vector<tagAPP_INFO> Stored() {
        TAppDB db(folder.Path());
        std::vector<tagAPP_INFO*> raw;
        db.LoadApps(raw);
        std::vector<tagAPP_INFO> out;
        for (auto* a : raw) {
            out.push_back(*a);
            delete a;
        }
        return out;
    }
    platform::testing::ScopedTempFolder folder;
    std::unique_ptr<TAppMgr> mgr;
    Events events;
};

// The applications with status 6 and 7 are announced, the default one included, but the panel
// count leaves the default one out and is 1. A download cut off by the end of the program cannot
// go on, so status 4 goes back to not installed, in memory and on disk.
TEST_F(AppMgrTest, LoadAnnouncesPanelStatesAndResetsACutDownload) {
    Store({App(1, 1, 3), App(2, 1, 4), App(3, 1, 5), App(4, 1, 6, "", 1), App(5, 1, 7)});
    Start();
    EXPECT_EQ(events, (Events{{APM_EV_PANEL_ADDED, 4}, {APM_EV_PANEL_ADDED, 5}}));
    EXPECT_EQ(mgr->GetStatus(2), APP_STATUS_NOTINSTALLED);
    EXPECT_EQ(Stored()[1].app_status, APP_STATUS_NOTINSTALLED);
    EXPECT_EQ(mgr->GetPanelCount(), 1);
    EXPECT_EQ(mgr->GetStatus(99), -1);
    EXPECT_EQ(mgr->GetAppType(99), -1);
    EXPECT_EQ(mgr->GetWindowsType(99), -1);
}

// One reply of the service merged into a table that holds applications 1 and 2, with what must be
// true afterwards.
struct MergeCase {
    const char* name;
    std::vector<tagAPP_INFO> reply;
    Events events;
    std::vector<int> ids;  // in memory afterwards
    int isdefault1;        // memory value of id 1
    int storedIsdefault1;  // apps.db value of id 1
};

TEST_F(AppMgrTest, MergeCases) {
    // Takes the record by value, so each case edits a copy and the shared ones stay as they are
    // stored.
    auto changed = [](tagAPP_INFO a, auto edit) {
        edit(a);
        return a;
    };
    const tagAPP_INFO one = App(1, 1, 5, "3"), two = App(2, 3, 5);
    // Additions send no event; removals and changed descriptions do. A new isdefault is announced
    // and stored, but memory keeps the old value, hence 0 and 1. Checksums are compared without
    // regard to case. An empty reply removes nothing, and of two records with one id the first is
    // taken.
    const std::vector<MergeCase> cases = {
        {"add", {one, two, App(3, 4, 0, "http://x/")}, {}, {1, 2, 3}, 0, 0},
        {"remove", {one}, {{APM_EV_REMOVED, 2}}, {1}, 0, 0},
        {"descriptive", {changed(one, [](auto& a) { std::strcpy(a.app_name, "新'名"); }), two},
         {{APM_EV_CHANGED, 1}}, {1, 2}, 0, 0},
        {"isdefault only", {changed(one, [](auto& a) { a.isdefault = 1; }), two}, {{APM_EV_CHANGED, 1}}, {1, 2}, 0, 1},
        {"md5 case only", {changed(one, [](auto& a) { std::strcpy(a.icon_md5, "ABC1"); }), two}, {}, {1, 2}, 0, 0},
        {"times urls size only",
         {changed(one,
                  [](auto& a) {
                      a.infotime = a.icontime = a.moduletime = 9;
                      std::strcpy(a.icon_url, "u");
                      a.module_size = 77;
                  }),
          two},
         {}, {1, 2}, 0, 0},
        {"plug-in without module", {one, two, changed(App(4, 2, 0), [](auto& a) { a.module_url[0] = 0; })}, {}, {1, 2}, 0, 0},
        {"empty list", {}, {}, {1, 2}, 0, 0},
        {"duplicate ids", {one, two, App(5, 1, 0), changed(App(5, 1, 0), [](auto& a) { std::strcpy(a.app_name, "b"); })},
         {}, {1, 2, 5}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old manager is gone before its database file is deleted, so each case starts from
        // the same two rows.
        mgr.reset();
        std::remove((folder.Path() + "/apps.db").c_str());
        Store({one, two});
        events.clear();
        Start();
        mgr->Merge(c.reply);
        EXPECT_EQ(events, c.events);
        // These pointers belong to the manager and are not deleted here, unlike the ones in
        // Stored.
        std::vector<tagAPP_INFO*> apps;
        mgr->GetApps(apps);
        std::vector<int> ids;
        for (auto* a : apps) ids.push_back(a->id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(mgr->IsDefault(1), c.isdefault1);
        const auto stored = Stored();
        ASSERT_FALSE(stored.empty());
        EXPECT_EQ(stored[0].isdefault, c.storedIsdefault1);
        EXPECT_EQ(stored.size(), c.ids.size());
        // A difference in times, addresses or size alone does not count as a change, so the new
        // size of 77 is not written either.
        if (std::string(c.name) == "times urls size only") {
            EXPECT_EQ(stored[0].module_size, 0);
        }
        if (std::string(c.name) == "duplicate ids") {
            EXPECT_STREQ(apps[2]->app_name, "应用5");
        }
    }
}

// Records come from slabs, a large batch's in one: merges that drop some and add others keep
// every record its own, the places the dropped ones leave taken by later ones.
TEST_F(AppMgrTest, LargeMergesKeepEveryRecordItsOwn) {
    Start();
    auto list = [](int from, int to) {
        std::vector<tagAPP_INFO> reply;
        for (int id = from; id <= to; ++id) reply.push_back(App(id, 1, 0));
        return reply;
    };
    // Each range keeps half of the one before: the second merge drops 1 to 150 and adds 301 to
    // 450, the third drops 151 to 300 and adds 451 to 600. Reused places must not show anything of
    // the old records.
    for (const auto& [from, to] : {std::pair{1, 300}, std::pair{151, 450}, std::pair{301, 600}}) {
        SCOPED_TRACE(from);
        mgr->Merge(list(from, to));
        std::vector<tagAPP_INFO*> apps;
        mgr->GetApps(apps);
        ASSERT_EQ(apps.size(), static_cast<size_t>(to - from + 1));
        for (size_t i = 0; i < apps.size(); ++i) {
            const int id = from + static_cast<int>(i);
            EXPECT_EQ(apps[i]->id, id);
            EXPECT_STREQ(apps[i]->app_name, App(id, 1, 0).app_name);
            EXPECT_STREQ(apps[i]->icon_md5, App(id, 1, 0).icon_md5);
            EXPECT_EQ(mgr->GetStatus(id), APP_STATUS_NOICON);
        }
        EXPECT_EQ(Stored().size(), apps.size());
    }
}

// An added or removed application is told on the diagnostic trace only: a merge of thousands
// wrote a console line for each.
TEST_F(AppMgrTest, AddedApplicationsAreToldOnTheTraceNotTheConsole) {
    Start();
    ::testing::internal::CaptureStdout();
    mgr->Merge({App(1, 1, 0), App(2, 1, 0)});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // Capturing starts after the first merge, so the lines for 1 and 2 are not in it. The next
    // merge already knows those two and tells of 3 alone.
    platform::testing::ScopedTraceCapture trace(platform::trace::Bit(platform::trace::Channel::diag));
    ::testing::internal::CaptureStdout();
    mgr->Merge({App(1, 1, 0), App(2, 1, 0), App(3, 1, 0)});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const auto lines = trace.LinesWith("append app");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("append app, id=3"), std::string::npos) << lines[0];
    ::testing::internal::CaptureStdout();
    mgr->Merge({App(1, 1, 0), App(3, 1, 0)});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    const auto removed = trace.LinesWith("remove app");
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_NE(removed[0].find("remove app : id=2"), std::string::npos) << removed[0];
}

TEST_F(AppMgrTest, ParseReadsAttributesAndRefusesNonXml) {
    std::vector<tagAPP_INFO> out;
    EXPECT_FALSE(TAppMgr::ParseList("not xml <", out));
    // Entities in attributes are decoded, so a&amp;b reads as a&b. The second entry has only an
    // id, and its other fields keep their defaults.
    ASSERT_TRUE(TAppMgr::ParseList(
        "<r><applist><app id=\"4\" app_name=\"a&amp;b\" app_type=\"5\" sortid=\"2\" module_md5=\"X\"/><app id=\"5\"/>"
        "</applist></r>",
        out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, 4);
    EXPECT_STREQ(out[0].app_name, "a&b");
    EXPECT_EQ(out[0].app_type, 5);
    EXPECT_EQ(out[0].sortid, 2);
    EXPECT_STREQ(out[0].module_md5, "X");
    EXPECT_EQ(out[1].app_status, 0);
}

// Separators of both kinds, a double dot and an empty name are refused, as they would lead out of
// the folder or name the folder itself. The last four hold no separator and are refused all the
// same, as reserved names. Letters outside ASCII are allowed.
TEST_F(AppMgrTest, ServiceNamesStayInTheirFolder) {
    const std::vector<std::pair<const char*, bool>> names = {
        {"crm_tool", true}, {"客户", true}, {"../x", false}, {"a/b", false}, {"a\\b", false}, {"..", false},
        {"", false},        {"corekit", false}, {"veneer", false}, {"platform_ui", false}, {"LMR", false}};
    for (const auto& [name, ok] : names) EXPECT_EQ(TAppMgr::IsPlainName(name), ok) << name;
}

TEST_F(AppMgrTest, PanelAddRemoveAndOpenedAppLeavesThePanel) {
    Store({App(1, 1, 5), App(2, 1, 7), App(3, 1, 6)});
    Start();
    // Loading has already announced applications 2 and 3 as being on the panel; only what follows
    // is compared.
    events.clear();
    EXPECT_EQ(mgr->AddToPanel(1), 1);
    // A second addition returns 0 and sends no event. The count of 3 takes in the opened
    // application as well.
    EXPECT_EQ(mgr->AddToPanel(1), 0);
    EXPECT_EQ(mgr->GetPanelCount(), 3);
    mgr->RemoveFromPanel(2);
    mgr->RemoveFromPanel(3);
    EXPECT_EQ(events, (Events{{APM_EV_PANEL_ADDED, 1}, {APM_EV_PANEL_REMOVED, 2}, {APM_EV_PANEL_REMOVED, 3}}));
    EXPECT_EQ(mgr->GetStatus(2), APP_STATUS_INSTALLED);
    EXPECT_EQ(Stored()[1].app_status, APP_STATUS_INSTALLED);
    EXPECT_EQ(mgr->SetStatus(99, 5), -1);
}

// During the first event the callback registers another one and takes itself out. The new one must
// not get the event being sent, only the next, so late holds 4 and not 3.
TEST_F(AppMgrTest, CallbacksMayChangeTheTableDuringAnEvent) {
    Start();
    static Events late;
    struct Ctx {
        TAppMgr* mgr;
    } ctx{mgr.get()};
    auto adder = [](int, int, void*, void* user) {
        static_cast<Ctx*>(user)->mgr->SetCallback(&Record, &late);
        static_cast<Ctx*>(user)->mgr->SetCallback(nullptr, user);
        return 0;
    };
    mgr->SetCallback(adder, &ctx);
    mgr->PostEvent(APM_EV_SHOW_PAGE, 3, nullptr);
    mgr->PostEvent(APM_EV_SHOW_PAGE, 4, nullptr);
    EXPECT_EQ(late, (Events{{APM_EV_SHOW_PAGE, 4}}));
    // The registration is ended by passing a null callback with the same user pointer.
    mgr->SetCallback(nullptr, &late);
}

TEST_F(AppMgrTest, LaunchByKind) {
    const std::string prog = folder.Path() + "/tool5";
    const std::string out = folder.Path() + "/args.txt";
    {
        // The program is a shell script that writes its arguments to a file, so the file's
        // existence proves that it ran.
        std::ofstream f(prog);
        f << "#!/bin/sh\necho \"$@\" > '" << out << "'\n";
    }
    chmod(prog.c_str(), 0755);
    tagAPP_INFO web = App(4, 4, 6, "http://example.test/p?q=1");
    tagAPP_INFO file = App(6, 4, 6, "file:///etc/passwd");
    tagAPP_INFO program = App(5, 5, 5);
    std::strcpy(program.modulename, "tool5");
    Store({App(1, 1, 5, "12"), App(3, 1, 3, "13"), web, program, file});
    Start();
    std::vector<std::string> opened;
    // The hook takes the place of the real shell launch and keeps the last argument. It refers to
    // a local, so it is removed before the test ends.
    platform::ui::testing::SetShellLaunchHook(
        [&](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
    events.clear();
    // Application 1 sends its param, 12, as the page to show. Application 3 is not installed and
    // does nothing. The web address goes to the shell, while the file address is refused and
    // leaves opened with a single entry.
    mgr->Launch(1);
    mgr->Launch(3);
    mgr->Launch(4);
    mgr->Launch(6);
    mgr->Launch(5);
    platform::ui::testing::SetShellLaunchHook(nullptr);
    EXPECT_EQ(events, (Events{{APM_EV_SHOW_PAGE, 12}}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "http://example.test/p?q=1");  // not the service's host: no session id
    // The program runs on its own after Launch returns, so the test waits for its file.
    EXPECT_TRUE(platform::testing::WaitUntil([&] { return std::ifstream(out).good(); }));
}

TEST_F(AppMgrTest, DatabaseFailureIsCaughtAndTheManagerKeepsWorking) {
    Store({App(1, 1, 5)});
    {
        CppSQLite3DB raw;
        raw.open((folder.Path() + "/apps.db").c_str());
        // The trigger makes SQLite refuse the row with id 13, which needs the table that Store has
        // just made.
        raw.execDML("CREATE TRIGGER refuse BEFORE INSERT ON appsinfo WHEN NEW.id = 13 BEGIN SELECT RAISE(ABORT, 'no'); END");
    }
    Start();
    mgr->Merge({App(1, 1, 5), App(12, 1, 0), App(13, 1, 0)});
    // Memory keeps the new applications although the write failed. Application 12 is missing on
    // disk as well, so the additions are stored together or not at all. A later status change is
    // written as usual.
    EXPECT_EQ(mgr->GetStatus(13), APP_STATUS_NOICON);
    EXPECT_EQ(mgr->SetStatus(1, 6), 0);
    EXPECT_EQ(Stored().size(), 1u);
    EXPECT_EQ(Stored()[0].app_status, 6);
}

}  // namespace
}  // namespace promodesk
