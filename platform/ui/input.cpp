// Input routing: hardware input becomes window messages on the target window's thread. Input
// waits on a thread's queue, in the order it came. Pointer input picks its window when a thread
// scans it, with the capture and the windows of that moment (the capture, else the window under
// its point); keys and text pick the focus window (else the active window) as they come, or, with
// a focus change still on its way (a press, an activation), when they are scanned too. So a press handled late still takes the
// capture before the moves and the release queued behind it are routed, and keys typed right
// after a click go where the click put the focus, not to the box that had it when they were typed. The message is made when the thread takes it (hit-test,
// activation, cursor and double clicks on the owner thread).
#include "platform/ui/input.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/geometry.h"
#include "platform/base/thread.h"
#include "platform/ui/backend.h"
#include "platform/ui/focus_internal.h"
#include "platform/ui/input_internal.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"

using namespace platform::ui::detail;

namespace {

using Kind = UiState::Input::Kind;
using Event = UiState::Input::Event;

struct ThreadInput {
    std::array<uint8_t, 256> keys{};
    POINT lastPoint{0, 0};
    bool downValid = false;
    UINT downButton = 0;
    HWND downWindow = nullptr;
    DWORD downTime = 0;
    POINT downPoint{0, 0};
};
thread_local ThreadInput t_input;

bool InShape(const Window& w, POINT inWindow) {
    if (!w.hasShape) return true;
    for (const RECT& r : w.shape)
        if (PtInRect(&r, inWindow)) return true;
    return false;
}

bool TakesPointer(const Window& w) {
    if ((w.exStyle & WS_EX_LAYERED) && (w.exStyle & WS_EX_TRANSPARENT)) return false;
    if ((w.exStyle & WS_EX_LAYERED) && w.layered == Layered::kNone) return false;  // not shown yet
    return true;
}

// A window that shows per-pixel alpha lets the pointer through where it is fully transparent.
bool Transparent(const Window& w, POINT in) {
    if (w.layered != Layered::kUpdate || !(w.layeredFlags & ULW_ALPHA) || !w.pixels) return false;
    if (in.x < 0 || in.y < 0 || in.x >= w.pixels->width || in.y >= w.pixels->height) return true;
    cairo_surface_flush(w.pixels->image);
    const unsigned char* row = cairo_image_surface_get_data(w.pixels->image) +
                               static_cast<size_t>(in.y) * cairo_image_surface_get_stride(w.pixels->image);
    return (reinterpret_cast<const uint32_t*>(row)[in.x] >> 24) == 0;
}

bool IsGroupBox(const Window& w) {
    constexpr DWORD kTypeMask = 0x0F, kGroupBox = 0x07;  // BS_TYPEMASK, BS_GROUPBOX
    return w.cls && w.cls->name == "button" && (w.style & kTypeMask) == kGroupBox;
}

// The deepest enabled, visible, not transparent child under a point in `w`'s client coordinates.
HWND Deepest(const Window& w, POINT pt) {
    for (HWND c : w.children) {
        auto cw = Find(c);
        if (!cw || !(cw->style & WS_VISIBLE) || (cw->style & WS_DISABLED)) continue;
        // A group box answers the hit test as transparent, so the pointer reaches the controls
        // inside it; other windows keep the pointer whatever their extended style says.
        if (IsGroupBox(*cw)) continue;
        if (!PtInRect(&cw->rect, pt)) continue;
        POINT inChild{pt.x - cw->rect.left, pt.y - cw->rect.top};
        if (!InShape(*cw, inChild)) continue;
        return Deepest(*cw, inChild);
    }
    return w.hwnd;
}

DWORD ThreadOf(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->threadId : 0;
}

void EnqueueTo(DWORD thread, Event e) {
    if (!thread) return;
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        e.seq = InputState().nextSeq++;
        InputState().queues[thread].push_back(e);
    }
    if (auto q = platform::ThreadQueueOf(thread)) q->Wake();
}

void Enqueue(const Event& e) { EnqueueTo(ThreadOf(e.target), e); }

HWND PointerTarget(POINT screen) {
    HWND capture = GetCapture();
    if (capture) return capture;
    HWND hit = HitTest(screen);
    if (!hit) return nullptr;
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hit);
    // A disabled window (an owner under its modal dialog) takes no input.
    return w && Enabled(*w) ? hit : nullptr;
}

HWND KeyTarget() {
    HWND f = GetFocus();
    return f ? f : GetActiveWindow();
}

// The window an event goes to, by the state of now: keys and text to the focus. The wheel
// scrolls what is under the pointer, as a desktop's wheel does today: a list the user points at
// scrolls though the focus is in another window, or in the window holding the list (a buddy
// list's own frame). Where the focus is in the window under the pointer, or inside it, the focus
// takes it first (and hands it up its parents), so a pane whose box has the focus still scrolls
// as one; over none of the process's windows, the focus has it.
HWND Resolve(const Event& e) {
    if (e.kind == Kind::kChar && e.press) {
        std::lock_guard<std::mutex> g(InputState().lock);
        if (InputState().pressTaken == e.press) return InputState().pressTarget;
    }
    if (e.kind == Kind::kKey || e.kind == Kind::kChar) return KeyTarget();
    if (e.kind != Kind::kWheel) return PointerTarget(e.screen);
    const HWND focus = KeyTarget();
    const HWND under = PointerTarget(e.screen);
    if (!under || (focus && (focus == under || IsChild(under, focus)))) return focus ? focus : under;
    return under;
}

// Input is queued on the thread that will most likely handle it; the thread scanning it hands it
// on when it resolves elsewhere. Input outside every window still waits on a thread, since a
// press queued before it may take the capture or give a window the focus.
void EnqueueLate(Event e) {
    e.late = true;
    e.target = nullptr;
    DWORD thread = ThreadOf(Resolve(e));
    if (!thread) thread = ThreadOf(GetCapture());
    if (!thread) {
        HWND last;
        {
            std::lock_guard<std::mutex> g(InputState().lock);
            last = InputState().lastHit;
        }
        thread = ThreadOf(last);
    }
    if (!thread) thread = ThreadOf(GetActiveWindow());
    EnqueueTo(thread, e);
}

// Keys and text go where the focus is as they come, unless a press is still waiting to be
// handled: its focus change comes first, so the keys wait behind it and pick their window when
// they are handled (typed right after a click into 邮箱, the address went into 姓名). Keys typed
// into a box stay with it although a window opens before they are handled.
void EnqueueKey(Event e) {
    bool pressWaits = false;
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        pressWaits = !InputState().settling.empty();
        for (const auto& [thread, queue] : InputState().queues)
            for (const Event& q : queue)
                pressWaits = pressWaits || (q.kind == Kind::kButton && q.down) || q.kind == Kind::kActivate || q.late;
    }
    // Halfway through an activation on another thread the focus is still in the window before.
    if (HWND f = GetFocus(); f && TopLevelOf(f) != GetActiveWindow()) pressWaits = true;
    if (pressWaits) {
        EnqueueLate(e);
        return;
    }
    e.target = KeyTarget();
    if (e.target) Enqueue(e);
}

// The popup a press at `screen` brings up: the window there is one its modal popup disabled (an
// owner waiting for a box's answer), and that popup, the active window it owns, comes up
// instead, as the system brings up the last active popup; null otherwise.
HWND PopupOfDisabled(POINT screen) {
    if (GetCapture()) return nullptr;
    HWND hit = HitTest(screen);
    HWND active = GetActiveWindow();
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hit);
    if (!w || Enabled(*w)) return nullptr;
    HWND top = TopLevelOf(hit);
    auto t = Find(top);
    auto a = Find(active);
    if (!t || !(t->style & WS_DISABLED) || !a || active == top || !Shown(*a) || (a->style & WS_DISABLED)) return nullptr;
    for (auto owner = Find(a->owner); owner; owner = Find(owner->owner))
        if (owner->hwnd == top) return active;
    return nullptr;
}

void NoteHit(POINT screen) {
    HWND hit = HitTest(screen);
    if (!hit) return;
    std::lock_guard<std::mutex> g(InputState().lock);
    InputState().lastHit = hit;
}

// Removes the event from the thread's queue; false when it is gone (input was reset).
// Taken to be handled (`handle`), a press or an activation leaves the thread settling, in the
// same step, so no key slips between the queue and the focus change it brings.
bool Take(DWORD thread, uint64_t seq, bool handle = false) {
    std::lock_guard<std::mutex> g(InputState().lock);
    auto it = InputState().queues.find(thread);
    if (it == InputState().queues.end()) return false;
    auto& q = it->second;
    auto pos = std::find_if(q.begin(), q.end(), [&](const Event& ev) { return ev.seq == seq; });
    if (pos == q.end()) return false;
    if (handle && ((pos->kind == Kind::kButton && pos->down) || pos->kind == Kind::kActivate))
        InputState().settling.insert(thread);
    q.erase(pos);
    return true;
}

UINT ClientMessage(const Event& e) {
    switch (e.kind) {
        case Kind::kMove: return WM_MOUSEMOVE;
        case Kind::kButton: {
            UINT base = e.code == VK_RBUTTON ? WM_RBUTTONDOWN : e.code == VK_MBUTTON ? WM_MBUTTONDOWN : WM_LBUTTONDOWN;
            return e.down ? base : base + 1;
        }
        case Kind::kWheel: return WM_MOUSEWHEEL;
        case Kind::kKey: return e.down ? WM_KEYDOWN : WM_KEYUP;
        case Kind::kChar: return WM_CHAR;
        case Kind::kMoved:
        case Kind::kActivate:
        case Kind::kKeyState: return WM_NULL;
    }
    return WM_NULL;
}

WPARAM MouseKeys() {
    auto& k = t_input.keys;
    WPARAM mk = 0;
    if (k[VK_LBUTTON] & 0x80) mk |= MK_LBUTTON;
    if (k[VK_RBUTTON] & 0x80) mk |= MK_RBUTTON;
    if (k[VK_MBUTTON] & 0x80) mk |= MK_MBUTTON;
    if (k[VK_SHIFT] & 0x80) mk |= MK_SHIFT;
    if (k[VK_CONTROL] & 0x80) mk |= MK_CONTROL;
    return mk;
}

void SetKey(std::array<uint8_t, 256>& keys, UINT vk, bool down) {
    vk &= 0xFF;
    if (down && !(keys[vk] & 0x80)) keys[vk] ^= 0x01;  // toggles on each press
    keys[vk] = static_cast<uint8_t>((keys[vk] & 0x01) | (down ? 0x80 : 0));
}

void SetAsync(UINT vk, bool down) {
    auto& a = InputState().async[vk & 0xFF];
    uint8_t v = a.load();
    if (down && !(v & 0x80)) v ^= 0x01;
    a.store(static_cast<uint8_t>((v & 0x01) | (down ? 0x80 : 0)));
}

// The side name of a modifier also counts as the modifier.
UINT Generic(UINT vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU: return VK_MENU;
        default: return 0;
    }
}

// The display's word on which keys are down (`held` of the keys it `knows`) replaces the
// process's, toggles kept: a release that went to no window of the process is made up for.
void TakeHeld(std::array<uint8_t, 256>& keys, const Event& e) {
    for (size_t vk = 0; vk < keys.size(); ++vk)
        if (e.known[vk]) keys[vk] = static_cast<uint8_t>((keys[vk] & 0x01) | (e.held[vk] ? 0x80 : 0));
}

void TakeHeldAsync(const Event& e) {
    for (size_t vk = 0; vk < 256; ++vk) {
        if (!e.known[vk]) continue;
        auto& a = InputState().async[vk];
        a.store(static_cast<uint8_t>((a.load() & 0x01) | (e.held[vk] ? 0x80 : 0)));
    }
}

// What a display's modifiers say, as bits of an event. A modifier held keeps the side the
// process knows of; one not held is up on both sides.
void MarkModifiers(const platform::ui::input::Modifiers& m, Event& e) {
    if (!m.known) return;
    auto one = [&](bool down, UINT generic, UINT left, UINT right) {
        e.known.set(generic);
        e.held.set(generic, down);
        if (!down) e.known.set(left).set(right);
    };
    one(m.shift, VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
    one(m.control, VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
    one(m.alt, VK_MENU, VK_LMENU, VK_RMENU);
}

bool Matches(const Event& e, HWND filter, UINT minMsg, UINT maxMsg) {
    if (e.kind == Kind::kMoved || e.kind == Kind::kActivate || e.kind == Kind::kKeyState) return true;
    if (filter && e.target != filter && !IsDescendant(e.target, filter)) return false;
    if (!minMsg && !maxMsg) return true;
    UINT m = ClientMessage(e);
    return m >= minMsg && m <= maxMsg;
}

LPARAM ClientPoint(HWND hwnd, POINT screen) {
    POINT p = screen;
    ScreenToClient(hwnd, &p);
    return MAKELPARAM(p.x, p.y);
}

// Turns a taken event into its message; false when the event produced none.
bool MakeMessage(Event e, MSG* msg) {
    if (e.kind == Kind::kMoved) {
        if (IsWindow(e.target))
            SetWindowPos(e.target, nullptr, e.rect.left, e.rect.top, Width(e.rect), Height(e.rect),
                         SWP_NOZORDER | SWP_NOACTIVATE);
        return false;
    }
    if (e.kind == Kind::kActivate) {
        if (!IsWindow(e.target) || !IsWindowVisible(e.target) || !IsWindowEnabled(e.target)) return false;
        if (e.code != 1) {
            SetForegroundWindow(e.target);
            return false;
        }
        // The display gave the window its keyboard (its window manager activated it, or gave it
        // the keyboard of a window that went): the keys the display sends go there, so the
        // process follows, without asking the display again. Helpers (a menu, a tip, a shadow)
        // are left alone: the window they serve keeps the activation.
        // Unless the process asked for another window since the display spoke: that word answered
        // an older request (the window clicked to open the one now shown), and the answer to the
        // newer one is on its way; following it would put the old window back on top.
        if (e.asked != DisplayAsked()) return false;
        if (GetActiveWindow() != e.target &&
            !(GetWindowLongA(e.target, GWL_EXSTYLE) & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW)))
            ActivateTop(e.target, WA_ACTIVE, false);
        return false;
    }
    if (e.kind == Kind::kKeyState) {
        TakeHeld(t_input.keys, e);
        return false;
    }
    // The key state follows every key, also one whose window is gone: Alt+C closes a chat
    // before the Alt's release, queued for the chat, is taken, and a missed release would leave
    // Alt down for every later key of every window. What the display says was held before the
    // key counts first: the release of a modifier may have gone to no window of the process.
    if (e.kind == Kind::kKey || e.kind == Kind::kButton) TakeHeld(t_input.keys, e);
    if (e.kind == Kind::kKey && e.down && e.press) {
        std::lock_guard<std::mutex> g(InputState().lock);
        InputState().pressTaken = e.press;
        InputState().pressTarget = e.target;
    }
    bool wasDown = false;
    if (e.kind == Kind::kKey) {
        wasDown = (t_input.keys[e.code & 0xFF] & 0x80) != 0;
        SetKey(t_input.keys, e.code, e.down);
        if (UINT g = Generic(e.code)) SetKey(t_input.keys, g, e.down);
    }
    if (!IsWindow(e.target)) return false;
    *msg = MSG{e.target, ClientMessage(e), 0, 0, e.time, e.screen};
    t_input.lastPoint = e.screen;
    switch (e.kind) {
        case Kind::kKey: {
            bool alt = (t_input.keys[VK_MENU] & 0x80) && !(t_input.keys[VK_CONTROL] & 0x80);
            if (alt || e.code == VK_F10 || e.code == VK_MENU)
                msg->message = e.down ? WM_SYSKEYDOWN : WM_SYSKEYUP;
            msg->wParam = e.code;
            msg->lParam = 1 | (wasDown ? (1L << 30) : 0) | (e.down ? 0 : (3L << 30)) | (alt ? (1L << 29) : 0);
            return true;
        }
        case Kind::kChar: msg->wParam = e.code & 0xFF; return true;
        case Kind::kWheel:
            msg->wParam = MAKEWPARAM(MouseKeys(), static_cast<WORD>(static_cast<SHORT>(e.delta)));
            msg->lParam = MAKELPARAM(e.screen.x, e.screen.y);
            return true;
        default: break;
    }

    // Pointer input. With the capture it goes to the capture window's client area.
    HWND capture = GetCapture();
    if (capture && capture != e.target) {
        auto c = Find(capture);
        auto t = Find(e.target);
        if (c && t && c->threadId == t->threadId) msg->hwnd = e.target = capture;
    }
    const bool captured = capture == e.target;
    if (e.kind == Kind::kButton) {
        SetKey(t_input.keys, e.code, e.down);
    }
    LRESULT hit = HTCLIENT;
    if (!captured) hit = SendMessageA(e.target, WM_NCHITTEST, 0, MAKELPARAM(e.screen.x, e.screen.y));
    if (!IsWindow(e.target)) return false;
    if (hit == HTNOWHERE || hit == HTTRANSPARENT || hit == HTERROR) hit = HTCLIENT;
    const bool client = hit == HTCLIENT;

    if (e.kind == Kind::kButton && e.down) {
        // Double clicks: the same button on the same window, soon enough and close enough.
        auto w = Find(e.target);
        const bool dblClass = w && (w->cls->info.style & CS_DBLCLKS);
        const int cx = GetSystemMetrics(SM_CXDOUBLECLK) / 2, cy = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        auto& d = t_input;
        bool dbl = d.downValid && d.downButton == e.code && d.downWindow == e.target &&
                   e.time - d.downTime <= GetDoubleClickTime() && std::abs(e.screen.x - d.downPoint.x) <= cx &&
                   std::abs(e.screen.y - d.downPoint.y) <= cy;
        if (dbl && (dblClass || !client)) {
            msg->message += 2;  // xBUTTONDBLCLK follows xBUTTONUP
            d.downValid = false;
        } else {
            d = ThreadInput{t_input.keys, t_input.lastPoint, true, e.code, e.target, e.time, e.screen};
        }
        // Activation by the click.
        HWND top = TopLevelOf(e.target);
        if (top && (top != GetActiveWindow() || !ActiveHasDisplayFocus())) {
            LRESULT ma = SendMessageA(e.target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top),
                                      MAKELPARAM(hit, ClientMessage(e)));
            if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT || ma == 0) ActivateTop(top, WA_CLICKACTIVE);
            if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return false;
        }
    }
    if (!IsWindow(e.target)) return false;
    if (!captured && (e.kind == Kind::kMove || (e.kind == Kind::kButton && e.down)))
        SendMessageA(e.target, WM_SETCURSOR, reinterpret_cast<WPARAM>(e.target), MAKELPARAM(hit, ClientMessage(e)));
    if (!IsWindow(e.target)) return false;
    if (e.kind == Kind::kMove) MouseMovedTo(e.target, e.screen);
    if (client) {
        msg->wParam = MouseKeys();
        msg->lParam = ClientPoint(e.target, e.screen);
    } else {
        msg->message = msg->message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
        msg->wParam = static_cast<WPARAM>(hit);
        msg->lParam = MAKELPARAM(e.screen.x, e.screen.y);
    }
    return true;
}

class InputSource : public platform::MessageSource {
public:
    // Pointer events are resolved in queue order up to the one taken, without the input lock
    // (resolving reads the capture and the window table). Taking resolves for good: an event
    // for another thread's window moves to that thread's queue, one for no window is dropped.
    // A peek only looks, so a press still unhandled can take the capture first.
    bool Fetch(platform::ThreadQueue& queue, MSG* msg, HWND filter, UINT minMsg, UINT maxMsg, bool remove) override {
        const DWORD self = queue.ThreadId();
        {
            // Fetching again, the thread is done with what it took last.
            std::lock_guard<std::mutex> g(InputState().lock);
            InputState().settling.erase(self);
        }
        for (;;) {
            std::vector<Event> pending;
            {
                std::lock_guard<std::mutex> g(InputState().lock);
                auto it = InputState().queues.find(self);
                if (it == InputState().queues.end()) return false;
                pending.assign(it->second.begin(), it->second.end());
            }
            bool again = false;
            for (Event& e : pending) {
                if (e.late) {
                    e.target = Resolve(e);
                    const DWORD owner = ThreadOf(e.target);
                    if (owner != self) {
                        if (remove && Take(self, e.seq)) EnqueueTo(owner, e);
                        continue;
                    }
                }
                if (!Matches(e, filter, minMsg, maxMsg)) continue;
                if (!remove) {
                    if (e.kind == Kind::kKeyState) continue;
                    if (e.kind == Kind::kMoved || e.kind == Kind::kActivate) return false;
                    *msg = MSG{e.target, ClientMessage(e), 0, 0, e.time, e.screen};
                    return true;
                }
                if (Take(self, e.seq, true) && MakeMessage(e, msg)) return true;
                // Making the message ran procedures that may have changed what the rest resolves to.
                again = true;
                break;
            }
            if (!again) return false;
        }
    }
};

struct SourceInstaller {
    SourceInstaller() {
        static InputSource source;
        platform::AddMessageSource(&source);
    }
} g_installer;

}  // namespace

namespace platform::ui::detail {

HWND HitTest(POINT screen) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    for (HWND h : WindowTable().zorder) {
        auto w = Find(h);
        if (!w || !Shown(*w) || !TakesPointer(*w) || !PtInRect(&w->rect, screen)) continue;
        POINT in{screen.x - w->rect.left, screen.y - w->rect.top};
        if (!InShape(*w, in) || Transparent(*w, in)) continue;
        return Deepest(*w, in);
    }
    return nullptr;
}

POINT LastMessagePoint() { return t_input.lastPoint; }

}  // namespace platform::ui::detail

namespace platform::ui::input {

void MouseMove(POINT screen) {
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        InputState().cursor = screen;
    }
    CheckLeave(screen);
    NoteHit(screen);
    EnqueueLate(Event{Kind::kMove, nullptr, screen, 0, false, 0, GetTickCount(), {}});
}

void MouseButton(POINT screen, UINT button, bool down, Modifiers held) {
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        InputState().cursor = screen;
    }
    Event e{Kind::kButton, nullptr, screen, button, down, 0, GetTickCount(), {}};
    MarkModifiers(held, e);
    TakeHeldAsync(e);
    SetAsync(button, down);
    NoteHit(screen);
    if (down)
        if (HWND popup = PopupOfDisabled(screen))
            Enqueue(Event{Kind::kActivate, popup, screen, 0, false, 0, GetTickCount(), {}});
    EnqueueLate(e);
}

void MouseWheel(POINT screen, int delta) {
    EnqueueLate(Event{Kind::kWheel, nullptr, screen, 0, false, delta, GetTickCount(), {}});
}

void Key(UINT vk, bool down, Modifiers held) {
    POINT p;
    GetCursorPos(&p);
    Event e{Kind::kKey, nullptr, p, vk, down, 0, GetTickCount(), {}};
    MarkModifiers(held, e);
    TakeHeldAsync(e);
    SetAsync(vk, down);
    if (UINT g = Generic(vk)) SetAsync(g, down);
    if (down) {
        std::lock_guard<std::mutex> g(InputState().lock);
        e.press = ++InputState().presses;
    }
    EnqueueKey(e);
}

void Text(const std::string& gbk, bool ofKeyDown) {
    POINT p;
    GetCursorPos(&p);
    uint64_t press = 0;
    if (ofKeyDown) {
        std::lock_guard<std::mutex> g(InputState().lock);
        press = InputState().presses;
    }
    for (unsigned char c : gbk) {
        Event e{Kind::kChar, nullptr, p, c, true, 0, GetTickCount(), {}};
        e.press = press;
        EnqueueKey(e);
    }
}

// The window also becomes the active one whichever window was active, as the display (its window
// manager) made it, unless it is disabled or a helper; the display is not asked again.
void KeyboardCame(HWND topLevel, const std::vector<UINT>& down) {
    if (!IsWindow(topLevel)) return;
    Event e{Kind::kKeyState, topLevel, {}, 0, false, 0, GetTickCount(), {}};
    // Every key; the mouse buttons are no keyboard's.
    e.known.set();
    for (UINT button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2}) e.known.reset(button);
    for (UINT vk : down) {
        e.held.set(vk & 0xFF);
        if (UINT g = Generic(vk & 0xFF)) e.held.set(g);
    }
    TakeHeldAsync(e);
    Enqueue(e);
    Event came{Kind::kActivate, topLevel, {}, 1, false, 0, GetTickCount(), {}};
    came.asked = DisplayAsked();
    Enqueue(came);
}

void WindowMovedByUser(HWND topLevel, const RECT& screenRect) {
    Enqueue(Event{Kind::kMoved, topLevel, {}, 0, false, 0, GetTickCount(), screenRect});
}

void CloseRequested(HWND topLevel) { PostMessageA(topLevel, WM_SYSCOMMAND, SC_CLOSE, 0); }

void ExposeRequested(HWND topLevel, const RECT& dirty) {
    DWORD thread;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(topLevel);
        if (!w || !w->pixels) return;
        w->pixels->dirty.Add(dirty);
        thread = w->threadId;
    }
    // Woken after the table lock: a filtered fetch on that thread asks the window filter, which
    // takes the table lock, while holding its queue's lock.
    if (auto q = platform::ThreadQueueOf(thread)) q->Wake();
}

}  // namespace platform::ui::input

HWND SetCapture(HWND hwnd) {
    HWND old;
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        old = InputState().capture;
        InputState().capture = hwnd;
    }
    if (old && old != hwnd) SendMessageA(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    platform::ui::CurrentBackend().CapturePointer(TopLevelOf(hwnd));
    return old;
}

BOOL ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        old = InputState().capture;
        InputState().capture = nullptr;
    }
    if (old) {
        SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
        platform::ui::CurrentBackend().CapturePointer(nullptr);
    }
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::mutex> g(InputState().lock);
    if (InputState().capture && !IsWindow(InputState().capture)) InputState().capture = nullptr;
    return InputState().capture;
}

BOOL GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    std::lock_guard<std::mutex> g(InputState().lock);
    *point = InputState().cursor;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    platform::ui::CurrentBackend().WarpPointer(POINT{x, y});
    platform::ui::input::MouseMove(POINT{x, y});
    return TRUE;
}

UINT GetDoubleClickTime() { return InputState().doubleClickTime; }

BOOL SetDoubleClickTime(UINT ms) {
    InputState().doubleClickTime = ms ? ms : 500;
    return TRUE;
}

SHORT GetKeyState(int vk) {
    uint8_t v = t_input.keys[static_cast<size_t>(vk & 0xFF)];
    return static_cast<SHORT>(((v & 0x80) ? 0x8000 : 0) | (v & 0x01));
}

SHORT GetAsyncKeyState(int vk) {
    uint8_t v = InputState().async[static_cast<size_t>(vk & 0xFF)].load();
    return static_cast<SHORT>((v & 0x80) ? 0x8000 : 0);
}

BOOL GetKeyboardState(BYTE* state) {
    if (!state) return FALSE;
    for (size_t i = 0; i < 256; ++i) state[i] = t_input.keys[i];
    return TRUE;
}

HWND WindowFromPoint(POINT screen) { return HitTest(screen); }

HWND ChildWindowFromPointEx(HWND parent, POINT client, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto p = Find(parent);
    if (!p) return nullptr;
    RECT rc{0, 0, Width(p->rect), Height(p->rect)};
    if (!PtInRect(&rc, client)) return nullptr;
    for (HWND c : p->children) {
        auto cw = Find(c);
        if (!cw || !PtInRect(&cw->rect, client)) continue;
        if ((flags & CWP_SKIPINVISIBLE) && !(cw->style & WS_VISIBLE)) continue;
        if ((flags & CWP_SKIPDISABLED) && (cw->style & WS_DISABLED)) continue;
        if ((flags & CWP_SKIPTRANSPARENT) && (cw->exStyle & WS_EX_TRANSPARENT)) continue;
        if (!InShape(*cw, POINT{client.x - cw->rect.left, client.y - cw->rect.top})) continue;
        return c;
    }
    return parent;
}

HWND ChildWindowFromPoint(HWND parent, POINT client) { return ChildWindowFromPointEx(parent, client, CWP_ALL); }

HWND RealChildWindowFromPoint(HWND parent, POINT client) {
    return ChildWindowFromPointEx(parent, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
}

namespace {

// Test support: forget injected state between tests.
void ResetInput() {
    {
        std::lock_guard<std::mutex> g(InputState().lock);
        InputState().queues.clear();
        InputState().cursor = POINT{0, 0};
        InputState().capture = nullptr;
        InputState().lastHit = nullptr;
        for (auto& a : InputState().async) a.store(0);
        InputState().doubleClickTime = 500;
    }
    t_input = ThreadInput{};
}

const OnResetUiState g_reset{ResetInput};

}  // namespace

namespace platform::ui::detail {

void SysCommandRequested(HWND topLevel, UINT command) { PostMessageA(topLevel, WM_SYSCOMMAND, command, 0); }

}  // namespace platform::ui::detail
