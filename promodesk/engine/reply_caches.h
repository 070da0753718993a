// Current lists and record stores of the engine's reply caches. A list answer replaces the
// current list of its kind only when it differs (same elements in any order count as equal),
// so pages are told only about changes; every comparing or selecting walk stops as soon as the
// engine's stop flag is set.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "promodesk/engine/mkt_records.h"

namespace promodesk {

template <typename T>
class CurrentList {
public:
    using Equal = std::function<bool(const T&, const T&)>;
    // `equal` compares the fields that decide equality; null: the list is always replaced.
    CurrentList(Equal equal, const std::atomic<bool>* stop) : equal_(std::move(equal)), stop_(stop) {}

    // The new count when the list was replaced, 0 when it was kept.
    int Set(const std::vector<T>& list) {
        std::lock_guard<std::mutex> guard(lock_);
        if (equal_ && Same(list)) return 0;
        current_ = list;
        return static_cast<int>(current_.size());
    }
    int Get(std::vector<T>& out) const {
        std::lock_guard<std::mutex> guard(lock_);
        out = current_;
        return static_cast<int>(out.size());
    }
    int Count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(current_.size());
    }

private:
    bool Same(const std::vector<T>& list) const {
        if (list.size() != current_.size()) return false;
        std::vector<const T*> partners;
        partners.reserve(list.size());
        for (const auto& element : list) partners.push_back(&element);
        for (const auto& element : current_) {
            if (stop_ && stop_->load()) return false;
            auto found = std::find_if(partners.begin(), partners.end(),
                                      [&](const T* candidate) { return equal_(element, *candidate); });
            if (found == partners.end()) return false;
            partners.erase(found);
        }
        return true;
    }

    Equal equal_;
    const std::atomic<bool>* stop_;
    mutable std::mutex lock_;
    std::vector<T> current_;
};

// The compared fields of each current list.
bool SameListedProduct(const tagPRD_INFO& a, const tagPRD_INFO& b);
bool SameResultUrl(const tagMKT_RESULTURL& a, const tagMKT_RESULTURL& b);
bool SameForumResult(const tagMKT_RESULTURL& a, const tagMKT_RESULTURL& b);
bool SameHost(const tagMKT_SITE& a, const tagMKT_SITE& b);
bool SameListedWeibo(const tagMB_INFO& a, const tagMB_INFO& b);
bool SameNewsSite(const tagBRD_SITE& a, const tagBRD_SITE& b);
bool SameListedNews(const tagBRD_INFO& a, const tagBRD_INFO& b);
bool SameNewsSource(const tagBRD_SRC& a, const tagBRD_SRC& b);
bool SamePlatform(const tagMB_PLATFORM& a, const tagMB_PLATFORM& b);

// A keyed store of records, copied whole in and out.
template <typename T>
class RecordStore {
public:
    explicit RecordStore(const std::atomic<bool>* stop) : stop_(stop) {}
    // 0, or -1 when the key is not above 0.
    int Store(int key, const T& record) {
        if (key < 1) return -1;
        std::lock_guard<std::mutex> guard(lock_);
        records_[key] = record;
        return 0;
    }
    bool Find(int key, T& out) const {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = records_.find(key);
        if (found == records_.end()) return false;
        out = found->second;
        return true;
    }
    // `change(record&)` on the stored record under the store's lock; false when none is kept.
    // Records are large: this spares two whole copies where a field or two change.
    template <typename Fn>
    bool Update(int key, Fn&& change) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = records_.find(key);
        if (found == records_.end()) return false;
        change(found->second);
        return true;
    }
    // Find, then remove.
    bool Take(int key, T& out) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = records_.find(key);
        if (found == records_.end()) return false;
        out = found->second;
        records_.erase(found);
        return true;
    }
    void Replace(std::map<int, T> records) {
        std::lock_guard<std::mutex> guard(lock_);
        records_ = std::move(records);
    }
    int Count() const {
        std::lock_guard<std::mutex> guard(lock_);
        return static_cast<int>(records_.size());
    }
    // From the highest key down: skip `begin`, then up to `count` (0 or below: the rest).
    int Page(std::vector<T>& out, int begin, int count) const {
        out.clear();
        std::lock_guard<std::mutex> guard(lock_);
        if (begin < 0 || begin >= static_cast<int>(records_.size())) return 0;
        int skipped = 0;
        for (auto it = records_.rbegin(); it != records_.rend(); ++it) {
            if (stop_ && stop_->load()) break;
            if (skipped++ < begin) continue;
            if (count > 0 && static_cast<int>(out.size()) >= count) break;
            out.push_back(it->second);
        }
        return static_cast<int>(out.size());
    }
    template <typename Fn>
    void ForEach(Fn&& fn) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [key, record] : records_) {
            if (stop_ && stop_->load()) break;
            fn(key, record);
        }
    }

private:
    const std::atomic<bool>* stop_;
    mutable std::mutex lock_;
    std::map<int, T> records_;
};

// Inclusion counts by URL; an encoded and a plain form of one URL share a record.
class UrlInclusionCache {
public:
    // The record's key (its sixth number), or -1 with `out` zeroed.
    int Get(tagMKT_INCLUSION& out, const char* url) const;
    int Set(const char* url, const tagMKT_INCLUSION& counts);
    // Empties the cache and fills it with these records.
    void Replace(const std::map<std::string, tagMKT_INCLUSION>& records);
    // The key, or -1 when no URL carries it.
    int FindUrl(std::string& out, int key) const;

private:
    static std::string Decode(const char* url);
    mutable std::mutex lock_;
    std::map<std::string, tagMKT_INCLUSION> records_;
};

}  // namespace promodesk

namespace promodesk {

// The answers of the product-list requests, each under the request it answers (module, begin,
// count): two pages of one module listing at once each read their own page, not the last one.
// The newest few requests are kept.
class ResultPages {
public:
    enum State { UNKNOWN = 0, PENDING = 1, ANSWERED = 2, FAILED = 3 };
    struct Page {
        State state = UNKNOWN;
        int total = 0;
        std::vector<tagPRD_INFO> items;
    };
    static constexpr size_t kKept = 16;

    void Requested(int module, int begin, int count) { Put(module, begin, count, Page{PENDING, 0, {}}); }
    void Answered(int module, int begin, int count, int total, std::vector<tagPRD_INFO> items) {
        Put(module, begin, count, Page{ANSWERED, total, std::move(items)});
    }
    void Failed(int module, int begin, int count) { Put(module, begin, count, Page{FAILED, 0, {}}); }
    Page Get(int module, int begin, int count) const {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [key, page] : pages_)
            if (key == Key{module, begin, count}) return page;
        return {};
    }

private:
    struct Key {
        int module, begin, count;
        bool operator==(const Key&) const = default;
    };
    void Put(int module, int begin, int count, Page page) {
        std::lock_guard<std::mutex> guard(lock_);
        const Key key{module, begin, count};
        std::erase_if(pages_, [&](const auto& entry) { return entry.first == key; });
        pages_.emplace_back(key, std::move(page));
        if (pages_.size() > kKept) pages_.erase(pages_.begin());
    }
    mutable std::mutex lock_;
    std::vector<std::pair<Key, Page>> pages_;
};

// The engine's caches that the reply operations and the flat functions share.
struct MktCaches {
    explicit MktCaches(const std::atomic<bool>* stop)
        : resultList(SameListedProduct, stop),
          resultUrls(SameResultUrl, stop),
          forumResults(SameForumResult, stop),
          hosts(SameHost, stop),
          weiboList(SameListedWeibo, stop),
          newsSites(SameNewsSite, stop),
          newsList(SameListedNews, stop),
          newsUrls(SameNewsSource, stop),
          weiboPlatforms(SamePlatform, stop),
          platformClasses(nullptr, stop),
          platformList(nullptr, stop),
          products(stop),
          weibos(stop),
          news(stop) {}

    CurrentList<tagPRD_INFO> resultList;
    ResultPages resultPages;
    CurrentList<tagMKT_RESULTURL> resultUrls;
    CurrentList<tagMKT_RESULTURL> forumResults;
    CurrentList<tagMKT_SITE> hosts;
    CurrentList<tagMB_INFO> weiboList;
    CurrentList<tagBRD_SITE> newsSites;
    CurrentList<tagBRD_INFO> newsList;
    CurrentList<tagBRD_SRC> newsUrls;
    CurrentList<tagMB_PLATFORM> weiboPlatforms;
    CurrentList<tagBSM_CLASS> platformClasses;
    CurrentList<tagBSM_PLATFORM> platformList;

    RecordStore<tagPRD_INFO> products;
    RecordStore<tagMB_INFO> weibos;
    RecordStore<tagBRD_INFO> news;

    UrlInclusionCache urlInclusion;

    // Scores and counts of the score, check and inclusion answers.
    std::mutex scoreLock;
    tagCHK_SCORE score{};
    std::map<int, tagCHK_RESULT> checkResults;  // by module: the check and the diagnosis keep their own
    std::map<int, tagMKT_INCLUSION> inclusion;  // by module
    std::map<int, tagMKT_SUMMARY> summaries;    // by module

    // Hosts, post detail, news sites, sources, channels, media classes and news results, as the
    // answers and mkt.db give them; one lock for these keyed stores.
    std::mutex storeLock;
    std::map<int, tagMKT_SITE> hostCache;                   // by host id
    std::map<std::string, tagMKT_OAUTH> oauth;              // platform authorisations by platform
    std::multimap<int, tagMKT_WBDETAIL> weiboDetail;        // by mbid
    std::vector<tagBRD_SITE> newsSiteCache;                 // of every (wid, swid) asked
    std::multimap<int, tagBRD_SRC> newsSources;             // by site id
    std::map<int, tagMKT_CLASS> channels;                   // by channel id
    std::map<int, tagMKT_MEDIACLASS> mediaClasses;          // by wid
    std::multimap<int, tagMKT_MEDIACLASS> mediaSubclasses;  // by parent wid
    std::multimap<int, tagMKT_BRDRESULT> newsResults;       // by release id

    // Micro-blog classes by platform.
    std::mutex classLock;
    std::map<int, std::vector<tagMKT_CLASS>> weiboClasses;

    // Texts kept for events whose value is their address (the domain answer).
    std::mutex keptLock;
    std::string keptDomainAnswer;
};

}  // namespace promodesk
