// Socket library start-up, counted as on Windows, and the Winsock names that clash with
// nothing in the system's own headers: the handle type, error codes and the asynchronous
// selection of socket events. The socket calls themselves are in platform/net/socket.h.
#pragma once

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// A handle of this process's socket table, not a descriptor: values are not reused soon, so a
// notification still queued for a closed socket never reaches the socket that follows it.
typedef UINT_PTR SOCKET;
#ifdef INVALID_SOCKET
#undef INVALID_SOCKET  // a header-only HTTP library's own (-1) for its int descriptors
#endif
#define INVALID_SOCKET ((SOCKET)(~0))
#define SOCKET_ERROR (-1)

#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

// Events of WSAAsyncSelect; the message's lParam carries the event in the low word and the
// error in the high word.
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define WSAMAKESELECTREPLY(event, error) ((LONG)MAKELONG(event, error))
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)

// 0 on success; only version 2.x is offered.
int WSAStartup(WORD version, LPWSADATA data);
int WSACleanup();

// The calling thread's last socket error (the same slot as GetLastError).
int WSAGetLastError();
void WSASetLastError(int error);

// Posts `msg` to `hwnd` (wParam the socket) for each selected event, from the process's one
// poll thread; makes the socket non-blocking. events 0 or msg 0 cancels the selection;
// messages already queued stay queued. 0, or SOCKET_ERROR with the last error set.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events);

namespace platform::net {
// Start-ups not yet cleaned up.
int WinsockStartups();

// How long a blocking connect waits, on the platform clock (tests drive it virtually);
// WSAETIMEDOUT after that. 20 s unless set.
void SetConnectTimeout(DWORD ms);
DWORD ConnectTimeout();
}  // namespace platform::net

PLATFORM_PUBLIC_END
