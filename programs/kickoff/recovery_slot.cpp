#include "programs/kickoff/recovery_slot.h"

#include <cstring>

#include "platform/base/named_mutex.h"
#include "platform/base/shared_memory.h"
#include "platform/base/sync.h"

namespace kickoff {

const char kSlotMutexName[] = "kickoff_TMutexShareMem";
const char kSlotMappingName[] = "kickoff_TShareMemory";
const char kReplayMutexName[] = "kickoff_TMutexReplay";

namespace {
constexpr DWORD kSlotBytes = 4096;
}

RecoverySlot::RecoverySlot() {
    mutex_ = CreateMutexA(nullptr, FALSE, kSlotMutexName);
    mapping_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kSlotBytes, kSlotMappingName);
    if (mapping_) view_ = static_cast<char*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, kSlotBytes));
    replay_ = CreateMutexA(nullptr, FALSE, kReplayMutexName);
}

RecoverySlot::~RecoverySlot() {
    EndReplay();
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
    if (replay_) CloseHandle(replay_);
    if (mutex_) CloseHandle(mutex_);
}

void RecoverySlot::Write(const std::string& text) {
    if (!view_) return;
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    const size_t n = std::min<size_t>(text.size(), kSlotBytes - 1);
    std::memcpy(view_, text.data(), n);
    view_[n] = '\0';
    if (mutex_) ReleaseMutex(mutex_);
}

std::string RecoverySlot::Read() const {
    if (!view_) return {};
    if (mutex_) WaitForSingleObject(mutex_, INFINITE);
    const std::string text(view_, strnlen(view_, kSlotBytes));
    if (mutex_) ReleaseMutex(mutex_);
    return text;
}

bool RecoverySlot::BeginReplay() {
    if (replaying_) return true;
    if (!replay_) return true;  // without the lock the slot text alone serialises
    const DWORD wait = WaitForSingleObject(replay_, 0);
    replaying_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    return replaying_;
}

void RecoverySlot::EndReplay() {
    if (replaying_ && replay_) ReleaseMutex(replay_);
    replaying_ = false;
}

bool RecoverySlot::ReplayRunsElsewhere() const {
    if (!replay_ || replaying_) return false;
    const DWORD wait = WaitForSingleObject(replay_, 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ReleaseMutex(replay_);
        return false;
    }
    return true;
}

}  // namespace kickoff
