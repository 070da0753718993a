// TMarketMgr, the marketing engine: the session, the requests in flight, the page callbacks,
// the caches and mkt.db, and one worker thread for its thread messages. Replies of the service
// are dispatched on the delivery (UI) thread, the large ones on the worker.
//
// Locks, in the only order in which one is taken while another is held:
//   a cache's lock -> the TMktDB lock.
// The request maps, the step map and the callback map are never held while a reply operation,
// a request registration or a page callback runs: each is held only to copy in or out.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/http_download.h"
#include "corekit/tobject.h"
#include "promodesk/engine/mkt_db.h"
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/engine/reply_caches.h"
#include "promodesk/engine/sensitive_words.h"

namespace promodesk {

// Thread messages of the engine's worker.
enum : UINT {
    TM_MKT_INITWORDS = 2025,
    TM_MKT_USERCHANGED = 2026,
    TM_MKT_REPORTRESULT = 2027,
    TM_MKT_NEXTROUND = 2028,
    TM_MKT_SITELIST = 2029,
    TM_MKT_SITEICON = 2030,
    TM_MKT_PAYLOAD = 2031,
    TM_MKT_FORUM = 2032,
    TM_MKT_SESSIONRESTORED = 2033,
    TM_MKT_NEXTCHECKITEM = 2034,
    TM_MKT_ACCOUNTHOURS = 2035,
    TM_MKT_RESULTURLS = 2041,
    TM_MKT_RESULTURLREPLY = 2042,
    TM_MKT_BAIDUREPLY = 2043,
    TM_MKT_GOOGLEREPLY = 2044,
    TM_MKT_SOSOREPLY = 2045,
    TM_MKT_SOGOUREPLY = 2046,
    TM_MKT_360REPLY = 2047,
};

// A request in flight: its kind and three values.
struct MktRequestRecord {
    int kind = -1;
    int a = 0, b = 0, c = 0;
};

// One request as the catalogue builds it.
struct MktRequest {
    MktRequestRecord record;
    std::string key;       // configuration key of the endpoint; empty: `url` is whole
    std::string url;       // with a key: what follows the endpoint ("?sid=...")
    std::string body;      // empty: GET
    std::string savePath;  // empty: the reply stays in memory
    int retries = 1;
    bool cancelsEarlier = false;
};

// A module's interrupted step, replayed after a new login.
struct MktStepRecord {
    int module = -1;
    int id = 0;
    int step = 0;
    std::vector<int> hosts;  // chosen hosts or sources
};

class TMarketMgr : public virtual corekit::TObject {
public:
    TMarketMgr();
    ~TMarketMgr() override;

    // ---- events ----
    // 0; user data 0 is ignored, a null callback removes the page's entry and returns only
    // when no call of it runs on another thread (the page may delete itself right after).
    int SetEventCallback(MKT_EVENT_CALLBACK callback, LONG_PTR userData);
    // Calls every page callback in ascending user-data order; of the -1 events after a login
    // only the first goes out.
    void Notify(int module, int event, MKT_EVENT_VALUE value);

    // ---- worker ----
    // Ends the worker: what is queued is dropped. A variant calls it first in its destructor so
    // the worker never runs a virtual operation of a half-destroyed engine. Idempotent.
    void StopWorker();
    // Queues a thread message (numbers from 1025 up) for the worker; false once it has ended.
    bool PostToWorker(UINT message, WPARAM wParam, LPARAM lParam);
    std::thread::id WorkerThreadId() const { return workerId_; }

    // ---- requests ----
    // Registers and starts a request; 0. A missing configuration key or a URL the downloader
    // refuses still completes, as a failed download, at the kind's reply operation.
    int SendRequest(const MktRequest& request);
    // 0 when at least one request of the kind was cancelled, else -1.
    int CancelRequestsOfKind(int kind);
    int CountPostsInFlight();
    // Requests in flight (both maps), for diagnostics and tests.
    int RequestsInFlight() const;

    // ---- session ----
    std::string SessionId() const;
    static int CALLBACK OnNetworkEvent(int type, void* data, void* user);
    void OnLoginStateChanged(int loggedIn, int value);

    // ---- step records ----
    int SetModuleStep(int module, const MktStepRecord* record);
    bool GetModuleStep(int module, MktStepRecord& out) const;

    // ---- request operations the flat functions call (cached lists reported first) ----
    int SaveProduct(const tagPRD_INFO& product, int module);
    int SaveWeibo(const tagMB_INFO& post, const std::vector<int>& hosts);
    int RequestPostRights(int module);
    int RequestResultList(int begin, int count, int module);
    // Queued for the worker, which reports the cached URLs first, on its own thread.
    int RequestResultUrls(int mid, int begin, int count, int module);
    int RequestWeiboHosts(int plfid, int clsid);
    int RequestWeiboList(int begin, int count);
    int RequestNewsList(int begin, int count);
    int RequestNewsUrls(int brdid);
    int RequestComments(int module, int id);
    int RequestWeiboDetail(int mbid);
    int RequestWeiboClasses(int plfid);
    int RequestNewsSites(int wid, int swid, int begin, int count);
    int RequestNewsSources(int siteid);
    int RequestSourceBase();

    // The result report of a product (the publishing operations send it).
    void ReportResultsOf(int mid, int module) { ReportResults(mid, module); }

    // ---- record stores and cached copies ----
    // 0, or -1 when the id is not above 0; with `write` the record goes to mkt.db too.
    int StoreProduct(const tagPRD_INFO& product, bool write);
    int StoreWeibo(const tagMB_INFO& post, bool write);
    int StoreNews(const tagBRD_INFO& release, bool write);
    // Results of a product into the current result-URL (posted) and forum (infoid < 0) lists.
    int SplitCachedResults(const std::vector<tagMKT_RESULTURL>& results);
    int GetCachedWeiboPage(std::vector<tagMB_INFO>& out, int begin, int count);
    int GetCachedNewsPage(std::vector<tagBRD_INFO>& out, int begin, int count);
    // The remarks number (module) of a product's report record, or -1.
    int GetRecordRemarks(int mid) const { return ModuleOfProduct(mid); }
    // The comment text cached for an item; empty when none.
    std::string GetComment(int module, int id);

    // Cached copies for the pages (each returns the number copied).
    int GetCachedHosts(std::vector<tagMKT_SITE>& out, int plfid, int clsid);
    int GetCachedNewsSites(std::vector<tagBRD_SITE>& out, int wid, int swid);
    int GetWeiboClasses(std::vector<tagMKT_CLASS>& out, int plfid);
    int GetMediaClasses(std::vector<tagMKT_CLASS>& out);
    int GetMediaSubclasses(std::vector<tagMKT_CLASS>& out, int wid);
    // Sources of a site; an empty channel name is filled, in the cache too, from the channels.
    int GetNewsSources(std::vector<tagBRD_SRC>& out, int siteid);
    // 0, or -1 with `out` zeroed when no cached source of any site has that id.
    int GetNewsSource(tagBRD_SRC& out, int srcid);
    int GetCachedWeiboDetail(std::vector<tagMKT_SITE>& out, int mbid);
    int GetCachedNewsUrls(std::vector<tagBRD_SRC>& out, int bid);
    // The new count when the site's sources changed, else 0.
    int SetNewsSources(int siteid, const std::vector<tagBRD_SRC>& sources);
    int SetMediaClasses(const std::vector<tagMKT_MEDIACLASS>& classes,
                        const std::multimap<int, tagMKT_MEDIACLASS>& subclasses);
    // The module, or -1 with `out` zeroed when none.
    int GetInclusionData(tagMKT_INCLUSION& out, int module);
    int SetInclusionData(const tagMKT_INCLUSION& counts, int module);
    // The total (0 with `out` zeroed when none).
    int GetModuleSummary(tagMKT_SUMMARY& out, int module);

    // ---- members the other operations reach ----
    TMktDB& Database() { return db_; }
    MktCaches& Caches() { return caches_; }
    // 1 and the first listed word found; 0 without a list yet.
    int FindSensitiveWord(const char* text, char* buffer, int size) const;
    int ReloadSensitiveWords();
    bool Stopping() const { return stop_.load(); }
    void SetStop(bool stop) { stop_.store(stop); }

    // corekit::TObject
    int OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) override;
    int OnPropertyChange(const char* name, const char* value) override;
    int OnPropertyChangeInt(const char* name, int value) override;

protected:
    virtual void OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void OnUserChanged(int userId);
    virtual void OnSessionRestored();
    // A step to repeat after a login (the publishing operations answer steps 2 to 4).
    virtual void ResumeStep(const MktStepRecord& step);
    // The reply operation of a kind: on the UI thread, or on the worker for kinds 9 and 36-40.
    virtual void OnReply(const MktRequestRecord& request, int ok, const std::string& text);
    // Reloads the caches of a user from mkt.db.
    virtual void LoadCaches(int userId);
    // Sends the result report of a product still unacknowledged.
    virtual void ReportResults(int mid, int module);

    std::atomic<bool> stop_{false};

    // Module of a product whose result report is pending, -1 when unknown.
    int ModuleOfProduct(int mid) const;

    TMktDB db_;
    MktCaches caches_{&stop_};

    mutable std::mutex recordLock_;
    std::map<int, int> recordRemarks_;  // mid -> module number of its prd_record row

    mutable std::mutex resultsLock_;
    std::multimap<int, tagMKT_RESULTURL> results_;  // by mid

private:
    struct ThreadMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::unique_ptr<std::string> text;  // the answer handed to the worker
        MktRequestRecord record;
        int ok = 0;
    };
    struct InFlight {
        // Shared with SendRequest while it starts the download: a reply or a cancel on another
        // thread may take the entry before Download has returned.
        std::shared_ptr<corekit::THttpDownload> downloader;
        MktRequestRecord record;
    };
    struct CallbackEntry {
        MKT_EVENT_CALLBACK callback;
    };
    using RequestMap = std::map<corekit::THttpDownload*, InFlight>;

    static bool IsPlatformKind(int kind);
    void WorkerLoop();
    bool QueueForWorker(ThreadMessage message);
    void StopDownloads(RequestMap& map, std::mutex& lock);

    // Worker.
    std::thread worker_;
    std::thread::id workerId_;
    std::mutex queueLock_;
    std::condition_variable queueReady_;
    std::deque<ThreadMessage> queue_;
    bool quit_ = false;

    // Callbacks: calls in progress are counted so a removal can wait for them.
    std::mutex callbackLock_;
    std::condition_variable callbackIdle_;
    std::map<LONG_PTR, CallbackEntry> callbacks_;
    std::multimap<LONG_PTR, std::thread::id> runningCalls_;
    std::mutex sessionInvalidLock_;

    mutable std::mutex sessionLock_;
    std::string sessionId_;

    mutable std::mutex requestLock_;
    RequestMap requests_;
    mutable std::mutex platformLock_;
    RequestMap platformRequests_;

    mutable std::mutex stepLock_;
    std::map<int, MktStepRecord> steps_;

    mutable std::mutex wordsLock_;
    std::unique_ptr<TSensitiveWords> words_;
};

}  // namespace promodesk
