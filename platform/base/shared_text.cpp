#include "platform/base/shared_text.h"

#include <mutex>
#include <unordered_map>

namespace platform {
namespace {

// The texts held now, keyed by a view into each text itself. Never destroyed: a holder may let
// its text go while statics are being torn down.
struct Pool {
    std::mutex lock;
    std::unordered_map<std::string_view, std::weak_ptr<const std::string>> texts;
};

Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

const std::string& NoText() {
    static const std::string* none = new std::string;
    return *none;
}

}  // namespace

SharedText::SharedText(std::string_view text) {
    if (text.empty()) return;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> g(pool.lock);
    auto it = pool.texts.find(text);
    if (it != pool.texts.end()) {
        if ((text_ = it->second.lock())) return;
        // Its last holder is letting it go: its entry, whose key views the going text, is
        // replaced by one for the new copy.
        pool.texts.erase(it);
    }
    const std::string* copy = new std::string(text);
    text_ = std::shared_ptr<const std::string>(copy, [](const std::string* gone) {
        {
            Pool& p = ThePool();
            std::lock_guard<std::mutex> lg(p.lock);
            auto entry = p.texts.find(*gone);
            if (entry != p.texts.end() && entry->first.data() == gone->data()) p.texts.erase(entry);
        }
        delete gone;
    });
    pool.texts.emplace(std::string_view(*copy), text_);
}

const std::string& SharedText::str() const { return text_ ? *text_ : NoText(); }

}  // namespace platform
