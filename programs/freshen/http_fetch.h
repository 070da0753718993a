// freshen's downloader: one HTTP(S) GET on its own thread, retried on failure, its result
// posted to a window. A file is written beside its name and renamed into place only after a
// whole 2xx answer, so no partial package is ever taken for a downloaded one.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/wintypes.h"

namespace upgrade {

class HttpFetch {
public:
    // Posts doneMessage (wParam 1 success, 0 failure; lParam the tag), progressMessage
    // (wParam per mille) and speedMessage (wParam bytes per second) to notify.
    HttpFetch(HWND notify, UINT doneMessage, UINT progressMessage, UINT speedMessage, LPARAM tag);
    ~HttpFetch();  // stops and waits for the thread
    HttpFetch(const HttpFetch&) = delete;
    HttpFetch& operator=(const HttpFetch&) = delete;

    // The most bytes a body kept in memory may have: a longer one (declared or received) ends
    // the request at once as a failure, and it is not asked for again. Files have no limit.
    // Set before Start.
    static constexpr size_t kDefaultMaxBody = 1u << 20;
    void SetMaxBody(size_t bytes) { maxBody_ = bytes; }

    // savePath empty: the body is kept in memory. caFile: a CA bundle for an https address.
    void Start(const std::string& url, const std::string& savePath, int retries, const std::string& caFile = {});
    std::string Body() const;
    LPARAM Tag() const { return tag_; }
    // The HTTP status of the last attempt's answer; 0 when none came.
    int LastStatus() const { return lastStatus_.load(); }

private:
    bool Attempt(const std::string& url, const std::string& savePath, const std::string& caFile);

    HWND notify_;
    UINT done_, progress_, speed_;
    LPARAM tag_;
    std::atomic<bool> stop_ {false};
    std::atomic<int> lastStatus_ {0};
    size_t maxBody_ = kDefaultMaxBody;
    bool tooLarge_ = false;  // the fetch thread's own
    mutable std::mutex mutex_;
    std::string body_;
    std::thread thread_;
};

}  // namespace upgrade
