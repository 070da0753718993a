// The Winsock socket calls and records, IPv4 only. These names are also the system's own, so a
// source file uses either this header or the system's socket headers, never both.
#pragma once

#include <sys/types.h>  // u_char, u_short, u_int, u_long as the system has them

#include "platform/base/export.h"
#include "platform/net/winsock.h"

PLATFORM_PUBLIC_BEGIN

struct in_addr {
    union {
        struct {
            u_char s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            u_short s_w1, s_w2;
        } S_un_w;
        uint32_t S_addr;
    } S_un;
};
#define s_addr S_un.S_addr
typedef struct in_addr IN_ADDR;

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};
typedef struct sockaddr SOCKADDR;
typedef struct sockaddr* PSOCKADDR;
typedef struct sockaddr* LPSOCKADDR;

struct sockaddr_in {
    short sin_family;
    u_short sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct sockaddr_in* PSOCKADDR_IN;
typedef struct sockaddr_in* LPSOCKADDR_IN;

struct linger {
    u_short l_onoff;
    u_short l_linger;
};

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

#define INADDR_ANY ((uint32_t)0x00000000)
#define INADDR_LOOPBACK ((uint32_t)0x7f000001)
#define INADDR_BROADCAST ((uint32_t)0xffffffff)
#define INADDR_NONE 0xffffffff

#define SOMAXCONN 0x7fffffff
#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define SD_RECEIVE 0x00
#define SD_SEND 0x01
#define SD_BOTH 0x02

#define SOL_SOCKET 0xffff
#define SO_DEBUG 0x0001
#define SO_ACCEPTCONN 0x0002
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_DONTROUTE 0x0010
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_DONTLINGER ((int)(~SO_LINGER))
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

#define FIONREAD ((long)0x4004667F)
#define FIONBIO ((long)0x8004667E)

SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const struct sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
// The new socket shares the listener's asynchronous selection, as on Windows.
SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength);
// A blocking socket waits at most platform::net::ConnectTimeout(); a non-blocking one fails
// with WSAEWOULDBLOCK and reports FD_CONNECT.
int connect(SOCKET s, const struct sockaddr* name, int nameLength);
int send(SOCKET s, const char* data, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
int sendto(SOCKET s, const char* data, int length, int flags, const struct sockaddr* to, int toLength);
int recvfrom(SOCKET s, char* buffer, int length, int flags, struct sockaddr* from, int* fromLength);
int shutdown(SOCKET s, int how);
// Options as Windows takes them: timeouts in DWORD milliseconds, flags as BOOL or int.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int getsockopt(SOCKET s, int level, int name, char* value, int* length);
// FIONBIO (fails while an asynchronous selection is active) and FIONREAD.
int ioctlsocket(SOCKET s, long command, u_long* argument);
int getsockname(SOCKET s, struct sockaddr* name, int* nameLength);
int getpeername(SOCKET s, struct sockaddr* name, int* nameLength);

// Dotted IPv4 text to network order; INADDR_NONE when it is not one.
unsigned long inet_addr(const char* text);
// Dotted text in a buffer of the calling thread, valid until its next call.
char* inet_ntoa(struct in_addr address);

inline u_short htons(u_short v) { return static_cast<u_short>(__builtin_bswap16(v)); }
inline u_short ntohs(u_short v) { return static_cast<u_short>(__builtin_bswap16(v)); }
inline u_long htonl(u_long v) { return __builtin_bswap32(static_cast<uint32_t>(v)); }
inline u_long ntohl(u_long v) { return __builtin_bswap32(static_cast<uint32_t>(v)); }

PLATFORM_PUBLIC_END
