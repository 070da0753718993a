// Walking the window tree: siblings in stacking order, owners, ancestors, finding windows.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/ui/backend.h"
#include "platform/ui/input.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"
#include "platform/ui/winpos_internal.h"

using namespace platform::ui::detail;

namespace {

// The list `hwnd` is stacked in: its parent's children or the top-level windows.
const std::vector<HWND>* SiblingList(const Window& w) {
    // The result points into the live table, so the caller must hold the table lock for as long as
    // it uses the list. A parent handle that no longer resolves gives null rather than the
    // top-level list.
    if (w.parent) {
        auto p = Find(w.parent);
        return p ? &p->children : nullptr;
    }
    return &WindowTable().zorder;
}

bool NameMatches(const Window& w, LPCSTR className, LPCSTR windowName) {
    if (className) {
        // This test has to come before the comparison: an atom is a small integer in a pointer's
        // place, and strcasecmp would read through it.
        if (IS_INTRESOURCE(className)) return false;  // atoms are not kept
        if (strcasecmp(w.cls->name.c_str(), className) != 0) return false;
    }
    // A null name matches every window, while an empty string matches only a window without text.
    // Unlike the class, the text is compared exactly, case included.
    return !windowName || w.text == windowName;
}

}  // namespace

// Lists run from the top of the stack to the bottom, so the front is the topmost window. The lock
// is held to the end because the sibling list and the iterator into it refer to live table data.
HWND GetWindow(HWND hwnd, UINT cmd) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (cmd == GW_CHILD) {
        // The desktop's children are the top-level windows, which are kept in zorder and not in a
        // children list.
        if (hwnd == DesktopHandle()) return WindowTable().zorder.empty() ? nullptr : WindowTable().zorder.front();
        return w->children.empty() ? nullptr : w->children.front();
    }
    if (cmd == GW_OWNER) return w->owner;
    if (cmd == GW_ENABLEDPOPUP) {
        // Goes from the top down, so with several visible, enabled windows owned by hwnd the
        // topmost one is returned.
        for (HWND h : WindowTable().zorder) {
            auto o = Find(h);
            if (o && o->owner == hwnd && (o->style & WS_VISIBLE) && !(o->style & WS_DISABLED)) return h;
        }
        return nullptr;
    }
    if (hwnd == DesktopHandle()) return nullptr;
    const std::vector<HWND>* list = SiblingList(*w);
    if (!list || list->empty()) return nullptr;
    auto it = std::find(list->begin(), list->end(), hwnd);
    switch (cmd) {
        case GW_HWNDFIRST: return list->front();
        case GW_HWNDLAST: return list->back();
        // With siblings A, B, C, the next of B is C and the next of C is null. The test for end
        // comes first, since it + 1 may not be formed from end when hwnd is not in the list.
        case GW_HWNDNEXT: return it == list->end() || it + 1 == list->end() ? nullptr : *(it + 1);
        case GW_HWNDPREV: return it == list->begin() || it == list->end() ? nullptr : *(it - 1);
        default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
    }
}

HWND GetNextWindow(HWND hwnd, UINT cmd) { return GetWindow(hwnd, cmd); }

HWND GetTopWindow(HWND hwnd) { return GetWindow(hwnd ? hwnd : DesktopHandle(), GW_CHILD); }

HWND GetAncestor(HWND hwnd, UINT flags) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w || hwnd == DesktopHandle()) return nullptr;
    switch (flags) {
        case GA_PARENT: return w->parent ? w->parent : DesktopHandle();
        case GA_ROOT: return TopLevelOf(hwnd);
        case GA_ROOTOWNER: {
            HWND h = TopLevelOf(hwnd);
            // Climbs owner by owner: for a button in a dialog owned by a main window, h starts as
            // the dialog and ends as the main window, which has no owner.
            for (auto o = Find(h); o && o->owner; o = Find(o->owner)) h = o->owner;
            return h;
        }
        default: return nullptr;
    }
}

// Returns the previous parent, or the desktop handle for a window that was top-level, so null
// always means failure. The new parent may be neither the child itself nor one of its descendants,
// as that would make the tree a cycle.
HWND SetParent(HWND child, HWND newParent) {
    if (newParent == DesktopHandle()) newParent = nullptr;
    auto w = Find(child);
    if (!w || (newParent && !Find(newParent)) || newParent == child || (newParent && IsChild(child, newParent))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool wasVisible = (w->style & WS_VISIBLE) != 0;
    // Hidden before the lists and the backend window change, and shown again at the end without
    // activation, so a visible window is not moved while on show.
    if (wasVisible) ShowWindow(child, SW_HIDE);
    HWND old;
    std::string title;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        // Taken under the lock for the backend call further down; a display title, if set, wins
        // over the window text.
        title = w->displayTitle.value_or(w->text);
        old = w->parent ? w->parent : DesktopHandle();
        if (auto p = Find(w->parent)) std::erase(p->children, child);
        if (!w->parent) RemoveTopLevel(child);
        w->parent = newParent;
        if (newParent) {
            w->style |= WS_CHILD;
            w->style &= ~WS_POPUP;
            // The front of the list is the top of the stack, so the window arrives above its new
            // siblings.
            Find(newParent)->children.insert(Find(newParent)->children.begin(), child);
            w->pixels.reset();
        } else {
            w->style &= ~WS_CHILD;
            InsertTopLevel(child);
        }
    }
    // The backend is told only when the window crosses between child and top-level: one that
    // becomes top-level is announced and given its title, one that becomes a child is withdrawn. A
    // move from one parent window to another calls neither.
    if (!newParent && old != DesktopHandle()) {
        platform::ui::CurrentBackend().WindowCreated(child, w->rect, w->style, w->exStyle);
        platform::ui::CurrentBackend().WindowTitle(child, title);
    }
    if (newParent && old == DesktopHandle()) platform::ui::CurrentBackend().WindowDestroyed(child);
    if (wasVisible) ShowWindow(child, SW_SHOWNA);
    return old;
}

HWND GetDesktopWindow() { return DesktopHandle(); }

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    std::vector<HWND> list;
    if (!parent || parent == DesktopHandle()) {
        list = WindowTable().zorder;
    } else if (auto p = Find(parent)) {
        list = p->children;
    }
    // The search starts behind childAfter, so passing the last hit finds the next one. A
    // childAfter that is not in the list leaves started false, and the result is null.
    bool started = childAfter == nullptr;
    for (HWND h : list) {
        if (!started) {
            started = h == childAfter;
            continue;
        }
        auto w = Find(h);
        if (w && NameMatches(*w, className, windowName)) return h;
    }
    return nullptr;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) { return FindWindowExA(nullptr, nullptr, className, windowName); }

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
    auto w = Find(hwnd);
    if (!w || !buffer || size <= 0) {
        SetLastError(w ? ERROR_INSUFFICIENT_BUFFER : ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The name as registered: lookups ignore case, the name keeps its spelling.
    const std::string& name = w->cls->spelling.empty() ? w->cls->name : w->cls->spelling;
    // One byte is kept for the terminator: "Button" with size 5 gives n = 4, the text "Butt" and a
    // return value of 4.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) return 0;
    switch (index) {
        case GCLP_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(w->cls->info.hbrBackground);
        case GCLP_HCURSOR: return reinterpret_cast<ULONG_PTR>(w->cls->info.hCursor);
        case GCLP_HICON: return reinterpret_cast<ULONG_PTR>(w->cls->info.hIcon);
        case GCL_STYLE: return w->cls->info.style;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto w = Find(hwnd);
    if (!w) return 0;
    // Takes the lock a second time on this thread, which works because the mutex is recursive.
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
        case GCLP_HBRBACKGROUND: w->cls->info.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
        case GCLP_HCURSOR: w->cls->info.hCursor = reinterpret_cast<HCURSOR>(value); break;
        case GCLP_HICON: w->cls->info.hIcon = reinterpret_cast<HICON>(value); break;
        case GCL_STYLE: w->cls->info.style = static_cast<UINT>(value); break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return old;
}

namespace {

// Windows enumerated are collected first: the callback may create or destroy windows.
void Descendants(HWND parent, std::vector<HWND>& out) {
    auto w = Find(parent);
    if (!w) return;
    for (HWND c : w->children) {
        // Each child goes in ahead of its own descendants: for children B and C, where B holds D,
        // the order is B, D, C. The caller holds the lock, since this walks the live lists.
        out.push_back(c);
        Descendants(c, out);
    }
}

BOOL Enumerate(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lParam) {
    if (!proc) return FALSE;
    for (HWND h : list) {
        // An earlier callback may have destroyed a window further on, so each handle is checked
        // just before its turn. Windows created meanwhile are not visited.
        if (IsWindow(h) && !proc(h, lParam)) return FALSE;
    }
    return TRUE;
}

}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
    if (!parent || parent == DesktopHandle()) return EnumWindows(proc, lParam);
    std::vector<HWND> list;
    {
        // The lock covers only the collecting and is released before the callbacks run.
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        Descendants(parent, list);
    }
    return Enumerate(list, proc, lParam);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        list = WindowTable().zorder;
    }
    return Enumerate(list, proc, lParam);
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> list;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        for (HWND h : WindowTable().zorder) {
            auto w = Find(h);
            if (w && w->threadId == threadId) list.push_back(h);
        }
    }
    return Enumerate(list, proc, lParam);
}

int GetDlgCtrlID(HWND hwnd) {
    auto w = Find(hwnd);
    return w && w->parent ? static_cast<int>(w->id) : 0;
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
    auto d = Find(dialog);
    if (!d) return nullptr;
    // Looks at direct children only; if two share an id, the one higher in the stack is returned.
    for (HWND c : d->children) {
        auto w = Find(c);
        if (w && w->id == id) return c;
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}
