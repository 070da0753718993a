/*
 * Sets up loopback TCP connections and moves data over them, using plain descriptors throughout. A
 * server opens a listener and then calls AcceptNext for each connection, while a client goes
 * through ConnectLoopback; either end can then use WaitReadable and SendAll. AcceptNext and
 * WaitReadable poll a stop descriptor beside the socket, so RaiseEvent on an eventfd passed as
 * that descriptor ends the wait. No state is kept here, and the caller owns each descriptor
 * returned.
 */
#include "platform/net/posix_io.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::net {

int OpenLoopbackListener(int port, int backlog, int* boundPort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // getsockname comes after bind so that a requested port 0 is replaced in address by the port
    // the kernel picked.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return -1;
    }
    if (boundPort) *boundPort = ntohs(address.sin_port);
    return fd;
}

int AcceptNext(int listenFd, int stopFd) {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        // The stop is looked at before the listener, so it wins even when a connection is already
        // waiting.
        if (fds[1].revents) return -1;
        if (!(fds[0].revents & POLLIN)) continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        // Out of descriptors or memory: the pending connection stays readable, so wait a little
        // (or for the stop) instead of spinning on it.
        pollfd stop{stopFd, POLLIN, 0};
        // An interrupted accept or a connection its peer has dropped is retried at once; other
        // errors first wait up to 50 ms on the stop descriptor.
        if (errno != EINTR && errno != ECONNABORTED && ::poll(&stop, 1, 50) != 0) return -1;
    }
}

namespace {

void SetTimeout(int fd, int option, int ms) {
    if (ms <= 0) return;
    // 1500 ms becomes 1 s and 500000 us.
    timeval timeout{ms / 1000, (ms % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, option, &timeout, sizeof(timeout));
}

}  // namespace

int ConnectLoopback(int port, int sendTimeoutMs, int recvTimeoutMs, uint32_t address) {
    // Only the top byte has to match: 0x7F000001 >> 24 is 127, so the whole 127.x.y.z block
    // passes.
    if ((address >> 24) != 127 || port <= 0 || port > 65535) {
        errno = EINVAL;
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    SetTimeout(fd, SO_SNDTIMEO, sendTimeoutMs);
    SetTimeout(fd, SO_RCVTIMEO, recvTimeoutMs);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
        // close may overwrite errno, and the caller needs the reason connect failed.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const void* data, size_t length) {
    const char* at = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t n = ::send(fd, at, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // send may take only part of the data, so the rest goes out on the next round.
        at += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

bool WaitReadable(int fd, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(fds, 2, timeoutMs);
    // A hang-up or an error counts as readable too, because the caller's next read then reports it
    // instead of blocking.
    return n > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
}

void RaiseEvent(int eventFd) {
    const uint64_t one = 1;
    if (::write(eventFd, &one, sizeof(one)) < 0) {
        // Already raised to the limit, or closed: a waiter wakes either way.
    }
}

}  // namespace platform::net
