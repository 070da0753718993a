#include "platform/ui/window.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "platform/base/thread.h"
#include "platform/ui/message.h"
#include "platform/ui/window_table.h"

namespace platform::ui::detail {

Tables& T() {
    static Tables* t = new Tables;  // windows may be looked up while the process exits
    return *t;
}

std::shared_ptr<Window> Find(HWND hwnd) {
    if (!hwnd) return nullptr;
    std::lock_guard<std::recursive_mutex> g(T().lock);
    auto it = T().windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == T().windows.end() ? nullptr : it->second;
}

namespace {

std::string Lower(const char* s) {
    std::string out = s ? s : "";
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool IsDescendant(HWND hwnd, HWND ancestor) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    for (auto w = Find(hwnd); w && w->parent; w = Find(w->parent)) {
        if (w->parent == ancestor) return true;
    }
    return false;
}

// Windows of a thread that ended cannot be served any more; they go without messages, since
// the objects behind their procedures may already be gone.
void ForgetThreadWindows(DWORD threadId) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    for (auto it = T().windows.begin(); it != T().windows.end();) {
        if (it->second->threadId != threadId) {
            ++it;
            continue;
        }
        if (auto p = Find(it->second->parent)) std::erase(p->children, it->second->hwnd);
        it = T().windows.erase(it);
    }
}

struct FilterInstaller {
    FilterInstaller() {
        SetWindowFilter([](HWND hwnd, HWND filter) { return IsDescendant(hwnd, filter); });
        SetQueueEndHook(ForgetThreadWindows);
    }
};

}  // namespace

void EnsureFilter() { static FilterInstaller installer; }

}  // namespace platform::ui::detail

using platform::ui::detail::Find;
using platform::ui::detail::T;

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto cls = std::make_shared<platform::ui::detail::WindowClass>();
    cls->info = *wc;
    cls->name = platform::ui::detail::Lower(wc->lpszClassName);
    cls->info.lpszClassName = nullptr;  // the caller's text need not outlive the call
    cls->info.lpszMenuName = nullptr;
    std::lock_guard<std::recursive_mutex> g(T().lock);
    if (T().classes.count(cls->name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    T().classes.emplace(cls->name, cls);
    static ATOM nextAtom = 0xC000;
    return nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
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
    wc->lpszClassName = className;
    return TRUE;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    platform::ui::detail::EnsureFilter();
    std::shared_ptr<platform::ui::detail::WindowClass> cls;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        auto it = T().classes.find(platform::ui::detail::Lower(className));
        if (it != T().classes.end()) cls = it->second;
    }
    if (!cls) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return nullptr;
    }
    if (parent && !Find(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;

    // A thread that owns windows has a queue, as on Windows.
    platform::CurrentThreadQueue(true);
    auto w = std::make_shared<platform::ui::detail::Window>();
    w->cls = cls;
    w->proc = cls->info.lpfnWndProc;
    w->threadId = GetCurrentThreadId();
    w->parent = parent;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->instance = instance;
    w->rect = RECT{x, y, x + width, y + height};
    w->text = windowName ? windowName : "";
    if (style & WS_CHILD) w->id = reinterpret_cast<LONG_PTR>(menu);
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        w->hwnd = reinterpret_cast<HWND>(T().nextHandle);
        T().nextHandle += 4;
        T().windows.emplace(reinterpret_cast<uintptr_t>(w->hwnd), w);
        if (parent) Find(parent)->children.push_back(w->hwnd);
    }
    HWND hwnd = w->hwnd;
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
    if (style & WS_VISIBLE) ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    w->destroying = true;
    SendMessageA(hwnd, WM_DESTROY, 0, 0);
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        children = w->children;
    }
    for (HWND c : children) DestroyWindow(c);
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    if (auto q = platform::CurrentThreadQueue(false)) q->KillWindowTimers(hwnd);
    std::lock_guard<std::recursive_mutex> g(T().lock);
    if (auto p = Find(w->parent)) std::erase(p->children, hwnd);
    T().windows.erase(reinterpret_cast<uintptr_t>(hwnd));
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Find(hwnd) ? TRUE : FALSE; }

BOOL IsChild(HWND parent, HWND hwnd) { return platform::ui::detail::IsDescendant(hwnd, parent) ? TRUE : FALSE; }

HWND GetParent(HWND hwnd) {
    auto w = Find(hwnd);
    return w ? w->parent : nullptr;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    auto w = Find(hwnd);
    if (!w) return 0;
    if (processId) *processId = static_cast<DWORD>(getpid());
    return w->threadId;
}

BOOL ShowWindow(HWND hwnd, int cmd) {
    auto w = Find(hwnd);
    if (!w) return FALSE;
    bool wasVisible;
    bool show = cmd != SW_HIDE;
    {
        std::lock_guard<std::recursive_mutex> g(T().lock);
        wasVisible = (w->style & WS_VISIBLE) != 0;
        if (show)
            w->style |= WS_VISIBLE;
        else
            w->style &= ~WS_VISIBLE;
    }
    if (wasVisible != show) SendMessageA(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

BOOL IsWindowVisible(HWND hwnd) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    for (auto w = Find(hwnd); w; w = Find(w->parent)) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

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
        case GWLP_HWNDPARENT: return reinterpret_cast<LONG_PTR>(w->parent);
        case GWLP_ID: return w->id;
        case GWL_STYLE: return static_cast<LONG_PTR>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG_PTR>(w->exStyle);
        case GWLP_USERDATA: return w->userData;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    std::lock_guard<std::recursive_mutex> g(T().lock);
    auto w = Find(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = GetWindowLongPtrA(hwnd, index);
    switch (index) {
        case GWLP_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
        case GWLP_ID: w->id = value; break;
        case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
        case GWL_EXSTYLE: w->exStyle = static_cast<DWORD>(value); break;
        case GWLP_USERDATA: w->userData = value; break;
        default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
    }
    return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    return IsWindow(hwnd) && SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) { return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_NCCREATE: return TRUE;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
        case WM_SETTEXT: {
            std::lock_guard<std::recursive_mutex> g(T().lock);
            auto w = Find(hwnd);
            if (!w) return FALSE;
            w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            return TRUE;
        }
        case WM_GETTEXT: {
            std::lock_guard<std::recursive_mutex> g(T().lock);
            auto w = Find(hwnd);
            if (!w || wParam == 0 || !lParam) return 0;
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
        default: return 0;
    }
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace platform::ui {

std::vector<HWND> ThreadWindows(DWORD threadId) {
    std::vector<HWND> top, child;
    std::lock_guard<std::recursive_mutex> g(detail::T().lock);
    for (auto& [key, w] : detail::T().windows) {
        if (w->threadId != threadId) continue;
        (w->parent ? child : top).push_back(w->hwnd);
    }
    auto byHandle = [](HWND a, HWND b) { return a < b; };
    std::sort(top.begin(), top.end(), byHandle);
    std::sort(child.begin(), child.end(), byHandle);
    top.insert(top.end(), child.begin(), child.end());
    return top;
}

}  // namespace platform::ui
