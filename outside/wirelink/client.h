// The library's state: one connection to the IM server, its network thread, and the cache of
// self, friends, classes, pages and details filled from the server's answers. The suite's C
// calls use the current client (CurrentClient); tests may run further clients in one process.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/wirelink/im.h"
#include "outside/improto/catalogue.h"
#include "outside/wirelink/session.h"

namespace wirelink::detail {

class Client {
public:
    Client();
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // TNW_Login: a TNW_LOGIN_* result. The password is used for this one frame and not kept.
    int Login(const std::string& host, int port, const std::string& account, const std::string& password,
              int timeoutMs = 20000);
    void Logout();
    bool SignedIn() const;

    // Where the per-user folders go; default <program folder>/users.
    void SetDataRoot(const std::string& folder);

    // Events.
    void SetCallback(TNW_CALLBACK cb, void* user);
    // Runs `task` on the library's thread (at once when called there); false when the thread
    // is not running.
    bool Post(std::function<void()> task);
    // Raises an event to the registered callbacks on the calling thread.
    void Raise(int type, void* data);

    // Reads.
    int SelfId() const;
    std::string SessionId() const;
    bool Self(improto::UserRecord* out) const;
    // A friend, a class member or a fetched user; false when not known.
    bool User(int id, improto::UserRecord* out) const;
    bool IsOnline(int id) const;
    int DefaultGroup() const;
    std::set<int> Members(int groupId) const;
    std::string GroupName(int groupId) const;
    bool ClassOf(int userId, int* first, int* second) const;
    bool IsClass(int id) const;

    // Sends one frame; false when not signed in or the frame is refused.
    bool Send(const improto::Message& message);

    // Peers (session.h).
    bool SendToPeer(int peerId, const std::string& channel, const std::string& payload);
    void SetPeerHandler(const std::string& channel, PeerHandler handler);
    void SetPeerUnreachableHandler(const std::string& channel, PeerUnreachableHandler handler);
    std::string RelayHost() const;
    int RelayPort() const;
    std::string UserDataDir() const;

private:
    struct ClassInfo {
        int parent = 0;
        std::string name;
        int count = 0;
    };
    struct Pending {
        int type;
        tpacket packet;
    };

    void Run();
    bool WriteFrame(const improto::Message& message);
    // The network thread: writes what the outbox holds as far as the socket takes it; false when
    // the connection is broken.
    bool FlushOutbox(int fd);
    bool OutboxWaiting();
    void Dispatch(const improto::Message& message);
    void OnSignInReply(const improto::Message& m);
    void OnSignInDone();
    void OnPresence(const improto::Message& m);
    // Friends' records into the cache.
    void KeepFriends(const std::vector<improto::Message>& records);
    void OnFriendAdded(const improto::Message& m);
    void OnFriendRemoved(const improto::Message& m);
    void OnInfo(const improto::Message& m);
    void OnVocation(const improto::Message& m);
    void OnQuery(const improto::Message& m);
    void OnName(const improto::Message& m);
    void OnPeer(const improto::Message& m);
    void OnError(const improto::Message& m);
    // A text: a held one is raised once per store and acknowledged (after the raise), so that a
    // delivery the server repeats after going down is dropped here.
    void OnTextIn(const improto::Message& m);
    // A user's profile or industry class changed: the cache, then events 12 (and 14 for our own
    // class).
    void OnUserChanged(const improto::Message& m);
    // Sends the acknowledgements gathered while the last read was dispatched, in one frame.
    void FlushAcks();
    // Texts and friend requests: those the sign-in brought (held while away), and those that
    // found no callback, are kept for the session and replayed to each callback registered
    // later, so that a buddy list that registers after the host's sign-in still gets them.
    void RaiseKept(int type, tpacket packet, bool fromSignIn);
    void RaiseId(int type, int id);
    // The registered callbacks as they are now (callbackLock_ held), and a raise to such a list.
    std::shared_ptr<const std::vector<std::pair<TNW_CALLBACK, void*>>> CallbacksLocked();
    void RaiseTo(const std::vector<std::pair<TNW_CALLBACK, void*>>& callbacks, int type, void* data);
    // Calls `cb` unless its registration is gone; a removal from another thread waits for it.
    void CallRegistered(TNW_CALLBACK cb, void* user, int type, void* data);
    void RunTasks();
    void Finish(int result);  // wakes a waiting Login
    void JoinThread();

    // Lifetime: Login/Logout.
    std::mutex lifeLock_;
    std::thread thread_;
    int socket_ = -1;
    int wakeFd_ = -1;

    std::mutex sendLock_;     // socket_, wakeFd_, outbox_, outboxSent_
    std::string outbox_;      // frames the socket did not take yet; the network thread writes them
    size_t outboxSent_ = 0;   // of outbox_, the bytes written already

    mutable std::mutex lock_;  // everything below
    std::condition_variable loginDone_;
    int loginResult_ = 1;       // pending while `loginWaiting_`
    bool loginWaiting_ = false;
    bool signedIn_ = false;
    bool running_ = false;
    bool loggingOut_ = false;
    bool signedInElsewhere_ = false;  // the server said so before it closed the connection
    std::chrono::steady_clock::time_point logoutDeadline_;
    int selfId_ = 0;
    std::string session_;
    improto::UserRecord self_;
    int defaultGroup_ = 0;
    std::string relayHost_;
    int relayPort_ = 0;
    std::string dataRoot_;
    std::string userDir_;
    std::map<int, improto::UserRecord> users_;
    std::set<int> friends_;
    std::map<int, ClassInfo> classes_;
    std::map<int, std::vector<int>> pages_;
    std::deque<std::function<void()>> tasks_;
    std::string store_;  // the server's store of held texts, as its sign-in reply names it
    // Held texts already raised, by stored number, for one store and user; kept across sessions
    // (a server that went down before it forgot them sends them again), bounded.
    std::string shownStore_;
    int shownUser_ = 0;
    std::set<int> shownIds_;
    std::deque<int> shownOrder_;

    std::vector<int> acks_;  // the network thread's alone

    std::mutex callbackLock_;
    std::condition_variable callbackIdle_;
    std::vector<std::pair<TNW_CALLBACK, void*>> callbacks_;
    // callbacks_ as it was at its last change, shared by the raises that come until the next:
    // an event does not copy the list.
    std::shared_ptr<const std::vector<std::pair<TNW_CALLBACK, void*>>> callbackSnapshot_;
    std::vector<void*> calling_;  // user data of the calls in progress
    std::vector<Pending> backlog_;

    std::mutex peerLock_;
    std::map<std::string, std::shared_ptr<PeerHandler>> peerHandlers_;
    std::map<std::string, std::shared_ptr<PeerUnreachableHandler>> unreachableHandlers_;
};

// The client the C calls use: the one a ScopedCurrentClient set for this thread, else on a
// client's own thread that client, elsewhere the process's.
Client& CurrentClient();
// The process's client (made on first use).
Client& ProcessClient();

// Makes `client` the current one of the calling thread while it lives (tests).
class ScopedCurrentClient {
public:
    explicit ScopedCurrentClient(Client& client);
    ~ScopedCurrentClient();
    ScopedCurrentClient(const ScopedCurrentClient&) = delete;
    ScopedCurrentClient& operator=(const ScopedCurrentClient&) = delete;

private:
    Client* previous_;
};

// Builds a packet event's XML when it has no document of its own.
std::string PacketXml(const std::vector<std::pair<std::string, std::string>>& fields);

}  // namespace wirelink::detail
