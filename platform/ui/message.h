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

// Message hooks. Only WH_GETMESSAGE is kept: the hooks of a thread see every message its
// GetMessage and PeekMessage return, the modal loops' included (HC_ACTION, wParam PM_REMOVE or
// PM_NOREMOVE, lParam the MSG*), and may change it or make it WM_NULL. The hook installed last
// runs first and reaches the next one through CallNextHookEx; a hook that does not call it ends
// the chain. Other kinds, and hooks for every thread (thread id 0), give NULL.
#define WH_MSGFILTER (-1)
#define WH_JOURNALRECORD 0
#define WH_JOURNALPLAYBACK 1
#define WH_KEYBOARD 2
#define WH_GETMESSAGE 3
#define WH_CALLWNDPROC 4
#define WH_CBT 5
#define WH_SYSMSGFILTER 6
#define WH_MOUSE 7
#define WH_DEBUG 9
#define WH_SHELL 10
#define WH_FOREGROUNDIDLE 11
#define WH_CALLWNDPROCRET 12
#define WH_KEYBOARD_LL 13
#define WH_MOUSE_LL 14
#define HC_ACTION 0
#define ERROR_INVALID_HOOK_HANDLE 1404L
DECLARE_HANDLE(HHOOK);
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);
// `threadId` is the calling thread or another thread that has a message queue; `module` is not
// needed.
HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
#define SetWindowsHookEx SetWindowsHookExA
// Calls the next hook of the chain the calling thread is running (the handle is not needed to
// find it, as on current systems); 0 past the last one.
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// May be called from inside the hook itself: the chain running goes on past it.
BOOL UnhookWindowsHookEx(HHOOK hook);

#define QS_ALLINPUT 0x04FF
#define MWMO_INPUTAVAILABLE 0x0004
// Waits for the handles or for a message on the calling thread's queue.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask);

PLATFORM_PUBLIC_END
