#include "programs/warden/heartbeat_server.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/base/clock.h"
#include "platform/net/socket.h"
#include "platform/net/udp_sender.h"

namespace warden {
namespace {

constexpr int kDatagramsPerRead = 256;
constexpr int kDatagramsBetweenClients = 16;

void Console(const char* format, int id) {
    std::printf(format, ConsoleTime().c_str(), id);
    std::fflush(stdout);
}

// The id text of a request: up to its NUL within the datagram, never past it. Decimal only; a
// text that is no number, or one outside int, reads as 0 (answered, nothing stored).
int ReadId(const char* text, size_t length) {
    const std::string copy(text, strnlen(text, length));
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(copy.c_str(), &end, 10);
    if (end == copy.c_str() || errno == ERANGE || value < INT_MIN || value > INT_MAX) return 0;
    return static_cast<int>(value);
}

bool FromLoopback(const sockaddr_in& from) {
    return from.sin_family == AF_INET && (ntohl(from.sin_addr.s_addr) >> 24) == 127;
}

uint64_t SenderKey(const sockaddr_in& from) {
    return static_cast<uint64_t>(from.sin_addr.s_addr) << 16 | ntohs(from.sin_port);
}

}  // namespace

std::string ConsoleTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof(text), "[%H:%M:%S]", &local);
    return text;
}

THeartbeatServer::THeartbeatServer(int port, int mgrMsgBox) : mgrMsgBox_(mgrMsgBox) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return;
    // No SO_REUSEADDR: on UDP it lets a second user's watchdog bind the same port, after which
    // the kernel hands this user's heartbeats to whichever socket bound last.
    if (!TNWAsyncSelect(static_cast<UINT>(s), FD_READ | FD_CLOSE)) {
        closesocket(s);
        return;
    }
    // Loopback only: the clients run on this machine, and nobody elsewhere may keep a hung
    // client alive or have one ended.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<u_short>(port));
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(local);
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        std::fprintf(stderr,
                     "LMRMgr: UDP 127.0.0.1:%d is taken (another user's watchdog?); clients are not watched\n", port);
        TNWAsyncSelect(static_cast<UINT>(s), 0);
        closesocket(s);
        return;
    }
    socket_ = s;
    port_ = ntohs(local.sin_port);
    senders_ = std::make_unique<platform::net::UdpSenders>(local);
}

THeartbeatServer::~THeartbeatServer() {
    TNWAsyncRelease();
    SetUser(0, nullptr);
    CloseSocket();
}

void THeartbeatServer::CloseSocket() {
    std::vector<SOCKET> clients;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        clientOf_.clear();
        clients = UnusedClientSockets();
    }
    CloseClientSockets(clients);
    if (socket_ == INVALID_SOCKET) return;
    TNWAsyncSelect(static_cast<UINT>(socket_), 0);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

void THeartbeatServer::SetUser(int id, std::unique_ptr<HeartbeatUser> user) {
    std::vector<SOCKET> unused;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (id == 0 && !user) {
            for (auto& [known, record] : users_)
                if (record->timer) KillTTimer(record->timer);
            users_.clear();
            clientOf_.clear();
        } else {
            auto found = users_.find(id);
            if (found != users_.end()) {
                if (found->second->timer) KillTTimer(found->second->timer);
                users_.erase(found);
            }
            if (user)
                users_[id] = std::move(user);
            else
                clientOf_.erase(id);
        }
        unused = UnusedClientSockets();
    }
    CloseClientSockets(unused);
}

void THeartbeatServer::KeepClient(int id, const unsigned char (&address)[16]) {
    sockaddr_in from{};
    std::memcpy(&from, address, std::min(sizeof(from), sizeof(address)));
    const uint64_t key = SenderKey(from);
    std::vector<SOCKET> unused;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        const auto known = clientOf_.find(id);
        if (known != clientOf_.end() && known->second == key && clientSockets_.count(key)) return;
        // An id heard from another port than before (its client started again) leaves the old
        // one, whose socket goes when no other id was last heard from there.
        clientOf_[id] = key;
        unused = UnusedClientSockets();
        if (socket_ != INVALID_SOCKET && !clientSockets_.count(key) && clientSockets_.size() < kClientSockets) {
            const SOCKET own = platform::net::OpenUdpSocketFor(socket_, from);
            if (own != INVALID_SOCKET && TNWAsyncSelect(static_cast<UINT>(own), FD_READ))
                clientSockets_[key] = own;
            else if (own != INVALID_SOCKET)
                closesocket(own);
        }
    }
    CloseClientSockets(unused);
}

void THeartbeatServer::DropClient(int id) {
    std::vector<SOCKET> unused;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        clientOf_.erase(id);
        unused = UnusedClientSockets();
    }
    CloseClientSockets(unused);
}

std::vector<SOCKET> THeartbeatServer::UnusedClientSockets() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<SOCKET> unused;
    for (auto it = clientSockets_.begin(); it != clientSockets_.end();) {
        const bool used = std::any_of(clientOf_.begin(), clientOf_.end(),
                                      [&](const auto& entry) { return entry.second == it->first; });
        if (used) {
            ++it;
            continue;
        }
        unused.push_back(it->second);
        it = clientSockets_.erase(it);
    }
    return unused;
}

// Outside the lock: cancelling a selection waits for a handler running on another thread.
void THeartbeatServer::CloseClientSockets(const std::vector<SOCKET>& sockets) {
    for (const SOCKET s : sockets) {
        TNWAsyncSelect(static_cast<UINT>(s), 0);
        closesocket(s);
    }
}

size_t THeartbeatServer::ClientSockets() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return clientSockets_.size();
}

void THeartbeatServer::Forget(int id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    reported_.erase(id);
    // A client heard from while its report was handled has a record without a timer (heartbeats
    // start none while it is reported). Its watch starts again now: waiting for its next
    // heartbeat to start it left a client that hung again before that heartbeat unwatched.
    auto found = users_.find(id);
    if (found != users_.end() && found->second->timer == 0)
        found->second->timer = SetTTimer(kHeartbeatTimeoutMs, static_cast<UINT_PTR>(id), 0);
}

bool THeartbeatServer::HeardSinceReport(int id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = reported_.find(id);
    return found != reported_.end() && found->second;
}

bool THeartbeatServer::HasUser(int id, UINT* timer) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = users_.find(id);
    if (found == users_.end()) return false;
    if (timer) *timer = found->second->timer;
    return true;
}

bool THeartbeatServer::Reported(int id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return reported_.count(id) > 0;
}

int THeartbeatServer::OnSocket(UINT socket, LONG event, ULONG) {
    if (socket == static_cast<UINT>(socket_)) {
        // Everything waiting is read now, not a datagram per turn of the loop: a flood must not
        // fill the socket's queue (where the kernel drops whatever comes next) while the loop
        // goes round. A bounded batch keeps the window responsive; the rest comes with the next
        // FD_READ, which is queued ahead of a client's own. So the clients' sockets are read
        // between, and a flood that costs a question to the kernel a datagram does not keep a
        // client's beat waiting for seconds behind it.
        bool broken = false;
        if (event == FD_READ)
            for (int i = 0; i < kDatagramsPerRead && socket_ != INVALID_SOCKET; ++i) {
                if (i % kDatagramsBetweenClients == 0) ReadClients();
                if (!OnDatagram(socket_, 0, broken)) break;
            }
        if (event == FD_CLOSE) CloseSocket();
        return 0;
    }
    if (event == FD_READ) ReadClient(static_cast<SOCKET>(socket));
    return 0;
}

void THeartbeatServer::ReadClients() {
    std::vector<SOCKET> clients;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (const auto& [peer, s] : clientSockets_) clients.push_back(s);
    }
    for (const SOCKET s : clients) ReadClient(s);
}

void THeartbeatServer::ReadClient(SOCKET s) {
    uint64_t peer = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        const auto found = std::find_if(clientSockets_.begin(), clientSockets_.end(),
                                        [&](const auto& entry) { return entry.second == s; });
        if (found == clientSockets_.end()) return;  // closed since
        peer = found->first;
    }
    bool broken = false;
    for (int i = 0; i < kDatagramsPerRead && OnDatagram(s, peer, broken); ++i) {
    }
    if (!broken) return;
    // Its client is gone: whatever comes from that port again is judged on the port's socket.
    std::vector<SOCKET> closing;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        const auto found = clientSockets_.find(peer);
        if (found == clientSockets_.end() || found->second != s) return;
        closing.push_back(found->second);
        clientSockets_.erase(found);
        std::erase_if(clientOf_, [&](const auto& entry) { return entry.second == peer; });
    }
    CloseClientSockets(closing);
}

UINT THeartbeatServer::StartTimer(int id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto found = reported_.find(id);
    if (found != reported_.end()) {
        found->second = true;
        return 0;
    }
    return SetTTimer(kHeartbeatTimeoutMs, static_cast<UINT_PTR>(id), 0);
}

bool THeartbeatServer::OnDatagram(SOCKET s, uint64_t peer, bool& broken) {
    // One byte more than a packet: a datagram that fills the packet still ends in a NUL here,
    // and a longer one is cut (and ignored) rather than read past.
    char buffer[kHeartbeatPacketSize + 1] = {};
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int got = recvfrom(s, buffer, kHeartbeatPacketSize, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got == SOCKET_ERROR && WSAGetLastError() != WSAEMSGSIZE) {
        // A client's socket hears the refusal of a reply to a port nobody holds any more.
        broken = s != socket_ && WSAGetLastError() != WSAEWOULDBLOCK;
        return false;
    }
    // Any local user's process reaches a loopback port: only this user's clients may keep a
    // client watched, have one reported or end its watch.
    // Who sent it is asked last, once the datagram is a request at all: a stranger's flood of
    // anything else costs no lookup, and a flood of requests costs a lookup per sending socket
    // a second (`UdpSenders`), while this user's clients are known by their sockets.
    if (got < 4 || !FromLoopback(from)) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    const int type = static_cast<int>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (type != kHeartbeatConnect && type != kHeartbeatBeat && type != kHeartbeatDisconnect) return true;
    if (!senders_->IsThisUser(from)) {
        // A client's socket also holds what came before it was connected, from anybody; from its
        // client's address, a stranger now holds that port.
        if (s != socket_ && SenderKey(from) == peer) {
            broken = true;
            return false;
        }
        return true;
    }
    const int id = ReadId(buffer + 4, static_cast<size_t>(got) - 4);
    unsigned char address[16] = {};
    std::memcpy(address, &from, std::min(sizeof(address), sizeof(from)));

    auto makeUser = [&] {
        auto user = std::make_unique<HeartbeatUser>();
        user->socket = socket_;
        std::memcpy(user->address, address, sizeof(address));
        user->tick = GetTickCount();
        return user;
    };
    switch (type) {
        case kHeartbeatConnect:
            Reply(address, kHeartbeatConnectReply);
            if (id != 0) {
                auto user = makeUser();
                user->timer = StartTimer(id);
                SetUser(id, std::move(user));
                KeepClient(id, address);
            }
            Console("%s connect from user(ID:%d)\n", id);
            break;
        case kHeartbeatBeat: {
            Reply(address, kHeartbeatBeatReply);
            if (id != 0) {
                const UINT timer = StartTimer(id);
                UINT replaced = 0;
                {
                    std::lock_guard<std::recursive_mutex> hold(lock_);
                    auto found = users_.find(id);
                    if (found == users_.end()) {
                        auto user = makeUser();
                        user->timer = timer;
                        users_[id] = std::move(user);
                    } else {
                        replaced = found->second->timer;
                        found->second->timer = timer;
                    }
                }
                if (replaced) KillTTimer(replaced);
                KeepClient(id, address);
            }
            Console("%s heart beat from user(ID:%d)\n", id);
            break;
        }
        case kHeartbeatDisconnect:
            if (id != 0) SetUser(id, nullptr);
            Console("%s disconn from user(ID:%d)\n", id);
            break;
        default:
            break;
    }
    return true;
}

void THeartbeatServer::Reply(const unsigned char (&to)[16], int type) {
    if (socket_ == INVALID_SOCKET) return;
    char packet[kHeartbeatPacketSize] = {};
    const auto wire = static_cast<uint32_t>(type);
    for (int i = 0; i < 4; ++i) packet[i] = static_cast<char>(wire >> (8 * i));
    sockaddr_in address{};
    std::memcpy(&address, to, std::min(sizeof(address), sizeof(to)));
    sendto(socket_, packet, sizeof(packet), 0, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
}

int THeartbeatServer::OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR) {
    const int id = static_cast<int>(value1);
    bool fired = false;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        auto found = users_.find(id);
        if (found == users_.end() || found->second->timer != timerId) return 0;
        KillTTimer(timerId);
        found->second->timer = 0;
        fired = true;
        if (mgrMsgBox_ == 1) {
            users_.erase(found);
            reported_[id] = false;
            PostMsg(TMSG_HEARTBEAT_TIMEOUT, static_cast<WPARAM>(id), 0);
        }
    }
    if (!fired) return 0;
    // Its beats stopped: its socket goes (a beat coming again is heard on the port's socket and
    // gives it one again).
    DropClient(id);
    Console("%s heart beat timeout of user(ID:%d)\n", id);
    return 0;
}

}  // namespace warden
