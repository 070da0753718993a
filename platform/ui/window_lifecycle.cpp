// Creating and destroying windows, and forgetting the windows of a thread that ended. What the
// other parts of the window manager keep about a window they drop through the window events
// (window_table_internal.h); nothing here calls them by name.
#include <algorithm>
#include <mutex>

#include "platform/base/thread.h"
#include "platform/ui/backend.h"
#include "platform/ui/message.h"
#include "platform/ui/window_table_internal.h"
#include "platform/ui/winpos.h"
#include "platform/ui/winpos_internal.h"

namespace platform::ui::detail {

namespace {

// Windows of a thread that ended cannot be served any more; they go without messages, since
// the objects behind their procedures may already be gone.
void ForgetThreadWindows(DWORD threadId) {
    std::vector<HWND> tops;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        for (auto it = WindowTable().windows.begin(); it != WindowTable().windows.end();) {
            if (it->second->threadId != threadId || it->second->hwnd == DesktopHandle()) {
                ++it;
                continue;
            }
            if (auto p = Find(it->second->parent)) std::erase(p->children, it->second->hwnd);
            if (!it->second->parent) tops.push_back(it->second->hwnd);
            it = WindowTable().windows.erase(it);
        }
        for (HWND h : tops) std::erase(WindowTable().zorder, h);
    }
    for (HWND h : tops) CurrentBackend().WindowDestroyed(h);
}

struct FilterInstaller {
    FilterInstaller() {
        SetWindowFilter([](HWND hwnd, HWND filter) { return IsDescendant(hwnd, filter); });
        SetQueueEndHook(ForgetThreadWindows);
    }
};

void EnsureFilter() { static FilterInstaller installer; }

}  // namespace

}  // namespace platform::ui::detail


HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    using namespace platform::ui::detail;
    EnsureFilter();
    std::shared_ptr<WindowClass> cls = FindClass(className);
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
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;

    // A thread that owns windows has a queue, as on Windows.
    platform::CurrentThreadQueue(true);
    auto w = std::make_shared<Window>();
    w->cls = cls;
    w->proc = cls->info.lpfnWndProc;
    w->extra.assign(static_cast<size_t>(std::max(0, cls->info.cbWndExtra)), 0);
    w->threadId = GetCurrentThreadId();
    if (child) {
        w->parent = parent;
    } else if (parent) {
        w->owner = TopLevelOf(parent);  // a window owned by a child is owned by its top level
    }
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    w->exStyle = exStyle;
    w->instance = instance;
    w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
    w->text = windowName ? windowName : "";
    if (child) w->id = reinterpret_cast<LONG_PTR>(menu);
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        w->hwnd = reinterpret_cast<HWND>(WindowTable().nextHandle);
        WindowTable().nextHandle += 4;
        WindowTable().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
        // Children join at the bottom of their siblings (a dialog's controls stack in creation
        // order); top-level windows at the top of their band.
        if (child) {
            Find(parent)->children.push_back(w->hwnd);
        } else {
            InsertTopLevel(w->hwnd);
        }
    }
    HWND hwnd = w->hwnd;
    if (!child) {
        platform::ui::CurrentBackend().WindowCreated(hwnd, w->rect, w->style, exStyle);
        // A caption given at creation is the title from the start, as one set later is.
        if (!w->text.empty()) platform::ui::CurrentBackend().WindowTitle(hwnd, w->text);
    }
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName,
                     className, exStyle};
    if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (!IsWindow(hwnd)) return nullptr;
    SendMessageA(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(Width(w->rect), Height(w->rect)));
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (style & WS_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    if (style & WS_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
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
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    // Owned windows go first, as on Windows.
    std::vector<HWND> owned;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        for (auto& [key, o] : WindowTable().windows)
            if (o->owner == hwnd) owned.push_back(o->hwnd);
    }
    for (HWND o : owned) DestroyWindow(o);
    if (w->style & WS_VISIBLE) {
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                     SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    RunWindowHooks(WindowEvent::kLeaving, hwnd);
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        children = w->children;
    }
    for (HWND c : children) DestroyWindow(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    if (auto q = platform::CurrentThreadQueue(false)) q->KillWindowTimers(hwnd);
    RunWindowHooks(WindowEvent::kDestroyed, hwnd);
    {
        std::lock_guard<std::recursive_mutex> g(WindowTable().lock);
        if (auto p = Find(w->parent)) std::erase(p->children, hwnd);
        if (!w->parent) RemoveTopLevel(hwnd);
        WindowTable().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    }
    if (!w->parent) {
        platform::ui::CurrentBackend().WindowDestroyed(hwnd);
        NotifyRestack();
    }
    return TRUE;
}
