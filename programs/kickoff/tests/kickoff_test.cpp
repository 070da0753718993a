// kickoff as a process: the recovery slot, the replay of an interrupted replacement and the
// client's start, against a temporary program folder with a stand-in LMR.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/base/process.h"
#include "programs/freshen/client_processes.h"
#include "programs/freshen/move_log.h"
#include "programs/freshen/testing/upgrade_fixture.h"
#include "programs/kickoff/recovery_slot.h"

namespace kickoff {
namespace {

using upgrade::testing::InstalledFolder;
using upgrade::testing::ReadFile;
using upgrade::testing::Snapshot;
using upgrade::testing::TakeSnapshot;
using upgrade::testing::WaitFor;
using upgrade::testing::WriteFile;
namespace fs = std::filesystem;

// Runs the real kickoff program against a temporary installation whose LMR is a fake client that
// records its command line. The tests judge a run by its exit code, the files left behind and the
// slot's text.
class KickoffRun : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(FAKE_CLIENT_PATH, folder_.Paths().program + "LMR");
    }
    int StartKickoff(const std::vector<std::string>& args = {}) {
        // The override is in force only across the spawn, which is how kickoff gets this folder as
        // its program folder. Clearing it afterwards keeps it out of whatever the test process
        // does next.
        platform::SetProgramFolderOverride(folder_.Folder());
        const int pid = platform::SpawnProcess(KICKOFF_PATH, args, {});
        platform::SetProgramFolderOverride("");
        return pid;
    }
    int RunKickoff(const std::vector<std::string>& args = {}) {
        const int pid = StartKickoff(args);
        // Starts at -1, so a wait that sets nothing is not mistaken for exit code 0.
        int code = -1;
        EXPECT_TRUE(platform::WaitProcess(pid, 60000, &code));
        return code;
    }
    std::string ArgsFile() const { return folder_.Paths().program + "LMR.args"; }
    // The client's recorded command lines, once `count` starts have written theirs.
    std::vector<std::string> ClientStarts(size_t count) {
        std::vector<std::string> lines;
        // kickoff starts the client detached and does not wait for it, so kickoff's own end does
        // not mean that the line is written yet.
        WaitFor([&] {
            // Each look reads the whole file again; without the clear, lines from earlier looks
            // would be counted twice.
            lines.clear();
            std::istringstream in(ReadFile(ArgsFile()));
            for (std::string line; std::getline(in, line);) lines.push_back(line);
            return lines.size() >= count;
        });
        // After a timeout this holds the lines found so far, so the caller's check of the size
        // fails and shows the shortfall.
        return lines;
    }
    std::string Expected(int bootType, int pid) const {
        return "boot_type=" + std::to_string(bootType) + ";startupprocess=" + std::to_string(pid);
    }

    InstalledFolder folder_;
};

TEST_F(KickoffRun, StartsTheClientWithItsBootTypeAndPid) {
    struct Case {
        // No boot_type at all gives 0. In the second case it sits in the middle of the second
        // argument and is still found, because the arguments are joined before the search.
        std::vector<std::string> args;
        int bootType;
    } cases[] = {{{}, 0}, {{"x", "a=1 boot_type=7 y"}, 7}};
    size_t starts = 0;
    for (const Case& c : cases) {
        const int pid = StartKickoff(c.args);
        int code = -1;
        ASSERT_TRUE(platform::WaitProcess(pid, 60000, &code));
        EXPECT_EQ(code, 0);
        // Both cases share one folder and the file grows by a line per start, so the second case
        // waits for two lines and looks at the last.
        const std::vector<std::string> lines = ClientStarts(++starts);
        ASSERT_EQ(lines.size(), starts);
        // The pid has to be that of the kickoff spawned above, not that of the client or the test.
        EXPECT_EQ(lines.back(), Expected(c.bootType, pid));
    }
    // The worker asks for this folder in its constructor, so it has to exist even though nothing
    // was replayed.
    EXPECT_TRUE(fs::is_directory(folder_.Paths().rollbackex));
}

TEST_F(KickoffRun, ALogIsReplayedOnlyWhileNoClientRuns) {
    const upgrade::UpgradePaths& p = folder_.Paths();
    // An interrupted replacement in small: the old file lies in moveex, the new one is in place,
    // and the log names it.
    WriteFile(p.moveex + "a.dll", "old a");
    WriteFile(p.program + "a.dll", "new a");
    ASSERT_TRUE(upgrade::AppendMoveLog(p, "a.dll"));

    // A client of this installation runs: the log stays and a second client is started.
    WriteFile(p.program + "LMR.stay", "");
    const int running = platform::SpawnProcess(p.program + "LMR", {"first"}, {});
    // Waiting for the first client's line makes sure that it is up before kickoff looks for a
    // running client.
    ASSERT_EQ(ClientStarts(1).size(), 1u);
    EXPECT_EQ(RunKickoff(), 0);
    EXPECT_EQ(ClientStarts(2).size(), 2u);
    EXPECT_TRUE(fs::exists(p.logmoveex));
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "new a");
    // Two clients may be alive now, the one started above and the one kickoff added. The program
    // folder in the command line picks out those of this test and spares an LMR that belongs to
    // another installation.
    for (int pid : platform::ListProcesses("LMR.exe")) {
        if (ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find(p.program) != std::string::npos) {
            platform::TerminateProcessById(pid);
        }
    }
    int code = 0;
    ASSERT_TRUE(platform::WaitProcess(running, 10000, &code));
    // The client kickoff started is not a child of this test and cannot be waited for by pid, so
    // the process list is polled until it is empty.
    ASSERT_TRUE(WaitFor([&] { return upgrade::ClientProcesses("LMR.exe", p.program).empty(); }));
    fs::remove(p.program + "LMR.stay");

    // No client: replayed, the log consumed.
    RecoverySlot slot;
    EXPECT_EQ(RunKickoff(), 0);
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "old a");
    // The replay moves the new file aside instead of overwriting it.
    EXPECT_EQ(ReadFile(p.rollbackex + "a.dll"), "new a");
    EXPECT_FALSE(fs::exists(p.logmoveex));
    EXPECT_EQ(slot.Read(), "recovering=0");
    EXPECT_EQ(ClientStarts(3).size(), 3u);
}

// A log damaged by a NUL byte between its entries hides what follows the byte from a parse: it is
// refused whole and kept, kickoff says so, and freshen appends nothing to it.
TEST_F(KickoffRun, ALogWithANulByteIsRefusedWholeAndKept) {
    const upgrade::UpgradePaths& p = folder_.Paths();
    WriteFile(p.moveex + "a.dll", "old a");
    WriteFile(p.program + "a.dll", "new a");
    WriteFile(p.moveex + "b.dll", "old b");
    WriteFile(p.program + "b.dll", "new b");
    // The NUL is added as a character of its own, because a literal with the byte inside would be
    // cut there when made into a string.
    const std::string log = std::string("<?xml version=\"1.0\"?><lmr><log><relative>a.dll</relative></log>") + '\0' +
                            "<log><relative>b.dll</relative></log></lmr>";
    WriteFile(p.logmoveex, log);
    EXPECT_FALSE(upgrade::AppendMoveLog(p, "c.dll"));
    // Compares the whole file, including what follows the NUL, so even a partial rewrite would
    // show.
    EXPECT_EQ(ReadFile(p.logmoveex), log);

    const std::string said = folder_.Folder() + "/kickoff.out";
    const int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(out, 0);
    platform::SpawnOptions options;
    // kickoff reports the refusal on standard output, so that goes to a file which the test can
    // search.
    options.stdoutFd = out;
    platform::SetProgramFolderOverride(folder_.Folder());
    const int pid = platform::SpawnProcess(KICKOFF_PATH, {}, options);
    platform::SetProgramFolderOverride("");
    ::close(out);
    int code = -1;
    ASSERT_TRUE(platform::WaitProcess(pid, 60000, &code));
    EXPECT_EQ(code, 0);
    // A refused log does not hold up the client's start.
    EXPECT_EQ(ClientStarts(1).size(), 1u);
    EXPECT_NE(ReadFile(said).find("kickoff: the move log holds a NUL byte, refused whole"), std::string::npos)
        << ReadFile(said);
    EXPECT_EQ(ReadFile(p.logmoveex), log);
    // The entry for a.dll stands before the NUL and would parse, yet it is not restored either:
    // the log counts as a whole or not at all.
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "new a");
    EXPECT_EQ(ReadFile(p.program + "b.dll"), "new b");
}

// The replacement is killed at each point of each file; kickoff, with no client running, puts
// the installation back byte for byte and starts the client.
class CrashDuringReplacement : public KickoffRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(CrashDuringReplacement, KickoffRestoresTheInstallation) {
    // Four files in byte order: a.dll, plugin/b.so, tool, zz_new.txt (new to the installation).
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(std::string(GetParam()) + " of file " + std::to_string(index));
        // Each file index gets an installation of its own instead of the fixture's, so one crash
        // leaves nothing behind for the next.
        InstalledFolder folder;
        const upgrade::UpgradePaths& p = folder.Paths();
        fs::copy_file(FAKE_CLIENT_PATH, p.program + "LMR");
        // Taken before the new files are staged: this is the state kickoff has to bring back.
        const Snapshot before = TakeSnapshot(folder.Folder());
        folder.StageNewFiles();

        // The driver performs the replacement and dies at the named point of the file with this
        // index.
        const int driver = platform::SpawnProcess(REPLACE_DRIVER_PATH, {folder.Folder(), GetParam(), std::to_string(index)}, {});
        int code = 0;
        ASSERT_TRUE(platform::WaitProcess(driver, 60000, &code));
        // 137 stands for a process ended by signal 9. Any other code would mean that the
        // replacement ran through or failed by itself, and the rest would prove nothing.
        ASSERT_EQ(code, 128 + 9) << "the replacement was to be killed";
        // Index 1 or higher means that earlier files were already replaced, and "installed" means
        // that this one was. At the two earlier points of the first file the installation may
        // still look untouched, so no difference is demanded there.
        if (index > 0 || std::string(GetParam()) == "installed") {
            EXPECT_NE(TakeSnapshot(folder.Folder()), before);
        }

        RecoverySlot slot;
        platform::SetProgramFolderOverride(folder.Folder());
        const int kickoff = platform::SpawnProcess(KICKOFF_PATH, {}, {});
        platform::SetProgramFolderOverride("");
        ASSERT_TRUE(platform::WaitProcess(kickoff, 60000, &code));
        // Equality also demands that zz_new.txt, which the installation did not have before, is
        // gone again.
        EXPECT_EQ(TakeSnapshot(folder.Folder()), before);
        EXPECT_FALSE(fs::exists(p.logmoveex));
        EXPECT_EQ(slot.Read(), "recovering=0");
        EXPECT_TRUE(WaitFor([&] { return fs::exists(p.program + "LMR.args"); }));
        // Just at this point had the file with this index reached its place, so the replay must
        // have moved it to rollbackex. It is compared with the staged copy in download.
        if (std::string(GetParam()) == "installed") {
            // In the order in which the replacement handles them, so the index picks the file that
            // was being worked on.
            const char* names[] = {"a.dll", "plugin/b.so", "tool", "zz_new.txt"};
            EXPECT_EQ(ReadFile(p.rollbackex + names[index]), ReadFile(p.download + names[index]));
        }
    }
}

// Three points with four files each make twelve crashes. The names go to the driver as they are.
INSTANTIATE_TEST_SUITE_P(EachPoint, CrashDuringReplacement, ::testing::Values("backedup", "logged", "installed"));

TEST(RecoverySlot, AWaitingKickoffGoesOnWhenTheReplayEndsOrItsKickoffDies) {
    InstalledFolder folder;
    fs::copy_file(FAKE_CLIENT_PATH, folder.Paths().program + "LMR");
    // This test plays the replaying kickoff on another thread: it holds the replay lock.
    RecoverySlot replaying;
    std::atomic<bool> release {false};
    // The lock belongs to a thread, so the same thread has to take it and release it. This one has
    // its own slot object, while the outer one just watches the text.
    std::thread holder([&] {
        RecoverySlot own;
        ASSERT_TRUE(own.BeginReplay());
        own.Write("recovering=1");
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        own.Write("recovering=0");
        own.EndReplay();
    });
    // The holder writes the text after it has the lock, so once the text is seen the lock is held
    // as well.
    ASSERT_TRUE(WaitFor([&] { return replaying.Read() == "recovering=1"; }));
    platform::SetProgramFolderOverride(folder.Folder());
    const int waiter = platform::SpawnProcess(KICKOFF_PATH, {}, {});
    platform::SetProgramFolderOverride("");
    // It stays while the replay runs (it can only have started the client by skipping the wait).
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // kickoff takes its first look 1000 ms after it starts, so by now it has normally looked once
    // and must have been held back.
    EXPECT_FALSE(fs::exists(folder.Paths().program + "LMR.args"));
    release = true;
    holder.join();
    int code = 0;
    ASSERT_TRUE(platform::WaitProcess(waiter, 60000, &code));
    EXPECT_TRUE(WaitFor([&] { return fs::exists(folder.Paths().program + "LMR.args"); }));

    // "recovering=1" left behind by a kickoff that died: nobody holds the replay lock any more.
    replaying.Write("recovering=1");
    EXPECT_FALSE(replaying.ReplayRunsElsewhere());
    platform::SetProgramFolderOverride(folder.Folder());
    const int next = platform::SpawnProcess(KICKOFF_PATH, {}, {});
    platform::SetProgramFolderOverride("");
    ASSERT_TRUE(platform::WaitProcess(next, 60000, &code));
    // The stale text can only have changed if the new kickoff went past it and made a replay of
    // its own, which ends with this text even when there is no log.
    EXPECT_EQ(replaying.Read(), "recovering=0");
}

TEST(RecoverySlot, AKickoffKilledDuringItsReplayHoldsNobodyBack) {
    InstalledFolder folder;
    const upgrade::UpgradePaths& p = folder.Paths();
    fs::copy_file(FAKE_CLIENT_PATH, p.program + "LMR");
    WriteFile(p.moveex + "a.dll", "old a");
    WriteFile(p.program + "a.dll", "new a");
    ASSERT_TRUE(upgrade::AppendMoveLog(p, "a.dll"));
    const std::string ready = folder.Folder() + "/holding";
    // A helper process plays the kickoff that will die; it creates the file named in its argument
    // once it holds the slot.
    const int holder = platform::SpawnProcess(SLOT_HOLDER_PATH, {ready}, {});
    ASSERT_TRUE(WaitFor([&] { return fs::exists(ready); }));

    RecoverySlot slot;  // keeps the slot's text alive for the test to read
    EXPECT_EQ(slot.Read(), "recovering=1");
    platform::SetProgramFolderOverride(folder.Folder());
    const int waiter = platform::SpawnProcess(KICKOFF_PATH, {}, {});
    platform::SetProgramFolderOverride("");
    // Killing it runs no cleanup: the text stays at "recovering=1", and only the system lets go of
    // the mutex.
    platform::TerminateProcessById(holder);
    int code = 0;
    ASSERT_TRUE(platform::WaitProcess(holder, 10000, &code));
    // With the holder dead, the waiter's probe gets the abandoned mutex, so the text no longer
    // holds it back.
    ASSERT_TRUE(platform::WaitProcess(waiter, 60000, &code)) << "the waiting kickoff must not hang";
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "old a") << "the log the dead kickoff left is replayed";
    EXPECT_FALSE(fs::exists(p.logmoveex));
    EXPECT_EQ(slot.Read(), "recovering=0");
    EXPECT_TRUE(WaitFor([&] { return fs::exists(p.program + "LMR.args"); }));
}

TEST(RecoverySlot, TwoKickoffsAtOnceReplayOnceAndBothStartTheClient) {
    InstalledFolder folder;
    const upgrade::UpgradePaths& p = folder.Paths();
    fs::copy_file(FAKE_CLIENT_PATH, p.program + "LMR");
    WriteFile(p.moveex + "a.dll", "old a");
    WriteFile(p.program + "a.dll", "new a");
    ASSERT_TRUE(upgrade::AppendMoveLog(p, "a.dll"));
    platform::SetProgramFolderOverride(folder.Folder());
    // Both begin with the same wait and so look at nearly the same time. The one that misses the
    // lock polls again, and by then the log is used up or a client runs.
    const int first = platform::SpawnProcess(KICKOFF_PATH, {}, {});
    const int second = platform::SpawnProcess(KICKOFF_PATH, {}, {});
    platform::SetProgramFolderOverride("");
    int code = 0;
    ASSERT_TRUE(platform::WaitProcess(first, 60000, &code));
    ASSERT_TRUE(platform::WaitProcess(second, 60000, &code));
    EXPECT_EQ(ReadFile(p.program + "a.dll"), "old a");
    EXPECT_EQ(ReadFile(p.rollbackex + "a.dll"), "new a") << "a second replay would have moved the restored file";
    // Each start adds one line, so exactly two lines mean that neither kickoff gave up and neither
    // started the client twice.
    EXPECT_TRUE(WaitFor([&] {
        const std::string lines = ReadFile(p.program + "LMR.args");
        return std::count(lines.begin(), lines.end(), '\n') == 2;
    }));
}

TEST(RecoverySlot, ATextWithoutNulIsReadWithinTheSlot) {
    RecoverySlot slot;
    // Write keeps 4096 - 1 = 4095 characters, which leaves the last byte of the slot for the NUL.
    slot.Write(std::string(5000, 'x'));
    EXPECT_EQ(slot.Read(), std::string(4095, 'x'));
}

}  // namespace
}  // namespace kickoff
