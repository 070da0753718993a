#include "platform/net/udp_sender.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace platform::net {
namespace {

// One table of /proc/net: each socket's local address (as the kernel prints it: the address's
// 32-bit words in memory order, the port in host order) and its owner. For udp6, an IPv4 sender
// reaches a socket bound to :: or to its mapped address ::ffff:a.b.c.d.
void CollectOwners(const char* table, bool v6, uint32_t address, unsigned port, std::set<uid_t>& owners) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        char local[33] = {};
        unsigned localPort = 0;
        unsigned long uid = 0;
        // sl local:port remote:port st tx:rx tr:when retrnsmt uid
        if (std::sscanf(line.c_str(), " %*d: %32[0-9A-Fa-f]:%x %*s %*x %*s %*s %*s %lu", local, &localPort, &uid) != 3)
            continue;
        if (localPort != port) continue;
        const std::string text(local);
        bool matches = false;
        if (!v6 && text.size() == 8) {
            const auto bound = static_cast<uint32_t>(std::stoul(text, nullptr, 16));
            matches = bound == 0 || bound == address;
        } else if (v6 && text.size() == 32) {
            uint32_t words[4];
            for (int i = 0; i < 4; ++i) words[i] = static_cast<uint32_t>(std::stoul(text.substr(i * 8, 8), nullptr, 16));
            const bool any = words[0] == 0 && words[1] == 0 && words[2] == 0 && words[3] == 0;
            const uint32_t mappedMark = htonl(0x0000FFFFu);
            const bool mapped = words[0] == 0 && words[1] == 0 && words[2] == mappedMark && words[3] == address;
            matches = any || mapped;
        }
        if (matches) owners.insert(static_cast<uid_t>(uid));
    }
}

}  // namespace

std::optional<uid_t> UdpSenderUser(const sockaddr_in& from) {
    if (from.sin_family != AF_INET) return std::nullopt;
    std::set<uid_t> owners;
    const unsigned port = ntohs(from.sin_port);
    CollectOwners("/proc/net/udp", false, from.sin_addr.s_addr, port, owners);
    CollectOwners("/proc/net/udp6", true, from.sin_addr.s_addr, port, owners);
    if (owners.size() != 1) return std::nullopt;
    return *owners.begin();
}

bool UdpSenderIsThisUser(const sockaddr_in& from) {
    const std::optional<uid_t> owner = UdpSenderUser(from);
    return owner && *owner == ::geteuid();
}

}  // namespace platform::net
