// The upload server: receives files in the uploader's protocol.
#pragma once

namespace services {

class Server;

class UploadServer {
public:
    explicit UploadServer(Server& server);
    ~UploadServer();
    // Listens on 127.0.0.1:port (0 picks a free one).
    bool Start(int port);
    void Stop();
    int Port() const { return port_; }

private:
    Server& server_;
    int port_ = 0;
};

}  // namespace services
