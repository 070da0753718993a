// The browser plug-in: one browser window inside the creator's window, placed and pointed at
// an address by commands.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "interfaces/keelson/plugin_exports.h"
#include "platform/afx/afxwin.h"
#include "platform/html/browser/browser.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

namespace {

// Addresses the plug-in opens: web pages and local files named as file URLs, plus the empty
// page. Anything else (script and mail schemes, bare paths, an empty address) is refused.
bool MayOpen(const char* url) {
    if (!url) return false;
    static const char* const kAllowed[] = {"http://", "https://", "file:"};
    for (const char* prefix : kAllowed)
        if (strncasecmp(url, prefix, std::strlen(prefix)) == 0) return true;
    return strcasecmp(url, "about:blank") == 0;
}

// "%d;%d"; false unless both numbers are there.
bool ReadPair(const char* arg, int* a, int* b) {
    return arg && std::sscanf(arg, "%d;%d", a, b) == 2;
}

class TWebBrow : public TPlugin, public virtual corekit::TObject {
public:
    TWebBrow(_HPLUGIN* h, const char* name, CWnd* parent) : TPlugin(h, name, parent) {
        HWND parentWnd = parent ? parent->GetSafeHwnd() : nullptr;
        if (!parentWnd) return;
        platform::html::RegisterBrowserClass();
        window_ = CreateWindowExA(0, platform::html::kBrowserClassName, "", WS_CHILD | WS_VISIBLE,
                                  0, 0, 0, 0, parentWnd, nullptr, nullptr, nullptr);
        if (window_ && h) h->hWnd = window_;
    }
    ~TWebBrow() override { DestroyBrowser(); }

    int PluginOnCallPlugin(const char* cmd, const char* arg, _HPLUGIN*) override {
        if (!cmd || !window_ || !IsWindow(window_)) return 1;
        int a = 0, b = 0;
        if (std::strcmp(cmd, "onposition") == 0) {
            if (ReadPair(arg, &a, &b))
                SetWindowPos(window_, nullptr, a, b, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (std::strcmp(cmd, "onsize") == 0) {
            if (ReadPair(arg, &a, &b))
                SetWindowPos(window_, nullptr, 0, 0, a < 0 ? 0 : a, b < 0 ? 0 : b,
                             SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        } else if (std::strcmp(cmd, "navigate") == 0) {
            if (MayOpen(arg)) {
                if (auto* browser = platform::html::Browser::FromWindow(window_)) browser->Navigate(arg);
            }
        } else if (std::strcmp(cmd, "pretranslatemessage") == 0) {
            // The creator keeps the key from its own window; it is delivered here when it was
            // meant for the browser (its window has the focus), and the creator's record
            // emptied, so that its loop does not deliver it a second time.
            MSG* msg = reinterpret_cast<MSG*>(const_cast<char*>(arg));
            if (msg && msg->message >= WM_KEYDOWN && msg->message <= WM_SYSCHAR &&
                (msg->hwnd == window_ || IsChild(window_, msg->hwnd))) {
                DispatchMessageA(msg);
                msg->message = WM_NULL;
                msg->wParam = 0;
                msg->lParam = 0;
            }
        }
        return 1;
    }

    int PluginOnDestroy() override {
        DestroyBrowser();
        return 1;
    }

private:
    void DestroyBrowser() {
        if (window_ && IsWindow(window_)) DestroyWindow(window_);
        window_ = nullptr;
    }

    HWND window_ = nullptr;
};

}  // namespace

KEELSON_PLUGIN_EXPORTS(TWebBrow)
