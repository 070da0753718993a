// The window table: window classes, windows by handle and their tree, the geometry of the
// tree, window long slots, and the window events the other parts of the window manager hook
// into. The lowest layer of the window manager: it calls none of those parts by name.
#include "platform/ui/window_table_internal.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/base/geometry.h"
#include "platform/base/text_case.h"
#include "platform/ui/backend.h"
#include "platform/ui/paint_internal.h"

namespace platform::ui::detail {

// The shared pointer keeps the window object alive even if DestroyWindow drops it from the table
// meanwhile, so holding one does not prove that the handle is still valid. The lock covers only
// the lookup, and being recursive it lets callers that already hold it come through here.
std::shared_ptr<Window> Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto it = WindowTable().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == WindowTable().windows.end() ? nullptr : it->second;
}

// Follows parent links only, so an owned popup is no descendant of its owner, and a window is not
// its own descendant. A null ancestor gives false, because the walk stops at a window without a
// parent. The lock is held throughout so that the tree cannot change between steps.
bool IsDescendant(HWND hwnd, HWND ancestor) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    for (auto w = Find(hwnd); w && w->parent; w = Find(w->parent)) {
        if (w->parent == ancestor) return true;
    }
    return false;
}

namespace {

// The key a class name is kept under: names compare without case, as code page 936 text.
std::string ClassKey(const char* name) { return platform::LowerGbk(name ? name : ""); }

LRESULT CALLBACK DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

// Returns null for an unknown name. Windows share ownership of their class, so what is returned
// here outlasts a later UnregisterClassA.
std::shared_ptr<WindowClass> FindClass(LPCSTR className) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto it = WindowTable().classes.find(ClassKey(className));
    return it == WindowTable().classes.end() ? nullptr : it->second;
}

// The desktop is a window no thread owns: messages to it go nowhere and it cannot be destroyed.
HWND DesktopHandle() {
    // The initialiser runs once, on the first call, and enters the window in the table directly.
    // No creation messages are sent, the backend is not told, and the class object is not added to
    // the class table.
    static HWND desktop = [] {
        auto w = std::make_shared<Window>();
        // This value must stay outside the handles that nextHandle gives out, because emplace
        // leaves an entry already stored under the same key in place.
        w->hwnd = reinterpret_cast<HWND>(uintptr_t{0x10000});
        w->cls = std::make_shared<WindowClass>();
        w->cls->name = "#32769";
        w->proc = DesktopProc;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN;
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        WindowTable().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
        return w->hwnd;
    }();
    return desktop;
}

// A top-level window is its own answer. Null comes back for an unknown handle or when a parent on
// the way up is no longer in the table.
HWND TopLevelOf(HWND hwnd) {
    auto w = Find(hwnd);
    while (w && w->parent) w = Find(w->parent);
    return w ? w->hwnd : nullptr;
}

// Adds up the offsets below the top-level window and leaves out that window's own position. A
// button at (10, 20) in a panel at (5, 30) gives (15, 50), wherever the top-level window stands.
POINT OriginInTop(const Window& w) {
    POINT p{0, 0};
    const Window* cur = &w;
    std::shared_ptr<Window> hold;
    while (cur->parent) {
        p.x += cur->rect.left;
        p.y += cur->rect.top;
        // cur is a bare pointer, so hold has to own the window it points to until the next step.
        // The window passed in is kept alive by the caller.
        hold = Find(cur->parent);
        if (!hold) break;
        cur = hold.get();
    }
    return p;
}

// Completes OriginInTop with the top-level position: (15, 50) inside a window at (100, 100)
// becomes (115, 150).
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

// Stricter than IsWindowVisible, since a minimised ancestor hides the window too. The window's own
// WS_MINIMIZE counts only when it is top-level; a minimised child is still shown in its parent.
bool Shown(const Window& w) {
    if (!(w.style & WS_VISIBLE)) return false;
    for (auto p = Find(w.parent); p; p = Find(p->parent)) {
        if (!(p->style & WS_VISIBLE) || (p->style & WS_MINIMIZE)) return false;
    }
    if (!w.parent && (w.style & WS_MINIMIZE)) return false;
    return true;
}

// A disabled ancestor disables everything inside it. Owners are not consulted, so disabling an
// owner does not disable its popups here.
bool Enabled(const Window& w) {
    if (w.style & WS_DISABLED) return false;
    for (auto p = Find(w.parent); p; p = Find(p->parent))
        if (p->style & WS_DISABLED) return false;
    return true;
}

// The result is in the window's own client coordinates, with (0, 0) at its top left. Child
// rectangles already use that system and need no shift. Neither the window's own WS_VISIBLE bit
// nor other top-level windows are taken into account.
Region VisibleRegion(const Window& w, bool clipChildren) {
    Region r(RECT{0, 0, Width(w.rect), Height(w.rect)});
    if (clipChildren) {
        for (HWND c : w.children) {
            auto cw = Find(c);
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
        // For a window at (10, 20) in a parent of 100 by 80, off becomes (-10, -20) and the
        // parent's rectangle (-10, -20, 90, 60), so at most 90 by 60 of the window remains.
        off.x -= cur->rect.left;
        off.y -= cur->rect.top;
        // off is now the parent's client origin relative to w's client.
        RECT pc{off.x, off.y, off.x + Width(parent->rect), off.y + Height(parent->rect)};
        r.Intersect(pc);
        // Each level is judged by its own style: an ancestor with this bit loses what its upper
        // siblings cover, even if the window itself lacks it.
        if (cur->style & WS_CLIPSIBLINGS) {
            for (HWND s : parent->children) {
                // Children are kept topmost first, so the ones before cur lie above it and the
                // rest cannot cover it.
                if (s == cur->hwnd) break;
                auto sw = Find(s);
                if (!sw || !(sw->style & WS_VISIBLE)) continue;
                RECT sr = sw->rect;
                sr.left += off.x, sr.right += off.x, sr.top += off.y, sr.bottom += off.y;
                r.Subtract(sr);
            }
        }
        // Replacing hold may free the old cur, so anything read from cur in this round has to come
        // before this line.
        hold = parent;
        cur = hold.get();
    }
    return r;
}

void AddWindowHook(WindowEvent event, WindowHook hook) {
    std::lock_guard<std::mutex> g(HookState().lock);
    HookState().windowEvents.emplace_back(event, hook);
}

void RunWindowHooks(WindowEvent event, HWND hwnd) {
    // The hooks are copied out and run after the lock is released. The mutex is not recursive, so
    // a hook that added another hook or raised another event would otherwise deadlock. A hook
    // added during a run is first called at the next event.
    std::vector<WindowHook> hooks;
    {
        std::lock_guard<std::mutex> g(HookState().lock);
        for (auto& [e, hook] : HookState().windowEvents)
            if (e == event) hooks.push_back(hook);
    }
    for (WindowHook hook : hooks) hook(hwnd);
}

}  // namespace platform::ui::detail

using platform::ui::detail::Find;
using platform::ui::detail::WindowTable;

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<platform::ui::detail::WindowClass>();
    cls->info = *wc;
    cls->name = platform::ui::detail::ClassKey(wc->lpszClassName);
    // name holds the case-folded key used for lookups, while spelling keeps the text as the caller
    // wrote it.
    cls->spelling = wc->lpszClassName;
    cls->info.lpszClassName = nullptr;  // the caller's text need not outlive the call
    cls->info.lpszMenuName = nullptr;
    // The duplicate check and the insertion share one lock, so two threads cannot both register
    // the same name.
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    if (WindowTable().classes.count(cls->name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowTable().classes.emplace(cls->name, cls);
    return WindowTable().nextAtom++;
}

// Existing windows keep working, as each holds its class; only new lookups by this name fail. The
// instance plays no part, so a name is unique across the process.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    if (!WindowTable().classes.erase(platform::ui::detail::ClassKey(className))) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, LPWNDCLASSA wc) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto it = WindowTable().classes.find(platform::ui::detail::ClassKey(className));
    if (it == WindowTable().classes.end() || !wc) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    *wc = it->second->info;
    // The stored pointer was cleared at registration, so the caller gets its own text back, in its
    // own letter case and valid only as long as that text is.
    wc->lpszClassName = className;
    return TRUE;
}
BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) { return platform::ui::detail::IsDescendant(hwnd, parent) ? TRUE : FALSE; }

// An owner is reported only for WS_POPUP windows. An owned window without that style gives null
// here, although GWLP_HWNDPARENT still reads its owner.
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

// The walk must reach a window without a parent, with WS_VISIBLE set at each step. Leaving the
// loop means an unknown handle or a broken parent chain, and both count as not visible.
BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    for (auto w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

namespace {

// Window extra bytes: a non-negative offset with a whole pointer-sized slot inside cbWndExtra.
bool ExtraSlot(const platform::ui::detail::Window& w, int index) {
    // The sign test must come first. With 8-byte slots, -1 turned into size_t plus 8 wraps round
    // to 7 and would pass. With 12 extra bytes, offsets 0 to 4 are accepted.
    return index >= 0 && static_cast<size_t>(index) + sizeof(LONG_PTR) <= w.extra.size();
}

}  // namespace

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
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
            // Copied bytewise because an offset need not be aligned for a LONG_PTR.
            std::memcpy(&value, w->extra.data() + index, sizeof value);
            return value;
        }
    }
}

// Changes the window under the table lock, then tells the backend and the hooks after releasing
// it, from copies of the styles. That way their code does not run while this call holds the table.
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    using namespace platform::ui::detail;
    LONG_PTR old = 0;
    bool styleChanged = false;
    bool top = false;
    DWORD style = 0, exStyle = 0;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        auto w = Find(hwnd);
        if (!w) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        old = GetWindowLongPtrA(hwnd, index);
        switch (index) {
            case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
            case GWLP_ID: w->id = value; break;
            case GWL_STYLE: {
                // The minimised and maximised states change only through ShowWindow.
                const DWORD keep = WS_MINIMIZE | WS_MAXIMIZE;
                // Passing WS_VISIBLE | WS_MAXIMIZE for a window that is not maximised sets only
                // WS_VISIBLE, and leaving out WS_MINIMIZE does not restore a minimised one.
                w->style = (static_cast<DWORD>(value) & ~keep) | (w->style & keep);
                if (w->style & WS_VISIBLE) NoteVisible(*w);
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
                if (w->parent) break;
                // A child given as owner is replaced by its top-level window. A value of 0
                // resolves to null, which clears the ownership.
                HWND owner = TopLevelOf(reinterpret_cast<HWND>(value));
                // Ownership never loops.
                for (auto o = Find(owner); o; o = Find(o->owner)) {
                    // The walk starts at the proposed owner itself, so a window cannot own itself
                    // either. If A owns B, making B the owner of A visits B, then A, and is
                    // refused with nothing changed.
                    if (o->hwnd == hwnd) {
                        SetLastError(ERROR_INVALID_PARAMETER);
                        return 0;
                    }
                }
                w->owner = owner;
                break;
            }
            default:
                // A negative index without a case above, such as GWLP_HINSTANCE, also arrives here
                // and is refused.
                if (!ExtraSlot(*w, index)) {
                    SetLastError(ERROR_INVALID_INDEX);
                    return 0;
                }
                std::memcpy(w->extra.data() + index, &value, sizeof value);
                break;
        }
        // The backend is told only of top-level windows made by CreateWindowExA, so style changes
        // of children and of the desktop stay within the table.
        top = !w->parent && hwnd != DesktopHandle();
        style = w->style;
        exStyle = w->exStyle;
    }
    if (styleChanged && top) {
        platform::ui::CurrentBackend().WindowStyle(hwnd, style, exStyle);
        RunWindowHooks(WindowEvent::kStyleChanged, hwnd);
    }
    return old;
}
namespace platform::ui {

// Sorting makes the result independent of the table's own order. Handles grow by 4 with each
// window created, so each group comes out in creation order, with children of any depth after the
// top-level windows. The list is a snapshot: a handle in it may be gone by the time it is used.
std::vector<HWND> ThreadWindows(DWORD threadId) {
    std::vector<HWND> top, child;
    std::lock_guard<std::recursive_mutex> g(detail::WindowTable().lock);
    for (auto& [key, w] : detail::WindowTable().windows) {
        if (w->threadId != threadId || w->hwnd == detail::DesktopHandle()) continue;
        (w->parent ? child : top).push_back(w->hwnd);
    }
    auto byHandle = [](HWND a, HWND b) { return a < b; };
    std::sort(top.begin(), top.end(), byHandle);
    std::sort(child.begin(), child.end(), byHandle);
    top.insert(top.end(), child.begin(), child.end());
    return top;
}

}  // namespace platform::ui
