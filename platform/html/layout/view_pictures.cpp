#include "platform/html/layout/view_pictures.h"

#include <cstdint>
#include <span>

#include "platform/html/document/fetch.h"
#include "platform/html/document/url.h"

namespace platform::html {

namespace {

constexpr size_t kMaxPictureBytes = 32u << 20;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

// The bytes of a "data:image/...;base64,..." address (what pasted pictures carry); false for
// any other data address or bad base64.
bool DecodeDataImage(const std::string& url, std::vector<uint8_t>* out) {
    if (url.size() < 11 || url.compare(0, 11, "data:image/") != 0) return false;
    size_t comma = url.find(',');
    if (comma == std::string::npos || url.rfind(";base64", comma) == std::string::npos) return false;
    if (url.size() - comma > kMaxPictureBytes / 3 * 4) return false;
    uint32_t acc = 0;
    int bits = 0;
    for (size_t i = comma + 1; i < url.size(); ++i) {
        char c = url[i];
        if (c == '=') break;
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
        int v = Base64Value(c);
        if (v < 0) return false;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out->push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

}  // namespace

struct PictureStore::Shared {
    FetchStop stop;
    std::mutex lock;
    std::function<void()> wake;
    std::vector<std::pair<std::string, std::unique_ptr<gfx::Picture>>> arrived;  // null: failed
};

PictureStore::PictureStore() : shared_(std::make_shared<Shared>()) {}

PictureStore::~PictureStore() {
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
        if (DecodeDataImage(url, &inline_)) {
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
                    shared->arrived.emplace_back(url, std::move(pic));
                    wake = shared->wake;
                }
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
        e.failed = !pic;
        e.picture = std::move(pic);
    }
    return !arrived.empty();
}

}  // namespace platform::html
