#include "corekit/http_download.h"

#include <cstdint>
#include <cstring>

#include "corekit/http_session.h"
#include "platform/base/report.h"

namespace corekit {

namespace {

// Copies `text` when it fits with its NUL; a text that would be cut is refused.
template <size_t N>
bool CopyField(char (&field)[N], const char* text) {
    if (!text) return true;
    const size_t length = std::strlen(text);
    if (length >= N) return false;
    std::memcpy(field, text, length + 1);
    return true;
}

}  // namespace

THttpDownload::THttpDownload() = default;

THttpDownload::~THttpDownload() { DropWorker(); }

int THttpDownload::Download(const char* url, const char* postData, const char* savePath, int retries) {
    // The running attempt goes first, so that a retry on the delivery thread never sees the
    // request block half rewritten.
    DropWorker();
    {
        std::lock_guard<std::mutex> g(lock_);
        request_ = tagREQ_PARAMS{};
        const bool bodyFits = !postData || std::strlen(postData) <= maxPostSize_;
        const bool fits = bodyFits && CopyField(request_.url, url) && CopyField(request_.savePath, savePath);
        if (fits && postData) request_.postData = postData;
        if (!fits) {
            // An empty URL fails in CmdDownload, which reports it as every failure is reported.
            request_ = tagREQ_PARAMS{};
            if (savePath && std::strlen(savePath) < sizeof(request_.savePath)) {
                std::memcpy(request_.savePath, savePath, std::strlen(savePath) + 1);
            }
        }
        request_.retries = retries;
        retryBudget_ = retries;
        requestSent_ = false;
    }
    CmdDownload(&request_);
    return 0;
}

void THttpDownload::SetMaxBodySize(size_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    maxBodySize_ = bytes;
}

void THttpDownload::SetMaxPostSize(size_t bytes) {
    std::lock_guard<std::mutex> g(lock_);
    maxPostSize_ = bytes;
}

void THttpDownload::SetResponseTimeout(unsigned ms) {
    std::lock_guard<std::mutex> g(lock_);
    responseMs_ = ms;
}

size_t THttpDownload::MaxBodySize() const {
    std::lock_guard<std::mutex> g(lock_);
    return maxBodySize_;
}

int THttpDownload::CmdDownload(tagREQ_PARAMS* request) {
    ReplaceWorker(*request, false, nullptr);
    return 0;
}

void THttpDownload::ReplaceWorker(const tagREQ_PARAMS& request, bool checkExpected, THttpSession* expected) {
    // Made and observed outside the lock: Advise takes the observer table's lock, which the
    // delivery thread holds while it waits for ours in OnMessage.
    auto fresh = std::make_unique<THttpSession>();
    fresh->Advise(this);
    std::unique_ptr<THttpSession> old;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (checkExpected && worker_.get() != expected) {
            old = std::move(fresh);
        } else {
            old = std::move(worker_);
            worker_ = std::move(fresh);
            worker_->SetMaxBodySize(maxBodySize_);
            worker_->SetResponseTimeout(responseMs_);
            if (!worker_->Start(request)) {
                // Asking again cannot mend the request itself; report the failure the usual
                // way, so a Stop still silences it.
                retryBudget_ = 0;
                worker_->OnComplete(0);
            }
        }
    }
    Release(std::move(old));
}

int THttpDownload::Stop() {
    DropWorker();
    return 0;
}

int THttpDownload::Pause(bool) { return 0; }

void THttpDownload::DropWorker() {
    std::unique_ptr<THttpSession> worker;
    {
        std::lock_guard<std::mutex> g(lock_);
        worker = std::move(worker_);
    }
    Release(std::move(worker));
}

void THttpDownload::Release(std::unique_ptr<THttpSession> worker) {
    if (!worker) return;
    worker->Unadvise(this);
    worker->Abort();
    worker.reset();
}

int THttpDownload::OnMessage(UINT message, WPARAM wParam, LPARAM, void* sender) {
    THttpSession* retryOf = nullptr;
    {
        std::lock_guard<std::mutex> g(lock_);
        if (!worker_ || sender != static_cast<TObject*>(worker_.get())) return 0;
        if (message == TMSG_HTTP_COMPLETE && worker_->RequestSent()) requestSent_ = true;
        if (request_.savePath[0] == '\0' && message == TMSG_HTTP_COMPLETE) {
            status_ = worker_->Status();
            headerText_ = worker_->HeaderText();
            // A reply past the limit would be as long the next time.
            if (wParam == 0 && worker_->BodyTooLarge()) retryBudget_ = 0;
            if (wParam == 0 && retryBudget_ > 0) {
                --retryBudget_;
                platform::Report(platform::ReportLevel::Warning, "httpdownload failure and retry %d---object(%lld)--",
                                 request_.retries - retryBudget_, static_cast<long long>(reinterpret_cast<intptr_t>(this)));
                retryOf = worker_.get();
            } else if (wParam == 1) {
                body_ = worker_->TakeBody();
            }
        }
    }
    if (retryOf) {
        ReplaceWorker(request_, true, retryOf);
        return 0;
    }
    return PostMsg(message, wParam, reinterpret_cast<LPARAM>(this));
}

}  // namespace corekit
