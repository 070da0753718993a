// The IM server: accounts, friends and groups, industry classes, directory search, friend
// requests, presence, message routing, the offline store, remark names and forwarding between
// peers, on 127.0.0.1 in length-prefixed frames (outside/improto). One thread per connection;
// the sender of everything routed is the connection's signed-in user, never a frame field.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/improto/catalogue.h"
#include "outside/services/im_store.h"
#include "platform/base/worker_threads.h"

namespace services {

class Server;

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
    // The signed-in user a session id was issued to; 0 for any other text.
    int SessionUser(const std::string& sessionId) const;
    int OnlineCount() const;
    // Closes the user's connection as a network failure would; false when not online.
    bool DropConnection(int userId);
    // Frames refused (malformed, oversized) since start.
    int RefusedFrames() const { return refused_.load(); }

private:
    struct Connection;
    using ConnectionPtr = std::shared_ptr<Connection>;

    void Accept();
    void Serve(const ConnectionPtr& connection);
    bool Send(const ConnectionPtr& connection, const improto::Message& message);
    // Sends to the user when online; false otherwise.
    bool SendToUser(int userId, const improto::Message& message);
    ConnectionPtr Online(int userId) const;
    void SignedOut(const ConnectionPtr& connection);

    // Handlers (im_handlers.cpp). False ends the connection.
    bool Handle(const ConnectionPtr& c, const improto::Message& m);
    bool HandleSignIn(const ConnectionPtr& c, const improto::Message& m);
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

    mutable std::mutex lock_;
    std::vector<ConnectionPtr> connections_;  // open ones, to end at stop
    platform::WorkerThreads workers_{lock_};
    std::map<int, ConnectionPtr> online_;  // signed-in user -> its connection
};

}  // namespace services
