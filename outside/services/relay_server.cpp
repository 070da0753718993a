/*
 * Pairs two TCP connections that name the same key in opposite roles and copies bytes between
 * them. An accept thread admits each connection under the limits and gives it a thread that reads
 * the hello line; the first end of a pair then sleeps on a condition variable, and the thread of
 * the second takes over both descriptors and forwards until the pair ends. The table of open ends,
 * the waiting ends and the counters share one mutex, which is released before anything is sent to
 * a peer. Stopping raises a flag and an event, shuts every open socket and joins the threads
 * before the shared descriptors are closed.
 */
#include "outside/services/relay_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/net/posix_io.h"

namespace services {
namespace {

constexpr size_t kMaxHello = 120;
constexpr int kHelloTimeoutMs = 10000;
constexpr int kDrainTimeoutMs = 5000;

void SendText(int fd, const char* text) { platform::net::SendAll(fd, text, std::strlen(text)); }

// The key becomes part of the waiting table's index, so an empty one, one over 100 characters, or
// one holding a space or a carriage return is turned down.
bool IsKey(const std::string& key) {
    if (key.empty() || key.size() > 100) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ':' || c == '_' ||
              c == '-'))
            return false;
    return true;
}

}  // namespace

RelayServer::RelayServer(Server&) {}
RelayServer::~RelayServer() { Stop(); }

// A second call while listening returns true and changes nothing. The stop flag is cleared before
// the accept thread exists, so a relay that was stopped can be started again.
bool RelayServer::Start(int port) {
    if (listenFd_ >= 0) return true;
    listenFd_ = platform::net::OpenLoopbackListener(port, 64, &port_);
    if (listenFd_ < 0) return false;
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = false;
    }
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void RelayServer::Stop() {
    // The listener descriptor doubles as the running mark, so the destructor may call this again
    // after an explicit stop.
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
        // Only shut, not closed: the thread serving a descriptor still uses it and closes it
        // itself.
        for (const auto& [fd, end] : open_) ::shutdown(fd, SHUT_RDWR);
    }
    changed_.notify_all();
    platform::net::RaiseEvent(stopFd_);
    if (acceptThread_.joinable()) acceptThread_.join();
    // The connection threads poll the stop event, so both descriptors stay open until every thread
    // has been joined.
    connections_.JoinAll();
    ::close(listenFd_);
    ::close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

void RelayServer::SetPairTimeoutMs(int ms) {
    std::lock_guard<std::mutex> g(lock_);
    pairTimeoutMs_ = ms;
}

void RelayServer::SetIdleTimeoutMs(int ms) {
    std::lock_guard<std::mutex> g(lock_);
    idleTimeoutMs_ = ms;
}

int RelayServer::WaitingEnds() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (const auto& [key, w] : waiting_) n += !w->taken;
    return n;
}

int RelayServer::PairsJoined() const {
    std::lock_guard<std::mutex> g(lock_);
    return pairsJoined_;
}

long long RelayServer::BytesForwarded() const {
    std::lock_guard<std::mutex> g(lock_);
    return bytesForwarded_;
}

void RelayServer::DropAll() {
    std::lock_guard<std::mutex> g(lock_);
    for (const auto& [fd, end] : open_) ::shutdown(fd, SHUT_RDWR);
}

void RelayServer::SetLimits(const RelayLimits& limits) {
    std::lock_guard<std::mutex> g(lock_);
    limits_ = limits;
}

void RelayServer::SetThreadStartHook(ThreadStartHook hook) {
    std::lock_guard<std::mutex> g(lock_);
    threadStartHook_ = std::move(hook);
}

int RelayServer::RefusedConnections() const {
    std::lock_guard<std::mutex> g(lock_);
    return refusedConnections_;
}

// Gives the end's place back to whichever count holds it. Callers do this before closing the
// descriptor: once closed, its number can be handed to a new connection, whose entry would then be
// the one erased.
void RelayServer::Untrack(int fd) {
    std::lock_guard<std::mutex> g(lock_);
    auto it = open_.find(fd);
    if (it == open_.end()) return;
    if (it->second.joined)
        --joined_;
    else
        pending_.Release(it->second.address);
    open_.erase(it);
}

// The caller holds the lock. The cap counts ends, not pairs: with a cap of 1024, 1022 joined ends
// admit one more pair and 1023 do not. A refusal changes nothing, so the partner stays pending.
bool RelayServer::JoinLocked(int a, int b) {
    auto endA = open_.find(a), endB = open_.find(b);
    if (endA == open_.end() || endB == open_.end() || joined_ + 2 > limits_.maxJoined) return false;
    for (auto end : {endA, endB}) {
        pending_.Release(end->second.address);
        end->second.joined = true;
    }
    joined_ += 2;
    return true;
}

void RelayServer::Accept() {
    for (;;) {
        const int fd = platform::net::AcceptNext(listenFd_, stopFd_);
        if (fd < 0) return;
        const uint32_t address = PeerAddress(fd);
        std::unique_lock<std::mutex> g(lock_);
        // Checked under the lock that Stop takes to set the flag: either Stop finds this
        // connection in the table and shuts it, or the flag is seen here.
        if (stopping_) {
            ::close(fd);
            return;
        }
        if (pending_.Admit(address, limits_.maxPending, limits_.maxPendingPerAddress)) {
            open_[fd] = Open{address, false};
            if (TrySpawnLocked(connections_, threadStartHook_, [this, fd] { Serve(fd); })) continue;
            // Out of threads: this end is refused, the relay goes on.
            open_.erase(fd);
            pending_.Release(address);
        }
        ++refusedConnections_;
        // Unlocked first, so that a slow peer cannot hold up the other connections.
        g.unlock();
        SendText(fd, "ERR full\n");
        ::close(fd);
    }
}

bool RelayServer::ReadHello(int fd, std::string* role, std::string* key) {
    std::string line;
    // One deadline for the whole line; a peer that trickles single bytes does not extend it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kHelloTimeoutMs);
    // An overlong line leaves the loop at 121 characters without a newline. The key would then be
    // 112 long, which IsKey refuses.
    while (line.size() <= kMaxHello) {
        int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
        if (left <= 0) return false;
        if (!platform::net::WaitReadable(fd, stopFd_, left)) return false;
        char c = 0;
        // Byte by byte: what follows the line belongs to the partner.
        if (::recv(fd, &c, 1, 0) != 1) return false;
        if (c == '\n') break;
        line += c;
    }
    // In "RELAY1 S k1" the role is at index 7, the space at 8, and the key starts at 9. A line of
    // exactly 9 characters passes here with an empty key, which IsKey refuses.
    if (line.size() < 9 || line.compare(0, 7, "RELAY1 ") != 0 || (line[7] != 'S' && line[7] != 'R') || line[8] != ' ')
        return false;
    role->assign(1, line[7]);
    key->assign(line, 9, std::string::npos);
    return IsKey(*key);
}

void RelayServer::Serve(int fd) {
    std::string role, key;
    if (!ReadHello(fd, &role, &key)) {
        SendText(fd, "ERR hello\n");
        Untrack(fd);
        ::close(fd);
        return;
    }
    std::string mine = role + " " + key;
    // An end that sent "S k1" looks for "R k1" and, finding none, waits as "S k1".
    std::string theirs = (role == "S" ? "R " : "S ") + key;
    std::unique_lock<std::mutex> lock(lock_);
    auto partner = waiting_.find(theirs);
    if (partner != waiting_.end() && !partner->second->taken) {
        int other = partner->second->fd;
        if (!JoinLocked(fd, other)) {
            // As many pairs as the relay may carry: this end goes, the partner keeps waiting.
            ++refusedConnections_;
            lock.unlock();
            SendText(fd, "ERR full\n");
            Untrack(fd);
            ::close(fd);
            return;
        }
        // The waiting thread shares ownership of this entry, so it can still read the mark after
        // the erase.
        partner->second->taken = true;
        waiting_.erase(partner);
        ++pairsJoined_;
        changed_.notify_all();
        lock.unlock();
        SendText(fd, "OK\n");
        SendText(other, "OK\n");
        Forward(fd, other);
        return;
    }
    if (waiting_.count(mine) || stopping_) {
        lock.unlock();
        SendText(fd, "ERR busy\n");
        Untrack(fd);
        ::close(fd);
        return;
    }
    auto entry = std::make_shared<Waiting>();
    entry->fd = fd;
    waiting_[mine] = entry;
    // The partner's thread takes over this descriptor; this one only waits.
    bool taken = changed_.wait_for(lock, std::chrono::milliseconds(pairTimeoutMs_),
                                   [&] { return entry->taken || stopping_; }) &&
                 entry->taken;
    // Both descriptors now belong to the partner's thread; touching this one here could hit a
    // closed or reused number.
    if (taken) return;
    auto it = waiting_.find(mine);
    if (it != waiting_.end() && it->second == entry) waiting_.erase(it);
    lock.unlock();
    Untrack(fd);
    SendText(fd, "ERR timeout\n");
    ::close(fd);
}

void RelayServer::Forward(int a, int b) {
    int idleMs;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Read once, so a later change applies only to pairs joined after it.
        idleMs = idleTimeoutMs_;
    }
    // An end that stops reading must not hold the other's bytes (and this thread) past the idle
    // time-out: a write that cannot go on that long fails and ends the pair.
    timeval timeout{idleMs / 1000, (idleMs % 1000) * 1000};
    ::setsockopt(a, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(b, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    char buffer[64 * 1024];
    bool openA = true, openB = true;  // still readable
    auto closingSince = std::chrono::steady_clock::time_point{};
    while (openA || openB) {
        pollfd fds[3] = {{a, static_cast<short>(openA ? POLLIN : 0), 0},
                         {b, static_cast<short>(openB ? POLLIN : 0), 0},
                         {stopFd_, POLLIN, 0}};
        int wait = idleMs;
        // Once one end has finished, the other may stay silent for at most 5 seconds at a time;
        // bytes that arrive start the wait anew.
        if (closingSince != std::chrono::steady_clock::time_point{}) wait = std::min(wait, kDrainTimeoutMs);
        int n = ::poll(fds, 3, wait);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the idle time ran out.
        if (n <= 0 || (fds[2].revents & POLLIN)) break;
        for (int side = 0; side < 2; ++side) {
            if (!(fds[side].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            int from = side == 0 ? a : b;
            int to = side == 0 ? b : a;
            ssize_t got = ::recv(from, buffer, sizeof(buffer), 0);
            if (got > 0) {
                {
                    // Counted before they go, so that whoever has received them sees them counted.
                    std::lock_guard<std::mutex> g(lock_);
                    bytesForwarded_ += got;
                }
                if (platform::net::SendAll(to, buffer, static_cast<size_t>(got))) continue;
            }
            // One end left: the other hears the end after what it was sent, then both close.
            (side == 0 ? openA : openB) = false;
            ::shutdown(to, SHUT_WR);
            // A plain end of stream (zero) closes one direction only, so the other end can still
            // finish sending.
            if (got != 0) openA = openB = false;  // a reset or a failed write ends both at once
            closingSince = std::chrono::steady_clock::now();
        }
    }
    // Both leave the table while still open, so a concurrent Stop cannot shut a reused number.
    Untrack(a);
    Untrack(b);
    ::close(a);
    ::close(b);
}

}  // namespace services
