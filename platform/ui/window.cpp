/*
 * Holds the window side of a Win32-style API: classes are registered by name, and windows become
 * shared records in a table keyed by handle. CreateWindowExA finds the class, enters the record,
 * tells the backend about a top-level window and then runs the creation messages; DestroyWindow
 * takes the same things apart and erases the record near the end. Text calls travel as messages
 * and normally end in DefWindowProcA, which reads or writes the record. The table's recursive lock
 * guards the shared state, and the code here releases it before it sends a message or calls the
 * backend.
 */
#include "platform/ui/window.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/base/geometry.h"
#include "platform/base/message_names.h"
#include "platform/base/thread.h"
#include "platform/base/trace.h"
#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_table.h"
#include "platform/ui/winpos.h"

namespace platform::ui::detail {

Tables& T() {
    static Tables* t = new Tables;  // windows may be looked up while the process exits
    return *t;
}

// The shared pointer keeps the record alive even if the window is destroyed meanwhile, but the
// lock covers just the lookup. A caller that needs several fields to agree takes the lock around
// the call, which the recursive mutex permits. A null handle gives null, and the parent walks
// below rely on that to stop.
std::shared_ptr<Window> Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::recursive_mutex> g(T().lock);
    auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == T().windows.end() ? nullptr : it->second;
}

// Strict: a window is not its own descendant, and owner links do not count. The lock is held for
// the whole walk so that the chain cannot change halfway.
bool IsDescendant(HWND hwnd, HWND ancestor) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    for (auto w = Find(hwnd); w && w->parent; w = Find(w->parent)) {
        if (w->parent == ancestor) return true;
    }
    return false;
}

namespace {

// Makes class names compare without regard to case. The cast to unsigned char is needed because
// tolower is undefined for negative char values; a null name becomes the empty string.
std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Windows of a thread that ended cannot be served any more; they go without messages, since
// the objects behind their procedures may already be gone.
void ForgetThreadWindows(DWORD threadId) {
    // Top-level handles are gathered under the lock and used after it, because the backend must
    // not be called while the table is locked.
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        for (auto it = T().windows.begin(); it != T().windows.end();) {
            if (it->second->threadId != threadId || it->second->hwnd == DesktopHandle()) {
                ++it;
                continue;
            }
            // The parent may belong to a thread that is still running, so its child list must not
            // keep the dead handle. A parent already erased by this loop is simply not found.
            if (auto p = Find(it->second->parent)) std::erase(p->children, it->second->hwnd);
            if (!it->second->parent) tops.push_back(it->second->hwnd);
            it = T().windows.erase(it);
        }
        for (HWND h : tops) std::erase(T().zorder, h);
    }
    for (HWND h : tops) CurrentBackend().WindowDestroyed(h);
}

// Connects the message queues of the base to the window table: filtered retrieval asks
// IsDescendant, and the end of a thread's queue clears that thread's windows.
struct FilterInstaller {
    FilterInstaller() {
        SetWindowFilter([](HWND hwnd, HWND filter) { return IsDescendant(hwnd, filter); });
        SetQueueEndHook(ForgetThreadWindows);
    }
};

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// The function-local static makes the installation happen once, even if several threads create
// their first windows together.
void EnsureFilter() { static FilterInstaller installer; }

// The desktop is a window no thread owns: messages to it go nowhere and it cannot be destroyed.
HWND DesktopHandle() {
    // The handle is a fixed value, not one drawn from nextHandle. The record goes into the handle
    // table but not into the stacking order, so code that walks the table has to skip it by
    // comparing handles.
    static HWND desktop = [] {
        auto w = std::make_shared<Window>();
        w->hwnd = reinterpret_cast<HWND>(uintptr_t{0x10000});
        w->cls = std::make_shared<WindowClass>();
        w->cls->name = "#32769";
        w->proc = DesktopProc;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        std::lock_guard<std::recursive_mutex> g(T().lock);
        T().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
        return w->hwnd;
    }();
    return desktop;
}

// Follows parents, not owners, so an owned popup is its own top level. The result is null for an
// unknown handle or when a parent on the way is no longer in the table.
HWND TopLevelOf(HWND hwnd) {
    auto w = Find(hwnd);
    while (w && w->parent) w = Find(w->parent);
    return w ? w->hwnd : nullptr;
}

// Sums the offsets of the levels below the top-level window, whose own position is left out. A
// button at (10,5) in a panel at (20,30) gives (30,35), wherever the top-level window stands.
POINT OriginInTop(const Window& w) {
    POINT p{0, 0};
    const Window* cur = &w;
    // Keeps the parent's record alive while `cur` points into it.
    std::shared_ptr<Window> hold;
    while (cur->parent) {
        p.x += cur->rect.left;
        p.y += cur->rect.top;
        hold = Find(cur->parent);
        if (!hold) break;
        cur = hold.get();
    }
    return p;
}

// Adds the top-level window's screen position to OriginInTop: (30,35) inside a window at (100,200)
// becomes (130,235).
POINT ScreenOrigin(const Window& w) {
    POINT p = OriginInTop(w);
    if (w.hwnd == DesktopHandle()) return p;
    HWND top = TopLevelOf(w.hwnd);
    if (auto t = Find(top)) {
        p.x += t->rect.left;
        p.y += t->rect.top;
    }
    return p;
}

// Stricter than IsWindowVisible: a minimised ancestor hides the window too. The window's own
// minimised bit counts for a top-level window but not for a child.
bool Shown(const Window& w) {
    if (!(w.style & WS_VISIBLE)) return false;
    for (auto p = Find(w.parent); p; p = Find(p->parent)) {
        if (!(p->style & WS_VISIBLE) || (p->style & WS_MINIMIZE)) return false;
    }
    if (!w.parent && (w.style & WS_MINIMIZE)) return false;
    return true;
}

// A disabled ancestor disables the whole tree below it, although the descendants' own style bits
// stay unchanged.
bool Enabled(const Window& w) {
    if (w.style & WS_DISABLED) return false;
    for (auto p = Find(w.parent); p; p = Find(p->parent))
        if (p->style & WS_DISABLED) return false;
    return true;
}

// The result is in the window's own client coordinates, starting from (0,0). The window's own
// visible bit is not tested, and other top-level windows are not subtracted, since the walk ends
// at the top of the tree.
Region VisibleRegion(const Window& w, bool clipChildren) {
    Region r(RECT{0, 0, Width(w.rect), Height(w.rect)});
    if (clipChildren) {
        for (HWND c : w.children) {
            auto cw = Find(c);
            // Child rectangles are already relative to this window's client area, so they need no
            // shifting.
            if (cw && (cw->style & WS_VISIBLE)) r.Subtract(cw->rect);
        }
    }
    // Walk up: the window's rectangle in its parent's client coordinates is clipped by the
    // parent and by siblings above it.
    POINT off{0, 0};  // client of `cur` relative to client of w
    const Window* cur = &w;
    std::shared_ptr<Window> hold;
    while (cur->parent) {
        auto parent = Find(cur->parent);
        if (!parent) break;
        // For a window at (20,30) in a 200 by 100 parent, `off` becomes (-20,-30) and the parent's
        // rectangle in this window's coordinates is (-20,-30,180,70). Further levels add up in the
        // same way.
        off.x -= cur->rect.left;
        off.y -= cur->rect.top;
        // off is now the parent's client origin relative to w's client.
        RECT pc{off.x, off.y, off.x + Width(parent->rect), off.y + Height(parent->rect)};
        r.Intersect(pc);
        // The style is tested at each level, so siblings of an ancestor clip as well when that
        // ancestor asks for it.
        if (cur->style & WS_CLIPSIBLINGS) {
            for (HWND s : parent->children) {
                // The child list runs from the top down, so the siblings before `cur` cover it and
                // those after it do not.
                if (s == cur->hwnd) break;
                auto sw = Find(s);
                if (!sw || !(sw->style & WS_VISIBLE)) continue;
                RECT sr = sw->rect;
                sr.left += off.x, sr.right += off.x, sr.top += off.y, sr.bottom += off.y;
                r.Subtract(sr);
            }
        }
        hold = parent;
        cur = hold.get();
    }
    return r;
}

}  // namespace platform::ui::detail

using platform::ui::detail::Find;
using platform::ui::detail::T;

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<platform::ui::detail::WindowClass>();
    // The class keeps its own copy of the structure. The lower-case name is the key, so "Button"
    // and "BUTTON" are the same class and the second registration fails.
    cls->info = *wc;
    cls->name = platform::ui::detail::Lower(wc->lpszClassName);
    cls->spelling = wc->lpszClassName;
    cls->info.lpszClassName = nullptr;  // the caller's text need not outlive the call
    cls->info.lpszMenuName = nullptr;
    std::lock_guard<std::recursive_mutex> g(T().lock);
    if (T().classes.count(cls->name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    T().classes.emplace(cls->name, cls);
    // Guarded by the table lock taken above; a refused registration uses up no atom.
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    // Windows already made from the class go on working, because each record holds its own shared
    // pointer to it.
    if (!T().classes.erase(platform::ui::detail::Lower(className))) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    auto it = T().classes.find(platform::ui::detail::Lower(className));
    if (it == T().classes.end() || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = it->second->info;
    // The stored name pointer was cleared at registration, so the caller gets back the pointer it
    // passed in.
    wc->lpszClassName = className;
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    using namespace platform::ui::detail;
    EnsureFilter();
    // Holding the class by shared pointer lets creation finish even if the class is unregistered
    // meanwhile.
    std::shared_ptr<WindowClass> cls;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        auto it = T().classes.find(Lower(className));
        if (it != T().classes.end()) cls = it->second;
    }
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    // Message-only windows are hidden top-level windows here.
    if (parent == DesktopHandle() || parent == HWND_MESSAGE) parent = nullptr;
    if (parent && !Find(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    const bool child = (style & WS_CHILD) != 0;
    if (child && !parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A default x discards the given y too, and a default width discards the height, so such a
    // window starts with zero size.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;

    // A thread that owns windows has a queue, as on Windows.
    platform::CurrentThreadQueue(true);
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->info.lpfnWndProc;
    // Extra bytes start as zero, and a negative count means none.
    w->extra.assign(static_cast<size_t>(std::max(0, cls->info.cbWndExtra)), 0);
    w->threadId = GetCurrentThreadId();
    if (child) {
        w->parent = parent;
    } else if (parent) {
        w->owner = TopLevelOf(parent);  // a window owned by a child is owned by its top level
    }
    // The visible, minimised and maximised bits are held back until the creation messages have
    // run; ShowWindow applies them at the end, so the change goes through the usual path.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->instance = instance;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->text = windowName ? windowName : "";
    if (child) w->id = reinterpret_cast<LONG_PTR>(menu);
    {
        // The handle, the table entry and the place among siblings are set under one lock, so no
        // other thread finds a window that is only half linked.
        std::lock_guard<std::recursive_mutex> g(T().lock);
        w->hwnd = reinterpret_cast<HWND>(T().nextHandle);
        T().nextHandle += 4;
        T().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
        // Children join at the bottom of their siblings (a dialog's controls stack in creation
        // order); top-level windows at the top of their band.
        if (child) {
            Find(parent)->children.push_back(w->hwnd);
        } else {
            InsertTopLevel(w->hwnd);
        }
    }
    HWND hwnd = w->hwnd;
    if (!child) platform::ui::CurrentBackend().WindowCreated(hwnd, w->rect, w->style, exStyle);
    // The members follow the Win32 layout, with height before width and y before x. The style is
    // the one requested, including the bits held back above.
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                     className, exStyle};
    // Zero from WM_NCCREATE or -1 from WM_CREATE refuses the window. It is already in the table by
    // then, so it is taken down by DestroyWindow, which sends WM_DESTROY and WM_NCDESTROY.
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The procedure may have destroyed the window during WM_CREATE. The record is still held here,
    // but the handle is dead.
    if (!IsWindow(hwnd)) return nullptr;
    // Reads the rectangle afresh, so a resize made during WM_CREATE is reported.
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->rect), Height(w->rect)));
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    // Skipped when the maximising or minimising above has already made the window visible.
    if ((style & WS_VISIBLE) && IsWindow(hwnd) && !IsWindowVisible(hwnd)) ShowWindow(hwnd, SW_SHOW);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    using namespace platform::ui::detail;
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) {
        SetLastError(w ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the thread that created the window may destroy it. The queue calls further down depend
    // on this, since they use the current thread's queue.
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // A procedure may call DestroyWindow again from WM_DESTROY; the flag makes that call succeed
    // without repeating the work.
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows go first, as on Windows.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        for (auto& [key, o] : T().windows)
            if (o->owner == hwnd) owned.push_back(o->hwnd);
    }
    for (HWND o : owned) DestroyWindow(o);
    if (w->style & WS_VISIBLE) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    WindowGoingAway(hwnd);
    // Parents hear WM_DESTROY before their children and WM_NCDESTROY after them, so a parent's
    // handler can still reach its controls.
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    // Copied only now, as the WM_DESTROY handler may have changed the list, and copied at all
    // because each child removes itself from the original.
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        children = w->children;
    }
    for (HWND c : children) DestroyWindow(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    // Timers, tracking and DCs go after the last message, since the handlers could still have made
    // new ones.
    if (auto q = platform::CurrentThreadQueue(false)) q->KillWindowTimers(hwnd);
    ForgetTracking(hwnd);
    ForgetDCs(hwnd);
    {
        // The record leaves the table last, so the handle still resolves throughout WM_NCDESTROY.
        // `w` keeps it alive for the test below.
        std::lock_guard<std::recursive_mutex> g(T().lock);
        if (auto p = Find(w->parent)) std::erase(p->children, hwnd);
        if (!w->parent) RemoveTopLevel(hwnd);
        T().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    }
    if (!w->parent) {
        platform::ui::CurrentBackend().WindowDestroyed(hwnd);
        NotifyRestack();
    }
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) { return platform::ui::detail::IsDescendant(hwnd, parent) ? TRUE : FALSE; }

// An owner is reported just for WS_POPUP windows; an owned window without that style gets null
// here, while GWLP_HWNDPARENT does give its owner.
HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) return nullptr;
    if (w->parent) return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    auto w = Find(hwnd);
    if (!w) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    return w->threadId;
}

// True only when the walk reaches a top-level window with the visible bit set all the way.
// Minimising plays no part here, unlike in Shown.
BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    for (auto w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

namespace {

// Window extra bytes: a non-negative offset with a whole pointer-sized slot inside cbWndExtra.
bool ExtraSlot(const platform::ui::detail::Window& w, int index) {
    // The sign is tested first because a negative index would turn into a huge size_t. With 16
    // extra bytes and 8-byte slots, offset 8 fits (8 + 8 = 16) and offset 9 does not.
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size();
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWLP_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWLP_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWLP_ID: return w->id;
        case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_USERDATA: return w->userData;
        default: {
            LONG_PTR value = 0;
            if (!ExtraSlot(*w, index)) {
                SetLastError(ERROR_INVALID_INDEX);
                return 0;
            }
            // The offset need not be aligned, so the value is copied rather than read through a
            // pointer.
            std::memcpy(&value, w->extra.data() + index, sizeof value);
            return value;
        }
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    using namespace platform::ui::detail;
    LONG_PTR old = 0;
    bool styleChanged = false;
    bool top = false;
    DWORD style = 0, exStyle = 0;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        auto w = Find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        // Nests inside the lock already held, so the returned old value and the change below
        // belong together.
        old = GetWindowLongPtrA(hwnd, index);
        switch (index) {
            case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
            case GWLP_ID: w->id = value; break;
            case GWL_STYLE: {
                // The minimised and maximised states change only through ShowWindow.
                const DWORD keep = WS_MINIMIZE | WS_MAXIMIZE;
                // Takes the two state bits from the current style: writing 0 to a maximised window
                // leaves WS_MAXIMIZE set.
                w->style = (static_cast<DWORD>(value) & ~keep) | (w->style & keep);
                styleChanged = true;
                break;
            }
            case GWL_EXSTYLE: {
                // Topmost is a place in the z-order: SetWindowPos changes it.
                DWORD v = (static_cast<DWORD>(value) & ~WS_EX_TOPMOST) | (w->exStyle & WS_EX_TOPMOST);
                if (!(v & WS_EX_LAYERED)) w->layered = Layered::kNone;
                w->exStyle = v;
                styleChanged = true;
                break;
            }
            case GWLP_USERDATA: w->userData = value; break;
            case GWLP_HWNDPARENT: {
                // A child's parent cannot be changed this way; the call changes nothing and
                // returns the present parent.
                if (w->parent) break;
                // An owner is stored as a top-level window, so naming a control picks the window
                // it sits in. Null or an unknown handle clears the owner.
                HWND owner = TopLevelOf(reinterpret_cast<HWND>(value));
                // Ownership never loops.
                for (auto o = Find(owner); o; o = Find(o->owner)) {
                    // If A is owned by B, giving B the owner A walks from A to B, meets the window
                    // itself and is refused. A loop would keep walks along the owners from ending.
                    if (o->hwnd == hwnd) {
                        SetLastError(ERROR_INVALID_PARAMETER);
                        return 0;
                    }
                }
                w->owner = owner;
                break;
            }
            default:
                if (!ExtraSlot(*w, index)) {
                    SetLastError(ERROR_INVALID_INDEX);
                    return 0;
                }
                std::memcpy(w->extra.data() + index, &value, sizeof value);
                break;
        }
        // What the backend needs is copied here, so that it can be called once the lock is
        // released.
        top = !w->parent && hwnd != DesktopHandle();
        style = w->style;
        exStyle = w->exStyle;
    }
    if (styleChanged && top) {
        platform::ui::CurrentBackend().WindowStyle(hwnd, style, exStyle);
        PresentNow(hwnd);
    }
    return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    // Goes through the window procedure, so a control can handle its text itself; in the default
    // handling a null text clears it.
    return IsWindow(hwnd) && SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Cleared beforehand, so the caller gets an empty string if the procedure does not answer
    // WM_GETTEXT.
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    using namespace platform::ui::detail;
    switch (msg) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SETTEXT: {
            std::string text;
            bool top;
            {
                std::lock_guard<std::recursive_mutex> g(T().lock);
                auto w = Find(hwnd);
                if (!w) return FALSE;
                w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
                text = w->text;
                top = !w->parent;
            }
            if (top) platform::ui::CurrentBackend().WindowTitle(hwnd, text);
            return TRUE;
        }
        case WM_GETTEXT: {
            std::lock_guard<std::recursive_mutex> g(T().lock);
            auto w = Find(hwnd);
            if (!w || wParam == 0 || !lParam) return 0;
            // One byte of the buffer is kept for the terminator: "Hello" with a size of 4 copies
            // "Hel" and returns 3. The zero test above keeps wParam - 1 from wrapping.
            size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
            std::memcpy(reinterpret_cast<char*>(lParam), w->text.data(), n);
            reinterpret_cast<char*>(lParam)[n] = '\0';
            return static_cast<LRESULT>(n);
        }
        case WM_GETTEXTLENGTH: {
            std::lock_guard<std::recursive_mutex> g(T().lock);
            auto w = Find(hwnd);
            return w ? static_cast<LRESULT>(w->text.size()) : 0;
        }
        case WM_PAINT: {
            PAINTSTRUCT ps;
            // By Win32's rules BeginPaint validates the update area; without the pair an ignored
            // WM_PAINT would come again and again.
            BeginPaint(hwnd, &ps);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return DefEraseBackground(hwnd, reinterpret_cast<HDC>(wParam));
        case WM_WINDOWPOSCHANGED: return DefWindowPosChanged(hwnd, reinterpret_cast<const WINDOWPOS*>(lParam));
        case WM_SETCURSOR: return DefSetCursor(hwnd, wParam, lParam);
        case WM_SYSCOMMAND: return DefSysCommand(hwnd, wParam, lParam);
        case WM_NCACTIVATE: return TRUE;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !IsIconic(hwnd)) SetFocus(hwnd);
            return 0;
        case WM_MOUSEACTIVATE: {
            auto w = Find(hwnd);
            if (w && w->parent) {
                // The parent is asked first and a nonzero answer wins, so with default handling
                // throughout, the top-level window decides for its whole tree. The window's own
                // WS_EX_NOACTIVATE counts when no parent has answered.
                if (LRESULT r = SendMessageA(w->parent, WM_MOUSEACTIVATE, wParam, lParam)) return r;
            }
            return w && (w->exStyle & WS_EX_NOACTIVATE) ? MA_NOACTIVATE : MA_ACTIVATE;
        }
        case WM_NCHITTEST: {
            RECT rc;
            GetWindowRect(hwnd, &rc);
            // These macros keep the sign, which matters for screen positions left of or above the
            // origin.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // The whole rectangle counts as client area, so a window that draws its own caption or
            // borders has to answer with those codes itself.
            return PtInRect(&rc, pt) ? HTCLIENT : HTNOWHERE;
        }
        case WM_NCLBUTTONDOWN:
            if (wParam == HTCAPTION) return SendMessageA(hwnd, WM_SYSCOMMAND, SC_MOVE + HTCAPTION, lParam);
            // Turns the hit code into the sizing direction added to SC_SIZE: HTLEFT (10) gives 1
            // and HTBOTTOMRIGHT (17) gives 8.
            if (wParam >= HTLEFT && wParam <= HTBOTTOMRIGHT)
                return SendMessageA(hwnd, WM_SYSCOMMAND, SC_SIZE + (wParam - HTLEFT + 1), lParam);
            return 0;
        case WM_NCLBUTTONDBLCLK:
            if (wParam == HTCAPTION) {
                auto w = Find(hwnd);
                // WS_CAPTION consists of two bits, so it is compared as a whole; a plain border
                // has one of them.
                if (w && (w->style & WS_MAXIMIZEBOX) && (w->style & WS_CAPTION) == WS_CAPTION)
                    return SendMessageA(hwnd, WM_SYSCOMMAND, IsZoomed(hwnd) ? SC_RESTORE : SC_MAXIMIZE, lParam);
            }
            return 0;
        case WM_SETREDRAW: {
            // As on Windows: the visible bit goes without any message or repaint; the caller
            // invalidates after turning redrawing back on.
            std::lock_guard<std::recursive_mutex> g(T().lock);
            // While the bit is off, Shown and IsWindowVisible report the window and its
            // descendants as hidden.
            if (auto w = Find(hwnd)) {
                if (wParam)
                    w->style |= WS_VISIBLE;
                else
                    w->style &= ~WS_VISIBLE;
            }
            return 0;
        }
        case WM_GETMINMAXINFO: return 0;
        case WM_PRINTCLIENT: return 0;
        case WM_GETDLGCODE: return 0;
        default:
            PLATFORM_TRACE(msg, "DefWindowProc drops %s", platform::DescribeMessage(hwnd, msg, wParam, lParam).c_str());
            return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Runs the procedure directly on the calling thread, without looking up the window.
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace platform::ui {

std::vector<HWND> ThreadWindows(DWORD threadId) {
    std::vector<HWND> top, child;
    std::lock_guard<std::recursive_mutex> g(detail::T().lock);
    for (auto& [key, w] : detail::T().windows) {
        if (w->threadId != threadId || w->hwnd == detail::DesktopHandle()) continue;
        (w->parent ? child : top).push_back(w->hwnd);
    }
    // The table has no order of its own. Handles are given out in rising steps, so sorting by them
    // yields creation order, with top-level windows ahead of children.
    auto byHandle = [](HWND a, HWND b) { return a < b; };
    std::sort(top.begin(), top.end(), byHandle);
    std::sort(child.begin(), child.end(), byHandle);
    top.insert(top.end(), child.begin(), child.end());
    return top;
}

}  // namespace platform::ui
