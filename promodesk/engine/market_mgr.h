// TMarketMgr, the marketing engine: the session, the requests in flight, the page callbacks,
// the caches and mkt.db, and one worker thread for its thread messages. Replies of the service
// are dispatched on the delivery (UI) thread, the large ones on the worker.
//
// Locks, in the only order in which one is taken while another is held:
//   a cache's lock -> the TMktDB lock; the result cache -> the site list; a round -> the
//   publication state -> the request map.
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
#include <set>
#include <string>
#include <tuple>
#include <thread>
#include <vector>

#include "corekit/http_download.h"
#include "corekit/tobject.h"
#include "promodesk/engine/mkt_db.h"
#include "promodesk/engine/mkt_interface.h"
#include "promodesk/engine/reply_caches.h"
#include "promodesk/engine/result_store.h"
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
    TM_MKT_PUBLISHED = 2048,
    TM_MKT_RESENDREPORTS = 2049,
};

// Site posts in flight at once, all publications together.
constexpr int kMaxPostsInFlight = 32;
// How long the look at the service (a publication's post got no answer at all) waits for its
// answer. A post waits at most the downloader's 20 s for its answer, so a publication into a
// frozen service holds within the 30 s bound of every wait on the services; 2 s of the bound
// are left for the posts that leave just after the service froze, with the answers that were
// already on their way.
constexpr unsigned kServiceLookMs = 8000;

// A request in flight: its kind and three values.
struct MktRequestRecord {
    int kind = -1;
    int a = 0, b = 0, c = 0;
    // The HTTP status of its answer, 0 when none came (no connection, or nothing within the
    // downloader's time-outs). Set on completion.
    int status = 0;
    // False when the request never reached its host (refused, no such host, no connection in
    // time): without an answer it was certainly not taken. Set on completion.
    bool sent = true;
};

// One request as the catalogue builds it.
struct MktRequest {
    MktRequestRecord record;
    std::string key;       // configuration key of the endpoint; empty: `url` is whole
    std::string url;       // with a key: what follows the endpoint ("?sid=...")
    std::string body;      // empty: GET
    // The longest body the downloader may send for it (a longer one fails at once, unsent).
    size_t maxBody = corekit::THttpDownload::kDefaultMaxPostSize;
    std::string savePath;  // empty: the reply stays in memory
    // Attempts after a failed one. A request the service must not act on twice (a site post)
    // has 0: a post whose answer was lost may still have been taken.
    int retries = 1;
    bool cancelsEarlier = false;
    // How long each attempt waits for the answer to begin; 0: the downloader's own 20 s.
    unsigned responseMs = 0;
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
    int RequestPlatformClasses(int module);

    // The result report of a product (the publishing operations send it).
    void ReportResultsOf(int mid, int module) { ReportResults(mid, module); }
    // The service's answer to a result report: acknowledged (above 0) or not. A publication whose
    // end waited for its report is told now (its mid, or MKT_EV_POSTUNREPORTED).
    void OnReportAnswered(int mid, MKT_EVENT_VALUE answer);
    // Sends the reports still pending (report state 0) of the publications not running, unless
    // one is on its way already: at every sign-in, a new session and a change of user, until
    // the service has taken each.
    void ResendPendingReports();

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
    // The comment kept with an item (its record's remarks, which mkt.db keeps across sessions):
    // a product for module 0, a post for 2, a release for 3; empty when none.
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

    // ---- sites, versions and icons (site_caches.cpp) ----
    // One entry per (siteid, module, level): a site may be in several lists.
    // 0 and the first cached entry of the site, or -1 with `out` zeroed.
    int GetSiteEntry(tagMKT_SITEINFO* out, int siteid) const;
    int HasSiteEntry(int siteid) const;
    // The stored version of a site list, -1 when none.
    int GetSiteDate(int module, int level) const;
    // 0, or -1 for a negative siteid; with `write` also into mkt.db.
    int StoreSite(const tagMKT_SITEINFO& site, bool write);
    int MergeSiteList(const std::vector<tagMKT_SITEINFO>& list, int module, int level);
    // Seeds the site list from sources.xml of the program folder (or `path`).
    void LoadSourceSites(const char* path = nullptr);
    void SyncSiteList(int module);
    void SyncSiteIcons(int module);
    // The committed version, -1 when none is pending, or the pending version when below 0.
    int CommitSiteDate(int module, int level);
    // Module 0: its level-0 entries; module 3: level 1; other modules: level -1.
    int GetSiteList(std::vector<tagMKT_SITEINFO>& out, int module) const;
    // The queue size after adding, or -1 when the pair was queued already.
    int QueueSiteIcon(int id, int platform);
    // A listed platform's icon: its file when fetched before, else its download is queued.
    void NotePlatformIcon(tagBSM_PLATFORM& platform);
    void DownloadIcon(int id, int platform);
    // The icon timer's first and later delays (1000 and 3000 ms until set).
    void SetIconDelays(UINT first, UINT next);
    // The folder that holds users/ (the program folder until set).
    void SetDataFolder(const std::string& folder);
    std::string DataFolder() const;

    // ---- results (publishing.cpp) ----
    // The number of cached results of the mid after storing (one per (mid, siteid)).
    int StoreResult(const tagMKT_RESULTURL& result, bool write);
    int CollectReportResults(std::vector<tagMKT_RESULTURL>& out, int mid, int begin, int count);
    int CountResults(int* total, int* successful, int mid);
    // The cached results of the mid that no site took (infoid 0), each with its error text.
    int FailedResults(std::vector<tagMKT_RESULTURL>& out, int mid);
    // The cached result of a product on a site: true when there is one.
    bool GetCachedResult(int mid, int siteid, tagMKT_RESULTURL& out) const;
    // Replaces the published half (infoid 0 or more) or the forum half of a product's results,
    // in the cache and in mkt.db.
    int ReplaceResults(int mid, const std::vector<tagMKT_RESULTURL>& results, bool forumHalf);
    void CompleteResult(tagMKT_RESULTURL& result);
    int GetResults(std::vector<tagMKT_RESULTURL>& out, int mid, int begin, int count);
    // Records the module of a product in prd_record when it differs; the mid.
    int SetProductModule(int mid, int module, int report);
    // A site's answer to a post as a result record; a post that got no answer at all
    // (`answered` false) is a result whose outcome is unknown (MKT_ResultUnknown).
    tagMKT_RESULTURL ParseSiteResult(int mid, int siteid, int ok, const std::string& answer, bool answered = true);

    // ---- publishing (publishing.cpp) ----
    // -1 for a null record, else 0 once the publication thread runs.
    int PublishProduct(const tagPRD_INFO* record, int module);
    int PublishNews(const tagBRD_INFO* record, const std::vector<int>* sources);
    int PublishWeibo(const tagMB_INFO* record);
    int StopPublish(int mid);
    int CountPostTargets(int module) const;
    // Posts in flight at most (kMaxPostsInFlight until set).
    void SetPostLimit(int limit) { postLimit_ = limit; }
    // The last rights answer.
    tagMKT_RIGHTS GetPostRights() const;
    int ParseSourceType(int module, const std::string& srctype);
    int GetSiteQuota(int module, int level) const;

    // ---- search-engine inclusion (inclusion_check.cpp) ----
    // Asks the five engines one after another about the URL; event MKT_EV_URLINCLUSION with
    // the check number after the last. 0.
    int CheckUrlInclusion(const char* url, int checkNumber, int module);
    // Scheme and host an engine (kinds 36 to 40, or the toolbar PageRank query) is asked at:
    // the one set here, else the configuration's value (mkt_engine_*), else the engine's own.
    static constexpr int kToolbarQuery = -1;
    void SetSearchEngineBase(int kind, const std::string& base);
    std::string SearchEngineBase(int kind) const;

    // ---- website diagnosis (site_check.cpp) ----
    // The chain of check items of a site (item 2 first), module 5; 0.
    int StartSiteDiagnosis(const char* site);
    // One item; sig 1: asked alone (no item follows it). 0, or -1 without a site.
    int CheckSiteItem(const char* site, int item, int sig, int module);
    // Cancels every chain: its downloads, its pending repeat; items asked alone go on. Event 19.
    int StopSiteDiagnosis();
    // The score of the site's items as item 21, stored when its level changed; event 18 (not
    // when `chain`, not 0, was stopped meanwhile).
    int ComputeSiteScore(const std::string& site, unsigned chain = 0);
    // The cache's record of (site, item), or null. Pages get the same address with event 18;
    // the record lives as long as the engine.
    std::shared_ptr<MKT_SEODATA> FindSeoItem(const std::string& site, int item) const;
    // A copy of the record under the cache's lock: 0, or -1 with `out` zeroed.
    int GetSeoItem(MKT_SEODATA& out, const std::string& site, int item) const;
    // A copy of a record of the cache (the address event 18 gave) under the cache's lock; 0.
    int CopySeoItem(MKT_SEODATA& out, const MKT_SEODATA& record) const;
    // The wait before a service item without a value is asked again (4000 ms until set).
    void SetCheckRepeatDelay(UINT ms) { checkRepeatDelay_ = ms; }
    // Check-item downloads in flight and repeats pending, for tests.
    int ChecksInFlight() const;
    int RepeatsPending() const;

    // ---- lookups ----
    int GetCachedHost(tagMKT_SITE& out, int hid);
    // 0 and the cached news site, or -1 with `out` zeroed.
    int GetCachedNewsSite(tagBRD_SITE& out, int siteid);
    int GetCachedWeibo(tagMB_INFO& out, int mbid, bool remove);
    int GetCachedNews(tagBRD_INFO& out, int bid, bool remove);
    int CountRecordRemarks(int value) const;

    // ---- members the other operations reach ----
    TMktDB& Database() { return db_; }
    // The user whose rows the caches hold once their load has ended; 0 before.
    int LoadedUser() const { return loadedUser_; }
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
    int OnTTimer(UINT timerId, UINT_PTR value1, LONG_PTR value2) override;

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
    // Publishing: the targets of a module, and the answers of the save and of a site post.
    virtual void BuildPostTargets(int module);
    virtual void OnProductSaveComplete(const MktRequestRecord& request, int ok, const std::string& text);
    virtual void OnSitePostComplete(const MktRequestRecord& request, int ok, const std::string& text);
    // Kind 10 (only the payload variant asks it).
    virtual void OnPayloadComplete(const MktRequestRecord& request, int ok, const std::string& text);

    // A chain's next step, on the worker (thread message 2034).
    struct CheckStep {
        std::shared_ptr<MKT_SEODATA> record;
        int module = 5;
        unsigned chain = 0;   // the diagnosis it belongs to; a stop ends every earlier one
        bool repeat = false;  // the same item again (a service item without a value)
    };
    void NextCheckItem(const CheckStep& step);

    // The answers of kinds 36 to 40, on the worker.
    void OnEngineReply(const MktRequestRecord& request, int ok, const std::string& text);
    // Reply operations of the site lists and icons.
    void OnPostRightsComplete(const MktRequestRecord& request, int ok, const std::string& text);
    void OnSiteDateComplete(const MktRequestRecord& request, int ok, const std::string& text);
    void OnSiteListComplete(const MktRequestRecord& request, int ok, const std::string& text);
    void OnIconComplete(const MktRequestRecord& request, int ok, int status, const std::string& bytes);

    // One round: posts targets of the module while fewer than the limit are in flight.
    void PostRound(int module, int id);
    // The product answer of modules 0 and 1 once its result is known: stored, counted, the
    // progress reported, the next round asked or the publication ended.
    // `silent`: the site gave no answer at all (the post unsent or unanswered).
    void FinishProductAnswer(int module, int mid, const tagMKT_RESULTURL& result, bool silent);
    // Ends the publication, asks its next round or waits, as its counts and state say.
    void SettlePublication(int module, int mid);
    // The answer of the look at the service a run of silent sites asked for: answered, the
    // publication goes on; not, it holds.
    void OnServiceLook(int module, int mid, bool answered);
    // Writes the answers kept since the last write, and the product's counts, to mkt.db.
    void FlushAnswers(int mid);
    // Ends the publication when it was stopped or had no target and nothing is in flight.
    void CheckFinished(int module, int id);
    // The one end of a publication: step erased, report asked or marked none, MKT_EV_POSTDONE.
    void EndPublication(int module, int id, MKT_EVENT_VALUE value);
    // Adds a target to the running publication of the module: 1, 0 when the site is one of its
    // targets already, -1 when no publication of the module runs.
    int AddPostTarget(int module, const tagMKT_SITEINFO& site);

    // The quotas of the payload variant: [module][0] level 2, [module][1] level 0.
    mutable std::mutex quotaLock_;
    int quotas_[2][2] = {{0, 0}, {0, 0}};
    tagMKT_RIGHTS rights_{};

    // Targets of a module: site id -> post URL, lowest id first.
    struct Publication {
        int id = 0;
        int total = 0;
        int posted = 0;
        int received = 0;
        std::set<int> sites;     // every target it had
        std::set<int> answered;  // sites that answered
        bool built = false;  // its targets were built
        bool stopped = false;
        bool finished = false;
        bool looking = false;  // a look at the service is on its way: nothing more is posted
        bool held = false;   // the service stopped answering: nothing more is posted
        int skipped = 0;     // targets left out: they took the product before, or never answered
    };
    mutable std::mutex publishLock_;
    std::map<int, std::map<int, std::string>> targets_;  // by module
    std::map<int, Publication> publications_;             // the running one of each module
    std::map<int, std::string> bodies_;                   // by module
    // Site answers not yet in mkt.db: written a round at a time (a write per answer would
    // cost more than the posts themselves), and when the publication ends.
    std::map<int, std::vector<tagMKT_RESULTURL>> unwritten_;  // by mid
    std::set<int> unwrittenProducts_;
    // Complete publications whose end is told once their report has answered (mid -> module),
    // and the reports on their way.
    std::map<int, int> awaitingReport_;
    std::map<int, std::string> reportsInFlight_;  // mid -> the session the report went with
    // Tells a publication waiting for its report how it ended.
    void TellReported(int mid, bool reached);
    // Sets the target list of a module (under publishLock_), replacing the earlier one.
    void SetTargets(int module, std::map<int, std::string> targets);

    std::atomic<bool> stop_{false};
    std::atomic<int> loadedUser_{0};

    // Module of a product whose result report is pending, -1 when unknown.
    int ModuleOfProduct(int mid) const;

    TMktDB db_;
    MktCaches caches_{&stop_};

    mutable std::mutex recordLock_;
    std::map<int, int> recordRemarks_;  // mid -> module number of its prd_record row

    mutable std::mutex resultsLock_;
    ResultStore results_;  // by mid

    // Site list by (siteid, module, level), versions known and pending.
    using SiteKey = std::tuple<int, int, int>;
    mutable std::mutex siteLock_;
    std::map<SiteKey, tagMKT_SITEINFO> sites_;
    mutable std::mutex dateLock_;
    std::vector<tagMKT_SITEDATE> siteDates_;
    std::deque<tagMKT_SITEDATE> pendingDates_;  // newest first

private:
    struct ThreadMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        std::unique_ptr<std::string> text;  // the answer handed to the worker
        MktRequestRecord record;
        int ok = 0;
        std::unique_ptr<CheckStep> step;  // TM_MKT_NEXTCHECKITEM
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

    // Icons: fetched one at a time by a timer of the thread that queued them.
    mutable std::mutex iconLock_;
    std::set<std::pair<int, int>> iconQueue_;
    std::map<int, std::string> platformSites_;  // pid -> psite of the listed platforms
    UINT iconTimer_ = 0;
    int iconsInFlight_ = 0;
    UINT iconFirstDelay_ = 1000, iconNextDelay_ = 3000;
    mutable std::mutex folderLock_;
    std::string dataFolder_;
    std::map<int, std::string> engineBases_;  // under folderLock_
    // Inclusion checks running: the engine's own key of each (so two checks given one number by
    // their pages never read each other's answers) -> URL and the page's number.
    std::mutex inclusionLock_;
    std::map<int, std::pair<std::string, int>> inclusionChecks_;
    int nextInclusionCheck_ = 1;

    // Publication threads, joined before the engine goes; rounds one at a time.
    std::atomic<int> postLimit_{kMaxPostsInFlight};
    std::mutex roundLock_;
    std::mutex threadLock_;
    struct PublishThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<PublishThread> publishThreads_;
    void StartPublication(std::function<void()> run);
    void JoinPublications();

    // Website diagnosis. The SEO data cache: several records per site, owned by the cache and
    // shared with the downloads and steps that carry them, so a reload never frees a record in
    // use. Record fields change under seoLock_.
    using SeoRecord = std::shared_ptr<MKT_SEODATA>;
    mutable std::mutex seoLock_;
    std::multimap<std::string, SeoRecord> seoData_;
    // Records a reload dropped: pages were handed their addresses, which stay valid while the
    // engine lives.
    std::vector<SeoRecord> retiredSeo_;
    struct CheckEntry {
        std::shared_ptr<corekit::THttpDownload> download;
        SeoRecord record;
        int module = 5;
        bool chain = false;
        unsigned chainId = 0;
        // As the item was asked: 1 alone, 0 first in its chain, -1 its chain's repeat.
        int sig = 0;
    };
    mutable std::mutex checkLock_;
    std::map<corekit::THttpDownload*, CheckEntry> checks_;
    // Sites a chain could not reach (by site: the chain's number), under checkLock_. The rest of
    // that chain's items of the site end at once instead of waiting out the same dead site again.
    std::map<std::string, unsigned> unreachable_;
    // A repeat waiting for its timer, one per chain (by site).
    struct Repeat {
        UINT timer = 0;
        CheckStep step;
    };
    mutable std::mutex repeatLock_;
    // Held by a chain item's report and by a stop: no item of a stopped chain is reported after
    // the stop's event 19, so a page never counts it into its next run. Recursive: a page may
    // stop the diagnosis from within an item's event.
    std::recursive_mutex runLock_;
    std::map<std::string, Repeat> repeats_;
    std::atomic<unsigned> chainId_{1};
    std::atomic<UINT> checkRepeatDelay_{4000};

    SeoRecord SeoItemFor(const std::string& site, int item, int sig, const std::string& src);
    int StartCheckItem(const std::string& site, int item, int sig, int module, unsigned chain);
    // The download's completion when it is a check item's: true when it was.
    bool OnCheckItemDone(corekit::THttpDownload* key, int ok);
    // The rest of a completion, also for an item of a dead site that was never downloaded.
    void FinishCheckItem(CheckEntry& entry, int ok, bool reached, const std::string& body, int status);
    // The answer of an item the service answers. True when a repeat was armed.
    bool OnServiceItem(const CheckEntry& entry, int ok, const std::string& answer);
    bool StoreItemResult(const CheckEntry& entry, bool changed);
    bool OnCheckRepeatTimer(UINT timerId);
    void CancelSiteChecks(bool chainsOnly);
    bool PostCheckStep(const CheckStep& step);
    // Event 18 of an item; an item of a chain (`chain` not 0) that was stopped meanwhile is not
    // reported.
    void ReportSeoItem(int module, const SeoRecord& record, unsigned chain);
};

}  // namespace promodesk
