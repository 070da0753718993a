// A plain TCP connection to a local listener, for tests that speak a service's bytes by hand.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>

namespace services::testing {

// Connects to 127.0.0.1:port; with recvTimeoutSec > 0 a read gives up after that long. Returns
// the descriptor, or -1 when the connection was refused.
inline int ConnectLoopback(int port, int recvTimeoutSec = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        ::close(fd);
        return -1;
    }
    if (recvTimeoutSec > 0) {
        timeval timeout{recvTimeoutSec, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    }
    return fd;
}

}  // namespace services::testing
