/*
 * Implements file mappings on shared memory: named ones on a lock-protected file, unnamed ones on
 * a memfd. Creating or opening yields a MappingCore, which handles and views share by reference;
 * when the last reference goes, its destructor tries to remove the file. A registry per process
 * finds the open core of a name and remembers the length of each view. Its mutex is taken before
 * the NamedObjectGuard where both are held, and a core must not be released under that mutex,
 * because the destructor locks it again.
 */
#include "platform/base/shared_memory.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/base/errno_error.h"
#include "platform/base/named_object_files.h"

namespace platform {
namespace {

// One object per name and process, shared by its handles and views.
class MappingCore {
public:
    MappingCore(std::string fileName, UniqueFd fd, uint64_t size, bool readOnly)
        : fileName_(std::move(fileName)), fd_(std::move(fd)), size_(size), readOnly_(readOnly) {}
    ~MappingCore();

    int Fd() const { return fd_.Get(); }
    uint64_t Size() const { return size_; }
    bool ReadOnly() const { return readOnly_; }

private:
    std::string fileName_;  // empty: unnamed
    UniqueFd fd_;           // named: shared lock while this process holds the mapping
    uint64_t size_;
    bool readOnly_;
};

// Adds the mapped views to the open names, under the same lock. Each view is keyed by its base
// address and holds a reference to its core and its length in bytes.
struct Registry : OpenNamedObjects<MappingCore> {
    std::map<const void*, std::pair<std::shared_ptr<MappingCore>, size_t>> views;
};

Registry& TheRegistry() {
    static Registry* registry = new Registry;  // views may be unmapped during static destruction
    return *registry;
}

// Runs when neither a handle nor a view is left. The registry lock is released before the guard is
// taken. The file is removed only if the sole claim succeeds; otherwise another holder is still
// using it and will do this in its turn.
MappingCore::~MappingCore() {
    if (fileName_.empty()) return;
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        r.ForgetExpired(fileName_);
    }
    NamedObjectGuard guard;
    if (guard.Held() && TryClaimSole(fd_.Get())) RemoveNamedObjectFile(fileName_);
}

// One handle's hold on a core, with its own write permission, so handles to the same memory can
// differ in what they may map. Waiting on a mapping has no meaning and fails.
class MappingHandle : public KernelObject {
public:
    MappingHandle(std::shared_ptr<MappingCore> core, bool writable) : core_(std::move(core)), writable_(writable) {}
    DWORD Wait(DWORD) override {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const std::shared_ptr<MappingCore>& Core() const { return core_; }
    bool Writable() const { return writable_; }

private:
    std::shared_ptr<MappingCore> core_;
    bool writable_;
};

// Finds, opens or creates the named mapping. A creator sets `existed`; an opener (size 0) gets
// null when no process holds it.
std::shared_ptr<MappingCore> OpenNamed(const char* name, uint64_t createSize, bool readOnly, bool& existed) {
    std::string fileName = NamedObjectFileName("map", name);
    // Size 0 is the mark of an opener, which is why CreateFileMappingA refuses it beforehand.
    const bool create = createSize != 0;
    Registry& r = TheRegistry();
    // Held to the end, so that two threads asking for the same name cannot each build a core for
    // it.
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
    UniqueFd fd = OpenNamedObjectFile(fileName, create);
    if (!fd.Valid()) {
        FailFromErrno();
        return nullptr;
    }
    // Success means no one else holds the file, so its content is left over; failure means the
    // mapping is live and its size must be taken from the file.
    bool sole = TryClaimSole(fd.Get());
    uint64_t size = createSize;
    if (sole && !create) {
        RemoveNamedObjectFile(fileName);  // left by a holder that crashed
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (sole) {
        // Whatever an earlier life of the name left is discarded: new memory reads as zeros.
        if (ftruncate(fd.Get(), 0) != 0 || ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) {
            FailFromErrno();
            return nullptr;
        }
    } else {
        struct stat st;
        if (fstat(fd.Get(), &st) != 0) {
            FailFromErrno();
            return nullptr;
        }
        size = static_cast<uint64_t>(st.st_size);
    }
    // Swaps the sole claim for the shared lock that marks this process as a holder. The guard is
    // still held, so processes that take it cannot step in before the file has its size and lock.
    if (!JoinShared(fd.Get())) {
        FailFromErrno();
        return nullptr;
    }
    existed = !sole;
    auto core = std::make_shared<MappingCore>(fileName, std::move(fd), size, readOnly);
    r.Remember(fileName, core);
    return core;
}

}  // namespace
}  // namespace platform

HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCSTR name) {
    using namespace platform;
    if (file != INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The two halves form one 64-bit size: high 1 and low 0 give 4294967296 bytes.
    const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only the low byte holds the page protection; flags above it are ignored.
    const bool readOnly = (protect & 0xFF) == PAGE_READONLY;
    std::shared_ptr<MappingCore> core;
    bool existed = false;
    if (name && *name) {
        core = OpenNamed(name, size, readOnly, existed);
        if (!core) return nullptr;
    } else {
        // The memory has no name in any folder and goes away with its last descriptor and view.
        // The core gets an empty file name, so its destructor has nothing to remove.
        UniqueFd fd(memfd_create("mapping", MFD_CLOEXEC));
        if (!fd.Valid() || ftruncate(fd.Get(), static_cast<off_t>(size)) != 0) {
            FailFromErrno();
            return nullptr;
        }
        core = std::make_shared<MappingCore>(std::string(), std::move(fd), size, readOnly);
    }
    HANDLE handle = RegisterHandle(std::make_shared<MappingHandle>(std::move(core), !readOnly));
    // Set last, so that the caller can tell a new mapping from an existing one although both
    // return a handle.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
    using namespace platform;
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool existed = false;
    auto core = OpenNamed(name, 0, false, existed);
    if (!core) return nullptr;
    bool writable = (access & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0 && !core->ReadOnly();
    SetLastError(ERROR_SUCCESS);
    return RegisterHandle(std::make_shared<MappingHandle>(std::move(core), writable));
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    using namespace platform;
    auto handle = LookupHandleAs<MappingHandle>(mapping);
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto& core = handle->Core();
    const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    if (offset % static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) != 0) {
        SetLastError(ERROR_MAPPED_ALIGNMENT);
        return nullptr;
    }
    // The first test makes sure the subtraction cannot wrap below zero, and subtracting instead of
    // adding keeps a huge byte count from overflowing.
    if (offset >= core->Size() || bytes > core->Size() - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // With a size of 10000 and an offset of 4096 the view gets 5904 bytes.
    if (bytes == 0) bytes = static_cast<SIZE_T>(core->Size() - offset);
    // An exact comparison, because FILE_MAP_ALL_ACCESS contains the copy bit too and must give a
    // shared view. Writes to a copy stay in private pages, so a read-only handle may map one.
    const bool copy = access == FILE_MAP_COPY;
    const bool write = copy || (access & FILE_MAP_WRITE);
    if (write && !copy && !handle->Writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* base = mmap(nullptr, bytes, write ? PROT_READ | PROT_WRITE : PROT_READ, copy ? MAP_PRIVATE : MAP_SHARED,
                      core->Fd(), static_cast<off_t>(offset));
    if (base == MAP_FAILED) {
        FailFromErrno();
        return nullptr;
    }
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> g(r.lock);
    // The reference keeps the mapping alive after its handle is closed, and the length is stored
    // because unmapping receives just the address.
    r.views[base] = {core, bytes};
    return base;
}

BOOL UnmapViewOfFile(LPCVOID base) {
    using namespace platform;
    std::shared_ptr<MappingCore> doomed;  // may remove the mapping; released outside the lock
    {
        Registry& r = TheRegistry();
        std::lock_guard<std::mutex> g(r.lock);
        auto it = r.views.find(base);
        if (it == r.views.end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        // Unmapping and erasing happen under one lock. Otherwise another thread could be given the
        // freed address and record its view, only to have that entry erased here.
        munmap(const_cast<void*>(base), it->second.second);
        // Moved out before the erase, which would otherwise drop what may be the last reference
        // with the lock held, and the core's destructor would wait for that lock for ever.
        doomed = std::move(it->second.first);
        r.views.erase(it);
    }
    return TRUE;
}
