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
    if (socket_ == INVALID_SOCKET) return;
    TNWAsyncSelect(static_cast<UINT>(socket_), 0);
    closesocket(socket_);
    socket_ = INVALID_SOCKET;
}

void THeartbeatServer::SetUser(int id, std::unique_ptr<HeartbeatUser> user) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (id == 0 && !user) {
        for (auto& [known, record] : users_)
            if (record->timer) KillTTimer(record->timer);
        users_.clear();
        return;
    }
    auto found = users_.find(id);
    if (found != users_.end()) {
        if (found->second->timer) KillTTimer(found->second->timer);
        users_.erase(found);
    }
    if (user) users_[id] = std::move(user);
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
    if (socket != static_cast<UINT>(socket_)) return 0;
    // Everything waiting is read now, not a datagram per turn of the loop: a flood must not fill
    // the socket's queue (where the kernel drops whatever comes next, this user's beats too)
    // while the loop goes round. A bounded batch keeps the window responsive; the rest comes
    // with the next FD_READ.
    if (event == FD_READ)
        for (int i = 0; i < kDatagramsPerRead && socket_ != INVALID_SOCKET && OnDatagram(); ++i) {
        }
    if (event == FD_CLOSE) CloseSocket();
    return 0;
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

bool THeartbeatServer::OnDatagram() {
    // One byte more than a packet: a datagram that fills the packet still ends in a NUL here,
    // and a longer one is cut (and ignored) rather than read past.
    char buffer[kHeartbeatPacketSize + 1] = {};
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int got = recvfrom(socket_, buffer, kHeartbeatPacketSize, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got == SOCKET_ERROR && WSAGetLastError() != WSAEMSGSIZE) return false;
    // Any local user's process reaches a loopback port: only this user's clients may keep a
    // client watched, have one reported or end its watch.
    // Who sent it is asked last, once the datagram is a request at all: a stranger's flood of
    // anything else costs no lookup, and a flood of requests costs a lookup per sending socket
    // a second (`UdpSenders`), while this user's clients are known by their sockets.
    if (got < 4 || !FromLoopback(from)) return true;
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer);
    const int type = static_cast<int>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    if (type != kHeartbeatConnect && type != kHeartbeatBeat && type != kHeartbeatDisconnect) return true;
    if (!senders_->IsThisUser(from)) return true;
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
    if (fired) Console("%s heart beat timeout of user(ID:%d)\n", id);
    return 0;
}

}  // namespace warden
