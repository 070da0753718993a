/*
 * Runs the engine's shared machinery: it starts and stops a worker thread, sends requests, routes
 * their completions, tells registered pages about events and reloads the caches when the user
 * changes. A request is registered by its downloader's address before it starts; OnMessage takes
 * the entry out again and passes the reply to OnReply, either directly or, for the large answers,
 * through the worker's queue. Session and user changes also become queued messages, so cache
 * loading and the replay of refused steps happen on the worker. Shared state is split over several
 * mutexes, and callbacks, downloader calls and reply handlers run after the map, queue or callback
 * lock has been released. Shutdown depends on its order: event sources first, then publication
 * threads and worker, then downloads, and the database last.
 */
#include "promodesk/engine/market_mgr.h"

#include <algorithm>

#include "corekit/config_store.h"
#include "interfaces/wirelink/im.h"
#include "promodesk/engine/request_catalogue.h"

namespace promodesk {

namespace {
// Both places that store a session id cut it to this many bytes, so the comparison in
// OnPropertyChange is between values cut alike.
constexpr size_t kMaxSessionId = 127;
// Service lists and result pages can be large; the engine's replies may use more than the
// downloader's default.
constexpr size_t kMaxReplyBody = 16u << 20;
}  // namespace

// The word list is built by the first queued message instead of on the constructing thread; until
// the worker has handled it, FindSensitiveWord returns 0 and ReloadSensitiveWords returns -1. The
// network callback is set last, when the worker can already take the messages a login posts.
TMarketMgr::TMarketMgr() {
    worker_ = std::thread([this] { WorkerLoop(); });
    workerId_ = worker_.get_id();
    PostToWorker(TM_MKT_INITWORDS, 0, 0);
    LoadSourceSites();
    TNW_SetCallback(&TMarketMgr::OnNetworkEvent, this);
}

// With the callbacks cleared, Notify finds nobody to call, and with the steps cleared a session
// message still queued replays nothing. The worker and the publication threads end before the
// downloads are stopped, because they can still register new requests.
TMarketMgr::~TMarketMgr() {
    TNW_SetCallback(nullptr, this);
    {
        std::lock_guard<std::mutex> guard(callbackLock_);
        callbacks_.clear();
    }
    {
        std::lock_guard<std::mutex> guard(stepLock_);
        steps_.clear();
    }
    StopWorker();
    {
        std::lock_guard<std::mutex> guard(iconLock_);
        if (iconTimer_) KillTTimer(iconTimer_);
        iconTimer_ = 0;
    }
    StopDownloads(requests_, requestLock_);
    StopDownloads(platformRequests_, platformLock_);
    CancelSiteChecks(false);
    // Answers of a publication that did not end are kept, not lost with the engine.
    std::vector<int> unwritten;
    {
        // The ids are copied under the lock and flushed after its release. An id held by both
        // containers is flushed twice.
        std::lock_guard<std::mutex> guard(publishLock_);
        for (const auto& [mid, results] : unwritten_) unwritten.push_back(mid);
        for (int mid : unwrittenProducts_) unwritten.push_back(mid);
    }
    for (int mid : unwritten) FlushAnswers(mid);
    {
        std::lock_guard<std::mutex> guard(wordsLock_);
        words_.reset();
    }
    // The database closes only after the worker has ended and the remaining answers have been
    // flushed.
    db_.Close();
}

// Empties the map under its lock and stops the downloaders outside it, so Unadvise and Stop do not
// run with the lock held. A completion that still arrives finds no entry in OnMessage and is
// dropped.
void TMarketMgr::StopDownloads(RequestMap& map, std::mutex& lock) {
    RequestMap taken;
    {
        std::lock_guard<std::mutex> guard(lock);
        taken.swap(map);
    }
    for (auto& [key, entry] : taken) {
        entry.downloader->Unadvise(this);
        entry.downloader->Stop();
    }
}

// ---- events ----

int TMarketMgr::SetEventCallback(MKT_EVENT_CALLBACK callback, LONG_PTR userData) {
    // userData is the key of a registration: a second callback with the same value replaces the
    // first, and a null callback removes it. Zero cannot serve as a key; such a call does nothing
    // and still returns 0.
    if (userData == 0) return 0;
    std::unique_lock<std::mutex> guard(callbackLock_);
    if (callback) {
        callbacks_[userData] = CallbackEntry{callback};
        return 0;
    }
    // The entry goes before the wait, so Notify starts no further call for this key while the
    // calls already running finish.
    if (callbacks_.erase(userData) == 0) return 0;
    // A call on this very thread (the callback removing itself) is not waited for.
    const auto self = std::this_thread::get_id();
    // If thread A is inside the callback for key 7 while thread B removes 7, B sleeps here until
    // A's record has left runningCalls_. After that the page behind the key can be destroyed. The
    // remover must not hold a lock the callback needs, or both threads wait for ever.
    callbackIdle_.wait(guard, [&] {
        auto [first, last] = runningCalls_.equal_range(userData);
        return std::all_of(first, last, [&](const auto& call) { return call.second == self; });
    });
    return 0;
}

// A session-invalid value passes once: the first call sets the flag and later ones return early
// until OnLoginStateChanged clears it. The test and the set share one lock, so two threads
// reporting at the same moment cannot both pass.
void TMarketMgr::Notify(int module, int event, MKT_EVENT_VALUE value) {
    if (value == MKT_EV_SESSIONINVALID) {
        std::lock_guard<std::mutex> guard(sessionInvalidLock_);
        int invalid = 0;
        TGetInt("sessionidinvalid", &invalid);
        if (invalid == 1) return;
        TSetInt("sessionidinvalid", 1);
    }
    // Only the keys are copied, and each is looked up again just before its call. A callback may
    // therefore add or remove registrations, itself included: one removed during the round is
    // skipped, and a key added during it waits for the next event.
    std::vector<LONG_PTR> order;
    {
        std::lock_guard<std::mutex> guard(callbackLock_);
        for (const auto& [userData, entry] : callbacks_) order.push_back(userData);
    }
    const auto self = std::this_thread::get_id();
    for (LONG_PTR userData : order) {
        MKT_EVENT_CALLBACK callback = nullptr;
        std::multimap<LONG_PTR, std::thread::id>::iterator running;
        {
            std::lock_guard<std::mutex> guard(callbackLock_);
            auto found = callbacks_.find(userData);
            if (found == callbacks_.end()) continue;  // removed meanwhile
            callback = found->second.callback;
            // The call is recorded under the same lock as the lookup, so a remover either erases
            // the entry first or sees this call and waits. The multimap iterator stays valid while
            // other threads insert and erase their own records.
            running = runningCalls_.emplace(userData, self);
        }
        // No lock is held during the call; callbackLock_ is not recursive, and a callback that
        // calls SetEventCallback would otherwise block on it.
        callback(module, event, value, userData);
        {
            std::lock_guard<std::mutex> guard(callbackLock_);
            runningCalls_.erase(running);
        }
        callbackIdle_.notify_all();
    }
}

// ---- worker ----

void TMarketMgr::StopWorker() {
    // Raised before the joins, so that loops testing stop_ between items end early and the joins
    // wait for less.
    stop_ = true;
    // Publication threads call the engine's operations: they end before anything else goes.
    JoinPublications();
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        // Set under the queue lock, so the worker cannot check its wait condition, miss the change
        // and then sleep through the notification.
        quit_ = true;
    }
    queueReady_.notify_all();
    // A thread cannot join itself, so a stop that runs on the worker skips the join.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

// Returns false once shutdown has set quit_; the message is then destroyed with whatever it owns,
// and no reply handler hears of it.
bool TMarketMgr::QueueForWorker(ThreadMessage message) {
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        if (quit_) return false;
        queue_.push_back(std::move(message));
    }
    queueReady_.notify_one();
    return true;
}

bool TMarketMgr::PostToWorker(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message < 1025) return false;
    // Text and step stay null, which is how WorkerLoop recognises a plain message and passes it to
    // OnThreadMessage.
    return QueueForWorker(ThreadMessage{message, wParam, lParam, nullptr, {}, 0, nullptr});
}

// The filled pointer decides what a message is: text means a reply, step means the next check
// item, and neither means a message number with its parameters. A message is taken out under the
// lock and handled after its release, so handlers can queue more work.
void TMarketMgr::WorkerLoop() {
    for (;;) {
        ThreadMessage message;
        {
            std::unique_lock<std::mutex> guard(queueLock_);
            queueReady_.wait(guard, [&] { return quit_ || !queue_.empty(); });
            if (quit_) return;  // what is still queued is freed with the queue
            message = std::move(queue_.front());
            queue_.pop_front();
        }
        // The test is for a pointer, not for content: a failed reply arrives with an empty string
        // and still reaches OnReply with ok 0.
        if (message.text) {
            OnReply(message.record, message.ok, *message.text);
            continue;
        }
        if (message.step) {
            NextCheckItem(*message.step);
            continue;
        }
        OnThreadMessage(message.message, message.wParam, message.lParam);
    }
}

void TMarketMgr::OnThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case TM_MKT_INITWORDS: {
            std::lock_guard<std::mutex> guard(wordsLock_);
            if (!words_) words_ = std::make_unique<TSensitiveWords>();
            break;
        }
        case TM_MKT_USERCHANGED:
            OnUserChanged(static_cast<int>(wParam));
            break;
        case TM_MKT_SESSIONRESTORED:
            OnSessionRestored();
            break;
        case TM_MKT_RESENDREPORTS:
            ResendPendingReports();
            break;
        case TM_MKT_NEXTROUND:
            // The parameters change places here: lParam is PostRound's first argument and wParam
            // its second.
            PostRound(static_cast<int>(lParam), static_cast<int>(wParam));
            break;
        case TM_MKT_SITEICON:
            DownloadIcon(static_cast<int>(wParam), static_cast<int>(lParam));
            break;
        case TM_MKT_RESULTURLS: {
            // wParam: mid and module, lParam: begin and count, as RequestResultUrls paired them.
            const auto high = [](unsigned long long v) { return static_cast<int>(static_cast<unsigned>(v >> 32)); };
            // Each parameter packs two 32-bit values. Begin 20 and count 10 travel as
            // 0x140000000A, from which high gives 0x14, or 20, and low gives 0xA, or 10. The cast
            // through unsigned keeps all 32 bits, so a module of -1, stored as 0xFFFFFFFF, comes
            // back as -1.
            const auto low = [](unsigned long long v) { return static_cast<int>(static_cast<unsigned>(v)); };
            const int mid = high(wParam), module = low(wParam);
            const int args[] = {mid, high(static_cast<unsigned long long>(lParam)),
                                low(static_cast<unsigned long long>(lParam)), module};
            // The page asked (the selection of the result pages and the report), as the
            // answer will list it, so that the answer's comparison with it means something.
            std::vector<tagMKT_RESULTURL> cached;
            CollectReportResults(cached, mid, args[1], args[2]);
            SplitCachedResults(cached);
            // The page is told of the cached rows before the service is asked, so it has something
            // to show while the request runs.
            Notify(module, MKT_EV_URLS, MKT_EvPair(mid, MKT_EV_FROMCACHE));
            // The answer reads the page asked last to tell a full page from a short one.
            TSetInt("requesturl_begin", args[1]);
            TSetInt("requesturl_count", args[2]);
            SendRequest(catalogue::ResultUrls(SessionId(), mid, args[1], args[2], module));
            break;
        }
        default:
            OnCatalogueThreadMessage(*this, message, wParam, lParam);
            break;
    }
}

// ---- requests ----

bool TMarketMgr::IsPlatformKind(int kind) {
    // These kinds live in a map of their own with its own lock. SendRequest and
    // CancelRequestsOfKind both choose the map through this test; if they disagreed, a cancel
    // would search the wrong one.
    return kind == 45 || kind == 46 || kind == 47 || kind == 48 || kind == 49 || kind == 51;
}

// Returns 0 once the request has been handed to its downloader, which says nothing of success; the
// outcome arrives later through OnMessage. With an empty key request.url is the whole address,
// otherwise it is appended to the endpoint configured under that key.
int TMarketMgr::SendRequest(const MktRequest& request) {
    std::string url;
    if (request.key.empty()) {
        url = request.url;
    } else {
        // The string stays 1024 bytes long, with zeros behind the configured value. Reading it
        // through c_str() stops at the first zero; appending to the string itself would put
        // request.url behind the padding.
        std::string endpoint(1024, '\0');
        // A missing key leaves no address: the download fails and the reply reports it.
        if (GetCfg(request.key.c_str(), endpoint.data(), static_cast<int>(endpoint.size())))
            url = endpoint.c_str() + request.url;
    }
    // Earlier requests go before the new one is registered, because the cancel works by kind and
    // would take the new one too.
    if (request.cancelsEarlier) CancelRequestsOfKind(request.record.kind);
    auto downloader = std::make_shared<corekit::THttpDownload>();
    downloader->SetMaxBodySize(kMaxReplyBody);
    downloader->SetMaxPostSize(request.maxBody);
    downloader->SetResponseTimeout(request.responseMs);
    corekit::THttpDownload* raw = downloader.get();
    const bool platform = IsPlatformKind(request.record.kind);
    {
        // The entry must exist before the download starts, since a completion for an address in no
        // map is ignored. The local shared pointer keeps raw valid until this method returns, even
        // if the completion has removed the entry by then.
        std::lock_guard<std::mutex> guard(platform ? platformLock_ : requestLock_);
        (platform ? platformRequests_ : requests_)[raw] = InFlight{downloader, request.record};
    }
    raw->Advise(this);
    raw->Download(url.c_str(), request.body.empty() ? nullptr : request.body.c_str(),
                  request.savePath.empty() ? nullptr : request.savePath.c_str(), request.retries);
    return 0;
}

// Cancelled requests get no OnReply, so a caller must not wait for an answer to them. Returns -1
// when no request of the kind was in flight.
int TMarketMgr::CancelRequestsOfKind(int kind) {
    RequestMap taken;
    const bool platform = IsPlatformKind(kind);
    {
        std::lock_guard<std::mutex> guard(platform ? platformLock_ : requestLock_);
        RequestMap& map = platform ? platformRequests_ : requests_;
        for (auto it = map.begin(); it != map.end();) {
            if (it->second.record.kind == kind) {
                // extract takes the node out without copying it; the postfix increment moves the
                // iterator on before its node leaves the map.
                taken.insert(map.extract(it++));
            } else {
                ++it;
            }
        }
    }
    for (auto& [key, entry] : taken) {
        entry.downloader->Unadvise(this);
        entry.downloader->Stop();
    }
    return taken.empty() ? -1 : 0;
}

int TMarketMgr::CountPostsInFlight() {
    std::lock_guard<std::mutex> guard(requestLock_);
    int count = 0;
    for (const auto& [key, entry] : requests_) {
        // During shutdown the loop stops early, so the count may then be too low.
        if (stop_) break;
        if (entry.record.kind == 2 && entry.record.c >= 0) ++count;
    }
    return count;
}

int TMarketMgr::RequestsInFlight() const {
    // Locks both mutexes without risk of deadlock, whatever order other code takes them in, so the
    // two sizes belong to the same moment.
    std::scoped_lock guard(requestLock_, platformLock_);
    return static_cast<int>(requests_.size() + platformRequests_.size());
}

int TMarketMgr::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, void* sender) {
    if (message != TMSG_HTTP_COMPLETE) return 0;
    auto* key = reinterpret_cast<corekit::THttpDownload*>(lParam);
    // Only looked up, never followed: a downloader in no map is not the engine's.
    if (!key || !sender) return 0;
    // Check items have downloaders outside both maps, so they are offered the completion first.
    if (OnCheckItemDone(key, wParam == 1 ? 1 : 0)) return 0;
    InFlight entry;
    bool found = false;
    for (auto [map, lock] : {std::pair{&requests_, &requestLock_}, std::pair{&platformRequests_, &platformLock_}}) {
        std::lock_guard<std::mutex> guard(*lock);
        auto it = map->find(key);
        if (it == map->end()) continue;
        // Moving the entry out under the lock makes this thread its sole handler: a cancel or
        // shutdown running at the same time no longer finds it. The moved shared pointer keeps the
        // downloader alive while its status and body are read.
        entry = std::move(it->second);
        map->erase(it);
        found = true;
        break;
    }
    if (!found) return 0;
    entry.downloader->Unadvise(this);
    const int ok = wParam == 1 ? 1 : 0;
    const int kind = entry.record.kind;
    // Status and sent flag are stored before the record is copied for the worker or passed on,
    // because a handler sees the record and not the downloader.
    entry.record.status = entry.downloader->Status();
    entry.record.sent = entry.downloader->RequestSent();
    // The large answers are read on the worker so the UI thread stays responsive.
    static constexpr std::pair<int, UINT> kWorkerKinds[] = {{9, TM_MKT_RESULTURLREPLY}, {36, TM_MKT_BAIDUREPLY},
                                                            {37, TM_MKT_GOOGLEREPLY},   {38, TM_MKT_SOSOREPLY},
                                                            {39, TM_MKT_SOGOUREPLY},    {40, TM_MKT_360REPLY}};
    for (const auto& [workerKind, workerMessage] : kWorkerKinds) {
        if (kind != workerKind) continue;
        // The body is copied because the downloader may go with the entry when this method
        // returns. The message number does not steer the handling: WorkerLoop sees the text and
        // calls OnReply, which goes by the record's kind.
        ThreadMessage handOver{workerMessage, 0, 0, std::make_unique<std::string>(ok ? entry.downloader->Body() : ""),
                               entry.record, ok, nullptr};
        QueueForWorker(std::move(handOver));
        return 0;
    }
    // No map lock is held here: a reply may register requests, change step records or call
    // pages without ordering against another thread that holds one of those locks.
    if (kind == MKT_REQ_ICON) {
        OnIconComplete(entry.record, ok, entry.downloader->Status(), ok ? entry.downloader->Body() : std::string());
        return 0;
    }
    OnReply(entry.record, ok, ok ? entry.downloader->Body() : std::string());
    return 0;
}

// Runs on the worker for the kinds listed in OnMessage and on the completing thread for the
// others, so handlers must not assume one particular thread.
void TMarketMgr::OnReply(const MktRequestRecord& request, int ok, const std::string& text) {
    switch (request.kind) {
        case MKT_REQ_SAVEPRODUCT: OnProductSaveComplete(request, ok, text); return;
        case MKT_REQ_SITEPOST: OnSitePostComplete(request, ok, text); return;
        // For a publication's look, a non-zero status counts as an answer even when the request
        // failed: ok 0 with status 500 passes true, ok 0 with status 0 passes false.
        case MKT_REQ_SITEDATE:
            // A version asked as a publication's look at the service carries its id.
            if (request.b != -1) OnServiceLook(request.a, request.b, ok || request.status != 0);
            OnSiteDateComplete(request, ok, text);
            return;
        case MKT_REQ_SITELIST: OnSiteListComplete(request, ok, text); return;
        case MKT_REQ_PAYLOAD: OnPayloadComplete(request, ok, text); return;
        case MKT_REQ_POSTRIGHTS: OnPostRightsComplete(request, ok, text); return;
        case MKT_REQ_BAIDU:
        case MKT_REQ_GOOGLE:
        case MKT_REQ_SOSO:
        case MKT_REQ_SOGOU:
        case MKT_REQ_360: OnEngineReply(request, ok, text); return;
        default: DispatchCatalogueReply(*this, request, ok, text); return;
    }
}

// ---- session and user ----

std::string TMarketMgr::SessionId() const {
    std::lock_guard<std::mutex> guard(sessionLock_);
    return sessionId_;
}

int TMarketMgr::OnPropertyChange(const char* name, const char* value) {
    if (name && std::string(name) == "sessionid") {
        // A null value counts as an empty session. An empty one is stored but triggers no resend,
        // and setting the same id again does nothing more.
        const std::string session = std::string(value ? value : "").substr(0, kMaxSessionId);
        bool changed = false;
        {
            std::lock_guard<std::mutex> guard(sessionLock_);
            changed = session != sessionId_;
            sessionId_ = session;
        }
        // A report the service did not take goes with the new session.
        if (changed && !session.empty()) PostToWorker(TM_MKT_RESENDREPORTS, 0, 0);
    }
    return 1;
}

int TMarketMgr::OnPropertyChangeInt(const char* name, int value) {
    // Only the id is queued here; the cache load it causes reads the whole database and runs on
    // the worker.
    if (name && std::string(name) == "userid") PostToWorker(TM_MKT_USERCHANGED, static_cast<WPARAM>(value), 0);
    return 1;
}

int CALLBACK TMarketMgr::OnNetworkEvent(int type, void* data, void* user) {
    auto* engine = static_cast<TMarketMgr*>(user);
    if (!engine) return 0;
    if (type == 0) {
        engine->OnLoginStateChanged(1, data ? *static_cast<int*>(data) : 0);
    } else if (type == 1 || type == 2) {
        engine->OnLoginStateChanged(0, 0);
        // The session was lost, not ended by the user: the main window's offline prompt offers
        // to sign in again, the only way back once the service is there again.
        // The value tells the prompt why, so that it can say so as the host does.
        if (type == TNW_EVENT_LOGOUT && data && TNW_ConnectionTaken(*static_cast<int*>(data))) {
            const int reason = *static_cast<int*>(data);
            // Only a sign-in elsewhere keeps its reason code; any other reason reaches the prompt
            // as 0.
            engine->Notify(MKT_MODULE_SEARCH, MKT_EV_OFFLINE, reason == TNW_LOGOUT_SIGNED_IN_ELSEWHERE ? reason : 0);
        }
    }
    return 0;
}

// Login and logout both clear the flag that mutes repeated session-invalid events, so the next
// invalid session is announced again.
void TMarketMgr::OnLoginStateChanged(int loggedIn, int value) {
    {
        std::lock_guard<std::mutex> guard(sessionInvalidLock_);
        TSetInt("sessionidinvalid", 0);
    }
    if (!loggedIn) return;
    char session[256] = {};
    SS_GetSessionId(nullptr, session, sizeof(session));
    {
        std::lock_guard<std::mutex> guard(sessionLock_);
        // The new id is stored before the message is posted, so steps replayed by the worker
        // already find it in SessionId().
        sessionId_ = std::string(session).substr(0, kMaxSessionId);
    }
    PostToWorker(TM_MKT_SESSIONRESTORED, 1, static_cast<LPARAM>(value));
}

void TMarketMgr::OnUserChanged(int userId) {
    // The caches come first: the resend depends on the loaded user and finds each report's module
    // in the freshly loaded record remarks.
    LoadCaches(userId);
    ResendPendingReports();
}

void TMarketMgr::ResendPendingReports() {
    // User 0 means that no user's data is loaded, so there is nothing to report.
    if (LoadedUser() == 0) return;
    std::vector<int> unreported;
    if (db_.LoadUnreportedProducts(unreported, 0) < 0) return;
    for (int mid : unreported) {
        if (stop_) break;
        {
            // A running publication reports when it ends; a report on its way is not doubled.
            std::lock_guard<std::mutex> guard(publishLock_);
            if (reportsInFlight_.count(mid) || awaitingReport_.count(mid)) continue;
            // Only an unfinished publication holds a report back. One that has finished but is
            // still listed does not, unless its report is in flight or awaited.
            const bool running = std::any_of(publications_.begin(), publications_.end(), [&](const auto& entry) {
                return entry.second.id == mid && !entry.second.finished;
            });
            if (running) continue;
        }
        // publishLock_ has been released by now. The module passed is -1 when the product has no
        // record remark.
        ReportResults(mid, ModuleOfProduct(mid));
    }
}

// The caches change one after another, not as a set: while this runs, one may belong to the new
// user and the next still to the earlier one. Code that combines two caches has to cope with a
// missing partner.
void TMarketMgr::LoadCaches(int userId) {
    // Each cache in turn, each load into a fresh container swapped in under the cache's lock: a
    // page reading meanwhile sees one whole cache, old or new.
    db_.Open(userId);
    {
        std::vector<tagMKT_SITEDATE> dates;
        db_.LoadSiteDates(dates);
        std::lock_guard<std::mutex> guard(dateLock_);
        siteDates_ = std::move(dates);
    }
    {
        std::vector<tagMKT_SITEINFO> list;
        db_.LoadSiteList(list);
        std::map<SiteKey, tagMKT_SITEINFO> sites;
        // A site is identified by id, module and level together; of two rows with the same three
        // values the later one wins.
        for (const auto& site : list) sites[{site.siteid, site.module, site.level}] = site;
        std::lock_guard<std::mutex> guard(siteLock_);
        sites_ = std::move(sites);
    }
    {
        std::map<int, int> remarks;
        db_.LoadRecordRemarks(remarks);
        std::lock_guard<std::mutex> guard(recordLock_);
        recordRemarks_ = std::move(remarks);
    }
    {
        // The content records are large: loaded into the heap maps the stores keep.
        std::map<int, tagPRD_INFO> products;
        db_.LoadProducts(products);
        caches_.products.Replace(std::move(products));
    }
    {
        std::vector<tagBSM_CLASS> platformClasses;
        db_.LoadPlatformClasses(platformClasses);
        caches_.platformClasses.Set(platformClasses);
    }
    {
        ResultStore results;
        db_.LoadResults([&](const tagMKT_RESULTURL& r) { results.Add(r); });
        std::lock_guard<std::mutex> guard(resultsLock_);
        results_ = std::move(results);
    }
    {
        std::map<std::string, tagMKT_OAUTH> oauth;
        db_.LoadOAuth(oauth);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.oauth = std::move(oauth);
    }
    {
        std::map<int, tagMKT_MEDIACLASS> classes;
        std::multimap<int, tagMKT_MEDIACLASS> subclasses;
        db_.LoadMediaClasses(classes, subclasses);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        // Classes and subclasses change under one lock, so no reader holding it sees new classes
        // beside old subclasses.
        caches_.mediaClasses = std::move(classes);
        caches_.mediaSubclasses = std::move(subclasses);
    }
    {
        std::map<int, tagMKT_CLASS> channels;
        db_.LoadChannels(channels);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.channels = std::move(channels);
    }
    {
        std::map<int, tagBRD_SITE> newsSites;
        db_.LoadNewsSites(newsSites);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.newsSiteCache.clear();
        // Only the records are kept, in ascending site id, which is the order of the map they come
        // from.
        for (const auto& [siteid, site] : newsSites) caches_.newsSiteCache.push_back(site);
    }
    {
        std::multimap<int, tagBRD_SRC> sources;
        db_.LoadNewsSources(sources);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.newsSources = std::move(sources);
    }
    {
        std::map<int, tagBRD_INFO> news;
        db_.LoadNews(news);
        caches_.news.Replace(std::move(news));
    }
    {
        std::multimap<int, tagMKT_BRDRESULT> newsResults;
        db_.LoadNewsResults(newsResults);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.newsResults = std::move(newsResults);
    }
    {
        std::map<int, tagMB_INFO> weibos;
        db_.LoadWeibos(weibos);
        caches_.weibos.Replace(std::move(weibos));
    }
    {
        std::vector<tagMB_PLATFORM> platforms;
        db_.LoadWeiboPlatforms(platforms);
        caches_.weiboPlatforms.Set(platforms);
    }
    {
        std::map<int, std::vector<tagMKT_CLASS>> weiboClasses;
        db_.LoadWeiboClasses(weiboClasses);
        std::lock_guard<std::mutex> guard(caches_.classLock);
        caches_.weiboClasses = std::move(weiboClasses);
    }
    {
        std::map<int, tagMKT_SITE> hosts;
        db_.LoadWeiboHosts(hosts);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.hostCache = std::move(hosts);
    }
    {
        std::multimap<int, tagMKT_WBDETAIL> detail;
        db_.LoadWeiboResults(detail);
        std::lock_guard<std::mutex> guard(caches_.storeLock);
        caches_.weiboDetail = std::move(detail);
    }
    {
        // The records of the earlier user are retired, not freed: a download or a step may still
        // carry one, and pages hold the addresses events gave them.
        std::multimap<std::string, tagMKT_SEODATA> rows;
        db_.LoadSeoData(rows);
        std::multimap<std::string, SeoRecord> seo;
        // Each row gets a record object of its own; the multimap keeps several rows for the same
        // site.
        for (const auto& [site, row] : rows) seo.emplace(site, std::make_shared<MKT_SEODATA>(row));
        std::lock_guard<std::mutex> guard(seoLock_);
        // Moving the pointers leaves empty ones in seoData_, which is replaced before the lock is
        // released, so no reader meets them.
        for (auto& [site, record] : seoData_) retiredSeo_.push_back(std::move(record));
        seoData_ = std::move(seo);
    }
    {
        std::map<std::string, tagMKT_INCLUSION> inclusion;
        db_.LoadInclusion(inclusion);
        caches_.urlInclusion.Replace(inclusion);
    }
    // Set last, so the new id appears only once every cache has been replaced.
    loadedUser_ = userId;
}

int TMarketMgr::ModuleOfProduct(int mid) const {
    std::lock_guard<std::mutex> guard(recordLock_);
    auto found = recordRemarks_.find(mid);
    // -1 stands for a product without a record remark.
    return found == recordRemarks_.end() ? -1 : found->second;
}

void TMarketMgr::OnSessionRestored() {
    // Copied out first: replaying a step registers requests and may clear step records.
    std::vector<MktStepRecord> steps;
    {
        std::lock_guard<std::mutex> guard(stepLock_);
        for (const auto& [module, step] : steps_) steps.push_back(step);
    }
    for (const auto& step : steps) {
        if (stop_) break;
        ResumeStep(step);
    }
    ResendPendingReports();
}

void TMarketMgr::ResumeStep(const MktStepRecord& step) {
    // A micro-blog post or a release whose session was refused is published again.
    if (step.step == 4 && step.module == 2) {
        auto post = std::make_unique<tagMB_INFO>();
        // A post no longer in the cache is dropped without a message, and the catalogue is not
        // asked either; releases below are treated the same way.
        if (caches_.weibos.Find(step.id, *post)) PublishWeibo(post.get());
        return;
    }
    if (step.step == 4 && step.module == 3) {
        auto release = std::make_unique<tagBRD_INFO>();
        // The host list comes from the copy made in OnSessionRestored, so it stays valid even if
        // publishing clears or replaces the stored step.
        if (caches_.news.Find(step.id, *release)) PublishNews(release.get(), &step.hosts);
        return;
    }
    ResumeCatalogueStep(*this, step);
}

// Each module has at most one step: a new record replaces the old one and null removes it.
int TMarketMgr::SetModuleStep(int module, const MktStepRecord* record) {
    std::lock_guard<std::mutex> guard(stepLock_);
    if (record) {
        steps_[module] = *record;
        // The record's own module is overwritten with the key, because ResumeStep reads the module
        // from the record and the two must agree.
        steps_[module].module = module;
    } else {
        steps_.erase(module);
    }
    return 0;
}

bool TMarketMgr::GetModuleStep(int module, MktStepRecord& out) const {
    std::lock_guard<std::mutex> guard(stepLock_);
    auto found = steps_.find(module);
    // When the module has no step, out is left as it was.
    if (found == steps_.end()) return false;
    out = found->second;
    return true;
}

int TMarketMgr::FindSensitiveWord(const char* text, char* buffer, int size) const {
    std::lock_guard<std::mutex> guard(wordsLock_);
    // Before the list exists this returns 0 without searching and leaves the buffer untouched.
    return words_ ? words_->Find(text, buffer, size) : 0;
}

int TMarketMgr::ReloadSensitiveWords() {
    std::lock_guard<std::mutex> guard(wordsLock_);
    if (!words_) return -1;
    // The reload holds the lock that searches take, so no search sees a half-loaded list; searches
    // wait until it ends.
    words_->Reload();
    return 0;
}

}  // namespace promodesk
