// Scripted replies and faults for the tests. A script for a path takes over that path (any
// method, before the services' own routes) until it is used up or cleared. Tests call
// Controls() in process; another process uses the control endpoints:
//   POST /_test/script?path=/x&status=500&framing=length|chunked|close&declared=N
//        &delay_headers_ms=N&pieces=N&delay_pieces_ms=N&reset_after=N&times=N&content_type=T
//        (the request body is the reply body, byte for byte; reset_after=0 drops the
//        connection before any reply, N after N body bytes)
//   POST /_test/clear[?path=/x]      GET /_test/hits?path=/x (decimal count)
//   POST /_test/hold?path=/x&on=1|0  GET /_test/held?path=/x (requests waiting there now)
//   GET /_test/blob?size=N           N bytes generated as sent: byte k is k & 0xFF; one byte
//                                    range is honoured (206, 416 past the end)
// They exist only when the host was started with ServerOptions::testControls.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace services {

class Server;

struct ScriptedReply {
    enum class Framing {
        Length,   // Content-Length (the body's size unless `declaredLength` says more)
        Chunked,  // Transfer-Encoding: chunked
        Close,    // no length: the body ends when the connection closes
    };
    // A plain reply: this status and body, everything else as below.
    static ScriptedReply Of(int status, std::string body) {
        ScriptedReply r;
        r.status = status;
        r.body = std::move(body);
        return r;
    }

    int status = 200;
    std::string body;  // binary-safe
    std::string contentType = "text/plain";
    std::vector<std::pair<std::string, std::string>> headers;
    Framing framing = Framing::Length;
    // With Length: a Content-Length above the body's size; the connection closes after the
    // body, short of it. -1: the body's size.
    int64_t declaredLength = -1;
    int delayBeforeHeadersMs = 0;
    int pieces = 1;  // the body goes out in this many writes
    int delayBetweenPiecesMs = 0;
    // Resets the connection (RST) after this many body bytes; 0 drops it before any reply;
    // -1 never.
    int64_t resetAfterBytes = -1;
    // Closes the connection in order (FIN) once the request was read, before any reply.
    bool closeBeforeReply = false;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // the target after '?' (a `password` value masked), empty without one
    // The query decoded, by name; a `password` value reads "***".
    std::vector<std::pair<std::string, std::string>> params;
    std::string Param(const std::string& name) const;  // first of that name, or ""
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string Header(const std::string& name) const;  // first of that name (any case), or ""
};

class TestControls {
public:
    explicit TestControls(Server& server);
    ~TestControls();
    TestControls(const TestControls&) = delete;
    TestControls& operator=(const TestControls&) = delete;

    // Adds the control endpoints and the script hook; called by Server::Start.
    void Install();

    // Replies to `path` with `reply` the next `times` requests (0: until cleared). Scripts for
    // one path queue up in the order given.
    void Script(const std::string& path, ScriptedReply reply, int times = 0);
    void Clear(const std::string& path);
    void ClearAll();

    // For a service's own route that reads a body (the hook serves scripts only before bodies
    // are read): serves the script of the request's path and returns true, or returns false when
    // there is none or the controls are not installed.
    bool ServeScript(const httplib::Request& req, httplib::Response& res);

    // A gate for a service's own routes (the target sites' posting pages pass it): while held,
    // requests wait at it; the counts show how many are inside at once. Passing does nothing
    // when the controls are not installed. The token counts the request until it is dropped.
    struct GateCounts {
        int inside = 0;  // now
        int most = 0;    // at once, since the last reset
        int passed = 0;  // since the last reset
    };
    std::shared_ptr<void> PassGate();
    void HoldGate(bool hold);
    GateCounts Gate() const;
    void ResetGate();
    // While a path is held its requests wait before any route (a script's or the service's own)
    // and go on as they came once it is let go: a test can stop one request in the services
    // whatever else they answer.
    void HoldPath(const std::string& path, bool hold);
    int WaitingAt(const std::string& path) const;
    // Waits while `path` is held. A route's own hold point part way through its work is held
    // the same way under a name no request has ("<path>#<point>").
    void WaitWhileHeld(const std::string& path);

    // True once Install ran: the host was started with its test controls on.
    bool Installed() const;

    // Requests seen for `path` since the last clear of it (scripted or not).
    int Hits(const std::string& path) const;
    // The newest of them the log still holds.
    std::vector<RecordedRequest> Requests(const std::string& path) const;

    // The log of requests keeps the newest `requests` and at most `bytes` of them (bodies,
    // headers, targets), whatever their paths; the counts behind Hits are kept apart.
    struct LogLimits {
        size_t requests = 1024;
        size_t bytes = 16u << 20;
    };
    void SetLogLimits(const LogLimits& limits);

    // Ends every delay at once and makes new ones end at once; the server is going away.
    void Interrupt();

private:
    struct Entry {
        ScriptedReply reply;
        int remaining;  // 0: forever
    };

    bool Take(const std::string& path, ScriptedReply* reply);
    void Record(const httplib::Request& req);
    bool Serve(const httplib::Request& req, httplib::Response& res, const ScriptedReply& reply);
    // Waits `ms`, or less when interrupted or the peer on `fd` left; true when the full wait ran.
    bool Wait(int ms, int fd);

    Server& server_;
    mutable std::mutex lock_;
    std::condition_variable interrupted_;
    bool stopping_ = false;
    bool installed_ = false;
    bool gateHeld_ = false;
    GateCounts gate_;
    std::map<std::string, std::deque<Entry>> scripts_;
    std::map<std::string, int> held_;  // held paths and the requests waiting at each
    struct Logged {
        RecordedRequest request;
        size_t bytes;
    };
    void TrimLocked();
    LogLimits logLimits_;
    std::deque<Logged> log_;  // oldest first
    size_t logBytes_ = 0;
    std::map<std::string, int> hits_;
};

}  // namespace services
