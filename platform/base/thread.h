// Threads: handles that can be waited on, thread ids, exit codes.
#pragma once

#include "platform/base/handles.h"

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID param);

#define CREATE_SUSPENDED 0x00000004
#define STILL_ACTIVE 259

HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID param,
                    DWORD flags, LPDWORD threadId);
uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* arg,
                         unsigned flags, unsigned* threadId);
DWORD ResumeThread(HANDLE thread);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD GetThreadId(HANDLE thread);
DWORD GetCurrentThreadId();

namespace platform {

// Runs when a thread that used the platform ends (after its start routine returned),
// on that thread; hooks run in reverse order of registration.
using ThreadExitHook = void (*)(DWORD threadId);
void AddThreadExitHook(ThreadExitHook hook);

namespace detail {
// Makes sure the exit hooks run for the calling thread (idempotent).
void EnrollCurrentThreadForExit();
}  // namespace detail

}  // namespace platform
