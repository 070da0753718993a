// Where named mutexes and file mappings live between processes: files in one folder per
// user on a memory file system, locked with flock so that a crashed holder lets go.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/export.h"
#include "platform/base/unique_fd.h"

PLATFORM_PUBLIC_BEGIN

namespace platform {

// The folder (created on first use, mode 0700, refused when someone else owns it); empty when
// it cannot be used.
std::string NamedObjectFolder();

// The file name for an object of a kind ("mutex", "map") and a Windows object name. A
// "Global\" or "Local\" prefix is dropped; every byte outside [A-Za-z0-9_.-] is escaped, so
// the name can never reach outside the folder; very long names are shortened with a hash.
std::string NamedObjectFileName(const char* kind, const char* name);

// Opens a file of the folder for reading and writing, creating it when `create`; invalid on
// failure (errno set).
UniqueFd OpenNamedObjectFile(const std::string& fileName, bool create);
// Removes a file of the folder (a mapping nobody holds any more).
void RemoveNamedObjectFile(const std::string& fileName);

// Held while a process decides whether an object exists and while a last holder removes it,
// so that those decisions of different processes never interleave.
class NamedObjectGuard {
public:
    NamedObjectGuard();
    ~NamedObjectGuard();
    NamedObjectGuard(const NamedObjectGuard&) = delete;
    NamedObjectGuard& operator=(const NamedObjectGuard&) = delete;
    bool Held() const { return fd_.Valid(); }

private:
    UniqueFd fd_;
};

// Presence: every process with the object open keeps a shared lock on its presence file.
// TryClaimSole takes the lock exclusively when no other open file holds it (the first opener,
// or the last one leaving); JoinShared keeps it shared.
bool TryClaimSole(int fd);
bool JoinShared(int fd);

// The named objects of one kind this process has open, by file name, so that a second open in
// the process shares the first one's core. Hold `lock` around every call.
template <class Core>
struct OpenNamedObjects {
    std::mutex lock;
    std::unordered_map<std::string, std::weak_ptr<Core>> cores;

    std::shared_ptr<Core> Find(const std::string& fileName) {
        auto it = cores.find(fileName);
        return it == cores.end() ? nullptr : it->second.lock();
    }
    void Remember(const std::string& fileName, const std::shared_ptr<Core>& core) { cores[fileName] = core; }
    // A core is going: forget it unless a new one took its name meanwhile.
    void ForgetExpired(const std::string& fileName) {
        auto it = cores.find(fileName);
        if (it != cores.end() && it->second.expired()) cores.erase(it);
    }
};

}  // namespace platform

PLATFORM_PUBLIC_END
