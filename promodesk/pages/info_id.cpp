/*
 * Fetches an id for one module from a configured address and hands it to a callback. Start builds
 * the address and begins the download, the completion message reaches OnMessage, and ReadAnswer
 * parses the body there. Starting again first stops a download still running.
 */
#include "promodesk/pages/info_id.h"

#include <cstdlib>

#include "corekit/config_store.h"
#include "interfaces/wirelink/im.h"
#include "promodesk/pages/engine_link.h"

namespace promodesk {
namespace {
constexpr int kRetries = 5;
}

int TInfoIdRequest::ReadAnswer(const std::string& body, int64_t* time) {
    if (time) *time = 0;
    const int id = ParseMarketingId(body);
    const size_t split = body.find(';');
    // With an accepted id, "7;1700000000" gives the time 1700000000; without digits after the ';'
    // strtoll gives 0, and OnMessage puts in the current time.
    if (id > 0 && time && split != std::string::npos) *time = std::strtoll(body.c_str() + split + 1, nullptr, 10);
    return id;
}

void TInfoIdRequest::Start(Done done) {
    Stop();
    done_ = std::move(done);
    char sid[128] = {};
    SS_GetSessionId(sid, sizeof(sid));
    char base[1024] = {};
    GetCfg("url_request_marketing_id", base, sizeof(base));
    url_ = (std::string(base) + "?sid=" + sid + "&module=" + std::to_string(module_)).substr(0, 1023);
    download_ = std::make_unique<corekit::THttpDownload>();
    download_->Advise(this);
    download_->Download(url_.c_str(), "", nullptr, kRetries);
}

void TInfoIdRequest::Stop() {
    if (!download_) return;
    download_->Unadvise(this);
    download_->Stop();
    download_.reset();
}

int TInfoIdRequest::OnMessage(UINT message, WPARAM wParam, LPARAM, void* sender) {
    // Only the completion of this request's own download; any other downloader is not ours.
    if (message != TMSG_HTTP_COMPLETE || !download_ || sender != static_cast<corekit::TObject*>(download_.get()))
        return 0;
    int64_t time = 0;
    const int id = wParam == 1 ? ReadAnswer(download_->Body(), &time) : 0;
    if (id > 0 && time <= 0) time = static_cast<int64_t>(std::time(nullptr));
    Stop();
    // The callback is moved out first, so it may call Start again without its new callback being
    // cleared here.
    Done done = std::move(done_);
    done_ = nullptr;
    if (done) done(id, time);
    return 1;
}

}  // namespace promodesk
