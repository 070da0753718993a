// The two engines the service chooses between with the `srctype` of its permission answer, and
// the holder that keeps the current one for the flat interface.
//
// TMarketMgrLocal posts a product to every synced level-2 site of its module. TMarketMgrPayload
// asks the service, after each save, for a payload of sites by class and posts to a quota of
// them per level (the quotas come with the posting rights, "level-2 quota+level-0 quota"); a
// site that fails is replaced by the next of its pool. The pools have their own lock: the
// payload answer and the replacements fill and take them on the UI thread, target building on a
// publication thread.
#pragma once

#include <deque>
#include <memory>
#include <mutex>

#include "promodesk/engine/market_mgr.h"

namespace promodesk {

class TMarketMgrLocal : public TMarketMgr {
public:
    ~TMarketMgrLocal() override { StopWorker(); }
};

class TMarketMgrPayload : public TMarketMgr {
public:
    ~TMarketMgrPayload() override { StopWorker(); }

    // Kind 10 for the module's class; `mid` is the saved product the page is told about once
    // the payload is in.
    int RequestPayload(int module, int clsid, int mid = 0);
    // 0 when the next site of the failed site's pool became a target of the running
    // publication, -1 when there is none.
    int TakeReplacementSite(int module, int siteid);
    // Sites left in a pool (module 0 or 1, level 0 or 2).
    int PoolSize(int module, int level) const;

protected:
    void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSessionRestored() override;
    void BuildPostTargets(int module) override;
    void OnProductSaveComplete(const MktRequestRecord& request, int ok, const std::string& text) override;
    void OnSitePostComplete(const MktRequestRecord& request, int ok, const std::string& text) override;
    void OnPayloadComplete(const MktRequestRecord& request, int ok, const std::string& text) override;

private:
    static bool PoolIndex(int module, int level, int& m, int& l);
    mutable std::mutex poolLock_;
    std::deque<tagMKT_SITEINFO> pools_[2][2];  // [module][0: level 0, 1: level 2]
    int savedMid_[2] = {0, 0};
};

class TMarketMgrHolder : public virtual corekit::TObject {
public:
    // The newest holder is the process's current one until it goes.
    TMarketMgrHolder();
    ~TMarketMgrHolder() override;
    static TMarketMgrHolder* Current();

    // srctype 3: TMarketMgrLocal; any other value: TMarketMgrPayload. The engine gets the
    // signed-in user and session of wirelink. 0.
    int CreateManager(int srctype);
    int ReleaseManager();
    TMarketMgr* GetManager() const { return engine_.get(); }

    int OnPropertyChange(const char* name, const char* value) override;
    int OnPropertyChangeInt(const char* name, int value) override;

private:
    std::unique_ptr<TMarketMgr> engine_;
};

}  // namespace promodesk
