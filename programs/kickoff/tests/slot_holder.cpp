// Plays a kickoff that is replaying: holds the replay lock with the slot at "recovering=1",
// writes <argv[1]> when it does, and stays until killed.
#include <unistd.h>

#include <fstream>

#include "programs/kickoff/recovery_slot.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    kickoff::RecoverySlot slot;
    if (!slot.BeginReplay()) return 1;
    slot.Write("recovering=1");
    std::ofstream(argv[1]) << "holding\n";
    for (;;) pause();
}
