#include "outside/services/server.h"

#include "outside/services/test_controls.h"
#include "outside/services/upload_server.h"
#include "outside/services/im_server.h"
#include "outside/services/relay_server.h"
#include "outside/services/poster_service.h"

#include <chrono>

namespace services {

Server::Server(Options options)
    : options_(std::move(options)),
      controls_(std::make_unique<TestControls>(*this)),
      upload_(std::make_unique<UploadServer>(*this)),
      im_(std::make_unique<ImServer>(*this)),
      relay_(std::make_unique<RelayServer>(*this)),
      poster_(std::make_unique<PosterService>(*this)) {}

Server::~Server() { Stop(); }

bool Server::Start() {
    if (started_) return true;
    const std::string db = options_.stateDb.empty() ? std::string(":memory:") : options_.stateDb;
    if (sqlite3_open(db.c_str(), &state_) != SQLITE_OK) {
        sqlite3_close(state_);
        state_ = nullptr;
        return false;
    }
    sqlite3_busy_timeout(state_, 5000);

    InstallConfigService(*this);
    poster_->Install();
    // Last: its catch-all routes answer only what no service routed.
    controls_->Install();

    if (options_.httpPort > 0) {
        if (!http_.bind_to_port("127.0.0.1", options_.httpPort)) return false;
        httpPort_ = options_.httpPort;
    } else {
        httpPort_ = http_.bind_to_any_port("127.0.0.1");
        if (httpPort_ <= 0) return false;
    }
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
        controls_->Interrupt();  // scripted delays would hold the workers http_.stop() joins
        http_.stop();
        if (httpThread_.joinable()) httpThread_.join();
        im_->Stop();
        relay_->Stop();
        upload_->Stop();
        started_ = false;
    }
    if (state_) {
        sqlite3_close(state_);
        state_ = nullptr;
    }
}

int Server::UploadPort() const { return upload_->Port(); }
int Server::ImPort() const { return im_->Port(); }
int Server::RelayPort() const { return relay_->Port(); }

std::string Server::BaseUrl() const { return "http://127.0.0.1:" + std::to_string(httpPort_); }

}  // namespace services
