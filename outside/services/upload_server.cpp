#include "outside/services/upload_server.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <functional>

#include "outside/services/server.h"
#include "platform/net/posix_io.h"

namespace services {
namespace {

constexpr long long kMaxUpload = 512LL << 20;
constexpr size_t kMaxHeader = 300;
constexpr size_t kMaxExtension = 16;
// The header has no terminator: bytes that follow within this pause still belong to it.
constexpr int kHeaderSettleMs = 10;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// "ext;size" with a plain extension and a positive size in range.
bool ParseHeader(const std::string& header, std::string* extension, long long* size) {
    size_t semi = header.find(';');
    if (semi == std::string::npos || semi > kMaxExtension) return false;
    *extension = header.substr(0, semi);
    for (char c : *extension)
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    std::string digits = header.substr(semi + 1);
    if (digits.empty() || digits.size() > 12) return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    *size = std::stoll(digits);
    return *size > 0 && *size <= kMaxUpload;
}

std::string ContentType(const std::string& extension) {
    std::string e;
    for (char c : extension) e += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (e == "jpg" || e == "jpeg") return "image/jpeg";
    if (e == "png") return "image/png";
    if (e == "gif") return "image/gif";
    if (e == "bmp") return "image/bmp";
    if (e == "txt") return "text/plain";
    return "application/octet-stream";
}

}  // namespace

UploadServer::UploadServer(Server& server) : server_(server) {}

UploadServer::~UploadServer() { Stop(); }

bool UploadServer::Start(int port) {
    if (listenFd_ >= 0) return true;
    {
        std::lock_guard<std::mutex> g(server_.StateMutex());
        if (sqlite3_exec(server_.State(),
                         "CREATE TABLE IF NOT EXISTS uploads(id INTEGER PRIMARY KEY AUTOINCREMENT, "
                         "extension TEXT NOT NULL, size INTEGER NOT NULL, data BLOB NOT NULL)",
                         nullptr, nullptr, nullptr) != SQLITE_OK)
            return false;
    }
    server_.Http().Get(R"(/upload/(\d+)(?:\.[A-Za-z0-9]*)?)", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
        std::string extension, data;
        int id = 0;
        try {
            id = std::stoi(std::string(req.matches[1]));
        } catch (...) {
        }
        if (!StoredFile(id, &extension, &data)) {
            res.status = 404;
            return;
        }
        res.set_content(data, ContentType(extension));
    });

    listenFd_ = platform::net::OpenLoopbackListener(port, 64, &port_);
    if (listenFd_ < 0) return false;
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = false;
    }
    acceptThread_ = std::thread([this] { Accept(); });
    return true;
}

void UploadServer::Stop() {
    if (listenFd_ < 0) return;
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
    }
    released_.notify_all();
    platform::net::RaiseEvent(stopFd_);
    if (acceptThread_.joinable()) acceptThread_.join();
    connections_.JoinAll();
    close(listenFd_);
    close(stopFd_);
    listenFd_ = stopFd_ = -1;
}

void UploadServer::SetBehaviour(const UploadBehaviour& behaviour) {
    std::lock_guard<std::mutex> g(lock_);
    behaviour_ = behaviour;
    holdReleased_ = false;
}

UploadBehaviour UploadServer::Behaviour() const {
    std::lock_guard<std::mutex> g(lock_);
    return behaviour_;
}

void UploadServer::ReleaseHold() {
    {
        std::lock_guard<std::mutex> g(lock_);
        holdReleased_ = true;
    }
    released_.notify_all();
}

std::vector<ReceivedUpload> UploadServer::Received() const {
    std::lock_guard<std::mutex> g(lock_);
    return received_;
}

std::string UploadServer::RemoteUrl(int id, const std::string& extension) const {
    return server_.BaseUrl() + "/upload/" + std::to_string(id) + (extension.empty() ? "" : "." + extension);
}

bool UploadServer::StoredFile(int id, std::string* extension, std::string* data) {
    std::lock_guard<std::mutex> g(server_.StateMutex());
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(server_.State(), "SELECT extension, data FROM uploads WHERE id = ?", -1, &statement,
                           nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int(statement, 1, id);
    bool found = sqlite3_step(statement) == SQLITE_ROW;
    if (found) {
        extension->assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        const void* blob = sqlite3_column_blob(statement, 1);
        data->assign(static_cast<const char*>(blob), blob ? sqlite3_column_bytes(statement, 1) : 0);
    }
    sqlite3_finalize(statement);
    return found;
}

int UploadServer::Store(const std::string& extension, const std::string& data) {
    std::lock_guard<std::mutex> g(server_.StateMutex());
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(server_.State(), "INSERT INTO uploads(extension, size, data) VALUES(?, ?, ?)", -1,
                           &statement, nullptr) != SQLITE_OK)
        return 0;
    sqlite3_bind_text(statement, 1, extension.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, static_cast<sqlite3_int64>(data.size()));
    sqlite3_bind_blob64(statement, 3, data.data(), data.size(), SQLITE_STATIC);
    int id = sqlite3_step(statement) == SQLITE_DONE ? static_cast<int>(sqlite3_last_insert_rowid(server_.State())) : 0;
    sqlite3_finalize(statement);
    return id;
}

void UploadServer::Update(size_t index, const std::function<void(ReceivedUpload&)>& change) {
    std::lock_guard<std::mutex> g(lock_);
    if (index < received_.size()) change(received_[index]);
}

bool UploadServer::Wait(int fd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
        int n = poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        return n >= 0 && !fds[1].revents;
    }
}

bool UploadServer::Pause(int ms) {
    if (ms <= 0) return true;
    pollfd stop{stopFd_, POLLIN, 0};
    return poll(&stop, 1, ms) == 0;
}

bool UploadServer::SendReply(int fd, const std::string& reply, const UploadBehaviour& behaviour) {
    if (!Pause(behaviour.replyDelayMs)) return false;
    const size_t piece = behaviour.pieceBytes ? behaviour.pieceBytes : reply.size();
    for (size_t at = 0; at < reply.size(); at += piece) {
        if (at && !Pause(behaviour.pieceDelayMs)) return false;
        size_t length = std::min(piece, reply.size() - at);
        if (send(fd, reply.data() + at, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return false;
    }
    return true;
}

void UploadServer::Accept() {
    for (;;) {
        const int fd = platform::net::AcceptNext(listenFd_, stopFd_);
        if (fd < 0) return;
        size_t index;
        {
            std::lock_guard<std::mutex> g(lock_);
            index = received_.size();
            received_.emplace_back();
            connections_.SpawnLocked([this, fd, index] {
                Serve(fd, index);
                close(fd);
            });
        }
    }
}

void UploadServer::Serve(int fd, size_t index) {
    const UploadBehaviour behaviour = Behaviour();
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    char buffer[65536];
    auto peerClosed = [&] { Update(index, [](ReceivedUpload& r) { r.closedByPeer = true; }); };

    // The header: everything before the first answer, once it has its size.
    std::string header;
    for (;;) {
        size_t semi = header.find(';');
        bool complete = semi != std::string::npos && semi + 1 < header.size();
        if (!Wait(fd, complete ? kHeaderSettleMs : -1)) return;
        pollfd probe{fd, POLLIN, 0};
        if (complete && poll(&probe, 1, 0) == 0) break;
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return peerClosed();
        header.append(buffer, static_cast<size_t>(n));
        if (header.size() > kMaxHeader) break;
    }
    Update(index, [&](ReceivedUpload& r) { r.header = header; });
    std::string extension;
    long long size = 0;
    if (!ParseHeader(header, &extension, &size)) {
        SendReply(fd, "3;0;bad header", behaviour);
        return;
    }
    if (!behaviour.readyReply.empty() && !SendReply(fd, behaviour.readyReply, behaviour)) return;
    const bool ready = behaviour.readyReply.rfind("1;", 0) == 0;

    std::string data;
    bool held = false;
    for (;;) {
        const long long got = static_cast<long long>(data.size());
        if (ready && got >= size) break;
        if (behaviour.closeAfterBytes >= 0 && got >= behaviour.closeAfterBytes) return;
        if (!held && behaviour.holdAfterBytes >= 0 && got >= behaviour.holdAfterBytes) {
            std::unique_lock<std::mutex> g(lock_);
            released_.wait(g, [this] { return holdReleased_ || stopping_; });
            if (stopping_) return;
            held = true;
        }
        long long want = static_cast<long long>(sizeof(buffer));
        if (ready) want = std::min(want, size - got);
        if (behaviour.closeAfterBytes > got) want = std::min(want, behaviour.closeAfterBytes - got);
        if (!held && behaviour.holdAfterBytes > got) want = std::min(want, behaviour.holdAfterBytes - got);
        if (!Wait(fd, -1)) return;
        ssize_t n = recv(fd, buffer, static_cast<size_t>(want), 0);
        if (n <= 0) return peerClosed();
        if (!ready) continue;  // not asked for; the client is not following the protocol
        data.append(buffer, static_cast<size_t>(n));
        Update(index, [&](ReceivedUpload& r) { r.bytes = data.size(); });
    }

    const int id = Store(extension, data);
    Update(index, [&](ReceivedUpload& r) { r.id = id; });
    if (!behaviour.finalReply.empty()) {
        std::string reply = behaviour.finalReply;
        ReplaceAll(reply, "{id}", std::to_string(id));
        ReplaceAll(reply, "{url}", RemoteUrl(id, extension));
        if (!SendReply(fd, reply, behaviour)) return;
        Update(index, [](ReceivedUpload& r) { r.answered = true; });
        if (behaviour.closeAfterFinal) return;
    } else {
        return;  // closes without the final answer
    }
    // The client closes when it has the answer.
    while (Wait(fd, -1)) {
        ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0) return peerClosed();
    }
}

}  // namespace services
