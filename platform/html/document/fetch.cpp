/*
 * Runs one GET on the calling thread: a loop drains the transfer into the body and sleeps on the
 * stop object's condition variable when nothing is ready, so new data and a stop request both wake
 * it.
 */
#include "platform/html/document/fetch.h"

#include <cctype>

#include "platform/net/http_client.h"

namespace platform::html {

bool FetchHttp(const std::string& url, const std::string& caFile, size_t maxBytes, FetchStop& stop,
               std::string* body, std::string* contentType) {
    body->clear();
    bool woke = false;  // guarded by stop.lock; declared before the transfer, which wakes it
    platform::net::HttpTransfer transfer;
    platform::net::HttpRequest request;
    request.url = url;
    request.caFile = caFile;
    request.connectTimeoutMs = 15000;
    request.stallTimeoutSec = 30;
    bool started = transfer.Start(request, [&stop, &woke](int) {
        std::lock_guard<std::mutex> g(stop.lock);
        woke = true;
        stop.wake.notify_all();
    });
    if (!started) return false;
    char buffer[16384];
    for (;;) {
        {
            // Checked every round, so a steady flow of data can't hold off a stop.
            std::lock_guard<std::mutex> g(stop.lock);
            if (stop.stop) break;
        }
        size_t got = 0;
        auto status = transfer.Read(buffer, sizeof buffer, &got);
        if (status == platform::net::HttpTransfer::ReadStatus::Data) {
            // A body of exactly maxBytes still passes; one byte more fails the whole fetch.
            if (body->size() + got > maxBytes) break;
            body->append(buffer, got);
            continue;
        }
        if (status == platform::net::HttpTransfer::ReadStatus::Done) {
            platform::net::HttpResponse response = transfer.Response();
            if (response.status < 200 || response.status > 299) break;
            if (contentType) contentType->clear();
            (void)response;
            transfer.Stop();
            return true;
        }
        if (status == platform::net::HttpTransfer::ReadStatus::Failed) break;
        // A callback that fired after Read returned has left woke set, so the wait ends at once
        // instead of missing it.
        std::unique_lock<std::mutex> g(stop.lock);
        stop.wake.wait(g, [&] { return woke || stop.stop; });
        woke = false;
    }
    transfer.Stop();
    // Failures after the start end here, and no partial body reaches the caller.
    body->clear();
    return false;
}

}  // namespace platform::html
