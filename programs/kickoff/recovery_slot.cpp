/*
 * Pairs a shared text, which announces a replay, with a named mutex, which shows that the
 * replaying process still lives. BeginReplay and EndReplay bracket a replay and must run on the
 * same thread, since a mutex belongs to the thread that took it. The flag replaying_ records that
 * this object owns it.
 */
#include "programs/kickoff/recovery_slot.h"

#include "platform/base/named_mutex.h"
#include "platform/base/sync.h"

namespace kickoff {

const char kSlotMutexName[] = "kickoff_TMutexShareMem";
const char kSlotMappingName[] = "kickoff_TShareMemory";
const char kReplayMutexName[] = "kickoff_TMutexReplay";

RecoverySlot::RecoverySlot() : text_(kSlotMappingName, kSlotMutexName) {
    replay_ = CreateMutexA(nullptr, FALSE, kReplayMutexName);
}

RecoverySlot::~RecoverySlot() {
    EndReplay();
    if (replay_) CloseHandle(replay_);
}

void RecoverySlot::Write(const std::string& text) { text_.Write(text.substr(0, warden::kShareMemoryBytes - 1)); }

std::string RecoverySlot::Read() const { return text_.Read(); }

bool RecoverySlot::BeginReplay() {
    // A mutex counts its owner's waits, so taking it twice would leave it held after the single
    // release in EndReplay.
    if (replaying_) return true;
    if (!replay_) return true;  // without the lock the slot text alone serialises
    const DWORD wait = WaitForSingleObject(replay_, 0);
    // WAIT_ABANDONED means the last owner ended without releasing; the wait grants ownership all
    // the same.
    replaying_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return replaying_;
}

void RecoverySlot::EndReplay() {
    if (replaying_ && replay_) ReleaseMutex(replay_);
    replaying_ = false;
}

bool RecoverySlot::ReplayRunsElsewhere() const {
    if (!replay_ || replaying_) return false;
    // Probes with a zero timeout: getting the mutex proves that nobody held it, and it is given
    // back at once.
    const DWORD wait = WaitForSingleObject(replay_, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ReleaseMutex(replay_);
        return false;
    }
    return true;
}

}  // namespace kickoff
