/*
 * Drives the payload engine's posting as a chain: a save answer queues a worker message, the
 * worker requests a payload, and its answer refills the site pools. Target building then draws a
 * quota from those pools, and a failed post draws one site more. Only modules 0 and 1 have pools;
 * target building and site answers of other modules go to TMarketMgr. poolLock_ guards the pools
 * and the saved ids. The holder owns one engine at a time, replaces it on request and passes
 * property changes on to it.
 */
#include "promodesk/engine/engine_variants.h"

#include <atomic>

#include "interfaces/wirelink/im.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

// ---- payload variant ----

bool TMarketMgrPayload::PoolIndex(int module, int level, int& m, int& l) {
    // Levels are 0 and 2 but the array has slots 0 and 1, so level 2 maps to slot 1. On false, m
    // and l are left unset and the caller must not use them.
    if ((module != 0 && module != 1) || (level != 0 && level != 2)) return false;
    m = module;
    l = level == 2 ? 1 : 0;
    return true;
}

int TMarketMgrPayload::PoolSize(int module, int level) const {
    int m, l;
    // An unknown module or level gives 0, the same as an empty pool.
    if (!PoolIndex(module, level, m, l)) return 0;
    std::lock_guard<std::mutex> guard(poolLock_);
    return static_cast<int>(pools_[m][l].size());
}

void TMarketMgrPayload::OnProductSaveComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a;
    // The text of a failed request is never parsed, so number is empty both for a failure and for
    // a reply that is not a number.
    const auto number = ok ? ParseNumberReply(text) : std::nullopt;
    if (number && *number > 0 && (module == 0 || module == 1)) {
        int clsid = -1;
        if (!TGetInt("prd_clsid", &clsid)) clsid = -1;
        {
            // The message has room for the module and class only, so the id travels through
            // savedMid_. It is stored before the message is posted, because the worker may handle
            // it at once.
            std::lock_guard<std::mutex> guard(poolLock_);
            savedMid_[module] = *number;
        }
        PostToWorker(TM_MKT_PAYLOAD, static_cast<WPARAM>(module), static_cast<LPARAM>(clsid));
        // No saved event is sent on this path; OnPayloadComplete sends it once the payload request
        // has ended.
        return;
    }
    // A failed save is -2 here too (it used to read as a real 0).
    Notify(module, MKT_EV_SAVED, number ? *number : MKT_EV_DOWNLOADFAILED);
}

void TMarketMgrPayload::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != TM_MKT_PAYLOAD) {
        TMarketMgr::OnThreadMessage(message, wParam, lParam);
        return;
    }
    const int module = static_cast<int>(wParam);
    int mid = 0;
    if (module == 0 || module == 1) {
        std::lock_guard<std::mutex> guard(poolLock_);
        mid = savedMid_[module];
    }
    RequestPayload(module, static_cast<int>(lParam), mid);
}

int TMarketMgrPayload::RequestPayload(int module, int clsid, int mid) {
    MktStepRecord step;
    // Step 3 marks a payload as awaited, and OnSessionRestored looks for it to ask again. A module
    // without a step record does not get one here.
    if (GetModuleStep(module, step)) {
        step.step = 3;
        SetModuleStep(module, &step);
    }
    MktRequest request = catalogue::Payload(SessionId(), clsid, module);
    // The id comes back as r.b in OnPayloadComplete, which reports it to the page.
    request.record.b = mid;
    return SendRequest(request);
}

void TMarketMgrPayload::OnPayloadComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a;
    if (!ok) {
        Notify(module, MKT_EV_SAVED, MKT_EV_DOWNLOADFAILED);
        return;
    }
    const MktXmlReply reply = ParseXmlReply(text, true);
    if (!reply.wellFormed) {
        // A reply that is not XML may still be a plain number from the service, and that number is
        // then passed on as the result.
        Notify(module, MKT_EV_SAVED, ParseNumberReply(text).value_or(MKT_EV_DOWNLOADFAILED));
        return;
    }
    if (module == 0 || module == 1) {
        auto sites = ParsePayloadSites(reply, module);
        std::set<int> named;
        // A siteclass without a level attribute is noted as -1, which matches neither pool.
        for (const MktXmlChild* c : reply.Named("siteclass")) named.insert(c->IntAttr("level", -1));
        for (auto& site : sites) {
            tagMKT_SITEINFO cached{};
            // The icon already cached is copied into the site before StoreSite, which would
            // otherwise store the payload's entry without it.
            if (GetSiteEntry(&cached, site.siteid) == 0) CopyField(site.icon, cached.icon);
            StoreSite(site, false);
        }
        std::lock_guard<std::mutex> guard(poolLock_);
        for (int level : {0, 2}) {
            if (!named.count(level)) continue;  // a level the answer does not name keeps its pool
            auto& pool = pools_[module][level == 2 ? 1 : 0];
            // A level that the answer names but lists no sites for ends up with an empty pool.
            pool.clear();
            for (const auto& site : sites)
                if (site.level == level) pool.push_back(site);
        }
    }
    // The page is told the saved product's id, as the plain engine's save answer does.
    Notify(module, MKT_EV_SAVED, r.b > 0 ? r.b : 1);
}

void TMarketMgrPayload::BuildPostTargets(int module) {
    if (module != 0 && module != 1) {
        TMarketMgr::BuildPostTargets(module);
        return;
    }
    const std::string sid = SessionId();
    std::map<int, std::string> targets;
    {
        std::lock_guard<std::mutex> guard(poolLock_);
        for (int level : {0, 2}) {
            auto& pool = pools_[module][level == 2 ? 1 : 0];
            const int quota = GetSiteQuota(module, level);
            // Only accepted sites count towards the quota. With a quota of 3 and a pool of sites
            // 7, 7, 9, the second 7 is dropped and the loop ends with two targets because the pool
            // is empty. Sites beyond the quota stay in the pool as replacements.
            for (int taken = 0; taken < quota && !pool.empty() && !stop_;) {
                const tagMKT_SITEINFO site = pool.front();
                pool.pop_front();
                if (targets.count(site.siteid)) continue;
                // Indexing the map creates the entry, which is what makes the duplicate check
                // above work, also between level 0 and level 2.
                FormatPostUrl(targets[site.siteid], site, sid.c_str());
                ++taken;
            }
        }
    }
    SetTargets(module, std::move(targets));
}

int TMarketMgrPayload::TakeReplacementSite(int module, int siteid) {
    int level = -1;
    // The failed site's level is looked up so that its replacement comes from the same pool. A
    // site found under neither level leaves -1, which PoolIndex rejects. siteLock_ is released
    // before poolLock_ is taken, so the two are never held together here.
    for (int candidate : {0, 2}) {
        std::lock_guard<std::mutex> guard(siteLock_);
        if (sites_.count({siteid, module, candidate})) {
            level = candidate;
            break;
        }
    }
    int m, l;
    if (!PoolIndex(module, level, m, l)) return -1;
    for (;;) {
        tagMKT_SITEINFO next{};
        {
            // The lock covers only the removal from the pool; AddPostTarget runs without it.
            std::lock_guard<std::mutex> guard(poolLock_);
            if (pools_[m][l].empty()) return -1;
            next = pools_[m][l].front();
            pools_[m][l].pop_front();
        }
        // A site the publication posted to already is skipped: each site is posted once.
        const int added = AddPostTarget(module, next);
        // A result of 0 goes round the loop to the next site, so the search ends with a new
        // target, an empty pool or no running publication.
        if (added > 0) return 0;
        if (added < 0) {
            std::lock_guard<std::mutex> guard(poolLock_);
            pools_[m][l].push_front(next);  // no publication runs: the site stays for the next
            return -1;
        }
    }
}

void TMarketMgrPayload::OnSitePostComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a;
    if (module != 0 && module != 1) {
        TMarketMgr::OnSitePostComplete(r, ok, text);
        return;
    }
    // The last argument is false in one case only: the request was sent, failed and brought back
    // no status, so the site may have accepted the post.
    const tagMKT_RESULTURL result = ParseSiteResult(r.b, r.c, ok, text, ok || r.status != 0 || !r.sent);
    // A site that never answered may have taken it: no other site is posted in its place.
    if (result.infoid <= 0 && !MKT_ResultUnknown(result)) TakeReplacementSite(module, r.c);
    FinishProductAnswer(module, r.b, result, !ok && r.status == 0);
}

void TMarketMgrPayload::OnSessionRestored() {
    for (int module : {0, 1}) {
        MktStepRecord step;
        // Only a module still waiting for its payload asks again. The class comes from the cached
        // product, so a product no longer cached is passed over.
        if (!GetModuleStep(module, step) || step.step != 3) continue;
        auto product = std::make_unique<tagPRD_INFO>();
        if (caches_.products.Find(step.id, *product)) RequestPayload(module, product->clsid, step.id);
    }
    TMarketMgr::OnSessionRestored();
}

// ---- holder ----

namespace {
std::atomic<TMarketMgrHolder*> currentHolder{nullptr};
}

TMarketMgrHolder::TMarketMgrHolder() { currentHolder.store(this); }

TMarketMgrHolder::~TMarketMgrHolder() {
    ReleaseManager();
    TMarketMgrHolder* self = this;
    // Clears the pointer only if it still names this holder: with A created before B, destroying A
    // leaves B current. A failed exchange writes to its first argument, hence the local variable.
    currentHolder.compare_exchange_strong(self, nullptr);
}

TMarketMgrHolder* TMarketMgrHolder::Current() { return currentHolder.load(); }

int TMarketMgrHolder::CreateManager(int srctype) {
    // The old engine is fully gone before the new one is built, so two engines never run side by
    // side in one holder.
    ReleaseManager();
    if (srctype == 3)
        engine_ = std::make_unique<TMarketMgrLocal>();
    else
        engine_ = std::make_unique<TMarketMgrPayload>();
    engine_->Advise(this);
    engine_->TSetInt("userid", DM_GetSelfID());
    // The buffer starts zeroed, so it reads as an empty string if no session id is written.
    char session[256] = {};
    SS_GetSessionId(nullptr, session, sizeof(session));
    engine_->TSet("sessionid", session);
    return 0;
}

int TMarketMgrHolder::ReleaseManager() {
    if (!engine_) return 0;
    // The holder is detached first, so the engine cannot call it while it is being destroyed. A
    // call without an engine does nothing and returns 0.
    engine_->Unadvise(this);
    // The engine's destructor joins its publication threads and its worker.
    engine_.reset();
    return 0;
}

int TMarketMgrHolder::OnPropertyChange(const char* name, const char* value) {
    // A change that arrives while there is no engine is dropped; CreateManager sets the user and
    // session afresh.
    if (engine_) engine_->TSet(name, value);
    return 0;
}

int TMarketMgrHolder::OnPropertyChangeInt(const char* name, int value) {
    if (engine_) engine_->TSetInt(name, value);
    return 0;
}

}  // namespace promodesk
