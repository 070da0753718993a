// The transfer relay: joins the two ends of a file or buffer transfer that cannot go directly.
#pragma once

namespace services {

class Server;

class RelayServer {
public:
    explicit RelayServer(Server& server);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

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
