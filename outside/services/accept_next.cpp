#include "outside/services/accept_next.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace services {

int AcceptNext(int listenFd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (fds[1].revents) return -1;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        // Out of descriptors or memory: the pending connection stays readable, so wait a little
        // (or for the stop) instead of spinning on it.
        pollfd stop{stopFd, POLLIN, 0};
        if (errno != EINTR && errno != ECONNABORTED && poll(&stop, 1, 50) != 0) return -1;
    }
}

}  // namespace services
