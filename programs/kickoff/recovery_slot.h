// kickoff's recovery slot: a 4096-byte named text shared by every kickoff of the user, guarded
// by the named mutex kickoff_TMutexShareMem, reading "recovering=1" while one of them replays.
// The text is warden's shared memory (TShareMemory) under kickoff's own names.
// Beside it, a second named mutex is held for the whole replay, so a waiter can tell a replay
// that is still running from one whose kickoff died (a dead holder lets go of it).
#pragma once

#include <string>

#include "platform/base/handles.h"
#include "programs/warden/share_memory.h"

namespace kickoff {

extern const char kSlotMutexName[];    // "kickoff_TMutexShareMem"
extern const char kSlotMappingName[];  // the mapping's own name
extern const char kReplayMutexName[];

class RecoverySlot {
public:
    RecoverySlot();
    ~RecoverySlot();
    RecoverySlot(const RecoverySlot&) = delete;
    RecoverySlot& operator=(const RecoverySlot&) = delete;

    // Both do nothing without a view. The text is cut to fit with its NUL.
    void Write(const std::string& text);
    // Up to the first NUL, and never past the slot's end.
    std::string Read() const;

    // Held while this process replays; false when another live process holds it.
    bool BeginReplay();
    void EndReplay();
    // True while some other live process holds the replay lock.
    bool ReplayRunsElsewhere() const;

private:
    mutable warden::TShareMemory text_;
    HANDLE replay_ = nullptr;
    bool replaying_ = false;
};

}  // namespace kickoff
