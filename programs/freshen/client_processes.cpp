/*
 * Finds processes by name, owner and the folder of their executable, then ends them in two stages:
 * a SIGTERM to each, and a kill for those still there at the bound. The ending side repeats the
 * whole search at every poll instead of watching the first pids, so clients started meanwhile are
 * caught too.
 */
#include "programs/freshen/client_processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/base/process.h"

namespace upgrade {

namespace {

// The path the kernel holds for the running program; empty when the process is gone or its link
// cannot be read.
std::string ExecutableOf(int pid) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return {};
    // readlink writes no terminating zero, so the length has to come from n.
    std::string path(target, static_cast<size_t>(n));
    // Still the client when its file was replaced while it ran.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

// The kernel's link is already resolved, so a folder reached through a symbolic link would not
// match it unless resolved too. A folder that does not resolve is used as given.
std::string Canonical(const std::string& folder) {
    char resolved[PATH_MAX];
    std::string out = realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
    // The closing slash keeps "/opt/lmr" from matching "/opt/lmr2/LMR".
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

}  // namespace

std::vector<int> ClientProcesses(const char* exeName, const std::string& nativeProgramFolder) {
    std::vector<int> found;
    const std::string folder = Canonical(nativeProgramFolder);
    const uid_t me = getuid();
    for (int pid : platform::ListProcesses(exeName, true)) {
        struct stat st {};
        // A failing stat usually means that the process ended after it was listed.
        if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != me) continue;
        const std::string exe = ExecutableOf(pid);
        if (exe.size() <= folder.size() || exe.compare(0, folder.size(), folder) != 0) continue;
        if (exe.find('/', folder.size()) != std::string::npos) continue;  // in the folder itself
        found.push_back(pid);
    }
    return found;
}

int EndClientProcesses(const std::vector<const char*>& exeNames, const std::string& nativeProgramFolder,
                       int boundMs) {
    auto running = [&] {
        std::vector<int> all;
        for (const char* name : exeNames) {
            const std::vector<int> found = ClientProcesses(name, nativeProgramFolder);
            all.insert(all.end(), found.begin(), found.end());
        }
        return all;
    };
    // Killed at once, a client lost what its windows held typed: it is asked to end as the
    // program's own end of a session ends it. One that starts meanwhile is asked too.
    std::vector<int> asked;
    auto askNew = [&](const std::vector<int>& pids) {
        for (int pid : pids) {
            // A pid is asked once only, however many polls still find it.
            if (std::find(asked.begin(), asked.end(), pid) != asked.end()) continue;
            asked.push_back(pid);
            ::kill(pid, SIGTERM);
        }
    };
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    std::vector<int> left = running();
    askNew(left);
    // With nothing running at the start the loop is skipped and the result is 0.
    while (!left.empty() && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = running();
        askNew(left);
    }
    // Each pid here is also in asked, since askNew follows every search.
    for (int pid : left) {
        if (!platform::TerminateProcessById(pid)) continue;
        std::printf("freshen: client process %d had not ended %d ms after it was asked to; it was killed\n", pid,
                    boundMs);
    }
    std::fflush(stdout);
    int ended = 0;
    // Those left at the bound are counted without looking again; the others count only if they are
    // gone.
    for (int pid : asked)
        if (!platform::ProcessExists(pid) || std::find(left.begin(), left.end(), pid) != left.end()) ++ended;
    return ended;
}

int EndClientProcesses(const char* exeName, const std::string& nativeProgramFolder, int boundMs) {
    return EndClientProcesses(std::vector<const char*>{exeName}, nativeProgramFolder, boundMs);
}

}  // namespace upgrade
