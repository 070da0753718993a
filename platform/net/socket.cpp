// The Winsock socket calls over the socket table; option levels and names are Winsock's.
#include "platform/net/socket.h"

#include <cstdio>
#include <cstring>

#include "platform/net/socket_table_internal.h"

namespace detail = platform::net::detail;

namespace {

// Sets the thread's last error and returns SOCKET_ERROR, for arguments turned down here before the
// socket table is asked. Failures inside the table have already set their own code, so the
// wrappers below only convert the return value.
int Fail(int wsaError) {
    WSASetLastError(wsaError);
    return SOCKET_ERROR;
}

// Translates a Winsock level and name into the table's own option, since the numbers differ from
// the system's. False means the pair is not supported, and *option is then left unset, so callers
// must not read it.
bool OptionOf(int level, int name, detail::Option* option) {
    if (level == IPPROTO_TCP) {
        if (name != TCP_NODELAY) return false;
        *option = detail::Option::NoDelay;
        return true;
    }
    if (level != SOL_SOCKET) return false;
    switch (name) {
        case SO_REUSEADDR: *option = detail::Option::ReuseAddr; return true;
        case SO_KEEPALIVE: *option = detail::Option::KeepAlive; return true;
        case SO_BROADCAST: *option = detail::Option::Broadcast; return true;
        case SO_LINGER: *option = detail::Option::Linger; return true;
        case SO_SNDBUF: *option = detail::Option::SendBuffer; return true;
        case SO_RCVBUF: *option = detail::Option::ReceiveBuffer; return true;
        case SO_SNDTIMEO: *option = detail::Option::SendTimeout; return true;
        case SO_RCVTIMEO: *option = detail::Option::ReceiveTimeout; return true;
        case SO_ERROR: *option = detail::Option::Error; return true;
        case SO_TYPE: *option = detail::Option::Type; return true;
        case SO_ACCEPTCONN: *option = detail::Option::AcceptConn; return true;
        default: return false;
    }
}

}  // namespace

// Socket errors share the thread's GetLastError slot, so another call that sets the last error
// replaces them. Read the code straight after the failing call.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }
void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT msg, LONG events) {
    return detail::AsyncSelect(s, hwnd, msg, events) == 0 ? 0 : SOCKET_ERROR;
}

SOCKET socket(int af, int type, int protocol) {
    UINT_PTR s = detail::Open(af, type, protocol);
    // The table uses 0 for failure where Winsock uses INVALID_SOCKET, so 0 must never be a valid
    // handle.
    return s ? s : INVALID_SOCKET;
}

int closesocket(SOCKET s) { return detail::Close(s) == 0 ? 0 : SOCKET_ERROR; }

int bind(SOCKET s, const struct sockaddr* name, int nameLength) {
    return detail::Bind(s, name, nameLength) == 0 ? 0 : SOCKET_ERROR;
}

int listen(SOCKET s, int backlog) { return detail::Listen(s, backlog) == 0 ? 0 : SOCKET_ERROR; }

SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength) {
    UINT_PTR accepted = detail::Accept(s, address, addressLength);
    return accepted ? accepted : INVALID_SOCKET;
}

int connect(SOCKET s, const struct sockaddr* name, int nameLength) {
    return detail::Connect(s, name, nameLength) == 0 ? 0 : SOCKET_ERROR;
}

int send(SOCKET s, const char* data, int length, int flags) {
    // A null address makes the table use the peer the socket is connected to; sendto takes the
    // same path with an address.
    int n = detail::Send(s, data, length, flags, nullptr, 0);
    return n >= 0 ? n : SOCKET_ERROR;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    int n = detail::Receive(s, buffer, length, flags, nullptr, nullptr);
    // 0 is passed on as a result, not an error: on a stream it means that the peer has finished
    // sending.
    return n >= 0 ? n : SOCKET_ERROR;
}

int sendto(SOCKET s, const char* data, int length, int flags, const struct sockaddr* to, int toLength) {
    int n = detail::Send(s, data, length, flags, to, toLength);
    return n >= 0 ? n : SOCKET_ERROR;
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, struct sockaddr* from, int* fromLength) {
    int n = detail::Receive(s, buffer, length, flags, from, fromLength);
    return n >= 0 ? n : SOCKET_ERROR;
}

int shutdown(SOCKET s, int how) { return detail::Shutdown(s, how) == 0 ? 0 : SOCKET_ERROR; }

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    detail::Option option;
    // OptionOf does not know this name, so it has to be handled before the lookup below. It is the
    // inverse of SO_LINGER: a nonzero value becomes linger off, stored as 0.
    if (level == SOL_SOCKET && name == SO_DONTLINGER) {
        if (!value || length < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
        int dont;
        // memcpy is used because the caller's char pointer need not be aligned for an int.
        std::memcpy(&dont, value, sizeof(dont));
        return detail::SetOption(s, detail::Option::Linger, dont ? 0 : 1, 0) == 0 ? 0 : SOCKET_ERROR;
    }
    // The name is checked before the value, so an unknown option gives WSAENOPROTOOPT even when
    // value is null.
    if (!OptionOf(level, name, &option)) return Fail(WSAENOPROTOOPT);
    if (!value) return Fail(WSAEFAULT);
    // SetOption takes two integers; the second carries only the linger time and stays 0 for the
    // other options.
    int first = 0, second = 0;
    if (option == detail::Option::Linger) {
        if (length < static_cast<int>(sizeof(struct linger))) return Fail(WSAEFAULT);
        struct linger l;
        std::memcpy(&l, value, sizeof(l));
        first = l.l_onoff;
        second = l.l_linger;
    } else if (length >= static_cast<int>(sizeof(int))) {
        std::memcpy(&first, value, sizeof(int));
    } else if (length == 1) {
        // Going through unsigned char keeps a byte of 0xFF at 255 instead of sign-extending it to
        // -1.
        first = static_cast<unsigned char>(value[0]);  // a BOOL passed as one byte
    } else {
        // Reached for lengths of 0, 2 or 3 and for negative ones, which match neither an int nor a
        // one-byte flag.
        return Fail(WSAEFAULT);
    }
    return detail::SetOption(s, option, first, second) == 0 ? 0 : SOCKET_ERROR;
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    detail::Option option;
    if (!OptionOf(level, name, &option)) return Fail(WSAENOPROTOOPT);
    if (!value || !length) return Fail(WSAEFAULT);
    int first = 0, second = 0;
    if (detail::GetOption(s, option, &first, &second) != 0) return SOCKET_ERROR;
    if (option == detail::Option::Linger) {
        if (*length < static_cast<int>(sizeof(struct linger))) return Fail(WSAEFAULT);
        // The table works in ints while the Winsock record holds two 16-bit fields, hence the
        // narrowing.
        struct linger l{static_cast<u_short>(first), static_cast<u_short>(second)};
        std::memcpy(value, &l, sizeof(l));
        *length = sizeof(l);
        return 0;
    }
    if (*length < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    // The table hands back the system's type number, where 1 is a stream; it is turned into this
    // header's constant here.
    if (option == detail::Option::Type) first = first == 1 ? SOCK_STREAM : SOCK_DGRAM;
    std::memcpy(value, &first, sizeof(int));
    *length = sizeof(int);
    return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
    if (!argument) return Fail(WSAEFAULT);
    // A nonzero argument selects non-blocking mode, and zero asks for blocking mode again.
    if (command == FIONBIO) return detail::SetNonBlocking(s, *argument != 0) == 0 ? 0 : SOCKET_ERROR;
    if (command == FIONREAD) {
        unsigned long n = 0;
        if (detail::BytesReadable(s, &n) != 0) return SOCKET_ERROR;
        *argument = n;
        return 0;
    }
    return Fail(WSAEINVAL);
}

int getsockname(SOCKET s, struct sockaddr* name, int* nameLength) {
    return detail::LocalAddress(s, name, nameLength) == 0 ? 0 : SOCKET_ERROR;
}

int getpeername(SOCKET s, struct sockaddr* name, int* nameLength) {
    return detail::PeerAddress(s, name, nameLength) == 0 ? 0 : SOCKET_ERROR;
}

unsigned long inet_addr(const char* text) {
    if (!text) return INADDR_NONE;
    unsigned parts[4];
    char tail;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
        return INADDR_NONE;
    for (unsigned p : parts)
        if (p > 255) return INADDR_NONE;
    for (const char* c = text; *c; ++c)
        if ((*c < '0' || *c > '9') && *c != '.') return INADDR_NONE;  // no signs or spaces
    const uint32_t host = (parts[0] << 24) | (parts[1] << 16) | (parts[2] << 8) | parts[3];
    return htonl(host);
}

char* inet_ntoa(struct in_addr address) {
    thread_local char text[16];
    // The address is already in network order, so its bytes in memory are the four parts from left
    // to right.
    const u_char* b = reinterpret_cast<const u_char*>(&address.S_un.S_addr);
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
