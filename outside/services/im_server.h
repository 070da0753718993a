// The IM server: accounts, friends and groups, industry classes, directory search, friend
// requests, presence, message routing, the offline store, remark names and forwarding between
// peers, on 127.0.0.1 in length-prefixed frames (outside/improto). One thread per connection;
// the sender of everything routed is the connection's signed-in user, never a frame field.
// Connections that have not signed in are few (capped in all and per peer address) and short
// (a sign-in time-out); past a cap, the one that has waited longest without asking to sign in
// makes room for the newcomer, so that idle sockets from the address every local client shares
// cannot shut out a real sign-in; one whose bytes are being handled, or an attempt in its
// check, never does. An attempt waiting in its account's line gives way next (of the address
// holding the most places, the one its line would check last), so lines at any set of accounts
// never keep a newcomer out (SignInGuard).
// Wrong guesses waiting out their pauses are counted apart. Signed-in ones have a larger cap of
// their own.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/improto/catalogue.h"
#include "outside/services/accept_limits.h"
#include "outside/services/im_sign_in_guard.h"
#include "outside/services/im_store.h"
#include "platform/base/worker_threads.h"

namespace services {

class Server;

struct ImLimits {
    int signInTimeoutMs = 5000;    // a connection must have signed in by then
    int maxPending = 256;          // connections not signed in, in all; when full, the oldest
                                   // idle one (no sign-in asked) of the address holding the
                                   // most makes room, else that address's last attempt in a
                                   // line, else the longest line's last, else the oldest idle
                                   // one of any address
    int maxPendingPerAddress = 64; // ... from one peer address; when full, that address's
                                   // oldest idle one makes room, else its last attempt in the
                                   // line holding the most of them
    int maxSignedIn = 4096;        // signed-in connections (fewer when descriptors are short)
    int offlinePage = 50;          // held texts sent before the client acknowledges them
    ImStore::HeldLimits held;      // held texts and friend requests
    SignInPolicy signIn;           // failed sign-ins and password checks
};

class ImServer {
public:
    explicit ImServer(Server& server);
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free one); creates the tables (and the demo data
    // in a new state database).
    bool Start(int port);
    // Ends the listener and every connection, and waits for their threads.
    void Stop();
    int Port() const { return port_; }

    // Test controls.
    ImStore& Store() { return store_; }
    // A user who can sign in; its id, or 0 when the account is taken.
    int AddAccount(const std::string& account, const std::string& password, improto::UserRecord profile = {});
    bool MakeFriends(int a, int b) { return store_.AddFriendship(a, b); }
    bool IsOnline(int userId) const;
    // The user whose signed-in connection was given this session id; 0 for any other text. A
    // session ends with its connection (a newer sign-in of the account ends the older one).
    int UserOfSession(const std::string& sessionId) const;
    // The service reviewed product `productId` of `userId`: the user's client hears the verdict
    // when it is signed in (false when it is not).
    bool NotifyAudit(int userId, int productId, bool passed);
    int OnlineCount() const;
    // Closes the user's connection as a network failure would; false when not online.
    bool DropConnection(int userId);
    // Frames refused (malformed, oversized) since start.
    int RefusedFrames() const { return refused_.load(); }
    // Limits (ImLimits' defaults until set); the caps apply to connections accepted afterwards.
    void SetLimits(const ImLimits& limits);
    ImLimits Limits() const;
    void SetThreadStartHook(ThreadStartHook hook);
    // Connections accepted and not yet signed in; connections refused at accept since start.
    int PendingCount() const;
    int RefusedConnections() const { return refusedConnections_.load(); }
    // Password checks started since start; a hook run inside each before the hash is computed.
    int PasswordChecks() const { return guard_.ChecksStarted(); }
    void SetPasswordCheckHook(std::function<void()> hook) { guard_.SetCheckHook(std::move(hook)); }
    // While set, acknowledgements of held texts are ignored, as when the server goes down before
    // it has forgotten them.
    void IgnoreTextAcks(bool ignore) { ignoreAcks_ = ignore; }
    // Replaces a user's profile (industry class included) and tells the user and the friends
    // who are online; false when there is no such user.
    bool UpdateProfile(const improto::UserRecord& record);

private:
    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;

    void Accept();
    // A pending cap is full for a newcomer from `address`: ends the pending connection that has
    // waited longest without asking to sign in (of `address` when it holds its own cap, else of
    // the address holding the most); else that address's attempt its account's line would check
    // last gives way, else the longest line's last; else an idle one of any address goes. False
    // when every one is being handled or checked: the newcomer is then the one refused.
    bool MakeRoomLocked(uint32_t address);
    // Whether the connection still holds its place (false once it gave way to a newcomer).
    bool Counted(const ConnectionPtr& c) const;
    // A wrong guess's pause: the connection leaves the pending counts for the paused ones while
    // they have room (else it keeps its place), and comes back after; false when it finds no
    // place to come back to (it is then ended after its answer).
    void PauseBegins(const ConnectionPtr& c);
    bool PauseEnds(const ConnectionPtr& c);
    void Serve(const ConnectionPtr& connection);
    // While a text batch is open on the calling thread (TextBatch), the frame joins it and goes
    // out with the batch's one write to that connection; `onLost` then runs when that write
    // fails before the frame went out whole. `onLost` is taken only then: after false the
    // caller still has it, to run at once.
    bool Send(const ConnectionPtr& connection, const improto::Message& message,
              std::function<void()>&& onLost = {});
    // Sends to the user when online; false otherwise.
    bool SendToUser(int userId, const improto::Message& message, std::function<void()>&& onLost = {});
    // Texts read together from one connection: what they send to each connection goes out in
    // one write after the last of them, not one write (and one wake-up of the reader) per text.
    class TextBatch;
    ConnectionPtr Online(int userId) const;
    void SignedOut(const ConnectionPtr& connection);

    // Handlers (im_handlers.cpp). False ends the connection.
    bool Handle(const ConnectionPtr& c, const improto::Message& m);
    bool HandleSignIn(const ConnectionPtr& c, const improto::Message& m);
    // Counts the connection as signed in; false when the server holds as many as it may.
    bool AdmitSignedIn(const ConnectionPtr& c, int userId);
    // The next page of held texts, once the previous one has been acknowledged.
    bool SendOfflinePage(const ConnectionPtr& c);
    bool HandleTextAck(const ConnectionPtr& c, const improto::Message& m);
    void SendHeldRefusal(const ConnectionPtr& c, ImStore::Held why, int to, int ref);
    void HandleText(const ConnectionPtr& c, const improto::Message& m);
    void HandleJoinUp(const ConnectionPtr& c, const improto::Message& m);
    void HandleJoinBack(const ConnectionPtr& c, const improto::Message& m);
    void HandleDisJoin(const ConnectionPtr& c, const improto::Message& m);
    void HandleGetInfo(const ConnectionPtr& c, const improto::Message& m);
    void HandleGetVocation(const ConnectionPtr& c, const improto::Message& m);
    void HandleQuery(const ConnectionPtr& c, const improto::Message& m);
    void HandleEditName(const ConnectionPtr& c, const improto::Message& m);
    void HandleQueryName(const ConnectionPtr& c, const improto::Message& m);
    void HandlePeer(const ConnectionPtr& c, const improto::Message& m);
    void SendError(const ConnectionPtr& c, int code, const std::string& text, int ref);
    void AnnouncePresence(int userId, bool online);

    Server& server_;
    ImStore store_;
    int port_ = 0;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::thread acceptThread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> refused_{0};
    std::atomic<int> refusedConnections_{0};
    std::atomic<bool> ignoreAcks_{false};
    SignInGuard guard_;

    mutable std::mutex lock_;
    std::vector<ConnectionPtr> connections_;  // open ones, to end at stop
    platform::WorkerThreads workers_{lock_};
    std::map<int, ConnectionPtr> online_;  // signed-in user -> its connection
    std::map<std::string, int> sessions_;  // session id -> user, while its connection lasts
    ImLimits limits_;
    ThreadStartHook threadStartHook_;
    ConnectionCount pending_;  // not signed in
    ConnectionCount paused_;   // wrong guesses in their pauses, within the same caps as pending_
    int signedIn_ = 0;         // connections counted as signed in
};

}  // namespace services
