// The window manager's tables, shared by the window and message sources of this folder.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/ui/window.h"

namespace platform::ui::detail {

struct WindowClass {
    WNDCLASSA info{};
    std::string name;
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD threadId = 0;
    HWND parent = nullptr;
    std::vector<HWND> children;
    DWORD style = 0;
    DWORD exStyle = 0;
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    RECT rect{};
    std::string text;
    bool destroying = false;
};

struct Tables {
    std::recursive_mutex lock;
    std::unordered_map<std::string, std::shared_ptr<WindowClass>> classes;
    std::unordered_map<uintptr_t, std::shared_ptr<Window>> windows;
    uintptr_t nextHandle = 0x10010;
};

Tables& T();
std::shared_ptr<Window> Find(HWND hwnd);

}  // namespace platform::ui::detail
