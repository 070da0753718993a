// The HTTP side of the services host. httplib parses and routes; connections, time limits and
// workers are the host's own. A connection waits for its whole request head in one watcher
// thread and holds no worker meanwhile, so peers that send slowly (or not at all) cannot take
// the workers from everyone else; a worker then serves that one request under the body's time
// and size limits and hands the connection back to the watcher for the next one.
#pragma once

// The HTTP library keeps its int descriptors apart from the socket handles of
// platform/net/winsock.h: when that header came first, the library still gets its own (-1)
// and the handles' value comes back after it, whatever the order of the includes.
#ifdef INVALID_SOCKET
#pragma push_macro("INVALID_SOCKET")
#undef INVALID_SOCKET
#include <httplib.h>
#undef INVALID_SOCKET
#pragma pop_macro("INVALID_SOCKET")
#else
#include <httplib.h>
#endif

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace services {

struct HttpLimits {
    int workers = 32;                // requests served at once; a connection waiting for a head takes none
    int maxConnections = 256;        // open connections; past it the one idle the longest makes room
    // A request body up to this size is read by the watcher before a worker is given the
    // request, so a peer that sends its body slowly holds no worker; a larger one (a path with a
    // limit of its own) is read that far, then the worker reads the rest.
    size_t watchedBodyBytes = 1u << 20;
    int headTimeoutMs = 10000;       // a whole request head, counted from the accept or the previous reply
    int bodyTimeoutMs = 60000;       // a whole request body, counted from the end of its head
    int writeTimeoutMs = 10000;      // each write of a reply to a peer that does not read
    // Replies waiting for a slow reader to take more (the socket is full) hold no worker: their
    // thread stands aside and another takes its place, up to this many standing aside at once.
    // Handlers that wait (Aside) take half of them at most: the rest stay for replies.
    int slowReaders = 192;
    // A thread past `workers` (one started while others stood aside) that has had no request
    // for this long ends; up to `workers` stay, idle, for the next requests.
    int spareIdleMs = 30000;
    size_t maxHeadBytes = 16384;     // request line and headers; more is answered 431
    size_t maxBodyBytes = 1u << 20;  // for paths without a limit of their own (SetBodyLimit)
    int requestsPerConnection = 100;
};

class HttpHost : public httplib::Server {
public:
    HttpHost();
    ~HttpHost() override;
    HttpHost(const HttpHost&) = delete;
    HttpHost& operator=(const HttpHost&) = delete;

    // Before StartWorkers.
    void SetLimits(const HttpLimits& limits);
    // Requests whose path begins with `prefix` may carry up to `bytes` of body; the longest
    // prefix that matches counts. A larger declared body is answered 413 without being read.
    void SetBodyLimit(const std::string& prefix, size_t bytes);
    size_t BodyLimit(const std::string& path) const;

    // Routes with a body. httplib refuses a form-encoded body over 8 KB (a limit compiled into
    // the library); the host's routes take one up to the path's body limit instead, its fields
    // in req.params as before. Register through these (an HttpHost&), not httplib::Server's.
    using httplib::Server::Delete;
    using httplib::Server::Patch;
    using httplib::Server::Post;
    using httplib::Server::Put;
    HttpHost& Post(const std::string& pattern, Handler handler);
    HttpHost& Put(const std::string& pattern, Handler handler);
    HttpHost& Patch(const std::string& pattern, Handler handler);
    HttpHost& Delete(const std::string& pattern, Handler handler);

    // Starts the watcher before the listener runs; false when it cannot.
    bool StartWorkers();
    // The HTTP library listens with a backlog of 5: a burst of clients connecting at once would
    // each lose a second or more to a dropped handshake. Call after binding.
    void WidenBacklog();
    // After stop(): ends every connection and joins the threads.
    void Shutdown();
    // The socket of the request a handler runs for on this thread, -1 outside a handler.
    static int ServingSocket();
    // For its life, a handler about to wait (for an account's turn, a pause) stands its thread
    // aside as a reply to a slow reader does: another worker serves everyone else meanwhile.
    class Aside {
    public:
        explicit Aside(HttpHost& host) : host_(host), aside_(host.StandAside(false)) {}
        ~Aside() {
            if (aside_) host_.StoodAside(false);
        }
        Aside(const Aside&) = delete;
        Aside& operator=(const Aside&) = delete;
        // False past the handlers' share of HttpLimits::slowReaders (or while the host stops):
        // the thread is still a worker.
        bool Stood() const { return aside_; }

    private:
        HttpHost& host_;
        bool aside_;
    };
    // Test controls: connections closed to make room for newcomers, and requests whose body the
    // watcher read whole before a worker took them.
    int MadeRoom() const;
    int BodiesWatched() const;
    // Test control: the threads the host holds for requests, standing aside or not.
    int Threads() const;

private:
    struct Connection;
    struct Job;
    class Stream;
    using Clock = std::chrono::steady_clock;

    bool process_and_close_socket(int sock) override;

    void Watch();
    void Work();
    // Under lock_: what the watcher does with a connection whose socket has news.
    void Inspect(std::unique_ptr<Connection>& connection);
    // The head is whole: either hands the request to a worker or starts taking its body here.
    void HeadArrivedLocked(std::unique_ptr<Connection>& connection, size_t headLength);
    // Takes what has come of the body; false when the connection went.
    void TakeBodyLocked(std::unique_ptr<Connection>& connection);
    // Past the cap: closes the waiting connection idle the longest; false when none waits.
    bool MakeRoomLocked();
    size_t BodyLimitLocked(const std::string& path) const;
    void DispatchLocked(std::unique_ptr<Connection> connection, size_t headLength);
    void WatchLocked(std::unique_ptr<Connection> connection);
    // One request on a worker; true when the connection may carry another.
    bool Serve(Connection& connection, size_t headLength);
    // A worker's reply found its reader's socket full (`reply`), or its handler waits: the
    // thread stands aside for as long as that lasts, and another worker serves the jobs
    // meanwhile. False past the cap, or past the handlers' share of it.
    bool StandAside(bool reply);
    void StoodAside(bool reply);
    // Under lock_: starts a worker when the jobs waiting outnumber the idle ones.
    void SpawnForJobsLocked();
    // Under lock_: the calling worker's thread leaves workers_ for ended_; it returns next.
    void EndThisWorkerLocked();
    // Under lock_: joins the threads that ended.
    void JoinEndedLocked();
    void CloseRefused(int fd);

    HttpLimits limits_;
    std::map<std::string, size_t> bodyLimits_;  // by path prefix
    mutable std::mutex lock_;
    std::condition_variable jobsReady_;
    bool stopping_ = true;
    uint64_t nextId_ = 1;
    int epollFd_ = -1;
    int wakeFd_ = -1;  // eventfd: wakes the watcher
    int stopFd_ = -1;  // eventfd raised by Shutdown: ends every wait of the workers
    std::map<uint64_t, std::unique_ptr<Connection>> waiting_;
    std::map<uint64_t, int> busy_;  // connection id to descriptor, while a worker has it
    std::deque<Job> jobs_;
    int idleWorkers_ = 0;
    int asides_ = 0;        // workers standing aside (StandAside)
    int waitingAsides_ = 0;  // ... of them, for a handler's wait
    std::thread watcher_;
    std::vector<std::thread> workers_;
    std::vector<std::thread> ended_;  // spare threads that ended, for the watcher to join
    std::vector<char> peek_;  // the watcher's
    int madeRoom_ = 0;
    int bodiesWatched_ = 0;
};

// Answers a request for `size` bytes that `source` writes as they are sent (offsets count from
// the start of the whole body). One byte range ("bytes=a-b", "bytes=a-", "bytes=-n") gets 206
// and that part, its end clamped to the body's; a range that starts past the end gets 416;
// anything else the whole body.
using ByteSource = std::function<bool(uint64_t offset, size_t length, httplib::DataSink& sink)>;
void ServeBytes(const httplib::Request& req, httplib::Response& res, uint64_t size, const char* contentType,
                ByteSource source);

}  // namespace services
