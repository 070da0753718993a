/*
 * Starts real programs and checks that they are found, waited for, ended and reaped, both through
 * the platform's own calls and through Win32-style handles. The fixture puts copies of two system
 * tools in a program folder, so that names like "Sleeper.exe" resolve there, and its TearDown ends
 * the children that Spawn recorded. A pid names a child only until it is reaped, so many checks
 * depend on whether WaitProcess has collected it yet.
 */
#include "platform/base/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/base/paths.h"
#include "platform/testing/temp_folder.h"

namespace {

namespace fs = std::filesystem;

bool Contains(const std::vector<int>& pids, int pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); }

// A program folder of its own holding copies of two system tools under the suite's kind of
// names: Reporter prints environment variables, Sleeper sleeps.
class ProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        // CopyFileA carries the source's mode over, so the copy is executable as it stands.
        ASSERT_TRUE(CopyFileA("/usr/bin/printenv", (dir_ + "/Reporter").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA("/usr/bin/sleep", (dir_ + "/Sleeper").c_str(), FALSE));
    }
    void TearDown() override {
        for (int pid : spawned_) {
            // Only a child not yet reaped: a reaped pid may already belong to another program.
            siginfo_t info;
            // WNOHANG makes this a mere look, and WNOWAIT leaves an ended child to be collected by
            // WaitProcess below. The call succeeds for a child that is running or a zombie, and
            // fails once it has been reaped.
            if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) continue;
            kill(pid, SIGKILL);
            platform::WaitProcess(pid, INFINITE);
        }
    }

    int Spawn(const std::string& program, const std::vector<std::string>& args, platform::SpawnOptions options = {}) {
        int pid = platform::SpawnProcess(program, args, options);
        // A failed start returns -1, which must not be recorded: kill with -1 signals every
        // process the user may reach.
        if (pid > 0) spawned_.push_back(pid);
        return pid;
    }

    // Runs the program with its output into a pipe and returns that output.
    static std::string Output(const std::string& program, const std::vector<std::string>& args) {
        int fds[2];
        if (pipe(fds) != 0) return "<no pipe>";
        platform::SpawnOptions options;
        options.stdoutFd = fds[1];
        int pid = platform::SpawnProcess(program, args, options);
        // The parent's copy of the write end must go before reading, or the loop below would never
        // see the end of the output.
        close(fds[1]);
        std::string out;
        char buf[512];
        // The pipe is drained before waiting, since a child blocked on a full pipe would never
        // exit.
        for (ssize_t n; pid > 0 && (n = read(fds[0], buf, sizeof(buf))) > 0;) out.append(buf, static_cast<size_t>(n));
        close(fds[0]);
        if (pid <= 0) return "<not started>";
        int code = -1;
        // A failed wait or a non-zero exit is written into the text, so the caller's plain
        // comparison fails and shows the code.
        if (!platform::WaitProcess(pid, INFINITE, &code) || code != 0) out += "<exit " + std::to_string(code) + ">";
        return out;
    }

    platform::testing::ScopedProgramFolder folder_;
    const std::string dir_ = folder_.Path();
    std::vector<int> spawned_;
};

TEST_F(ProcessTest, WindowsProgramNameRunsFromTheProgramFolderAndSeesItsOverride) {
    // The ".exe" ending is dropped, and the program folder is searched for what remains.
    EXPECT_EQ(platform::ResolveProgram("Reporter.exe"), dir_ + "/Reporter");
    EXPECT_EQ(platform::ResolveProgram("printenv"), "/usr/bin/printenv") << "bare names fall back to PATH";
    EXPECT_EQ(platform::ResolveProgram("NoSuchProgram.exe"), "");

    // printenv prints the bare value and a newline, so this shows the folder as the child sees it
    // in its environment.
    EXPECT_EQ(Output("Reporter.exe", {"LMR_PROGRAM_DIR"}), dir_ + "\n");
}

TEST_F(ProcessTest, ArgumentsReachTheProgramVerbatimAsUtf8) {
    // No shell sees them: quoting, substitution and separators stay plain text.
    EXPECT_EQ(Output("/bin/echo", {"a b", "$(id)", "x;y", "`z`", "boot_type=1;startupprocess=7"}),
              "a b $(id) x;y `z` boot_type=1;startupprocess=7\n");
    // The argument is in code page 936 here, and the child must receive it as UTF-8.
    EXPECT_EQ(Output("/bin/echo", {"中文"}), std::string(reinterpret_cast<const char*>(u8"中文")) + "\n");
}

TEST_F(ProcessTest, ExitStatusAndFailures) {
    int code = -1;
    int pid = Spawn("false", {});
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(platform::WaitProcess(pid, INFINITE, &code));
    EXPECT_EQ(code, 1);

    EXPECT_EQ(platform::SpawnProcess("NoSuchProgram.exe", {}), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    pid = Spawn("Sleeper.exe", {"30"});
    ASSERT_GT(pid, 0);
    // A timeout of 0 only polls: false means still running, and the child stays unreaped.
    EXPECT_FALSE(platform::WaitProcess(pid, 0));
    EXPECT_TRUE(platform::ProcessExists(pid));
    EXPECT_TRUE(platform::TerminateProcessById(pid));
    EXPECT_TRUE(platform::WaitProcess(pid, INFINITE, &code));
    // Death by a signal is reported as shells do it, 128 plus the signal number: SIGKILL is 9, so
    // 137.
    EXPECT_EQ(code, 128 + SIGKILL);
    // Existence ends with the reaping above, after which terminating the same pid has to fail.
    EXPECT_FALSE(platform::ProcessExists(pid));
    EXPECT_FALSE(platform::TerminateProcessById(pid));
}

TEST_F(ProcessTest, DetachedProgramIsReapedWithoutAWaiter) {
    const int pid = platform::SpawnDetached("true", {});
    ASSERT_GT(pid, 0);
    // Once reaped the pid is no longer our child (a zombie still would be).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    siginfo_t info{};
    // WNOWAIT keeps the test from reaping the child itself. The call returns 0 while the pid is
    // still our child, so the loop ends when someone else has reaped it or the time is up, and the
    // check after it tells which.
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT), -1);
    EXPECT_EQ(errno, ECHILD);

    EXPECT_EQ(platform::SpawnDetached("NoSuchProgram.exe", {}), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(ProcessTest, ProcessesAreFoundByTheirWindowsExecutableName) {
    int pid = Spawn("Sleeper.exe", {"30"});
    ASSERT_GT(pid, 0);
    // The ".exe" ending is optional, but the rest must match whole: "Sleepe.exe" finds nothing.
    // Case counts only when matchCase is set.
    struct Case {
        const char* name;
        bool matchCase;
        bool found;
    } cases[] = {
        {"Sleeper.exe", false, true}, {"sleeper.EXE", false, true}, {"Sleeper", true, true},
        {"Sleeper.exe", true, true},  {"sleeper.exe", true, false}, {"Sleepe.exe", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Contains(platform::ListProcesses(c.name, c.matchCase), pid), c.found) << c.name;
    }

    // An upgrade replaces the file under the running program; it still counts as running.
    ASSERT_TRUE(CopyFileA("/usr/bin/sleep", (dir_ + "/Sleeper.new").c_str(), FALSE));
    // On Linux the /proc exe link of the running process now ends in " (deleted)", which the name
    // comparison has to cope with.
    ASSERT_TRUE(MoveFileExA((dir_ + "/Sleeper.new").c_str(), (dir_ + "/Sleeper").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(Contains(platform::ListProcesses("Sleeper.exe", false), pid));

    // Ended but not yet reaped: gone as far as the suite can tell.
    HANDLE h = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(h, 4));
    EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
    EXPECT_FALSE(Contains(platform::ListProcesses("Sleeper.exe", false), pid));
    CloseHandle(h);
}

TEST_F(ProcessTest, AProgramRunsFromTheFolderItsExecutableLiesIn) {
    const int pid = Spawn("Sleeper.exe", {"30"});
    ASSERT_GT(pid, 0);
    const int system = Spawn("/usr/bin/sleep", {"30"});
    ASSERT_GT(system, 0);
    // A trailing "/" or "/." names the same folder, but the parent folder does not count, nor does
    // an empty one. Pids 0 and -1 name no single process and give false.
    struct Case {
        int pid;
        std::string folder;
        bool runsFrom;
    } cases[] = {
        {pid, dir_, true}, {pid, dir_ + "/", true}, {pid, dir_ + "/.", true}, {pid, fs::path(dir_).parent_path(), false},
        {pid, "", false},  {system, dir_, false},   {system, "/usr/bin", true}, {0, dir_, false}, {-1, dir_, false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::ProcessRunsFrom(c.pid, c.folder), c.runsFrom) << c.pid << " " << c.folder;
    kill(pid, SIGKILL);
    platform::WaitProcess(pid, INFINITE);
    EXPECT_FALSE(platform::ProcessRunsFrom(pid, dir_));  // gone
}

TEST_F(ProcessTest, ListingSurvivesProcessesEndingWhileItReads) {
    // The one steady process, which must appear in every listing; "infinity" lets it outlast the
    // loop however slow that is.
    int pid = Spawn("Sleeper.exe", {"infinity"});
    ASSERT_GT(pid, 0);
    // Children killed and reaped in batches while the listing runs: some vanish between the
    // opening and the reading of their /proc files.
    struct Churn {
        // Declared before the thread, which reads it as soon as it starts.
        std::atomic<bool> stop{false};
        std::thread thread{[this] {
            std::vector<int> batch;
            while (!stop) {
                for (int i = 0; i < 40; ++i) {
                    // Calls SpawnProcess directly, because the fixture's Spawn would change
                    // spawned_ from a second thread.
                    if (int child = platform::SpawnProcess("Sleeper.exe", {"30"}); child > 0) batch.push_back(child);
                }
                for (int child : batch) {
                    kill(child, SIGKILL);
                    platform::WaitProcess(child, INFINITE);
                }
                batch.clear();
            }
        }};
        // Also runs when an ASSERT returns early. Destroying a thread that is still joinable would
        // end the whole program.
        ~Churn() {
            stop = true;
            thread.join();
        }
    } churn;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(Contains(platform::ListProcesses("Sleeper.exe"), pid)) << "listing " << i;
    }
}

TEST_F(ProcessTest, OpenProcessOfNoProcessFails) {
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
    // Expects the test executable itself to carry this name.
    EXPECT_TRUE(Contains(platform::ListProcesses("platform_base_process_test"), getpid()));
    // Far above the highest pid Linux hands out, so no process can have it.
    EXPECT_EQ(OpenProcess(PROCESS_TERMINATE, FALSE, 0x7FFFFFF0u), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

}  // namespace
