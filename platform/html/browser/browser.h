// The browser window: a control window that loads a page (about:blank, local files, http(s))
// and shows it through a child "Internet Explorer_Server" window, which draws the page and takes
// mouse and keys (design-mode editing included). No script runs: pages are documents only.
//
// Windows: the control's class is registered under the class id (CLSID_WebBrowser, text
// kBrowserClassId) and under kBrowserClassName; CWnd::CreateControl and dialog items whose
// class is the braced class id make it. Its only child is the document window
// (kDocumentWindowClass); a procedure put on that child with SetWindowLongPtr(GWLP_WNDPROC)
// sees every mouse and key message first.
//
// Everything here runs on the thread that owns the window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/base/com.h"
#include "platform/base/export.h"
#include "platform/base/wintypes.h"
#include "platform/html/document/url.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

class Page;  // platform/html/page.h
class View;  // platform/html/view.h

inline constexpr char kBrowserClassId[] = "{8856F961-340A-11D0-A96B-00C04FD705A2}";
inline constexpr char kBrowserClassName[] = "HtmlBrowserControl";
inline constexpr char kDocumentWindowClass[] = "Internet Explorer_Server";

// Registers both window classes; idempotent. The library also does it when it loads, but a
// module that only names the class (CreateWindowEx) calls this so the library is really linked.
void RegisterBrowserClass();


// Ready states as the control reports them (READYSTATE_*).
enum BrowserReadyState { kReadyUninitialized = 0, kReadyLoading = 1, kReadyInteractive = 3, kReadyComplete = 4 };

class Browser {
public:
    // The browser of the control window or of its document window; null for any other window.
    static Browser* FromWindow(HWND hwnd);

    HWND Window() const;          // the control window
    HWND DocumentWindow() const;  // its "Internet Explorer_Server" child

    // Starts loading `url` (code page 936, see ResolveUrl). about:blank and files load before
    // this returns (events included); http(s) loads on a worker thread and completes through the
    // window's message queue. False when the URL is refused or the file cannot be read; the
    // current page then stays. A navigation started while another loads replaces it.
    bool Navigate(const std::string& url);
    // Loads HTML text (UTF-8) as a page at `url`, firing the same events as a navigation.
    void LoadHtml(const std::string& utf8Html, const std::string& url = "about:blank");
    void Stop();  // abandons a pending http(s) load
    void Refresh();

    std::string LocationUrl() const;  // code page 936
    BrowserReadyState ReadyState() const;
    bool Busy() const { return ReadyState() != kReadyComplete; }

    // The current page; null before the first page loaded. A navigation makes a new page: callers
    // that keep a page or its document object across NavigateComplete2 hold a stale one.
    Page* CurrentPage() const;
    std::shared_ptr<Page> SharedPage() const;
    // The current page's document object (IHTMLDocument2 of platform/html/mshtml.h) with a
    // reference added; null (and E_NOINTERFACE / S_FALSE) before any page.
    HRESULT GetDocument(IDispatch** document);
    // The control's automation object (Navigate 104, Navigate2 500, Document 203, LocationURL 211,
    // Busy 212, ReadyState -525, Stop 106, Refresh -550), with a reference added.
    HRESULT GetControlDispatch(IDispatch** dispatch);

    // Event sinks (DWebBrowserEvents2-style IDispatch): NavigateComplete2 (252; args pDisp of the
    // control and the URL as VT_BYREF|VT_VARIANT holding a BSTR), DocumentComplete (259; same
    // args), BeforeNavigate2 is not sent. Cookie 0 means failure.
    DWORD Advise(IDispatch* sink);
    bool Unadvise(DWORD cookie);
    // Called after the sinks when a page has loaded (url in code page 936).
    void SetLoadedCallback(std::function<void(const std::string& url)> loaded);

    // Links in browse mode: http(s) targets load in place; target=_blank opens the system browser
    // (http(s) only). Tests replace the opener; the default is ShellExecuteA "open"
    // (platform/ui/shellapi.h).
    using ExternalOpener = std::function<void(const std::string& url)>;
    static void SetExternalOpener(ExternalOpener opener);  // empty: back to the default
    // Hands an http(s) URL (code page 936) to the opener; false when nothing was opened.
    static bool OpenExternal(const std::string& url);

    // The address prompt of the link and picture commands run without an address (IDM_HYPERLINK,
    // IDM_IMAGE with the default option): a modal dialog over the window; `url` (code page 936)
    // holds the current address and receives the answer; false when cancelled. Tests set a
    // script that answers instead (empty: the dialog again).
    using UrlPromptScript = std::function<bool(unsigned command, std::string& url)>;
    static void SetUrlPromptScript(UrlPromptScript script);

    // The layout and paint object of the current page, laid out for the window's width (hit
    // tests, caret rectangles in page coordinates); null before a page.
    View* CurrentView() const;
    // Vertical scroll position in pixels.
    int ScrollY() const;
    void ScrollTo(int y);

    // A CA bundle for https loads (tests with a test certificate); empty: the system store.
    void SetCaFile(std::string caFile);

    // Internal: the window procedures make and free the object.
    struct Impl;
    explicit Browser(HWND hwnd);
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform::html

// The browser's automation and event dispatch ids, as the suite's callers name them.
#ifndef DISPID_NAVIGATECOMPLETE2
#define DISPID_BEFORENAVIGATE2 250
#define DISPID_NEWWINDOW2 251
#define DISPID_NAVIGATECOMPLETE2 252
#define DISPID_DOCUMENTCOMPLETE 259
#endif
#ifndef DISPID_WEBBROWSER_NAVIGATE
#define DISPID_WEBBROWSER_NAVIGATE 104
#define DISPID_WEBBROWSER_STOP 106
#define DISPID_WEBBROWSER_DOCUMENT 203
#define DISPID_WEBBROWSER_LOCATIONURL 211
#define DISPID_WEBBROWSER_BUSY 212
#define DISPID_WEBBROWSER_NAVIGATE2 500
#define DISPID_WEBBROWSER_READYSTATE (-525)
#define DISPID_WEBBROWSER_REFRESH (-550)
#endif

// {8856F961-340A-11D0-A96B-00C04FD705A2}
extern const CLSID CLSID_WebBrowser;

PLATFORM_PUBLIC_END
