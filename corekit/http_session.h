// The worker of one download attempt: a message-driven state machine that drives one HTTP
// transfer, watched by timer-device watchdogs, and reports as observer notifications whose
// lParam is the worker. The messages of every worker are handled in turn by one thread of the
// process, so a worker costs no thread of its own to start or to end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "corekit/http_download.h"
#include "corekit/runtime.h"
#include "corekit/tobject.h"

namespace platform::net {
class HttpTransfer;
}

namespace corekit {

class DownloadFile;

class THttpSession : public virtual TObject {
public:
    THttpSession();
    // Waits only for a message of this worker being handled; an attempt still running is
    // closed without a report.
    ~THttpSession() override;

    // The most bytes an in-memory reply may have (set before Start).
    void SetMaxBodySize(uint64_t bytes) { maxBody_ = bytes; }
    // How long an attempt waits for the response to begin (set before Start; 0: kResponseTimeoutMs).
    void SetResponseTimeout(unsigned ms) { responseMs_ = ms > 0 ? ms : kResponseTimeoutMs; }
    // The attempt failed on a reply longer than that; read once completion was reported.
    bool BodyTooLarge() const { return tooLarge_; }

    // Cracks the URL and opens the first attempt; false (nothing started) for a URL that is not
    // http(s) with a host.
    bool Start(const tagREQ_PARAMS& request);
    // Asks the thread to abort the attempt (failure reported).
    void Abort();

    virtual void OnProgress(int perMille);
    virtual void OnComplete(int ok);

    // Filled by the thread; read by the downloader once completion was reported. The body is
    // handed over (moved) since the worker has no further use for it.
    std::string TakeBody() { return std::move(body_); }
    const std::string& HeaderText() const { return headerText_; }
    int Status() const { return status_; }
    // True when an attempt reached its host (see HttpTransfer::RequestSent).
    bool RequestSent() const { return requestSent_; }

    // The watchdogs of an attempt: no response within `responseMs` of opening, or no progress
    // of the transfer within `readMs`. Timed by the platform clock.
    static constexpr unsigned kResponseTimeoutMs = 20000;
    static constexpr unsigned kReadTimeoutMs = 10000;

private:
    enum class State { Idle, Requesting, Reading };
    struct Core;
    class Runner;

    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    void Handle(const MSG& msg);
    void Open(bool fresh);
    void OnRequestComplete(int error);
    void ReadAvailable();
    void ReportProgress();
    void ReserveBody(size_t bytes);
    // Ends the attempt on an in-memory reply past the limit; asking again would end the same way.
    void FailTooLarge();
    bool AppendBody(const char* data, size_t size);
    void CloseAttempt();
    // A failed request or read: counted, and re-opened while attempts are left.
    void FailAttempt();
    void ArmWatchdog(unsigned ms);
    void KillWatchdog();
    static void CALLBACK WatchdogFired(UINT timerId, UINT msg, DWORD_PTR core, DWORD_PTR, DWORD_PTR);

    std::string body_;
    std::string headerText_;
    int status_ = 0;
    uint64_t maxBody_ = UINT64_MAX;
    unsigned responseMs_ = kResponseTimeoutMs;
    bool tooLarge_ = false;
    bool https_ = false;
    std::string savePath_;
    std::string host_;
    int port_ = 0;
    std::string object_;
    std::string url_;
    std::string postBody_;
    // Shared with queued messages and the transfer's wake, which may outlive the worker.
    std::shared_ptr<Core> core_;
    std::unique_ptr<platform::net::HttpTransfer> transfer_;
    State state_ = State::Idle;
    std::unique_ptr<DownloadFile> file_;
    uint64_t received_ = 0;
    uint64_t contentLength_ = 0;
    int retries_ = 0;
    int attempts_ = 0;
    bool requestSent_ = false;
    bool reopenPending_ = false;  // a re-open is queued for a failed attempt
    UINT watchdog_ = 0;
    uint32_t attemptId_ = 0;  // names the transfer whose completions count
    DWORD startTick_ = 0;
};

}  // namespace corekit
