// Unpacking packages and replacing the installed files with a move log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <utility>

#include "programs/freshen/client_processes.h"
#include "programs/freshen/move_log.h"
#include "programs/freshen/replace_files.h"
#include "programs/freshen/testing/upgrade_fixture.h"
#include "platform/base/codepage.h"
#include "platform/base/process.h"
#include "platform/testing/temp_folder.h"

namespace upgrade {
namespace {

using testing::InstalledFolder;
using testing::MakeZip;
using testing::ReadFile;
using testing::TakeSnapshot;
using testing::WriteFile;
using testing::ZipEntry;
namespace fs = std::filesystem;

// Returns just the permission bits, masking off the file type. A path that stat can't read gives
// 0, because st starts zeroed, so a check that a bit is set also proves that the file exists.
unsigned ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(Unpack, PackagesOfEveryShape) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        UnpackResult result;
        // The names expected in the file map, in byte order and not in archive order: ".cfg" comes
        // before "LMRMgr" although it is packed second, as '.' (0x2E) sorts below 'L' (0x4C).
        // Folder entries such as "plugin/" don't appear, and the list is empty for each case that
        // does not end in Complete.
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"normal", {{"a.dll", "A"}, {"upgrade/listlocal.xml", "<lmr/>"}}, UnpackResult::Complete,
         {"a.dll", "upgrade/listlocal.xml"}},
        {"nested with a folder entry", {{"plugin/", ""}, {"plugin/x/b.so", "B"}}, UnpackResult::Complete,
         {"plugin/x/b.so"}},
        {"executable without extension", {{"LMRMgr", "#!", 0755}, {".cfg", "c"}}, UnpackResult::Complete,
         {".cfg", "LMRMgr"}},
        {"empty", {}, UnpackResult::Failed, {}},
        {"traversal", {{"ok.dll", "O"}, {"../../evil.so", "E"}}, UnpackResult::Refused, {}},
        {"absolute", {{"/tmp/evil.so", "E"}}, UnpackResult::Refused, {}},
        {"drive", {{"C:\\evil.dll", "E"}}, UnpackResult::Refused, {}},
        {"backslash traversal", {{"a\\..\\..\\evil.dll", "E"}}, UnpackResult::Refused, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, so a file left by one archive can't satisfy or spoil the
        // checks of the next.
        InstalledFolder folder;
        const std::string zip = folder.Paths().download + "p.zip";
        ASSERT_TRUE(MakeZip(zip, c.entries));
        UnpackedFiles files;
        std::vector<int> progress;
        EXPECT_EQ(UnpackPackage(zip, folder.Paths().download, files, nullptr, [&](int p) { progress.push_back(p); }),
                  c.result);
        std::vector<std::string> names;
        for (const auto& [name, order] : files) names.push_back(name);
        EXPECT_EQ(names, c.files);
        // A complete unpack has to finish its progress at 100; the values reported on the way are
        // not checked.
        if (c.result == UnpackResult::Complete) {
            EXPECT_EQ(progress.back(), 100);
        } else {
            // The "traversal" archive holds an acceptable ok.dll ahead of the bad entry, so this
            // catches an unpacker that writes entries as it meets them and leaves the first one
            // behind when it refuses the second.
            EXPECT_FALSE(fs::exists(folder.Paths().download + "ok.dll")) << "a refused package writes nothing";
            EXPECT_FALSE(fs::exists(folder.Folder() + "/../evil.so"));
        }
    }
    InstalledFolder folder;
    const std::string zip = folder.Paths().download + "x.zip";
    ASSERT_TRUE(MakeZip(zip, {{"LMRMgr", "#!", 0755}}));
    UnpackedFiles files;
    ASSERT_EQ(UnpackPackage(zip, folder.Paths().download, files), UnpackResult::Complete);
    // The 0755 stored in the archive has to reach the disk as execute permission for owner, group
    // and others. The mask leaves the read and write bits out of the comparison.
    EXPECT_EQ(ModeOf(folder.Paths().download + "LMRMgr") & 0111, 0111u);

    // Begins with the zip signature but has no archive structure behind it. That counts as Failed,
    // like the empty archive, whereas Refused is the result for entries whose names point outside
    // the target. The map is cleared first because the unpack above filled it.
    WriteFile(zip, "PK\3\4 this is not an archive");
    files.clear();
    EXPECT_EQ(UnpackPackage(zip, folder.Paths().download, files), UnpackResult::Failed);
}

TEST(ReplaceFiles, BacksUpLogsAndInstallsEveryFileInByteOrder) {
    InstalledFolder folder;
    folder.StageNewFiles();
    const UpgradePaths& p = folder.Paths();
    // The numbers deliberately disagree with the names: zz_new.txt has 0 yet is expected last.
    // Replacement follows the map's keys, not its values.
    UnpackedFiles files{{"zz_new.txt", 0}, {"a.dll", 1}, {"tool", 2}, {"plugin/b.so", 3}};
    std::vector<int> percents;
    std::vector<std::string> order;
    ReplaceHooks hooks;
    hooks.progress = [&](int v) { percents.push_back(v); };
    hooks.step = [&](ReplaceStep s, const std::string& r) {
        // The hook is called for other steps of a file too, so without this filter a name could be
        // recorded more than once and the order check below would fail.
        if (s == ReplaceStep::Installed) order.push_back(r);
    };
    // Of the four installed files just a.dll is listed here, so the local list checked at the end
    // gains one entry, with "m1" as its md5.
    FileList difference{{"a.dll", {"a.dll", "m1", ""}}};
    ASSERT_EQ(ReplaceFiles(p, files, difference, hooks), ReplaceOutcome::Done);
    EXPECT_EQ(order, (std::vector<std::string>{"a.dll", "plugin/b.so", "tool", "zz_new.txt"}));
    // One report per finished file: with four files each is worth 25.
    EXPECT_EQ(percents, (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "new a");
    EXPECT_EQ(ReadFile(p.program + "plugin/b.so"), "new b, longer");
    EXPECT_EQ(ReadFile(p.program + "zz_new.txt"), "brand new");
    EXPECT_EQ(ModeOf(p.program + "tool") & 0111, 0111u);
    EXPECT_EQ(ReadFile(p.moveex + "a.dll"), "old a");
    EXPECT_EQ(ReadFile(p.moveex + "tool"), "#!old tool");
    // zz_new.txt had no installed version, so there is nothing to back up. It is still in the move
    // log, as the next check shows.
    EXPECT_FALSE(fs::exists(p.moveex + "zz_new.txt"));
    EXPECT_EQ(ReadMoveLog(p).relatives, order);
    // The missing local list made from its default text, the new entry added as the kit writes it.
    EXPECT_EQ(ReadFile(p.listlocal),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<lmr>\r\n<file>\r\n<file_name>a.dll</file_name>\r\n"
              "<md5>m1</md5>\r\n</file>\r\n</lmr>");
}

// The program folder and the files may have any name: Chinese, a character whose GBK trail
// byte is '\\', one GBK lacks. Every step (backup, install, move log, replay) reaches them.
TEST(ReplaceFiles, FoldersAndFilesWithHardNamesAreReplacedAndReplayed) {
    for (const std::string& suiteName : platform::testing::HardSuiteNames()) {
        const std::string name = platform::Cp936ToUtf8(suiteName);
        SCOPED_TRACE(name);
        InstalledFolder folder(platform::Cp936ToUtf8(suiteName + " 程序"));
        const UpgradePaths& p = folder.Paths();
        // The hard name is tried both as a folder holding an existing file and, below, as the name
        // of a file that is new to the installation.
        WriteFile(p.program + name + "/old.txt", "old");
        WriteFile(p.download + name + "/old.txt", "new");
        WriteFile(p.download + name + ".txt", "brand new");
        UnpackedFiles files{{name + "/old.txt", 0}, {name + ".txt", 1}};
        std::vector<std::string> steps;
        ReplaceHooks hooks;
        // Collected for the failure message alone: it shows the last step and file reached before
        // the replacement gave up.
        hooks.step = [&](ReplaceStep s, const std::string& r) { steps.push_back(std::to_string(int(s)) + " " + r); };
        ASSERT_EQ(ReplaceFiles(p, files, FileList{}, hooks), ReplaceOutcome::Done) << ::testing::PrintToString(steps);
        EXPECT_EQ(ReadFile(p.program + name + "/old.txt"), "new");
        EXPECT_EQ(ReadFile(p.program + name + ".txt"), "brand new");
        EXPECT_EQ(ReadFile(p.moveex + name + "/old.txt"), "old");
        // The ".txt" file comes first because '.' (0x2E) sorts just below '/' (0x2F), whatever
        // bytes the name itself has.
        EXPECT_EQ(ReadMoveLog(p).relatives, (std::vector<std::string>{name + ".txt", name + "/old.txt"}));
    }
}

TEST(ReplaceFiles, AFailedCopyLeavesEveryFileInPlaceAndLogged) {
    InstalledFolder folder;
    folder.StageNewFiles();
    const UpgradePaths& p = folder.Paths();
    const UnpackedFiles files{{"a.dll", 0}, {"plugin/b.so", 1}, {"tool", 2}};
    ReplaceHooks hooks;
    // Refusing the second of three files stands for a failed copy: a.dll is already installed,
    // plugin/b.so is stopped at its install, and tool is never reached.
    hooks.allowInstall = [](const std::string& r) { return r != "plugin/b.so"; };
    ASSERT_EQ(ReplaceFiles(p, files, {}, hooks), ReplaceOutcome::CopyFailed);
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "new a");
    EXPECT_EQ(ReadFile(p.program + "plugin/b.so"), "old b") << "never missing, never half-written";
    EXPECT_EQ(ReadFile(p.program + "tool"), "#!old tool");
    // A file is logged before it is installed, so plugin/b.so is listed although its copy failed,
    // while tool, not yet started, is absent.
    EXPECT_EQ(ReadMoveLog(p).relatives, (std::vector<std::string>{"a.dll", "plugin/b.so"}));
    EXPECT_FALSE(fs::exists(p.listlocal)) << "the local list is merged only on success";

    // The retry after the failure: the replay gives back the installation as it was.
    const ReplayResult replay = ReplayMoveLog(p);
    // Both logged files count, including plugin/b.so, which still had its old content.
    EXPECT_EQ(replay.replayed, 2);
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "old a");
    // The replay does not discard what it takes out: the new a.dll moves to the rollback folder.
    // The log is gone afterwards, so the same moves can't be replayed again.
    EXPECT_EQ(ReadFile(p.rollbackex + "a.dll"), "new a");
    EXPECT_FALSE(fs::exists(p.logmoveex));
}

TEST(ReplaceFiles, CancelStopsBeforeTheNextFile) {
    InstalledFolder folder;
    folder.StageNewFiles();
    std::atomic<bool> cancel {false};
    ReplaceHooks hooks;
    hooks.cancel = &cancel;
    // Sets the flag from inside the run, once a.dll is fully installed. The file in hand is
    // therefore finished and logged, and the flag takes effect before tool is touched.
    hooks.step = [&](ReplaceStep s, const std::string&) {
        if (s == ReplaceStep::Installed) cancel = true;
    };
    EXPECT_EQ(ReplaceFiles(folder.Paths(), {{"a.dll", 0}, {"tool", 1}}, {}, hooks), ReplaceOutcome::Cancelled);
    EXPECT_EQ(ReadFile(folder.Paths().program + "tool"), "#!old tool");
    EXPECT_EQ(ReadMoveLog(folder.Paths()).relatives, (std::vector<std::string>{"a.dll"}));
}

TEST(ReplaceFiles, AReadOnlyFileIsReplacedAndItsBackupStaysReadOnly) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    WriteFile(p.download + "skins/ro.xml", "<new/>");
    ASSERT_EQ(ReplaceFiles(p, {{"skins/ro.xml", 0}}, {}), ReplaceOutcome::Done);
    EXPECT_EQ(ReadFile(p.program + "skins/ro.xml"), "<new/>");
    // The owner's write bit has to come from the downloaded file; carrying over the mode of the
    // replaced one would leave it read-only.
    EXPECT_EQ(ModeOf(p.program + "skins/ro.xml") & 0200, 0200u) << "the new file keeps its download attributes";
    EXPECT_EQ(ModeOf(p.moveex + "skins/ro.xml") & 0222, 0u);
    // A second upgrade of the same file replaces the read-only backup.
    WriteFile(p.download + "skins/ro.xml", "<newer/>");
    ASSERT_EQ(ReplaceFiles(p, {{"skins/ro.xml", 0}}, {}), ReplaceOutcome::Done);
    // The backup holds one generation: after the second upgrade it is the first upgrade's
    // "<new/>", and the original content is no longer there.
    EXPECT_EQ(ReadFile(p.moveex + "skins/ro.xml"), "<new/>");
}

TEST(ReplayMoveLog, MissingOriginalsAndForeignPathsInTheLog) {
    InstalledFolder folder;
    const UpgradePaths& p = folder.Paths();
    // Lies next to the installation folder, so that a relative name with a single "../" in the log
    // leads to it.
    const std::string outside = folder.Folder() + "-outside";
    WriteFile(outside, "keep me");
    WriteFile(p.moveex + "gone.dll", "backup of gone");
    WriteFile(p.moveex + "a.dll", "backup a");
    // Three entries: one whose installed file is missing, one that climbs out of the folder, and
    // one with nothing but a relative name. Files are located through the relative name, so the
    // "x" in the first entry does no harm and the third needs no org. The bad entry stands in the
    // middle to show that refusing it does not stop a.dll from being restored.
    WriteFile(p.logmoveex, "<?xml version=\"1.0\"?><lmr><log><org>x</org><relative>gone.dll</relative></log>"
                           "<log><org>" + outside + "</org><moveex>/etc/hostname</moveex><relative>../" +
                               fs::path(outside).filename().string() + "</relative></log>"
                           "<log><relative>a.dll</relative></log></lmr>");
    const ReplayResult r = ReplayMoveLog(p);
    EXPECT_EQ(r.replayed, 2);
    EXPECT_EQ(r.refused, 1);
    EXPECT_EQ(ReadFile(p.program + "gone.dll"), "backup of gone");
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "backup a");
    EXPECT_EQ(ReadFile(outside), "keep me");
    // It is outside the fixture's folder, so the test removes it itself.
    fs::remove(outside);
}

TEST(ClientProcesses, OnlyExactNamesRunningFromTheProgramFolder) {
    InstalledFolder folder, other;
    const std::string here = folder.Paths().program;
    for (const std::string& copy : {here + "LMR", here + "lmr", here + "LMRMgr", other.Paths().program + "LMR"}) {
        // Real copies, not links: the fake client finds its .args and .stay files through
        // /proc/self/exe, which would resolve a symbolic link to the one shared binary.
        fs::copy_file(FAKE_CLIENT_PATH, copy);
        WriteFile(copy + ".stay", "");
    }
    // Indexes follow the list below: 0 is LMR, 1 is lmr, 2 is LMRMgr and 3 is the other folder's
    // LMR. The checks further down depend on that order.
    std::vector<int> pids;
    for (const std::string& copy : {here + "LMR", here + "lmr", here + "LMRMgr", other.Paths().program + "LMR"}) {
        pids.push_back(platform::SpawnProcess(copy, {}, {}));
    }
    ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(here + "LMR.args") && fs::exists(here + "LMRMgr.args"); }));
    // "LMR.exe" has to match the program file LMR, without the extension. The match is by whole
    // name and case, so neither LMRMgr nor lmr is found, and the same name in the other folder is
    // left out.
    EXPECT_EQ(ClientProcesses("LMR.exe", here), (std::vector<int>{pids[0]}));
    EXPECT_EQ(EndClientProcesses("LMR.exe", here), 1);
    EXPECT_EQ(EndClientProcesses("LMRMgr.exe", here), 1);
    int code = 0;
    EXPECT_TRUE(platform::WaitProcess(pids[0], 10000, &code));
    EXPECT_TRUE(platform::WaitProcess(pids[2], 10000, &code));
    EXPECT_TRUE(platform::ProcessExists(pids[1])) << "lmr is another program";
    EXPECT_TRUE(platform::ProcessExists(pids[3])) << "another installation's client";
    // The two that were spared have a .stay file and would wait forever, so the test ends and
    // collects them.
    for (int i : {1, 3}) {
        platform::TerminateProcessById(pids[i]);
        platform::WaitProcess(pids[i], 10000, &code);
    }
}

// A client is ended as its own end of a session ends it: asked first (SIGTERM, which the client
// turns into its quit that keeps typed mail on disk), killed only when it is still there after the
// bound, and then said so. Killed at once, the clients lost what they held typed.
TEST(ClientProcesses, AskedToEndFirstAndKilledOnlyAfterTheBound) {
    const struct Case {
        const char* name;
        bool hangs;   // stays when asked
        int boundMs;
        // The fake client leaves with 0 from its SIGTERM handler. One that stays has to be killed,
        // which is reported as 128 + 9 = 137.
        int code;     // its exit status: its own end, or the kill
    } cases[] = {{"ends when asked", false, kClientEndBoundMs, 0}, {"stays when asked", true, 300, 128 + SIGKILL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstalledFolder folder;
        const std::string here = folder.Paths().program;
        for (const char* name : {"LMR", "LMRMgr"}) {
            fs::copy_file(FAKE_CLIENT_PATH, here + name);
            WriteFile(here + name + ".stay", "");
            // Must exist before the process starts, since the fake client looks for it once, ahead
            // of installing its handler.
            if (c.hangs) WriteFile(here + name + ".hangs", "");
        }
        const int client = platform::SpawnProcess(here + "LMR", {}, {});
        const int watchdog = platform::SpawnProcess(here + "LMRMgr", {}, {});
        ASSERT_TRUE(testing::WaitFor([&] { return fs::exists(here + "LMR.args") && fs::exists(here + "LMRMgr.args"); }));
        const auto start = std::chrono::steady_clock::now();
        // The count covers clients that ended by themselves and those that had to be killed, so it
        // is 2 in both cases.
        EXPECT_EQ(EndClientProcesses({"LMR.exe", "LMRMgr.exe"}, here, c.boundMs), 2);
        const auto took = std::chrono::steady_clock::now() - start;
        for (const auto& [pid, name] : {std::pair{client, "LMR"}, std::pair{watchdog, "LMRMgr"}}) {
            int code = -1;
            EXPECT_TRUE(platform::WaitProcess(pid, 10000, &code)) << name;
            EXPECT_EQ(code, c.code) << name;
            // The fake client writes .term from its SIGTERM handler, and SIGKILL can't be handled,
            // so this file proves that the request came before the kill.
            EXPECT_TRUE(fs::exists(here + name + ".term")) << name << " was not asked to end";
        }
        if (c.hangs) {
            // A lower limit alone: a client that ignores the request must be given its full 300
            // ms. The exit status above already shows that the willing one was not killed.
            EXPECT_GE(took, std::chrono::milliseconds(c.boundMs)) << "killed before the bound";
        }
    }
}

}  // namespace
}  // namespace upgrade
