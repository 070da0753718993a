#include "outside/services/im_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "outside/services/im_connection.h"
#include "outside/services/server.h"

namespace services {

ImServer::ImServer(Server& server) : server_(server), store_(server) {}
ImServer::~ImServer() { Stop(); }

bool ImServer::Start(int port) {
    if (listenFd_ >= 0) return true;
    if (!store_.Install()) return false;
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) return false;
    int on = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    socklen_t length = sizeof(address);
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listenFd_, 128) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    port_ = ntohs(address.sin_port);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    stopping_ = false;
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void ImServer::Stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    uint64_t one = 1;
    (void)!write(stopFd_, &one, sizeof(one));
    if (acceptThread_.joinable()) acceptThread_.join();
    std::vector<ConnectionPtr> connections;
    {
        std::lock_guard<std::mutex> lock(lock_);
        connections.swap(connections_);
        online_.clear();
    }
    for (auto& c : connections) c->Shutdown();
    for (auto& c : connections)
        if (c->thread.joinable()) c->thread.join();
    close(listenFd_);
    close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

void ImServer::Accept() {
    while (!stopping_) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        // A peer that stops reading must not hold the threads that write to it for long.
        timeval timeout{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        ReapFinished();
        auto connection = std::make_shared<Connection>(fd);
        std::lock_guard<std::mutex> lock(lock_);
        if (stopping_) return;  // the connection's destructor closes the socket
        connections_.push_back(connection);
        connection->thread = std::thread([this, connection] { Serve(connection); });
    }
}

void ImServer::ReapFinished() {
    std::vector<ConnectionPtr> finished;
    {
        std::lock_guard<std::mutex> lock(lock_);
        for (auto it = connections_.begin(); it != connections_.end();) {
            if ((*it)->done) {
                finished.push_back(*it);
                it = connections_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& c : finished)
        if (c->thread.joinable()) c->thread.join();
}

void ImServer::Serve(const ConnectionPtr& connection) {
    improto::FrameDecoder decoder;
    std::vector<char> buffer(64 * 1024);
    bool open = true;
    while (open && !stopping_) {
        const ssize_t n = recv(connection->fd.Get(), buffer.data(), buffer.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        decoder.Feed(buffer.data(), static_cast<size_t>(n));
        improto::Message message;
        for (;;) {
            const auto result = decoder.Next(&message);
            if (result == improto::FrameDecoder::Result::NeedMore) break;
            if (result == improto::FrameDecoder::Result::Error) {
                // The stream cannot be trusted past a bad frame: say why and end this
                // connection only.
                ++refused_;
                SendError(connection, improto::kBadField, decoder.Error(), 0);
                open = false;
                break;
            }
            if (!Handle(connection, message)) {
                open = false;
                break;
            }
        }
    }
    connection->Shutdown();
    SignedOut(connection);
    connection->done = true;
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
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = send(fd.Get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A stuck or gone peer: end it rather than leave half a frame in its stream.
            shutdown(fd.Get(), SHUT_RDWR);
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

void ImConnection::Shutdown() { shutdown(fd.Get(), SHUT_RDWR); }

}  // namespace services
