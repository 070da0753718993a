/*
 * Start runs the attempts on a worker thread, and Attempt carries out one GET, reading blocks into
 * memory or into a ".part" file and posting progress on the way. The outcome reaches the window as
 * a single message after the last attempt. stop_ and lastStatus_ are atomic and body_ is guarded
 * by mutex_, because the owner's thread uses them while the worker runs.
 */
#include "programs/freshen/http_fetch.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>

#include "platform/base/paths.h"
#include "platform/net/http_client.h"
#include "platform/ui/message.h"

namespace upgrade {

HttpFetch::HttpFetch(HWND notify, UINT doneMessage, UINT progressMessage, UINT speedMessage, LPARAM tag)
    : notify_(notify), done_(doneMessage), progress_(progressMessage), speed_(speedMessage), tag_(tag) {}

// The worker uses this object's members, so it must have ended before they go. It looks at stop_
// between reads.
HttpFetch::~HttpFetch() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void HttpFetch::Start(const std::string& url, const std::string& savePath, int retries, const std::string& caFile) {
    // The strings are captured by value because the thread outlives the caller's arguments.
    thread_ = std::thread([=, this] {
        bool ok = false;
        // The first try is not a retry: retries = 2 allows three attempts.
        for (int attempt = 0; attempt <= retries && !stop_ && !ok; ++attempt) {
            ok = Attempt(url, savePath, caFile);
            if (!ok && lastStatus_ == 404) break;  // the server says the file is not there
            if (tooLarge_) break;                   // it would be as large again
            if (!ok && attempt < retries) std::printf("httpdownload failure and retry %d\r\n", attempt + 1);
        }
        if (!ok && !savePath.empty()) DeleteFileA(platform::FromNativePath(savePath + ".part").c_str());
        // A stopped fetch posts nothing about its end.
        if (!stop_) PostMessageA(notify_, done_, ok ? 1 : 0, tag_);
    });
}

std::string HttpFetch::Body() const {
    std::lock_guard<std::mutex> g(mutex_);
    return body_;
}

bool HttpFetch::Attempt(const std::string& url, const std::string& savePath, const std::string& caFile) {
    // Cleared for each attempt, so one that gets no answer does not show the status of the one
    // before.
    lastStatus_ = 0;
    std::mutex wakeMutex;
    std::condition_variable wake;
    bool woken = false;
    platform::net::HttpTransfer transfer;
    platform::net::HttpRequest request;
    request.url = url;
    request.caFile = caFile;
    // The callback holds references to the three wake variables; they are declared before transfer
    // and so outlive it.
    if (!transfer.Start(request, [&](int) {
            std::lock_guard<std::mutex> g(wakeMutex);
            woken = true;
            wake.notify_all();
        })) {
        return false;
    }
    const std::string part = savePath.empty() ? std::string() : savePath + ".part";
    std::ofstream file;
    if (!part.empty()) {
        // Truncated, so a retry starts from the first byte and not behind the remains of the last
        // attempt.
        file.open(part, std::ios::binary | std::ios::trunc);
        if (!file) return false;
    }
    std::string body;
    uint64_t received = 0;
    int lastPerMille = -1;
    auto started = std::chrono::steady_clock::now();
    auto lastSpeed = started;
    char buffer[64 * 1024];
    for (;;) {
        if (stop_) return false;
        size_t got = 0;
        const auto status = transfer.Read(buffer, sizeof(buffer), &got);
        if (status == platform::net::HttpTransfer::ReadStatus::Data) {
            const platform::net::HttpResponse r = transfer.Response();
            if (part.empty()) {
                // Both what has arrived and what was declared are held to the bound, so a reply
                // announced as too long is given up at its first block.
                if (body.size() + got > maxBody_ || (r.hasContentLength && r.contentLength > maxBody_)) {
                    std::printf("httpdownload: reply over %zu bytes, refused\r\n", maxBody_);
                    tooLarge_ = true;
                    return false;
                }
                body.append(buffer, got);
            } else {
                file.write(buffer, static_cast<std::streamsize>(got));
            }
            received += got;
            if (r.hasContentLength && r.contentLength > 0) {
                // 1,500,000 of 6,000,000 bytes gives 250. It is posted only when the value
                // changes, which keeps the many small reads from flooding the window's queue.
                const int perMille = static_cast<int>(received * 1000 / r.contentLength);
                if (perMille != lastPerMille && progress_) {
                    lastPerMille = perMille;
                    PostMessageA(notify_, progress_, static_cast<WPARAM>(perMille), tag_);
                }
            }
            const auto now = std::chrono::steady_clock::now();
            if (speed_ && now - lastSpeed >= std::chrono::seconds(1)) {
                lastSpeed = now;
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count();
                // The average since the attempt began, not the rate of the last second: 3,000,000
                // bytes after 2000 ms gives 1,500,000.
                if (ms > 0) PostMessageA(notify_, speed_, static_cast<WPARAM>(received * 1000 / ms), tag_);
            }
            continue;
        }
        if (status == platform::net::HttpTransfer::ReadStatus::Pending) {
            std::unique_lock<std::mutex> lock(wakeMutex);
            // woken catches a callback that came before the wait began. The 100 ms limit lets the
            // loop look at stop_ even when no data comes.
            wake.wait_for(lock, std::chrono::milliseconds(100), [&] { return woken; });
            woken = false;
            continue;
        }
        if (status == platform::net::HttpTransfer::ReadStatus::Failed) return false;
        break;  // Done
    }
    const platform::net::HttpResponse r = transfer.Response();
    lastStatus_ = r.status;
    // The status is judged only after the whole body is read, so an error page may fill the
    // ".part" file but never gets the final name.
    if (r.status < 200 || r.status > 299) return false;
    // A connection closed early can look like a normal end; the declared length shows that bytes
    // are lacking.
    if (r.hasContentLength && received != r.contentLength) return false;
    if (part.empty()) {
        std::lock_guard<std::mutex> g(mutex_);
        body_ = std::move(body);
        return true;
    }
    // Closing writes out what is still buffered, so the stream is checked after it; an earlier
    // failed write shows here as well.
    file.close();
    if (!file) return false;
    return MoveFileExA(platform::FromNativePath(part).c_str(), platform::FromNativePath(savePath).c_str(),
                       MOVEFILE_REPLACE_EXISTING);
}

}  // namespace upgrade
