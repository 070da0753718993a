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

    if (options_.httpPort > 0) {
        if (!http_.bind_to_port("127.0.0.1", options_.httpPort)) return false;
        httpPort_ = options_.httpPort;
    } else {
        httpPort_ = http_.bind_to_any_port("127.0.0.1");
        if (httpPort_ <= 0) return false;
    }
    http_.WidenBacklog();
    if (!upload_->Start(options_.uploadPort)) {
        http_.stop();
        return false;
    }
    if (!relay_->Start(options_.relayPort)) {
        upload_->Stop();
        http_.stop();
        return false;
    }
    if (!im_->Start(options_.imPort)) {
        relay_->Stop();
        upload_->Stop();
        http_.stop();
        return false;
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
