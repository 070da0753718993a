// Publishing rounds, site-post answers, results and the result report.
//
// A publication is the running one of its module: its targets, how many were posted and
// answered, and whether it was stopped. It ends exactly once, with one MKT_EV_POSTDONE: when
// every target was posted and every post answered (the mid), when it was stopped and the posts
// in flight answered (MKT_EV_POSTSTOPPED), when it had no target (MKT_EV_POSTNOTARGET) or when
// its body is longer than a request carries (MKT_EV_POSTTOOLONG). Progress counts each site
// once and never passes 100.
#include <algorithm>
#include <climits>
#include <cstring>
#include <ctime>
#include <set>

#include "corekit/config_store.h"
#include "corekit/http_download.h"
#include "corekit/http_session.h"
#include "corekit/wait_bound.h"
#include "promodesk/engine/market_mgr.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

namespace {

// The longest site post the downloader sends as it is set for every request.
constexpr size_t kMaxPostBody = corekit::THttpDownload::kDefaultMaxPostSize;

// A post's wait for its answer and then the look's end within the bound of every wait.
static_assert(corekit::THttpSession::kResponseTimeoutMs + kServiceLookMs <= corekit::kServiceBoundMs);

std::string Amp(const char* text) { return ServiceFormValue(text); }

std::string ConfigValue(const char* key) {
    std::string value(1024, '\0');
    if (!GetCfg(key, value.data(), static_cast<int>(value.size()))) return std::string();
    return value.c_str();
}

std::string ProductBody(const tagPRD_INFO& p, int module) {
    std::string body = "mid=" + std::to_string(p.mid) + "&btitle=" + Amp(p.title) + "&description=" +
                       Amp(p.description) + "&btype=" + std::to_string(p.type) + "&bdate=" + std::to_string(p.limit_) +
                       "&clsid=" + std::to_string(p.clsid) + "&keywords=" + Amp(p.keywords) +
                       "&content=" + Amp(p.content) + "&imgpath=";
    if (p.pic[0])
        body += "<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr mid=\"" + std::to_string(p.mid) + "\">" + Amp(p.pic) +
                "</lmr>";
    if (module == 1) body += "&status=2";
    // The full-width dash of code page 936 becomes '-'.
    body = ReplaceText(body, "\xA1\xAA", "-", 0);
    return ToUtf8(body);
}

std::string NewsBody(const tagBRD_INFO& n, const std::vector<int>& sources) {
    auto clean = [](const char* text) { return ReplaceText(text, "&", "%LM#R@", 1); };
    std::string body = "func=" + std::to_string(n.func) +
                       "&content=<?xml version=\"1.0\" encoding=\"UTF-8\"?><lmr><title>" + clean(n.title) +
                       "</title><type>" + std::to_string(n.type) + "</type><srclist>";
    for (int srcid : sources) body += "<src srcid=\"" + std::to_string(srcid) + "\"/>";
    body += "</srclist>";
    std::string html;
    if (n.func == 1) {
        body += std::string("<doc>") + n.doc + "</doc>";
    } else if (n.func == 2) {
        body += "<abstract>" + clean(n.abstract) + "</abstract><keywords>" + clean(n.keywords) + "</keywords>";
        html = "&htmlbody=" + ReplaceText(Amp(n.content), "'", "", 0);
    }
    if (n.pic[0]) body += "<piclist>" + Amp(n.pic) + "</piclist>";
    body += "</lmr>" + html;
    return ToUtf8(body);
}

std::string WeiboBody(const tagMB_INFO& m) {
    return ToUtf8("content=" + Amp(m.content) + "&syn_to_qqwb=" + std::to_string(m.qq) +
                  "&syn_to_sina=" + std::to_string(m.sina) + "&classid=" + std::to_string(m.clsid) + "&pic=" + m.pic);
}

}  // namespace

// ---- results ----

int TMarketMgr::StoreResult(const tagMKT_RESULTURL& result, bool write) {
    int count = 0;
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        count = results_.Store(result);
    }
    if (write) db_.SaveResult(result);
    return count;
}

bool TMarketMgr::GetCachedResult(int mid, int siteid, tagMKT_RESULTURL& out) const {
    std::lock_guard<std::mutex> guard(resultsLock_);
    return results_.Find(mid, siteid, out);
}

int TMarketMgr::ReplaceResults(int mid, const std::vector<tagMKT_RESULTURL>& results, bool forumHalf) {
    std::vector<tagMKT_RESULTURL> kept = results;
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        if (!forumHalf) {
            // A post never answered is known to the client alone until its report reaches the
            // service: a list the service gave before that keeps it, or a later publication of
            // the product would post to the site a second time.
            std::set<int> listed;
            for (const auto& result : results) listed.insert(result.siteid);
            results_.ForEach(mid, [&](const ResultStore::Entry& e) {
                if (e.Unknown() && !listed.count(e.Siteid())) kept.push_back(e.Record(mid));
                return true;
            });
        }
        results_.EraseIf(mid, [&](const ResultStore::Entry& e) { return (e.Infoid() < 0) == forumHalf; });
        for (const auto& result : kept) results_.Add(result);
    }
    return db_.SaveResults(mid, kept, forumHalf);
}

tagMKT_RESULTURL TMarketMgr::ParseSiteResult(int mid, int siteid, int ok, const std::string& answer, bool answered) {
    tagMKT_RESULTURL result{};
    result.mid = mid;
    result.siteid = siteid;
    if (!ok && !answered) {
        CopyField(result.error, MKT_RESULT_UNKNOWN);
        return result;
    }
    if (!ok) {
        CopyField(result.error, "网络错误");
        return result;
    }
    const MktSitePostAnswer parsed = ParseSitePostAnswer(answer);
    if (parsed.value != 1) {
        CopyField(result.error, parsed.error);
        return result;
    }
    result.infoid = parsed.infoid;
    if (!parsed.url.empty()) {
        tagMKT_SITEINFO site{};
        GetSiteEntry(&site, siteid);
        const size_t start = parsed.url.find_first_not_of('/');
        // The published page's address (see tagMKT_RESULTURL).
        CopyField(result.static_, StripIndexPage(site.viewintf) + "/" +
                                      (start == std::string::npos ? std::string() : parsed.url.substr(start)));
    }
    return result;
}

int TMarketMgr::CollectReportResults(std::vector<tagMKT_RESULTURL>& out, int mid, int begin, int count) {
    out.clear();
    // Lock order: the result cache, then the site list (HasSiteEntry, GetSiteEntry).
    std::lock_guard<std::mutex> guard(resultsLock_);
    const int cached = results_.Count(mid);
    if (begin >= 0 && begin >= cached) return 0;
    const int wanted = begin < 0 ? INT_MAX : count > 0 ? count : cached - begin;
    int skipped = 0;
    results_.ForEach(mid, [&](const ResultStore::Entry& r) {
        if (static_cast<int>(out.size()) >= wanted || stop_) return false;
        // A site that refused it is no result to show; one whose post was never answered is,
        // as unknown: the site may hold the product, and the user was told so.
        if (r.Infoid() == 0 && !r.Unknown()) return true;
        const bool listed = HasSiteEntry(r.Siteid());
        if (begin < 0 ? !(r.Infoid() < 0 || listed) : !listed) return true;
        if (begin > 0 && skipped++ < begin) return true;
        out.push_back(r.Record(mid));
        return true;
    });
    for (auto& r : out) {
        if (r.sitename[0]) continue;
        tagMKT_SITEINFO site{};
        if (GetSiteEntry(&site, r.siteid) == 0) {
            CopyField(r.sitename, site.sitename);
            CopyField(r.icon, site.icon);
        }
    }
    return static_cast<int>(out.size());
}

int TMarketMgr::CountResults(int* total, int* successful, int mid) {
    int all = 0, good = 0;
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        all = results_.Count(mid);
        good = results_.Successes(mid);
    }
    if (total) *total = all;
    if (successful) *successful = good;
    return 0;
}

int TMarketMgr::FailedResults(std::vector<tagMKT_RESULTURL>& out, int mid) {
    out.clear();
    std::lock_guard<std::mutex> guard(resultsLock_);
    results_.ForEach(mid, [&](const ResultStore::Entry& r) {
        if (r.Infoid() == 0) out.push_back(r.Record(mid));
        return true;
    });
    return static_cast<int>(out.size());
}

void TMarketMgr::CompleteResult(tagMKT_RESULTURL& result) {
    tagMKT_SITEINFO site{};
    GetSiteEntry(&site, result.siteid);
    if (!result.sitename[0]) {
        CopyField(result.sitename, site.sitename);
        CopyField(result.icon, site.icon);
    }
    // Not known to be published: no page of it to show.
    if (MKT_ResultUnknown(result)) return;
    // View addresses are the sites' public pages: they carry no session id.
    if (site.level == 3 || site.siteid <= 0) {
        if (result.static_[0]) CopyField(result.url, result.static_);
    } else if (site.stype == 1) {
        CopyField(result.url, std::string(site.viewintf) + "?code=v&mid=" + std::to_string(result.mid) +
                                  "&id=" + std::to_string(result.infoid));
    } else {
        CopyField(result.url, StripIndexPage(site.viewintf) + "/infodetail.aspx?userid=" + std::to_string(db_.UserId()) +
                                  "&id=" + std::to_string(result.infoid));
    }
    const int module = ModuleOfProduct(result.mid);
    auto product = std::make_unique<tagPRD_INFO>();
    const bool cached = caches_.products.Find(result.mid, *product);
    if (module != 0 || (cached && product->status == 2)) {
        if (module == 1) CopyField(result.url, result.static_);
        CopyField(result.static_, EncodeQueryValue(result.static_));
    } else {
        result.static_[0] = '\0';
    }
}

int TMarketMgr::GetResults(std::vector<tagMKT_RESULTURL>& out, int mid, int begin, int count) {
    CollectReportResults(out, mid, begin, count);
    for (auto& r : out) CompleteResult(r);
    return static_cast<int>(out.size());
}

int TMarketMgr::SetProductModule(int mid, int module, int report) {
    {
        std::lock_guard<std::mutex> guard(recordLock_);
        auto found = recordRemarks_.find(mid);
        if (found != recordRemarks_.end() && found->second == module) return mid;
        recordRemarks_[mid] = module;
    }
    db_.SaveRecordRemarks(mid, module, report);
    return mid;
}

// ---- publications ----

void TMarketMgr::StartPublication(std::function<void()> run) {
    std::lock_guard<std::mutex> guard(threadLock_);
    // Threads that ended are joined here; the others when the engine stops.
    std::erase_if(publishThreads_, [](PublishThread& t) {
        if (!t.done->load()) return false;
        t.thread.join();
        return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    publishThreads_.push_back({std::thread([run = std::move(run), done] {
                                   run();
                                   done->store(true);
                               }),
                               done});
}

void TMarketMgr::JoinPublications() {
    std::vector<PublishThread> threads;
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        threads.swap(publishThreads_);
    }
    for (auto& t : threads)
        if (t.thread.joinable() && t.thread.get_id() != std::this_thread::get_id()) t.thread.join();
}

int TMarketMgr::PublishProduct(const tagPRD_INFO* record, int module) {
    if (!record) return -1;
    auto copy = std::make_shared<tagPRD_INFO>(*record);
    const int mid = copy->mid;
    MktStepRecord step;
    GetModuleStep(module, step);
    step.id = mid;
    step.step = 4;
    SetModuleStep(module, &step);
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        publications_[module] = Publication{};
        publications_[module].id = mid;
        targets_[module].clear();
    }
    // Pending before anything is posted, so a stop (-1) or a quick acknowledgement (1) that
    // follows is never overwritten.
    if (mid > 0) db_.SaveReportState(mid, 0);
    StartPublication([this, copy, module] {
        const int mid = copy->mid;
        StoreProduct(*copy, true);
        SetProductModule(mid, module, 0);
        const std::string body = ProductBody(*copy, module);
        if (body.size() > kMaxPostBody) {
            // Refused once here rather than failing at every site.
            EndPublication(module, mid, MKT_EV_POSTTOOLONG);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(publishLock_);
            bodies_[module] = body;
        }
        BuildPostTargets(module);
        PostRound(module, mid);
        CheckFinished(module, mid);
    });
    return 0;
}

int TMarketMgr::PublishNews(const tagBRD_INFO* record, const std::vector<int>* sources) {
    if (!record) return -1;
    auto copy = std::make_shared<tagBRD_INFO>(*record);
    if (copy->bid < 1) {
        copy->bid = static_cast<int>(std::time(nullptr));
        if (copy->bid > 0) caches_.news.Store(copy->bid, *copy);
    }
    MktStepRecord step;
    GetModuleStep(3, step);
    step.id = copy->bid;
    step.step = 4;
    if (sources) step.hosts = *sources;
    SetModuleStep(3, &step);
    auto chosen = std::make_shared<std::vector<int>>(step.hosts);
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        publications_[3] = Publication{};
        publications_[3].id = copy->bid;
        targets_[3].clear();
    }
    StartPublication([this, copy, chosen] {
        const std::string body = NewsBody(*copy, *chosen);
        if (body.size() > kMaxPostBody) {
            EndPublication(3, copy->bid, MKT_EV_POSTTOOLONG);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(publishLock_);
            bodies_[3] = body;
        }
        BuildPostTargets(3);
        PostRound(3, copy->bid);
        CheckFinished(3, copy->bid);
    });
    return 0;
}

int TMarketMgr::PublishWeibo(const tagMB_INFO* record) {
    if (!record) return -1;
    auto copy = std::make_shared<tagMB_INFO>(*record);
    MktStepRecord step;
    GetModuleStep(2, step);
    step.id = copy->mbid;
    step.step = 4;
    SetModuleStep(2, &step);
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        publications_[2] = Publication{};
        publications_[2].id = copy->mbid;
        targets_[2].clear();
    }
    StartPublication([this, copy] {
        if (copy->mbid > 0) caches_.weibos.Store(copy->mbid, *copy);
        const std::string body = WeiboBody(*copy);
        if (body.size() > kMaxPostBody) {
            EndPublication(2, copy->mbid, MKT_EV_POSTTOOLONG);
            return;
        }
        {
            std::lock_guard<std::mutex> guard(publishLock_);
            bodies_[2] = body;
        }
        BuildPostTargets(2);
        PostRound(2, copy->mbid);
        CheckFinished(2, copy->mbid);
    });
    return 0;
}

void TMarketMgr::SetTargets(int module, std::map<int, std::string> targets) {
    int id = 0;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        id = publications_[module].id;
    }
    // Nothing goes twice to one site: a site that took this product before (a publication held
    // or stopped, published again) or never answered its post is left out.
    int skipped = 0;
    if (id > 0 && (module == 0 || module == 1)) {
        skipped = static_cast<int>(std::erase_if(targets, [&](const auto& target) {
            tagMKT_RESULTURL earlier{};
            return GetCachedResult(id, target.first, earlier) && (earlier.infoid != 0 || MKT_ResultUnknown(earlier));
        }));
    }
    std::lock_guard<std::mutex> guard(publishLock_);
    Publication& pub = publications_[module];
    if (pub.stopped || pub.finished) return;
    pub.skipped = skipped;
    pub.total = static_cast<int>(targets.size());
    for (const auto& [siteid, url] : targets) pub.sites.insert(siteid);
    pub.built = true;
    targets_[module] = std::move(targets);
}

void TMarketMgr::BuildPostTargets(int module) {
    std::map<int, std::string> targets;
    const std::string sid = SessionId();
    if (module == 0 || module == 1) {
        std::lock_guard<std::mutex> guard(siteLock_);
        for (const auto& [key, site] : sites_) {
            if (stop_) break;
            if (site.module != module || site.level != 2 || targets.count(site.siteid)) continue;
            FormatPostUrl(targets[site.siteid], site, sid.c_str());
        }
    } else if (module == 2) {
        // A missing address still makes a target: its post fails and reports -2.
        const std::string wb = ConfigValue("url_post_marketing_wb");
        targets[0] = wb.empty() ? std::string() : wb + "&sid=" + sid;
    } else if (module == 3) {
        const std::string brand = ConfigValue("url_post_marketing_brand");
        targets[0] = brand.empty() ? std::string() : brand + "?sid=" + sid;
    }
    SetTargets(module, std::move(targets));
}

int TMarketMgr::AddPostTarget(int module, const tagMKT_SITEINFO& site) {
    std::string url;
    FormatPostUrl(url, site, SessionId().c_str());
    std::lock_guard<std::mutex> guard(publishLock_);
    auto pub = publications_.find(module);
    if (pub == publications_.end() || pub->second.stopped || pub->second.finished) return -1;
    if (!pub->second.sites.insert(site.siteid).second) return 0;
    targets_[module][site.siteid] = url;
    ++pub->second.total;
    return 1;
}

int TMarketMgr::CountPostTargets(int module) const {
    std::lock_guard<std::mutex> guard(publishLock_);
    auto found = targets_.find(module);
    return found == targets_.end() ? 0 : static_cast<int>(found->second.size());
}

void TMarketMgr::PostRound(int module, int id) {
    // Rounds run one at a time, so the posts in flight never pass the limit.
    std::lock_guard<std::mutex> round(roundLock_);
    std::string body;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        body = bodies_[module];
    }
    while (!stop_ && CountPostsInFlight() < postLimit_) {
        MktRequest request;
        {
            std::lock_guard<std::mutex> guard(publishLock_);
            auto pub = publications_.find(module);
            if (pub == publications_.end() || pub->second.id != id || pub->second.stopped || pub->second.held ||
                pub->second.looking || pub->second.finished)
                break;
            auto& targets = targets_[module];
            if (targets.empty()) break;
            request.record = {MKT_REQ_SITEPOST, module, id, targets.begin()->first, 0};
            request.url = targets.begin()->second;
            targets.erase(targets.begin());
            ++pub->second.posted;
        }
        request.body = body;
        request.retries = 0;
        SendRequest(request);
    }
}

void TMarketMgr::CheckFinished(int module, int id) {
    MKT_EVENT_VALUE value = 0;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = publications_.find(module);
        if (found == publications_.end()) return;
        Publication& pub = found->second;
        if (pub.id != id || pub.finished || pub.received < pub.posted) return;
        if (pub.stopped) {
            value = MKT_EV_POSTSTOPPED;
        } else if (!pub.built || !targets_[module].empty()) {
            return;
        } else if (pub.total == 0) {
            // Every target took it before: complete, and its report goes again.
            value = pub.skipped > 0 ? static_cast<MKT_EVENT_VALUE>(id) : MKT_EV_POSTNOTARGET;
        } else {
            return;  // ends with its last answer
        }
        pub.finished = true;
    }
    EndPublication(module, id, value);
}

void TMarketMgr::EndPublication(int module, int id, MKT_EVENT_VALUE value) {
    if (module == 0 || module == 1) FlushAnswers(id);
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = publications_.find(module);
        if (found != publications_.end() && found->second.id == id) {
            found->second.finished = true;
            targets_[module].clear();
        }
    }
    SetModuleStep(module, nullptr);
    if (module == 0 || module == 1) {
        const bool complete = value == id;
        // A stopped or held publication reports what the sites took before it ended, so the
        // results show it; one that posted nothing has nothing to report.
        if (complete || value == MKT_EV_POSTSTOPPED || value == MKT_EV_POSTNOANSWER) {
            if (complete) {
                // Told complete only once the service has the report (TellReported).
                std::lock_guard<std::mutex> guard(publishLock_);
                awaitingReport_[id] = module;
            }
            PostToWorker(TM_MKT_REPORTRESULT, static_cast<WPARAM>(id), static_cast<LPARAM>(module));
            if (complete) return;
        } else {
            db_.SaveReportState(id, -1);
        }
    }
    Notify(module, MKT_EV_POSTDONE, value);
}

void TMarketMgr::TellReported(int mid, bool reached) {
    int module = -1;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = awaitingReport_.find(mid);
        if (found == awaitingReport_.end()) return;
        module = found->second;
        awaitingReport_.erase(found);
    }
    Notify(module, MKT_EV_POSTDONE, reached ? static_cast<MKT_EVENT_VALUE>(mid) : MKT_EV_POSTUNREPORTED);
}

void TMarketMgr::OnReportAnswered(int mid, MKT_EVENT_VALUE answer) {
    std::string sentWith;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = reportsInFlight_.find(mid);
        if (found != reportsInFlight_.end()) {
            sentWith = found->second;
            reportsInFlight_.erase(found);
        }
    }
    // Only a report the service acknowledged has its publication told complete. One it never
    // heard, refused for the session or did not store (0: its store refused, the account is
    // full) stays pending and goes again at the next sign-in, and the user is told so.
    const bool reached = answer > 0;
    TellReported(mid, reached);
    // A report still on its way when a new session came (the services started again and the
    // user signed in) was passed by as in flight, then refused for its old session: it goes
    // again now with the new one, or it waited for a sign-in that had already happened.
    const std::string session = SessionId();
    if (!reached && !session.empty() && session != sentWith) PostToWorker(TM_MKT_RESENDREPORTS, 0, 0);
}

int TMarketMgr::StopPublish(int mid) {
    // A round registering posts finishes first; later rounds see the stop.
    { std::lock_guard<std::mutex> round(roundLock_); }
    std::vector<int> modules;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        for (auto& [module, pub] : publications_) {
            if (pub.id != mid || pub.finished) continue;
            pub.stopped = true;
            targets_[module].clear();
            modules.push_back(module);
        }
    }
    for (int module : modules) CheckFinished(module, mid);
    return 0;
}

// ---- answers ----

void TMarketMgr::OnSitePostComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a, id = r.b;
    if (module == 0 || module == 1) {
        // A post that never reached its site failed: it was not taken, and a later publication
        // may post it again. Only one sent and never answered has an unknown outcome.
        FinishProductAnswer(module, id, ParseSiteResult(id, r.c, ok, text, ok || r.status != 0 || !r.sent),
                            !ok && r.status == 0);
        return;
    }
    if (module != 2 && module != 3) return;
    MKT_EVENT_VALUE value = MKT_EV_DOWNLOADFAILED;
    if (ok) value = ParseNumberReply(text).value_or(MKT_EV_DOWNLOADFAILED);
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = publications_.find(module);
        if (found != publications_.end() && found->second.id == id) {
            found->second.finished = true;
            ++found->second.received;
        }
    }
    // A refused session keeps the step: the publication is repeated after the next sign-in.
    if (value != MKT_EV_SESSIONINVALID) SetModuleStep(module, nullptr);
    if (module == 2) {
        auto post = std::make_unique<tagMB_INFO>();
        if (value == 1 && caches_.weibos.Find(id, *post)) StoreWeibo(*post, true);
        Notify(2, MKT_EV_POSTDONE, value);
        return;
    }
    // Kept under the service's number before the page hears of it.
    if (value > 0) {
        auto release = std::make_unique<tagBRD_INFO>();
        if (GetCachedNews(*release, id, true) == 0) {
            release->bid = static_cast<int>(value);
            StoreNews(*release, true);
        }
    }
    Notify(3, MKT_EV_POSTDONE, value);
}

void TMarketMgr::FlushAnswers(int mid) {
    std::vector<tagMKT_RESULTURL> results;
    bool product = false;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = unwritten_.find(mid);
        if (found != unwritten_.end()) {
            results = std::move(found->second);
            unwritten_.erase(found);
        }
        product = unwrittenProducts_.erase(mid) > 0;
    }
    db_.SaveResultBatch(results);
    auto record = std::make_unique<tagPRD_INFO>();
    if (product && caches_.products.Find(mid, *record)) StoreProduct(*record, true);
}

void TMarketMgr::FinishProductAnswer(int module, int mid, const tagMKT_RESULTURL& result, bool silent) {
    // The product's count of results (one per site) and its successes come with the store: a
    // walk over them per answer made a publication to many sites quadratic.
    int sites = 0, suc = 0;
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        sites = results_.Store(result);
        suc = results_.Successes(mid);
    }
    size_t unwritten = 0;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto& list = unwritten_[mid];
        list.push_back(result);
        unwritten = list.size();
    }
    // suc and sucrate from the sites of the mid: the cache holds one result per site, so a
    // site answering twice counts once.
    if (mid > 0) {
        const int sucrate = sites == 0 ? 0 : suc * 100 / sites;
        bool changed = false;
        caches_.products.Update(mid, [&](tagPRD_INFO& product) {
            if (product.suc == suc && product.sucrate == sucrate) return;
            product.suc = suc;
            product.sucrate = sucrate;
            changed = true;
        });
        if (changed) {
            std::lock_guard<std::mutex> guard(publishLock_);
            unwrittenProducts_.insert(mid);
        }
    }
    bool look = false;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = publications_.find(module);
        if (found != publications_.end() && found->second.id == mid && !found->second.finished) {
            Publication& pub = found->second;
            ++pub.received;
            pub.answered.insert(result.siteid);
            // A post that got no answer at all: its site is down, or the service is gone or
            // frozen and every further post would wait out its time-out there. Only the
            // service's own silence holds the publication; a look tells which, at once and
            // within its own short bound, so a frozen service holds the publication within the
            // bound of every wait (a post's time-out and the look's). Waiting for more silent
            // posts first cost another post's whole time-out where few posts were in flight.
            look = silent && !pub.looking && !pub.held && !pub.stopped;
            if (look) pub.looking = true;
        }
    }
    if (unwritten >= static_cast<size_t>(std::max(1, postLimit_.load()))) FlushAnswers(mid);
    if (look) {
        MktRequest request = catalogue::SiteDate(SessionId(), 2, module);
        request.record.b = mid;
        // One attempt within the look's bound: the downloader's retry doubled the wait.
        request.retries = 0;
        request.responseMs = kServiceLookMs;
        SendRequest(request);
    }
    SettlePublication(module, mid);
}

void TMarketMgr::OnServiceLook(int module, int mid, bool answered) {
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = publications_.find(module);
        if (found == publications_.end() || found->second.id != mid || found->second.finished ||
            !found->second.looking)
            return;
        Publication& pub = found->second;
        pub.looking = false;
        if (!answered) pub.held = true;
    }
    SettlePublication(module, mid);
}

void TMarketMgr::SettlePublication(int module, int mid) {
    int progress = -1;
    bool complete = false, more = false, held = false;
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        auto found = publications_.find(module);
        if (found != publications_.end() && found->second.id == mid && !found->second.finished) {
            Publication& pub = found->second;
            const bool left = !targets_[module].empty();
            const bool waiting = pub.stopped || pub.held || pub.looking;
            complete = !waiting && pub.built && !left && pub.received >= pub.posted;
            held = !pub.stopped && pub.held && pub.received >= pub.posted;
            progress = complete ? 100
                                : std::min(99, static_cast<int>(pub.answered.size()) * 100 / std::max(pub.total, 1));
            if (complete || held) pub.finished = true;
            more = left && !waiting;
        }
    }
    if (complete || held) FlushAnswers(mid);
    if (progress >= 0) Notify(module, MKT_EV_POSTPROGRESS, progress);
    if (complete || held) {
        EndPublication(module, mid, complete ? static_cast<MKT_EVENT_VALUE>(mid) : MKT_EV_POSTNOANSWER);
        return;
    }
    CheckFinished(module, mid);  // a stopped publication ends with its last post in flight
    if (more) PostToWorker(TM_MKT_NEXTROUND, static_cast<WPARAM>(mid), static_cast<LPARAM>(module));
}

void TMarketMgr::OnProductSaveComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    DispatchCatalogueReply(*this, r, ok, text);
}

void TMarketMgr::OnPayloadComplete(const MktRequestRecord&, int, const std::string&) {}

// ---- rights and quotas ----

void TMarketMgr::OnPostRightsComplete(const MktRequestRecord& r, int ok, const std::string& text) {
    const int module = r.a;
    if (!ok) {
        Notify(module, MKT_EV_POSTRIGHTS, MKT_EV_DOWNLOADFAILED);
        return;
    }
    tagMKT_RIGHTS rights{};
    const int value = ParsePostRights(text, &rights, nullptr, nullptr);
    const MktXmlReply reply = ParseXmlReply(text, true);
    if (reply.wellFormed) {
        {
            std::lock_guard<std::mutex> guard(quotaLock_);
            if (!reply.Named("result").empty()) rights_ = rights;
        }
        const std::string srctype = reply.Data("srctype");
        if (!srctype.empty()) ParseSourceType(module, srctype);
    }
    Notify(module, MKT_EV_POSTRIGHTS, value);
}

tagMKT_RIGHTS TMarketMgr::GetPostRights() const {
    std::lock_guard<std::mutex> guard(quotaLock_);
    return rights_;
}

int TMarketMgr::ParseSourceType(int module, const std::string& srctype) {
    const size_t plus = srctype.find('+');
    if (plus == std::string::npos) return -1;
    const auto level2 = ParseNumberReply(srctype.substr(0, plus));
    const auto level0 = ParseNumberReply(srctype.substr(plus + 1));
    if (!level2 || !level0) return -1;
    if (module == 0 || module == 1) {
        std::lock_guard<std::mutex> guard(quotaLock_);
        quotas_[module][0] = *level2;
        quotas_[module][1] = *level0;
    }
    return 0;
}

int TMarketMgr::GetSiteQuota(int module, int level) const {
    if ((module != 0 && module != 1) || (level != 0 && level != 2)) return 0;
    std::lock_guard<std::mutex> guard(quotaLock_);
    return quotas_[module][level == 2 ? 0 : 1];
}

// ---- the report ----

void TMarketMgr::ReportResults(int mid, int module) {
    auto product = std::make_unique<tagPRD_INFO>();
    if (!caches_.products.Find(mid, *product)) {
        db_.SaveReportState(mid, -1);
        TellReported(mid, true);
        return;
    }
    std::vector<tagMKT_RESULTURL> results;
    CollectReportResults(results, mid, 0, 0);
    if (results.empty()) {
        // No site took it: nothing to report, and nothing for the results to list.
        db_.SaveReportState(mid, -1);
        TellReported(mid, true);
        return;
    }
    if (SessionId().empty()) {
        // The service refuses a report without a session: it goes with the next one.
        TellReported(mid, false);
        return;
    }
    const std::string session = SessionId();
    {
        std::lock_guard<std::mutex> guard(publishLock_);
        if (!reportsInFlight_.emplace(mid, session).second) return;
    }
    // The refusals of listed sites go along for the success rate; they get no info line. The
    // sites whose post was never answered are among the collected ones: they get a line as
    // unknown, so the results list every site the publication reached.
    {
        std::lock_guard<std::mutex> guard(resultsLock_);
        results_.ForEach(mid, [&](const ResultStore::Entry& r) {
            if (r.Infoid() == 0 && !r.Unknown() && HasSiteEntry(r.Siteid())) results.push_back(r.Record(mid));
            return true;
        });
    }
    SendRequest(catalogue::ReportResults(session, *product, module, results));
}

// ---- lookups ----

int TMarketMgr::GetCachedHost(tagMKT_SITE& out, int hid) {
    std::lock_guard<std::mutex> guard(caches_.storeLock);
    auto found = caches_.hostCache.find(hid);
    if (found == caches_.hostCache.end()) return -1;
    out = found->second;
    return 0;
}

int TMarketMgr::GetCachedWeibo(tagMB_INFO& out, int mbid, bool remove) {
    const bool found = remove ? caches_.weibos.Take(mbid, out) : caches_.weibos.Find(mbid, out);
    return found ? mbid : -1;
}

int TMarketMgr::GetCachedNews(tagBRD_INFO& out, int bid, bool remove) {
    const bool found = remove ? caches_.news.Take(bid, out) : caches_.news.Find(bid, out);
    return found ? 0 : -1;
}

int TMarketMgr::CountRecordRemarks(int value) const {
    std::lock_guard<std::mutex> guard(recordLock_);
    return static_cast<int>(std::count_if(recordRemarks_.begin(), recordRemarks_.end(),
                                          [&](const auto& entry) { return entry.second == value; }));
}

}  // namespace promodesk
