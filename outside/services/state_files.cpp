/*
 * Readies a file that only its owner may read or write: missing folders first, then the file, then
 * the modes of the companions beside it.
 */
#include "outside/services/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

namespace services {

bool PrepareStateFile(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path file(path);
    // Each folder made here gets 0700 whatever the umask; folders that exist stay as they are.
    std::vector<fs::path> missing;
    for (fs::path dir = file.parent_path(); !dir.empty() && !fs::exists(dir); dir = dir.parent_path())
        missing.push_back(dir);
    // Found deepest first, so made in reverse: for a/b/f, a comes before a/b.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
        chmod(it->c_str(), 0700);
    }
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool narrowed = fchmod(fd, 0600) == 0;
    close(fd);
    // A missing companion only makes chmod fail, and that does not change the result.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) chmod((path + suffix).c_str(), 0600);
    return narrowed;
}

}  // namespace services
