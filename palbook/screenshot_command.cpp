#include "palbook/screenshot_command.h"

#include <cstring>

#include "corekit/config_store.h"
#include "platform/net/socket.h"
#include "platform/net/winsock.h"

namespace palbook {

int ScreenshotCommandPort() {
    int port = 0;
    if (GetCfgSetting("scrnshot_port", &port) && port > 0 && port < 65536) return port;
    return kScreenshotCommandPort;
}

// The watchdog tells this user's commands from another user's by the owner of the socket they
// came from, which it can read only while that socket is still open: one socket stays for the
// process instead of one closed as soon as its datagram is on its way.
SOCKET CommandSocket() {
    static const SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    return s;
}

int SendScreenshotCommand(const char* command, int port) {
    if (!command) return 0;
    WSADATA data;
    if (const int started = WSAStartup(MAKEWORD(2, 2), &data)) return started;
    const SOCKET s = CommandSocket();
    if (s == INVALID_SOCKET) {
        WSACleanup();
        return WSAENOTSOCK;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int length = static_cast<int>(std::strlen(command)) + 1;  // with its NUL
    int error = 0;
    if (sendto(s, command, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != length)
        error = WSAGetLastError();
    WSACleanup();
    return error;
}

}  // namespace palbook
