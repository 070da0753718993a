// warden's heartbeat server: the clients' connects, heartbeats and disconnects on UDP
// 127.0.0.1:9773, one 21000 ms corekit timer per watched user, and TMSG_HEARTBEAT_TIMEOUT to
// its observers when a watched user falls silent while `mgrmsgbox` is 1.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/tnw_async.h"
#include "corekit/tobject.h"
#include "platform/net/winsock.h"
#include "programs/warden/heartbeat_packet.h"

namespace platform::net {
class UdpSenders;
}

namespace warden {

constexpr UINT TMSG_HEARTBEAT_TIMEOUT = 562177;
constexpr UINT kHeartbeatTimeoutMs = 21000;

struct HeartbeatUser {
    SOCKET socket = INVALID_SOCKET;
    unsigned char address[16] = {};  // the sender's sockaddr_in, as received
    DWORD tick = 0;                  // GetTickCount when the record was made
    UINT timer = 0;                  // the user's timeout timer; 0 when none runs
};

class THeartbeatServer : public corekit::TNWAsync, public virtual corekit::TObject {
public:
    // Binds 127.0.0.1:`port` (0: a free port, for tests). Without a socket (the port taken by
    // a program that did not allow sharing it) clients are not watched; nothing is retried.
    THeartbeatServer(int port, int mgrMsgBox);
    ~THeartbeatServer() override;

    bool Listening() const { return socket_ != INVALID_SOCKET; }
    int Port() const { return port_; }

    // Stores `user` for `id` (a previous record's timer is killed); null removes the id's
    // record; id 0 with null removes every user.
    void SetUser(int id, std::unique_ptr<HeartbeatUser> user);
    // The report of `id` is handled: a client heard from meanwhile is watched again at once,
    // and heartbeats start its timer again.
    void Forget(int id);
    // Whether a connect or heartbeat of `id` arrived since its timeout was reported (a client
    // that recovered while the user was being asked must not be ended).
    bool HeardSinceReport(int id);
    // For the manager's checks and the tests: whether `id` has a record, and its timer.
    bool HasUser(int id, UINT* timer = nullptr);
    bool Reported(int id);

    // For the tests: the sockets of this user's clients of their own (see `KeepClient`).
    size_t ClientSockets();

    int OnSocket(UINT socket, LONG event, ULONG error) override;
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

    // Sockets of clients of their own at most; later clients share the port's socket.
    static constexpr size_t kClientSockets = 256;

private:
    // Reads and handles one datagram from `s` (the port's socket, or the socket of the client at
    // `peer`); false when none was waiting or `s` failed. `broken`: `s` is a client's socket that
    // has no client any more (its port refused a reply, or a socket of someone else holds it).
    bool OnDatagram(SOCKET s, uint64_t peer, bool& broken);
    // This user's client `id`, just heard from `address` (a sockaddr_in), gets a socket of its own (`platform::net::
    // OpenUdpSocketFor`) that the kernel fills with its datagrams alone: another local user's
    // flood of the port fills the port's queue, where the kernel drops whatever finds it full,
    // the client's beats with the rest. `DropClient` lets `id` go; a socket no id was last heard
    // from is closed.
    void KeepClient(int id, const unsigned char (&address)[16]);
    void DropClient(int id);
    // Reads what waits on a client's socket (`ReadClients`: on every one).
    void ReadClient(SOCKET s);
    void ReadClients();
    std::vector<SOCKET> UnusedClientSockets();  // taken out of the map; closed by the caller
    void CloseClientSockets(const std::vector<SOCKET>& sockets);
    void Reply(const unsigned char (&to)[16], int type);
    UINT StartTimer(int id);
    void CloseSocket();

    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    int mgrMsgBox_ = 0;
    std::unique_ptr<platform::net::UdpSenders> senders_;
    std::recursive_mutex lock_;  // the user map and the reported set; SetUser re-enters it
    std::map<int, std::unique_ptr<HeartbeatUser>> users_;
    std::map<int, bool> reported_;  // id -> heard from since the report
    std::map<int, uint64_t> clientOf_;          // id -> the sender it was last heard from
    std::map<uint64_t, SOCKET> clientSockets_;  // sender -> its socket of its own
};

// "[%H:%M:%S]" of the local time, as every console line of warden begins.
std::string ConsoleTime();

}  // namespace warden
