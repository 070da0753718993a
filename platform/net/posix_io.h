// Plain-descriptor socket steps that the local listeners and transfer engines share: a loopback
// listener, a write that goes on until all is sent, a wait for input that a stop event ends.
// Only descriptors and sizes cross this header, so it sits beside either socket header.
#pragma once

#include <cstddef>

namespace platform::net {

// A TCP listener on 127.0.0.1:port (0 picks a free one) with SO_REUSEADDR; the port it got goes
// to *boundPort. Returns the descriptor, or -1 when it could not be made.
int OpenLoopbackListener(int port, int backlog, int* boundPort);
// Sends every byte or fails (interrupted calls are retried; no SIGPIPE).
bool SendAll(int fd, const void* data, size_t length);
// Waits for input on fd; false on time-out, on an event on stopFd, or on error.
bool WaitReadable(int fd, int stopFd, int timeoutMs);
// Raises an eventfd so that every poll on it returns.
void RaiseEvent(int eventFd);

}  // namespace platform::net
