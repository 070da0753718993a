// HTTP(S) on libcurl, in place of the system's asynchronous internet client: one transfer per
// object, all of them driven by one I/O thread of the process, read by their owners without
// waiting, stoppable from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::net {

// The parts of an http or https URL; false for anything else or a URL without a host.
struct UrlParts {
    bool https = false;
    std::string host;
    int port = 0;          // the scheme's default when the URL names none
    std::string object;    // path and query, "/" at least
};
bool CrackUrl(const std::string& url, UrlParts* parts);

// Bytes a request line must not carry raw (controls, space, 8-bit) become %XX.
std::string EscapeUrlForWire(const std::string& url);

// Cookies that several transfers share, as one client keeps them between its requests. Cookies
// live only in memory and go with the last transfer or owner holding the jar.
class CookieJar {
public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar&) = delete;
    CookieJar& operator=(const CookieJar&) = delete;

private:
    friend class HttpTransfer;
    struct Impl;
    Impl& impl() { return *impl_; }
    std::unique_ptr<Impl> impl_;
};

struct HttpRequest {
    std::string url;
    bool post = false;
    std::string body;                  // sent only with post
    std::vector<std::string> headers;  // "Name:value"
    // Real-time limits under every watchdog of the caller, so that no transfer outlives them.
    long connectTimeoutMs = 30000;
    long stallTimeoutSec = 60;  // fewer than 1 byte a second for this long ends the transfer
    // A CA bundle to trust in place of the system store (a test certificate); never "trust all".
    std::string caFile;
    // Off: a 3xx reply is the response, with its headers and body, as a client that follows no
    // redirects sees it.
    bool followRedirects = true;
    // Above 0: no byte for this long (headers or body, while the owner is not holding the
    // transfer back) ends the transfer as timed out.
    long readTimeoutMs = 0;
    // Above 0: the whole transfer (connect, request, answer to its last byte) ends as timed out
    // once it has run this long, however the bytes trickle. 0 sets no bound: a large download
    // may take as long as its bytes keep coming.
    long totalTimeoutMs = 0;
    // Above 0: a reply's header block (status line and end line included) longer than this many
    // bytes or lines ends the transfer as failed, before more of it is kept.
    size_t maxHeaderBytes = 0;
    size_t maxHeaderLines = 0;
    // Cookies received are kept in the jar and sent with later requests that share it; without
    // one no cookie is kept or sent.
    std::shared_ptr<CookieJar> cookies;
    // Perform only: runs on the calling thread each time body bytes arrived, with the bytes
    // received so far and the size the response declared (0 when it declared none).
    std::function<void(uint64_t received, uint64_t expected)> progress;
    // Perform only: asked on the calling thread at least every 100 ms; true ends the transfer
    // as failed, so that a caller being shut down does not wait for a slow peer.
    std::function<bool()> cancelled;
    // Perform only. Above 0: once the whole request has gone out (a post's body too), `cancelled`
    // ends the transfer only this many milliseconds after it first said so: the peer may already
    // act on the request, and only its answer tells how. What has not gone out whole is ended at
    // once, as without it.
    long answerOnceSentMs = 0;
};

struct HttpResponse {
    int status = 0;
    std::string statusLine;   // without its CRLF
    size_t headerBytes = 0;   // the header block as received, status line included
    bool hasContentLength = false;
    uint64_t contentLength = 0;
    // The final response's header lines as name and value, in the order received.
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of the first header of that name (any letter case), or empty.
    std::string Header(const std::string& name) const;
};

class HttpTransfer {
public:
    enum class ReadStatus { Data, Pending, Done, Failed };
    // Runs on the transfer's I/O thread when the owner has something to look at: the final
    // response's headers arrived, bytes arrived after a Read returned Pending, or the transfer
    // ended. `error` is the failure code when it ended before a response, else 0. It must not
    // call Stop or destroy the transfer.
    using WakeFn = std::function<void(int error)>;

    HttpTransfer();
    ~HttpTransfer();  // Stop
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    // Once per object. False when the URL is not http(s) or libcurl refuses the set-up.
    bool Start(const HttpRequest& request, WakeFn wake);
    // A whole request on the calling thread, for callers that wait for the reply anyway: no I/O
    // thread, no hand-over between threads. Up to `maxBody` body bytes go to `body` (the rest is
    // read and dropped). True when a response came (`response` filled; a body that broke off
    // stays as it arrived, `error` set); false when none did. Bounded by the request's time-outs.
    // `sent`: whether the whole request went out (a post's body too), with or without an answer.
    static bool Perform(const HttpRequest& request, HttpResponse* response, std::string* body, size_t maxBody,
                        int* error = nullptr, bool* sent = nullptr);

    // Ends the transfer; idempotent, any thread, never inside the wake. No wake follows its
    // return. It does not wait for the network: the I/O thread lets the connection go.
    void Stop();

    // True once the final response's headers are complete.
    bool HasResponse() const;
    HttpResponse Response() const;

    // Takes up to `capacity` body bytes without waiting. Done at the end of the body (also when
    // the peer closed short of a declared Content-Length: the caller compares the counts);
    // Failed when the transfer broke; Pending when nothing is there yet (a wake follows).
    ReadStatus Read(char* buffer, size_t capacity, size_t* got);
    // False while no connection to the host was made (refused, no such host, nothing within the
    // connect time): the request cannot have reached it. Any thread.
    bool RequestSent() const;
    // The failure's code and text once the transfer failed (0 and empty otherwise).
    int ErrorCode() const;
    std::string ErrorText() const;

private:
    struct Impl;
    static std::unique_ptr<Impl> Prepare(const HttpRequest& request);
    // Shared with the I/O thread, which lets it go once the transfer is off its handle list.
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::net

PLATFORM_PUBLIC_END
