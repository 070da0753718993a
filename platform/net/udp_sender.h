// Who sent a datagram on loopback. Every local user's process can reach a loopback port, and a
// fixed port (the watchdog's) may be held by another user's program; the address alone tells
// nothing about who is speaking.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>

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

// A socket that the kernel fills with `sender`'s datagrams to `receiver` (a bound UDP socket)
// and nobody else's: bound to the receiver's address and port as well and connected to
// `sender`, it is given that sender's datagrams ahead of the receiver, whose queue others may
// keep full. Only sockets of this process's user can share the port so (SO_REUSEPORT, marked on
// the receiver now); the receiver keeps every other sender's datagrams. Datagrams that came
// before the socket was connected may be anybody's: each is still judged by its sender.
// INVALID_SOCKET when it could not be made. The caller closes it.
SOCKET OpenUdpSocketFor(SOCKET receiver, const sockaddr_in& sender);

// The senders one receiving socket hears, judged as `UdpSenderIsThisUser` judges them and
// remembered, so that whatever another user sends costs this user's senders nothing:
// - each datagram's socket is looked up in the kernel by its address alone (one socket, however
//   many the machine has), never by a walk of the socket table;
// - a socket of this user is walked for once, to know that no other user's socket shares its
//   port, and remembered while it lives (its look-up finds the same socket);
// - another user's sender (or an address no socket holds) is remembered for `kStrangerMs` and not
//   looked up meanwhile, up to `kStrangers` of them: a flood costs a look-up per sender a second;
// - when the kernel cannot be asked, a socket of this user remembered before stays heard.
class UdpSenders {
public:
    static constexpr int kStrangerMs = 1000;
    static constexpr size_t kStrangers = 65536;
    static constexpr size_t kOwn = 4096;

    // `receiver`: the receiving socket's own address (a sender connected to it is found too).
    explicit UdpSenders(const sockaddr_in& receiver);
    bool IsThisUser(const sockaddr_in& from);

private:
    uint32_t receiverAddress_;
    uint16_t receiverPort_;
    std::map<uint64_t, uint64_t> own_;                  // sender -> its socket's cookie
    std::unordered_map<uint64_t, uint64_t> strangers_;  // sender -> until when (steady ms)
};

}  // namespace platform::net

PLATFORM_PUBLIC_END
