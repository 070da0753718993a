/*
 * Keeps one user announced to a watchdog on this machine for as long as the client runs. Start
 * sets the user id, list entry, socket and timer, each timer tick sends a heartbeat through Send,
 * and Stop undoes it all. A nonzero user id marks the link as started, so Start needs one for Stop
 * to work.
 */
#include "outside/lmr/warden_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "platform/base/process.h"
#include "platform/base/report.h"

namespace lmr {

WardenLink::WardenLink(int port) : port_(port) {}

WardenLink::~WardenLink() { Stop(); }

bool WardenLink::Start(int userId) {
    Stop();
    userId_ = userId;
    if (!list_.Add(userId, GetCurrentProcessId()))
        platform::Report(platform::ReportLevel::Warning, "the shared user list is not available");
    socket_.Reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    Send(kHeartbeatConnect);
    timer_ = SetTTimer(kHeartbeatIntervalMs, 0, 0);
    // On false the timer and list entry remain until Stop; Send does nothing without a socket.
    return socket_.Valid();
}

void WardenLink::Stop() {
    if (!userId_) return;
    if (timer_) KillTTimer(timer_);
    timer_ = 0;
    // Must precede the two resets below: Send needs the open socket and puts userId_ in the
    // packet.
    Send(kHeartbeatDisconnect);
    socket_.Reset();
    list_.Remove(GetCurrentProcessId());
    userId_ = 0;
}

int WardenLink::OnTTimer(UINT timerId, UINT_PTR, LONG_PTR) {
    if (timerId == timer_) Send(kHeartbeatBeat);
    return 0;
}

void WardenLink::Send(int type) {
    if (!socket_.Valid()) return;
    // The watchdog's answers (1 and 5) carry nothing the client needs: drain and drop them.
    char reply[kWardenPacketSize];
    // The socket is non-blocking, so this ends once nothing is queued.
    while (::recv(socket_.Get(), reply, sizeof(reply), 0) > 0) {
    }
    unsigned char packet[kWardenPacketSize] = {};
    const uint32_t wireType = static_cast<uint32_t>(type);
    // Low byte first on any host: type 4 becomes 04 00 00 00.
    for (int i = 0; i < 4; ++i) packet[i] = static_cast<unsigned char>(wireType >> (8 * i));
    std::snprintf(reinterpret_cast<char*>(packet) + 4, kWardenPacketSize - 4, "%d", userId_);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // No watchdog listening is normal: a refused datagram is not an error of the client.
    ::sendto(socket_.Get(), packet, sizeof(packet), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

}  // namespace lmr
