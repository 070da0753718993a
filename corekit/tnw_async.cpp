#include "corekit/tnw_async.h"

#include <condition_variable>
#include <map>
#include <mutex>

#include "corekit/runtime.h"
#include "platform/base/thread.h"
#include "platform/net/winsock.h"

namespace corekit {
namespace {

struct SocketRecord {
    UINT socket;
    LONG events;
    TNWAsync* owner;
};

// Registration, removal and delivery happen on the worker, owner and delivery threads, so the
// table is locked. The lock is not held through OnSocket (handlers set timers and unregister,
// which take other locks); instead each running delivery is listed, and an owner that lets go
// of its sockets on another thread waits until its handlers have returned.
struct SocketTable {
    std::mutex lock;
    std::condition_variable settled;
    std::map<UINT, SocketRecord> records;
    std::multimap<const TNWAsync*, DWORD> running;  // owner, delivering thread
};

SocketTable& Table() {
    static SocketTable* table = new SocketTable;  // deliveries may still arrive at exit
    return *table;
}

void WaitForOtherDeliveries(SocketTable& t, std::unique_lock<std::mutex>& g, const TNWAsync* owner) {
    const DWORD self = GetCurrentThreadId();
    t.settled.wait(g, [&] {
        auto [first, last] = t.running.equal_range(owner);
        for (auto it = first; it != last; ++it)
            if (it->second != self) return false;
        return true;
    });
}

void Deliver(WPARAM wParam, LPARAM lParam) {
    SocketTable& t = Table();
    const UINT socket = static_cast<UINT>(wParam);
    const DWORD self = GetCurrentThreadId();
    TNWAsync* owner;
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto it = t.records.find(socket);
        // Events still queued for a socket that was unregistered or closed are dropped.
        if (it == t.records.end()) return;
        owner = it->second.owner;
        t.running.emplace(owner, self);
    }
    owner->OnSocket(socket, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
    {
        std::lock_guard<std::mutex> g(t.lock);
        auto [first, last] = t.running.equal_range(owner);
        for (auto it = first; it != last; ++it) {
            if (it->second == self) {
                t.running.erase(it);
                break;
            }
        }
    }
    t.settled.notify_all();
}

}  // namespace

TNWAsync::~TNWAsync() { TNWAsyncRelease(); }

void TNWAsync::TNWAsyncRelease() {
    SocketTable& t = Table();
    std::unique_lock<std::mutex> g(t.lock);
    for (auto it = t.records.begin(); it != t.records.end();) {
        if (it->second.owner == this) {
            WSAAsyncSelect(it->first, HiddenWindow(), 0, 0);
            it = t.records.erase(it);
        } else {
            ++it;
        }
    }
    WaitForOtherDeliveries(t, g, this);
}

int TNWAsync::OnSocket(UINT, LONG, ULONG) { return 1; }

int TNWAsync::TNWAsyncSelect(UINT socket, LONG events) {
    if (socket == static_cast<UINT>(INVALID_SOCKET)) return 0;
    SocketTable& t = Table();
    std::unique_lock<std::mutex> g(t.lock);
    if (!events) {
        auto it = t.records.find(socket);
        if (it == t.records.end()) return 0;
        const TNWAsync* owner = it->second.owner;
        WSAAsyncSelect(socket, HiddenWindow(), 0, 0);
        t.records.erase(it);
        // Once this returns, the socket's handler is not running elsewhere.
        WaitForOtherDeliveries(t, g, owner);
        return 1;
    }
    HWND window = HiddenWindow();
    if (!window) return 0;
    SetSocketEventHandler(Deliver);
    if (WSAAsyncSelect(socket, window, TWM_SOCKET, events) != 0) return 0;
    t.records[socket] = SocketRecord{socket, events, this};
    return 1;
}

}  // namespace corekit
