// Which users own the UDP sockets that can have sent an IPv4 datagram from an address and port.
// Plain types only: the platform's socket header and the system's cannot meet in one file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>

namespace platform::net::detail {

// `address` in network order. False when the kernel could not be asked.
bool UdpOwners(uint32_t address, uint16_t port, std::set<uid_t>& owners);

// The one socket the kernel would hand a datagram from `receiver` (address, port) to `sender`:
// the socket that sent from `sender`, found in the kernel's table by its address, whatever the
// number of other sockets. Addresses in network order, ports in host order.
struct UdpSocketFound {
    enum class Kind { Found, None, Failed } kind = Kind::Failed;
    uid_t uid = 0;
    uint64_t cookie = 0;  // tells this socket from a later one on the same address
};
UdpSocketFound UdpSocketAt(uint32_t senderAddress, uint16_t senderPort, uint32_t receiverAddress, uint16_t receiverPort);

// A descriptor bound where `receiverFd` is and connected to `sender` (address in network order,
// port in host order), sharing the port with SO_REUSEPORT; -1 when the kernel refused it.
int OpenUdpSocketFor(int receiverFd, uint32_t senderAddress, uint16_t senderPort);

}  // namespace platform::net::detail
