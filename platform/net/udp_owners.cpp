// Kept apart from the rest of the platform's networking: it speaks to the kernel through the
// system's socket names, which the platform's socket header declares in Winsock's shape.
#include "platform/net/udp_owners_internal.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "platform/base/unique_fd.h"

namespace platform::net::detail {
namespace {

// The kernel's socket list, asked over sock_diag rather than read from /proc/net: it filters by
// port itself (a stranger's flood costs a lookup of that port's sockets, not a read of the whole
// table), and it tells an IPv6-only socket from a dual-stack one, which /proc/net/udp6 does not.
// A socket that only speaks IPv6 cannot have sent an IPv4 datagram, so it is not counted.
bool CollectOwners(int family, uint32_t address, uint16_t port, std::set<uid_t>& owners) {
    platform::UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!fd.Valid()) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
        nlattr filterHeader;
        inet_diag_bc_op filter[2];
    } ask{};
    ask.header.nlmsg_len = sizeof(ask);
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.request.sdiag_family = static_cast<uint8_t>(family);
    ask.request.sdiag_protocol = IPPROTO_UDP;
    ask.request.idiag_states = ~0u;
    ask.filterHeader.nla_len = sizeof(nlattr) + sizeof(ask.filter);
    ask.filterHeader.nla_type = INET_DIAG_REQ_BYTECODE;
    // "source port == port": on a match go to the end (accept), else one past it (reject).
    ask.filter[0] = {INET_DIAG_BC_S_EQ, sizeof(ask.filter), sizeof(ask.filter) + 4};
    ask.filter[1] = {0, 0, port};
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.Get(), &ask, sizeof(ask), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return false;

    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd.Get(), buffer, sizeof(buffer), 0);
        if (got <= 0) return false;
        int left = static_cast<int>(got);
        for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == NLMSG_DONE) return true;
            if (h->nlmsg_type == NLMSG_ERROR) return false;
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
            const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            if (ntohs(socket->id.idiag_sport) != port) continue;
            const uint32_t* bound = socket->id.idiag_src;
            bool matches = false;
            if (family == AF_INET) {
                matches = bound[0] == 0 || bound[0] == address;
            } else {
                bool v6only = false;
                int attributesLeft = static_cast<int>(h->nlmsg_len - NLMSG_LENGTH(sizeof(inet_diag_msg)));
                for (auto* a = reinterpret_cast<const rtattr*>(socket + 1); RTA_OK(a, attributesLeft);
                     a = RTA_NEXT(a, attributesLeft))
                    if (a->rta_type == INET_DIAG_SKV6ONLY && RTA_PAYLOAD(a) >= 1)
                        v6only = *static_cast<const uint8_t*>(RTA_DATA(a)) != 0;
                const bool any = bound[0] == 0 && bound[1] == 0 && bound[2] == 0 && bound[3] == 0;
                const bool mapped = bound[0] == 0 && bound[1] == 0 && bound[2] == htonl(0x0000FFFFu) && bound[3] == address;
                matches = !v6only && (any || mapped);
            }
            if (matches) owners.insert(static_cast<uid_t>(socket->idiag_uid));
        }
    }
}

}  // namespace

bool UdpOwners(uint32_t address, uint16_t port, std::set<uid_t>& owners) {
    return CollectOwners(AF_INET, address, port, owners) && CollectOwners(AF_INET6, address, port, owners);
}

}  // namespace platform::net::detail
