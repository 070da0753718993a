// The local services host: one HTTP server and one upload listener on 127.0.0.1, shared state
// in SQLite (and uploaded files in the state folder). Each service installs its endpoints and
// tables before the server listens.
#pragma once

#include "outside/services/http_host.h"

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace services {

class TestControls;
class UploadServer;
class ImServer;
class RelayServer;
class PosterService;
class ProductReviewer;

struct ServerOptions {
    std::string stateDb;  // file of the state database; empty keeps it in memory
    int httpPort = 0;     // 0 picks a free port
    int uploadPort = 0;   // 0 picks a free port
    int imPort = 0;       // the IM server; 0 picks a free port
    int relayPort = 0;    // the transfer relay; 0 picks a free port
    // The scripted replies and /_test/ endpoints (TestControls): whoever reaches the port could
    // rewrite every answer, so only tests turn them on.
    bool testControls = false;
    // PBKDF2 rounds for the IM accounts' password hashes (each row keeps its own count). Test
    // fixtures lower it: the full strength under the sanitizers costs seconds per started host.
    int passwordIterations = 100000;
    HttpLimits http;
};

class Server {
public:
    using Options = ServerOptions;

    explicit Server(Options options = Options());
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Installs the services, binds 127.0.0.1 and serves on worker threads. False when a port
    // cannot be bound or the state database cannot be opened.
    bool Start();
    void Stop();

    int HttpPort() const { return httpPort_; }
    int UploadPort() const;
    int ImPort() const;
    int RelayPort() const;
    // "http://127.0.0.1:<port>"
    std::string BaseUrl() const;

    HttpHost& Http() { return http_; }
    // Where uploaded files are kept: "uploads" beside the state database, or a private
    // temporary folder (removed by Stop) when the database is in memory. Mode 0700.
    const std::string& FilesFolder() const { return filesFolder_; }
    // The state database; every use holds StateMutex().
    sqlite3* State() { return state_; }
    std::mutex& StateMutex() { return stateMutex_; }

    const Options& options() const { return options_; }
    TestControls& Controls() { return *controls_; }
    UploadServer& Upload() { return *upload_; }
    ImServer& Im() { return *im_; }
    RelayServer& Relay() { return *relay_; }
    PosterService& Poster() { return *poster_; }
    ProductReviewer& Reviewer() { return *reviewer_; }

private:
    Options options_;
    HttpHost http_;
    std::thread httpThread_;
    int httpPort_ = 0;
    std::string filesFolder_;
    bool filesFolderIsTemporary_ = false;
    sqlite3* state_ = nullptr;
    std::mutex stateMutex_;
    std::unique_ptr<TestControls> controls_;
    std::unique_ptr<UploadServer> upload_;
    std::unique_ptr<ImServer> im_;
    std::unique_ptr<RelayServer> relay_;
    std::unique_ptr<PosterService> poster_;
    std::unique_ptr<ProductReviewer> reviewer_;
    bool started_ = false;
};

// Adds the configuration service's endpoints and tables.
void InstallConfigService(Server& server);

// `bytes` random bytes from the system's generator as lower-case hex; empty when it fails.
std::string RandomHex(size_t bytes);

}  // namespace services
