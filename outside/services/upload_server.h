// The upload server: receives files in the uploader's protocol on 127.0.0.1 and keeps them as
// files in the host's files folder (written under a temporary name, renamed when whole), with
// an index in the state database; GET /upload/<token>.<ext> on the HTTP side serves them back,
// the token 128 random bits. Tests script its answers and faults through SetBehaviour.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/worker_threads.h"

struct sqlite3_stmt;

namespace services {

class Server;

// How the server answers. Replies are sent as written, with "{id}" and "{url}" filled in.
struct UploadBehaviour {
    std::string readyReply = "1;0;ready";     // answer to the header; empty sends none
    std::string finalReply = "2;{id};{url}";  // answer after the last byte; empty closes without one
    long long closeAfterBytes = -1;           // >= 0: close, unanswered, once that many data bytes came
    long long holdAfterBytes = -1;            // >= 0: stop reading there until ReleaseHold() or Stop()
    bool closeAfterFinal = true;              // close together with the final answer
    size_t pieceBytes = 0;                    // > 0: send each reply in pieces of this many bytes
    int pieceDelayMs = 0;                     // pause between pieces
    int replyDelayMs = 0;                     // pause before each reply
};

// What one connection may cost: a peer that sends no header in time, or more connections than
// these, are closed.
struct UploadLimits {
    int headerTimeoutMs = 5000;  // from the accept to a whole header
    // Connections whose header has not come, and as many again of those whose header has:
    // of those, `sessionPlaces` are never taken by uploads without a session (from any address).
    int maxConnections = 64;
    int sessionPlaces = 16;
    int maxPerPeer = 8;          // per sender (a session's user, else the peer address), and
                                 // per address of connections whose header has not come
    int bodyIdleTimeoutMs = 30000;  // longest pause in the data, and after the final answer
    // Past a cap, the slowest sender makes room for the newcomer (of the newcomer's address when
    // that holds its cap): on loopback every client shares one address, and stalled or
    // dripping senders must not lock them out until their time-out. A connection is judged once
    // it is this old, by what it sent over about the last second or two: under
    // `usefulBytesPerSecond` it may be closed.
    int yieldAfterMs = 1000;
    long long usefulBytesPerSecond = 16384;
    // Stored bytes: per user (uploads without a session share one owner) and in all. The size
    // a header announces is held while its data comes, so uploads at once cannot overshoot;
    // when a header finds no room, reservations whose data comes slower than useful are cut
    // (one too young to judge is waited for). Files stored without a session count as room:
    // the oldest go once an upload's data has come to take their place.
    long long maxBytesPerUser = 512LL << 20;
    long long maxBytesInAll = 4LL << 30;
    // Of the pool without a session, one sender address's share (its files and reservations):
    // its own oldest make room past it, as past the pool.
    long long maxBytesPerAddress = 128LL << 20;
    // Files stored without a session are kept this long (wall-clock seconds).
    long long anonymousKeepSeconds = 24 * 3600;
};

// One connection as the server saw it. The header is "ext;size", or "ext;size;session" to store
// the file as the session's user's.
struct ReceivedUpload {
    std::string header;
    int peerPort = 0;
    size_t bytes = 0;  // data bytes received
    int id = 0;        // content id when stored (random, positive)
    bool answered = false;  // the final answer has gone
    bool closedByPeer = false;
};

class UploadServer {
public:
    explicit UploadServer(Server& server);
    ~UploadServer();
    UploadServer(const UploadServer&) = delete;
    UploadServer& operator=(const UploadServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free one); adds the table and the HTTP endpoint.
    bool Start(int port);
    // Ends the listener and every connection, and waits for their threads.
    void Stop();
    int Port() const { return port_; }

    void SetLimits(const UploadLimits& limits);
    // Test controls: the wall clock (seconds) that dates stored files; nullptr restores time().
    void SetWallClock(std::function<long long()> now);
    // Reservations cut and files without a session removed to make room, and files expired.
    struct Reclaimed {
        int reservationsCut = 0;
        int filesRemoved = 0;
    };
    Reclaimed ReclaimedSoFar() const;
    // The next `count` connections fail to get their thread, as when the system has none to give.
    void FailThreadStarts(int count);

    void SetBehaviour(const UploadBehaviour& behaviour);
    UploadBehaviour Behaviour() const;
    void ReleaseHold();
    std::vector<ReceivedUpload> Received() const;
    // The stored file of a content id, read whole (for tests); false when there is none.
    bool StoredFile(int id, std::string* extension, std::string* data);
    // The file's address; empty for an unknown id.
    std::string RemoteUrl(int id, const std::string& extension);

private:
    void Accept();
    void Serve(int fd, size_t index, std::chrono::steady_clock::time_point headerDeadline);
    bool Wait(int fd, int timeoutMs);  // false when stopping
    bool Readable(int fd, int timeoutMs);  // false when stopping or nothing came in time
    UploadLimits Limits() const;
    bool Pause(int ms);                // false when stopping
    bool SendReply(int fd, const std::string& reply, const UploadBehaviour& behaviour);
    // Indexes a file written whole under `token`; its content id, or 0.
    int Index(const std::string& token, const std::string& extension, long long size, int owner, uint32_t sender);
    // The token and extension of a content id; false when there is none.
    bool Lookup(int id, std::string* token, std::string* extension);
    std::string UrlOf(const std::string& token, const std::string& extension) const;
    void Update(size_t index, const std::function<void(ReceivedUpload&)>& change);
    // Holds `size` bytes of `owner`'s quota for connection `index` while they come; false past
    // a limit that neither slow reservations nor old files without a session can make room in.
    // Files without a session count as room; they go when the data comes (MakeRoomForFile).
    bool Reserve(size_t index, int owner, long long size);
    void MakeRoomForFile(int owner, uint32_t sender, long long size);
    bool StoredBytes(int owner, uint32_t sender, long long* own, long long* all, long long* room,
                     long long* fromSender);
    uint32_t SenderOf(size_t index) const;
    std::string UploadsPrefix() const;
    std::string WaitedForLocked();
    void BindUploadsPrefix(sqlite3_stmt* statement);
    void Unreserve(size_t index);
    // True when the connection's reservation was cut to make room: what it sent is not kept.
    bool WasCut(size_t index);
    // `bytes` came from connection `index`.
    void Heard(size_t index, size_t bytes);
    // Past a cap: closes the slowest connection of those `among` picks and gives its place
    // back; false when none is both old enough and slower than useful. Under lock_.
    struct Slot;
    bool MakeRoomLocked(const std::function<bool(const Slot&)>& among);
    // The header named the connection's sender (1 << 32 | a session's user, else the address):
    // it takes one of that sender's places, made from the sender's own slow connections when
    // all are taken; false when none can be made.
    bool JoinPeer(size_t index, int64_t key);
    long long WallNow() const;
    // Removes files stored without a session at or before `cutoff` (wall seconds), and then, oldest
    // first, as many more of `sender`'s (0: anyone's) as `bytes` needs (0: none); the bytes
    // removed. A file a waiting leave message names as its text goes neither way.
    long long RemoveAnonymousFiles(long long cutoff, long long bytes, uint32_t sender);

    Server& server_;
    int port_ = 0;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::thread acceptThread_;
    mutable std::mutex lock_;
    std::condition_variable released_;
    bool holdReleased_ = false;
    bool stopping_ = false;
    UploadBehaviour behaviour_;
    UploadLimits limits_;
    int failThreadStarts_ = 0;
    // Connections being served, without those that made room: before their header (by peer
    // address in pending_), and after it (by sender in perPeer_) with a session or without one.
    int waiting_ = 0;
    int withSession_ = 0;
    int withoutSession_ = 0;
    std::map<int64_t, int> pending_;
    std::map<int64_t, int> perPeer_;
    static bool IsSession(int64_t key) { return (key >> 32) != 0; }
    struct Slot {
        int fd;
        uint32_t peer;
        std::chrono::steady_clock::time_point accepted;
        // The rate: bytes of the current window (about a second) and of the one before it.
        std::chrono::steady_clock::time_point windowStart, previousStart;
        long long windowBytes = 0, previousBytes = 0;
        bool counted = true;  // false once it made room
        int64_t key = 0;      // its sender once the header named it (JoinPeer), else 0
        int owner = 0;
        long long reserved = 0;  // of the owner's quota, while the data comes
        bool cut = false;        // its reservation was taken back
    };
    // Gives the slot's place back (once). Under lock_.
    void UncountLocked(Slot& slot);
    // Bytes a second the slot has sent lately.
    static long long RateOf(const Slot& slot, std::chrono::steady_clock::time_point now);
    // Closes a slow reservation's connection and gives its bytes back. Under lock_.
    void CutLocked(Slot& slot);
    std::map<size_t, Slot> slots_;  // open connections by index (what Received() numbers)
    std::deque<ReceivedUpload> received_;  // the newest connections
    size_t receivedBase_ = 0;              // index of received_.front()
    std::map<int, long long> reserved_;    // bytes on their way, by owner
    std::function<long long()> wallClock_;
    Reclaimed reclaimed_;
    platform::WorkerThreads connections_{lock_};
};

}  // namespace services
