#include "outside/services/im_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include "outside/services/im_connection.h"
#include "outside/services/server.h"
#include "platform/net/posix_io.h"

namespace services {

namespace {

// Descriptors kept back for the other services and the state database when the signed-in cap
// is fitted to the process's limit.
constexpr rlim_t kReservedDescriptors = 128;

}  // namespace

class ImServer::TextBatch {
public:
    TextBatch() : previous_(current_) { current_ = this; }
    ~TextBatch() {
        // Closed first: what a lost frame's handler sends goes out directly.
        current_ = previous_;
        Flush();
    }
    TextBatch(const TextBatch&) = delete;
    TextBatch& operator=(const TextBatch&) = delete;

    static TextBatch* Current() { return current_; }

    void Add(const ConnectionPtr& to, std::string frame, std::function<void()> onLost) {
        auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.to == to; });
        if (it == entries_.end()) {
            // A connection's first frame becomes its bytes as it is; only later ones are copied.
            const size_t end = frame.size();
            it = entries_.insert(entries_.end(), Entry{to, std::move(frame), {}});
            it->frames.push_back(Frame{end, std::move(onLost)});
            return;
        }
        it->bytes += frame;
        it->frames.push_back(Frame{it->bytes.size(), std::move(onLost)});
    }

    // Writes each connection's frames at once; a frame that did not go out whole is reported
    // lost (its connection is shut, as a single frame's failed write does).
    void Flush() {
        std::vector<Entry> entries;
        entries.swap(entries_);
        for (Entry& e : entries) {
            size_t sent = 0;
            {
                std::lock_guard<std::mutex> lock(e.to->sendLock);
                while (sent < e.bytes.size()) {
                    const ssize_t n = ::send(e.to->fd.Get(), e.bytes.data() + sent, e.bytes.size() - sent, MSG_NOSIGNAL);
                    if (n < 0 && errno == EINTR) continue;
                    if (n <= 0) break;
                    sent += static_cast<size_t>(n);
                }
                if (sent < e.bytes.size()) shutdown(e.to->fd.Get(), SHUT_RDWR);
            }
            for (Frame& f : e.frames)
                if (f.end > sent && f.onLost) f.onLost();
        }
    }

private:
    struct Frame {
        size_t end;  // where the frame ends in the connection's bytes
        std::function<void()> onLost;
    };
    struct Entry {
        ConnectionPtr to;
        std::string bytes;
        std::vector<Frame> frames;
    };
    std::vector<Entry> entries_;
    TextBatch* previous_;
    static thread_local TextBatch* current_;
};

thread_local ImServer::TextBatch* ImServer::TextBatch::current_ = nullptr;

ImServer::ImServer(Server& server) : server_(server), store_(server) { guard_.SetPolicy(limits_.signIn); }
ImServer::~ImServer() { Stop(); }

bool ImServer::Start(int port) {
    if (listenFd_ >= 0) return true;
    if (!store_.Install()) return false;
    listenFd_ = platform::net::OpenLoopbackListener(port, 128, &port_);
    if (listenFd_ < 0) return false;
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    stopping_ = false;
    {
        // More signed-in users than descriptors would leave none for the next sign-in.
        std::lock_guard<std::mutex> lock(lock_);
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY) {
            const rlim_t room = files.rlim_cur > kReservedDescriptors + static_cast<rlim_t>(limits_.maxPending)
                                    ? files.rlim_cur - kReservedDescriptors - limits_.maxPending
                                    : 16;
            limits_.maxSignedIn = static_cast<int>(std::min<rlim_t>(limits_.maxSignedIn, room));
        }
    }
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void ImServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    platform::net::RaiseEvent(stopFd_);
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<ConnectionPtr> connections;
    {
        std::lock_guard<std::mutex> lock(lock_);
        connections.swap(connections_);
        online_.clear();
    }
    for (auto& c : connections) c->Shutdown();
    workers_.JoinAll();
    close(listenFd_);
    close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

void ImServer::Accept() {
    while (!stopping_) {
        const int fd = platform::net::AcceptNext(listenFd_, stopFd_);
        if (fd < 0) return;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // A peer that stops reading must not hold the threads that write to it for long.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        // Refused connections close when this goes, after the lock.
        auto connection = std::make_shared<Connection>(fd);
        connection->address = PeerAddress(fd);
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) return;
        const auto admit = [&] {
            return pending_.Admit(connection->address, limits_.maxPending, limits_.maxPendingPerAddress);
        };
        // Past a cap, a connection that has only waited makes room: on loopback every client has
        // one address, so refusing the newcomer would let a few idle sockets shut out everyone.
        if (!admit() && (!MakeRoomLocked(connection->address) || !admit())) {
            ++refusedConnections_;
            continue;
        }
        connection->counted = true;
        connections_.push_back(connection);
        // Out of threads: this connection is refused, the server goes on.
        if (!TrySpawnLocked(workers_, threadStartHook_, [this, connection] { Serve(connection); })) {
            connections_.pop_back();
            pending_.Release(connection->address);
            connection->counted = false;
            ++refusedConnections_;
        }
    }
}

void ImServer::Serve(const ConnectionPtr& connection) {
    improto::FrameDecoder decoder;
    std::vector<char> buffer(64 * 1024);
    const auto signInBy =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(Limits().signInTimeoutMs);
    bool open = true;
    while (open && !stopping_) {
        if (connection->userId == 0) {
            // Not signed in yet: only until the time-out, however the bytes trickle in.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  signInBy - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || !platform::net::WaitReadable(connection->fd.Get(), stopFd_, static_cast<int>(left)))
                break;
            // Bytes have come (a client sends its sign-in as it connects): from their read to the
            // end of their handling this is no connection that only waits, and no newcomer's
            // place is made from it. Marked before they are read, as MakeRoomLocked looks at it
            // again after the bytes waiting unread.
            connection->signingIn = true;
        }
        const ssize_t n = recv(connection->fd.Get(), buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Consecutive texts share one batch; anything else is handled after what they sent.
        std::optional<TextBatch> batch;
        const auto result = decoder.FeedAndHandle(
            buffer.data(), static_cast<size_t>(n), [&](const improto::Message& message) {
                if (message.Type() != improto::kText) batch.reset();
                else if (!batch) batch.emplace();
                return Handle(connection, message);
            });
        batch.reset();
        // Nothing more asked: waiting again, like one that never asked.
        if (connection->userId == 0) connection->signingIn = false;
        if (result == improto::FrameDecoder::Result::Error) {
            // The stream cannot be trusted past a bad frame: say why and end this connection only.
            ++refused_;
            SendError(connection, improto::kBadField, decoder.Error(), 0);
        }
        open = result == improto::FrameDecoder::Result::NeedMore;
    }
    connection->Shutdown();
    SignedOut(connection);
    std::lock_guard<std::mutex> lock(lock_);
    std::erase(connections_, connection);
    if (connection->counted) {
        if (connection->paused)
            paused_.Release(connection->address);
        else if (connection->pending)
            pending_.Release(connection->address);
        else
            --signedIn_;
        connection->counted = false;
    }
}

bool ImServer::MakeRoomLocked(uint32_t address) {
    // Its own address when that holds its cap, else the address that holds the most first.
    const bool ownCap = pending_.From(address) >= limits_.maxPendingPerAddress;
    const uint32_t busiest = ownCap ? address : pending_.Busiest();
    // connections_ is in the order of their accept: the first found has waited longest.
    const auto endIdle = [&](bool anyAddress) {
        for (const auto& c : connections_) {
            if (!c->counted || !c->pending || c->paused || c->signingIn || (!anyAddress && c->address != busiest))
                continue;
            // Bytes waiting unread are a sign-in its thread has not reached yet: a client sends it
            // as soon as it connects, and a crowd of newcomers must not end it before it is read.
            int unread = 0;
            if (ioctl(c->fd.Get(), FIONREAD, &unread) == 0 && unread > 0) continue;
            // Its thread marks it before it reads them: bytes read meanwhile are seen here.
            if (c->signingIn) continue;
            pending_.Release(c->address);
            c->counted = false;
            ++refusedConnections_;
            c->Shutdown();  // its thread ends on its own
            return true;
        }
        return false;
    };
    if (endIdle(false)) return true;
    // An attempt waiting in an account's line holds no place a newcomer needs: the address holding
    // the most places (the newcomer's own at its cap) gives up its attempt that its line would
    // check last, else the longest line its last; answered "try later" by its thread, which then
    // ends it. Before an idle connection of an address holding fewer: that may be a client
    // between its connect and its sign-in.
    const std::pair<bool, uint32_t> givers[] = {{true, busiest}, {false, 0}};
    for (const auto& [ofAddress, of] : givers) {
        if (!ofAddress && ownCap) break;
        for (uint64_t key; (key = guard_.GiveWay(ofAddress, of)) != 0;) {
            const auto it =
                std::find_if(connections_.begin(), connections_.end(),
                             [&](const ConnectionPtr& c) { return reinterpret_cast<uintptr_t>(c.get()) == key; });
            if (it == connections_.end()) continue;  // its connection has just gone
            const ConnectionPtr& c = *it;
            if (!c->counted || !c->pending || c->paused) continue;
            pending_.Release(c->address);
            c->counted = false;
            ++refusedConnections_;
            return true;
        }
    }
    return !ownCap && endIdle(true);
}

void ImServer::PauseBegins(const ConnectionPtr& c) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!c->counted || !c->pending || c->paused) return;
    if (!paused_.Admit(c->address, limits_.maxPending, limits_.maxPendingPerAddress)) return;
    pending_.Release(c->address);
    c->paused = true;
}

bool ImServer::PauseEnds(const ConnectionPtr& c) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!c->counted) return false;
    if (!c->paused) return true;
    paused_.Release(c->address);
    c->paused = false;
    if (pending_.Admit(c->address, limits_.maxPending, limits_.maxPendingPerAddress)) return true;
    c->counted = false;
    return false;
}

bool ImServer::Counted(const ConnectionPtr& c) const {
    std::lock_guard<std::mutex> lock(lock_);
    return c->counted;
}

bool ImServer::AdmitSignedIn(const ConnectionPtr& c, int userId) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!c->counted || !c->pending) return c->counted;
    // Taking over an account's place adds no one.
    if (signedIn_ >= limits_.maxSignedIn && !online_.count(userId)) return false;
    pending_.Release(c->address);
    c->pending = false;
    ++signedIn_;
    return true;
}

void ImServer::SetLimits(const ImLimits& limits) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        limits_ = limits;
    }
    guard_.SetPolicy(limits.signIn);
}

ImLimits ImServer::Limits() const {
    std::lock_guard<std::mutex> lock(lock_);
    return limits_;
}

void ImServer::SetThreadStartHook(ThreadStartHook hook) {
    std::lock_guard<std::mutex> lock(lock_);
    threadStartHook_ = std::move(hook);
}

int ImServer::PendingCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return pending_.Total();
}

bool ImServer::Send(const ConnectionPtr& connection, const improto::Message& message, std::function<void()>&& onLost) {
    std::string frame;
    if (!improto::EncodeFrame(message, &frame)) return false;
    if (TextBatch* batch = TextBatch::Current()) {
        batch->Add(connection, std::move(frame), std::move(onLost));
        return true;
    }
    return connection->Write(frame);
}

bool ImServer::NotifyAudit(int userId, int productId, bool passed) {
    improto::Message m(improto::kAudit);
    m.AddInt("product", productId);
    m.AddInt("passed", passed ? 1 : 0);
    return SendToUser(userId, m);
}

bool ImServer::SendToUser(int userId, const improto::Message& message, std::function<void()>&& onLost) {
    ConnectionPtr c = Online(userId);
    return c && Send(c, message, std::move(onLost));
}

ImServer::ConnectionPtr ImServer::Online(int userId) const {
    std::lock_guard<std::mutex> lock(lock_);
    auto it = online_.find(userId);
    return it == online_.end() ? nullptr : it->second;
}

void ImServer::SignedOut(const ConnectionPtr& connection) {
    const int userId = connection->userId;
    if (userId == 0) return;
    {
        std::lock_guard<std::mutex> lock(lock_);
        sessions_.erase(connection->sessionId);
        auto it = online_.find(userId);
        // A newer sign-in of the same account has taken the place already.
        if (it == online_.end() || it->second != connection) return;
        online_.erase(it);
    }
    if (!stopping_) AnnouncePresence(userId, false);
}

bool ImServer::IsOnline(int userId) const { return Online(userId) != nullptr; }

int ImServer::UserOfSession(const std::string& sessionId) const {
    if (sessionId.empty()) return 0;
    std::lock_guard<std::mutex> lock(lock_);
    auto it = sessions_.find(sessionId);
    return it == sessions_.end() ? 0 : it->second;
}

int ImServer::OnlineCount() const {
    std::lock_guard<std::mutex> lock(lock_);
    return static_cast<int>(online_.size());
}

bool ImServer::DropConnection(int userId) {
    ConnectionPtr c = Online(userId);
    if (!c) return false;
    c->Shutdown();
    return true;
}

int ImServer::AddAccount(const std::string& account, const std::string& password, improto::UserRecord profile) {
    if (profile.name.empty()) profile.name = account;
    return store_.AddUser(profile, account, password);
}

bool ImConnection::Write(const std::string& frame) {
    std::lock_guard<std::mutex> lock(sendLock);
    return WriteLocked(frame);
}

bool ImConnection::WriteLocked(const std::string& frame) {
    if (platform::net::SendAll(fd.Get(), frame.data(), frame.size())) return true;
    // A stuck or gone peer: end it rather than leave half a frame in its stream.
    shutdown(fd.Get(), SHUT_RDWR);
    return false;
}

void ImConnection::Shutdown() { shutdown(fd.Get(), SHUT_RDWR); }

}  // namespace services
