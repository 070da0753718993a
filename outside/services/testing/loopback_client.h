// A plain TCP connection to a local listener, for tests that speak a service's bytes by hand.
#pragma once

#include "platform/net/posix_io.h"

namespace services::testing {

// Connects to 127.0.0.1:port; with recvTimeoutSec > 0 a read gives up after that long. Returns
// the descriptor, or -1 when the connection was refused.
inline int ConnectLoopback(int port, int recvTimeoutSec = 0) {
    return platform::net::ConnectLoopback(port, 0, recvTimeoutSec > 0 ? recvTimeoutSec * 1000 : 0);
}

}  // namespace services::testing
