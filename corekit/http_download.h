// One HTTP(S) request in the background, reported to observers as notifications whose
// lParam is the downloader. The reply goes into memory (Body) or into a file.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "corekit/tobject.h"

// Observer notifications of a downloader; lParam and sender are the downloader.
#define TMSG_HTTP_COMPLETE 525317  // wParam 1 success, 0 failure
#define TMSG_HTTP_SPEED 525318     // wParam bytes per second of the attempt
#define TMSG_HTTP_RECEIVED 525319  // wParam bytes received so far in the attempt
#define TMSG_HTTP_PROGRESS 525320  // wParam thousandths of Content-Length (0 without one)

// The request block. A text that does not fit its field (with its NUL), or a body longer than
// the downloader's post limit, is refused by Download: the download completes with failure
// rather than going out cut. The body is a string of its own: a fixed field made one bound
// for every request, and a result report of a few hundred sites could never go.
typedef struct tagREQ_PARAMS {
    char url[1024];
    std::string postData;  // empty: GET
    char savePath[256];    // empty: the reply goes into memory
    int retries;
} REQ_PARAMS;

namespace corekit {

class THttpSession;

class THttpDownload : public virtual TObject {
public:
    THttpDownload();
    // Stops observing the worker and aborts it; no notification follows.
    ~THttpDownload() override;

    // Starts the request; null texts leave their field empty. Always returns 0: every call is
    // answered by one TMSG_HTTP_COMPLETE unless Stop or destruction comes first (a URL that
    // cannot be parsed or a text too long for the request block completes with 0).
    int Download(const char* url, const char* postData, const char* savePath, int retries);
    // Stops observing the worker and aborts it; no TMSG_HTTP_COMPLETE follows. Returns 0.
    int Stop();
    // Does nothing; returns 0.
    int Pause(bool pause);

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

    // The most bytes an in-memory reply may have; a longer one (declared or received) fails
    // the download at once and is not asked for again. File downloads have no limit. Takes
    // effect from the next Download.
    static constexpr size_t kDefaultMaxBodySize = 4u << 20;
    void SetMaxBodySize(size_t bytes);
    size_t MaxBodySize() const;

    // The longest request body Download sends; a longer one is refused as above. The default
    // is the 32 KB the request block always carried (NUL aside), which the forms of the suite
    // bound their texts by; a requester whose body grows with its data raises it. Takes effect
    // from the next Download.
    static constexpr size_t kDefaultMaxPostSize = 32767;
    void SetMaxPostSize(size_t bytes);

    // How long each attempt waits for the response to begin; 0 (the default) is the session's
    // 20 s. A requester that must tell within a bound of its own whether the host answers at
    // all (a look at the service) shortens it. Takes effect from the next Download.
    void SetResponseTimeout(unsigned ms);

    // The reply body of the last successful in-memory download (binary-safe).
    const std::string& Body() const { return body_; }
    // The status line of the last in-memory attempt when its header block is short, else empty.
    const std::string& HeaderText() const { return headerText_; }
    // HTTP status of the last in-memory attempt; 0 before one answered.
    int Status() const { return status_; }
    // False when no attempt of the last download reached its host (connection refused, no such
    // host, no connection in time): a request that failed so was certainly not taken.
    bool RequestSent() const { return requestSent_; }

protected:
    // Starts a new attempt of the given request.
    int CmdDownload(tagREQ_PARAMS* request);

private:
    // Puts a fresh worker for `request` in place and starts it, unless the worker is no longer
    // `expected` (when `checkExpected`): a Stop or a new Download came first.
    void ReplaceWorker(const tagREQ_PARAMS& request, bool checkExpected, THttpSession* expected);
    void DropWorker();
    void Release(std::unique_ptr<THttpSession> worker);

    // The owner's thread (Download, Stop, destruction) and the delivery thread (a retry in
    // OnMessage) both replace the worker; whoever takes it out under this lock releases it.
    // Never held while the observer table is locked from this side.
    mutable std::mutex lock_;
    std::string body_;
    std::string headerText_;
    int status_ = 0;
    bool requestSent_ = false;
    std::unique_ptr<THttpSession> worker_;
    tagREQ_PARAMS request_{};
    int retryBudget_ = 5;
    size_t maxBodySize_ = kDefaultMaxBodySize;
    size_t maxPostSize_ = kDefaultMaxPostSize;
    unsigned responseMs_ = 0;
};

}  // namespace corekit
