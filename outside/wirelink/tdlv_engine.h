// Direct delivery between two clients. The sender offers an item to the peer through the IM
// server; the peer answers with the port of its loopback listener and a one-time token; the
// sender connects, presents the token and streams the bytes; the receiver acknowledges them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/transfer_internal.h"
#include "platform/base/worker_threads.h"

namespace wirelink::detail {

// What direct delivery needs of the session: messages to and from peers, the sender of an
// incoming one as the server authenticated it.
class PeerLink {
public:
    using Handler = std::function<void(int fromId, const std::string& payload)>;
    virtual ~PeerLink() = default;
    virtual bool Send(int peerId, const std::string& payload) = 0;
    // An empty handler removes it.
    virtual void SetHandler(Handler handler) = 0;
    // Told when a message could not reach `peerId` because it is not online; an empty handler
    // removes it. A link that cannot tell leaves offers to the answer time-out.
    using UnreachableHandler = std::function<void(int peerId)>;
    virtual void SetUnreachableHandler(UnreachableHandler handler) { (void)handler; }
    // Whether `peerId` is in the own friend list. A link that cannot tell says no: only an open
    // chat lets that peer's object files in.
    virtual bool IsFriend(int peerId) {
        (void)peerId;
        return false;
    }
    // Whether peers can be reached now at all (the session is signed in). A send while they
    // cannot fails at once, by its result, instead of as an event after the call said it started.
    virtual bool Ready() { return true; }
};

struct DirectOptions {
    int answerTimeoutMs = 15000;   // an offer unanswered this long failed
    int connectTimeoutMs = 15000;  // an accepted item whose sender did not connect this long failed
    // A stream in which no byte moved this long failed, and so did an acknowledgement that did
    // not come this long after the last byte was taken. Only time without progress counts: a
    // transfer on a slow link may take any time as long as it moves.
    int idleTimeoutMs = 30000;
    // The pace a message, picture or object file must keep (FinishJudge); ordinary files have none.
    PaceBounds pace;
    int cancelGraceMs = 2000;      // a broken stream waits this long for the peer's cancel
    bool listen = true;            // false: a client without a listener (tests)
    // Object files come without asking: each is bounded, and so is what one peer may send while
    // its chat is open (counted as accepted; closing the chat starts it afresh).
    long long maxObjectBytes = 4LL << 20;
    long long maxObjectBytesPerPeer = 64LL << 20;
    // Tests: asked before each worker thread starts; true makes that start fail as it does under
    // a process limit.
    std::function<bool()> failThreadStart;
    // The folder (code page 936) of items accepted without asking; the session's when unset.
    std::function<std::string()> receiveFolder;
};

class DirectEngine {
public:
    DirectEngine(PeerLink& link, DirectOptions options = DirectOptions());
    ~DirectEngine();
    DirectEngine(const DirectEngine&) = delete;
    DirectEngine& operator=(const DirectEngine&) = delete;

    void SetCallback(TDLV_CALLBACK callback, void* user);
    int SendBuffer(int friendId, const char* data, int compLen, int origLen, const std::string& id,
                   const std::string& date, int cp, int second, int kind);
    int SendFile(int friendId, const std::string& path, int fileSize, const std::string& id, const std::string& date,
                 int cp, int second, int kind, int silence);
    int GetSendBufferInfo(const char* id, tagTDLV_INFO* info, int size);
    int GetReceivedBufferInfo(const char* id, tagTDLV_INFO* info, int size);
    int GetReceivedBuffer(const char* id, char* buffer, int capacity, int* origLen, tagTDLV_INFO* info, int size);
    int GetSendFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size);
    int GetReceivedFile(const char* id, char* path, int pathSize, tagTDLV_INFO* info, int size);
    void ReleaseSendBuffer(const char* id);
    void ReleaseReceiveBuffer(const char* id);
    void ReleaseSendFile(const char* id);
    void ReleaseRecvFile(const char* id);
    void SetReceivedFileName(const char* id, const char* path);
    void CancelSendFile(int friendId, const char* id);
    void CancelReceivedFile(int friendId, const char* id);
    void MbChatDestroy(int friendId);
    // Ordinary files from the friend that the user accepted and that have not ended yet.
    int FilesBeingReceived(int friendId) const;

    // The listener's port; 0 without one.
    int ListenPort() const;
    // Closes the listener but keeps answering with its port: the sender's connect is refused.
    void CloseListenerForTest();
    // Tests: a fault of this engine's direct streams from now on. The sending end drops the
    // connection right after its token, or cuts it after half the bytes (both for the relay, as
    // a broken network is); the receiving end fails to store what arrives (a local failure,
    // which the sender hears of as such).
    // kStallHalfway: the sending end stops after half the bytes and holds the connection until
    // the transfer ends (a stalled network), so a cancel lands in the middle of a transfer, or
    // until the receiving end goes away (its client killed), which breaks the stream.
    // kStallObjectsHalfway stalls only object files: a message's body goes, its picture stalls.
    enum class StreamFault { kNone, kDropAfterToken, kCutHalfway, kFailStore, kStallHalfway, kStallObjectsHalfway };
    void SetStreamFaultForTest(StreamFault fault) { m_fault = fault; }
    // Tests: how many of this engine's sends have not ended yet (offered, waiting or running).
    size_t SendsUnderWayForTest();

    struct Record;

private:
    struct Event {
        int code;
        std::string id;
        int v2;
        int v3;
    };

    void OnPeerMessage(int fromId, const std::string& payload);
    void OnPeerUnreachable(int peerId);
    void OnOffer(int fromId, std::map<std::string, std::string>& fields);
    void OnAnswer(int fromId, const std::string& op, std::map<std::string, std::string>& fields);

    void Raise(int code, const std::string& id, int v2 = 0, int v3 = 0);
    void Dispatch();
    void StartListener();
    void AcceptLoop();
    void ServeConnection(int fd);
    void RunSend(std::shared_ptr<Record> rec, int port, std::string token);
    // The receiver's acknowledgement, waited for while the bytes sent still move.
    bool WaitAcknowledged(int fd);
    void RunReceive(std::shared_ptr<Record> rec, int fd);
    // False when the thread could not start (or the engine is stopping); the work is dropped.
    bool Spawn(std::function<void()> work);
    // An object file from `peer`: a friend's, or one with an open chat, within the limits.
    // Counts it when it is let in. Caller holds m_lock.
    bool AdmitObjectLocked(int peer, bool isFriend, long long size);

    // Moves a record to its end once; false when it had ended already. Caller holds m_lock.
    bool FinishLocked(Record& rec, int state);
    // Ends it as failed and tells the callbacks and the peer; nothing when it had ended already.
    void FailLocked(Record& rec, int reason);
    // A stream broke: the peer's cancel or fail notice may be on its way; wait a little for it.
    bool WaitEndedByPeer(Record& rec);
    void CancelLocked(std::shared_ptr<Record> rec, bool tellPeer);
    // An outgoing record as both kinds of offer start it.
    static std::shared_ptr<Record> NewOffer(int friendId, const std::string& id, int kind, int cp, int second,
                                            const std::string& date);
    // Cancels and forgets a sent or received record of the file or the buffer kinds.
    void ReleaseRecord(bool outgoing, const char* id, bool file);
    void SendToPeerAsync(int peerId, std::string payload);
    void Progress(Record& rec, long long done, long long total, int& lastPercent,
                  std::chrono::steady_clock::time_point& lastSpeed, long long& bytesAtLastSpeed);
    std::shared_ptr<Record> FindLocked(bool outgoing, const char* id) const;
    int FillInfo(const Record& rec, tagTDLV_INFO* info, int size) const;
    std::string ReceiveFolderPath() const;

    // What the session's handler reaches; cleared (waiting for a running handler) when the engine ends.
    struct HandlerGuard {
        std::mutex lock;
        DirectEngine* engine = nullptr;
    };

    PeerLink& m_link;
    std::shared_ptr<HandlerGuard> m_guard = std::make_shared<HandlerGuard>();
    DirectOptions m_options;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;
    std::vector<std::pair<TDLV_CALLBACK, void*>> m_callbacks;
    bool m_inCall = false;      // the dispatcher is in a callback...
    void* m_calling = nullptr;  // ...of this user data
    std::vector<Event> m_events;
    std::map<std::string, std::shared_ptr<Record>> m_sent;
    std::map<std::string, std::shared_ptr<Record>> m_received;
    // Per peer, until TDLV_MbChatDestroy closes the chat: whether it is open (we sent the peer
    // something, or a message buffer of theirs arrived) and the object bytes let in meanwhile.
    struct PeerChat {
        bool open = false;
        long long objectBytes = 0;
    };
    std::map<int, PeerChat> m_chats;
    platform::WorkerThreads m_workers{m_lock};
    std::thread m_dispatcher;
    int m_listenFd = -1;
    int m_listenPort = 0;
    int m_stopFd = -1;
    std::atomic<StreamFault> m_fault{StreamFault::kNone};
};

// The engine behind the TDLV_* calls, bound to the signed-in session; it lives as long as the
// process.
DirectEngine& GlobalDirectEngine();

}  // namespace wirelink::detail
