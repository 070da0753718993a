// The process's sockets behind the Winsock calls: handle values mapped to descriptors, with
// what asynchronous selection needs to know of each. Internal to platform/net; it speaks
// neither the system's socket names nor Winsock's, so both sides can include it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/base/wintypes.h"

namespace platform::net::detail {

enum class SocketState { Fresh, Connecting, Connected, Listening, Failed };

// What WSAAsyncSelect asked for, and which events may be posted again (Winsock re-enables an
// event by the call that consumes it: recv for FD_READ, a blocked send for FD_WRITE, accept
// for FD_ACCEPT).
struct Selection {
    HWND hwnd = nullptr;
    UINT message = 0;
    LONG events = 0;
    bool readArmed = true;
    bool writeArmed = true;
    bool acceptArmed = true;
    bool closeArmed = true;
    bool watched = false;    // in the poll thread's set
    uint32_t interest = 0;   // what the poll thread waits for
};

struct SocketEntry {
    SocketEntry(UINT_PTR handle, int descriptor, bool isStream) : id(handle), fd(descriptor), stream(isStream) {}
    ~SocketEntry();
    SocketEntry(const SocketEntry&) = delete;
    SocketEntry& operator=(const SocketEntry&) = delete;

    const UINT_PTR id;
    const int fd;  // closed when the last user lets go
    const bool stream;
    // Guarded by the table lock.
    SocketState state = SocketState::Fresh;
    bool nonBlocking = false;
    bool peerClosed = false;  // the peer's end of the stream was seen
    bool selected = false;
    Selection selection;
    int wakeFd = -1;  // a blocking connect's wake-up, written by closesocket
};

class SocketTable {
public:
    static SocketTable& Get();

    std::mutex& Lock() { return lock_; }
    // A new handle for the descriptor; 0 when the table is full.
    std::shared_ptr<SocketEntry> Add(int fd, bool stream);
    std::shared_ptr<SocketEntry> Find(UINT_PTR id);
    std::shared_ptr<SocketEntry> FindLocked(UINT_PTR id);
    std::shared_ptr<SocketEntry> Remove(UINT_PTR id);

private:
    std::mutex lock_;
    std::map<UINT_PTR, std::shared_ptr<SocketEntry>> entries_;
    UINT_PTR next_ = 0x100;
};

// The calls behind the Winsock surface. Addresses are Winsock's sockaddr_in bytes (the same
// layout as the system's). Failures return -1 (or 0 for handles) with the Winsock error set.
enum class Option { ReuseAddr, KeepAlive, Broadcast, Linger, SendBuffer, ReceiveBuffer, SendTimeout,
                    ReceiveTimeout, Error, Type, AcceptConn, NoDelay };

UINT_PTR Open(int family, int type, int protocol);
int Close(UINT_PTR s);
int Bind(UINT_PTR s, const void* address, int length);
int Listen(UINT_PTR s, int backlog);
UINT_PTR Accept(UINT_PTR s, void* address, int* length);
int Connect(UINT_PTR s, const void* address, int length);
int Send(UINT_PTR s, const void* data, int length, int flags, const void* to, int toLength);
int Receive(UINT_PTR s, void* buffer, int length, int flags, void* from, int* fromLength);
int Shutdown(UINT_PTR s, int how);
// Integer-valued options; timeouts in milliseconds, linger as (on, seconds).
int SetOption(UINT_PTR s, Option option, int value, int value2 = 0);
int GetOption(UINT_PTR s, Option option, int* value, int* value2 = nullptr);
int SetNonBlocking(UINT_PTR s, bool on);
int BytesReadable(UINT_PTR s, unsigned long* count);
int LocalAddress(UINT_PTR s, void* address, int* length);
int PeerAddress(UINT_PTR s, void* address, int* length);
int AsyncSelect(UINT_PTR s, HWND hwnd, UINT message, LONG events);

}  // namespace platform::net::detail

namespace platform::net::detail {
// The Winsock error for an errno value.
int WsaErrorFromErrno(int error);
}  // namespace platform::net::detail
