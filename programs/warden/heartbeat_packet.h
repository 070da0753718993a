// The heartbeat datagram between the clients and warden (UDP, 127.0.0.1:9773): 1028 bytes, a
// 32-bit little-endian type, then the user id as NUL-terminated decimal text in requests
// (zero in replies).
#pragma once

namespace warden {

constexpr int kHeartbeatPort = 9773;
constexpr int kHeartbeatPacketSize = 1028;
constexpr int kHeartbeatConnect = 0;
constexpr int kHeartbeatConnectReply = 1;
constexpr int kHeartbeatDisconnect = 2;
constexpr int kHeartbeatBeat = 4;
constexpr int kHeartbeatBeatReply = 5;

}  // namespace warden
