#include "corekit/http_session.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "corekit/download_file.h"
#include "corekit/observer_query.h"
#include "corekit/runtime.h"
#include "platform/base/clock.h"
#include "platform/base/large_buffer.h"
#include "platform/base/mmtimer.h"
#include "platform/base/msgqueue.h"
#include "platform/base/thread.h"
#include "platform/net/http_client.h"

namespace corekit {

namespace {

constexpr WPARAM kCmdOpen = 1;
constexpr WPARAM kCmdAbort = 2;
constexpr WPARAM kStatusRequestComplete = 100;
constexpr UINT kWatchdogResolutionMs = 300;
constexpr size_t kReadBlock = 10239;
// Reads per turn of the loop, so that an abort or quit queued meanwhile is seen soon.
constexpr int kReadsPerTurn = 64;
// The most memory set aside ahead of an in-memory body on the word of its Content-Length.
constexpr uint64_t kMaxReserve = 512ull << 20;
// A header block of this size or more leaves the header text empty.
constexpr size_t kHeaderTextLimit = 512;

// A completion names its attempt, so that one left queued by a closed attempt is ignored.
LPARAM PackCompletion(uint32_t attempt, int error) {
    return static_cast<LPARAM>((static_cast<uint64_t>(attempt) << 32) | static_cast<uint32_t>(error));
}
uint32_t AttemptOf(LPARAM packed) { return static_cast<uint32_t>(static_cast<uint64_t>(packed) >> 32); }
int ErrorOf(LPARAM packed) { return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(packed))); }

}  // namespace

// What queued messages and wakes hold: the worker while it lives, and the lock that its
// destruction takes to wait for a message being handled.
struct THttpSession::Core : std::enable_shared_from_this<Core> {
    std::mutex run;
    THttpSession* owner = nullptr;  // guarded by `run`; null once the worker goes
};

// The one thread that handles the messages of every worker, in the order they were posted.
// Never destroyed: wakes and watchdogs may post while the process exits.
class THttpSession::Runner {
public:
    static Runner& Get() {
        static Runner* runner = new Runner;
        return *runner;
    }

    void Post(std::shared_ptr<Core> core, const MSG& msg) {
        {
            std::lock_guard<std::mutex> g(lock_);
            queue_.push_back(Item{std::move(core), msg});
        }
        ready_.notify_one();
    }

private:
    struct Item {
        std::shared_ptr<Core> core;
        MSG msg;
    };

    Runner() {
        std::thread([this] { Run(); }).detach();
    }

    void Run() {
        std::deque<Item> batch;
        for (;;) {
            {
                std::unique_lock<std::mutex> g(lock_);
                ready_.wait(g, [this] { return !queue_.empty(); });
                batch.swap(queue_);
            }
            for (Item& item : batch) {
                std::lock_guard<std::mutex> g(item.core->run);
                if (item.core->owner) item.core->owner->Handle(item.msg);
            }
            batch.clear();  // the cores go here, outside every lock
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Item> queue_;
};

THttpSession::THttpSession() : core_(std::make_shared<Core>()) { core_->owner = this; }

THttpSession::~THttpSession() {
    {
        std::lock_guard<std::mutex> g(core_->run);
        core_->owner = nullptr;
    }
    // No message of this worker is handled any more: its state is the destructor's alone.
    CloseAttempt();
}

void THttpSession::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    Runner::Get().Post(core_, MSG{nullptr, message, wParam, lParam, 0, {0, 0}});
}

bool THttpSession::Start(const tagREQ_PARAMS& request) {
    platform::net::UrlParts parts;
    if (!platform::net::CrackUrl(request.url, &parts)) return false;
    retries_ = request.retries;
    attempts_ = 0;
    requestSent_ = false;
    savePath_ = request.savePath;
    https_ = parts.https;
    host_ = parts.host;
    port_ = parts.port;
    object_ = parts.object;
    url_ = request.url;
    postBody_ = request.postData;
    Post(WM_COMMAND, kCmdOpen, 1);
    return true;
}

void THttpSession::Abort() { Post(WM_COMMAND, kCmdAbort, 0); }

// A worker whose downloader has let it go (unadvised, then aborted or destroyed) posts nothing:
// such a notification reaches nobody, and one posted after the delivery thread's last turn
// would never be freed.
void THttpSession::OnProgress(int perMille) {
    if (HasObservers(this)) PostMsg(TMSG_HTTP_PROGRESS, static_cast<WPARAM>(perMille), reinterpret_cast<LPARAM>(this));
}

void THttpSession::OnComplete(int ok) {
    if (HasObservers(this)) PostMsg(TMSG_HTTP_COMPLETE, static_cast<WPARAM>(ok), reinterpret_cast<LPARAM>(this));
}

void THttpSession::Handle(const MSG& msg) {
    switch (state_) {
        case State::Idle:
            if (msg.message == WM_COMMAND && msg.wParam == kCmdOpen) {
                // A re-open an abort overtook is dropped: nothing goes out after an abort.
                if (msg.lParam == 0 && !reopenPending_) break;
                reopenPending_ = false;
                Open(msg.lParam != 0);
            } else if (msg.message == WM_COMMAND && msg.wParam == kCmdAbort && reopenPending_) {
                reopenPending_ = false;
                OnComplete(0);
            }
            break;
        case State::Requesting:
        case State::Reading:
            if (msg.message == WM_NOTIFY && msg.wParam == kStatusRequestComplete) {
                if (AttemptOf(msg.lParam) == attemptId_) OnRequestComplete(ErrorOf(msg.lParam));
            } else if ((msg.message == WM_COMMAND && msg.wParam == kCmdAbort) ||
                       (msg.message == WM_TIMER && msg.wParam == watchdog_)) {
                CloseAttempt();
                OnComplete(0);
            }
            break;
    }
}

void THttpSession::Open(bool /*fresh*/) {
    // A re-open sends the same request again, body included: the worker keeps the whole URL.
    startTick_ = GetTickCount();
    received_ = 0;
    contentLength_ = 0;
    status_ = 0;
    tooLarge_ = false;
    headerText_.clear();
    if (!savePath_.empty()) {
        file_ = std::make_unique<DownloadFile>();
        if (!file_->Open(savePath_.c_str())) {
            file_.reset();
            state_ = State::Idle;
            OnComplete(0);
            return;
        }
    } else {
        body_.clear();
    }

    platform::net::HttpRequest request;
    request.url = url_;
    request.post = !postBody_.empty();
    request.body = postBody_;
    request.headers = {"Content-Type:application/x-www-form-urlencoded", "Accept-Language:zh-cn"};
    const uint32_t attempt = ++attemptId_;
    // Armed before the request can go out, so the wait for an answer counts from the send.
    ArmWatchdog(responseMs_);
    transfer_ = std::make_unique<platform::net::HttpTransfer>();
    const bool started = transfer_->Start(request, [core = core_, attempt](int error) {
        Runner::Get().Post(core, MSG{nullptr, WM_NOTIFY, kStatusRequestComplete, PackCompletion(attempt, error), 0, {0, 0}});
    });
    state_ = State::Requesting;
    OnProgress(0);
    if (!started) {
        FailAttempt();
        return;
    }
}

void THttpSession::OnRequestComplete(int error) {
    if (transfer_ && transfer_->HasResponse()) status_ = transfer_->Response().status;
    if (error != 0) {
        FailAttempt();
        return;
    }
    if (state_ == State::Requesting) {
        if (!transfer_->HasResponse()) return;
        state_ = State::Reading;
        const platform::net::HttpResponse response = transfer_->Response();
        headerText_ = response.headerBytes < kHeaderTextLimit ? response.statusLine : std::string();
        contentLength_ = response.hasContentLength ? response.contentLength : 0;
        if (!file_ && contentLength_ > maxBody_) {
            FailTooLarge();
            return;
        }
        // Room for the declared body at once (a declared length is a hint, not a promise).
        if (!file_ && contentLength_ > 0) ReserveBody(static_cast<size_t>(std::min<uint64_t>(contentLength_, kMaxReserve)));
    }
    ArmWatchdog(kReadTimeoutMs);
    ReadAvailable();
}

void THttpSession::ReadAvailable() {
    using platform::net::HttpTransfer;
    char buffer[kReadBlock];
    bool unreported = false;
    for (int turn = 0; turn < kReadsPerTurn; ++turn) {
        size_t n = 0;
        const HttpTransfer::ReadStatus status = transfer_->Read(buffer, sizeof(buffer), &n);
        if (status != HttpTransfer::ReadStatus::Data) {
            if (unreported) ReportProgress();
            if (status == HttpTransfer::ReadStatus::Failed) FailAttempt();
            if (status == HttpTransfer::ReadStatus::Done) {
                // Short of the declared length, or an error page: not what was asked for.
                const bool whole = contentLength_ == 0 || received_ >= contentLength_;
                const bool answered = status_ >= 200 && status_ < 300;
                bool ok = whole && answered;
                if (ok && file_) ok = file_->Commit();
                CloseAttempt();
                OnComplete(ok ? 1 : 0);
            }
            return;
        }
        if (!file_ && received_ + n > maxBody_) {
            // Checked on every read: a reply that never ends must not grow the body until
            // memory runs out.
            if (unreported) ReportProgress();
            FailTooLarge();
            return;
        }
        received_ += n;
        const bool stored = file_ ? file_->Write(buffer, n) : AppendBody(buffer, n);
        if (!stored) {
            // A full disk or no memory left: asking again would end the same way.
            CloseAttempt();
            OnComplete(0);
            return;
        }
        unreported = true;
    }
    ReportProgress();
    Post(WM_NOTIFY, kStatusRequestComplete, PackCompletion(attemptId_, 0));
}

// Once per batch of reads rather than per read: a fast transfer would otherwise flood the
// delivery thread with counts nobody can see change.
void THttpSession::ReportProgress() {
    const int progress = contentLength_ != 0 ? static_cast<int>(received_ * 1000.0 / contentLength_) : 0;
    OnProgress(progress);
    if (HasObservers(this)) {
        const uint64_t elapsed = static_cast<uint64_t>(GetTickCount() - startTick_) + 1;
        PostMsg(TMSG_HTTP_SPEED, static_cast<WPARAM>(received_ / elapsed * 1000), reinterpret_cast<LPARAM>(this));
        PostMsg(TMSG_HTTP_RECEIVED, static_cast<WPARAM>(received_), reinterpret_cast<LPARAM>(this));
    }
}

void THttpSession::ReserveBody(size_t bytes) {
    try {
        body_.reserve(bytes);
        platform::AdviseLargeBuffer(body_.data(), body_.capacity());
    } catch (const std::exception&) {
        // Grows as the bytes come instead.
    }
}

bool THttpSession::AppendBody(const char* data, size_t size) {
    try {
        body_.append(data, size);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void THttpSession::FailTooLarge() {
    tooLarge_ = true;
    body_.clear();
    body_.shrink_to_fit();
    CloseAttempt();
    OnComplete(0);
}

void THttpSession::FailAttempt() {
    CloseAttempt();
    ++attempts_;
    if (attempts_ < retries_) {
        reopenPending_ = true;
        Post(WM_COMMAND, kCmdOpen, 0);
    } else {
        OnComplete(0);
    }
}

void THttpSession::CloseAttempt() {
    KillWatchdog();
    if (transfer_) {
        if (transfer_->RequestSent()) requestSent_ = true;
        transfer_->Stop();
        transfer_.reset();
    }
    file_.reset();  // an uncommitted file leaves the target as it was
    state_ = State::Idle;
}

void THttpSession::ArmWatchdog(unsigned ms) {
    KillWatchdog();
    // The core, not the worker: KillWatchdog waits for a running callback, and the message it
    // posts keeps the core alive.
    watchdog_ = timeSetEvent(ms, kWatchdogResolutionMs, &THttpSession::WatchdogFired,
                             reinterpret_cast<DWORD_PTR>(core_.get()), TIME_ONESHOT);
}

void THttpSession::KillWatchdog() {
    if (watchdog_ != 0) timeKillEvent(watchdog_);
    watchdog_ = 0;
}

void CALLBACK THttpSession::WatchdogFired(UINT timerId, UINT, DWORD_PTR core, DWORD_PTR, DWORD_PTR) {
    Runner::Get().Post(reinterpret_cast<Core*>(core)->shared_from_this(), MSG{nullptr, WM_TIMER, timerId, 0, 0, {0, 0}});
}

}  // namespace corekit
