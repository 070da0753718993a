// Who sent a datagram on loopback. Every local user's process can reach a loopback port, and a
// fixed port (the watchdog's) may be held by another user's program; the address alone tells
// nothing about who is speaking.
#pragma once

#include <sys/types.h>

#include <optional>

#include "platform/base/export.h"
#include "platform/net/socket.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::net {

// The user owning the UDP socket that `from` (a sender's address, as recvfrom gave it) is bound
// to, read from the kernel's socket tables. Nothing when no socket has that address any more, or
// when sockets of different users share it (a port held with SO_REUSEADDR by a second user).
std::optional<uid_t> UdpSenderUser(const sockaddr_in& from);

// Whether `from` is a socket of a process running as this process's user.
bool UdpSenderIsThisUser(const sockaddr_in& from);

}  // namespace platform::net

PLATFORM_PUBLIC_END
