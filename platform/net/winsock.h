// Socket library start-up, counted as on Windows; sockets themselves live beside it.
#pragma once

#include "platform/base/wintypes.h"

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

// 0 on success; only version 2.x is offered.
int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();

namespace platform::net {
// Start-ups not yet cleaned up.
int WinsockStartups();
}  // namespace platform::net
