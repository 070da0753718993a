/*
 * Decides which local user is behind an IPv4 UDP datagram by asking the kernel who owns the socket
 * at its source address. The free functions keep no results, while IsThisUser consults its two
 * maps, looks up one socket, and walks for all owners only when that socket is this user's and its
 * cookie is new. Ports reach the detail functions in host order, addresses in network order.
 */
#include "platform/net/udp_sender.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>

#include "platform/net/socket_table_internal.h"
#include "platform/net/udp_owners_internal.h"

namespace platform::net {

std::optional<uid_t> UdpSenderUser(const sockaddr_in& from) {
    if (from.sin_family != AF_INET) return std::nullopt;
    std::set<uid_t> owners;
    // No owner and several owners both give no answer, since neither names one user.
    if (!detail::UdpOwners(from.sin_addr.s_addr, ntohs(from.sin_port), owners) || owners.size() != 1)
        return std::nullopt;
    return *owners.begin();
}

bool UdpSenderIsThisUser(const sockaddr_in& from) {
    const std::optional<uid_t> owner = UdpSenderUser(from);
    return owner && *owner == ::geteuid();
}

SOCKET OpenUdpSocketFor(SOCKET receiver, const sockaddr_in& sender) {
    if (sender.sin_family != AF_INET) return INVALID_SOCKET;
    detail::SocketTable& table = detail::SocketTable::Get();
    const std::shared_ptr<detail::SocketEntry> shared = table.Find(receiver);
    if (!shared || shared->stream) return INVALID_SOCKET;
    const int fd = detail::OpenUdpSocketFor(shared->fd, sender.sin_addr.s_addr, ntohs(sender.sin_port));
    if (fd < 0) return INVALID_SOCKET;
    const std::shared_ptr<detail::SocketEntry> entry = table.Add(fd, false);
    if (!entry) {
        ::close(fd);
        return INVALID_SOCKET;
    }
    std::lock_guard<std::mutex> hold(table.Lock());
    entry->state = detail::SocketState::Connected;
    return entry->id;
}

UdpSenders::UdpSenders(const sockaddr_in& receiver)
    : receiverAddress_(receiver.sin_addr.s_addr), receiverPort_(ntohs(receiver.sin_port)) {}

bool UdpSenders::IsThisUser(const sockaddr_in& from) {
    if (from.sin_family != AF_INET) return false;
    const uint16_t port = ntohs(from.sin_port);
    // The port fills the low 16 bits and the address lies above: port 5000 (0x1388) at s_addr
    // 0x0100007F gives 0x0100007F1388.
    const uint64_t key = static_cast<uint64_t>(from.sin_addr.s_addr) << 16 | port;
    const uint64_t now = static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
    if (const auto it = strangers_.find(key); it != strangers_.end()) {
        if (now < it->second) return false;
        strangers_.erase(it);
    }
    const auto stranger = [&] {
        // Without this, a later failed query would still accept the address on its old cookie.
        own_.erase(key);
        if (strangers_.size() >= kStrangers) {
            // Expired entries go first; if the map is still full it is emptied, which costs only
            // fresh look-ups.
            std::erase_if(strangers_, [&](const auto& entry) { return entry.second <= now; });
            if (strangers_.size() >= kStrangers) strangers_.clear();
        }
        strangers_[key] = now + kStrangerMs;
        return false;
    };
    const detail::UdpSocketFound found =
        detail::UdpSocketAt(from.sin_addr.s_addr, port, receiverAddress_, receiverPort_);
    switch (found.kind) {
        case detail::UdpSocketFound::Kind::Failed:
            // Nothing new can be learnt; what was known still holds.
            return own_.count(key) > 0;
        case detail::UdpSocketFound::Kind::None:
            return stranger();
        case detail::UdpSocketFound::Kind::Found:
            break;
    }
    if (found.uid != ::geteuid()) return stranger();
    if (const auto it = own_.find(key); it != own_.end() && it->second == found.cookie) return true;
    // A socket of this user not seen before (or a new one on a known address): heard only when no
    // other user's socket can have sent from that address as well.
    std::set<uid_t> owners;
    // A failed walk proves nothing, so the sender is refused but not remembered as a stranger, and
    // its next datagram asks again.
    if (!detail::UdpOwners(from.sin_addr.s_addr, port, owners)) return false;
    if (owners.size() != 1 || *owners.begin() != ::geteuid()) return stranger();
    // Replacing the cookie of a known key needs no room; only a new key evicts one.
    if (own_.size() >= kOwn && !own_.count(key)) own_.erase(own_.begin());
    own_[key] = found.cookie;
    return true;
}

}  // namespace platform::net
