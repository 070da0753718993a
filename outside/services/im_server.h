// The IM server: accounts, friends and groups, presence, message routing and the offline store, on 127.0.0.1 in length-prefixed frames.
#pragma once

namespace services {

class Server;

class ImServer {
public:
    explicit ImServer(Server& server);
    ~ImServer();
    ImServer(const ImServer&) = delete;
    ImServer& operator=(const ImServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free one).
    bool Start(int port);
    // Ends the listener and every connection, and waits for their threads.
    void Stop();
    int Port() const { return port_; }

private:
    Server& server_;
    int port_ = 0;
};

}  // namespace services
