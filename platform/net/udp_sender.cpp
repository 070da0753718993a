#include "platform/net/udp_sender.h"

#include <unistd.h>

#include <set>

#include "platform/net/udp_owners_internal.h"

namespace platform::net {

std::optional<uid_t> UdpSenderUser(const sockaddr_in& from) {
    if (from.sin_family != AF_INET) return std::nullopt;
    std::set<uid_t> owners;
    if (!detail::UdpOwners(from.sin_addr.s_addr, ntohs(from.sin_port), owners) || owners.size() != 1)
        return std::nullopt;
    return *owners.begin();
}

bool UdpSenderIsThisUser(const sockaddr_in& from) {
    const std::optional<uid_t> owner = UdpSenderUser(from);
    return owner && *owner == ::geteuid();
}

}  // namespace platform::net
