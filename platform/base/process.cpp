/*
 * Resolves Windows-style program names to Linux executables, starts them with posix_spawn, and
 * waits for, lists and kills processes. A start runs from ResolveProgram through SpawnProcess to a
 * pid, which the caller gives to WaitProcess or SpawnDetached gives to a reaping thread. No table
 * of children is kept: facts about other processes are read from /proc at the moment of the
 * question and may be out of date right after. The handle functions at the end hold a pidfd
 * instead of a bare pid, so that waiting and killing stay with one process.
 */
#include "platform/base/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/errno_error.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"

extern char** environ;

namespace platform {
namespace {

// Direct calls: glibc 2.36 declares its wrappers without C linkage for C++.
int PidfdOpen(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
// The signal goes to the process the descriptor was opened for, so it cannot hit a newcomer that
// got the same pid.
int PidfdKill(int pidfd) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)); }

// The length test comes first, because the pointer arithmetic would otherwise start before the
// text.
bool EndsWithNoCase(const std::string& text, std::string_view tail) {
    return text.size() >= tail.size() && strncasecmp(text.c_str() + text.size() - tail.size(), tail.data(),
                                                     tail.size()) == 0;
}

std::string WithoutExe(std::string name) {
    if (EndsWithNoCase(name, ".exe")) name.resize(name.size() - 4);
    return name;
}

// The regular-file test is needed because a folder with its search bit set also passes access with
// X_OK.
bool IsExecutableFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// An absolute name is checked as it stands and goes no further. "tools/run" is tried in the
// program folder and then given up, while "run" goes on to the PATH folders in their order.
std::string FindExecutable(const std::string& name) {
    if (name.empty()) return {};
    if (name.front() == '/') return IsExecutableFile(name) ? name : std::string();
    std::string inFolder = ProgramFolder() + name;
    if (IsExecutableFile(inFolder)) return inFolder;
    if (name.find('/') != std::string::npos) return {};
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;  // the working folder is never searched
        std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return {};
}

// A /proc file of a process that may vanish at any moment, even between opening and reading;
// empty then. The caller's last error stays as it was: a vanished process is no failure.
std::string ReadProcFile(const std::string& path) {
    const DWORD lastError = GetLastError();
    std::string text;
    if (!ReadWholeFile(path, text)) text.clear();
    SetLastError(lastError);
    return text;
}

// The state letter of /proc/<pid>/stat; 0 when the process is gone.
char ProcessState(int pid) {
    std::string stat = ReadProcFile("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');  // the name in parentheses may itself hold ") "
    // In "812 (LMR) S 1" the last ')' is at index 8, so the letter is at index 10. Text too short
    // to hold it counts as a vanished process.
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The executable's full path; empty when it cannot be read (gone, another user's).
std::string ExecutablePath(int pid) {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length.
    ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) return {};
    std::string exe(buf, static_cast<size_t>(n));
    const std::string_view deleted = " (deleted)";  // replaced on disk while running
    if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    return exe;
}

std::string ExecutableName(int pid) {
    std::string exe = ExecutablePath(pid);
    return exe.empty() ? exe : BaseName(exe);
}

bool SameName(const std::string& a, const std::string& b, bool matchCase) {
    return a.size() == b.size() && (matchCase ? a == b : strcasecmp(a.c_str(), b.c_str()) == 0);
}

// Waits for the pidfd to report the end of its process; false on time-out.
bool PollExit(int pidfd, DWORD timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // The end is fixed once, so a signal that interrupts poll does not restart the full time: of
    // 500 ms interrupted after 200, about 300 are left.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs != INFINITE) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // poll takes a negative time as "wait for ever", so a deadline already passed must
            // become 0, which is one check without blocking.
            wait = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
        }
        struct pollfd p = {pidfd, POLLIN, 0};
        int r = poll(&p, 1, wait);
        if (r > 0) return true;
        if (r == 0) return false;
        if (errno != EINTR) return true;  // nothing sensible to wait on any more
    }
}

// A waitable process object that owns its pidfd and closes it when destroyed. Wait reports the end
// but does not reap: a child of this process remains a zombie until WaitProcess collects it.
class ProcessHandle : public KernelObject {
public:
    ProcessHandle(int pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    DWORD Wait(DWORD timeoutMs) override { return PollExit(pidfd_.Get(), timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
    int Pid() const { return pid_; }
    int PidFd() const { return pidfd_.Get(); }

private:
    int pid_;
    UniqueFd pidfd_;
};

}  // namespace

std::string ResolveProgram(const std::string& program, bool nativeText) {
    std::string native = nativeText ? program : ToNativePath(program.c_str());
    // The name without ".exe" goes through the whole search first, so an LMR found on PATH wins
    // over an LMR.exe in the program folder.
    if (EndsWithNoCase(native, ".exe")) {
        if (std::string found = FindExecutable(WithoutExe(native)); !found.empty()) return found;
    }
    return FindExecutable(native);
}

int SpawnProcess(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    std::string path = ResolveProgram(program, options.nativeText);
    if (path.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    std::vector<std::string> argvText;
    // The child's argv[0] is the resolved path, not the name the caller gave.
    argvText.push_back(path);
    for (const std::string& arg : args) argvText.push_back(options.nativeText ? arg : Cp936ToUtf8(arg));
    std::vector<char*> argv;
    // Pointers are taken only once argvText is complete, since a later push_back could move the
    // strings they point into. The vector must outlive the posix_spawn call.
    for (std::string& arg : argvText) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int targets[3] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
    const int sources[3] = {options.stdinFd, options.stdoutFd, options.stderrFd};
    for (int i = 0; i < 3; ++i) {
        if (sources[i] >= 0) posix_spawn_file_actions_adddup2(&actions, sources[i], targets[i]);
    }
    if (!options.workingFolder.empty()) {
        // The change of folder happens in the child; this process, with all its threads, stays
        // where it is.
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());
    }
    // The child starts clean whatever this process blocks or ignores (SIGPIPE, for one).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // posix_spawn ignores the mask and the default set unless these flags name them.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    // The error comes back as the return value, not in errno, so the two destroy calls can run
    // before it is examined.
    int error = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        SetLastError(WinErrorFromErrno(error));
        return -1;
    }
    return pid;
}

int SpawnDetached(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
    const int pid = SpawnProcess(program, args, options);
    // The thread holds its own copy of the pid and blocks until the program ends. It takes the
    // exit status, so a caller that also uses WaitProcess on this pid may get -1 as the exit code.
    if (pid > 0) std::thread([pid] { WaitProcess(pid, INFINITE); }).detach();
    return pid;
}

bool WaitProcess(int pid, DWORD timeoutMs, int* exitCode) {
    // Set before any check, so a time-out, an error or a process that is not our child leaves -1
    // rather than an old value.
    if (exitCode) *exitCode = -1;
    if (pid <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    UniqueFd pidfd(PidfdOpen(pid));
    // The pidfd serves for the timed wait, which waitpid does not offer. When it cannot be opened
    // because there is no such process (ESRCH), the wait counts as met and the code goes on to the
    // reaping step.
    if (pidfd.Valid()) {
        if (!PollExit(pidfd.Get(), timeoutMs)) {
            SetLastError(ERROR_TIMEOUT);
            return false;
        }
    } else if (errno != ESRCH) {
        FailFromErrno();
        return false;
    }
    int status = 0;
    pid_t r;
    // The process has ended by now, so WNOHANG costs nothing for a child and keeps the call from
    // blocking. For a process that is not our child waitpid fails, and the function still returns
    // true.
    do {
        r = waitpid(pid, &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    // A program that exits with 3 gives 3; one ended by SIGKILL (signal 9) gives 137.
    if (r == pid && exitCode) {
        *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    }
    return true;
}

std::vector<int> ListProcesses(const char* exeName, bool matchCase) {
    std::vector<int> found;
    std::string wanted = Cp936ToUtf8(exeName ? exeName : "");
    // The split is made after the conversion to UTF-8, because in code page 936 a backslash byte
    // can be the second half of a character. "bin\LMR.exe" becomes "LMR.exe" here and "LMR" in the
    // next step.
    size_t cut = wanted.find_last_of("/\\");
    if (cut != std::string::npos) wanted.erase(0, cut + 1);
    wanted = WithoutExe(wanted);
    // An empty name would equal the empty executable name of a process whose link cannot be read,
    // and so list strangers.
    if (wanted.empty()) return found;

    std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
    if (!proc) return found;
    while (struct dirent* entry = readdir(proc.get())) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Skips the entries of /proc that are not processes, such as "self" and "meminfo".
        if (pid <= 0 || *end != '\0') continue;
        char state = ProcessState(static_cast<int>(pid));
        if (state == 0 || state == 'Z' || state == 'X') continue;
        const std::string dir = "/proc/" + std::to_string(pid);
        std::string exe = ExecutableName(static_cast<int>(pid));
        std::string cmdline = ReadProcFile(dir + "/cmdline");
        // The arguments in cmdline are separated by zero bytes, so the first one ends at the first
        // zero.
        std::string argv0 = BaseName(cmdline.substr(0, cmdline.find('\0')));
        bool match;
        if (!exe.empty() || !argv0.empty()) {
            // Either name is enough, so a program started through a link with another name is
            // found by its file and by the name it was started with. This compares names only;
            // ProcessRunsFrom looks at the folder.
            match = SameName(WithoutExe(exe), wanted, matchCase) || SameName(WithoutExe(argv0), wanted, matchCase);
        } else {
            // Another user's process shows only its name, cut to 15 bytes.
            std::string comm = ReadProcFile(dir + "/comm");
            if (!comm.empty() && comm.back() == '\n') comm.pop_back();
            // The wanted name is cut to the same length, or "LongProgramName1" (16 bytes) could
            // not match its "LongProgramName".
            match = SameName(comm, wanted.substr(0, 15), matchCase);
        }
        if (match) found.push_back(static_cast<int>(pid));
    }
    return found;
}

// A child that has ended but is not yet reaped counts as gone here, although its pid is still
// taken.
bool ProcessExists(int pid) {
    if (pid <= 0) return false;
    char state = ProcessState(pid);
    return state != 0 && state != 'Z' && state != 'X';
}

bool ProcessRunsFrom(int pid, const std::string& nativeFolder) {
    if (!ProcessExists(pid) || nativeFolder.empty()) return false;
    struct stat st;
    if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != getuid()) return false;
    const std::string exe = ExecutablePath(pid);
    if (exe.empty()) return false;
    std::error_code error;
    // The link in /proc already has symbolic links resolved, so the folder must be resolved too
    // before the two are compared.
    auto folder = std::filesystem::weakly_canonical(nativeFolder, error);
    if (error) return false;
    if (!folder.has_filename()) folder = folder.parent_path();  // given with a trailing '/'
    // The comparison is exact: with the folder /opt/app, /opt/app/LMR matches and /opt/app/bin/LMR
    // does not.
    return std::filesystem::path(exe).parent_path() == folder;
}

bool TerminateProcessById(int pid) {
    // kill would take 0 as the caller's whole process group and a negative number as another group
    // or every process, so such pids must not reach it. Success means the signal was sent; the
    // process may take a moment to end.
    if (pid <= 0 || kill(pid, SIGKILL) != 0) {
        // The pid is tested first because errno says nothing about this call when kill was not
        // reached.
        SetLastError(pid <= 0 || errno == ESRCH ? ERROR_INVALID_PARAMETER : WinErrorFromErrno(errno));
        return false;
    }
    return true;
}

}  // namespace platform

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

// The access rights and the inherit flag are ignored. The process must exist at the time of the
// call; pid 0 is refused by the kernel with EINVAL and reported as an invalid parameter.
HANDLE OpenProcess(DWORD, BOOL, DWORD pid) {
    platform::UniqueFd pidfd(platform::PidfdOpen(static_cast<pid_t>(pid)));
    if (!pidfd.Valid()) {
        SetLastError(errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER : platform::WinErrorFromErrno(errno));
        return nullptr;
    }
    return platform::RegisterHandle(
        std::make_shared<platform::ProcessHandle>(static_cast<int>(pid), std::move(pidfd)));
}

BOOL TerminateProcess(HANDLE process, UINT) {
    auto handle = platform::LookupHandleAs<platform::ProcessHandle>(process);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (platform::PidfdKill(handle->PidFd()) != 0) {
        // Already ended: the caller's wish is met.
        if (errno == ESRCH) return TRUE;
        return platform::FailFromErrno();
    }
    return TRUE;
}
