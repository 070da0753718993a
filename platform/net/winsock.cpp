/*
 * Keeps one process-wide count that a successful WSAStartup raises and WSACleanup lowers, never
 * below zero.
 */
#include "platform/net/winsock.h"

#include <atomic>
#include <cstring>

namespace {
std::atomic<int> g_startups{0};
}

int WSAStartup(WORD version, LPWSADATA data) {
    if (LOBYTE(version) < 2) return WSAVERNOTSUPPORTED;
    if (data) {
        std::memset(data, 0, sizeof(*data));
        data->wVersion = MAKEWORD(2, 2);
        data->wHighVersion = MAKEWORD(2, 2);
        std::strcpy(data->szDescription, "sockets");
        std::strcpy(data->szSystemStatus, "Running");
    }
    g_startups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int n = g_startups.load();
    // A failed exchange reloads n, so zero is tested again before each try; n ends as the count
    // before the decrement.
    while (n > 0 && !g_startups.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0 ? 0 : WSANOTINITIALISED;
}

namespace platform::net {
int WinsockStartups() { return g_startups.load(); }
}  // namespace platform::net
