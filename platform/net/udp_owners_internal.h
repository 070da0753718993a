// Which users own the UDP sockets that can have sent an IPv4 datagram from an address and port.
// Plain types only: the platform's socket header and the system's cannot meet in one file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>

namespace platform::net::detail {

// `address` in network order. False when the kernel could not be asked.
bool UdpOwners(uint32_t address, uint16_t port, std::set<uid_t>& owners);

}  // namespace platform::net::detail
