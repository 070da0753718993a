// One client connection of the IM server: its socket, the signed-in user and the lock that
// keeps frames written by different threads whole.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>

#include "outside/services/im_server.h"
#include "platform/base/unique_fd.h"

namespace services {

struct ImConnection {
    explicit ImConnection(int socketFd) : fd(socketFd) {}

    // Writes a whole frame; false (and the connection shut) when the peer does not take it.
    bool Write(const std::string& frame);
    // The same, for a caller that holds sendLock already.
    bool WriteLocked(const std::string& frame);
    // Ends reading and writing; the serving thread then finishes.
    void Shutdown();

    platform::UniqueFd fd;
    std::mutex sendLock;
    std::atomic<int> userId{0};
    std::string sessionId;
    uint32_t address = 0;   // the peer's
    bool counted = false;   // in the server's counts; guarded by the server's lock
    bool pending = true;    // counted as not signed in (else as signed in); the same lock
    // Its bytes are being read and handled, or it has asked to sign in for an account and waits
    // in its line or its check: no longer a connection that only waits.
    std::atomic<bool> signingIn{false};
    // A wrong guess waiting out its pause: counted apart from the connections not signed in, so
    // that guesses in their pauses do not fill an address's places (the server's lock).
    bool paused = false;
    // Only its own thread touches these.
    int failedSignIns = 0;
    int offlineCursor = 0;       // the last held text sent
    std::set<int> offlineUnacked;  // held texts sent and not yet acknowledged
};

struct ImServer::Connection : ImConnection {
    using ImConnection::ImConnection;
};

}  // namespace services
