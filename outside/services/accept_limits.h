// What the IM server and the relay share at accept: a thread per connection that may fail to
// start (the process is at its limit), and caps on the connections from one peer address and in
// all, so that idle peers cannot hold every thread and descriptor.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <map>
#include <system_error>
#include <utility>

#include "platform/base/worker_threads.h"

namespace services {

// Asked before each connection thread starts; false makes that start fail as the system would
// (tests). Null: no hook.
using ThreadStartHook = std::function<bool()>;

// Starts `work` on a thread of `workers` (the owner's mutex held); false when the thread could
// not be started, in which case `work` has not run and never will.
inline bool TrySpawnLocked(platform::WorkerThreads& workers, const ThreadStartHook& hook, std::function<void()> work) {
    try {
        if (hook && !hook()) throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
        workers.SpawnLocked(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The IPv4 address of a connection's peer (host byte order); 0 when unknown.
inline uint32_t PeerAddress(int fd) {
    sockaddr_in peer{};
    socklen_t size = sizeof(peer);
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sin_family != AF_INET) return 0;
    return ntohl(peer.sin_addr.s_addr);
}

// The peer has closed (or reset) its side: what it asked for is no longer wanted.
inline bool PeerClosed(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

// Connections counted in all and per peer address, against caps. Not locked: the owner's mutex
// guards it.
class ConnectionCount {
public:
    // Counts one more from `address` unless that would pass either cap.
    bool Admit(uint32_t address, int maxTotal, int maxPerAddress) {
        auto it = perAddress_.find(address);
        const int fromAddress = it == perAddress_.end() ? 0 : it->second;
        if (total_ >= maxTotal || fromAddress >= maxPerAddress) return false;
        ++total_;
        ++perAddress_[address];
        return true;
    }
    void Release(uint32_t address) {
        auto it = perAddress_.find(address);
        if (it == perAddress_.end()) return;
        --total_;
        if (--it->second == 0) perAddress_.erase(it);
    }
    int Total() const { return total_; }
    int From(uint32_t address) const {
        auto it = perAddress_.find(address);
        return it == perAddress_.end() ? 0 : it->second;
    }
    // The address that holds the most (0 when none).
    uint32_t Busiest() const {
        uint32_t busiest = 0;
        int most = 0;
        for (const auto& [address, count] : perAddress_)
            if (count > most) {
                busiest = address;
                most = count;
            }
        return busiest;
    }

private:
    int total_ = 0;
    std::map<uint32_t, int> perAddress_;
};

}  // namespace services
