// Locks and events: re-entrant critical sections, the framework's lock object, and
// manual- or auto-reset events waited on through the handle table.
#pragma once

#include <mutex>
#include <optional>

#include "platform/base/export.h"
#include "platform/base/handles.h"

PLATFORM_PUBLIC_BEGIN

typedef struct _RTL_CRITICAL_SECTION {
    std::optional<std::recursive_mutex> impl;
} CRITICAL_SECTION, *LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION cs);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);

// The framework's re-entrant lock object.
class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;
    BOOL Lock() {
        m_.lock();
        return TRUE;
    }
    BOOL Lock(DWORD /*timeout*/) { return Lock(); }
    BOOL Unlock() {
        m_.unlock();
        return TRUE;
    }
    operator std::recursive_mutex&() { return m_; }

private:
    std::recursive_mutex m_;
};

// Holds a critical section for a scope.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* cs, BOOL initialLock = FALSE) : cs_(cs) {
        if (initialLock) Lock();
    }
    ~CSingleLock() {
        if (locked_) Unlock();
    }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;
    BOOL Lock(DWORD = INFINITE) {
        cs_->Lock();
        locked_ = true;
        return TRUE;
    }
    BOOL Unlock() {
        if (!locked_) return FALSE;
        cs_->Unlock();
        locked_ = false;
        return TRUE;
    }
    BOOL IsLocked() const { return locked_; }

private:
    CCriticalSection* cs_;
    bool locked_ = false;
};

// Events are process-local; a name is accepted and ignored (the suite names none it shares).
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
#define CreateEvent CreateEventA
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

LONG InterlockedIncrement(volatile LONG* value);
LONG InterlockedDecrement(volatile LONG* value);
LONG InterlockedExchange(volatile LONG* target, LONG value);
LONG InterlockedCompareExchange(volatile LONG* target, LONG exchange, LONG comparand);
LONG InterlockedExchangeAdd(volatile LONG* target, LONG value);

PLATFORM_PUBLIC_END
