#include "outside/services/im_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "outside/services/im_connection.h"
#include "outside/services/server.h"
#include "platform/net/posix_io.h"

namespace services {

ImServer::ImServer(Server& server) : server_(server), store_(server) {}
ImServer::~ImServer() { Stop(); }

bool ImServer::Start(int port) {
    if (listenFd_ >= 0) return true;
    if (!store_.Install()) return false;
    listenFd_ = platform::net::OpenLoopbackListener(port, 128, &port_);
    if (listenFd_ < 0) return false;
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    stopping_ = false;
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
        auto connection = std::make_shared<Connection>(fd);
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) return;  // the connection's destructor closes the socket
        connections_.push_back(connection);
        workers_.SpawnLocked([this, connection] { Serve(connection); });
    }
}

void ImServer::Serve(const ConnectionPtr& connection) {
    improto::FrameDecoder decoder;
    std::vector<char> buffer(64 * 1024);
    bool open = true;
    while (open && !stopping_) {
        const ssize_t n = recv(connection->fd.Get(), buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        const auto result =
            decoder.FeedAndHandle(buffer.data(), static_cast<size_t>(n),
                                  [&](const improto::Message& message) { return Handle(connection, message); });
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
}

bool ImServer::Send(const ConnectionPtr& connection, const improto::Message& message) {
    std::string frame;
    if (!improto::EncodeFrame(message, &frame)) return false;
    return connection->Write(frame);
}

bool ImServer::SendToUser(int userId, const improto::Message& message) {
    ConnectionPtr c = Online(userId);
    return c && Send(c, message);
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
        auto it = online_.find(userId);
        // A newer sign-in of the same account has taken the place already.
        if (it == online_.end() || it->second != connection) return;
        online_.erase(it);
    }
    if (!stopping_) AnnouncePresence(userId, false);
}

bool ImServer::IsOnline(int userId) const { return Online(userId) != nullptr; }

int ImServer::SessionUser(const std::string& sessionId) const {
    if (sessionId.empty()) return 0;
    std::lock_guard<std::mutex> lock(lock_);
    for (const auto& [userId, connection] : online_) {
        if (connection->sessionId == sessionId) return userId;
    }
    return 0;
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
