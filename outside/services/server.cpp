#include "outside/services/server.h"

#include "outside/services/product_service.h"
#include "outside/services/app_service.h"
#include "outside/services/face_service.h"
#include "outside/services/leave_service.h"
#include "outside/services/web_pages.h"
#include "outside/services/mail_service.h"
#include "outside/services/test_controls.h"
#include "outside/services/upload_server.h"
#include "outside/services/upgrade_service.h"
#include "outside/services/im_server.h"
#include "outside/services/relay_server.h"
#include "outside/services/poster_service.h"
#include "outside/services/product_review.h"

#include <openssl/rand.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace services {

Server::Server(Options options)
    : options_(std::move(options)),
      controls_(std::make_unique<TestControls>(*this)),
      upload_(std::make_unique<UploadServer>(*this)),
      im_(std::make_unique<ImServer>(*this)),
      relay_(std::make_unique<RelayServer>(*this)),
      poster_(std::make_unique<PosterService>(*this)),
      reviewer_(std::make_unique<ProductReviewer>(*this)) {}

Server::~Server() { Stop(); }

namespace {

// The folder of uploaded files: made 0700, or an existing one narrowed to 0700.
bool MakePrivateFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    return !error && chmod(path.c_str(), 0700) == 0;
}

std::string NewTemporaryFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/services-files-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();  // mkdtemp makes it 0700
}

// The ports a state file's clients were last given: their caches (site lists, settings, the
// sign-in address) hold addresses with them, so a later run on the same state takes the same
// ports again where they are free.
bool KeepPortsTable(sqlite3* db) {
    return sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS svc_ports(name TEXT PRIMARY KEY, port INTEGER NOT NULL)",
                        nullptr, nullptr, nullptr) == SQLITE_OK;
}

int KeptPort(sqlite3* db, const char* name) {
    int port = 0;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT port FROM svc_ports WHERE name = ?", -1, &statement, nullptr) != SQLITE_OK)
        return 0;
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(statement) == SQLITE_ROW) port = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    return port > 0 && port <= 65535 ? port : 0;
}

void KeepPort(sqlite3* db, const char* name, int port) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO svc_ports(name, port) VALUES(?, ?)", -1, &statement,
                           nullptr) != SQLITE_OK)
        return;
    sqlite3_bind_text(statement, 1, name, -1, SQLITE_STATIC);
    sqlite3_bind_int(statement, 2, port);
    sqlite3_step(statement);
    sqlite3_finalize(statement);
}

// Starts a listener on the asked port, or else on the kept one while it is free, or else on
// any free port.
template <typename StartOn>
bool StartOnPort(int asked, int kept, StartOn start) {
    if (asked > 0) return start(asked);
    return (kept > 0 && start(kept)) || start(0);
}

}  // namespace

std::string RandomHex(size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned char b : raw) {
        text.push_back(hex[b >> 4]);
        text.push_back(hex[b & 15]);
    }
    return text;
}

bool Server::Start() {
    if (started_) return true;
    if (options_.stateDb.empty()) {
        filesFolder_ = NewTemporaryFolder();
        filesFolderIsTemporary_ = true;
    } else {
        const std::filesystem::path db(options_.stateDb);
        filesFolder_ = (db.has_parent_path() ? db.parent_path() / "uploads" : std::filesystem::path("uploads")).string();
        filesFolderIsTemporary_ = false;
    }
    if (filesFolder_.empty() || !MakePrivateFolder(filesFolder_)) return false;
    const std::string db = options_.stateDb.empty() ? std::string(":memory:") : options_.stateDb;
    if (sqlite3_open(db.c_str(), &state_) != SQLITE_OK) {
        sqlite3_close(state_);
        state_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(state_, 5000);

    http_.SetLimits(options_.http);
    InstallConfigService(*this);
    poster_->Install();
    InstallUpgradeService(*this);
    InstallProductService(*this);
    InstallAppService(*this);
    InstallMailService(*this);
    InstallLeaveService(*this);
    InstallFaceService(*this);
    InstallWebPages(*this);
    // Last: its catch-all routes answer only what no service routed.
    if (options_.testControls) controls_->Install();
    if (!http_.StartWorkers()) return false;

    // The library's default also sets SO_REUSEPORT, with which a second host of the same user
    // would share a port another one listens on: a kept port that another program took
    // meanwhile must fail to bind instead.
    http_.set_socket_options([](socket_t sock) {
        const int on = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    });
    // Only a state that outlives the run has clients that cached its ports.
    const bool keepPorts = !options_.stateDb.empty() && KeepPortsTable(state_);
    const auto kept = [&](const char* name) { return keepPorts ? KeptPort(state_, name) : 0; };
    const bool httpBound = StartOnPort(options_.httpPort, kept("http"), [this](int port) {
        if (port == 0) return (httpPort_ = http_.bind_to_any_port("127.0.0.1")) > 0;
        if (!http_.bind_to_port("127.0.0.1", port)) return false;
        httpPort_ = port;
        return true;
    });
    if (!httpBound) return false;
    http_.WidenBacklog();
    if (!StartOnPort(options_.uploadPort, kept("upload"), [this](int port) { return upload_->Start(port); })) {
        http_.stop();
        return false;
    }
    if (!StartOnPort(options_.relayPort, kept("relay"), [this](int port) { return relay_->Start(port); })) {
        upload_->Stop();
        http_.stop();
        return false;
    }
    if (!StartOnPort(options_.imPort, kept("im"), [this](int port) { return im_->Start(port); })) {
        relay_->Stop();
        upload_->Stop();
        http_.stop();
        return false;
    }
    if (keepPorts) {
        std::lock_guard<std::mutex> g(stateMutex_);
        KeepPort(state_, "http", httpPort_);
        KeepPort(state_, "upload", upload_->Port());
        KeepPort(state_, "relay", relay_->Port());
        KeepPort(state_, "im", im_->Port());
    }
    httpThread_ = std::thread([this] { http_.listen_after_bind(); });
    // Stop() before the loop runs would be lost, so wait until it does.
    while (!http_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    started_ = true;
    return true;
}

void Server::Stop() {
    if (started_) {
        controls_->Interrupt();  // scripted delays would hold the workers Shutdown joins
        http_.stop();
        if (httpThread_.joinable()) httpThread_.join();
        http_.Shutdown();
        reviewer_->Stop();  // before the IM server it tells and the state it reads
        im_->Stop();
        relay_->Stop();
        upload_->Stop();
        started_ = false;
    }
    http_.Shutdown();  // a start that failed half-way
    if (state_) {
        sqlite3_close(state_);
        state_ = nullptr;
    }
    if (filesFolderIsTemporary_ && !filesFolder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(filesFolder_, ignored);
        filesFolder_.clear();
    }
}

int Server::UploadPort() const { return upload_->Port(); }
int Server::ImPort() const { return im_->Port(); }
int Server::RelayPort() const { return relay_->Port(); }

std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

}  // namespace services
