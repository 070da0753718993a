// The shared user list: the named mapping `lumora_TShareMemory` (4096 bytes, one NUL-terminated
// XML text with a <user><name/><process/></user> per running client) guarded by the named mutex
// `lumora_TMutexShareMem`. The clients add and remove their own entries; warden reads the list,
// prunes entries of dead processes and removes the entry of a client it ended. Every change is
// one read-edit-write under the mutex, so writers in different processes never lose each
// other's entries.
#pragma once

#include <functional>
#include <string>

#include "platform/base/wintypes.h"

namespace corekit {
class CMarkup;
}

namespace warden {

constexpr DWORD kShareMemoryBytes = 4096;

class TShareMemory {
public:
    // Tests open lists of their own names, apart from the clients that run beside them.
    explicit TShareMemory(const char* mappingName = "lumora_TShareMemory",
                          const char* mutexName = "lumora_TMutexShareMem");
    ~TShareMemory();
    TShareMemory(const TShareMemory&) = delete;
    TShareMemory& operator=(const TShareMemory&) = delete;

    bool Mapped() const { return view_ != nullptr; }
    // The text as it stands, never past the view when a writer left no NUL (empty when not
    // mapped or the lock cannot be had).
    std::string Read();
    // Replaces the whole text; false when not mapped or it would not fit with its NUL.
    bool Write(const std::string& text);

    // The client's side. Add lists (userId, processId), replacing an entry of the same process;
    // an empty or unparsable text starts a new <users> root. False when not mapped or the list
    // would not fit. Remove drops the entries of the process.
    bool Add(int userId, DWORD processId);
    bool Remove(DWORD processId);

    // warden's side; a text that does not parse is left as it is.
    // The process of the first entry whose name reads as `userId` (0 when none, or when the
    // entry has no process); with `remove` that entry goes in the same lock hold.
    DWORD GetProcessOfUser(int userId, bool remove);
    // Removes the first entry whose name is exactly `name`; false when there was none.
    bool RemoveUserFromList(const char* name);
    // Removes every entry whose process `alive` denies (a missing process reads as 0, which is
    // never alive); answers how many went.
    int PruneDeadUsers(const std::function<bool(DWORD)>& alive);

private:
    // Runs `edit` on the parsed list (positioned inside the root) under the mutex and writes the
    // document back when it returns true. `startAfresh`: an empty or unparsable text becomes a
    // new <users> root instead of refusing the change.
    bool Change(const std::function<bool(corekit::CMarkup&)>& edit, bool startAfresh);

    HANDLE mapping_ = nullptr;
    HANDLE mutex_ = nullptr;
    char* view_ = nullptr;
};

}  // namespace warden
