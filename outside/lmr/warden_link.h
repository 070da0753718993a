// The client side of the watchdog: heartbeats to 127.0.0.1 over UDP (1028-byte packets: a
// 32-bit little-endian type and the user id as decimal text; 0 connect, 4 heartbeat,
// 2 disconnect) and this process's entry in the shared user list (`lumora_TShareMemory`,
// guarded by `lumora_TMutexShareMem`: an XML text with one <user><name/><process/></user> per
// running client).
#pragma once

#include <string>

#include "corekit/tobject.h"
#include "platform/base/unique_fd.h"
#include "platform/base/wintypes.h"
#include "programs/warden/heartbeat_packet.h"
#include "programs/warden/share_memory.h"

namespace lmr {

constexpr int kWardenPacketSize = warden::kHeartbeatPacketSize;
constexpr int kHeartbeatConnect = warden::kHeartbeatConnect;
constexpr int kHeartbeatDisconnect = warden::kHeartbeatDisconnect;
constexpr int kHeartbeatBeat = warden::kHeartbeatBeat;
// Well inside the watchdog's 21000 ms, so one lost datagram does not end the client.
constexpr UINT kHeartbeatIntervalMs = 10000;

// The shared user list is the one class warden reads and prunes.
using SharedUserList = warden::TShareMemory;

class WardenLink : public corekit::TObject {
public:
    explicit WardenLink(int port);
    ~WardenLink() override;

    // Announces the user (connect, then a heartbeat every kHeartbeatIntervalMs on the calling
    // thread's timers) and lists this process. False when no socket could be made; the list
    // entry is still written.
    bool Start(int userId);
    // Disconnect and the list entry removed; nothing when not started.
    void Stop();
    bool Running() const { return userId_ != 0; }

    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

private:
    void Send(int type);

    int port_;
    int userId_ = 0;
    UINT timer_ = 0;
    platform::UniqueFd socket_;
    SharedUserList list_;
};

}  // namespace lmr
