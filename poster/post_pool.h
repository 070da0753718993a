// The ten posting threads and the hand-out of a pack's sites to them. Workers reach the wizard
// only through the UI's synchronous hand-over; every worker has ended before the pool goes.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "poster/poster_accounts.h"
#include "poster/poster_documents.h"
#include "poster/poster_service_client.h"
#include "poster/poster_site.h"
#include "poster/poster_ui.h"

namespace poster {

class TPostPool;

struct TReportURL {
    std::string siteName;
    std::string url;  // the row's text
    int documentId = 0;
    // Only an address goes to the service; an Unknown ("结果未知") or NotSent row is listed only.
    TResultKind kind = TResultKind::Address;
};

class TPostThread {
public:
    TPostThread(TPostPool& pool, int number, int row);
    ~TPostThread();
    TPostThread(const TPostThread&) = delete;
    TPostThread& operator=(const TPostThread&) = delete;

    void Resume();  // starts the thread
    void Join();
    int Number() const { return number_; }
    int Row() const { return row_; }
    const std::string& SiteName() const { return siteName_; }
    // Set by the hand-out (on the UI thread while the worker waits in its hand-over); `siteIndex`
    // is the site's place in the pack.
    void Assign(const std::string& scriptAddress, const std::string& siteName, int siteIndex);
    int SiteIndex() const { return siteIndex_; }

    bool RunRegister(TPosterSite& site);
    bool RunLogin(TPosterSite& site);
    bool RunPost(TPosterSite& site);

private:
    void Execute();
    // Both return why the site published nothing or failed ("" when it posted): the last
    // failure line of its workflow.
    std::string DoSite(pugi::xml_node root);
    std::string Workflow(TPosterSite& site, int mode);
    void Log(const std::string& text);
    void ReportUrl(const TSiteResult& result);
    TSiteCallbacks Callbacks();

    TPostPool& pool_;
    const int number_;
    const int row_;
    std::string scriptAddress_;
    std::string siteName_;
    std::string nextSiteName_;
    int siteIndex_ = -1, nextSiteIndex_ = -1;
    std::thread thread_;
};

struct TPoolSettings {
    std::string logFolder;  // where Poster.log goes (expert mode), native, ending in '/'
    bool expert = false;
    int workers = 10;
    TPosterEnv env;  // clock, random source and sleeps of the site runs
};

class TPostPool {
public:
    static constexpr int kWorkers = 10;

    TPostPool(TPosterUi& ui, TPosterService& service, TPosterAccounts& accounts, TUserInfo user,
              TPoolSettings settings = TPoolSettings());
    // Stops the hand-out and waits until every worker has ended.
    ~TPostPool();
    TPostPool(const TPostPool&) = delete;
    TPostPool& operator=(const TPostPool&) = delete;

    // UI thread. Rows for the workers; no thread runs yet, and one that is never needed never
    // does.
    void InitThreadPool();
    void StartPosting(const TPosterDocuments& documents, const std::vector<TSiteEntry>& sites);
    // Stops handing out sites and the running sites (within a second: every wait of a worker
    // listens to it); the report of what was published follows once the workers ended.
    void Cancel();
    bool Posting() const { return posting_.load(); }
    // Workers still busy; the wizard may close once this is 0.
    int Running() const;
    // Until every started worker has ended (the stand-in's way to wait; the wizard instead
    // waits for Running() to reach 0 while it keeps its UI thread going).
    void Wait();
    void SetExpert(bool on) { expert_ = on; }

    // The wizard's callbacks, always on the UI thread.
    void OnLog(TPostThread* worker, const std::string& text);
    void OnThreadDone(TPostThread* worker);
    void OnReportUrl(TPostThread* worker, const std::string& siteName, const TSiteResult& result);
    // A site that was skipped or failed: its line goes into the report after the addresses.
    void OnSiteFailed(TPostThread* worker, const std::string& line);

    int FailedReports() const { return failedReports_; }
    // Sites of the pack that were skipped or failed (known once the posting finished), and
    // whether the user cancelled the posting.
    int FailedSites() const { return failedSites_; }
    // Sites whose post went out and got no whole answer: each has its "结果未知" row (a site run
    // ends at its first), and is neither failed nor reported to the service.
    int UnknownSites() const { return unknownSites_; }
    // Documents that such a site's run would have gone on to: each has its row (kNotSentResult).
    int NotSentDocuments() const { return notSentDocuments_; }
    int SiteCount() const { return static_cast<int>(sites_.size()); }
    bool Cancelled() const { return cancelled_.load(); }
    const std::vector<TReportURL>& Reported() const { return reported_; }

private:
    friend class TPostThread;
    // Gives the worker the next site with a usable id; false when there is none.
    bool HandOut(TPostThread* worker);

    TPosterUi& ui_;
    TPosterService& service_;
    TPosterAccounts& accounts_;
    TUserInfo user_;
    TPoolSettings settings_;
    TPosterDocuments documents_;
    std::vector<TSiteEntry> sites_;
    std::vector<std::unique_ptr<TPostThread>> workers_;
    std::atomic<bool> posting_{false};
    std::atomic<bool> expert_{false};
    std::recursive_mutex logLock_, workLock_, reportLock_;
    int nextSite_ = 0;
    std::atomic<int> running_{0};
    bool started_ = false;
    std::vector<TReportURL> reports_;   // waiting for the end of the posting
    std::vector<TReportURL> reported_;  // sent to the service
    struct TSiteFailure {
        int siteIndex;
        std::string siteName, line;
    };
    std::vector<TSiteFailure> failures_;  // skipped or failed sites, with the line that says why
    int failedReports_ = 0;
    int failedSites_ = 0;
    int unknownSites_ = 0;
    int notSentDocuments_ = 0;
    std::atomic<bool> cancelled_{false};
};

}  // namespace poster
