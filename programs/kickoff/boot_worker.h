// kickoff's work: wait while another kickoff replays, replay the move log when the client is not
// running, then start the client with its boot type and kickoff's process id.
#pragma once

#include <string>

#include "platform/base/wintypes.h"
#include "programs/freshen/upgrade_paths.h"
#include "programs/kickoff/recovery_slot.h"

namespace kickoff {

class TBootWorker {
public:
    // pollMs: the wait before the first look at the slot and between looks (1000 in the program).
    TBootWorker(int bootType, upgrade::UpgradePaths paths, DWORD pollMs = 1000);

    // The whole run; answers the client's pid (-1 when it could not be started).
    int Run();

    bool IsMainProgramRunning() const;
    // Replays under "recovering=1"; "recovering=0" after it, also when no log loads.
    void ReplayMoveLog();
    int LaunchMainProgram() const;
    // "boot_type=%d;startupprocess=%d"
    std::string LaunchArgument() const;

    RecoverySlot& Slot() { return slot_; }

private:
    int bootType_;
    upgrade::UpgradePaths paths_;
    DWORD pollMs_;
    RecoverySlot slot_;
};

}  // namespace kickoff
