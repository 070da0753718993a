// Per-thread message queues with the Windows behaviour the suite relies on: a queue exists
// only after the thread's first peek or get, sent messages are served inside Get/Peek,
// WM_QUIT comes after the posted messages, and timers fire only while the thread pumps.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define ENDSESSION_CLOSEAPP 0x00000001
#define WM_QUIT 0x0012
#define WM_ENDSESSION 0x0016
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NOTIFY 0x004E
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSELAST 0x020A
#define WM_SETREDRAW 0x000B
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_GETMINMAXINFO 0x0024
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define ICON_SMALL 0
#define ICON_BIG 1
#define ICON_SMALL2 2
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENUPOPUP 0x0117
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_CAPTURECHANGED 0x0215
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_MOUSEHOVER 0x02A1
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
// The dialog, colour and menu-loop messages of the framework, here with the others so that
// every message has a name in message_names.cpp.
#define WM_CTLCOLOR 0x0019
#define WM_NEXTDLGCTL 0x0028
#define WM_INITDIALOG 0x0110
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_USER 0x0400
#define WM_APP 0x8000

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001
#define PM_NOYIELD 0x0002

typedef void(CALLBACK* TIMERPROC)(HWND hwnd, UINT message, UINT_PTR idEvent, DWORD time);

namespace platform {

// A message sent from another thread: runs on the receiving thread inside its Get/Peek.
struct SentMessage;

class ThreadQueue;

// Input and paint messages come from the window manager; it plugs in here. Sources are
// consulted after posted messages and WM_QUIT, before timers. `remove` as in PM_REMOVE.
class MessageSource {
public:
    virtual ~MessageSource() = default;
    virtual bool Fetch(ThreadQueue& queue, MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) = 0;
};
// Registered sources live for the rest of the process.
void AddMessageSource(MessageSource* source);

// How a window filter matches: `hwnd` is `filter` or one of its descendants.
using WindowFilter = bool (*)(HWND hwnd, HWND filter);
void SetWindowFilter(WindowFilter filter);

// Runs on a thread that had a queue when it ends, after the queue closed (the window manager
// forgets the thread's windows).
using QueueEndHook = void (*)(DWORD threadId);
void SetQueueEndHook(QueueEndHook hook);

// Runs on every message GetMessage and PeekMessage are about to return, on the calling thread,
// with PM_REMOVE or PM_NOREMOVE (the window manager's message hooks); it may change the message.
using RetrieveHook = void (*)(MSG* msg, UINT removeFlag);
void SetRetrieveHook(RetrieveHook hook);

class ThreadQueue : public std::enable_shared_from_this<ThreadQueue> {
public:
    explicit ThreadQueue(DWORD threadId);
    ~ThreadQueue();
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    DWORD ThreadId() const { return threadId_; }

    // False once the thread has ended.
    bool Post(const MSG& msg);
    // The same, but `join` may fold `msg` into the newest message still waiting in the queue
    // (true when it did; it runs under the queue's lock and must be short). A stream of posts
    // then costs the reader one message while it has not caught up, and keeps its order with
    // every other message of the queue.
    using PostJoin = bool (*)(MSG& newest, const MSG& msg);
    bool Post(const MSG& msg, PostJoin join);
    // On the queue's own thread, so that a message handled in parts keeps its place when a
    // part runs a message loop: `Hold` parks what is left of it at the front of the queue
    // (false when something is parked already), where a fetch takes it before anything else;
    // `TakeHeld` takes it back unless a fetch did.
    bool Hold(const MSG& msg);
    bool TakeHeld(MSG* msg);
    void PostQuit(int exitCode);

    // Runs `work` on this queue's thread and waits for it, serving what is sent to the caller
    // meanwhile. On the queue's own thread it runs at once. False when the thread ends first.
    bool Send(std::function<LRESULT()> work, LRESULT* result);

    // Timers of this thread; a zero thread-timer id asks for a new process-wide id.
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    void KillWindowTimers(HWND hwnd);

    // File descriptors watched while the thread waits for messages; `onReady` runs on the
    // queue's thread with poll's revents.
    int AddNotifier(int fd, short events, std::function<void(short revents)> onReady);
    void RemoveNotifier(int id);

    // Takes the next message; waits when `wait` and nothing is there. Serves sent messages.
    bool Fetch(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, UINT removeFlags, bool wait);

    // Waits until a message may be there, a descriptor is ready or `maxMs` passes (real time,
    // -1 without limit). Serves sent messages first.
    void WaitForMessage(int maxMs);

    // Wakes the thread if it is waiting; if it is not, its next wait for messages returns at
    // once, so that it looks again at what changed (a message source's state).
    void Wake();

    // The queue is ending: refuse posts and release every sender still waiting.
    void Close();

    // Runs the messages sent to this thread; true when any ran.
    bool ServeSent();

private:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC proc;
        uint64_t due;
    };
    struct Notifier {
        int fd;
        short events;
        std::function<void(short)> onReady;
    };

    bool Matches(const MSG& m, HWND filter, UINT minMsg, UINT maxMsg) const;
    bool FetchPosted(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove);
    bool FetchTimer(MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove);
    void WaitForActivity(const std::function<bool()>& ready, bool withNotifiers, int maxMs = -1);
    void WakeLocked();

    const DWORD threadId_;
    int wakeFd_;
    std::mutex lock_;
    std::deque<MSG> posted_;
    std::deque<std::shared_ptr<SentMessage>> sent_;
    std::atomic<int> sentCount_{0};
    std::vector<Timer> timers_;
    std::map<int, Notifier> notifiers_;
    int nextNotifier_ = 1;
    bool quitPending_ = false;
    int quitCode_ = 0;
    bool sleeping_ = false;
    // Woken since the thread last went to wait for messages. A message source (the display's
    // exposures and input) changes its state on another thread and then wakes this one; when
    // that comes after the thread looked at the source but before it sleeps, the wake alone
    // would be lost and the change left until something else woke the thread.
    bool lookAgain_ = false;
    bool closed_ = false;
    // The parked rest of a message; the queue's own thread alone reads and writes these.
    bool held_ = false;
    MSG heldMsg_{};
    // Posts so far, and as many as there were when this queue's thread last went to sleep
    // (its own): a thread that was woken for a burst looks a moment longer before sleeping.
    std::atomic<uint64_t> posts_{0};
    uint64_t postsAtSleep_ = 0;
    int clockListener_ = 0;
};

// The calling thread's queue, made on first use when `create` (as the first peek does).
std::shared_ptr<ThreadQueue> CurrentThreadQueue(bool create);
std::shared_ptr<ThreadQueue> ThreadQueueOf(DWORD threadId);
// Calls `fn` for every live queue (timer search across threads).
void ForEachThreadQueue(const std::function<void(ThreadQueue&)>& fn);

}  // namespace platform

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
#define PostThreadMessage PostThreadMessageA
// Returns 0 for WM_QUIT, else non-zero.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT minMsg, UINT maxMsg);
#define GetMessage GetMessageA
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT minMsg, UINT maxMsg, UINT removeFlags);
#define PeekMessage PeekMessageA
void PostQuitMessage(int exitCode);
BOOL WaitMessage();
DWORD GetMessageTime();

PLATFORM_PUBLIC_END
