// Internal to the browser: the state behind Browser and the two window procedures.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/com.h"
#include "platform/base/export.h"
#include "platform/base/msgqueue.h"
#include "platform/html/browser/browser.h"
#include "platform/html/document/fetch.h"
#include "platform/html/document/page.h"
#include "platform/html/layout/view.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

// Posted to the document window by worker threads.
inline constexpr UINT kMsgPageArrived = WM_APP + 0x3A1;
inline constexpr UINT kMsgPicturesArrived = WM_APP + 0x3A2;

struct Browser::Impl {
    Impl();
    ~Impl();

    Browser* self = nullptr;
    HWND hwnd = nullptr;
    HWND docHwnd = nullptr;
    std::shared_ptr<Page> page;
    Page::Subscription subscription;
    std::unique_ptr<View> view;
    BrowserReadyState readyState = kReadyUninitialized;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    platform::com::ComPtr<IDispatch> automation;
    std::map<DWORD, platform::com::ComPtr<IDispatch>> sinks;
    DWORD nextCookie = 1;
    std::function<void(const std::string&)> loaded;
    std::string caFile;

    // An http(s) load in flight.
    struct HttpLoad {
        FetchStop stop;
        std::mutex lock;
        bool done = false;
        bool ok = false;
        std::string body;
    };
    std::shared_ptr<HttpLoad> httpLoad;
    std::thread loader;
    bool loading = false;
    std::string loadingUrl;

    // Showing and input.
    int scrollY = 0;
    bool focused = false;
    bool caretMade = false;
    bool dragging = false;
    Position anchor;
    platform::GbkCharJoiner typed;
    std::string pressedLink;
    int caretX = -1;  // the column kept by up and down moves

    void CancelLoad();
    void StartHttp(const std::string& url);
    void OnPageArrived();
    void Install(std::shared_ptr<Page> newPage);
    void FireLoaded(const std::string& url);

    void OnPageChanged(unsigned changes);
    int ClientWidth() const;
    int ClientHeight() const;
    void Relayout();
    void UpdateScrollBar();
    void ScrollTo(int y);
    void UpdateCaret();
    void ScrollCaretIntoView();
};

Browser* BrowserOfWindow(HWND hwnd);
// The dialog or the test script behind Page::promptForUrl of shown pages.
bool PromptForUrl(HWND owner, unsigned command, std::string& url);
void RegisterBrowserWindowClasses();

}  // namespace platform::html

PLATFORM_PUBLIC_END
