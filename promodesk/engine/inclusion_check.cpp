// The inclusion check of one URL: Baidu, Google, Soso, Sogou and 360 search asked one after
// another, each answer read on the worker; a count that changed is kept in the cache and in
// chk_incdata. Each check has a key of the engine's own that ties every answer to its URL (the
// pages' check numbers may repeat); a newer check of the URL ends the older chain at its next
// answer.
#include "corekit/config_store.h"
#include "promodesk/engine/market_mgr.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/search_pages.h"

namespace promodesk {

namespace {
constexpr const char* kDefaultBases[] = {"http://www.baidu.com", "http://www.google.com.hk", "http://www.soso.com",
                                         "http://www.sogou.com", "http://www.so.com"};
constexpr const char* kBaseKeys[] = {"mkt_engine_baidu", "mkt_engine_google", "mkt_engine_soso", "mkt_engine_sogou",
                                     "mkt_engine_360"};
constexpr const char* kToolbarDefault = "http://toolbarqueries.google.com";
constexpr const char* kToolbarKey = "mkt_engine_toolbar";
}

void TMarketMgr::SetSearchEngineBase(int kind, const std::string& base) {
    std::lock_guard<std::mutex> guard(folderLock_);
    engineBases_[kind] = base;
}

std::string TMarketMgr::SearchEngineBase(int kind) const {
    std::lock_guard<std::mutex> guard(folderLock_);
    auto found = engineBases_.find(kind);
    if (found != engineBases_.end()) return found->second;
    const bool engine = kind >= MKT_REQ_BAIDU && kind <= MKT_REQ_360;
    if (!engine && kind != kToolbarQuery) return "";
    std::string configured(1024, '\0');
    if (GetCfg(engine ? kBaseKeys[kind - MKT_REQ_BAIDU] : kToolbarKey, configured.data(),
               static_cast<int>(configured.size())) &&
        configured[0])
        return configured.c_str();
    return engine ? kDefaultBases[kind - MKT_REQ_BAIDU] : kToolbarDefault;
}

int TMarketMgr::CheckUrlInclusion(const char* url, int checkNumber, int module) {
    if (!url) return -1;
    tagMKT_INCLUSION record{};
    caches_.urlInclusion.Get(record, url);
    record.reqtime = checkNumber;
    caches_.urlInclusion.Set(url, record);
    int key = 0;
    {
        // A newer check of the URL ends the older one at its next answer, silently.
        std::lock_guard<std::mutex> guard(inclusionLock_);
        std::erase_if(inclusionChecks_, [&](const auto& check) { return check.second.first == url; });
        key = nextInclusionCheck_++;
        inclusionChecks_[key] = {url, checkNumber};
    }
    SendRequest(catalogue::EngineQuery(MKT_REQ_BAIDU, SearchEngineBase(MKT_REQ_BAIDU), url, key, module));
    return 0;
}

void TMarketMgr::OnEngineReply(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a, key = r.b;
    std::string url;
    int check = 0;
    bool known = false;
    {
        std::lock_guard<std::mutex> guard(inclusionLock_);
        auto found = inclusionChecks_.find(key);
        if (found != inclusionChecks_.end()) {
            known = true;
            url = found->second.first;
            check = found->second.second;
            if (r.kind == MKT_REQ_360) inclusionChecks_.erase(found);
        }
    }
    if (!known) return;
    if (ok) {
        tagMKT_INCLUSION record{};
        caches_.urlInclusion.Get(record, url.c_str());
        int* field = nullptr;
        int n = 0;
        switch (r.kind) {
            case MKT_REQ_BAIDU: field = &record.inc_baidu, n = BaiduUrlInclusion(text); break;
            case MKT_REQ_GOOGLE: field = &record.inc_google, n = GoogleUrlInclusion(text, url); break;
            case MKT_REQ_SOSO: field = &record.inc_soso, n = SosoUrlInclusion(text, url); break;
            case MKT_REQ_SOGOU: field = &record.inc_sogou, n = SogouUrlInclusion(text, url); break;
            default: field = &record.inc_360, n = So360UrlInclusion(text, url); break;
        }
        // A page that was no result page (-1) keeps the count it had.
        if (n >= 0 && *field != n) {
            *field = n;
            caches_.urlInclusion.Set(url.c_str(), record);
            db_.SaveInclusion(record, url.c_str());
        }
    }
    // A failed last answer still ends the check.
    if (r.kind == MKT_REQ_360) {
        Notify(module, MKT_EV_URLINCLUSION, check);
        return;
    }
    const int next = r.kind + 1;
    SendRequest(catalogue::EngineQuery(next, SearchEngineBase(next), url, key, module));
}

}  // namespace promodesk
