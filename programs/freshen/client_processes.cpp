#include "programs/freshen/client_processes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/base/process.h"

namespace upgrade {

namespace {

std::string ExecutableOf(int pid) {
    char target[PATH_MAX];
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n <= 0) return {};
    std::string path(target, static_cast<size_t>(n));
    // Still the client when its file was replaced while it ran.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
        path.resize(path.size() - deleted.size());
    }
    return path;
}

std::string Canonical(const std::string& folder) {
    char resolved[PATH_MAX];
    std::string out = realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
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
        if (stat(("/proc/" + std::to_string(pid)).c_str(), &st) != 0 || st.st_uid != me) continue;
        const std::string exe = ExecutableOf(pid);
        if (exe.size() <= folder.size() || exe.compare(0, folder.size(), folder) != 0) continue;
        if (exe.find('/', folder.size()) != std::string::npos) continue;  // in the folder itself
        found.push_back(pid);
    }
    return found;
}

int EndClientProcesses(const char* exeName, const std::string& nativeProgramFolder) {
    int ended = 0;
    for (int pid : ClientProcesses(exeName, nativeProgramFolder)) {
        if (platform::TerminateProcessById(pid)) ++ended;
    }
    return ended;
}

}  // namespace upgrade
