// The keyed caches of hosts, news sites, sources, classes and results, and their cached copies.
#include <algorithm>
#include <cstring>

#include "promodesk/engine/market_mgr.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

// Walks the whole host cache, because it is keyed by id and not by platform or class, and copies
// the entries where both values match exactly. A raised stop_ ends the walk early, so the returned
// count may cover only part of the matches.
int TMarketMgr::GetCachedHosts(std::vector<tagMKT_SITE>& out, int plfid, int clsid) {
    // The list belongs to the caller, so emptying it needs no lock; old entries never mix with the
    // new ones.
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    for (const auto& [id, host] : caches_.hostCache) {
        if (stop_) break;
        if (host.plfid == plfid && host.clsid == clsid) out.push_back(host);
    }
    return static_cast<int>(out.size());
}

int TMarketMgr::GetCachedNewsSites(std::vector<tagBRD_SITE>& out, int wid, int swid) {
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    for (const auto& site : caches_.newsSiteCache) {
        if (stop_) break;
        if (site.wid == wid && site.swid == swid) out.push_back(site);
    }
    return static_cast<int>(out.size());
}

// Returns 0 with a copy of the first site bearing this id, or -1 with out reset to an empty
// record, so no stale data survives a miss.
int TMarketMgr::GetCachedNewsSite(tagBRD_SITE& out, int siteid) {
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    auto found = std::find_if(caches_.newsSiteCache.begin(), caches_.newsSiteCache.end(),
                              [&](const tagBRD_SITE& site) { return site.siteid == siteid; });
    if (found == caches_.newsSiteCache.end()) {
        out = tagBRD_SITE{};
        return -1;
    }
    out = *found;
    return 0;
}

// Uses classLock, whereas the media class getters use storeLock. Looking up with find keeps an
// unknown platform from inserting an empty entry; it yields an empty list and 0.
int TMarketMgr::GetWeiboClasses(std::vector<tagMKT_CLASS>& out, int plfid) {
    std::lock_guard<std::mutex> guard(caches_.classLock);
    auto found = caches_.weiboClasses.find(plfid);
    if (found == caches_.weiboClasses.end())
        out.clear();
    else
        out = found->second;
    return static_cast<int>(out.size());
}

namespace {
tagMKT_CLASS AsClass(int id, const char* name) {
    // Value-initialised, so fields other than id and name stay zero.
    tagMKT_CLASS c{};
    c.id = id;
    CopyField(c.name, name);
    return c;
}
}  // namespace

int TMarketMgr::GetMediaClasses(std::vector<tagMKT_CLASS>& out) {
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    for (const auto& [wid, c] : caches_.mediaClasses) {
        if (stop_) break;
        out.push_back(AsClass(wid, c.wname));
    }
    return static_cast<int>(out.size());
}

int TMarketMgr::GetMediaSubclasses(std::vector<tagMKT_CLASS>& out, int wid) {
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    // One wid can hold several subclasses; an unknown wid gives an empty range, hence 0.
    auto [first, last] = caches_.mediaSubclasses.equal_range(wid);
    // The id handed out is the subclass's swid, not the wid used as the key.
    for (auto it = first; it != last && !stop_; ++it) out.push_back(AsClass(it->second.swid, it->second.wname));
    return static_cast<int>(out.size());
}

int TMarketMgr::GetNewsSources(std::vector<tagBRD_SRC>& out, int siteid) {
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    auto [first, last] = caches_.newsSources.equal_range(siteid);
    for (auto it = first; it != last && !stop_; ++it) {
        // The channel name is filled in on first use and written back into the cache entry, so
        // later reads skip the lookup. This getter therefore modifies shared data and needs
        // storeLock. An unknown cid leaves the name empty, and the next call tries again.
        if (!it->second.channel[0]) {
            auto channel = caches_.channels.find(it->second.cid);
            if (channel != caches_.channels.end()) CopyField(it->second.channel, channel->second.name);
        }
        out.push_back(it->second);
    }
    return static_cast<int>(out.size());
}

int TMarketMgr::GetNewsSource(tagBRD_SRC& out, int srcid) {
    out = {};
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    // Entries are keyed by site, so finding one by srcid means scanning them all. A stop during
    // the scan returns -1, just like an unknown id.
    for (auto& [siteid, src] : caches_.newsSources) {
        if (stop_) break;
        if (src.srcid != srcid) continue;
        if (!src.channel[0]) {
            auto channel = caches_.channels.find(src.cid);
            if (channel != caches_.channels.end()) CopyField(src.channel, channel->second.name);
        }
        out = src;
        return 0;
    }
    return -1;
}

int TMarketMgr::GetCachedWeiboDetail(std::vector<tagMKT_SITE>& out, int mbid) {
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    auto [first, last] = caches_.weiboDetail.equal_range(mbid);
    for (auto it = first; it != last && !stop_; ++it) {
        tagMKT_SITE host{};
        auto cached = caches_.hostCache.find(it->second.hid);
        // Prefers the full cached host; without one, only the id and name from the detail row are
        // filled in.
        if (cached != caches_.hostCache.end()) {
            host = cached->second;
        } else {
            host.id = it->second.hid;
            CopyField(host.name, it->second.name);
        }
        // Must follow the host copy, which would otherwise overwrite the detail row's own url.
        CopyField(host.url, it->second.url);
        out.push_back(host);
    }
    return static_cast<int>(out.size());
}

int TMarketMgr::GetCachedNewsUrls(std::vector<tagBRD_SRC>& out, int bid) {
    out.clear();
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    auto [first, last] = caches_.newsResults.equal_range(bid);
    for (auto it = first; it != last && !stop_; ++it) {
        tagBRD_SRC src{};
        // A linear search runs for each result, so the time under the lock grows with results
        // times sources.
        const auto source = std::find_if(caches_.newsSources.begin(), caches_.newsSources.end(),
                                         [&](const auto& entry) { return entry.second.srcid == it->second.srcid; });
        if (source != caches_.newsSources.end())
            src = source->second;
        else
            src.srcid = it->second.srcid;
        // Name and url come from the result and replace those of the source; the other fields keep
        // the source's values.
        CopyField(src.name, it->second.name);
        CopyField(src.url, it->second.url);
        out.push_back(src);
    }
    return static_cast<int>(out.size());
}

// Replaces a site's sources only if they differ, and returns the new count. Zero means either that
// nothing changed or that an empty list cleared the site. For example, passing two sources where
// three are stored fails the size test, so all three are erased, two are inserted and 2 is
// returned.
int TMarketMgr::SetNewsSources(int siteid, const std::vector<tagBRD_SRC>& sources) {
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    std::vector<tagBRD_SRC> current;
    auto [first, last] = caches_.newsSources.equal_range(siteid);
    // Ignores stop_ on purpose of completeness: a partial copy would upset the size comparison
    // below.
    for (auto it = first; it != last; ++it) current.push_back(it->second);
    CurrentList<tagBRD_SRC> compare(SameNewsSource, &stop_);
    compare.Set(current);
    if (compare.Set(sources) == 0 && sources.size() == current.size()) return 0;
    caches_.newsSources.erase(siteid);
    for (const auto& src : sources) caches_.newsSources.emplace(siteid, src);
    return static_cast<int>(sources.size());
}

int TMarketMgr::SetMediaClasses(const std::vector<tagMKT_MEDIACLASS>& classes,
                                const std::multimap<int, tagMKT_MEDIACLASS>& subclasses) {
    // Both maps change under one lock, so readers never see new classes beside old subclasses.
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    caches_.mediaClasses.clear();
    // A repeated wid overwrites the earlier entry, so wids 4, 4 and 7 store two classes and the
    // method returns 2.
    for (const auto& c : classes) caches_.mediaClasses[c.wid] = c;
    caches_.mediaSubclasses = subclasses;
    return static_cast<int>(caches_.mediaClasses.size());
}

// Returns the module number itself when counts are stored, and -1 with zeroed counts when they are
// not.
int TMarketMgr::GetInclusionData(tagMKT_INCLUSION& out, int module) {
    out = {};
    std::lock_guard<std::mutex> guard(caches_.scoreLock);
    auto found = caches_.inclusion.find(module);
    if (found == caches_.inclusion.end()) return -1;
    out = found->second;
    return module;
}

int TMarketMgr::SetInclusionData(const tagMKT_INCLUSION& counts, int module) {
    std::lock_guard<std::mutex> guard(caches_.scoreLock);
    caches_.inclusion[module] = counts;
    return module;
}

// Returns the stored total; 0 can mean either no summary or a summary whose total is zero.
int TMarketMgr::GetModuleSummary(tagMKT_SUMMARY& out, int module) {
    out = {};
    std::lock_guard<std::mutex> guard(caches_.scoreLock);
    auto found = caches_.summaries.find(module);
    if (found == caches_.summaries.end()) return 0;
    out = found->second;
    return out.total;
}

}  // namespace promodesk
