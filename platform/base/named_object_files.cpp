/*
 * Maps object names to lock files in a per-user folder and takes flock locks on them. Opening,
 * removing and guarding each work out the folder again, so when it is unusable an open fails, a
 * removal does nothing and a guard is not held. The guard locks the folder itself, while presence
 * locks sit on files inside it, so the two don't collide.
 */
#include "platform/base/named_object_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// A signal can interrupt a waiting flock, so EINTR means try again; other errors stay in errno.
int FlockRetrying(int fd, int operation) {
    int r;
    do {
        r = flock(fd, operation);
    } while (r != 0 && errno == EINTR);
    return r;
}

}  // namespace

std::string NamedObjectFolder() {
    struct stat st;
    std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string folder = base + "/named-objects-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // The base is world-writable: only a real folder of our own, closed to others, will do.
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        return {};
    }
    return folder;
}

std::string NamedObjectFileName(const char* kind, const char* name) {
    std::string_view raw = name ? name : "";
    // At most one prefix is dropped: `Global\Local\a` leaves `Local\a`, which is escaped to
    // `Local%5Ca`.
    for (std::string_view prefix : {"Global\\", "Local\\"}) {
        if (raw.starts_with(prefix)) {
            raw.remove_prefix(prefix.size());
            break;
        }
    }
    std::string escaped;
    for (unsigned char c : raw) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
            c == '.') {
            escaped += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", c);
            escaped += hex;
        }
    }
    if (escaped.size() > 160) {
        uint64_t hash = 14695981039346656037ull;  // FNV-1a keeps distinct long names apart
        for (unsigned char c : raw) hash = (hash ^ c) * 1099511628211ull;
        char tail[24];
        std::snprintf(tail, sizeof(tail), "~%016llx", static_cast<unsigned long long>(hash));
        // This gives 120 + 1 + 16 = 137 characters. The hash covers the whole raw name, so cutting
        // through a %XX escape does not merge names.
        escaped = escaped.substr(0, 120) + tail;
    }
    return std::string(kind) + "." + escaped;
}

UniqueFd OpenNamedObjectFile(const std::string& fileName, bool create) {
    std::string folder = NamedObjectFolder();
    if (folder.empty()) {
        errno = EACCES;
        return UniqueFd();
    }
    std::string path = folder + "/" + fileName;
    // Close-on-exec: a started program must not inherit, and so keep, our locks.
    return UniqueFd(open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600));
}

void RemoveNamedObjectFile(const std::string& fileName) {
    std::string folder = NamedObjectFolder();
    if (!folder.empty()) unlink((folder + "/" + fileName).c_str());
}

NamedObjectGuard::NamedObjectGuard() {
    std::string folder = NamedObjectFolder();
    if (folder.empty()) return;
    UniqueFd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // On failure fd_ stays invalid, so callers must check Held() before relying on exclusion.
    if (fd.Valid() && FlockRetrying(fd.Get(), LOCK_EX) == 0) fd_ = std::move(fd);
}

NamedObjectGuard::~NamedObjectGuard() = default;  // closing the folder releases the lock

bool TryClaimSole(int fd) { return FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0; }

// Converting an exclusive lock to shared is not atomic in flock, so NamedObjectGuard must keep
// other claimants out meanwhile.
bool JoinShared(int fd) { return FlockRetrying(fd, LOCK_SH) == 0; }

}  // namespace platform
