// Plain-descriptor socket steps that the local listeners, clients and transfer engines share: a
// loopback listener and its accept step, a loopback connect, a write that goes on until all is
// sent, a wait for input that a stop event ends.
// Only descriptors and sizes cross this header, so it sits beside either socket header.
#pragma once

#include <cstddef>
#include <cstdint>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::net {

// A TCP listener on 127.0.0.1:port (0 picks a free one) with SO_REUSEADDR; the port it got goes
// to *boundPort. Returns the descriptor, or -1 when it could not be made.
int OpenLoopbackListener(int port, int backlog, int* boundPort);
// Waits for and takes the next connection on listenFd (close-on-exec), retrying interrupted
// calls and backing off while out of descriptors; -1 once stopFd is raised or the listener fails.
int AcceptNext(int listenFd, int stopFd);

constexpr uint32_t kLoopbackAddress = 0x7F000001;  // 127.0.0.1, host byte order

// A TCP connection to address:port, where address (host byte order) must be a 127.x.y.z one.
// Time-outs in milliseconds, 0 for none, are set before connecting: sendTimeoutMs also bounds
// the connect, recvTimeoutMs bounds each read. Returns the descriptor (close-on-exec), or -1.
int ConnectLoopback(int port, int sendTimeoutMs = 0, int recvTimeoutMs = 0, uint32_t address = kLoopbackAddress);
// Sends every byte or fails (interrupted calls are retried; no SIGPIPE).
bool SendAll(int fd, const void* data, size_t length);
// Waits for input on fd; false on time-out, on an event on stopFd, or on error.
bool WaitReadable(int fd, int stopFd, int timeoutMs);
// Raises an eventfd so that every poll on it returns.
void RaiseEvent(int eventFd);

}  // namespace platform::net

PLATFORM_PUBLIC_END
