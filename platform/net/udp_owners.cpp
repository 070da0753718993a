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

#include <sys/time.h>

#include <atomic>
#include <cerrno>

#include "platform/base/unique_fd.h"
#include "platform/net/udp_owners_control.h"

namespace platform::net::detail {
namespace {

std::atomic<bool> g_failQueries{false};
std::atomic<long> g_queries{0};

// A netlink socket to sock_diag whose answer never keeps the caller (the UI thread) waiting long.
platform::UniqueFd OpenSockDiag() {
    ++g_queries;
    if (g_failQueries) return platform::UniqueFd();
    platform::UniqueFd fd(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    const timeval wait{1, 0};
    if (fd.Valid()) ::setsockopt(fd.Get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
    return fd;
}

// recv, again when a signal interrupted it.
ssize_t Receive(int fd, void* buffer, size_t size) {
    ssize_t got;
    do {
        got = ::recv(fd, buffer, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

// The kernel's socket list, asked over sock_diag rather than read from /proc/net: it filters by
// port itself (a stranger's flood costs a lookup of that port's sockets, not a read of the whole
// table), and it tells an IPv6-only socket from a dual-stack one, which /proc/net/udp6 does not.
// A socket that only speaks IPv6 cannot have sent an IPv4 datagram, so it is not counted.
bool CollectOwners(int family, uint32_t address, uint16_t port, std::set<uid_t>& owners) {
    platform::UniqueFd fd = OpenSockDiag();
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
    // The kernel compares the port itself before it runs the filter on a socket.
    ask.request.id.idiag_sport = htons(port);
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
        const ssize_t got = Receive(fd.Get(), buffer, sizeof(buffer));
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

UdpSocketFound UdpSocketAt(uint32_t senderAddress, uint16_t senderPort, uint32_t receiverAddress, uint16_t receiverPort) {
    UdpSocketFound found;
    platform::UniqueFd fd = OpenSockDiag();
    if (!fd.Valid()) return found;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof(ask);
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_UDP;
    ask.request.idiag_states = ~0u;
    // One socket looked up as a datagram would find it, not a walk of the table. The kernel takes
    // "src" as the datagram's source (here the receiver, answering) and "dst" as the socket's own
    // address (the sender's), the other way round from its answers.
    ask.request.id.idiag_src[0] = receiverAddress;
    ask.request.id.idiag_sport = htons(receiverPort);
    ask.request.id.idiag_dst[0] = senderAddress;
    ask.request.id.idiag_dport = htons(senderPort);
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd.Get(), &ask, sizeof(ask), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0)
        return found;
    alignas(nlmsghdr) char buffer[4096];
    const ssize_t got = Receive(fd.Get(), buffer, sizeof(buffer));
    if (got <= 0) return found;
    int left = static_cast<int>(got);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
        if (h->nlmsg_type == NLMSG_ERROR) {
            const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
            if (h->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == -ENOENT)
                found.kind = UdpSocketFound::Kind::None;
            return found;
        }
        if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
        const auto* socket = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
        if (ntohs(socket->id.idiag_sport) != senderPort) return found;
        found.kind = UdpSocketFound::Kind::Found;
        found.uid = static_cast<uid_t>(socket->idiag_uid);
        found.cookie = static_cast<uint64_t>(socket->id.idiag_cookie[1]) << 32 | socket->id.idiag_cookie[0];
        return found;
    }
    return found;
}

int OpenUdpSocketFor(int receiverFd, uint32_t senderAddress, uint16_t senderPort) {
    sockaddr_in local{};
    socklen_t length = sizeof(local);
    if (::getsockname(receiverFd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET)
        return -1;
    // The receiver is marked only now, after its own bind: a second program binding the port
    // without the mark (another watchdog) still finds it taken. The kernel lets only sockets of
    // the receiver's user join it so.
    const int on = 1;
    if (::setsockopt(receiverFd, SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0) return -1;
    platform::UniqueFd fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_addr.s_addr = senderAddress;
    sender.sin_port = htons(senderPort);
    if (!fd.Valid() || ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof(on)) != 0 ||
        ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0 ||
        ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&sender), sizeof(sender)) != 0)
        return -1;
    return fd.Release();
}

}  // namespace platform::net::detail

namespace platform::net::testing {

void FailUdpOwnerQueries(bool fail) { detail::g_failQueries = fail; }
long UdpOwnerQueries() { return detail::g_queries; }

}  // namespace platform::net::testing
