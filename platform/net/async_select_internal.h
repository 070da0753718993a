// The process's one poll thread: turns readiness of selected sockets into window messages,
// posted to the window each socket names. Internal to platform/net.
#pragma once

#include <atomic>
#include <thread>

#include "platform/net/socket_table_internal.h"

namespace platform::net::detail {

// Every call is made with the socket table locked.
class Poller {
public:
    static Poller& Get();
    ~Poller();
    Poller(const Poller&) = delete;
    Poller& operator=(const Poller&) = delete;

    // Re-reads the entry's state and selection: watches, changes or stops watching it, and
    // posts at once what no descriptor readiness will report any more (the peer's end of a
    // stream that was already seen).
    void Update(SocketEntry& entry);
    // Stops watching before the socket closes or its selection ends.
    void Forget(SocketEntry& entry);
    // The call that consumes `event` was made; it may be posted again.
    void Rearm(SocketEntry& entry, LONG event);

private:
    Poller();
    void Run();
    void Handle(SocketEntry& entry, uint32_t ready);
    void Post(SocketEntry& entry, LONG event, int error);
    int PendingError(SocketEntry& entry);

    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace platform::net::detail
