// The window manager's process-wide state in one place: each part with the lock that guards it,
// the order in which those locks may nest, and the one reset of tests (ui_state.cpp). A part
// is reached through the accessor named for it; the files of the part hold its behaviour.
//
// Lock order. A lock may be taken while holding only locks listed above it:
//
//   FocusState().lock          the active and focus windows; asks the table whether they live
//   InputState().lock          the input queues and the capture; likewise
//   MouseTrackState().lock     sets and kills hover timers (thread-queue locks of the base)
//     (these three are never held together)
//   WindowTable().lock         recursive: the table's functions nest; also guards PaintState()
//   BackendState().lock        taken under the table lock when painting asks the screen size
//   a backend's own lock       inside the backend object; a backend calls into the window
//                              manager (input::...) only without it
//
// Leaf locks take no other lock of the window manager while held: CursorState, ClipboardState,
// MenuState, MenuTrackState, MessageHookState, SysColorBrushes, HookState. Locks of
// platform/base (thread queues, timers, handles, global memory) and platform/gfx (DCs, GDI
// objects) are taken inside any of these. None of these locks is held while a message is sent, a window procedure, a
// hook or a test hook runs, or the backend is called (but for the screen size, as said).
//
// One crossing with platform/base: a filtered PeekMessage/GetMessage asks the window filter
// (IsDescendant: the table lock) while holding its own queue's lock, and invalidating wakes the
// window's thread under the table lock. Both meet only when a thread invalidates another
// thread's window; the suite invalidates from the owner thread, and the display's event thread
// wakes a window's thread after releasing the table lock.
#pragma once

#include <cairo.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/base/msgqueue.h"
#include "platform/ui/backend.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/message.h"
#include "platform/ui/region_internal.h"
#include "platform/ui/window.h"

namespace platform::ui::detail {

struct Window;
struct WindowClass;
enum class WindowEvent;  // window_table_internal.h
using WindowHook = void (*)(HWND hwnd);
using ResetHook = void (*)();

struct UiState {
    // Window classes, windows by handle and the stacking order (window_table.cpp).
    struct Windows {
        std::recursive_mutex lock;
        std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;
        std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
        uintptr_t nextHandle = 0x10010;
        ATOM nextAtom = 0xC000;
        std::vector<HWND> zorder;  // every top-level window, topmost first
    };

    // Hooks the parts register at load time: window events (window_table.cpp) and the resets
    // of tests (ui_state.cpp). Copied out under the lock and run without it.
    struct Hooks {
        std::mutex lock;
        std::vector<std::pair<WindowEvent, WindowHook>> windowEvents;
        std::vector<ResetHook> resets;
    };

    // Window DCs and the screen overlay (paint.cpp); guarded by WindowTable().lock.
    struct Paint {
        struct DcInfo {
            HWND hwnd;      // null: the screen
            HWND top;       // null once the window is gone
            Region area;    // what it may draw, in its top-level window's coordinates
            DWORD threadId;
            uint64_t uses = 0;  // DCUseCount when its drawing was last marked for presenting
        };
        // The screen overlay GetDC(NULL) draws on.
        struct Overlay {
            cairo_surface_t* image = nullptr;
            bool dirty = false;
        };
        std::map<HDC, DcInfo> dcs;
        Overlay overlay;
        // Every window given an update area since the lookup last saw it empty: finding the
        // window to paint looks at these instead of walking every tree on each message fetched.
        std::unordered_set<HWND> pending;
    };

    // The display backend in use (backend.cpp).
    struct Backends {
        std::mutex lock;
        std::unique_ptr<Backend> backend;
        // Replaced backends stay alive: windows and threads may still hold references to them.
        std::vector<std::unique_ptr<Backend>> retired;
    };

    // Activation and keyboard focus, kept for the process (focus.cpp).
    struct Focus {
        std::mutex lock;
        HWND active = nullptr;
        HWND focus = nullptr;
        // The display gave the keyboard to another program while `active` stayed ours.
        bool displayFocusAway = false;
        // How many times the process has asked the display to give one of its windows the
        // keyboard: the display's word that a window got it, heard before the latest of them,
        // is overtaken by it.
        uint64_t displayAsked = 0;
    };

    // Hardware input waiting for the threads that will take it, the pointer and the capture
    // (input.cpp). The key state of each thread stays with that thread (input.cpp).
    struct Input {
        // kMoved, kActivate and kKeyState make no message: the first moves the window, the
        // second brings up the popup a press on the window it disabled asks for (or follows the
        // display, which gave the window its keyboard: `code` 1), the third takes the key state
        // the display read.
        enum class Kind { kMove, kButton, kWheel, kKey, kChar, kMoved, kActivate, kKeyState };
        struct Event {
            Kind kind;
            HWND target;
            POINT screen;
            UINT code;  // button or virtual key or character byte
            bool down;
            int delta;
            DWORD time;
            RECT rect;  // kMoved
            bool late = false;  // pointer and key input: `target` is resolved when a thread scans it
            uint64_t seq = 0;   // identifies the event while its queue is scanned unlocked
            uint64_t asked = 0;  // kActivate from the display: the process's requests by then
            uint64_t press = 0;  // a key's press (kKey down) and the characters it brought (kChar)
            // The keys the display says are down as the event comes (`held`), for the virtual
            // keys it speaks of (`known`): keys, buttons and kKeyState.
            std::bitset<256> held{}, known{};
        };
        std::mutex lock;
        std::map<DWORD, std::deque<Event>> queues;
        // Threads handling a press or an activation they took from their queue, until they fetch
        // again: its focus change is still to come.
        std::set<DWORD> settling;
        POINT cursor{0, 0};
        HWND capture = nullptr;
        HWND lastHit = nullptr;  // the window last under the pointer, a home for pointer input
        uint64_t nextSeq = 1;
        uint64_t presses = 0;  // key presses so far
        // The last key press made into a message, and the window it went to: its characters follow
        // it there, though a window opened or closed in between.
        uint64_t pressTaken = 0;
        HWND pressTarget = nullptr;
        std::array<std::atomic<uint8_t>, 256> async{};  // read and written without the lock
        UINT doubleClickTime = 500;
    };

    // TrackMouseEvent: one tracked window per thread (mousetrack.cpp).
    struct MouseTracking {
        struct Tracking {
            HWND hwnd = nullptr;
            DWORD flags = 0;  // TME_LEAVE | TME_HOVER still pending
            UINT hoverTime = 400;
            POINT hoverFrom{0, 0};
            UINT_PTR timer = 0;
        };
        std::mutex lock;
        std::map<DWORD, Tracking> byThread;
    };

    // The cursor shown and ShowCursor's counter (cursor.cpp).
    struct Cursor {
        std::mutex lock;
        HCURSOR current = nullptr;
        int shown = 0;  // the cursor shows while it is >= 0
    };

    // The blink time; the caret itself belongs to its thread (caret.cpp).
    struct Caret {
        std::atomic<UINT> blinkMs{530};
    };

    // The clipboard's formats, its owner and opener, and the display's bridge (clipboard.cpp).
    struct Clipboard {
        struct Entry {
            HANDLE data = nullptr;
            bool synthesized = false;  // made from another format on request
            bool outside = false;      // another program's, read through the bridge when first asked for
        };
        std::mutex lock;
        DWORD openThread = 0;
        HWND openWindow = nullptr;
        HWND owner = nullptr;
        std::map<UINT, Entry> formats;
        std::map<std::string, UINT> registered;  // lower-case name -> id
        std::map<UINT, std::string> names;
        UINT nextFormat = 0xC000;
        bool changed = false;  // while open: emptied, or a format the display shares was set
        std::shared_ptr<ClipboardBridge> bridge;
        bool bridgeChosen = false;  // installed or refused once; never chosen again by itself
    };

    // Menu handles and their items (menu.cpp).
    struct Menus {
        struct Item {
            UINT flags = 0;
            UINT_PTR id = 0;  // the submenu handle for MF_POPUP
            std::string text;
        };
        std::mutex lock;
        std::map<HMENU, std::vector<Item>> menus;
        uintptr_t next = 0x20010;
    };

    // The test hook that sees each popup menu shown (menu_tracker.cpp); called without the lock.
    struct MenuTracking {
        std::mutex lock;
        std::function<void(HWND menuWindow)> hook;
    };

    // The message hooks of each thread, newest first (message_hook.cpp). A chain being run is
    // a copy: unhooking marks the record, so a running chain skips it and goes on.
    struct MessageHooks {
        struct Hook {
            HHOOK handle;
            HOOKPROC proc;
            DWORD threadId;
            std::weak_ptr<platform::ThreadQueue> queue;  // expired once the thread ended
            std::atomic<bool> removed{false};
        };
        std::mutex lock;
        std::vector<std::shared_ptr<Hook>> hooks;
        uintptr_t nextHandle = 0x30010;
        std::atomic<size_t> count{0};  // hooks.size(), read without the lock by every retrieval
    };

    // GetSysColorBrush's brushes, made on first use and kept for the process (screen.cpp).
    struct SysColors {
        std::mutex lock;
        std::array<HBRUSH, 31> brushes{};
    };

    Windows windows;
    Hooks hooks;
    Paint paint;
    Backends backends;
    Focus focus;
    Input input;
    MouseTracking mouseTracking;
    Cursor cursor;
    Caret caret;
    Clipboard clipboard;
    Menus menus;
    MenuTracking menuTracking;
    MessageHooks messageHooks;
    SysColors sysColors;
};

// The one instance; it lives until the process ends (windows may be looked up while it exits).
UiState& GlobalUiState();

inline UiState::Windows& WindowTable() { return GlobalUiState().windows; }
inline UiState::Hooks& HookState() { return GlobalUiState().hooks; }
inline UiState::Paint& PaintState() { return GlobalUiState().paint; }
inline UiState::Backends& BackendState() { return GlobalUiState().backends; }
inline UiState::Focus& FocusState() { return GlobalUiState().focus; }
inline UiState::Input& InputState() { return GlobalUiState().input; }
inline UiState::MouseTracking& MouseTrackState() { return GlobalUiState().mouseTracking; }
inline UiState::Cursor& CursorState() { return GlobalUiState().cursor; }
inline UiState::Caret& CaretState() { return GlobalUiState().caret; }
inline UiState::Clipboard& ClipboardState() { return GlobalUiState().clipboard; }
inline UiState::Menus& MenuState() { return GlobalUiState().menus; }
inline UiState::MenuTracking& MenuTrackState() { return GlobalUiState().menuTracking; }
inline UiState::MessageHooks& MessageHookState() { return GlobalUiState().messageHooks; }
inline UiState::SysColors& SysColorBrushes() { return GlobalUiState().sysColors; }

// Tests: what a test may have changed goes back to how a fresh process starts: injected
// input, the capture, key states (of the calling thread and asynchronous), the double-click
// time, the cursor and its show count, the headless screen, the clipboard's bridge to the
// display and the menu test hook. Windows, classes, focus and activation, clipboard contents,
// menus and the caret's blink time stay: tests destroy their windows, which takes the focus
// and activation with them. Each part resets itself under its own lock, one after the other,
// through the reset it registered at load time (OnResetUiState).
void ResetUiState();
void AddResetHook(ResetHook hook);

// A reset registered when its file loads: `const OnResetUiState g_reset{ResetSomething};`
struct OnResetUiState {
    explicit OnResetUiState(ResetHook hook) { AddResetHook(hook); }
};

}  // namespace platform::ui::detail
