// Pictures of a shown page by address: local files load when first asked for; http(s) pictures
// load on worker threads and arrive on the owner's thread through TakeArrived.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/worker_threads.h"
#include "platform/gfx/pictures/picture.h"

PLATFORM_PUBLIC_BEGIN

namespace platform::html {

struct FetchStop;

class PictureStore {
public:
    PictureStore();
    ~PictureStore();  // stops and joins the loads
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    // Runs on a worker thread when a picture arrived (the owner then calls TakeArrived on its
    // thread); it must only post.
    void SetWake(std::function<void()> wake);
    void SetCaFile(std::string caFile) { caFile_ = std::move(caFile); }

    // The picture at `url` (code page 936: "file:///...", a plain path, "http(s)://..."); null
    // while it loads or when it cannot be loaded (`failed` true then). Pointers stay valid for
    // the store's life.
    const gfx::Picture* Lookup(const std::string& url, bool* failed);
    // Moves pictures that arrived into the store; true when any did.
    bool TakeArrived();

private:
    struct Entry {
        bool loading = false;
        bool failed = false;
        std::unique_ptr<gfx::Picture> picture;
    };
    struct Shared;
    std::unordered_map<std::string, Entry> entries_;
    std::shared_ptr<Shared> shared_;
    std::string caFile_;
    std::mutex workersLock_;
    platform::WorkerThreads workers_{workersLock_};
};

}  // namespace platform::html

PLATFORM_PUBLIC_END
