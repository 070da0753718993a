/*
 * Loads pictures by address and keeps each result, failures included, for the life of the store.
 * Lookup decodes data and file addresses on the spot and hands http ones to a worker, which leaves
 * its result in a shared, locked list and calls the wake. TakeArrived moves those results into the
 * entries. The entries have no lock, so Lookup and TakeArrived must run on the same thread.
 */
#include "platform/html/layout/view_pictures.h"

#include <cstdint>
#include <span>

#include "platform/html/document/data_url.h"
#include "platform/html/document/fetch.h"
#include "platform/html/document/url.h"

namespace platform::html {

namespace {

// 32 MiB, applied to data addresses and http bodies; the file branch does not use it.
constexpr size_t kMaxPictureBytes = 32u << 20;

}  // namespace

// Workers hold this block by shared pointer and never touch the store's entries.
struct PictureStore::Shared {
    FetchStop stop;
    std::mutex lock;
    std::function<void()> wake;
    std::vector<std::pair<std::string, std::unique_ptr<gfx::Picture>>> arrived;  // null: failed
};

PictureStore::PictureStore() : shared_(std::make_shared<Shared>()) {}

PictureStore::~PictureStore() {
    // Signalled before the join, so that running fetches can end early and not hold up the
    // destructor.
    shared_->stop.Stop();
    workers_.JoinAll();
}

void PictureStore::SetWake(std::function<void()> wake) {
    std::lock_guard<std::mutex> g(shared_->lock);
    shared_->wake = std::move(wake);
}

const gfx::Picture* PictureStore::Lookup(const std::string& url, bool* failed) {
    if (failed) *failed = false;
    auto it = entries_.find(url);
    if (it == entries_.end()) {
        Entry e;
        ResolvedUrl r = ResolveUrl(url);
        std::vector<uint8_t> inline_;
        if (DecodeDataImage(url, &inline_, kMaxPictureBytes)) {
            auto pic = std::make_unique<gfx::Picture>();
            if (gfx::DecodePicture(inline_, *pic)) e.picture = std::move(pic);
            else e.failed = true;
        } else if (r.kind == UrlKind::kFile) {
            auto pic = std::make_unique<gfx::Picture>();
            if (gfx::LoadPictureFileNative(r.nativePath, *pic)) e.picture = std::move(pic);
            else e.failed = true;
        } else if (r.kind == UrlKind::kHttp) {
            e.loading = true;
            std::shared_ptr<Shared> shared = shared_;
            std::string caFile = caFile_;
            std::string target = r.url;
            std::lock_guard<std::mutex> g(workersLock_);
            workers_.SpawnLocked([shared, caFile, url, target] {
                std::string body;
                std::unique_ptr<gfx::Picture> pic;
                if (FetchHttp(target, caFile, kMaxPictureBytes, shared->stop, &body)) {
                    pic = std::make_unique<gfx::Picture>();
                    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(body.data()), body.size());
                    if (!gfx::DecodePicture(bytes, *pic)) pic.reset();
                }
                std::function<void()> wake;
                {
                    std::lock_guard<std::mutex> g(shared->lock);
                    // Filed under the address Lookup was given, not the resolved target, so
                    // TakeArrived finds the waiting entry.
                    shared->arrived.emplace_back(url, std::move(pic));
                    wake = shared->wake;
                }
                // Called on a copy after the lock is released, so a slow wake does not block other
                // workers or SetWake.
                if (wake) wake();
            });
        } else {
            e.failed = true;
        }
        it = entries_.emplace(url, std::move(e)).first;
    }
    if (failed) *failed = it->second.failed;
    return it->second.picture.get();
}

bool PictureStore::TakeArrived() {
    std::vector<std::pair<std::string, std::unique_ptr<gfx::Picture>>> arrived;
    {
        std::lock_guard<std::mutex> g(shared_->lock);
        arrived.swap(shared_->arrived);
    }
    for (auto& [url, pic] : arrived) {
        Entry& e = entries_[url];
        e.loading = false;
        // Must be read before the move below empties pic.
        e.failed = !pic;
        e.picture = std::move(pic);
    }
    return !arrived.empty();
}

}  // namespace platform::html
