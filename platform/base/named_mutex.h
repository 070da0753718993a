// Mutexes, unnamed (this process) or named (every process of the user). A named mutex is held
// through file locks, so a holder that dies lets go; the next owner is told WAIT_ABANDONED.
// Ownership belongs to a thread and is recursive; acquire with WaitForSingleObject.
#pragma once

#include "platform/base/export.h"
#include "platform/base/handles.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#ifndef SYNCHRONIZE
#define SYNCHRONIZE 0x00100000u
#endif
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif

// The last error is ERROR_ALREADY_EXISTS when a named mutex was already open in this or another
// process (`initialOwner` is then ignored), ERROR_SUCCESS when this call created it.
// Named mutexes and named file mappings have separate name spaces.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
// Null with ERROR_FILE_NOT_FOUND when no process has the mutex open.
HANDLE OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
// Fails with ERROR_NOT_OWNER unless the calling thread owns the mutex.
BOOL ReleaseMutex(HANDLE mutex);

#define CreateMutex CreateMutexA
#define OpenMutex OpenMutexA

PLATFORM_PUBLIC_END
