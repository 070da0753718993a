/*
 * Carries out Winsock-style socket calls on Linux descriptors, using a process-wide table that
 * maps handles to shared entries. A typical call looks up its entry, runs the system call without
 * the table lock, then takes the lock to change state or to tell the Poller that an event may be
 * reported again. Holding the shared entry keeps the descriptor open during a call even if Close
 * removes the handle meanwhile. Failures leave a Winsock code in the thread's last error and
 * return -1, or 0 where a handle is expected. A blocking connect is run as a non-blocking one plus
 * a bounded wait, so that Close can interrupt it.
 */
#include "platform/net/socket_table_internal.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/unique_fd.h"
#include "platform/net/async_select_internal.h"
#include "platform/net/winsock.h"

namespace platform::net {
namespace {
// In milliseconds, so 20 s by default. WaitForConnect reads it once as it starts, so a change does
// not move the deadline of a connect already waiting.
std::atomic<DWORD> g_connectTimeout{20000};
}
void SetConnectTimeout(DWORD ms) { g_connectTimeout.store(ms); }
DWORD ConnectTimeout() { return g_connectTimeout.load(); }
}  // namespace platform::net

namespace platform::net::detail {
namespace {

using platform::UniqueFd;

// Returns -1 so that callers can fail in one statement; functions that return a handle write
// "Fail(...), 0" to yield 0 instead.
int Fail(int wsaError) {
    SetLastError(static_cast<DWORD>(wsaError));
    return -1;
}
// The default argument reads errno at the moment of the call. Where other work comes between the
// system call and this one, callers save errno first and pass it in.
int FailErrno(int error = errno) { return Fail(WsaErrorFromErrno(error)); }

// Winsock addresses have the system's IPv4 layout; only the family is checked.
bool ToNative(const void* address, int length, sockaddr_in* out) {
    // A longer buffer is accepted and only the first sizeof(sockaddr_in) bytes are used; a shorter
    // one would be read past its end.
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) return false;
    std::memcpy(out, address, sizeof(*out));
    return out->sin_family == AF_INET;
}

int FromNative(const sockaddr_storage& native, socklen_t nativeLength, void* address, int* length) {
    // A caller that passes no address or no length does not want one, so this counts as success.
    // LocalAddress and PeerAddress refuse null before they get here.
    if (!address || !length) return 0;
    if (*length < static_cast<int>(sizeof(sockaddr_in)) || nativeLength < sizeof(sockaddr_in)) return Fail(WSAEFAULT);
    std::memcpy(address, &native, sizeof(sockaddr_in));
    *length = sizeof(sockaddr_in);
    return 0;
}

// Returns a shared reference, which keeps the entry and its descriptor alive for the whole call.
// The table lock is released again on return, so the handle may be removed at any time afterwards.
std::shared_ptr<SocketEntry> Lookup(UINT_PTR s) {
    auto entry = SocketTable::Get().Find(s);
    if (!entry) Fail(WSAENOTSOCK);
    return entry;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// Waits for a connect in progress, on the platform clock so that tests drive the time-out;
// closesocket and clock changes wake it through `wakeFd`.
int WaitForConnect(SocketEntry& entry, const std::shared_ptr<UniqueFd>& wake) {
    // The deadline is in platform clock time: at NowMs() 5000 with the default time-out it is
    // 25000. RealTimeoutUntil turns what is left into a poll time-out on each round.
    const uint64_t due = NowMs() + ConnectTimeout();
    const int wakeFd = wake->Get();
    // A listener may still run after its removal: it keeps the descriptor open itself.
    int listener = AddClockListener([wake] {
        // Adding to the eventfd makes poll return, so the loop compares the changed clock with the
        // deadline again. A failed write needs no handling, since the eventfd is non-blocking and
        // refuses only when its counter is already full.
        uint64_t one = 1;
        if (write(wake->Get(), &one, sizeof(one)) < 0) {
        }
    });
    int result = 0;
    for (;;) {
        if (NowMs() >= due) {
            result = ETIMEDOUT;
            break;
        }
        pollfd fds[2] = {{entry.fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        int n = poll(fds, 2, RealTimeoutUntil(due));
        // An interrupted poll is not a failure; n stays negative, both checks below are skipped
        // and the loop starts again.
        if (n < 0 && errno != EINTR) {
            result = errno;
            break;
        }
        if (n > 0 && fds[1].revents) {
            uint64_t drained;
            // Reading resets the eventfd counter; otherwise every later poll would return at once
            // and the loop would spin.
            if (read(wakeFd, &drained, sizeof(drained)) < 0) {
            }
            std::lock_guard<std::mutex> g(SocketTable::Get().Lock());
            // Both Close and a clock change write to the eventfd, so the table tells them apart:
            // if the handle is gone the wait ends, and if not it goes on with the new time.
            if (!SocketTable::Get().FindLocked(entry.id)) {
                result = EINTR;  // closed meanwhile
                break;
            }
        }
        if (n > 0 && fds[0].revents) {
            socklen_t length = sizeof(result);
            // A writable socket only shows that the connect has ended. SO_ERROR tells how: 0 for
            // success, otherwise the errno to return.
            if (getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &result, &length) != 0) result = errno;
            break;
        }
    }
    RemoveClockListener(listener);
    return result;
}

// A non-blocking connect that nobody watches: its outcome is read when next asked. Table locked.
void RefreshConnecting(SocketEntry& entry) {
    // Left alone are sockets that are not connecting, those the Poller watches for a selection,
    // and those with a wakeFd, where a blocking Connect is waiting. Reading SO_ERROR clears it, so
    // a second reader here could take the result away from the one waiting for it.
    if (entry.state != SocketState::Connecting || (entry.selected && entry.selection.watched) || entry.wakeFd >= 0)
        return;
    pollfd fd{entry.fd, POLLOUT, 0};
    // A zero time-out makes this a quick look, so it does not hold up the table lock. No result
    // yet leaves the state at Connecting.
    if (poll(&fd, 1, 0) <= 0) return;
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    // The outcome is kept in state because the error can be read from the socket only once.
    entry.state = error ? SocketState::Failed : SocketState::Connected;
}

}  // namespace

int WsaErrorFromErrno(int error) {
    switch (error) {
        // EWOULDBLOCK has the same value as EAGAIN on Linux, so this case covers both, and a
        // second label would not compile.
        case EAGAIN: return WSAEWOULDBLOCK;
        // A non-blocking connect under way reports EINPROGRESS on Linux but WSAEWOULDBLOCK in
        // Winsock.
        case EINPROGRESS: return WSAEWOULDBLOCK;
        case EALREADY: return WSAEALREADY;
        case EINTR: return WSAEINTR;
        case EBADF:
        case ENOTSOCK: return WSAENOTSOCK;
        case EACCES:
        case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE:
        case ENFILE: return WSAEMFILE;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ENETRESET: return WSAENETRESET;
        case ECONNABORTED: return WSAECONNABORTED;
        // Winsock has no broken-pipe code, so writing to a closed connection is reported as a
        // reset.
        case EPIPE:
        case ECONNRESET: return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTDOWN: return WSAEHOSTDOWN;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

// Runs when the last shared reference goes, which may be in a call that was still using the socket
// after Close. The descriptor number therefore cannot be reused under a running call.
SocketEntry::~SocketEntry() {
    if (fd >= 0) close(fd);
}

SocketTable& SocketTable::Get() {
    static SocketTable* table = new SocketTable;  // outlives every socket user at exit
    return *table;
}

// On success the entry owns fd and closes it in its destructor. On null ownership stays with the
// caller, which has to close fd itself.
std::shared_ptr<SocketEntry> SocketTable::Add(int fd, bool stream) {
    std::lock_guard<std::mutex> g(lock_);
    // Handles fit 31 bits, since the suite passes them in UINT and int slots, and are used
    // round-robin, so a closed socket's handle is not soon given again.
    for (int tries = 0; tries < 1 << 20; ++tries) {
        UINT_PTR id = next_;
        // Wraps from 0x7ffffff0 back to 0x100, so handles stay positive in a 32-bit int and the
        // wrap never leads to 0, which means failure.
        next_ = next_ >= 0x7ffffff0 ? 0x100 : next_ + 1;
        // After a wrap, long-lived sockets may still hold their numbers, so those are skipped. The
        // search gives up after 1 << 20, or 1048576, tries.
        if (entries_.count(id)) continue;
        auto entry = std::make_shared<SocketEntry>(id, fd, stream);
        entries_[id] = entry;
        return entry;
    }
    return nullptr;
}

std::shared_ptr<SocketEntry> SocketTable::Find(UINT_PTR id) {
    std::lock_guard<std::mutex> g(lock_);
    return FindLocked(id);
}

// The caller must hold the table lock. Find takes that lock itself, and std::mutex is not
// recursive, so calling Find from locked code would deadlock.
std::shared_ptr<SocketEntry> SocketTable::FindLocked(UINT_PTR id) {
    auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : it->second;
}

// Also needs the lock held. Handing the entry back, rather than dropping it here, lets Close
// finish its work on it and release it after unlocking.
std::shared_ptr<SocketEntry> SocketTable::Remove(UINT_PTR id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    auto entry = it->second;
    entries_.erase(it);
    return entry;
}

UINT_PTR Open(int family, int type, int protocol) {
    // The comma expression sets the error through Fail and then returns 0, the failure value for a
    // handle.
    if (WinsockStartups() <= 0) return Fail(WSANOTINITIALISED), 0;
    if (family != AF_INET) return Fail(WSAEAFNOSUPPORT), 0;
    if (type != SOCK_STREAM && type != SOCK_DGRAM) return Fail(WSAESOCKTNOSUPPORT), 0;
    // Close-on-exec keeps the socket from leaking into child programs.
    int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (fd < 0) return FailErrno(), 0;
    auto entry = SocketTable::Get().Add(fd, type == SOCK_STREAM);
    if (!entry) {
        close(fd);
        return Fail(WSAEMFILE), 0;
    }
    if (type == SOCK_DGRAM) entry->state = SocketState::Connected;  // ready for datagrams
    return entry->id;
}

int Close(UINT_PTR s) {
    SocketTable& table = SocketTable::Get();
    // Declared outside the locked block so that, if this is the last reference, the descriptor is
    // closed after the lock is released.
    std::shared_ptr<SocketEntry> entry;
    {
        std::lock_guard<std::mutex> g(table.Lock());
        entry = table.Remove(s);
        if (!entry) return Fail(WSAENOTSOCK);
        // The Poller has to drop the socket while the entry and its descriptor are still alive,
        // and under the same lock as the removal.
        if (entry->selection.watched) Poller::Get().Forget(*entry);
        entry->selected = false;
        // A blocking Connect is waiting on this eventfd. The entry has already left the table, so
        // when WaitForConnect wakes it finds the handle gone and returns EINTR.
        if (entry->wakeFd >= 0) {
            uint64_t one = 1;
            if (write(entry->wakeFd, &one, sizeof(one)) < 0) {
            }
        }
    }
    // A call still blocked on it returns now; the descriptor closes when the last one does.
    if (entry.use_count() > 1) ::shutdown(entry->fd, SHUT_RDWR);
    return 0;
}

int Bind(UINT_PTR s, const void* address, int length) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    sockaddr_in native;
    if (!ToNative(address, length, &native)) return Fail(WSAEFAULT);
    if (::bind(entry->fd, reinterpret_cast<sockaddr*>(&native), sizeof(native)) != 0) return FailErrno();
    return 0;
}

int Listen(UINT_PTR s, int backlog) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    if (!entry->stream) return Fail(WSAEOPNOTSUPP);
    if (::listen(entry->fd, backlog) != 0) return FailErrno();
    std::lock_guard<std::mutex> g(SocketTable::Get().Lock());
    entry->state = SocketState::Listening;
    // A selection made before listen was set up for a socket that was not listening, so the Poller
    // has to look at the new state.
    if (entry->selected) Poller::Get().Update(*entry);
    return 0;
}

UINT_PTR Accept(UINT_PTR s, void* address, int* length) {
    auto entry = Lookup(s);
    if (!entry) return 0;
    sockaddr_storage native{};
    socklen_t nativeLength = sizeof(native);
    int fd;
    do {
        fd = ::accept4(entry->fd, reinterpret_cast<sockaddr*>(&native), &nativeLength, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // Locking and the Poller call may change errno, so it is saved for the report below.
    const int error = errno;
    SocketTable& table = SocketTable::Get();
    {
        std::lock_guard<std::mutex> g(table.Lock());
        // Done whether or not accept succeeded: as in Winsock, calling accept is what lets
        // FD_ACCEPT be posted again.
        if (entry->selected) Poller::Get().Rearm(*entry, FD_ACCEPT);
    }
    if (fd < 0) return FailErrno(error), 0;
    // Until Add succeeds the new descriptor has no owner but this function, so both failure paths
    // close it.
    if (FromNative(native, nativeLength, address, length) != 0) {
        close(fd);
        return 0;
    }
    auto accepted = table.Add(fd, true);
    if (!accepted) {
        close(fd);
        return Fail(WSAEMFILE), 0;
    }
    std::lock_guard<std::mutex> g(table.Lock());
    accepted->state = SocketState::Connected;
    // The listener's selection is passed on under the lock, so AsyncSelect cannot change it
    // halfway through the copy.
    if (entry->selected) {
        // accept4 on Linux does not take non-blocking mode over from the listener, and a selected
        // socket must be non-blocking, so it is set here.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        accepted->nonBlocking = true;
        accepted->selected = true;
        // Only the window, message and event mask are copied. Whether the listener itself is being
        // watched says nothing about the new socket, which Update registers separately.
        accepted->selection = Selection{entry->selection.hwnd, entry->selection.message, entry->selection.events};
        Poller::Get().Update(*accepted);
    }
    return accepted->id;
}

int Connect(UINT_PTR s, const void* address, int length) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    sockaddr_in native;
    if (!ToNative(address, length, &native)) return Fail(WSAEFAULT);
    SocketTable& table = SocketTable::Get();
    bool nonBlocking;
    {
        std::lock_guard<std::mutex> g(table.Lock());
        // Brings an unwatched connect up to date first, so a repeated call sees Connected or
        // Failed instead of a stale Connecting.
        RefreshConnecting(*entry);
        nonBlocking = entry->nonBlocking;
        // Only a connect under way or an established stream is refused; a socket in the Failed
        // state may try again.
        if (entry->state == SocketState::Connecting) return Fail(WSAEALREADY);
        if (entry->stream && entry->state == SocketState::Connected) return Fail(WSAEISCONN);
    }
    // For a datagram socket connect only sets the default peer and finishes at once, so it may be
    // repeated to change that peer.
    if (!entry->stream) {
        if (::connect(entry->fd, reinterpret_cast<sockaddr*>(&native), sizeof(native)) != 0) return FailErrno();
        return 0;
    }
    // The system's blocking connect could be neither bounded by ConnectTimeout nor woken by Close,
    // so the descriptor is made non-blocking for the wait. entry->nonBlocking stays false, which
    // records the mode the caller expects.
    if (!nonBlocking) fcntl(entry->fd, F_SETFL, fcntl(entry->fd, F_GETFL) | O_NONBLOCK);
    int error = 0;
    if (::connect(entry->fd, reinterpret_cast<sockaddr*>(&native), sizeof(native)) != 0) error = errno;
    if (!nonBlocking) {
        if (error == EINPROGRESS) {
            auto wake = std::make_shared<UniqueFd>(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            if (!wake->Valid()) {
                error = errno;
            } else {
                {
                    std::lock_guard<std::mutex> g(table.Lock());
                    // State and wakeFd are set together under the lock: a second Connect then gets
                    // WSAEALREADY, and Close finds the eventfd to wake.
                    entry->state = SocketState::Connecting;
                    entry->wakeFd = wake->Get();  // closesocket writes it under the lock
                }
                error = WaitForConnect(*entry, wake);
                std::lock_guard<std::mutex> g(table.Lock());
                // Cleared under the lock while wake still holds the eventfd open, so Close cannot
                // write to a descriptor number that has been closed and used again.
                entry->wakeFd = -1;
            }
        }
        std::lock_guard<std::mutex> g(table.Lock());
        // A selection made meanwhile keeps the socket non-blocking: its handlers read until
        // WSAEWOULDBLOCK.
        if (!entry->nonBlocking) fcntl(entry->fd, F_SETFL, fcntl(entry->fd, F_GETFL) & ~O_NONBLOCK);
        entry->state = error ? SocketState::Failed : SocketState::Connected;
        // A selection made during the wait was set up for a socket still connecting, so the Poller
        // is given the final state.
        if (entry->selected) Poller::Get().Update(*entry);
        return error ? FailErrno(error) : 0;
    }
    // Non-blocking, as on Windows: the outcome always comes as FD_CONNECT.
    std::lock_guard<std::mutex> g(table.Lock());
    // Only an immediate error ends here. EINPROGRESS and an immediate success both go on to
    // Connecting and WSAEWOULDBLOCK, so the caller has a single path to handle.
    if (error && error != EINPROGRESS) {
        entry->state = SocketState::Failed;
        return FailErrno(error);
    }
    entry->state = SocketState::Connecting;
    if (entry->selected) Poller::Get().Update(*entry);
    return Fail(WSAEWOULDBLOCK);
}

int Send(UINT_PTR s, const void* data, int length, int flags, const void* to, int toLength) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    // A length of 0 with null data is allowed, which lets a datagram socket send an empty
    // datagram.
    if (length < 0 || (length > 0 && !data)) return Fail(WSAEFAULT);
    sockaddr_in native;
    if (to && !ToNative(to, toLength, &native)) return Fail(WSAEFAULT);
    ssize_t sent;
    do {
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; without it SIGPIPE would
        // end the process by default.
        sent = to ? ::sendto(entry->fd, data, length, flags | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&native),
                             sizeof(native))
                  : ::send(entry->fd, data, length, flags | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    // May be less than length on a non-blocking stream; the caller sends the rest.
    if (sent >= 0) return static_cast<int>(sent);
    const int error = errno;
    if (WouldBlock(error)) {
        std::lock_guard<std::mutex> g(SocketTable::Get().Lock());
        // Only a send that would block asks for FD_WRITE again. As in Winsock, the event then
        // tells the caller when there is room, rather than arriving after every send.
        if (entry->selected) Poller::Get().Rearm(*entry, FD_WRITE);
    }
    return FailErrno(error);
}

int Receive(UINT_PTR s, void* buffer, int length, int flags, void* from, int* fromLength) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    if (length < 0 || (length > 0 && !buffer)) return Fail(WSAEFAULT);
    sockaddr_storage native{};
    socklen_t nativeLength = sizeof(native);
    ssize_t got;
    do {
        // MSG_TRUNC gives a datagram's whole length, so a cut one is reported as Winsock does.
        got = ::recvfrom(entry->fd, buffer, length, flags | (entry->stream ? 0 : MSG_TRUNC), from ? reinterpret_cast<sockaddr*>(&native) : nullptr,
                         from ? &nativeLength : nullptr);
    } while (got < 0 && errno == EINTR);
    const int error = errno;
    {
        std::lock_guard<std::mutex> g(SocketTable::Get().Lock());
        // Each receive, failed or not, allows another FD_READ, so a handler that reads only part
        // of the data is told about the rest.
        if (entry->selected) Poller::Get().Rearm(*entry, FD_READ);
    }
    if (got < 0) return FailErrno(error);
    // A 150-byte datagram read into 100 bytes gives got = 150: the buffer holds the first 100
    // bytes, the rest is lost, and the call fails with WSAEMSGSIZE.
    if (!entry->stream && got > length) return Fail(WSAEMSGSIZE);
    if (from && FromNative(native, nativeLength, from, fromLength) != 0) return -1;
    return static_cast<int>(got);
}

int Shutdown(UINT_PTR s, int how) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    // The Winsock values 0, 1 and 2 for receive, send and both equal SHUT_RD, SHUT_WR and
    // SHUT_RDWR, so how is passed on unchanged.
    if (how < 0 || how > 2) return Fail(WSAEINVAL);
    if (::shutdown(entry->fd, how) != 0) return FailErrno();
    return 0;
}

// The SOL_SOCKET option behind an integer option; the type and listening state can only be read.
static int SocketLevelName(Option option, bool forSet) {
    switch (option) {
        case Option::ReuseAddr: return SO_REUSEADDR;
        case Option::KeepAlive: return SO_KEEPALIVE;
        case Option::Broadcast: return SO_BROADCAST;
        case Option::SendBuffer: return SO_SNDBUF;
        case Option::ReceiveBuffer: return SO_RCVBUF;
        case Option::Type: return forSet ? -1 : SO_TYPE;
        case Option::AcceptConn: return forSet ? -1 : SO_ACCEPTCONN;
        // Callers turn -1 into WSAENOPROTOOPT. This also covers Option::Error when setting, since
        // SetOption has no case of its own for it.
        default: return -1;
    }
}

int SetOption(UINT_PTR s, Option option, int value, int value2) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    int rc;
    switch (option) {
        case Option::SendTimeout:
        case Option::ReceiveTimeout: {
            // Winsock gives milliseconds and Linux wants a timeval: 2500 becomes 2 s and 500000
            // us. 0 means no time-out in both.
            timeval tv{value / 1000, (value % 1000) * 1000};
            rc = setsockopt(entry->fd, SOL_SOCKET, option == Option::SendTimeout ? SO_SNDTIMEO : SO_RCVTIMEO, &tv,
                            sizeof(tv));
            break;
        }
        // value switches lingering on or off and value2 is the time in seconds, the unit both
        // systems use.
        case Option::Linger: {
            ::linger l{value, value2};
            rc = setsockopt(entry->fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
            break;
        }
        case Option::NoDelay:
            rc = setsockopt(entry->fd, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value));
            break;
        default: {
            const int name = SocketLevelName(option, true);
            if (name < 0) return Fail(WSAENOPROTOOPT);
            rc = setsockopt(entry->fd, SOL_SOCKET, name, &value, sizeof(value));
        }
    }
    // Nothing runs between the setsockopt call and this line that could change errno.
    return rc == 0 ? 0 : FailErrno();
}

int GetOption(UINT_PTR s, Option option, int* value, int* value2) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    socklen_t length;
    switch (option) {
        case Option::SendTimeout:
        case Option::ReceiveTimeout: {
            timeval tv{};
            length = sizeof(tv);
            if (getsockopt(entry->fd, SOL_SOCKET, option == Option::SendTimeout ? SO_SNDTIMEO : SO_RCVTIMEO, &tv,
                           &length) != 0)
                return FailErrno();
            *value = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
            return 0;
        }
        case Option::Linger: {
            ::linger l{};
            length = sizeof(l);
            if (getsockopt(entry->fd, SOL_SOCKET, SO_LINGER, &l, &length) != 0) return FailErrno();
            *value = l.l_onoff;
            // value2 is used for this option only and may be null.
            if (value2) *value2 = l.l_linger;
            return 0;
        }
        // Reading SO_ERROR also clears it, so a second call gives 0 unless a new error has come
        // up. The stored errno is translated because callers compare it with Winsock codes.
        case Option::Error: {
            int error = 0;
            length = sizeof(error);
            if (getsockopt(entry->fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return FailErrno();
            *value = error ? WsaErrorFromErrno(error) : 0;
            return 0;
        }
        case Option::NoDelay:
            length = sizeof(*value);
            return getsockopt(entry->fd, IPPROTO_TCP, TCP_NODELAY, value, &length) == 0 ? 0 : FailErrno();
        default: {
            const int name = SocketLevelName(option, false);
            if (name < 0) return Fail(WSAENOPROTOOPT);
            length = sizeof(*value);
            return getsockopt(entry->fd, SOL_SOCKET, name, value, &length) == 0 ? 0 : FailErrno();
        }
    }
}

int SetNonBlocking(UINT_PTR s, bool on) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    std::lock_guard<std::mutex> g(SocketTable::Get().Lock());
    // As in Winsock, a socket with an active selection cannot be made blocking; the selection has
    // to be cancelled first.
    if (!on && entry->selected) return Fail(WSAEINVAL);
    int flags = fcntl(entry->fd, F_GETFL);
    if (fcntl(entry->fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) != 0) return FailErrno();
    // Kept apart from the descriptor's own flag because Connect changes that flag for a while and
    // uses this field to decide whether to restore it.
    entry->nonBlocking = on;
    return 0;
}

int BytesReadable(UINT_PTR s, unsigned long* count) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    int n = 0;
    // The system call fills in an int, so it gets a local one rather than the caller's wider
    // unsigned long.
    if (ioctl(entry->fd, FIONREAD, &n) != 0) return FailErrno();
    *count = static_cast<unsigned long>(n);
    return 0;
}

int LocalAddress(UINT_PTR s, void* address, int* length) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    // FromNative would take null as "no address wanted" and report success, but here the address
    // is the whole point of the call.
    if (!address || !length) return Fail(WSAEFAULT);
    sockaddr_storage native{};
    socklen_t nativeLength = sizeof(native);
    if (getsockname(entry->fd, reinterpret_cast<sockaddr*>(&native), &nativeLength) != 0) return FailErrno();
    return FromNative(native, nativeLength, address, length);
}

int PeerAddress(UINT_PTR s, void* address, int* length) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    if (!address || !length) return Fail(WSAEFAULT);
    sockaddr_storage native{};
    socklen_t nativeLength = sizeof(native);
    if (getpeername(entry->fd, reinterpret_cast<sockaddr*>(&native), &nativeLength) != 0) return FailErrno();
    return FromNative(native, nativeLength, address, length);
}

int AsyncSelect(UINT_PTR s, HWND hwnd, UINT message, LONG events) {
    auto entry = Lookup(s);
    if (!entry) return -1;
    std::lock_guard<std::mutex> g(SocketTable::Get().Lock());
    // Lookup let go of the lock, so Close may have removed the handle since. Without this second
    // check a closed socket could be handed to the Poller again.
    if (!SocketTable::Get().FindLocked(s)) return Fail(WSAENOTSOCK);
    // A zero message or event mask cancels the selection. The socket stays non-blocking until
    // SetNonBlocking turns that off, which it allows once selected is false.
    if (!message || !events) {
        entry->selected = false;
        if (entry->selection.watched) Poller::Get().Forget(*entry);
        return 0;
    }
    // Tested after the cancel branch, so cancelling works without a window.
    if (!hwnd) return Fail(WSAEINVAL);
    if (!entry->nonBlocking) {
        int flags = fcntl(entry->fd, F_GETFL);
        if (fcntl(entry->fd, F_SETFL, flags | O_NONBLOCK) != 0) return FailErrno();
        entry->nonBlocking = true;
    }
    // Has to come before the new selection is stored, while it can still tell that nobody was
    // watching the connect. The Poller then starts from the current state.
    RefreshConnecting(*entry);
    const bool watched = entry->selection.watched;
    const uint32_t interest = entry->selection.interest;
    entry->selection = Selection{hwnd, message, events};
    // The assignment above replaced the whole selection. Close and the cancel branch call Forget
    // only if watched is set, so losing it here would leave the Poller holding a socket nobody
    // removes.
    entry->selection.watched = watched;
    entry->selection.interest = interest;
    entry->selected = true;
    Poller::Get().Update(*entry);
    return 0;
}

}  // namespace platform::net::detail
