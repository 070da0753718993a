/*
 * Waits in epoll on one background thread and posts a window message for each event a socket's
 * owner selected. A posted read, write, accept or close event is disarmed, so it isn't repeated
 * while the owner has yet to react; Rearm arms the first three again. Handle interprets what the
 * wait reported, and Update then derives the epoll interest from the socket's state and armed
 * flags. The entries are shared with other threads, so the table lock is held whenever they are
 * touched, but not during the wait.
 */
#include "platform/net/async_select_internal.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/net/winsock.h"
#include "platform/ui/message.h"

namespace platform::net::detail {
namespace {
// Shares the 64-bit epoll data field with socket ids, so no socket may have this value as its id.
constexpr uint64_t kWakeToken = ~uint64_t{0};

int Readable(int fd) {
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// The end of a stream, peeked rather than inferred from an empty queue: readiness seen by the
// wait may be stale, another thread having read those bytes since.
bool AtEnd(int fd) {
    // Only 0 means the end: an empty but open stream gives -1. Peeking leaves the byte for the
    // owner. An empty datagram also gives 0, so ask this of streams only.
    char c;
    return recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
}  // namespace

Poller& Poller::Get() {
    static Poller poller;
    return poller;
}

Poller::Poller() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeToken;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
    // Started last, because Run uses both descriptors at once.
    thread_ = std::thread([this] { Run(); });
}

Poller::~Poller() {
    // Set before the write: the wait has no time-out, so the write is what wakes the thread, which
    // must then find the flag set. The descriptors are closed only after the join.
    stopping_.store(true);
    uint64_t one = 1;
    if (write(wakeFd_, &one, sizeof(one)) < 0) {
    }
    if (thread_.joinable()) thread_.join();
    close(wakeFd_);
    close(epollFd_);
}

void Poller::Run() {
    epoll_event ready[64];
    while (!stopping_.load()) {
        int n = epoll_wait(epollFd_, ready, 64, -1);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        SocketTable& table = SocketTable::Get();
        std::lock_guard<std::mutex> g(table.Lock());
        for (int i = 0; i < n; ++i) {
            if (ready[i].data.u64 == kWakeToken) {
                // Reading resets the eventfd's counter; otherwise it would stay readable and every
                // wait would return at once.
                uint64_t drained;
                if (read(wakeFd_, &drained, sizeof(drained)) < 0) {
                }
                continue;
            }
            // A socket closed after the wait returned is no longer in the table.
            auto entry = table.FindLocked(static_cast<UINT_PTR>(ready[i].data.u64));
            // Another thread may have ended the selection between the wait's return and taking the
            // lock.
            if (entry && entry->selected && entry->selection.watched) Handle(*entry, ready[i].events);
        }
    }
}

// Reading SO_ERROR also clears it, so a second call for the same failure returns 0.
int Poller::PendingError(SocketEntry& entry) {
    int error = 0;
    socklen_t length = sizeof(error);
    if (getsockopt(entry.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    return error;
}

// The event goes in the low word of lParam and the error in the high word: FD_CLOSE (0x20) with
// 10054 (0x2746) gives 0x27460020. Disarming is left to the caller.
void Poller::Post(SocketEntry& entry, LONG event, int error) {
    PostMessageA(entry.selection.hwnd, entry.selection.message, static_cast<WPARAM>(entry.id),
                 static_cast<LPARAM>(WSAMAKESELECTREPLY(event, error)));
}

void Poller::Handle(SocketEntry& entry, uint32_t ready) {
    Selection& sel = entry.selection;
    const bool broken = ready & (EPOLLERR | EPOLLHUP);
    if (entry.state == SocketState::Connecting) {
        if (ready & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
            int error = PendingError(entry);
            if (!error && (ready & EPOLLERR)) error = ECONNREFUSED;
            // The state moves on even when FD_CONNECT was not selected, since Update below uses it
            // to choose between stopping the watch and waiting for data.
            entry.state = error ? SocketState::Failed : SocketState::Connected;
            if (sel.events & FD_CONNECT) Post(entry, FD_CONNECT, error ? WsaErrorFromErrno(error) : 0);
        }
        Update(entry);
        return;
    }
    if (entry.state == SocketState::Listening) {
        if ((ready & EPOLLIN) && sel.acceptArmed && (sel.events & FD_ACCEPT)) {
            sel.acceptArmed = false;
            Post(entry, FD_ACCEPT, 0);
        }
        Update(entry);
        return;
    }
    // A stream readable with nothing in it has ended too (when FD_CLOSE was not asked for, no
    // RDHUP is watched).
    const bool hangUp = entry.stream && ((ready & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) ||
                                         ((ready & EPOLLIN) && AtEnd(entry.fd)));
    bool postedRead = false;
    if ((ready & EPOLLIN || broken) && sel.readArmed && (sel.events & FD_READ)) {
        // The end of a stream is FD_CLOSE's to report when that was asked for.
        if (!entry.stream || Readable(entry.fd) > 0 || !(sel.events & FD_CLOSE)) {
            sel.readArmed = false;
            postedRead = true;
            Post(entry, FD_READ, 0);
        }
    }
    // epoll reports EPOLLERR whether asked for or not, so a pending error would wake the loop
    // again and again. After a posted FD_READ it is left for the owner's receive call.
    if (!entry.stream && (ready & EPOLLERR) && !postedRead) PendingError(entry);  // clears it
    if ((ready & EPOLLOUT) && sel.writeArmed && (sel.events & FD_WRITE)) {
        sel.writeArmed = false;
        Post(entry, FD_WRITE, 0);
    }
    if (hangUp) {
        entry.peerClosed = true;
        int error = 0;
        if (ready & EPOLLERR) {
            error = PendingError(entry);
            if (!error) error = ECONNRESET;
        }
        if (sel.closeArmed && (sel.events & FD_CLOSE)) {
            sel.closeArmed = false;
            Post(entry, FD_CLOSE, error ? WsaErrorFromErrno(error) : 0);
        }
    }
    Update(entry);
}

void Poller::Update(SocketEntry& entry) {
    Selection& sel = entry.selection;
    uint32_t interest = 0;
    bool watch = entry.selected && entry.state != SocketState::Fresh && entry.state != SocketState::Failed;
    if (watch) {
        switch (entry.state) {
            case SocketState::Connecting:
                interest = EPOLLOUT;
                break;
            case SocketState::Listening:
                if (sel.acceptArmed && (sel.events & FD_ACCEPT)) interest = EPOLLIN;
                break;
            default:
                if (entry.stream && entry.peerClosed) {
                    // The end of the stream stays readable for ever: nothing more to wait for
                    // there. What is still unread is posted when recv re-enables FD_READ.
                    if (sel.readArmed && (sel.events & FD_READ) && Readable(entry.fd) > 0) {
                        sel.readArmed = false;
                        Post(entry, FD_READ, 0);
                    }
                    if (sel.closeArmed && (sel.events & FD_CLOSE)) {
                        sel.closeArmed = false;
                        Post(entry, FD_CLOSE, 0);
                    }
                    watch = false;
                    break;
                }
                if (sel.readArmed && (sel.events & FD_READ)) interest |= EPOLLIN;
                if (sel.writeArmed && (sel.events & FD_WRITE)) interest |= EPOLLOUT;
                if (entry.stream && sel.closeArmed && (sel.events & FD_CLOSE)) interest |= EPOLLRDHUP;
                break;
        }
    }
    if (!watch) {
        Forget(entry);
        return;
    }
    // With FD_READ, FD_WRITE and FD_CLOSE selected but only read and close armed, a stream's
    // interest is EPOLLIN | EPOLLRDHUP; once FD_READ is posted, it shrinks to EPOLLRDHUP.
    if (sel.watched && sel.interest == interest) return;
    epoll_event ev{};
    ev.events = interest;
    ev.data.u64 = entry.id;
    if (epoll_ctl(epollFd_, sel.watched ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, entry.fd, &ev) == 0) {
        sel.watched = true;
        sel.interest = interest;
    }
}

void Poller::Forget(SocketEntry& entry) {
    if (!entry.selection.watched) return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, entry.fd, nullptr);
    // Makes the next Update register the descriptor with ADD, as MOD fails on one that was
    // removed.
    entry.selection.watched = false;
    entry.selection.interest = 0;
}

// The epoll watch is level-triggered, so a condition that still holds is reported at the next
// wait: if 40 of 100 bytes were read, FD_READ is posted again for the other 60.
void Poller::Rearm(SocketEntry& entry, LONG event) {
    if (!entry.selected) return;
    Selection& sel = entry.selection;
    if (event == FD_READ) sel.readArmed = true;
    if (event == FD_WRITE) sel.writeArmed = true;
    if (event == FD_ACCEPT) sel.acceptArmed = true;
    Update(entry);
}

}  // namespace platform::net::detail
