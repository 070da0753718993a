/*
 * Turns Enter in an edit into one posted message, and also opens web addresses and reads window
 * text. Start puts a filter in g_filters and installs one message hook for the calling thread;
 * PageEnterHook looks the target edit up in that list; Stop takes the filter out and removes the
 * hook with the last one. The list and the hook handle are plain globals, so Start and Stop belong
 * on the thread whose messages are watched.
 */
#include "promodesk/pages/page_keys.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/afx/shell_open.h"
#include "platform/ui/message.h"
#include "platform/ui/shellapi.h"

namespace promodesk {
namespace {

std::vector<TPageEnterFilter*> g_filters;
HHOOK g_hook = nullptr;

}  // namespace

LRESULT CALLBACK PageEnterHook(int code, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<MSG*>(lParam);
    // PM_REMOVE limits the work to messages really taken from the queue; a peek that leaves the
    // message there would otherwise post the page message twice.
    if (code == HC_ACTION && wParam == PM_REMOVE && m && m->wParam == VK_RETURN &&
        (m->message == WM_KEYDOWN || m->message == WM_CHAR)) {
        for (TPageEnterFilter* filter : g_filters) {
            if (filter->edit_ != m->hwnd) continue;
            // Bit 30 of a key message's lParam is the previous key state: set means the key was
            // already down, so this is auto-repeat.
            const bool repeat = (m->lParam & (1L << 30)) != 0;
            if (m->message == WM_KEYDOWN && !repeat) ::PostMessageA(filter->page_, filter->message_, 0, 0);
            // The hook cannot take the message out of the loop, so it becomes WM_NULL, which the
            // edit ignores.
            m->message = WM_NULL;
            break;
        }
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

void TPageEnterFilter::Start(HWND edit, HWND page) {
    if (!edit || !page) return;
    edit_ = edit;
    page_ = page;
    // A second Start only changes the target; a duplicate entry is never made.
    if (std::find(g_filters.begin(), g_filters.end(), this) == g_filters.end()) g_filters.push_back(this);
    if (!g_hook) g_hook = SetWindowsHookExA(WH_GETMESSAGE, &PageEnterHook, nullptr, GetCurrentThreadId());
}

void TPageEnterFilter::Stop() {
    edit_ = nullptr;
    page_ = nullptr;
    std::erase(g_filters, this);
    if (g_filters.empty() && g_hook) {
        UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
    }
}

bool OpenWebAddress(HWND owner, const char* address) {
    if (!address || (std::strncmp(address, "http://", 7) != 0 && std::strncmp(address, "https://", 8) != 0))
        return false;
    return platform::afx::ShellOpenForUser(owner, address);
}

std::string WindowText(const CWnd& wnd) {
    if (!wnd.m_hWnd) return {};
    CString text;
    wnd.GetWindowText(text);
    return static_cast<const char*>(text);
}

}  // namespace promodesk
