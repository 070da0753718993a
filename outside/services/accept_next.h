// The accept step the connection-per-thread listeners share.
#pragma once

namespace services {

// Waits for and takes the next connection on listenFd (close-on-exec); -1 once stopFd is raised
// or the listener fails.
int AcceptNext(int listenFd, int stopFd);

}  // namespace services
