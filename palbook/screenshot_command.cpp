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

int SendScreenshotCommand(const char* command, int port) {
    if (!command) return 0;
    WSADATA data;
    if (const int started = WSAStartup(MAKEWORD(2, 2), &data)) return started;
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) {
        const int error = WSAGetLastError();
        WSACleanup();
        return error;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int length = static_cast<int>(std::strlen(command)) + 1;  // with its NUL
    int error = 0;
    if (sendto(s, command, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != length)
        error = WSAGetLastError();
    closesocket(s);
    WSACleanup();
    return error;
}

}  // namespace palbook
