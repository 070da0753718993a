/*
 * Matches friends against a key as GBK text and keeps track of which of several searches is the
 * newest. MatchFriends tests one field after another through GbkFind. LatestSearch runs no search
 * itself: Submit hands out a ticket when idle, and each ticket must be followed by a call to
 * Finish, which hands over the waiting text or goes idle. A mutex guards its state on every call.
 */
#include "palbook/list/friend_search.h"

#include <algorithm>

#include "platform/base/codepage.h"

namespace palbook::list {

size_t GbkFind(std::string_view text, std::string_view key) {
    if (key.empty() || key.size() > text.size()) return std::string_view::npos;
    size_t at = 0;
    while (at + key.size() <= text.size()) {
        if (text.compare(at, key.size(), key) == 0) return at;
        // Steps by whole characters, so a trail byte is never tried as a start: in B0 A1 B0 A2
        // only offsets 0 and 2 are compared, and the key A1 B0 is not found.
        at += platform::GbkCharLength(text, at);
    }
    return std::string_view::npos;
}

std::vector<SearchHit> MatchFriends(std::vector<SearchFriend> friends, std::string_view key, size_t limit) {
    std::vector<SearchHit> hits;
    if (key.empty()) return hits;
    std::sort(friends.begin(), friends.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    for (const SearchFriend& f : friends) {
        if (hits.size() >= limit) break;
        const auto has = [&](const std::string& field) { return GbkFind(field, key) != std::string_view::npos; };
        if (has(std::to_string(f.id))) hits.push_back({f.id, {}});
        else if (has(f.company)) hits.push_back({f.id, f.company});
        else if (has(f.fullName)) hits.push_back({f.id, {}});
        else if (has(f.email)) hits.push_back({f.id, f.email});
        else if (has(f.mobile)) hits.push_back({f.id, f.mobile});
        else if (has(f.homepage)) hits.push_back({f.id, f.homepage});
    }
    return hits;
}

std::optional<LatestSearch::Ticket> LatestSearch::Submit(std::string text) {
    std::lock_guard lock(mutex_);
    // Counts up even when the text has to wait, which makes the running search's results stale at
    // once.
    ++generation_;
    if (running_) {
        waiting_ = std::move(text);
        return std::nullopt;
    }
    running_ = true;
    return Ticket{generation_, std::move(text)};
}

std::optional<LatestSearch::Ticket> LatestSearch::Finish() {
    std::lock_guard lock(mutex_);
    if (!waiting_) {
        running_ = false;
        return std::nullopt;
    }
    // generation_ already belongs to the waiting text, the last one submitted; running_ stays true
    // for the ticket handed out here.
    Ticket next{generation_, std::move(*waiting_)};
    waiting_.reset();
    return next;
}

bool LatestSearch::IsCurrent(uint64_t generation) const {
    std::lock_guard lock(mutex_);
    return generation == generation_;
}

}  // namespace palbook::list
