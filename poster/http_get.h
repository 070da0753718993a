// The HTTP client every request of the posting workers goes through: one per site run, so the
// site's cookies and referer carry from one request to the next. Redirects are not followed
// and no failure is raised to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace platform::net {
class CookieJar;
}

namespace poster {

class THttpGet {
public:
    static constexpr const char* kDefaultUserAgent = "Mozilla/3.0 (compatible; Indy Library)";
    // Also for the script download and the answer lookup, which must not hang a worker either.
    static constexpr long kDefaultReadTimeoutMs = 10000;
    // What one request may take in all, connect to last byte: an answer that trickles in (a
    // byte now and then, never quiet for the read time-out) must not hold a worker for ever.
    static constexpr long kDefaultTotalTimeoutMs = 60000;

    THttpGet();
    ~THttpGet();
    THttpGet(const THttpGet&) = delete;
    THttpGet& operator=(const THttpGet&) = delete;

    void SetReadTimeout(long milliseconds) { readTimeoutMs_ = milliseconds; }
    void SetTotalTimeout(long milliseconds) { totalTimeoutMs_ = milliseconds; }
    void SetUserAgent(const std::string& userAgent) { userAgent_ = userAgent; }
    // Sent with every request until changed.
    void SetReferer(const std::string& referer) { referer_ = referer; }
    const std::string& Referer() const { return referer_; }
    // On: form fields go out as UTF-8 and replies are read as UTF-8 (both 936 otherwise).
    void SetUtf8(bool on) { utf8_ = on; }
    bool Utf8() const { return utf8_; }
    // A test certificate bundle to trust in place of the system store.
    void SetCaFile(const std::string& path) { caFile_ = path; }
    // Told, on the calling thread, the body bytes received so far and the size the reply
    // declared (0 when it declared none), each time bytes arrived.
    void SetProgress(std::function<void(uint64_t received, uint64_t expected)> progress) {
        progress_ = std::move(progress);
    }
    // Asked while a request waits; true ends it at once as if no reply came.
    void SetCancelled(std::function<bool()> cancelled) { cancelled_ = std::move(cancelled); }
    // On: every request fails at once, as for a host that cannot be reached.
    void SetOffline(bool on) { offline_ = on; }

    // The body of a 2xx reply; empty for anything else.
    std::string Get(const std::string& address);
    // The bytes that arrived, whatever the status.
    void GetStream(const std::string& address, std::string& stream);
    // A form of name=value lines, each line one field; the reply body that arrived, also for an
    // error status. `kind` (0, 1, 2) does not change the request. Inside a line, the value
    // line-break marks of ValueBreak() stand for line breaks of the field's value.
    std::string Post(const std::string& address, const std::string& body, int kind = 0);

    // The status of the last request (0 when none came).
    int LastStatus() const { return lastStatus_; }
    // Whether the last request went out whole. A form posted whole is waited for a while after
    // the cancel (kAnswerAfterCancelMs): the site may have acted on it, and only its answer tells
    // how; what had not gone out whole is cut at the cancel.
    bool LastSent() const { return lastSent_; }
    static constexpr long kAnswerAfterCancelMs = 3000;
    // Whether the last request got its answer whole: a status, and the body to its end (not cut
    // by a time-out, a reset or a close short of the length the answer declared).
    bool LastAnswered() const { return lastAnswered_; }
    // Why the last request brought no whole answer of success, in the words of the failure
    // lines ("站点没有及时应答", "站点应答 HTTP 404", ...); empty for a whole 2xx answer.
    std::string LastFailure() const;

    // The form body of Post: fields percent-encoded and joined with "&".
    static std::string EncodeForm(std::string_view body, bool utf8);
    // What stands for a CR and an LF inside a field value until the form is encoded.
    static const std::string& ValueCr();
    static const std::string& ValueLf();

private:
    // Sends one request; the body that arrived, false when no response came.
    bool Send(const std::string& address, bool post, const std::string& form, std::string* body);
    std::string FromWire(const std::string& body) const;

    std::shared_ptr<platform::net::CookieJar> cookies_;
    std::string userAgent_ = kDefaultUserAgent;
    std::string referer_;
    std::string caFile_;
    std::function<void(uint64_t, uint64_t)> progress_;
    std::function<bool()> cancelled_;
    long readTimeoutMs_ = kDefaultReadTimeoutMs;
    long totalTimeoutMs_ = kDefaultTotalTimeoutMs;
    bool utf8_ = false;
    bool offline_ = false;
    int lastStatus_ = 0;
    bool lastSent_ = false;
    bool lastAnswered_ = false;
    int lastError_ = 0;  // the transfer's failure code, 0 when none
};

}  // namespace poster
