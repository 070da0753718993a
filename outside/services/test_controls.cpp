/*
 * Answers a running server's requests with replies queued per path, delays or drops connections,
 * and logs and counts what came in. A pre-routing hook holds requests and answers those without a
 * body; the ones with a body are answered by the catch-all routes or by a service route that calls
 * ServeScript. Take picks the reply, and Serve sets it up so that httplib draws the body piece by
 * piece after Serve has returned. Scripts, holds, gate, counts and log are guarded by lock_, and
 * interrupted_ wakes those who wait on them. Interrupt ends the waits until Install runs again.
 */
#include "outside/services/test_controls.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <set>

#include "outside/services/http_host.h"
#include "outside/services/server.h"

namespace services {

namespace {

// Both the most one blob write sends and, with 256 bytes added, the size of the shared pattern.
constexpr size_t kBlobBlock = 64 * 1024;
// Counts of paths the log no longer holds are dropped past this many paths.
constexpr size_t kMaxCountedPaths = 4096;
// The body of a script is the reply a test wants; other paths keep the host's default limit.
constexpr size_t kMaxScriptBody = 64u << 20;
// The longest a delay sleeps before it looks again whether the peer has left.
constexpr int kWaitSliceMs = 20;

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter too: tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The accepted socket of a request: httplib does not hand it out, so find it by its ports.
int FindConnection(const httplib::Request& req) {
    // Served by the host, the handler's thread knows its socket; a scan of every descriptor
    // per request was most of the services' work under many connections.
    if (const int serving = HttpHost::ServingSocket(); serving >= 0) return serving;
    // Fallback for a thread that knows no serving socket: walks the process's descriptors for the
    // one with the request's two ports. Gives -1 when the ports are unknown or nothing matches.
    if (req.remote_port <= 0 || req.local_port <= 0) return -1;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (dirent* e = readdir(dir)) {
        const int fd = std::atoi(e->d_name);
        // The entries "." and ".." turn into 0 in atoi, so this skips them along with the standard
        // streams. The descriptor reading the directory is passed over as well.
        if (fd <= 2 || fd == dirfd(dir)) continue;
        sockaddr_in local{}, peer{};
        socklen_t localLen = sizeof(local), peerLen = sizeof(peer);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0 || local.sin_family != AF_INET) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
        // Both ports must match, each on its own side. A client socket in this same process has
        // them the other way round, so it is not taken for the server's end.
        if (ntohs(local.sin_port) == req.local_port && ntohs(peer.sin_port) == req.remote_port) {
            found = fd;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The connection's socket dropped and its descriptor number left to a blank socket, for httplib
// to close: httplib would end the connection with an orderly shutdown of its own.
void LeaveBlank(int fd) {
    const int blank = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (blank < 0) return;
    // dup2 closes the old socket and refills its number in one step, so no other thread can be
    // given that number before httplib closes it. A plain close here could make httplib close
    // someone else's connection later.
    dup2(blank, fd);
    close(blank);
}

// Resets the connection now.
void ResetConnection(int fd) {
    if (fd < 0) return;
    // Linger on with a time of zero makes the close inside LeaveBlank send a reset and discard
    // unsent data, instead of ending in order.
    linger l{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    LeaveBlank(fd);
}

// Closes the connection in order, with nothing sent.
void CloseConnection(int fd) {
    if (fd < 0) return;
    shutdown(fd, SHUT_RDWR);
    LeaveBlank(fd);
}

// Looks without waiting. A peer that has shut down only its sending side also counts as gone,
// while an unknown socket (-1) never does, so delays then run their full time.
bool PeerLeft(int fd) {
    if (fd < 0) return false;
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// The whole value must be a decimal number: "12" gives 12, while "12x", an empty value or a
// missing parameter gives the fallback.
int64_t ParamInt(const httplib::Request& req, const char* name, int64_t fallback) {
    if (!req.has_param(name)) return fallback;
    const std::string v = req.get_param_value(name);
    char* end = nullptr;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    return end && *end == '\0' && !v.empty() ? n : fallback;
}

// Built once, on first use, and only read afterwards, so threads can share it. The 256 extra bytes
// let a full block start at any of the first 256 positions.
const char* BlobBlock() {
    static const std::unique_ptr<char[]> block = [] {
        auto b = std::make_unique<char[]>(kBlobBlock + 256);
        for (size_t i = 0; i < kBlobBlock + 256; ++i) b[i] = static_cast<char>(i & 0xFF);
        return b;
    }();
    return block.get();
}

// Set by the catch-all routes, which record the request themselves, and removed by the
// post-routing hook. It keeps that hook from recording the request a second time, and the removal
// keeps it out of the reply.
constexpr char kRecordedMark[] = "X-Test-Recorded";

bool IsControlPath(const std::string& path) { return path.rfind("/_test/", 0) == 0; }

// As httplib decides whether a body follows the headers.
bool ExpectsBody(const httplib::Request& req) {
    return req.method == "POST" || req.method == "PUT" || req.method == "PATCH" ||
           (req.method == "DELETE" && req.has_header("Content-Length"));
}

// What the writes of one scripted body share.
struct BodyWriter {
    ScriptedReply reply;
    int fd = -1;
    size_t sent = 0;
    int piece = 0;
};

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [k, v] : headers) {
        if (EqualsNoCase(k, name)) return v;
    }
    return {};
}

TestControls::TestControls(Server& server) : server_(server) {}

TestControls::~TestControls() { Interrupt(); }

void TestControls::Install() {
    {
        std::lock_guard<std::mutex> g(lock_);
        // Clears what an earlier Interrupt left, or every delay and hold would end at once.
        stopping_ = false;
        installed_ = true;
    }
    HttpHost& http = server_.Http();
    // httplib reads a request's body only after the pre-routing hook, so that hook serves
    // scripts for requests without one (on any path, the services' own included), and the
    // catch-all routes at the end serve the rest on paths no service routes.
    http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Control requests pass by holds and scripts, so neither can shut out the call that would
        // lift it.
        if (IsControlPath(req.path)) return httplib::Server::HandlerResponse::Unhandled;
        // The hold comes before recording: a waiting request shows in WaitingAt but is not yet in
        // Hits.
        WaitWhileHeld(req.path);
        if (ExpectsBody(req)) return httplib::Server::HandlerResponse::Unhandled;
        Record(req);
        ScriptedReply reply;
        if (!Take(req.path, &reply)) return httplib::Server::HandlerResponse::Unhandled;
        Serve(req, res, reply);
        return httplib::Server::HandlerResponse::Handled;
    });
    http.set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // Bodies that reached a service's own route are recorded once they were read.
        if (res.has_header(kRecordedMark)) {
            res.headers.erase(kRecordedMark);
        } else if (ExpectsBody(req) && !IsControlPath(req.path)) {
            Record(req);
        }
    });
    server_.Http().SetBodyLimit("/_test/script", kMaxScriptBody);
    http.Post("/_test/script", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.get_param_value("path");
        if (path.empty() || path[0] != '/') {
            res.status = 400;
            res.set_content("path must begin with /", "text/plain");
            return;
        }
        ScriptedReply r;
        r.status = static_cast<int>(ParamInt(req, "status", 200));
        r.body = req.body;
        if (req.has_param("content_type")) r.contentType = req.get_param_value("content_type");
        const std::string framing = req.get_param_value("framing");
        // Any other word, or none, leaves the default framing, Length.
        if (framing == "chunked") r.framing = ScriptedReply::Framing::Chunked;
        else if (framing == "close") r.framing = ScriptedReply::Framing::Close;
        r.declaredLength = ParamInt(req, "declared", -1);
        r.delayBeforeHeadersMs = static_cast<int>(ParamInt(req, "delay_headers_ms", 0));
        r.pieces = static_cast<int>(ParamInt(req, "pieces", 1));
        r.delayBetweenPiecesMs = static_cast<int>(ParamInt(req, "delay_pieces_ms", 0));
        r.resetAfterBytes = ParamInt(req, "reset_after", -1);
        Script(path, std::move(r), static_cast<int>(ParamInt(req, "times", 0)));
        res.set_content("1", "text/plain");
    });
    http.Post("/_test/clear", [this](const httplib::Request& req, httplib::Response& res) {
        if (req.has_param("path")) Clear(req.get_param_value("path"));
        else ClearAll();
        res.set_content("1", "text/plain");
    });
    http.Post("/_test/hold", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string path = req.get_param_value("path");
        if (path.empty() || path[0] != '/') {
            res.status = 400;
            res.set_content("path must begin with /", "text/plain");
            return;
        }
        HoldPath(path, ParamInt(req, "on", 1) != 0);
        res.set_content("1", "text/plain");
    });
    http.Get("/_test/held", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::to_string(WaitingAt(req.get_param_value("path"))), "text/plain");
    });
    http.Get("/_test/hits", [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::to_string(Hits(req.get_param_value("path"))), "text/plain");
    });
    http.Get("/_test/blob", [](const httplib::Request& req, httplib::Response& res) {
        const int64_t size = ParamInt(req, "size", -1);
        if (size < 0) {
            res.status = 400;
            res.set_content("size must be a byte count", "text/plain");
            return;
        }
        ServeBytes(req, res, static_cast<uint64_t>(size), "application/octet-stream",
                   [](uint64_t offset, size_t length, httplib::DataSink& sink) {
                       // Byte k of the blob is k & 0xFF, so starting at offset & 0xFF keeps the
                       // pattern in step. At offset 1000 the write starts at index 232, and 232 is
                       // the value of byte 1000. At most one block goes out per call, whatever
                       // length asks for.
                       const size_t n = std::min(length, kBlobBlock);
                       return sink.write(BlobBlock() + (offset & 0xFF), n);
                   });
    });

    // Records before looking for a script, so a request that ends in 404 is counted too.
    auto scriptedOrNotFound = [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        res.set_header(kRecordedMark, "1");
        ScriptedReply reply;
        if (Take(req.path, &reply)) {
            Serve(req, res, reply);
        } else {
            res.status = 404;
        }
    };
    // httplib tries routes in the order they were added, and these match every path. A service
    // route for one of these methods must therefore be added before Install runs, or it is never
    // reached.
    http.Post(".*", scriptedOrNotFound);
    http.Put(".*", scriptedOrNotFound);
    http.Patch(".*", scriptedOrNotFound);
    http.Delete(".*", scriptedOrNotFound);
}

bool TestControls::Installed() const {
    std::lock_guard<std::mutex> g(lock_);
    return installed_;
}

// The lock is let go before Take, which locks it again itself; std::mutex cannot be locked twice
// by one thread. True means the request was dealt with, even if the script dropped the connection.
// Recording is left to the post-routing hook.
bool TestControls::ServeScript(const httplib::Request& req, httplib::Response& res) {
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!installed_) return false;
    }
    ScriptedReply reply;
    if (!Take(req.path, &reply)) return false;
    Serve(req, res, reply);
    return true;
}

std::shared_ptr<void> TestControls::PassGate() {
    std::unique_lock<std::mutex> l(lock_);
    if (!installed_) return nullptr;
    // Counted before the wait, so requests stopped at a held gate are part of inside and most.
    ++gate_.passed;
    gate_.most = std::max(gate_.most, ++gate_.inside);
    interrupted_.notify_all();  // a test may wait for the count
    interrupted_.wait(l, [this] { return !gateHeld_ || stopping_; });
    // The token holds a null pointer, so testing it tells nothing about the gate, but its deleter
    // still runs when the last copy goes. It uses this object, which must outlive the token.
    return std::shared_ptr<void>(nullptr, [this](void*) {
        std::lock_guard<std::mutex> g(lock_);
        --gate_.inside;
    });
}

void TestControls::HoldGate(bool hold) {
    std::lock_guard<std::mutex> g(lock_);
    gateHeld_ = hold;
    interrupted_.notify_all();
}

void TestControls::HoldPath(const std::string& path, bool hold) {
    std::lock_guard<std::mutex> g(lock_);
    // Holding a path that is already held changes nothing, and its count stays. Letting go erases
    // the entry with its count, and the missing entry is what the waiters look for.
    if (hold) held_.emplace(path, 0);
    else held_.erase(path);
    interrupted_.notify_all();
}

int TestControls::WaitingAt(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    const auto found = held_.find(path);
    return found == held_.end() ? 0 : found->second;
}

void TestControls::WaitWhileHeld(const std::string& path) {
    std::unique_lock<std::mutex> l(lock_);
    if (held_.find(path) == held_.end()) return;
    // Not counted down on leaving, since the release removes the whole entry.
    ++held_[path];
    interrupted_.wait(l, [&] { return stopping_ || held_.find(path) == held_.end(); });
}

TestControls::GateCounts TestControls::Gate() const {
    std::lock_guard<std::mutex> g(lock_);
    return gate_;
}

void TestControls::ResetGate() {
    std::lock_guard<std::mutex> g(lock_);
    // Starts again from those inside now, not from 0, so most is never below inside: with 3 inside
    // and a most of 7, it becomes 3.
    gate_.most = gate_.inside;
    gate_.passed = 0;
}

void TestControls::Script(const std::string& path, ScriptedReply reply, int times) {
    // Serve divides the body's size by pieces, so it must be at least 1.
    reply.pieces = std::max(reply.pieces, 1);
    std::lock_guard<std::mutex> g(lock_);
    // A negative times becomes 0, which means forever. Such an entry keeps the front of the queue,
    // and scripts added after it wait until the path is cleared.
    scripts_[path].push_back(Entry{std::move(reply), std::max(times, 0)});
}

// Forgets the path's scripts, count and log entries, and takes their bytes off logBytes_ so the
// size limit stays right. Holds and the gate are left alone.
void TestControls::Clear(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    scripts_.erase(path);
    hits_.erase(path);
    for (auto it = log_.begin(); it != log_.end();) {
        if (it->request.path == path) {
            logBytes_ -= it->bytes;
            it = log_.erase(it);
        } else {
            ++it;
        }
    }
}

void TestControls::ClearAll() {
    std::lock_guard<std::mutex> g(lock_);
    scripts_.clear();
    hits_.clear();
    log_.clear();
    logBytes_ = 0;
}

int TestControls::Hits(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    auto it = hits_.find(path);
    return it == hits_.end() ? 0 : it->second;
}

// Gives copies, oldest first, which stay valid when the log is trimmed or cleared later.
std::vector<RecordedRequest> TestControls::Requests(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<RecordedRequest> found;
    for (const Logged& l : log_) {
        if (l.request.path == path) found.push_back(l.request);
    }
    return found;
}

void TestControls::SetLogLimits(const LogLimits& limits) {
    std::lock_guard<std::mutex> g(lock_);
    logLimits_ = limits;
    TrimLocked();
}

// The caller holds lock_. The oldest requests go until both limits are met; one request larger
// than the byte limit empties the log, itself included, though its hit may still be counted.
void TestControls::TrimLocked() {
    while (!log_.empty() && (log_.size() > logLimits_.requests || logBytes_ > logLimits_.bytes)) {
        logBytes_ -= log_.front().bytes;
        log_.pop_front();
    }
    // Only counts of paths absent from the log are dropped; such a path starts again from 1 at its
    // next request.
    if (hits_.size() > kMaxCountedPaths) {
        std::set<std::string> logged;
        for (const Logged& l : log_) logged.insert(l.request.path);
        for (auto it = hits_.begin(); it != hits_.end();) it = logged.count(it->first) ? std::next(it) : hits_.erase(it);
    }
}

void TestControls::Interrupt() {
    std::lock_guard<std::mutex> g(lock_);
    stopping_ = true;
    interrupted_.notify_all();
}

// Uses the first script in the path's queue and copies it out, since pop_front would destroy the
// original. With times 2, the first call leaves 1 and the second removes the entry; a remaining of
// 0 is never counted down. A queue that runs empty is removed from the map.
bool TestControls::Take(const std::string& path, ScriptedReply* reply) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = scripts_.find(path);
    if (it == scripts_.end() || it->second.empty()) return false;
    Entry& front = it->second.front();
    *reply = front.reply;
    if (front.remaining > 0 && --front.remaining == 0) {
        it->second.pop_front();
        if (it->second.empty()) scripts_.erase(it);
    }
    return true;
}

namespace {

// The log never holds an account's password, however the query spells it.
std::string MaskPassword(const std::string& query) {
    std::string out;
    size_t from = 0;
    // The <= gives a query ending in '&' its last, empty pair, so separators are kept: "a=1&"
    // yields a=1, then an empty pair, and comes out as "a=1&" again.
    while (from <= query.size()) {
        size_t end = query.find('&', from);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(from, end - from);
        if (pair.rfind("password=", 0) == 0) pair = "password=***";
        if (!out.empty() || from > 0) out += '&';
        out += pair;
        from = end + 1;
    }
    return out;
}

}  // namespace

std::string RecordedRequest::Param(const std::string& name) const {
    for (const auto& [k, v] : params)
        if (k == name) return v;
    return std::string();
}

void TestControls::Record(const httplib::Request& req) {
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    const size_t q = req.target.find('?');
    if (q != std::string::npos) {
        // The query alone: httplib's params also hold a form body's fields.
        std::multimap<std::string, std::string> params;
        httplib::detail::parse_query_text(req.target.substr(q + 1), params);
        for (const auto& [k, v] : params) r.params.emplace_back(k, k == "password" ? std::string("***") : v);
        r.query = MaskPassword(req.target.substr(q + 1));
    }
    r.body = req.body;
    // The size must be taken before r is moved into the log. The decoded params, which repeat the
    // query, are not counted.
    size_t bytes = r.path.size() + r.query.size() + r.body.size();
    for (const auto& [k, v] : req.headers) {
        r.headers.emplace_back(k, v);
        bytes += k.size() + v.size();
    }
    // Locked only now, so copying a large body does not hold up other requests.
    std::lock_guard<std::mutex> g(lock_);
    ++hits_[r.path];
    logBytes_ += bytes;
    log_.push_back(Logged{std::move(r), bytes});
    TrimLocked();
}

// Sleeps in slices because interrupted_ cannot tell when a socket closes: 50 ms runs as 20, 20 and
// 10, with a look at the peer after each. The lock is released for that look. Once stopping_ is
// set it returns false, even for a wait of 0.
bool TestControls::Wait(int ms, int fd) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::unique_lock<std::mutex> l(lock_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        const auto slice = std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(kWaitSliceMs));
        if (interrupted_.wait_for(l, slice, [this] { return stopping_; })) break;
        l.unlock();
        const bool left = PeerLeft(fd);
        l.lock();
        if (left) return false;
    }
    return false;
}

bool TestControls::Serve(const httplib::Request& req, httplib::Response& res, const ScriptedReply& reply) {
    auto writer = std::make_shared<BodyWriter>();
    writer->reply = reply;
    // The socket is looked up only for replies that must watch, reset or close it, as the lookup
    // may scan every descriptor.
    const bool needsSocket = reply.delayBeforeHeadersMs > 0 || reply.delayBetweenPiecesMs > 0 ||
                             reply.resetAfterBytes >= 0 || reply.framing == ScriptedReply::Framing::Close ||
                             reply.closeBeforeReply;
    writer->fd = needsSocket ? FindConnection(req) : -1;
    if (reply.closeBeforeReply) {
        CloseConnection(writer->fd);
        // With the socket replaced, this status has no connection to go out on; the client can see
        // it only if the socket was not found.
        res.status = 500;
        return false;
    }

    if ((reply.delayBeforeHeadersMs > 0 && !Wait(reply.delayBeforeHeadersMs, writer->fd)) || reply.resetAfterBytes == 0) {
        // Nothing goes out: the connection is reset (or, the peer gone, simply dropped).
        ResetConnection(writer->fd);
        res.status = 500;
        return false;
    }

    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);

    // One piece per call; false ends the reply (httplib then closes the connection).
    auto writePiece = [this, writer](httplib::DataSink& sink) {
        const ScriptedReply& r = writer->reply;
        const size_t total = r.body.size();
        if (writer->sent >= total) return false;
        if (writer->piece > 0 && r.delayBetweenPiecesMs > 0 && !Wait(r.delayBetweenPiecesMs, writer->fd)) return false;
        const size_t pieces = static_cast<size_t>(r.pieces);
        // Rounded up so the pieces cover the whole body: 10 bytes in 3 pieces go as 4, 4 and 2.
        // With more pieces than bytes, each write carries one byte and there are fewer writes than
        // asked for.
        const size_t per = (total + pieces - 1) / pieces;
        size_t n = std::min(per, total - writer->sent);
        bool reset = false;
        // Cuts the piece in which the limit falls: 10 bytes in 3 pieces with a limit of 6 send 4,
        // then 2, then reset. sent is below the limit on every call, so the subtraction cannot
        // wrap. A limit above the body's size never takes effect.
        if (r.resetAfterBytes > 0 && writer->sent + n >= static_cast<size_t>(r.resetAfterBytes)) {
            n = static_cast<size_t>(r.resetAfterBytes) - writer->sent;
            reset = true;
        }
        if (n > 0 && !sink.write(r.body.data() + writer->sent, n)) return false;
        writer->sent += n;
        ++writer->piece;
        if (reset) {
            ResetConnection(writer->fd);
            return false;
        }
        return true;
    };

    switch (reply.framing) {
        case ScriptedReply::Framing::Length: {
            const size_t declared = reply.declaredLength >= 0 ? static_cast<size_t>(reply.declaredLength) : reply.body.size();
            // A smaller declared length cuts the body, so 10 bytes declared as 4 send 4. A larger
            // one leaves it whole: declared as 20, all 10 go out, then writePiece returns false
            // and the connection ends short.
            if (declared < writer->reply.body.size()) writer->reply.body.resize(declared);
            if (declared == 0) {
                res.set_content("", reply.contentType);
                return true;
            }
            res.set_content_provider(declared, reply.contentType,
                                     [writePiece](size_t, size_t, httplib::DataSink& sink) { return writePiece(sink); });
            break;
        }
        case ScriptedReply::Framing::Chunked:
        case ScriptedReply::Framing::Close: {
            auto provider = [writer, writePiece](size_t, httplib::DataSink& sink) {
                // The end is noticed one call after the last piece, and on the first call for an
                // empty body. Without done(), httplib would go on asking for more.
                if (writer->sent >= writer->reply.body.size()) {
                    sink.done();
                    // httplib would keep the connection for the next request; the end of the
                    // body is the end of the connection.
                    if (writer->reply.framing == ScriptedReply::Framing::Close && writer->fd >= 0) {
                        // Shuts down only the sending side and leaves the descriptor open for
                        // httplib to close.
                        shutdown(writer->fd, SHUT_WR);
                    }
                    return true;
                }
                return writePiece(sink);
            };
            if (reply.framing == ScriptedReply::Framing::Chunked) {
                res.set_chunked_content_provider(reply.contentType, provider);
            } else {
                res.set_header("Connection", "close");  // the close is what ends the body
                res.set_content_provider(reply.contentType, provider);
            }
            break;
        }
    }
    return true;
}

}  // namespace services
