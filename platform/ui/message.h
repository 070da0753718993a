// Posting, sending and dispatching window messages; window and thread timers.
#pragma once

#include "platform/base/export.h"
#include "platform/base/msgqueue.h"
#include "platform/ui/window.h"

PLATFORM_PUBLIC_BEGIN

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define PostMessage PostMessageA
// On the owner thread the procedure runs directly; from another thread the caller waits
// until the owner thread has handled it (serving messages sent to the caller meanwhile).
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#define SendMessage SendMessageA
LRESULT DispatchMessageA(const MSG* msg);
#define DispatchMessage DispatchMessageA
BOOL TranslateMessage(const MSG* msg);

// A null window makes a thread timer of the calling thread; its id is new unless `id` names
// one of the thread's timers, which is then reset. Ticks arrive only while the thread pumps.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);

#define QS_ALLINPUT 0x04FF
#define MWMO_INPUTAVAILABLE 0x0004
// Waits for the handles or for a message on the calling thread's queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);

PLATFORM_PUBLIC_END
