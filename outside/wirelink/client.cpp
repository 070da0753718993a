#include "outside/wirelink/client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <filesystem>

#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"
#include "platform/net/posix_io.h"

namespace wirelink::detail {

namespace {

// A client that stops reading cannot make the library hold its frames without end.
constexpr size_t kMaxQueuedBytes = 64u << 20;
// How long a sign-out waits for queued frames to leave and the server to close.
constexpr int kLogoutGraceMs = 3000;
// Held events beyond this many are dropped (nobody has listened for a long time).
constexpr size_t kMaxBacklog = 10000;

thread_local Client* tlsCurrent = nullptr;  // set by ScopedCurrentClient
thread_local Client* tlsNetwork = nullptr;  // the client whose network thread this is

// Only loopback: the protocol is not encrypted, and the password travels in it.
bool LoopbackAddress(const std::string& host, in_addr* out) {
    const std::string name = host == "localhost" ? std::string("127.0.0.1") : host;
    if (inet_pton(AF_INET, name.c_str(), out) != 1) return false;
    return (ntohl(out->s_addr) >> 24) == 127;
}

// Sends what the non-blocking socket takes now of `size` bytes (retrying interrupted calls);
// returns how many went, and in `error` the errno of a failed send (0 when the socket is only
// full).
size_t SendWhatFits(int fd, const char* data, size_t size, int& error) {
    size_t at = 0;
    error = 0;
    while (at < size) {
        const ssize_t n = ::send(fd, data + at, size - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) error = errno ? errno : EIO;
            break;
        }
    }
    return at;
}

}  // namespace

Client::Client() = default;

Client::~Client() {
    Logout();
    std::lock_guard<std::mutex> life(lifeLock_);
    JoinThread();
}

void Client::SetDataRoot(const std::string& folder) {
    std::lock_guard<std::mutex> lock(lock_);
    dataRoot_ = folder;
}

int Client::Login(const std::string& host, int port, const std::string& account, const std::string& password,
                  int timeoutMs) {
    if (account.empty() || password.empty() || port <= 0 || port > 65535) return TNW_LOGIN_BAD_ARGUMENT;
    if (tlsNetwork == this) return TNW_LOGIN_FAILED;  // from its own callback: cannot wait for itself
    in_addr address{};
    if (!LoopbackAddress(host, &address)) return TNW_LOGIN_NO_SERVER;

    std::lock_guard<std::mutex> life(lifeLock_);
    Logout();
    JoinThread();

    const int fd = platform::net::ConnectLoopback(port, 0, 0, ntohl(address.s_addr));
    if (fd < 0) return TNW_LOGIN_NO_SERVER;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        close(fd);
        return TNW_LOGIN_FAILED;
    }
    {
        std::lock_guard<std::mutex> send(sendLock_);
        socket_ = fd;
        wakeFd_ = wake;
        outbox_.clear();
        outboxSent_ = 0;
    }
    {
        std::lock_guard<std::mutex> lock(lock_);
        loginWaiting_ = true;
        loginResult_ = TNW_LOGIN_FAILED;
        signedIn_ = false;
        running_ = true;
        loggingOut_ = false;
        signedInElsewhere_ = false;
        selfId_ = 0;
        session_.clear();
        self_ = improto::UserRecord();
        relayHost_.clear();
        relayPort_ = 0;
        store_.clear();
        userDir_.clear();
        users_.clear();
        friends_.clear();
        classes_.clear();
        pages_.clear();
        tasks_.clear();
    }
    {
        std::lock_guard<std::mutex> lock(callbackLock_);
        backlog_.clear();
    }
    thread_ = std::thread([this] { Run(); });

    improto::Message signIn(improto::kSignIn);
    signIn.Add("account", account).Add("password", password);
    if (!WriteFrame(signIn)) Finish(TNW_LOGIN_FAILED);

    std::unique_lock<std::mutex> lock(lock_);
    const bool answered =
        loginDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !loginWaiting_; });
    const int result = answered ? loginResult_ : TNW_LOGIN_FAILED;
    loginWaiting_ = false;
    lock.unlock();
    if (result != TNW_LOGIN_OK) {
        Logout();
        JoinThread();
    }
    return result;
}

void Client::Logout() {
    bool graceful;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!running_ || loggingOut_) return;
        loggingOut_ = true;
        graceful = signedIn_;
        logoutDeadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLogoutGraceMs);
    }
    // Signed in: what is queued still goes out, then the sign-out; the server closes after it.
    if (graceful && WriteFrame(improto::Message(improto::kSignOut))) return;
    std::lock_guard<std::mutex> send(sendLock_);
    if (socket_ >= 0) shutdown(socket_, SHUT_RDWR);
    // The thread ends by itself; a later Login or the destructor joins it.
}

void Client::JoinThread() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    std::lock_guard<std::mutex> send(sendLock_);
    if (socket_ >= 0) close(socket_);
    if (wakeFd_ >= 0) close(wakeFd_);
    socket_ = wakeFd_ = -1;
    outbox_.clear();
    outboxSent_ = 0;
}

bool Client::SignedIn() const {
    std::lock_guard<std::mutex> lock(lock_);
    return signedIn_;
}

void Client::Finish(int result) {
    std::lock_guard<std::mutex> lock(lock_);
    if (!loginWaiting_) return;
    loginResult_ = result;
    loginWaiting_ = false;
    loginDone_.notify_all();
}

bool Client::WriteFrame(const improto::Message& message) {
    std::string frame;
    if (!improto::EncodeFrame(message, &frame)) return false;
    std::lock_guard<std::mutex> send(sendLock_);
    if (socket_ < 0 || outbox_.size() - outboxSent_ + frame.size() > kMaxQueuedBytes) return false;
    if (outbox_.size() == outboxSent_) {
        // Nothing waits ahead of it: the frame goes out from this thread at once, without a wake-up
        // of the network thread per frame; only what the socket does not take now waits for it.
        // The socket does not block, and the lock keeps frames whole and in order.
        // Full, or broken: the network thread sees which when it writes the rest.
        int error = 0;
        const size_t at = SendWhatFits(socket_, frame.data(), frame.size(), error);
        if (at == frame.size()) return true;
        outbox_.assign(frame, at, std::string::npos);
        outboxSent_ = 0;
    } else {
        outbox_.append(frame);
    }
    if (tlsNetwork != this) {
        uint64_t one = 1;
        (void)!write(wakeFd_, &one, sizeof(one));
    }
    return true;
}

bool Client::FlushOutbox(int fd) {
    std::lock_guard<std::mutex> send(sendLock_);
    int error = 0;
    outboxSent_ += SendWhatFits(fd, outbox_.data() + outboxSent_, outbox_.size() - outboxSent_, error);
    if (error) return false;
    if (outboxSent_ == outbox_.size()) {
        outbox_.clear();
        outboxSent_ = 0;
    } else if (outboxSent_ >= (1u << 20) && outboxSent_ * 2 >= outbox_.size()) {
        // A slow reader: what went out is let go before the outbox grows further.
        outbox_.erase(0, outboxSent_);
        outboxSent_ = 0;
    }
    return true;
}

bool Client::OutboxWaiting() {
    std::lock_guard<std::mutex> send(sendLock_);
    return outboxSent_ < outbox_.size();
}

bool Client::Send(const improto::Message& message) {
    if (!SignedIn()) return false;
    return WriteFrame(message);
}

bool Client::Post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (!running_) return false;
        if (tlsNetwork != this) {
            tasks_.push_back(std::move(task));
            std::lock_guard<std::mutex> send(sendLock_);
            uint64_t one = 1;
            if (wakeFd_ >= 0) (void)!write(wakeFd_, &one, sizeof(one));
            return true;
        }
    }
    task();
    return true;
}

void Client::RunTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

void Client::Run() {
    tlsNetwork = this;
    acks_.clear();
    int fd, wake;
    {
        std::lock_guard<std::mutex> send(sendLock_);
        fd = socket_;
        wake = wakeFd_;
    }
    improto::FrameDecoder decoder;
    std::vector<char> buffer(256 * 1024);
    // The two descriptors are registered once: a wait for the next frame does not set up and
    // tear down its watch of both on every frame, as a poll would.
    platform::UniqueFd events(epoll_create1(EPOLL_CLOEXEC));
    const auto watch = [&](int op, int which, uint32_t what) {
        epoll_event e{};
        e.events = what;
        e.data.fd = which;
        return epoll_ctl(events.Get(), op, which, &e) == 0;
    };
    bool open = events.Get() >= 0 && watch(EPOLL_CTL_ADD, fd, EPOLLIN) && watch(EPOLL_CTL_ADD, wake, EPOLLIN);
    bool watchingOut = false;
    while (open) {
        const bool waiting = OutboxWaiting();
        if (waiting != watchingOut) {
            if (!watch(EPOLL_CTL_MOD, fd, EPOLLIN | (waiting ? uint32_t{EPOLLOUT} : 0u))) break;
            watchingOut = waiting;
        }
        int timeout = -1;
        {
            std::lock_guard<std::mutex> lock(lock_);
            if (loggingOut_) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    logoutDeadline_ - std::chrono::steady_clock::now());
                if (left.count() <= 0) break;
                timeout = static_cast<int>(left.count()) + 1;
            }
        }
        epoll_event ready[2];
        const int count = epoll_wait(events.Get(), ready, 2, timeout);
        if (count < 0) {
            if (errno == EINTR) continue;
            break;
        }
        uint32_t socketEvents = 0, wakeEvents = 0;
        for (int i = 0; i < count; ++i) (ready[i].data.fd == fd ? socketEvents : wakeEvents) |= ready[i].events;
        if (wakeEvents & EPOLLIN) {
            uint64_t posted;
            (void)!read(wake, &posted, sizeof(posted));
            RunTasks();
        }
        if ((socketEvents & EPOLLOUT) && !FlushOutbox(fd)) break;
        if (socketEvents & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
            const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
                break;
            }
            const auto result = decoder.FeedAndHandle(buffer.data(), static_cast<size_t>(n),
                                                      [this](const improto::Message& message) {
                                                          Dispatch(message);
                                                          return true;
                                                      });
            FlushAcks();
            // A server we cannot follow: end the session.
            if (result == improto::FrameDecoder::Result::Error) open = false;
        }
    }
    bool wasSignedIn, out, elsewhere;
    {
        std::lock_guard<std::mutex> lock(lock_);
        wasSignedIn = signedIn_;
        out = loggingOut_;
        elsewhere = signedInElsewhere_;
        signedIn_ = false;
        running_ = false;
        tasks_.clear();
    }
    {
        std::lock_guard<std::mutex> send(sendLock_);
        shutdown(fd, SHUT_RDWR);
    }
    Finish(TNW_LOGIN_FAILED);
    if (wasSignedIn) {
        int reason = out         ? TNW_LOGOUT_SIGNED_OUT
                     : elsewhere ? TNW_LOGOUT_SIGNED_IN_ELSEWHERE
                                 : TNW_LOGOUT_CONNECTION_LOST;
        Raise(TNW_EVENT_LOGOUT, &reason);
    }
    tlsNetwork = nullptr;
}

// ---- Events ---------------------------------------------------------------------------------

void Client::SetCallback(TNW_CALLBACK cb, void* user) {
    std::shared_ptr<std::vector<Pending>> replay;
    {
        std::unique_lock<std::mutex> lock(callbackLock_);
        const size_t before = callbacks_.size();
        std::erase_if(callbacks_, [user](const auto& r) { return r.second == user; });
        callbackSnapshot_.reset();
        // Once this returns the old registration is never called again: a call in progress on
        // the library's thread is waited for (from that thread itself it is the caller).
        if (callbacks_.size() != before && tlsNetwork != this)
            callbackIdle_.wait(lock, [&] { return std::find(calling_.begin(), calling_.end(), user) == calling_.end(); });
        if (!cb) return;
        const bool fresh = callbacks_.size() == before;
        callbacks_.emplace_back(cb, user);
        callbackSnapshot_.reset();
        if (fresh && !backlog_.empty()) replay = std::make_shared<std::vector<Pending>>(backlog_);
    }
    if (!replay) return;
    // A listener that comes after the sign-in still gets what the sign-in brought, on the
    // library's thread as the others did.
    Post([this, cb, user, replay] {
        for (auto& p : *replay) CallRegistered(cb, user, p.type, &p.packet);
    });
}

void Client::CallRegistered(TNW_CALLBACK cb, void* user, int type, void* data) {
    {
        std::lock_guard<std::mutex> lock(callbackLock_);
        if (std::find(callbacks_.begin(), callbacks_.end(), std::make_pair(cb, user)) == callbacks_.end()) return;
        calling_.push_back(user);
    }
    cb(type, data, user);
    std::lock_guard<std::mutex> lock(callbackLock_);
    calling_.erase(std::find(calling_.begin(), calling_.end(), user));
    callbackIdle_.notify_all();
}

std::shared_ptr<const std::vector<std::pair<TNW_CALLBACK, void*>>> Client::CallbacksLocked() {
    if (!callbackSnapshot_) callbackSnapshot_ = std::make_shared<const std::vector<std::pair<TNW_CALLBACK, void*>>>(callbacks_);
    return callbackSnapshot_;
}

void Client::Raise(int type, void* data) {
    std::shared_ptr<const std::vector<std::pair<TNW_CALLBACK, void*>>> callbacks;
    {
        std::lock_guard<std::mutex> lock(callbackLock_);
        callbacks = CallbacksLocked();
    }
    RaiseTo(*callbacks, type, data);
}

void Client::RaiseTo(const std::vector<std::pair<TNW_CALLBACK, void*>>& callbacks, int type, void* data) {
    // A callback removed by an earlier one in this round is not called.
    for (const auto& [cb, user] : callbacks) CallRegistered(cb, user, type, data);
}

void Client::RaiseId(int type, int id) {
    int value = id;
    Raise(type, &value);
}

void Client::RaiseKept(int type, tpacket packet, bool fromSignIn) {
    std::shared_ptr<const std::vector<std::pair<TNW_CALLBACK, void*>>> callbacks;
    {
        std::lock_guard<std::mutex> lock(callbackLock_);
        const bool heard = !callbacks_.empty();
        if ((fromSignIn || !heard) && backlog_.size() < kMaxBacklog) backlog_.push_back(Pending{type, packet});
        if (heard) callbacks = CallbacksLocked();
    }
    if (callbacks) RaiseTo(*callbacks, type, &packet);
}

// ---- Peers ----------------------------------------------------------------------------------

bool Client::SendToPeer(int peerId, const std::string& channel, const std::string& payload) {
    if (peerId <= 0 || channel.empty() || channel.size() > improto::kMaxChannelBytes ||
        payload.size() > improto::kMaxPeerPayloadBytes)
        return false;
    improto::Message m(improto::kPeer);
    m.AddInt("to", peerId).Add("channel", channel).Add("payload", payload);
    return Send(m);
}

void Client::SetPeerHandler(const std::string& channel, PeerHandler handler) {
    std::lock_guard<std::mutex> lock(peerLock_);
    if (handler)
        peerHandlers_[channel] = std::make_shared<PeerHandler>(std::move(handler));
    else
        peerHandlers_.erase(channel);
}

void Client::SetPeerUnreachableHandler(const std::string& channel, PeerUnreachableHandler handler) {
    std::lock_guard<std::mutex> lock(peerLock_);
    if (handler)
        unreachableHandlers_[channel] = std::make_shared<PeerUnreachableHandler>(std::move(handler));
    else
        unreachableHandlers_.erase(channel);
}

void Client::OnError(const improto::Message& m) {
    // Only the server's "peer offline" answer to a peer frame is passed on; the others change
    // nothing here.
    if (m.Int("code") != improto::kPeerOffline || m.Int("ref") != improto::kPeer) return;
    const int peer = m.Int("to");
    if (peer <= 0) return;
    std::shared_ptr<PeerUnreachableHandler> handler;
    {
        std::lock_guard<std::mutex> lock(peerLock_);
        auto it = unreachableHandlers_.find(m.Text("channel"));
        if (it == unreachableHandlers_.end()) return;
        handler = it->second;
    }
    (*handler)(peer);
}

void Client::OnPeer(const improto::Message& m) {
    std::shared_ptr<PeerHandler> handler;
    {
        std::lock_guard<std::mutex> lock(peerLock_);
        auto it = peerHandlers_.find(m.Text("channel"));
        if (it == peerHandlers_.end()) return;
        handler = it->second;
    }
    (*handler)(m.Int("from"), m.Text("payload"));
}

std::string Client::RelayHost() const {
    std::lock_guard<std::mutex> lock(lock_);
    return relayHost_;
}

int Client::RelayPort() const {
    std::lock_guard<std::mutex> lock(lock_);
    return relayPort_;
}

std::string Client::UserDataDir() const {
    std::lock_guard<std::mutex> lock(lock_);
    return userDir_;
}

// ---- Current client -------------------------------------------------------------------------

Client& ProcessClient() {
    static Client client;
    return client;
}

Client& CurrentClient() {
    if (tlsCurrent) return *tlsCurrent;
    return tlsNetwork ? *tlsNetwork : ProcessClient();
}

ScopedCurrentClient::ScopedCurrentClient(Client& client) : previous_(tlsCurrent) { tlsCurrent = &client; }
ScopedCurrentClient::~ScopedCurrentClient() { tlsCurrent = previous_; }

}  // namespace wirelink::detail
