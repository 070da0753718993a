#include "platform/net/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/base/trace.h"

namespace platform::net {

namespace {

// Bytes held for the owner before the transfer is paused; reading below half resumes it.
constexpr size_t kMaxBuffered = 2u << 20;
constexpr long kReceiveBufferSize = 128 * 1024;
constexpr long kMaxRedirects = 10;
// Handles kept for the next transfers once reset; more than a round's worth are freed.
constexpr size_t kSpareHandles = 64;

void GlobalInit() {
    static std::once_flag once;
    // Never cleaned up: transfers may still end on other threads while the process exits.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
        s.remove_suffix(1);
    }
    return s;
}

bool ParseDecimal(std::string_view s, uint64_t* value) {
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    *value = v;
    return true;
}

std::string UrlPart(CURLU* u, CURLUPart part, unsigned flags) {
    char* text = nullptr;
    if (curl_url_get(u, part, &text, flags) != CURLUE_OK || !text) return {};
    std::string out(text);
    curl_free(text);
    return out;
}

}  // namespace

std::string EscapeUrlForWire(const std::string& url) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

// The address as the net trace shows it: without the query, which may carry a session or a
// password, and without any user name.
std::string UrlForTrace(const std::string& url) {
    UrlParts p;
    if (!CrackUrl(url, &p)) return "(bad address)";
    return (p.https ? "https://" : "http://") + p.host + ":" + std::to_string(p.port) +
           p.object.substr(0, p.object.find('?'));
}

}  // namespace

bool CrackUrl(const std::string& url, UrlParts* parts) {
    GlobalInit();
    CURLU* u = curl_url();
    if (!u) return false;
    bool ok = curl_url_set(u, CURLUPART_URL, EscapeUrlForWire(url).c_str(), 0) == CURLUE_OK;
    UrlParts p;
    if (ok) {
        std::string scheme = UrlPart(u, CURLUPART_SCHEME, 0);
        p.https = EqualsNoCase(scheme, "https");
        ok = p.https || EqualsNoCase(scheme, "http");
    }
    if (ok) {
        p.host = UrlPart(u, CURLUPART_HOST, 0);
        ok = !p.host.empty();
    }
    if (ok) {
        p.port = std::atoi(UrlPart(u, CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
        ok = p.port > 0 && p.port < 65536;
    }
    if (ok) {
        std::string path = UrlPart(u, CURLUPART_PATH, 0);
        p.object = path.empty() ? std::string(1, '/') : std::move(path);
        std::string query = UrlPart(u, CURLUPART_QUERY, 0);
        if (!query.empty()) {
            p.object += '?';
            p.object += query;
        }
        if (parts) *parts = std::move(p);
    }
    curl_url_cleanup(u);
    return ok;
}

namespace {

// Bytes held for the owner, left uninitialised. It starts small and grows up to the limit as
// bytes wait: most replies are a few hundred bytes, and 2 MB per transfer from the heap was
// page faults and heap trims at every download.
class Ring {
public:
    char* data() { return bytes_.get(); }
    size_t size() const { return size_; }
    // Only while empty: the bytes are not kept.
    void resize(size_t n) {
        bytes_ = std::make_unique_for_overwrite<char[]>(n);
        size_ = n;
    }
    // Room for `n` bytes, never past kMaxBuffered, keeping the `count` bytes from `head` at the
    // start; false (nothing moved) when it cannot grow. The new head is 0.
    bool grow(size_t n, size_t head, size_t count) {
        if (n <= size_ || size_ >= kMaxBuffered) return false;
        const size_t grown = std::min(kMaxBuffered, std::max(n, 2 * size_));
        auto bytes = std::make_unique_for_overwrite<char[]>(grown);
        const size_t first = std::min(count, size_ - head);
        std::memcpy(bytes.get(), bytes_.get() + head, first);
        std::memcpy(bytes.get() + first, bytes_.get(), count - first);
        bytes_ = std::move(bytes);
        size_ = grown;
        return true;
    }

private:
    static constexpr size_t kFirstSize = 16 * 1024;
    std::unique_ptr<char[]> bytes_ = std::make_unique_for_overwrite<char[]>(kFirstSize);
    size_t size_ = kFirstSize;
};

}  // namespace

// A share handle holding the cookies; transfers and the I/O thread use it in turn.
struct CookieJar::Impl {
    CURLSH* share = nullptr;
    std::mutex lock;

    static void Lock(CURL*, curl_lock_data, curl_lock_access, void* self) {
        static_cast<Impl*>(self)->lock.lock();
    }
    static void Unlock(CURL*, curl_lock_data, void* self) { static_cast<Impl*>(self)->lock.unlock(); }
};

CookieJar::CookieJar() : impl_(std::make_unique<Impl>()) {
    GlobalInit();
    impl_->share = curl_share_init();
    if (impl_->share) {
        curl_share_setopt(impl_->share, CURLSHOPT_LOCKFUNC, &Impl::Lock);
        curl_share_setopt(impl_->share, CURLSHOPT_UNLOCKFUNC, &Impl::Unlock);
        curl_share_setopt(impl_->share, CURLSHOPT_USERDATA, impl_.get());
        curl_share_setopt(impl_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    }
}

CookieJar::~CookieJar() {
    if (impl_->share) curl_share_cleanup(impl_->share);
}

std::string HttpResponse::Header(const std::string& name) const {
    for (const auto& h : headers) {
        if (EqualsNoCase(h.first, name)) return h.second;
    }
    return {};
}

struct HttpTransfer::Impl {
    class Loop;

    HttpRequest request;
    WakeFn wake;
    // Perform: the body goes straight here, on the calling thread; nobody is woken.
    std::string* sink = nullptr;
    size_t sinkMax = 0;
    uint64_t sinkReceived = 0;  // body bytes that arrived, also those past sinkMax
    CURL* easy = nullptr;
    CURLM* ownMulti = nullptr;  // Perform's, on the calling thread
    curl_slist* headers = nullptr;
    std::atomic<bool> stopping{false};
    // Set by libcurl once a connection to the host is there and the request is about to go.
    std::atomic<bool> connected{false};
    // Held while the wake callback runs, so that Stop can make sure none runs after it.
    std::mutex wakeLock;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    // I/O thread only: the header block being received (several with redirects).
    HttpResponse incoming;
    bool incomingRedirect = false;
    size_t incomingLines = 0;
    // I/O thread only: when a byte last arrived, for the read time-out.
    std::chrono::steady_clock::time_point lastByte = std::chrono::steady_clock::now();

    mutable std::mutex lock;
    // Guarded by `lock`. A ring, so that the bytes stay in place until read.
    Ring ring;
    size_t head = 0;
    size_t count = 0;
    bool paused = false;
    bool wantWake = true;
    bool hasResponse = false;
    HttpResponse response;
    bool finished = false;
    bool failed = false;
    int errorCode = 0;
    std::string errorText;
    bool ioEnded = false;  // the loop let the handle go: nothing more arrives

    ~Impl() {
        if (ownMulti && easy) curl_multi_remove_handle(ownMulti, easy);
        if (ownMulti) curl_multi_cleanup(ownMulti);
        if (easy) curl_easy_cleanup(easy);
        curl_slist_free_all(headers);  // after the handle that pointed at it; before the jar goes
    }

    void Wake(int error) {
        std::lock_guard<std::mutex> g(wakeLock);
        if (!stopping.load() && wake) wake(error);
    }

    // Caller holds `lock`.
    void TakeResponseFromHandle() {
        long code = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        response.status = static_cast<int>(code);
        hasResponse = true;
    }

    size_t OnHeader(const char* p, size_t length) {
        lastByte = std::chrono::steady_clock::now();
        std::string_view line(p, length);
        {
            std::lock_guard<std::mutex> g(lock);
            if (hasResponse) return length;  // trailers
        }
        if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
            incoming = HttpResponse();
            incomingRedirect = false;
            incomingLines = 0;
        }
        // Anything but the whole line taken ends the transfer.
        if ((request.maxHeaderLines > 0 && ++incomingLines > request.maxHeaderLines) ||
            (request.maxHeaderBytes > 0 && incoming.headerBytes + length > request.maxHeaderBytes))
            return 0;
        if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
            incoming.statusLine = std::string(Trim(line));
            incoming.headerBytes = length;
            size_t space = line.find(' ');
            uint64_t status = 0;
            if (space != std::string_view::npos && ParseDecimal(line.substr(space + 1, 3), &status)) {
                incoming.status = static_cast<int>(status);
            }
            return length;
        }
        incoming.headerBytes += length;
        std::string_view text = Trim(line);
        if (!text.empty()) {
            size_t colon = text.find(':');
            if (colon != std::string_view::npos) {
                std::string_view name = Trim(text.substr(0, colon));
                std::string_view value = Trim(text.substr(colon + 1));
                incoming.headers.emplace_back(std::string(name), std::string(value));
                if (EqualsNoCase(name, "content-length")) {
                    incoming.hasContentLength = ParseDecimal(value, &incoming.contentLength);
                } else if (EqualsNoCase(name, "location")) {
                    incomingRedirect = true;
                }
            }
            return length;
        }
        // End of a header block: interim answers and redirects being followed are not the reply.
        const int status = incoming.status;
        if ((status >= 100 && status < 200) ||
            (status >= 300 && status < 400 && incomingRedirect && request.followRedirects)) {
            return length;
        }
        bool wakeNow = false;
        {
            std::lock_guard<std::mutex> g(lock);
            response = incoming;
            if (response.status == 0) TakeResponseFromHandle();
            hasResponse = true;
            wakeNow = wantWake;
            wantWake = false;
        }
        if (wakeNow) Wake(0);
        return length;
    }

    size_t OnWrite(const char* p, size_t length) {
        lastByte = std::chrono::steady_clock::now();
        if (sink) {
            uint64_t expected = 0;
            {
                std::lock_guard<std::mutex> g(lock);
                if (!hasResponse) TakeResponseFromHandle();
                if (response.hasContentLength) expected = response.contentLength;
            }
            sink->append(p, std::min(length, sinkMax - std::min(sinkMax, sink->size())));
            sinkReceived += length;
            if (request.progress) request.progress(sinkReceived, expected);
            return length;
        }
        bool wakeNow = false;
        {
            std::lock_guard<std::mutex> g(lock);
            if (!hasResponse) TakeResponseFromHandle();
            if (count + length > ring.size() && ring.grow(count + length, head, count)) head = 0;
            if (count + length > ring.size()) {
                if (count > 0) {
                    paused = true;
                    return CURL_WRITEFUNC_PAUSE;
                }
                // More than the ring at once (data held while paused): it must be taken whole.
                ring.resize(length);
                head = 0;
            }
            const size_t tail = (head + count) % ring.size();
            const size_t first = std::min(length, ring.size() - tail);
            std::memcpy(ring.data() + tail, p, first);
            std::memcpy(ring.data(), p + first, length - first);
            count += length;
            wakeNow = wantWake;
            wantWake = false;
        }
        if (wakeNow) Wake(0);
        return length;
    }

    void Finish(CURLcode result) {
        int wakeError = 0;
        bool wakeNow = false;
        {
            std::lock_guard<std::mutex> g(lock);
            if (result == CURLE_OK && !hasResponse) TakeResponseFromHandle();
            finished = true;
            // A close short of the declared length is an end the owner judges by the counts;
            // a broken chunked or close-delimited body has no such measure and is a failure.
            const bool shortOfLength = result == CURLE_PARTIAL_FILE && hasResponse && response.hasContentLength;
            if (result != CURLE_OK && !shortOfLength) {
                failed = true;
                errorCode = static_cast<int>(result);
                errorText = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
                if (!hasResponse) wakeError = errorCode;
            }
            if (failed)
                PLATFORM_TRACE(net, "%s: failed (%d) %s", UrlForTrace(request.url).c_str(), errorCode, errorText.c_str());
            else
                PLATFORM_TRACE(net, "%s: status %d", UrlForTrace(request.url).c_str(), response.status);
            wakeNow = wantWake;
            wantWake = false;
        }
        if (wakeNow) Wake(wakeError);
    }

    // Milliseconds left before the read time-out ends the transfer (0: now), or -1 without one.
    // I/O thread only.
    long ReadTimeLeft(std::chrono::steady_clock::time_point now) {
        if (request.readTimeoutMs <= 0) return -1;
        bool heldBack = false;
        {
            std::lock_guard<std::mutex> g(lock);
            heldBack = paused;
        }
        if (heldBack) lastByte = now;  // the owner, not the peer, is slow
        const long idle =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastByte).count());
        return std::max(0L, request.readTimeoutMs - idle);
    }

    void FinishTimedOut() {
        std::snprintf(errorBuffer, sizeof(errorBuffer), "no data for %ld ms", request.readTimeoutMs);
        Finish(CURLE_OPERATION_TIMEDOUT);
    }

    // Whether the whole request went out: its header block, and a post's body. Perform's
    // calling thread, between transfers of the handle.
    bool WholeRequestSent() const {
        long headerBytes = 0;
        if (curl_easy_getinfo(easy, CURLINFO_REQUEST_SIZE, &headerBytes) != CURLE_OK || headerBytes <= 0) return false;
        if (!request.post) return true;
        curl_off_t bodyBytes = 0;
        return curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &bodyBytes) == CURLE_OK &&
               bodyBytes >= static_cast<curl_off_t>(request.body.size());
    }

    // Whether a cancel ends the transfer now: at once while the request has not gone out whole,
    // else once the answer's grace since the first cancel is over. Perform's calling thread.
    bool CancelledNow() {
        if (!request.cancelled || !request.cancelled()) return false;
        if (request.answerOnceSentMs <= 0 || !WholeRequestSent()) return true;
        const auto now = std::chrono::steady_clock::now();
        if (!cancelSeen) cancelSeen = now;
        return now - *cancelSeen >= std::chrono::milliseconds(request.answerOnceSentMs);
    }
    std::optional<std::chrono::steady_clock::time_point> cancelSeen;

    // Perform's loop, on the calling thread with the transfer's own multi handle.
    void Pump() {
        for (;;) {
            if (CancelledNow()) {
                std::snprintf(errorBuffer, sizeof(errorBuffer), "cancelled");
                Finish(CURLE_ABORTED_BY_CALLBACK);
                return;
            }
            int running = 0;
            if (curl_multi_perform(ownMulti, &running) != CURLM_OK) {
                Finish(CURLE_FAILED_INIT);
                return;
            }
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(ownMulti, &left)) {
                if (msg->msg == CURLMSG_DONE) {
                    Finish(msg->data.result);
                    return;
                }
            }
            int waitMs = 1000;
            const long timeLeft = ReadTimeLeft(std::chrono::steady_clock::now());
            if (timeLeft == 0) {
                FinishTimedOut();
                return;
            }
            if (timeLeft > 0) waitMs = static_cast<int>(std::min<long>(waitMs, timeLeft));
            if (request.cancelled) waitMs = std::min(waitMs, 100);
            curl_multi_poll(ownMulti, nullptr, 0, waitMs, nullptr);
        }
    }

    static size_t HeaderThunk(char* p, size_t size, size_t n, void* self) {
        return static_cast<Impl*>(self)->OnHeader(p, size * n);
    }
    static size_t WriteThunk(char* p, size_t size, size_t n, void* self) {
        return static_cast<Impl*>(self)->OnWrite(p, size * n);
    }
    static int PrereqThunk(void* self, char*, char*, int, int) {
        static_cast<Impl*>(self)->connected.store(true);
        return CURL_PREREQFUNC_OK;
    }
};

// One I/O thread and one multi handle for every started transfer of the process: no thread and
// no multi handle to make per transfer, and a connection kept alive by one transfer serves the
// next one to the same host. Other threads only queue work and wake it.
class HttpTransfer::Impl::Loop {
public:
    static Loop& Get() {
        // Never destroyed: transfers may still end on other threads while the process exits.
        static Loop* loop = new Loop;
        return *loop;
    }

    // A handle ready for new options: a spare one when there is one.
    CURL* TakeHandle() {
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!spare_.empty()) {
                CURL* e = spare_.back();
                spare_.pop_back();
                return e;
            }
        }
        return curl_easy_init();
    }

    void Add(std::shared_ptr<Impl> impl) { Queue(&added_, std::move(impl)); }
    void Remove(std::shared_ptr<Impl> impl) { Queue(&removed_, std::move(impl)); }
    void Resume(std::shared_ptr<Impl> impl) { Queue(&resumed_, std::move(impl)); }

private:
    Loop() {
        GlobalInit();
        multi_ = curl_multi_init();
        thread_ = std::thread([this] { Run(); });
    }

    void Queue(std::vector<std::shared_ptr<Impl>>* list, std::shared_ptr<Impl> impl) {
        {
            std::lock_guard<std::mutex> g(lock_);
            list->push_back(std::move(impl));
        }
        curl_multi_wakeup(multi_);
    }

    // I/O thread: the handle goes back for reuse. One that took part in a cookie jar keeps
    // traces of it through a reset, so it is freed instead.
    void Release(Impl& impl) {
        CURL* e = std::exchange(impl.easy, nullptr);
        if (!e) return;
        curl_multi_remove_handle(multi_, e);
        {
            std::lock_guard<std::mutex> g(impl.lock);
            impl.ioEnded = true;
        }
        if (!impl.request.cookies) {
            curl_easy_reset(e);
            std::lock_guard<std::mutex> g(lock_);
            if (spare_.size() < kSpareHandles) {
                spare_.push_back(e);
                return;
            }
        }
        curl_easy_cleanup(e);
    }

    void Detach(Impl* impl) {
        auto it = active_.find(impl);
        if (it == active_.end()) return;
        std::shared_ptr<Impl> keep = std::move(it->second);
        active_.erase(it);
        Release(*keep);
    }

    void TakeQueued() {
        std::vector<std::shared_ptr<Impl>> added, removed, resumed;
        {
            std::lock_guard<std::mutex> g(lock_);
            added.swap(added_);
            removed.swap(removed_);
            resumed.swap(resumed_);
        }
        for (auto& impl : added) {
            if (impl->stopping.load()) {
                Release(*impl);
                continue;
            }
            if (curl_multi_add_handle(multi_, impl->easy) != CURLM_OK) {
                impl->Finish(CURLE_FAILED_INIT);
                Release(*impl);
                continue;
            }
            active_.emplace(impl.get(), impl);
        }
        for (auto& impl : removed) {
            Detach(impl.get());
            Release(*impl);  // one stopped before it was ever added
        }
        for (auto& impl : resumed) {
            if (active_.count(impl.get()) && !impl->stopping.load()) curl_easy_pause(impl->easy, CURLPAUSE_CONT);
        }
    }

    void Run() {
        for (;;) {
            TakeQueued();
            int running = 0;
            curl_multi_perform(multi_, &running);
            int left = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Impl* impl = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, reinterpret_cast<char**>(&impl));
                const CURLcode result = msg->data.result;
                if (!impl || !active_.count(impl)) continue;
                impl->Finish(result);
                Detach(impl);  // `msg` is not used after this
            }
            int waitMs = 1000;
            const auto now = std::chrono::steady_clock::now();
            std::vector<Impl*> timedOut;
            for (auto& [key, impl] : active_) {
                const long timeLeft = impl->ReadTimeLeft(now);
                if (timeLeft == 0)
                    timedOut.push_back(key);
                else if (timeLeft > 0)
                    waitMs = static_cast<int>(std::min<long>(waitMs, timeLeft));
            }
            for (Impl* impl : timedOut) {
                impl->FinishTimedOut();
                Detach(impl);
            }
            curl_multi_poll(multi_, nullptr, 0, timedOut.empty() ? waitMs : 0, nullptr);
        }
    }

    CURLM* multi_ = nullptr;
    std::thread thread_;
    std::mutex lock_;  // never held while an Impl's lock is taken
    std::vector<std::shared_ptr<Impl>> added_, removed_, resumed_;
    std::vector<CURL*> spare_;
    // I/O thread only.
    std::unordered_map<Impl*, std::shared_ptr<Impl>> active_;
};

HttpTransfer::HttpTransfer() = default;

HttpTransfer::~HttpTransfer() { Stop(); }

std::unique_ptr<HttpTransfer::Impl> HttpTransfer::Prepare(const HttpRequest& request) {
    if (!CrackUrl(request.url, nullptr)) return nullptr;
    GlobalInit();
    auto impl = std::make_unique<Impl>();
    impl->request = request;
    impl->easy = Impl::Loop::Get().TakeHandle();
    if (!impl->easy) return nullptr;

    CURL* e = impl->easy;
    const HttpRequest& r = impl->request;
    for (const std::string& h : r.headers) impl->headers = curl_slist_append(impl->headers, h.c_str());
    // The system client never sent "Expect: 100-continue"; some servers stall on it.
    impl->headers = curl_slist_append(impl->headers, "Expect:");

    bool ok = curl_easy_setopt(e, CURLOPT_URL, EscapeUrlForWire(r.url).c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, r.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, kMaxRedirects);
    // Direct access, as the suite asked of the system client; the environment's proxy too.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, r.connectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, r.stallTimeoutSec);
    if (r.totalTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, r.totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!r.caFile.empty()) ok = ok && curl_easy_setopt(e, CURLOPT_CAINFO, r.caFile.c_str()) == CURLE_OK;
    curl_easy_setopt(e, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    if (r.cookies && r.cookies->impl().share) {
        curl_easy_setopt(e, CURLOPT_SHARE, r.cookies->impl().share);
        curl_easy_setopt(e, CURLOPT_COOKIEFILE, "");  // the cookie engine, with no file
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, impl->headers);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, impl->errorBuffer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::HeaderThunk);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, impl.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::WriteThunk);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, impl.get());
    curl_easy_setopt(e, CURLOPT_PRIVATE, impl.get());
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &Impl::PrereqThunk);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, impl.get());
    if (r.post) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.body.data());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body.size()));
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    if (!ok) return nullptr;
    if (r.post)
        PLATFORM_TRACE(net, "POST %s (%zu bytes)", UrlForTrace(r.url).c_str(), r.body.size());
    else
        PLATFORM_TRACE(net, "GET %s", UrlForTrace(r.url).c_str());
    return impl;
}

bool HttpTransfer::Start(const HttpRequest& request, WakeFn wake) {
    if (impl_ || !wake) return false;
    std::unique_ptr<Impl> impl = Prepare(request);
    if (!impl) return false;
    impl->wake = std::move(wake);
    impl_ = std::shared_ptr<Impl>(std::move(impl));
    Impl::Loop::Get().Add(impl_);
    return true;
}

bool HttpTransfer::Perform(const HttpRequest& request, HttpResponse* response, std::string* body, size_t maxBody,
                           int* error, bool* sent) {
    if (error) *error = 0;
    if (sent) *sent = false;
    std::unique_ptr<Impl> impl = Prepare(request);
    if (impl) {
        impl->ownMulti = curl_multi_init();
        if (!impl->ownMulti || curl_multi_add_handle(impl->ownMulti, impl->easy) != CURLM_OK) impl.reset();
    }
    if (!impl) {
        if (error) *error = CURLE_FAILED_INIT;
        return false;
    }
    impl->sink = body;
    impl->sinkMax = maxBody;
    impl->Pump();
    if (sent) *sent = impl->WholeRequestSent();
    std::lock_guard<std::mutex> g(impl->lock);
    if (error) *error = impl->errorCode;
    if (!impl->hasResponse) return false;
    if (response) *response = impl->response;
    return true;
}

void HttpTransfer::Stop() {
    if (!impl_) return;
    Impl& s = *impl_;
    {
        std::lock_guard<std::mutex> g(s.wakeLock);
        if (s.stopping.exchange(true)) return;
    }
    // The loop lets the handle go on its own thread; nothing here waits for the network.
    Impl::Loop::Get().Remove(impl_);
}

bool HttpTransfer::HasResponse() const {
    if (!impl_) return false;
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->hasResponse;
}

HttpResponse HttpTransfer::Response() const {
    if (!impl_) return {};
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->response;
}

HttpTransfer::ReadStatus HttpTransfer::Read(char* buffer, size_t capacity, size_t* got) {
    *got = 0;
    if (!impl_) return ReadStatus::Failed;
    Impl& s = *impl_;
    bool resume = false;
    ReadStatus result = ReadStatus::Pending;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.count > 0 && capacity > 0) {
            const size_t n = std::min(s.count, capacity);
            const size_t first = std::min(n, s.ring.size() - s.head);
            std::memcpy(buffer, s.ring.data() + s.head, first);
            std::memcpy(buffer + first, s.ring.data(), n - first);
            s.head = (s.head + n) % s.ring.size();
            s.count -= n;
            if (s.paused && s.count <= kMaxBuffered / 2 && !s.ioEnded) {
                s.paused = false;
                resume = true;
            }
            *got = n;
            result = ReadStatus::Data;
        } else if (s.finished) {
            result = s.failed ? ReadStatus::Failed : ReadStatus::Done;
        } else if (s.ioEnded || s.stopping.load()) {
            result = ReadStatus::Failed;
        } else {
            s.wantWake = true;
        }
    }
    if (resume) Impl::Loop::Get().Resume(impl_);
    return result;
}

bool HttpTransfer::RequestSent() const { return impl_ && impl_->connected.load(); }

int HttpTransfer::ErrorCode() const {
    if (!impl_) return 0;
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->errorCode;
}

std::string HttpTransfer::ErrorText() const {
    if (!impl_) return {};
    std::lock_guard<std::mutex> g(impl_->lock);
    return impl_->errorText;
}

}  // namespace platform::net
