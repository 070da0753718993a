// The information-id request of the compose pages: a download of url_request_marketing_id with
// the session and the module, its answer read as "n" or "n;time".
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "corekit/http_download.h"
#include "corekit/tobject.h"

namespace promodesk {

class TInfoIdRequest : public virtual corekit::TObject {
public:
    // id 0 for a failed download or an answer that is no positive number; time is the answer's
    // second part when it has one, else the time of the answer.
    using Done = std::function<void(int id, int64_t time)>;

    explicit TInfoIdRequest(int module) : module_(module) {}
    ~TInfoIdRequest() override { Stop(); }

    // Drops a running request and starts a new one; `done` is called once, on the UI thread.
    void Start(Done done);
    void Stop();
    bool Running() const { return download_ != nullptr; }
    // The address of the last request (it holds the session id: never logged).
    const std::string& LastUrl() const { return url_; }

    // Reads an answer: the id (0 when refused) and the time (0 when the answer has none).
    static int ReadAnswer(const std::string& body, int64_t* time);

    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;

private:
    const int module_;
    std::unique_ptr<corekit::THttpDownload> download_;
    Done done_;
    std::string url_;
};

}  // namespace promodesk
