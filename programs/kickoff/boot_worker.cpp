/*
 * Starts the client, with a recovery in front of it where one is due. Run polls until no other
 * live process is replaying, then either finds the client running and skips the replay, or takes
 * the replay lock, replays the log and lets go of the lock. Both ways out of the loop lead to
 * LaunchMainProgram, so neither a running client nor a refused log prevents the start.
 */
#include "programs/kickoff/boot_worker.h"

#include <cstdio>
#include <thread>

#include "platform/base/process.h"
#include "programs/freshen/client_processes.h"
#include "programs/freshen/replace_files.h"

namespace kickoff {

namespace {
constexpr char kRecovering[] = "recovering=1";
constexpr char kRecovered[] = "recovering=0";
}  // namespace

TBootWorker::TBootWorker(int bootType, upgrade::UpgradePaths paths, DWORD pollMs)
    : bootType_(bootType), paths_(std::move(paths)), pollMs_(pollMs) {
    // The result is not looked at: a folder that could not be made does not stop the launch.
    upgrade::MakeUpgradeFolders(paths_, false);
}

int TBootWorker::Run() {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs_));
        // "recovering=1" left by a kickoff that died holds nobody back.
        if (slot_.Read() == kRecovering && slot_.ReplayRunsElsewhere()) continue;
        // Looked at before the lock is taken, because the files of a running client must not be
        // swapped under it.
        if (IsMainProgramRunning()) break;
        if (!slot_.BeginReplay()) continue;  // another kickoff began between the two looks
        ReplayMoveLog();
        slot_.EndReplay();
        break;
    }
    return LaunchMainProgram();
}

bool TBootWorker::IsMainProgramRunning() const {
    return !upgrade::ClientProcesses("LMR.exe", paths_.program).empty();
}

void TBootWorker::ReplayMoveLog() {
    slot_.Write(kRecovering);
    const upgrade::ReplayResult result = upgrade::ReplayMoveLog(paths_);
    if (result.refused) std::printf("kickoff: %d move-log entries leave the program folder, refused\n", result.refused);
    if (result.damaged) std::printf("kickoff: the move log holds a NUL byte, refused whole: nothing restored, the log kept\n");
    // Written after a refused log too, so the slot does not go on announcing a replay that is
    // over.
    slot_.Write(kRecovered);
}

std::string TBootWorker::LaunchArgument() const {
    char text[64];
    // Boot type 7 from process 1234 gives "boot_type=7;startupprocess=1234". The 26 fixed
    // characters, two ints of at most 11 and the NUL need 49 of the 64 bytes.
    std::snprintf(text, sizeof(text), "boot_type=%d;startupprocess=%d", bootType_,
                  static_cast<int>(GetCurrentProcessId()));
    return text;
}

int TBootWorker::LaunchMainProgram() const {
    platform::SpawnOptions options;
    options.nativeText = true;
    return platform::SpawnDetached(paths_.program + "LMR", {LaunchArgument()}, options);
}

}  // namespace kickoff
