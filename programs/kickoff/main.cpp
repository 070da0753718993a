// kickoff: starts the client, after putting back a replacement the upgrader left unfinished.
#include "programs/freshen/command_line.h"
#include "programs/kickoff/boot_worker.h"

int main(int argc, char** argv) {
    const int bootType = upgrade::NumberAfter(upgrade::JoinArguments(argc, argv), "boot_type=");
    kickoff::TBootWorker worker(bootType, upgrade::UpgradePaths::For());
    worker.Run();  // the launch result is not ours to act on
    return 0;
}
