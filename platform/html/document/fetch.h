// Blocking http(s) GET for worker threads: the page and picture loads of the browser window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include "platform/base/export.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

// Something a fetch can be told to stop through (the owner going away).
struct FetchStop {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    void Stop() {
        std::lock_guard<std::mutex> g(lock);
        stop = true;
        wake.notify_all();
    }
};

// The body of a 2xx answer to a GET of `url`; false on a refused URL, a transport failure, a
// status outside 2xx, a body beyond `maxBytes` or a stop.
bool FetchHttp(const std::string& url, const std::string& caFile, size_t maxBytes, FetchStop& stop,
               std::string* body, std::string* contentType = nullptr);

}  // namespace platform::html

PLATFORM_PUBLIC_END
