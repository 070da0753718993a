/*
 * Supplies the equality tests that MktCaches hands to its lists, and the cache of inclusion counts
 * by URL. A list whose elements differ only in fields a test leaves out counts as unchanged, so
 * CurrentList::Set returns 0 and keeps the old elements. The URL cache passes URLs through Decode
 * on both writing and lookup, so the two sides agree on the key, and holds lock_ while it uses the
 * map.
 */
#include "promodesk/engine/reply_caches.h"

#include "corekit/text_helpers.h"

namespace promodesk {

namespace {
bool SameText(const char* a, const char* b) { return std::strcmp(a, b) == 0; }
}  // namespace

bool SameListedProduct(const tagPRD_INFO& a, const tagPRD_INFO& b) {
    // `read` takes part, so a change of that field alone replaces the list.
    return a.mid == b.mid && SameText(a.title, b.title) && a.time == b.time && a.status == b.status &&
           a.read == b.read;
}
bool SameResultUrl(const tagMKT_RESULTURL& a, const tagMKT_RESULTURL& b) {
    return a.mid == b.mid && a.siteid == b.siteid && a.infoid == b.infoid;
}
bool SameForumResult(const tagMKT_RESULTURL& a, const tagMKT_RESULTURL& b) {
    // Stricter than SameResultUrl: equal ids with a changed url count as a different result.
    return SameResultUrl(a, b) && SameText(a.url, b.url);
}
bool SameHost(const tagMKT_SITE& a, const tagMKT_SITE& b) {
    return a.id == b.id && SameText(a.name, b.name) && a.plfid == b.plfid && a.clsid == b.clsid &&
           a.price == b.price && SameText(a.url, b.url);
}
bool SameListedWeibo(const tagMB_INFO& a, const tagMB_INFO& b) {
    return a.mbid == b.mbid && SameText(a.content, b.content) && a.time == b.time && a.status == b.status;
}
bool SameNewsSite(const tagBRD_SITE& a, const tagBRD_SITE& b) {
    return a.siteid == b.siteid && a.wid == b.wid && a.swid == b.swid && SameText(a.sitename, b.sitename) &&
           SameText(a.siteurl, b.siteurl) && a.weight == b.weight;
}
bool SameListedNews(const tagBRD_INFO& a, const tagBRD_INFO& b) {
    return a.bid == b.bid && SameText(a.title, b.title) && a.type == b.type && SameText(a.keywords, b.keywords) &&
           a.time == b.time && a.status == b.status;
}
bool SameNewsSource(const tagBRD_SRC& a, const tagBRD_SRC& b) {
    return a.srcid == b.srcid && SameText(a.name, b.name) && a.cid == b.cid && SameText(a.url, b.url) &&
           a.price == b.price;
}
bool SamePlatform(const tagMB_PLATFORM& a, const tagMB_PLATFORM& b) {
    return a.plfid == b.plfid && SameText(a.name, b.name) && SameText(a.url, b.url);
}

std::string UrlInclusionCache::Decode(const char* url) {
    CString decoded;
    // Null is decoded as an empty string, so both share one key.
    TUrl2Str(decoded, url ? url : "");
    return decoded.GetString();
}

int UrlInclusionCache::Get(tagMKT_INCLUSION& out, const char* url) const {
    // Cleared before the lookup, so a miss never leaves the caller's old counts.
    out = {};
    std::lock_guard<std::mutex> guard(lock_);
    auto found = records_.find(Decode(url));
    if (found == records_.end()) return -1;
    out = found->second;
    return out.reqtime;
}

int UrlInclusionCache::Set(const char* url, const tagMKT_INCLUSION& counts) {
    std::lock_guard<std::mutex> guard(lock_);
    records_[Decode(url)] = counts;
    return counts.reqtime;
}

void UrlInclusionCache::Replace(const std::map<std::string, tagMKT_INCLUSION>& records) {
    std::lock_guard<std::mutex> guard(lock_);
    records_.clear();
    // When two given URLs decode to the same text, the later in map order wins.
    for (const auto& [url, counts] : records) records_[Decode(url.c_str())] = counts;
}

int UrlInclusionCache::FindUrl(std::string& out, int key) const {
    std::lock_guard<std::mutex> guard(lock_);
    // Walks in URL order: if "a" and "b" both carry reqtime 7, key 7 yields "a". `out` gets the
    // decoded URL and stays untouched on a miss.
    for (const auto& [url, counts] : records_) {
        if (counts.reqtime != key) continue;
        out = url;
        return key;
    }
    return -1;
}

}  // namespace promodesk
