// Threads: handles that can be waited on, thread ids, exit codes.
#pragma once

#include "platform/base/export.h"
#include "platform/base/handles.h"

PLATFORM_PUBLIC_BEGIN

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID param);

#define CREATE_SUSPENDED 0x00000004
// Given as the exit code until the thread has ended. A thread that itself returns 259 cannot be
// told from a running one by its exit code; wait on the handle instead.
#define STILL_ACTIVE 259

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned flags, unsigned* threadId);
// Returns -1 as a DWORD when the handle is not a thread's.
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();

PLATFORM_PUBLIC_END
