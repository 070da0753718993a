// The quick friend search under the search edit: which friends a key finds, and which search the
// drop-down shows when the user types faster than a search runs.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palbook::list {

constexpr size_t kMaxSearchHits = 4;

struct SearchFriend {
    int id = 0;
    std::string company, fullName, email, mobile, homepage;
};

struct SearchHit {
    int id = 0;
    std::string matched;  // the field that held the key; empty for the id and the full name
    bool operator==(const SearchHit&) const = default;
};

// Where `key` occurs in the GBK `text` starting on a character boundary of it, or npos. A key
// never straddles two characters.
size_t GbkFind(std::string_view text, std::string_view key);

// The friends whose id, company, full name, e-mail, mobile or home page (the first that holds
// the key) contains `key`: at most `limit`, those of the smallest ids, ascending.
std::vector<SearchHit> MatchFriends(std::vector<SearchFriend> friends, std::string_view key,
                                    size_t limit = kMaxSearchHits);

// One search at a time, and the newest text wins: a text given while a search runs waits and
// replaces any text waiting before it; results of an older text are recognised as stale.
class LatestSearch {
public:
    struct Ticket {
        uint64_t generation;
        std::string text;
    };
    // The search to start now, or nothing while one runs (the text then runs next).
    std::optional<Ticket> Submit(std::string text);
    // The running search ended; the next one to run, if a newer text came meanwhile.
    std::optional<Ticket> Finish();
    // True when results of this generation belong to the newest text.
    bool IsCurrent(uint64_t generation) const;

private:
    mutable std::mutex mutex_;
    bool running_ = false;
    std::optional<std::string> waiting_;
    uint64_t generation_ = 0;
};

}  // namespace palbook::list
