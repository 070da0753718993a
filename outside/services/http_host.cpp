#include "outside/services/http_host.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

#include "outside/services/chunk_scan.h"
#include "platform/net/posix_io.h"

namespace services {

namespace {

constexpr int kMaxEvents = 64;
// What a refused body may still send before the close, so that the peer reads the 413
// instead of a reset.
constexpr size_t kRefusedDrainBytes = 1u << 20;
constexpr int kRefusedDrainWaitMs = 200;

// httplib runs each accepted connection through its task queue; the host only registers it
// with the watcher, which takes no time, so the listener's own thread does it.
class RunAtOnce : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

int MillisecondsUntil(std::chrono::steady_clock::time_point when) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(when - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 24LL * 3600 * 1000));
}

// The declared body length; 0 when the head declares none or none httplib would take (it
// answers those itself).
uint64_t DeclaredLength(const httplib::Request& req) {
    const std::string text = req.get_header_value("Content-Length");
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
    return text.size() > 19 ? UINT64_MAX : std::strtoull(text.c_str(), nullptr, 10);
}

// Where a request head ends (the byte after its blank line), or 0 while it has not.
size_t HeadEnd(const char* data, size_t size) {
    const std::string_view text(data, size);
    const size_t crlf = text.find("\r\n\r\n");
    const size_t lf = text.find("\n\n");
    if (crlf != std::string_view::npos && (lf == std::string_view::npos || crlf < lf)) return crlf + 4;
    return lf != std::string_view::npos ? lf + 2 : 0;
}

void SendBrief(int fd, const char* reply) { send(fd, reply, std::strlen(reply), MSG_NOSIGNAL | MSG_DONTWAIT); }

// httplib parses a form body itself only up to this size and answers 413 past it; the library
// is built with it, so no define of ours reaches it.
constexpr size_t kLibraryFormLimit = 8192;
constexpr std::string_view kFormType = "application/x-www-form-urlencoded";

// A form body kept from httplib's parser on this thread's request: the routes parse it instead.
struct HiddenForm {
    httplib::Request* request = nullptr;
    std::string contentType;  // as the peer sent it
};
thread_local HiddenForm t_hiddenForm;

// httplib spots a form by its Content-Type beginning with the form type, compared with case;
// the same type with its first letter upper-cased (media types ignore case) gets past it as a
// plain body, read under the path's own limit.
void HideForm(httplib::Request& req) {
    t_hiddenForm = {};
    // httplib reads a body for these methods only; the routes that take one are wrapped.
    if (req.method != "POST" && req.method != "PUT" && req.method != "PATCH" && req.method != "DELETE") return;
    const std::string type = req.get_header_value("Content-Type");
    if (type.compare(0, kFormType.size(), kFormType) != 0) return;
    if (req.has_header("Content-Length") && !req.has_header("Transfer-Encoding") &&
        DeclaredLength(req) <= kLibraryFormLimit)
        return;  // httplib takes it
    t_hiddenForm = {&req, type};
    std::string passed = type;
    passed[0] = 'A';
    req.headers.erase("Content-Type");
    req.headers.emplace("Content-Type", passed);
}

httplib::Server::Handler TakingForms(httplib::Server::Handler handler) {
    return [handler = std::move(handler)](const httplib::Request& req, httplib::Response& res) {
        if (t_hiddenForm.request == &req) {
            httplib::Request& request = *t_hiddenForm.request;  // the same object, as httplib holds it
            request.headers.erase("Content-Type");
            request.headers.emplace("Content-Type", std::move(t_hiddenForm.contentType));
            t_hiddenForm = {};
            httplib::detail::parse_query_text(request.body, request.params);
        }
        handler(req, res);
    };
}

// What the watcher needs of a whole request head to take its body.
struct HeadFacts {
    std::string path;
    uint64_t contentLength = 0;
    bool chunked = false;
    bool expectContinue = false;
    size_t expectBegin = 0, expectEnd = 0;  // the Expect line, end of line included
};

bool SameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

HeadFacts ReadHead(std::string_view head) {
    HeadFacts facts;
    size_t at = 0;
    bool first = true;
    while (at < head.size()) {
        size_t end = head.find('\n', at);
        end = end == std::string_view::npos ? head.size() : end + 1;
        const std::string_view line = Trim(head.substr(at, end - at - (head[end - 1] == '\n' ? 1 : 0)));
        if (first) {
            const size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                std::string_view target = line.substr(space + 1);
                target = target.substr(0, target.find(' '));
                facts.path = std::string(target.substr(0, target.find('?')));
            }
            first = false;
        } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
            const std::string_view name = Trim(line.substr(0, colon));
            const std::string_view value = Trim(line.substr(colon + 1));
            if (SameLetters(name, "Content-Length")) {
                const std::string digits(value);
                facts.contentLength = digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos
                                          ? 0
                                          : (digits.size() > 19 ? UINT64_MAX : std::strtoull(digits.c_str(), nullptr, 10));
            } else if (SameLetters(name, "Transfer-Encoding")) {
                facts.chunked = value.size() >= 7 && SameLetters(value.substr(value.size() - 7), "chunked");
            } else if (SameLetters(name, "Expect") && SameLetters(value, "100-continue")) {
                facts.expectContinue = true;
                facts.expectBegin = at;
                facts.expectEnd = end;
            }
        }
        at = end;
    }
    return facts;
}

}  // namespace

struct HttpHost::Connection {
    uint64_t id = 0;
    int fd = -1;
    Clock::time_point deadline;   // of the head, or of the body the watcher is taking
    Clock::time_point idleSince;  // the accept, or the previous reply: who makes room first
    int served = 0;
    // A body the watcher takes: the head and what came of the body, read from the socket.
    std::string taken;
    size_t headLength = 0;  // of `taken`; 0 while the head is still only peeked at
    uint64_t bodyLeft = 0;  // of a declared length
    bool chunked = false;
    ChunkScan chunks;
    size_t bodyLimit = 0;
};

struct HttpHost::Job {
    std::unique_ptr<Connection> connection;
    size_t headLength = 0;
};

// The socket as httplib reads and writes it: the head the watcher saw first, then the socket
// under the time and size limits of the part being read.
class HttpHost::Stream : public httplib::Stream {
public:
    Stream(HttpHost& host, int fd, int stopFd, std::string head, Clock::time_point headDeadline,
           const HttpLimits& limits)
        : host_(host), fd_(fd), stopFd_(stopFd), head_(std::move(head)), deadline_(headDeadline), limits_(limits) {}
    ~Stream() override {
        if (aside_) host_.StoodAside(true);
    }

    void BeginBody(size_t limit) {
        deadline_ = Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs);
        inBody_ = true;
        budget_ = limit;
        used_ = 0;
    }

    bool is_readable() const override {
        return taken_ < head_.size() || Wait(POLLIN, MillisecondsUntil(deadline_));
    }
    bool is_writable() const override { return Wait(POLLOUT, limits_.writeTimeoutMs); }

    ssize_t read(char* ptr, size_t size) override {
        if (taken_ < head_.size()) {
            const size_t n = std::min(size, head_.size() - taken_);
            std::memcpy(ptr, head_.data() + taken_, n);
            taken_ += n;
            return static_cast<ssize_t>(n);
        }
        // Past the head the watcher saw (a head it could not end): the rest still counts as head.
        const size_t budget = inBody_ ? budget_ : limits_.maxHeadBytes;
        if (used_ >= budget) return -1;
        size = std::min(size, budget - used_);
        for (;;) {
            if (!Wait(POLLIN, MillisecondsUntil(deadline_))) return -1;
            const ssize_t n = recv(fd_, ptr, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n > 0) used_ += static_cast<size_t>(n);
            return n;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        for (;;) {
            const ssize_t n = send(fd_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n >= 0 || errno != EAGAIN) return n;
            // The reader takes less than comes: its reply is no worker's to wait for.
            if (!aside_) aside_ = host_.StandAside(true);
            if (!Wait(POLLOUT, limits_.writeTimeoutMs)) return -1;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(getpeername, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(getsockname, ip, port); }
    int socket() const override { return fd_; }

private:
    // False on time-out, error or the host's shutdown.
    bool Wait(short events, int timeoutMs) const {
        pollfd fds[2] = {{fd_, events, 0}, {stopFd_, POLLIN, 0}};
        for (;;) {
            const int n = poll(fds, 2, timeoutMs);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && !fds[1].revents && (fds[0].revents & (events | POLLHUP | POLLERR));
        }
    }

    template <typename Get>
    void Address(Get get, std::string& ip, int& port) const {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        if (get(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
        char text[INET6_ADDRSTRLEN] = {};
        if (address.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
            inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
            port = ntohs(in->sin_port);
        } else if (address.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
            inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof(text));
            port = ntohs(in6->sin6_port);
        }
        ip = text;
    }

    HttpHost& host_;
    bool aside_ = false;
    const int fd_;
    const int stopFd_;
    const std::string head_;
    size_t taken_ = 0;
    Clock::time_point deadline_;
    const HttpLimits& limits_;
    bool inBody_ = false;
    size_t budget_ = 0;
    size_t used_ = 0;  // bytes read from the socket in the current part
};

HttpHost::HttpHost() {
    new_task_queue = [] { return new RunAtOnce; };  // httplib owns and deletes it
    // A body over its path's limit is refused before the peer is told to send it.
    set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (DeclaredLength(req) <= BodyLimit(req.path)) return 100;
        res.status = 413;
        return 413;
    });
}

HttpHost::~HttpHost() { Shutdown(); }

HttpHost& HttpHost::Post(const std::string& pattern, Handler handler) {
    httplib::Server::Post(pattern, TakingForms(std::move(handler)));
    return *this;
}

HttpHost& HttpHost::Put(const std::string& pattern, Handler handler) {
    httplib::Server::Put(pattern, TakingForms(std::move(handler)));
    return *this;
}

HttpHost& HttpHost::Patch(const std::string& pattern, Handler handler) {
    httplib::Server::Patch(pattern, TakingForms(std::move(handler)));
    return *this;
}

HttpHost& HttpHost::Delete(const std::string& pattern, Handler handler) {
    httplib::Server::Delete(pattern, TakingForms(std::move(handler)));
    return *this;
}

void HttpHost::SetLimits(const HttpLimits& limits) {
    std::lock_guard<std::mutex> g(lock_);
    limits_ = limits;
    limits_.workers = std::max(limits_.workers, 1);
    limits_.requestsPerConnection = std::max(limits_.requestsPerConnection, 1);
}

void HttpHost::SetBodyLimit(const std::string& prefix, size_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    bodyLimits_[prefix] = bytes;
}

size_t HttpHost::BodyLimit(const std::string& path) const {
    std::lock_guard<std::mutex> g(lock_);
    return BodyLimitLocked(path);
}

int HttpHost::MadeRoom() const {
    std::lock_guard<std::mutex> g(lock_);
    return madeRoom_;
}

int HttpHost::BodiesWatched() const {
    std::lock_guard<std::mutex> g(lock_);
    return bodiesWatched_;
}

int HttpHost::Threads() const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(workers_.size());
}

size_t HttpHost::BodyLimitLocked(const std::string& path) const {
    size_t best = 0;
    size_t limit = limits_.maxBodyBytes;
    for (const auto& [prefix, bytes] : bodyLimits_) {
        if (path.compare(0, prefix.size(), prefix) == 0 && prefix.size() >= best) {
            best = prefix.size();
            limit = bytes;
        }
    }
    return limit;
}

bool HttpHost::StartWorkers() {
    std::lock_guard<std::mutex> g(lock_);
    if (!stopping_) return true;
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (epollFd_ < 0 || wakeFd_ < 0 || stopFd_ < 0) return false;
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = 0;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &wake);
    peek_.resize(limits_.maxHeadBytes + 1);
    stopping_ = false;
    try {
        watcher_ = std::thread([this] { Watch(); });
    } catch (const std::system_error&) {
        stopping_ = true;
        return false;
    }
    return true;
}

void HttpHost::Shutdown() {
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
        // A worker in a read or write of one of these returns at once.
        for (const auto& [id, fd] : busy_) shutdown(fd, SHUT_RDWR);
        workers.swap(workers_);
    }
    if (wakeFd_ >= 0) platform::net::RaiseEvent(wakeFd_);
    if (stopFd_ >= 0) platform::net::RaiseEvent(stopFd_);
    jobsReady_.notify_all();
    if (watcher_.joinable()) watcher_.join();
    for (std::thread& t : workers) t.join();
    std::lock_guard<std::mutex> g(lock_);
    JoinEndedLocked();
    for (auto& [id, c] : waiting_) close(c->fd);
    waiting_.clear();
    for (Job& job : jobs_) close(job.connection->fd);
    jobs_.clear();
    idleWorkers_ = 0;
    if (epollFd_ >= 0) close(epollFd_);
    if (wakeFd_ >= 0) close(wakeFd_);
    if (stopFd_ >= 0) close(stopFd_);
    epollFd_ = wakeFd_ = stopFd_ = -1;
}

bool HttpHost::process_and_close_socket(int sock) {
    std::lock_guard<std::mutex> g(lock_);
    // Past the cap the connection idle the longest makes room: kept-alive or idle peers that
    // hold every place would otherwise shut everyone else out for as long as they like.
    const auto full = [&] {
        return static_cast<int>(waiting_.size() + busy_.size() + jobs_.size()) >= limits_.maxConnections;
    };
    if (stopping_ || (full() && !MakeRoomLocked()) || full()) {
        close(sock);
        return false;
    }
    // A reply goes out as head and body in two writes: with Nagle's rule the body would wait
    // for the peer's delayed acknowledgement of the head (40 ms on a kept-alive connection).
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    auto c = std::make_unique<Connection>();
    c->id = nextId_++;
    c->fd = sock;
    c->idleSince = Clock::now();
    c->deadline = c->idleSince + std::chrono::milliseconds(limits_.headTimeoutMs);
    WatchLocked(std::move(c));
    return true;
}

bool HttpHost::MakeRoomLocked() {
    auto longest = waiting_.end();
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        if (it->second && (longest == waiting_.end() || it->second->idleSince < longest->second->idleSince))
            longest = it;
    }
    if (longest == waiting_.end()) return false;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, longest->second->fd, nullptr);
    close(longest->second->fd);
    waiting_.erase(longest);
    ++madeRoom_;
    return true;
}

void HttpHost::WatchLocked(std::unique_ptr<Connection> connection) {
    const uint64_t id = connection->id;
    const int fd = connection->fd;
    waiting_[id] = std::move(connection);
    // Edge-triggered: the head is only peeked at, so its bytes stay readable; each new piece
    // of it is an edge. Adding a socket that already holds bytes reports them once.
    epoll_event e{};
    e.events = EPOLLIN | EPOLLRDHUP | EPOLLET;
    e.data.u64 = id;
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &e) != 0) {
        close(fd);
        waiting_.erase(id);
        return;
    }
    platform::net::RaiseEvent(wakeFd_);  // the watcher's next deadline may be this one
}

void HttpHost::Watch() {
    epoll_event events[kMaxEvents];
    for (;;) {
        int timeoutMs = -1;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (stopping_) return;
            for (const auto& [id, c] : waiting_) {
                const int left = MillisecondsUntil(c->deadline);
                if (timeoutMs < 0 || left < timeoutMs) timeoutMs = left;
            }
        }
        const int n = epoll_wait(epollFd_, events, kMaxEvents, timeoutMs);
        std::lock_guard<std::mutex> g(lock_);
        if (stopping_) return;
        JoinEndedLocked();
        for (int i = 0; i < n; ++i) {
            // epoll_event is packed: its 64-bit field is read by value, never bound to a reference.
            const uint64_t id = events[i].data.u64;
            if (id == 0) {
                uint64_t drained;
                while (::read(wakeFd_, &drained, sizeof(drained)) > 0) {
                }
                continue;
            }
            auto it = waiting_.find(id);
            if (it != waiting_.end()) Inspect(it->second);
        }
        // Heads (or bodies) that did not arrive whole in time: the connection goes.
        const auto now = Clock::now();
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->second && it->second->deadline <= now) {
                epoll_ctl(epollFd_, EPOLL_CTL_DEL, it->second->fd, nullptr);
                close(it->second->fd);
                it->second.reset();
            }
            it = it->second ? std::next(it) : waiting_.erase(it);
        }
    }
}

void HttpHost::Inspect(std::unique_ptr<Connection>& connection) {
    if (connection->headLength) return TakeBodyLocked(connection);
    const int fd = connection->fd;
    const ssize_t n = recv(fd, peek_.data(), peek_.size(), MSG_PEEK | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    size_t headLength = 0;
    if (n > 0) {
        const size_t got = static_cast<size_t>(n);
        const char first = peek_[0];
        if (first < 'A' || first > 'Z') {
            // No method starts so (a TLS hello, for one): nothing to wait for.
            SendBrief(fd, "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        } else if (size_t end = HeadEnd(peek_.data(), got)) {
            return HeadArrivedLocked(connection, end);
        } else if (got > limits_.maxHeadBytes) {
            SendBrief(fd, "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
        } else {
            return;  // more of the head to come
        }
    }
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    if (headLength == 0) {
        close(fd);  // the peer left, failed, or sent a head too long to read
        connection.reset();
        return;
    }
    DispatchLocked(std::move(connection), headLength);
}

void HttpHost::HeadArrivedLocked(std::unique_ptr<Connection>& connection, size_t headLength) {
    const int fd = connection->fd;
    const HeadFacts facts = ReadHead(std::string_view(peek_.data(), headLength));
    const size_t limit = BodyLimitLocked(facts.path);
    // Without a body, or with one to be refused unread (413), a worker answers at once.
    if ((!facts.chunked && (facts.contentLength == 0 || facts.contentLength > limit)) ||
        limits_.watchedBodyBytes == 0) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
        return DispatchLocked(std::move(connection), headLength);
    }
    // The body comes here first: a peer that sends it slowly then holds no worker meanwhile.
    std::string& taken = connection->taken;
    taken.resize(headLength);
    size_t got = 0;
    while (got < headLength) {
        const ssize_t n = recv(fd, taken.data() + got, headLength - got, MSG_DONTWAIT);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < headLength) {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
        close(fd);
        connection.reset();
        return;
    }
    if (facts.expectContinue) {
        // Told here to send it; httplib must not tell it again.
        taken.erase(facts.expectBegin, facts.expectEnd - facts.expectBegin);
        SendBrief(fd, "HTTP/1.1 100 Continue\r\n\r\n");
    }
    connection->headLength = taken.size();
    connection->chunked = facts.chunked;
    connection->bodyLeft = facts.chunked ? 0 : facts.contentLength;
    connection->chunks = ChunkScan();
    connection->bodyLimit = limit;
    connection->deadline = Clock::now() + std::chrono::milliseconds(limits_.bodyTimeoutMs);
    TakeBodyLocked(connection);
}

void HttpHost::TakeBodyLocked(std::unique_ptr<Connection>& connection) {
    Connection& c = *connection;
    const auto drop = [&] {
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
        close(c.fd);
        connection.reset();
    };
    for (;;) {
        const size_t body = c.taken.size() - c.headLength;
        const bool whole = c.chunked ? c.chunks.Ended() : c.bodyLeft == 0;
        if (whole || body >= limits_.watchedBodyBytes) break;  // a larger one: the worker reads on
        if (c.chunked && body > c.bodyLimit) {
            SendBrief(c.fd, "HTTP/1.1 413 Payload Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n");
            return drop();
        }
        size_t want = std::min(peek_.size(), limits_.watchedBodyBytes - body);
        if (!c.chunked) want = static_cast<size_t>(std::min<uint64_t>(want, c.bodyLeft));
        // A chunked body is looked at first: the bytes after its end are the next request's.
        ssize_t n = recv(c.fd, peek_.data(), want, MSG_DONTWAIT | (c.chunked ? MSG_PEEK : 0));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;  // more to come
        if (n <= 0) return drop();
        size_t keep = static_cast<size_t>(n);
        if (c.chunked) {
            keep = c.chunks.Feed(peek_.data(), keep);
            n = recv(c.fd, peek_.data(), keep, MSG_DONTWAIT);
            if (n != static_cast<ssize_t>(keep)) return drop();
        } else {
            c.bodyLeft -= keep;
        }
        c.taken.append(peek_.data(), keep);
    }
    if (c.chunked ? c.chunks.Ended() : c.bodyLeft == 0) ++bodiesWatched_;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c.fd, nullptr);
    DispatchLocked(std::move(connection), c.headLength);
}

void HttpHost::DispatchLocked(std::unique_ptr<Connection> connection, size_t headLength) {
    jobs_.push_back(Job{std::move(connection), headLength});
    SpawnForJobsLocked();
    if (workers_.empty()) {
        // No thread could be started: the connection cannot be served.
        close(jobs_.back().connection->fd);
        jobs_.pop_back();
        return;
    }
    jobsReady_.notify_one();
}

void HttpHost::SpawnForJobsLocked() {
    // One idle worker for each waiting job: a worker started for an earlier job may not have
    // taken it yet, and jobs left waiting behind busy workers would wait for them to finish.
    // Threads standing aside for slow readers are no workers: others are started in their place
    // (once their replies are done they serve again; spare ones end when idle, Work).
    if (idleWorkers_ >= static_cast<int>(jobs_.size()) ||
        static_cast<int>(workers_.size()) - asides_ >= limits_.workers)
        return;
    try {
        workers_.emplace_back([this] { Work(); });
        ++idleWorkers_;
    } catch (const std::system_error&) {
        // The workers there are take it in turn.
    }
}

bool HttpHost::StandAside(bool reply) {
    std::lock_guard<std::mutex> g(lock_);
    // Waits many accounts may start at once (looks at slow sites) must not take every place:
    // a reply to a slow reader that finds none holds its worker.
    if (stopping_ || asides_ >= limits_.slowReaders || (!reply && waitingAsides_ >= limits_.slowReaders / 2))
        return false;
    ++asides_;
    if (!reply) ++waitingAsides_;
    SpawnForJobsLocked();
    return true;
}

void HttpHost::StoodAside(bool reply) {
    std::lock_guard<std::mutex> g(lock_);
    --asides_;
    if (!reply) --waitingAsides_;
}

void HttpHost::EndThisWorkerLocked() {
    const auto self = std::find_if(workers_.begin(), workers_.end(),
                                   [](const std::thread& t) { return t.get_id() == std::this_thread::get_id(); });
    if (self == workers_.end()) return;
    ended_.push_back(std::move(*self));
    workers_.erase(self);
    --idleWorkers_;
    platform::net::RaiseEvent(wakeFd_);  // the watcher joins it
}

void HttpHost::JoinEndedLocked() {
    // Each has let go of lock_ for good: it returns right after leaving workers_.
    for (std::thread& t : ended_) t.join();
    ended_.clear();
}

void HttpHost::Work() {
    std::unique_lock<std::mutex> l(lock_);
    for (;;) {
        const bool asked = jobsReady_.wait_for(l, std::chrono::milliseconds(std::max(limits_.spareIdleMs, 1)),
                                               [this] { return stopping_ || !jobs_.empty(); });
        if (stopping_) return;
        if (!asked) {
            // Idle this long: a spare thread (one started while others stood aside for slow
            // readers or waits) ends, the workers stay.
            if (static_cast<int>(workers_.size()) > limits_.workers) return EndThisWorkerLocked();
            continue;
        }
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        --idleWorkers_;
        Connection& c = *job.connection;
        busy_[c.id] = c.fd;
        l.unlock();
        const bool again = Serve(c, job.headLength);
        l.lock();
        busy_.erase(c.id);
        ++idleWorkers_;
        if (again && !stopping_) {
            c.idleSince = Clock::now();
            c.deadline = c.idleSince + std::chrono::milliseconds(limits_.headTimeoutMs);
            c.taken.clear();
            c.headLength = 0;
            WatchLocked(std::move(job.connection));
        } else {
            close(c.fd);
        }
    }
}

namespace {
thread_local int t_servingFd = -1;
}  // namespace

int HttpHost::ServingSocket() { return t_servingFd; }

bool HttpHost::Serve(Connection& connection, size_t headLength) {
    const int fd = connection.fd;
    struct Serving {
        explicit Serving(int fd) { t_servingFd = fd; }
        ~Serving() {
            t_servingFd = -1;
            t_hiddenForm = {};
        }
    } serving(fd);
    // The watcher saw these bytes; they are in the socket already, unless it took the body.
    std::string head = std::move(connection.taken);
    connection.taken.clear();
    size_t got = head.size();
    if (got == 0) head.resize(headLength);
    while (got < headLength) {
        const ssize_t n = recv(fd, head.data() + got, headLength - got, MSG_DONTWAIT);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    head.resize(got);
    HttpLimits limits;
    {
        std::lock_guard<std::mutex> g(lock_);
        limits = limits_;
    }
    Stream stream(*this, fd, stopFd_, std::move(head), connection.deadline, limits);
    const bool last = ++connection.served >= limits.requestsPerConnection;
    bool peerCloses = false;
    bool refused = false;
    const bool ok = process_request(stream, last, peerCloses, [&](httplib::Request& req) {
        // httplib would apply a range to any reply and checks none against the length; the
        // endpoints that serve parts do it themselves (ServeBytes).
        req.ranges.clear();
        HideForm(req);
        const size_t limit = BodyLimit(req.path);
        stream.BeginBody(limit);
        if (DeclaredLength(req) > limit) {
            // The 100-continue step answers 413 before anything of the body is read.
            refused = true;
            req.headers.erase("Expect");
            req.set_header("Expect", "100-continue");
        }
    });
    if (refused) {
        CloseRefused(fd);
        return false;
    }
    return ok && !peerCloses && !last;
}

void HttpHost::CloseRefused(int fd) {
    shutdown(fd, SHUT_WR);
    char sink[16384];
    size_t drained = 0;
    while (drained < kRefusedDrainBytes) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kRefusedDrainWaitMs) <= 0) break;
        const ssize_t n = recv(fd, sink, sizeof(sink), MSG_DONTWAIT);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
}

void ServeBytes(const httplib::Request& req, httplib::Response& res, uint64_t size, const char* contentType,
                ByteSource source) {
    uint64_t first = 0;
    uint64_t last = size ? size - 1 : 0;
    bool part = false;
    const std::string range = req.get_header_value("Range");
    if (range.rfind("bytes=", 0) == 0 && range.find(',') == std::string::npos) {
        const std::string spec = range.substr(6);
        const size_t dash = spec.find('-');
        const std::string from = dash == std::string::npos ? std::string() : spec.substr(0, dash);
        const std::string to = dash == std::string::npos ? std::string() : spec.substr(dash + 1);
        auto number = [](const std::string& text, uint64_t* value) {
            if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
            *value = std::strtoull(text.c_str(), nullptr, 10);
            return true;
        };
        uint64_t a = 0, b = 0;
        if (number(from, &a) && (to.empty() || (number(to, &b) && b >= a))) {
            if (a >= size) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            first = a;
            last = to.empty() ? size - 1 : std::min(b, size - 1);
            part = true;
        } else if (from.empty() && number(to, &b)) {
            if (b == 0 || size == 0) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                return;
            }
            first = size - std::min(b, size);
            last = size - 1;
            part = true;
        }
    }
    if (size == 0) {
        res.set_content("", contentType);  // httplib takes a provider of length 0 for "no length"
        return;
    }
    if (part) {
        res.status = 206;
        res.set_header("Content-Range",
                       "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size));
    }
    res.set_content_provider(static_cast<size_t>(last - first + 1), contentType,
                             [first, source = std::move(source)](size_t offset, size_t length, httplib::DataSink& sink) {
                                 return source(first + offset, length, sink);
                             });
}

void HttpHost::WidenBacklog() {
    // listen() again on a listening socket only resizes its queue.
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

}  // namespace services
