/*
 * Turns an address or HTML text into a Page, shows it in the control and tells the event sinks.
 * Navigate builds blank pages and files at once; an http(s) address goes to a worker thread, which
 * leaves its bytes in a shared HttpLoad and posts a message, so that OnPageArrived finishes on the
 * receiving window's thread. Both paths end in Install, which swaps the page and fires the loaded
 * events last. CancelLoad comes before each Install or new load, because it joins the worker.
 * Automation offers the same Browser calls to IDispatch clients.
 */
#include "platform/html/browser/browser.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/afx/shell_open.h"
#include "platform/base/codepage.h"
#include "platform/base/file_io.h"
#include "platform/base/handles.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/html/browser/browser_window.h"
#include "platform/html/document/fetch.h"
#include "platform/html/document/page.h"
#include "platform/base/text_case.h"
#include "platform/html/layout/view.h"
#include "platform/html/objects/mshtml.h"
#include "platform/net/http_client.h"
#include "platform/ui/activex.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/shellapi.h"

const CLSID CLSID_WebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

namespace platform::html {

// ---- the automation object ----------------------------------------------------------------------

namespace {

#ifndef DISP_E_UNKNOWNNAME
#define DISP_E_UNKNOWNNAME ((HRESULT)0x80020006L)
#endif
#ifndef DISP_E_BADPARAMCOUNT
#define DISP_E_BADPARAMCOUNT ((HRESULT)0x8002000EL)
#endif

// Forwards late-bound calls to the Browser. Clients may hold references longer than the window
// lives, so the back pointer is a plain one that ~Browser clears through Orphan; from then on
// Invoke answers E_FAIL.
class Automation final : public platform::com::ComObject<IDispatch> {
public:
    explicit Automation(Browser* browser) : browser_(browser) {}
    void Orphan() { browser_ = nullptr; }


    // Names are lowered before the lookup, so matching ignores ASCII case and new table entries
    // must be lower case. An unknown name gets DISPID_UNKNOWN and the loop goes on, so the other
    // ids are still filled in although the call returns DISP_E_UNKNOWNNAME.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        static const std::pair<const char*, DISPID> kNames[] = {
            {"navigate", DISPID_WEBBROWSER_NAVIGATE},       {"navigate2", DISPID_WEBBROWSER_NAVIGATE2},
            {"document", DISPID_WEBBROWSER_DOCUMENT},       {"locationurl", DISPID_WEBBROWSER_LOCATIONURL},
            {"busy", DISPID_WEBBROWSER_BUSY},               {"readystate", DISPID_WEBBROWSER_READYSTATE},
            {"stop", DISPID_WEBBROWSER_STOP},               {"refresh", DISPID_WEBBROWSER_REFRESH},
        };
        if (!names || !ids) return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            std::string name = platform::LowerAscii(platform::com::AnsiFromWide(names[i] ? std::u16string(names[i]) : u""));
            ids[i] = DISPID_UNKNOWN;
            for (const auto& [n, id] : kNames)
                if (name == n) ids[i] = id;
            if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) override {
        if (!browser_) return E_FAIL;
        if (result) VariantInit(result);
        switch (id) {
            case DISPID_WEBBROWSER_NAVIGATE:
            case DISPID_WEBBROWSER_NAVIGATE2: {
                if (!params || params->cArgs < 1) return DISP_E_BADPARAMCOUNT;
                // IDispatch passes arguments last to first, so the URL, the first one, sits at the
                // highest index: with 5 arguments it is rgvarg[4]. Script callers may wrap it in
                // by-reference variants, which are followed down to the BSTR.
                const VARIANT* v = &params->rgvarg[params->cArgs - 1];
                while (v && v->vt == (VT_BYREF | VT_VARIANT)) v = v->pvarVal;
                if (!v || v->vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
                return browser_->Navigate(platform::com::AnsiFromBstr(v->bstrVal)) ? S_OK : E_INVALIDARG;
            }
            case DISPID_WEBBROWSER_DOCUMENT: {
                if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
                // Before any page GetDocument leaves this null, and the caller receives S_OK with
                // a VT_DISPATCH holding null. Otherwise the reference that was added passes to the
                // caller with the result.
                IDispatch* doc = nullptr;
                browser_->GetDocument(&doc);
                result->vt = VT_DISPATCH;
                result->pdispVal = doc;
                return S_OK;
            }
            case DISPID_WEBBROWSER_LOCATIONURL:
                if (!result) return E_POINTER;
                result->vt = VT_BSTR;
                result->bstrVal = platform::com::AllocBstrFromAnsi(browser_->LocationUrl());
                return S_OK;
            case DISPID_WEBBROWSER_BUSY:
                if (!result) return E_POINTER;
                result->vt = VT_BOOL;
                result->boolVal = browser_->Busy() ? VARIANT_TRUE : VARIANT_FALSE;
                return S_OK;
            case DISPID_WEBBROWSER_READYSTATE:
                if (!result) return E_POINTER;
                result->vt = VT_I4;
                result->lVal = browser_->ReadyState();
                return S_OK;
            case DISPID_WEBBROWSER_STOP: browser_->Stop(); return S_OK;
            case DISPID_WEBBROWSER_REFRESH: browser_->Refresh(); return S_OK;
            default: return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    Browser* browser_;
};

}  // namespace

// ---- the browser --------------------------------------------------------------------------------

namespace {

// 64 MiB (67,108,864 bytes), the limit handed to both the file read and the http fetch.
constexpr size_t kMaxPageBytes = 64u << 20;

std::mutex& OpenerLock() {
    // Heap objects that are never deleted, here and in Opener, so that calls made during static
    // destruction still find them.
    static std::mutex* m = new std::mutex;
    return *m;
}
Browser::ExternalOpener& Opener() {
    static Browser::ExternalOpener* o = new Browser::ExternalOpener;
    return *o;
}

// Pages without a BOM or a meta charset: valid UTF-8 with 8-bit text is taken as UTF-8 (GBK text
// is hardly ever valid UTF-8), anything else as the system's code page 936. The answer's
// Content-Type is not available from the http client.
std::string FallbackCharset(const std::string& bytes) {
    bool high = false;
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        high = true;
        // The lead byte tells how many continuation bytes follow. 0xE4 >> 4 is 14, so two must
        // follow and i moves on by 3. 0xD6 >> 5 is 6, so one must follow; in the GBK pair D6 D0
        // the second byte fails the 10xxxxxx test and the answer is gbk. A byte matching no
        // pattern gives -1.
        int extra = (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // A sequence cut off by the end of the data also counts as not UTF-8; this test keeps the
        // loop below inside the string.
        if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size()) return "gbk";
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return "gbk";
        i += static_cast<size_t>(extra) + 1;
    }
    // Pure ASCII, and an empty page too, ends up here with high still false and is taken as gbk.
    return high ? "utf-8" : "gbk";
}

std::unique_ptr<Document> ParsePage(const std::string& bytes) { return Document::ParseBytes(bytes, FallbackCharset(bytes)); }

// A regular file only, opened without waiting: a file: address may name a FIFO or a device.
bool ReadFileBytes(const std::string& nativePath, std::string* bytes) {
    return platform::ReadWholeFile(nativePath, *bytes, static_cast<int64_t>(kMaxPageBytes));
}

}  // namespace

void Browser::SetExternalOpener(ExternalOpener opener) {
    std::lock_guard<std::mutex> g(OpenerLock());
    Opener() = std::move(opener);
}

bool Browser::OpenExternal(const std::string& url) {
    ResolvedUrl r = ResolveUrl(url);
    if (r.kind != UrlKind::kHttp) return false;
    // The opener is copied under the lock and called after it is released, so it may itself call
    // SetExternalOpener without deadlock. Once an opener is set the result is true whatever it
    // does with the URL.
    ExternalOpener opener;
    {
        std::lock_guard<std::mutex> g(OpenerLock());
        opener = Opener();
    }
    if (opener) {
        opener(r.url);
        return true;
    }
    // A link the user followed: a failure is told, not only returned.
    return platform::afx::ShellOpenForUser(nullptr, r.url.c_str());
}

Browser::Browser(HWND hwnd) : impl_(std::make_unique<Impl>()) {
    impl_->self = this;
    impl_->hwnd = hwnd;
    impl_->automation = platform::com::ComPtr<IDispatch>(new Automation(this));
}

Browser::~Browser() {
    // Clients may still hold the automation object, so it is cut off first. The load is then
    // cancelled, since destroying a joinable std::thread ends the process. Clearing the alive flag
    // tells a FireLoaded further up the stack that its object is gone.
    static_cast<Automation*>(impl_->automation.Get())->Orphan();
    impl_->CancelLoad();
    *impl_->alive = false;
}

HWND Browser::Window() const { return impl_->hwnd; }
HWND Browser::DocumentWindow() const { return impl_->docHwnd; }

bool Browser::Navigate(const std::string& url) {
    ResolvedUrl r = ResolveUrl(url);
    switch (r.kind) {
        case UrlKind::kRefused: return false;
        case UrlKind::kBlank:
            impl_->CancelLoad();
            impl_->Install(Page::Create(nullptr, "about:blank"));
            return true;
        case UrlKind::kFile: {
            std::string bytes;
            // Read before anything is cancelled, so that an unreadable file leaves both the
            // current page and a pending http load as they were.
            if (!ReadFileBytes(r.nativePath, &bytes)) return false;
            impl_->CancelLoad();
            impl_->Install(Page::Create(ParsePage(bytes), r.url));
            return true;
        }
        case UrlKind::kHttp: impl_->StartHttp(r.url); return true;
    }
    return false;
}

void Browser::LoadHtml(const std::string& utf8Html, const std::string& url) {
    impl_->CancelLoad();
    impl_->Install(Page::Create(Document::Parse(utf8Html), url));
}

void Browser::Stop() {
    if (impl_->loading) {
        impl_->CancelLoad();
        // CancelLoad leaves readyState at loading, so it is set back here to match what is still
        // shown: the earlier page, or nothing.
        impl_->readyState = impl_->page ? kReadyComplete : kReadyUninitialized;
    }
}

void Browser::Refresh() {
    if (!impl_->page) return;
    // Takes the address of the installed page, not of a pending load, which the new navigation
    // replaces. about:blank is skipped: it is also LoadHtml's default address, and navigating
    // there would replace such text with an empty page.
    std::string url = impl_->page->Url();
    if (url != "about:blank") Navigate(url);
}

std::string Browser::LocationUrl() const {
    // The old page stays installed while a load runs, but the address reported is already the new
    // one.
    if (impl_->loading) return impl_->loadingUrl;
    return impl_->page ? impl_->page->Url() : std::string();
}

BrowserReadyState Browser::ReadyState() const { return impl_->readyState; }

Page* Browser::CurrentPage() const { return impl_->page.get(); }
std::shared_ptr<Page> Browser::SharedPage() const { return impl_->page; }
View* Browser::CurrentView() const {
    if (!impl_->page) return nullptr;
    // Brings the layout up to date first, so callers don't measure against an outdated one.
    impl_->Relayout();
    return impl_->view.get();
}

HRESULT Browser::GetDocument(IDispatch** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!impl_->page) return E_NOINTERFACE;
    return GetDocumentObject(impl_->page, document);
}

HRESULT Browser::GetControlDispatch(IDispatch** dispatch) {
    if (!dispatch) return E_POINTER;
    *dispatch = impl_->automation.Get();
    (*dispatch)->AddRef();
    return S_OK;
}

DWORD Browser::Advise(IDispatch* sink) {
    if (!sink) return 0;
    DWORD cookie = impl_->nextCookie++;
    impl_->sinks.emplace(cookie, platform::com::ComPtr<IDispatch>(sink));
    return cookie;
}

bool Browser::Unadvise(DWORD cookie) { return impl_->sinks.erase(cookie) > 0; }

void Browser::SetLoadedCallback(std::function<void(const std::string&)> loaded) { impl_->loaded = std::move(loaded); }

int Browser::ScrollY() const { return impl_->scrollY; }
void Browser::ScrollTo(int y) { impl_->ScrollTo(y); }
void Browser::SetCaFile(std::string caFile) {
    // Kept for later page loads, since StartHttp copies it into each worker; a load already
    // running goes on with its old value. The view's pictures get it separately.
    impl_->caFile = caFile;
    impl_->view->Pictures().SetCaFile(std::move(caFile));
}

Browser* Browser::FromWindow(HWND hwnd) { return BrowserOfWindow(hwnd); }

// ---- loading ------------------------------------------------------------------------------------

void Browser::Impl::CancelLoad() {
    // Asks the worker to stop before joining it, so the join need not wait for the whole transfer.
    // Dropping httpLoad makes a message already posted by that worker harmless, as OnPageArrived
    // then finds no load. Does nothing harmful when no load is running.
    if (httpLoad) httpLoad->stop.Stop();
    httpLoad.reset();
    if (loader.joinable()) loader.join();
    loading = false;
}

void Browser::Impl::StartHttp(const std::string& url) {
    CancelLoad();
    auto load = std::make_shared<HttpLoad>();
    httpLoad = load;
    loading = true;
    loadingUrl = url;
    readyState = kReadyLoading;
    HWND target = docHwnd;
    std::string ca = caFile;
    // The worker captures copies and the shared HttpLoad, never this, so it touches no Impl
    // member. The result is stored under the lock before the message is posted, so the receiver
    // finds it complete.
    loader = std::thread([load, url, ca, target] {
        std::string body;
        bool ok = FetchHttp(url, ca, kMaxPageBytes, load->stop, &body);
        {
            std::lock_guard<std::mutex> g(load->lock);
            load->done = true;
            load->ok = ok;
            load->body = std::move(body);
        }
        PostMessageA(target, kMsgPageArrived, 0, 0);
    });
}

void Browser::Impl::OnPageArrived() {
    // The message carries no load id, so a late one from a replaced load can arrive here. If the
    // current load is unfinished, done is false and the message is ignored; if it is finished, it
    // is installed now and its own message later finds httpLoad empty.
    std::shared_ptr<HttpLoad> load = httpLoad;
    if (!load) return;
    std::string body;
    bool ok;
    {
        std::lock_guard<std::mutex> g(load->lock);
        if (!load->done) return;
        ok = load->ok;
        body = std::move(load->body);
    }
    std::string url = loadingUrl;
    // Joins the worker, which has at most its PostMessageA left to do, and clears loading. The
    // lock is released by now, and the body has been moved out.
    CancelLoad();
    if (!ok) {
        // What a browser shows for a page it could not load; the current page is replaced.
        std::string html = "<html><head><title>" + std::string("\xE6\x97\xA0\xE6\xB3\x95\xE6\x98\xBE\xE7\xA4\xBA\xE7\xBD\x91\xE9\xA1\xB5") +
                           "</title></head><body></body></html>";
        // The failure page keeps the requested address, so LocationUrl reports it and Refresh
        // tries it again. Install also fires the usual loaded events for it.
        Install(Page::Create(Document::Parse(html), url));
        return;
    }
    Install(Page::Create(ParsePage(body), url));
}

void Browser::Impl::Install(std::shared_ptr<Page> newPage) {
    // Ends the old page's change notices while that page is still held, before the new one takes
    // its place.
    subscription.Reset();
    page = std::move(newPage);
    page->hostWindow = docHwnd;
    HWND owner = docHwnd;
    page->promptForUrl = [owner](unsigned command, std::string& url) { return PromptForUrl(owner, command, url); };
    // The view keeps this resolver, so it holds the page weakly and does not prolong the page's
    // life. Once the page is gone, src comes back unresolved.
    std::weak_ptr<Page> weak = page;
    view->SetUrlResolver([weak](const std::string& src) {
        auto p = weak.lock();
        return p ? p->ResolveUrl(src) : src;
    });
    view->Invalidate();
    subscription = page->Subscribe([this](unsigned changes) { OnPageChanged(changes); });
    // Set before the events go out, so a handler that asks sees a complete, idle browser.
    readyState = kReadyComplete;
    scrollY = 0;
    dragging = false;
    Relayout();
    if (docHwnd) InvalidateRect(docHwnd, nullptr, TRUE);
    UpdateCaret();
    // Must stay last: a handler may navigate again or destroy the browser, so no member may be
    // used after this call.
    FireLoaded(page->Url());
}

void Browser::Impl::FireLoaded(const std::string& url) {
    // A copy of the shared flag outlives Impl, so it can still be read after a handler has
    // destroyed the browser; reading a member at that point would touch freed memory.
    std::shared_ptr<bool> token = alive;
    // Handlers may call Advise or Unadvise, which would upset a loop over the map itself. A sink
    // removed during the round therefore still gets its remaining events, and one added waits for
    // the next page.
    std::vector<platform::com::ComPtr<IDispatch>> targets;
    for (auto& [cookie, sink] : sinks) targets.push_back(sink);
    // Every sink gets NavigateComplete2 before the first one gets DocumentComplete.
    for (DISPID id : {DISPID_NAVIGATECOMPLETE2, DISPID_DOCUMENTCOMPLETE}) {
        for (auto& sink : targets) {
            VARIANT urlValue;
            VariantInit(&urlValue);
            urlValue.vt = VT_BSTR;
            // Allocated anew for each call, because a handler can change the string through the
            // by-reference variant; VariantClear frees what is left.
            urlValue.bstrVal = platform::com::AllocBstrFromAnsi(url);
            VARIANT args[2];
            VariantInit(&args[0]);
            VariantInit(&args[1]);
            args[0].vt = VT_BYREF | VT_VARIANT;  // the URL (the last argument comes first)
            args[0].pvarVal = &urlValue;
            args[1].vt = VT_DISPATCH;
            // Lent for the length of the call without an added reference, so args must not be
            // cleared afterwards.
            args[1].pdispVal = automation.Get();
            DISPPARAMS params{args, nullptr, 2, 0};
            static const GUID kNull{};
            sink->Invoke(id, kNull, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
            VariantClear(&urlValue);
            if (!*token) return;  // a handler destroyed the window
        }
    }
    if (loaded) {
        // Called through a copy, so the callback may replace itself or destroy the browser while
        // it runs.
        auto call = loaded;
        call(url);
    }
}

// ---- registration -------------------------------------------------------------------------------

void RegisterBrowserClass() {
    // The initializer of a function static runs once, even with several threads calling, so
    // repeated calls register nothing twice.
    static const bool done = [] {
        RegisterBrowserWindowClasses();
        platform::ui::RegisterControlClass(CLSID_WebBrowser, kBrowserClassName, nullptr, [](HWND hwnd) -> IUnknown* {
            Browser* b = Browser::FromWindow(hwnd);
            if (!b) return nullptr;
            IDispatch* d = nullptr;
            b->GetControlDispatch(&d);
            // The reference added by GetControlDispatch goes to the caller.
            return d;
        });
        return true;
    }();
    (void)done;
}

namespace {
// Controls register when their library loads, as ActiveX controls are registered on install.
const bool kRegisteredAtLoad = (RegisterBrowserClass(), true);
}  // namespace

}  // namespace platform::html
