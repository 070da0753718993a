// The engine's request operations that report cached lists first, and the record stores.
#include <cstring>
#include <ctime>
#include <memory>

#include "promodesk/engine/market_mgr.h"
#include "promodesk/engine/request_catalogue.h"

namespace promodesk {

// An id of 0 or less is a product the service has not numbered yet, so it stays out of the cache.
// GetModuleStep fills the record first, so fields other than module, id and step keep what an
// earlier step put there.
int TMarketMgr::SaveProduct(const tagPRD_INFO& product, int module) {
    if (product.mid > 0) caches_.products.Store(product.mid, product);
    MktStepRecord step;
    GetModuleStep(module, step);
    step.module = module;
    step.id = product.mid;
    step.step = 2;
    SetModuleStep(module, &step);
    // TMarketMgrPayload::OnProductSaveComplete reads this property to choose the class of its
    // payload, so it has to be set before the request goes out.
    TSetInt("prd_clsid", product.clsid);
    return SendRequest(catalogue::SaveProduct(SessionId(), product, module));
}

int TMarketMgr::SaveWeibo(const tagMB_INFO& post, const std::vector<int>& hosts) {
    auto copy = std::make_unique<tagMB_INFO>(post);
    // A post without an id takes the current time in seconds, so the cache entry, the step record
    // and the request all name it by the same number. A negative id is kept as given and is not
    // cached.
    if (copy->mbid == 0) copy->mbid = static_cast<int>(std::time(nullptr));
    if (copy->mbid > 0) caches_.weibos.Store(copy->mbid, *copy);
    MktStepRecord step;
    if (!GetModuleStep(2, step)) step.hosts = hosts;
    step.module = 2;
    step.id = copy->mbid;
    step.step = 2;
    SetModuleStep(2, &step);
    return SendRequest(catalogue::SaveWeibo(SessionId(), *copy, hosts));
}

// The step record is built new rather than read first, so whatever the module's previous step held
// is replaced. The id is -1 because no item has been saved at this point.
int TMarketMgr::RequestPostRights(int module) {
    MktStepRecord step;
    step.module = module;
    step.id = -1;
    step.step = 1;
    SetModuleStep(module, &step);
    return SendRequest(catalogue::PostRights(SessionId(), module));
}

int TMarketMgr::RequestResultList(int begin, int count, int module) {
    // The old list is emptied and the page registered before the request is sent, so the answer
    // cannot meet rows left from an earlier page.
    caches_.resultList.Set({});
    caches_.resultPages.Requested(module, begin, count);
    int cached = 0;
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        // The whole record map is counted for the module, whatever begin and count ask for.
        // Entries holding 0, 0 and 2 give 2 for module 0.
        for (const auto& [mid, remarks] : recordRemarks_)
            if (remarks == module) ++cached;
    }
    // The lock has been released by now, so a listener may call back into code that takes
    // recordLock_.
    Notify(module, MKT_EV_LIST, MKT_EvPair(cached, 0));
    return SendRequest(catalogue::ResultList(SessionId(), begin, count, module));
}

int TMarketMgr::RequestResultUrls(int mid, int begin, int count, int module) {
    // The four numbers travel in the message itself: a message still queued when the worker
    // stops then owns nothing that would be lost with it.
    const auto pair = [](int high, int low) {
        // The low half passes through unsigned first, because a negative int would otherwise
        // sign-extend over the high half: pair(5, -1) is 0x00000005FFFFFFFF. Both message
        // parameters must be 64 bits wide to carry the result.
        return (static_cast<unsigned long long>(static_cast<unsigned>(high)) << 32) | static_cast<unsigned>(low);
    };
    // A return of 0 means only that the message was queued; the request itself is left to the
    // worker.
    return PostToWorker(TM_MKT_RESULTURLS, static_cast<WPARAM>(pair(mid, module)),
                        static_cast<LPARAM>(pair(begin, count)))
               ? 0
               : -1;
}

int TMarketMgr::RequestWeiboHosts(int plfid, int clsid) {
    std::vector<tagMKT_SITE> cached;
    if (GetCachedHosts(cached, plfid, clsid) > 0) {
        // The list is filled before the event, so a listener that reads it at once finds the
        // cached hosts. With nothing cached the old list stays and no event is sent, but the
        // request still goes out.
        caches_.hosts.Set(cached);
        Notify(2, MKT_EV_HOSTS, static_cast<MKT_EVENT_VALUE>(cached.size()));
    }
    return SendRequest(catalogue::WeiboHosts(SessionId(), plfid, clsid));
}

int TMarketMgr::RequestWeiboList(int begin, int count) {
    std::vector<tagMB_INFO> page;
    if (GetCachedWeiboPage(page, begin, count) > 0) {
        caches_.weiboList.Set(page);
        Notify(2, MKT_EV_LIST, static_cast<MKT_EVENT_VALUE>(page.size()));
    }
    return SendRequest(catalogue::WeiboList(SessionId(), begin, count));
}

int TMarketMgr::RequestNewsList(int begin, int count) {
    std::vector<tagBRD_INFO> page;
    if (GetCachedNewsPage(page, begin, count) > 0) {
        caches_.newsList.Set(page);
        Notify(3, MKT_EV_LIST, static_cast<MKT_EVENT_VALUE>(page.size()));
    }
    return SendRequest(catalogue::NewsList(SessionId(), begin, count));
}

int TMarketMgr::RequestNewsUrls(int brdid) {
    std::vector<tagBRD_SRC> urls;
    GetCachedNewsUrls(urls, brdid);
    // Set and reported even when nothing is cached, with a count of 0, so the list never goes on
    // showing the URLs of another release.
    caches_.newsUrls.Set(urls);
    Notify(3, MKT_EV_URLS, MKT_EvPair(brdid, static_cast<int32_t>(urls.size())));
    return SendRequest(catalogue::NewsUrls(SessionId(), brdid));
}

int TMarketMgr::RequestWeiboDetail(int mbid) {
    std::vector<tagMKT_SITE> hosts;
    if (GetCachedWeiboDetail(hosts, mbid) > 0) {
        // RequestWeiboHosts fills this same list, so it holds the result of whichever ran last;
        // the event, MKT_EV_URLS here, tells the two apart.
        caches_.hosts.Set(hosts);
        Notify(2, MKT_EV_URLS, MKT_EvPair(mbid, static_cast<int32_t>(hosts.size())));
    }
    return SendRequest(catalogue::WeiboDetail(SessionId(), mbid));
}

int TMarketMgr::RequestNewsSites(int wid, int swid, int begin, int count) {
    std::vector<tagBRD_SITE> sites;
    // The cached lookup is by wid and swid alone; begin and count apply only to the request.
    if (GetCachedNewsSites(sites, wid, swid) > 0) {
        caches_.newsSites.Set(sites);
        Notify(3, MKT_EV_NEWSSITES, static_cast<MKT_EVENT_VALUE>(sites.size()));
    }
    return SendRequest(catalogue::NewsSites(SessionId(), wid, swid, begin, count));
}

int TMarketMgr::RequestNewsSources(int siteid) {
    std::vector<tagBRD_SRC> sources;
    // The event carries the site's id instead of a count, and the local vector serves only to
    // learn whether anything is cached.
    if (GetNewsSources(sources, siteid) > 0) Notify(3, MKT_EV_NEWSSOURCES, siteid);
    return SendRequest(catalogue::NewsSources(SessionId(), siteid));
}

int TMarketMgr::RequestWeiboClasses(int plfid) {
    std::vector<tagMKT_CLASS> classes;
    if (GetWeiboClasses(classes, plfid) > 0) Notify(2, MKT_EV_CLASSES, plfid);
    return SendRequest(catalogue::WeiboClasses(SessionId(), plfid));
}

int TMarketMgr::RequestSourceBase() {
    std::vector<tagMKT_CLASS> classes;
    if (GetMediaClasses(classes) > 0) Notify(3, MKT_EV_CLASSES, static_cast<MKT_EVENT_VALUE>(classes.size()));
    return SendRequest(catalogue::SourceBase(SessionId()));
}

int TMarketMgr::RequestComments(int module, int id) {
    if (!GetComment(module, id).empty()) Notify(module, MKT_EV_COMMENTS, id);
    return SendRequest(catalogue::Comments(SessionId(), module, id));
}

std::string TMarketMgr::GetComment(int module, int id) {
    // One generic lambda serves three stores: the record passed in decides the type that Find
    // fills. The remarks are copied into a string before the record is freed, and an id that is
    // not found gives an empty string, which RequestComments takes as nothing to report.
    auto remarks = [id](auto& store, auto record) -> std::string {
        return store.Find(id, *record) ? std::string(record->remarks) : std::string();
    };
    if (module == 0) return remarks(caches_.products, std::make_unique<tagPRD_INFO>());
    if (module == 2) return remarks(caches_.weibos, std::make_unique<tagMB_INFO>());
    if (module == 3) return remarks(caches_.news, std::make_unique<tagBRD_INFO>());
    return std::string();
}

int TMarketMgr::RequestPlatformClasses(int module) {
    std::vector<tagBSM_CLASS> classes;
    if (caches_.platformClasses.Get(classes) > 0)
        Notify(module, MKT_EV_PLATFORMCLASSES, static_cast<MKT_EVENT_VALUE>(classes.size()));
    return SendRequest(catalogue::PlatformClasses(SessionId(), module));
}

int TMarketMgr::StoreProduct(const tagPRD_INFO& product, bool write) {
    // The cache comes first: when it refuses the product, nothing reaches the database and the
    // caller gets -1. With write false the product is kept in memory only.
    if (caches_.products.Store(product.mid, product) < 0) return -1;
    if (write) {
        db_.SaveProduct(product);
        db_.SaveReadFlag(product.mid, product.read);
    }
    return 0;
}

int TMarketMgr::StoreWeibo(const tagMB_INFO& post, bool write) {
    if (caches_.weibos.Store(post.mbid, post) < 0) return -1;
    if (write) db_.SaveWeibo(post);
    return 0;
}

int TMarketMgr::StoreNews(const tagBRD_INFO& release, bool write) {
    if (caches_.news.Store(release.bid, release) < 0) return -1;
    if (write) db_.SaveNews(release);
    return 0;
}

int TMarketMgr::SplitCachedResults(const std::vector<tagMKT_RESULTURL>& results) {
    std::vector<tagMKT_RESULTURL> posted, forum;
    // Only a negative infoid marks a forum result, so 0 counts as posted. Infoids 12, 0 and -3 put
    // two results in posted and one in forum, and the method returns 3. Each part keeps the order
    // of the input.
    for (const auto& result : results) (result.infoid < 0 ? forum : posted).push_back(result);
    // Replaced whatever they held: a cached report is always shown.
    caches_.resultUrls.Set({});
    caches_.forumResults.Set({});
    caches_.resultUrls.Set(posted);
    caches_.forumResults.Set(forum);
    return static_cast<int>(results.size());
}

int TMarketMgr::GetCachedWeiboPage(std::vector<tagMB_INFO>& out, int begin, int count) {
    return caches_.weibos.Page(out, begin, count);
}

int TMarketMgr::GetCachedNewsPage(std::vector<tagBRD_INFO>& out, int begin, int count) {
    return caches_.news.Page(out, begin, count);
}

}  // namespace promodesk
