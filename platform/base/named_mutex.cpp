#include "platform/base/named_mutex.h"

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "platform/base/errno_error.h"
#include "platform/base/named_object_files.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// One object per name and process: flock ownership belongs to an open file, so every thread and
// handle of this process must share that file and settle among themselves first.
class MutexCore {
public:
    MutexCore() = default;
    MutexCore(std::string fileName, UniqueFd presence, UniqueFd owner)
        : fileName_(std::move(fileName)), presence_(std::move(presence)), owner_(std::move(owner)) {}
    ~MutexCore();

    bool Named() const { return !fileName_.empty(); }
    DWORD Acquire(DWORD timeoutMs);
    bool Release();

private:
    DWORD AcquireAcrossProcesses(std::optional<Clock::time_point> deadline);

    std::string fileName_;
    UniqueFd presence_;  // shared lock while open
    UniqueFd owner_;     // exclusive lock while owned; holds the owner's pid
    std::mutex lock_;
    std::condition_variable freed_;
    std::thread::id ownerThread_;
    unsigned count_ = 0;  // 0 with an owner thread: that thread is still taking the file lock
};

using Registry = OpenNamedObjects<MutexCore>;

// The owner file holds the pid of the owning process, 0 when released.
int64_t ReadMark(int fd) {
    int64_t mark = 0;
    return pread(fd, &mark, sizeof(mark), 0) == sizeof(mark) ? mark : 0;
}

void WriteMark(int fd, int64_t mark) {
    if (pwrite(fd, &mark, sizeof(mark), 0) != sizeof(mark)) {
        // Nothing to do: a missing mark only hides or invents an abandonment.
    }
}

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // handles may close during static destruction
    return *registry;
}

MutexCore::~MutexCore() {
    if (!Named()) return;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        r.ForgetExpired(fileName_);
    }
    // The last holder anywhere takes the files along; openers only open them under the guard.
    NamedObjectGuard guard;
    if (guard.Held() && TryClaimSole(presence_.Get())) {
        RemoveNamedObjectFile(fileName_);
        RemoveNamedObjectFile(fileName_ + "+owner");
    }
}

DWORD MutexCore::Acquire(DWORD timeoutMs) {
    const auto self = std::this_thread::get_id();
    std::optional<Clock::time_point> deadline;
    if (timeoutMs != INFINITE) deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);

    std::unique_lock<std::mutex> l(lock_);
    if (ownerThread_ == self) {
        ++count_;
        return WAIT_OBJECT_0;
    }
    auto isFree = [&] { return ownerThread_ == std::thread::id(); };
    if (!deadline) {
        freed_.wait(l, isFree);
    } else if (!freed_.wait_until(l, *deadline, isFree)) {
        return WAIT_TIMEOUT;
    }
    ownerThread_ = self;
    count_ = 0;
    if (!Named()) {
        count_ = 1;
        return WAIT_OBJECT_0;
    }
    l.unlock();
    DWORD result = AcquireAcrossProcesses(deadline);
    l.lock();
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        count_ = 1;
    } else {
        ownerThread_ = std::thread::id();
        freed_.notify_one();
    }
    return result;
}

DWORD MutexCore::AcquireAcrossProcesses(std::optional<Clock::time_point> deadline) {
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        int r = flock(owner_.Get(), deadline ? LOCK_EX | LOCK_NB : LOCK_EX);
        if (r == 0) break;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) {
            SetLastError(WinErrorFromErrno(errno));
            return WAIT_FAILED;
        }
        auto now = Clock::now();
        if (now >= *deadline) return WAIT_TIMEOUT;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, *deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
    // An owner that ended without releasing left its pid behind.
    bool abandoned = ReadMark(owner_.Get()) != 0;
    WriteMark(owner_.Get(), getpid());
    return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

bool MutexCore::Release() {
    std::lock_guard<std::mutex> l(lock_);
    if (ownerThread_ != std::this_thread::get_id() || count_ == 0) return false;
    if (--count_ > 0) return true;
    if (Named()) {
        WriteMark(owner_.Get(), 0);
        flock(owner_.Get(), LOCK_UN);
    }
    ownerThread_ = std::thread::id();
    freed_.notify_one();
    return true;
}

class MutexHandle : public KernelObject {
public:
    explicit MutexHandle(std::shared_ptr<MutexCore> core) : core_(std::move(core)) {}
    DWORD Wait(DWORD timeoutMs) override { return core_->Acquire(timeoutMs); }
    MutexCore& Core() { return *core_; }

private:
    std::shared_ptr<MutexCore> core_;
};

// Finds or opens the named mutex; `existed` tells whether any process had it open before.
std::shared_ptr<MutexCore> OpenNamed(const char* name, bool create, bool& existed) {
    std::string fileName = NamedObjectFileName("mutex", name);
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    if (auto core = r.Find(fileName)) {
        existed = true;
        return core;
    }
    NamedObjectGuard guard;
    if (!guard.Held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    UniqueFd presence = OpenNamedObjectFile(fileName, true);
    // '+' never survives escaping, so this name cannot be another mutex's presence file.
    UniqueFd owner = OpenNamedObjectFile(fileName + "+owner", true);
    if (!presence.Valid() || !owner.Valid()) {
        FailFromErrno();
        return nullptr;
    }
    bool sole = TryClaimSole(presence.Get());
    if (sole && !create) {
        RemoveNamedObjectFile(fileName);
        RemoveNamedObjectFile(fileName + "+owner");
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    // A new object forgets the mark of a holder from an earlier life of the name.
    if (sole) WriteMark(owner.Get(), 0);
    if (!JoinShared(presence.Get())) {
        FailFromErrno();
        return nullptr;
    }
    existed = !sole;
    auto core = std::make_shared<MutexCore>(fileName, std::move(presence), std::move(owner));
    r.Remember(fileName, core);
    return core;
}

}  // namespace
}  // namespace platform

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    using namespace platform;
    std::shared_ptr<MutexCore> core;
    bool existed = false;
    if (name && *name) {
        core = OpenNamed(name, true, existed);
        if (!core) return nullptr;
    } else {
        core = std::make_shared<MutexCore>();
    }
    if (initialOwner && !existed) core->Acquire(INFINITE);
    HANDLE handle = RegisterHandle(std::make_shared<MutexHandle>(std::move(core)));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenMutexA(DWORD, BOOL, LPCSTR name) {
    using namespace platform;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    auto core = OpenNamed(name, false, existed);
    if (!core) return nullptr;
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_shared<MutexHandle>(std::move(core)));
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto handle = platform::LookupHandleAs<platform::MutexHandle>(mutex);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!handle->Core().Release()) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
    }
    return TRUE;
}
