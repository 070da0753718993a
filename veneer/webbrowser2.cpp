/*
 * Wraps a hosted browser control and filters the mouse messages of its document window. The
 * browser object is looked up from the window handle at each call and never kept, so a call made
 * without a control returns a neutral value such as FALSE, null or 0. Events reach a plain
 * function through a small IDispatch sink. The mouse filter swaps the document window's procedure
 * and records the old one in a map guarded by a mutex, from which the replacement procedure
 * forwards what it does not swallow.
 */
#include "veneer/webbrowser2.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/html/browser/browser.h"

namespace veneer {

IMPLEMENT_DYNCREATE(CWebBrowser2, CWnd)

WNDPROC CWebBrowser2::m_OrigControlProc = nullptr;

namespace {

// The procedure each covered document window had before, by window: every editor keeps its
// own, and an entry goes with its window.
std::mutex g_procsMutex;
// Callers must hold g_procsMutex for as long as they use the returned map.
std::map<HWND, WNDPROC>& ReplacedProcs() {
    static std::map<HWND, WNDPROC> procs;
    return procs;
}

WNDPROC ReplacedProcOf(HWND hwnd) {
    std::lock_guard<std::mutex> lock(g_procsMutex);
    auto it = ReplacedProcs().find(hwnd);
    return it == ReplacedProcs().end() ? nullptr : it->second;
}

// Hands events to a function; lives as long as the control holds it.
class FunctionSink final : public platform::com::ComObject<IDispatch> {
public:
    explicit FunctionSink(CWebBrowser2::EventHandler handler) : handler_(std::move(handler)) {}

    // Events arrive by dispatch id through Invoke, so names need no lookup.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        // Calling an empty std::function would throw, so an event without a handler is just
        // acknowledged.
        if (handler_) handler_(id, params);
        return S_OK;
    }

private:
    CWebBrowser2::EventHandler handler_;
};

}  // namespace

CWebBrowser2::~CWebBrowser2() = default;

const CLSID& CWebBrowser2::GetClsid() { return CLSID_WebBrowser; }

BOOL CWebBrowser2::Create(LPCSTR, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                          CCreateContext*) {
    return CreateControl(GetClsid(), windowName, style, rect, parent, id);
}

BOOL CWebBrowser2::Navigate(LPCSTR url, VARIANT*, VARIANT*, VARIANT*, VARIANT*) {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    if (!browser || !url) return FALSE;
    return browser->Navigate(url) ? TRUE : FALSE;
}

IDispatch* CWebBrowser2::GetDocument() {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    if (!browser) return nullptr;
    IDispatch* document = nullptr;
    // A failed request is reported as null, the same as having no control.
    if (FAILED(browser->GetDocument(&document))) return nullptr;
    return document;
}

CString CWebBrowser2::GetLocationURL() {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    return browser ? CString(browser->LocationUrl().c_str()) : CString();
}

BOOL CWebBrowser2::GetBusy() {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    return browser && browser->Busy() ? TRUE : FALSE;
}

long CWebBrowser2::GetReadyState() {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    return browser ? static_cast<long>(browser->ReadyState()) : 0;
}

void CWebBrowser2::Stop() {
    if (platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd)) browser->Stop();
}

void CWebBrowser2::Refresh() {
    if (platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd)) browser->Refresh();
}

DWORD CWebBrowser2::Advise(IDispatch* sink) {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    if (!browser || !sink) return 0;
    return browser->Advise(sink);
}

BOOL CWebBrowser2::Unadvise(DWORD cookie) {
    platform::html::Browser* browser = platform::html::Browser::FromWindow(m_hWnd);
    return browser && browser->Unadvise(cookie) ? TRUE : FALSE;
}

DWORD CWebBrowser2::AdviseEvents(EventHandler handler) {
    platform::com::ComPtr<FunctionSink> sink(new FunctionSink(std::move(handler)));
    // Without a control Advise returns 0 and the control never takes hold of the sink.
    return Advise(sink.Get());
}

void CWebBrowser2::HideContextMenu() {
    HWND hwnd = m_hWnd;
    while (hwnd) {
        char className[64] = {};
        GetClassNameA(hwnd, className, static_cast<int>(sizeof(className)));
        if (strcmp(className, "Internet Explorer_Server") == 0) break;
        // Only the first child is followed at each level, so the search ends with null when that
        // chain runs out.
        hwnd = ::GetWindow(hwnd, GW_CHILD);
    }
    if (!hwnd) return;

    // Held across both the swap and the map entry, so a lookup from another thread waits until the
    // old procedure is recorded.
    std::lock_guard<std::mutex> lock(g_procsMutex);
    // Covering a window twice would record ControlSubclassProc as its own predecessor, and
    // forwarding would then call itself without end.
    if (ReplacedProcs().count(hwnd)) return;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CWebBrowser2::ControlSubclassProc)));
    if (!old) return;
    ReplacedProcs()[hwnd] = old;
    if (!m_OrigControlProc) m_OrigControlProc = old;
}

LRESULT CALLBACK CWebBrowser2::ControlSubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_RBUTTONDOWN:
            ::SetFocus(hwnd);
            return 0;
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
            return 0;
        default:
            break;
    }
    // Read before the entry is erased below, so that WM_NCDESTROY itself still reaches the old
    // procedure. The lock is released again before forwarding, because the old procedure may send
    // messages that come back here and the mutex is not recursive.
    WNDPROC original = ReplacedProcOf(hwnd);
    if (message == WM_NCDESTROY) {
        std::lock_guard<std::mutex> lock(g_procsMutex);
        // Window handles can be reused; a leftover entry would make HideContextMenu take a new
        // window for one already covered.
        ReplacedProcs().erase(hwnd);
    }
    if (!original) return ::DefWindowProc(hwnd, message, wParam, lParam);
    return CallWindowProc(original, hwnd, message, wParam, lParam);
}

}  // namespace veneer
