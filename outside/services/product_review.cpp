#include "outside/services/product_review.h"

#include <algorithm>

#include "outside/services/im_server.h"
#include "outside/services/product_internal.h"
#include "outside/services/server.h"

namespace services {

ProductReviewer::ProductReviewer(Server& server) : server_(server) {}

ProductReviewer::~ProductReviewer() { Stop(); }

void ProductReviewer::SetDelayMs(int ms) {
    std::lock_guard<std::mutex> g(lock_);
    delay_ = std::chrono::milliseconds(std::max(0, ms));
}

void ProductReviewer::SetVerdict(bool pass) {
    std::lock_guard<std::mutex> g(lock_);
    pass_ = pass;
}

void ProductReviewer::Schedule(int user, int64_t mid) {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = false;
        waiting_.push_back({std::chrono::steady_clock::now() + delay_, user, mid});
        if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    }
    wake_.notify_one();
}

void ProductReviewer::Stop() {
    {
        std::lock_guard<std::mutex> g(lock_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

void ProductReviewer::Run() {
    std::unique_lock<std::mutex> g(lock_);
    while (!stopping_) {
        if (waiting_.empty()) {
            wake_.wait(g);
            continue;
        }
        auto next = std::min_element(waiting_.begin(), waiting_.end(),
                                     [](const Item& a, const Item& b) { return a.due < b.due; });
        if (std::chrono::steady_clock::now() < next->due) {
            // A copy: a Schedule while this waits may move the list, and the wait reads its
            // deadline again when it wakes.
            const auto due = next->due;
            wake_.wait_until(g, due);
            continue;
        }
        const Item item = *next;
        waiting_.erase(next);
        const bool pass = pass_;
        g.unlock();
        Review(item, pass);
        g.lock();
    }
}

void ProductReviewer::Review(const Item& item, bool pass) {
    using product::Exec;
    using product::ScalarInt;
    {
        std::lock_guard<std::mutex> g(server_.StateMutex());
        sqlite3* db = server_.State();
        // Only what is still the user's and published: a product changed since is looked at
        // again at its next report.
        if (!db || ScalarInt(db, "SELECT COUNT(*) FROM ps_products WHERE mid = ? AND user = ? AND status = 2",
                             {item.mid, static_cast<int64_t>(item.user)}) == 0)
            return;
        if (!pass) Exec(db, "UPDATE ps_products SET status = 3 WHERE mid = ?", {item.mid});
    }
    // A client that is not signed in learns it from the product's status when it asks.
    server_.Im().NotifyAudit(item.user, static_cast<int>(item.mid), pass);
}

}  // namespace services
