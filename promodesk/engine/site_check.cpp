// The website diagnosis inside the engine: the SEO data cache, one download per check item, the
// service's one-key answers, the repeat of a service item that came without a value, the chain
// from item to item on the worker, its stop, and the site's score as item 21.
//
// A chain is the items of one StartSiteDiagnosis: every step carries the chain's number, and a
// stop retires every number given out before it, so an answer or a repeat that was already on
// its way when the stop came ends there instead of starting the next item. Each chain has its
// own repeat timer (by site): a repeat of one site never cancels another's.
//
// Chains of one site share the site's records, so whether an answer is a repeat's is the
// download's own (the sig it was asked with), never the record's: one chain's first answer
// must not pass for another's repeat and let that chain run on.
#include <cstdlib>
#include <ctime>

#include "corekit/config_store.h"
#include "corekit/markup.h"
#include "promodesk/engine/market_mgr.h"
#include "promodesk/engine/request_catalogue.h"
#include "promodesk/engine/seo_index.h"
#include "promodesk/engine/site_diagnosis.h"
#include "promodesk/engine/text_routines.h"

namespace promodesk {

namespace {

constexpr size_t kMaxCheckBody = 16u << 20;  // home pages and result pages can be large
constexpr int kDiagnosisModule = 5;
constexpr int kFirstItem = 2;

MKT_EVENT_VALUE AddressOf(const std::shared_ptr<MKT_SEODATA>& record) {
    return reinterpret_cast<MKT_EVENT_VALUE>(record.get());
}

// "1,234" reads 1234; a text without a leading number reads 0.
int ServiceNumber(std::string text) {
    std::erase(text, ',');
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// The content of the first `data` child after `result`, or "" (and false) when there is none.
bool DataAfterResult(const MktXmlReply& reply, std::string& out) {
    bool afterResult = false;
    for (const auto& child : reply.children) {
        if (child.name == "result") afterResult = true;
        else if (afterResult && child.name == "data") {
            out = child.data;
            return true;
        }
    }
    out.clear();
    return false;
}

// Item 14 keeps the whole answer: present when its `data` says something.
bool ServiceTextPresent(const char* stored) {
    const MktXmlReply reply = ParseXmlReply(stored, false);
    if (!reply.wellFormed) return false;
    const std::string data = reply.Data("data");
    return !data.empty() && data != "-1";
}

}  // namespace

// ---- the cache ----

std::shared_ptr<MKT_SEODATA> TMarketMgr::FindSeoItem(const std::string& site, int item) const {
    std::lock_guard<std::mutex> guard(seoLock_);
    auto [first, last] = seoData_.equal_range(site);
    for (auto it = first; it != last; ++it)
        if (it->second->seoid == item) return it->second;
    return nullptr;
}

int TMarketMgr::GetSeoItem(MKT_SEODATA& out, const std::string& site, int item) const {
    std::lock_guard<std::mutex> guard(seoLock_);
    auto [first, last] = seoData_.equal_range(site);
    for (auto it = first; it != last; ++it) {
        if (it->second->seoid != item) continue;
        out = *it->second;
        return 0;
    }
    out = MKT_SEODATA{};
    return -1;
}

TMarketMgr::SeoRecord TMarketMgr::SeoItemFor(const std::string& site, int item, int sig, const std::string& src) {
    std::lock_guard<std::mutex> guard(seoLock_);
    auto [first, last] = seoData_.equal_range(site);
    for (auto it = first; it != last; ++it) {
        if (it->second->seoid != item) continue;
        MKT_SEODATA& r = *it->second;
        CopyField(r.src, src);
        r.sig = sig;
        r.valuetype = CheckItemValueType(item);
        return it->second;
    }
    auto record = std::make_shared<MKT_SEODATA>();
    CopyField(record->site, site);
    record->seoid = item;
    record->sig = sig;
    record->intftype = CheckItemInterface(item);
    record->valuetype = CheckItemValueType(item);
    CopyField(record->src, src);
    // The level of a site never scored reads -1.
    record->intvalue = item == kSeoScoreItem ? -1 : 0;
    if (item == kSeoScoreItem) record->valuetype = 0;
    seoData_.emplace(record->site, record);
    return record;
}

int TMarketMgr::ChecksInFlight() const {
    std::lock_guard<std::mutex> guard(checkLock_);
    return static_cast<int>(checks_.size());
}

int TMarketMgr::RepeatsPending() const {
    std::lock_guard<std::mutex> guard(repeatLock_);
    return static_cast<int>(repeats_.size());
}

int TMarketMgr::CopySeoItem(MKT_SEODATA& out, const MKT_SEODATA& record) const {
    std::lock_guard<std::mutex> guard(seoLock_);
    out = record;
    return 0;
}

void TMarketMgr::ReportSeoItem(int module, const SeoRecord& record, unsigned chain) {
    std::lock_guard<std::recursive_mutex> guard(runLock_);
    if (chain != 0 && chain != chainId_.load()) return;
    Notify(module, MKT_EV_SEOITEM, AddressOf(record));
}

// ---- starting items ----

int TMarketMgr::StartSiteDiagnosis(const char* site) {
    if (!site) return -1;
    return StartCheckItem(DiagnosisSite(site), kFirstItem, 0, kDiagnosisModule, chainId_.load());
}

int TMarketMgr::CheckSiteItem(const char* site, int item, int sig, int module) {
    if (!site) return -1;
    return StartCheckItem(DiagnosisSite(site), item, sig, module, chainId_.load());
}

int TMarketMgr::StartCheckItem(const std::string& site, int item, int sig, int module, unsigned chain) {
    CheckItemHosts hosts;
    std::string onekey(1024, '\0');
    if (GetCfg("url_request_marketing_onekey", onekey.data(), static_cast<int>(onekey.size())))
        hosts.onekey = onekey.c_str();
    hosts.search = SearchEngineBase(MKT_REQ_BAIDU);
    hosts.toolbar = SearchEngineBase(kToolbarQuery);
    hosts.session = SessionId();
    const std::string url = CheckItemUrl(item, site, hosts);

    CheckEntry entry;
    entry.record = SeoItemFor(site, item, sig, url);
    entry.module = module;
    entry.chain = sig != 1;
    entry.chainId = chain;
    entry.sig = sig;
    if (entry.chain && CheckItemReadsSite(item)) {
        bool dead = false;
        {
            std::lock_guard<std::mutex> guard(checkLock_);
            auto found = unreachable_.find(site);
            dead = found != unreachable_.end() && found->second == chain;
        }
        // Asking a site this chain found dead again would only wait out its time-outs once more.
        if (dead) {
            FinishCheckItem(entry, 0, false, std::string(), 0);
            return 0;
        }
    }
    entry.download = std::make_shared<corekit::THttpDownload>();
    entry.download->SetMaxBodySize(kMaxCheckBody);
    corekit::THttpDownload* raw = entry.download.get();
    // Shared with the table: a completion on the UI thread may take the entry before Download
    // has returned here.
    auto keep = entry.download;
    {
        std::lock_guard<std::mutex> guard(checkLock_);
        checks_[raw] = std::move(entry);
    }
    raw->Advise(this);
    // robots.txt too is read in memory: no path is ever made of the typed site.
    raw->Download(url.c_str(), nullptr, nullptr, 1);
    return 0;
}

// ---- completion ----

bool TMarketMgr::OnCheckItemDone(corekit::THttpDownload* key, int ok) {
    CheckEntry entry;
    {
        std::lock_guard<std::mutex> guard(checkLock_);
        auto found = checks_.find(key);
        if (found == checks_.end()) return false;
        entry = std::move(found->second);
        checks_.erase(found);
    }
    entry.download->Unadvise(this);
    const int status = entry.download->Status();
    // A site answers with a whole reply; an error page (400 and above) is its answer too. A
    // transfer that failed otherwise (no connection, a redirect loop, a reply broken off or
    // stalled after its headers) is no answer of the site, whatever status line came first.
    const bool reached = ok != 0 || status >= 400;
    std::string site;
    int item = 0;
    {
        std::lock_guard<std::mutex> guard(seoLock_);
        site = entry.record->site;
        item = entry.record->seoid;
    }
    if (!reached && entry.chain && CheckItemReadsSite(item)) {
        std::lock_guard<std::mutex> guard(checkLock_);
        unreachable_[site] = entry.chainId;
    }
    FinishCheckItem(entry, ok, reached, entry.download->Body(), status);
    return true;
}

void TMarketMgr::FinishCheckItem(CheckEntry& entry, int ok, bool reached, const std::string& body, int status) {
    const SeoRecord& record = entry.record;
    MKT_SEODATA copy{};
    {
        std::lock_guard<std::mutex> guard(seoLock_);
        copy = *record;
    }
    bool repeatArmed = false;
    if (copy.intftype == 0) {
        repeatArmed = OnServiceItem(entry, ok, ok ? body : std::string());
    } else if (copy.seoid == 20 || (copy.seoid != 0 && copy.seoid < kSeoScoreItem)) {
        bool changed = false;
        if (copy.seoid == 20 && !reached) {
            changed = std::string(copy.charvalue) != kSiteUnreachableText;
            if (changed) CopyField(copy.charvalue, kSiteUnreachableText);
        } else if (copy.seoid == 20 || ok) {
            // Item 20 reads the status of an error page (404) as well.
            changed = ReadCheckItem(copy, body, status);
        }
        if (changed) {
            {
                std::lock_guard<std::mutex> guard(seoLock_);
                record->intvalue = copy.intvalue;
                CopyField(record->charvalue, copy.charvalue);
            }
            db_.SaveSeoData(copy);
        }
        ReportSeoItem(entry.module, record, entry.chain ? entry.chainId : 0);
    }
    if (entry.chain && !repeatArmed) {
        CheckStep next;
        next.record = record;
        next.module = entry.module;
        next.chain = entry.chainId;
        PostCheckStep(next);
    }
}

bool TMarketMgr::OnServiceItem(const CheckEntry& entry, int ok, const std::string& answer) {
    const SeoRecord& record = entry.record;
    auto unanswered = [&] {
        // A repeat that fails ends its wait: the chain goes on rather than stopping unscored.
        {
            std::lock_guard<std::mutex> guard(seoLock_);
            if (record->sig == -1) record->sig = 0;
        }
        ReportSeoItem(entry.module, record, entry.chain ? entry.chainId : 0);
        return false;
    };
    if (!ok) return unanswered();
    const std::string converted = FromUtf8(answer);
    const MktXmlReply reply = ParseXmlReply(converted, false);
    if (!reply.wellFormed) return unanswered();

    MKT_SEODATA copy{};
    {
        std::lock_guard<std::mutex> guard(seoLock_);
        copy = *record;
    }
    if (reply.Data("result").empty() || ServiceNumber(reply.Data("result")) != copy.seoid) return unanswered();
    std::string data;
    DataAfterResult(reply, data);
    if (copy.seoid == 3) {
        const size_t semicolon = data.find(';');
        const std::string days = semicolon == std::string::npos ? data : data.substr(semicolon + 1);
        data = std::to_string(static_cast<int>(std::strtol(days.c_str(), nullptr, 10)) / 30);
    } else if (copy.seoid == 14 && !data.empty() && data != "-1") {
        data = converted;
    }

    bool changed = false;
    if (!data.empty() && data != "-1") {
        if (copy.valuetype == 0) {
            const int number = ServiceNumber(data);
            if (number >= 1 && number != copy.intvalue) {
                copy.intvalue = number;
                changed = true;
            }
        } else if (data != copy.charvalue) {
            CopyField(copy.charvalue, data);
            changed = true;
        }
    }
    if (changed) {
        std::lock_guard<std::mutex> guard(seoLock_);
        record->intvalue = copy.intvalue;
        CopyField(record->charvalue, copy.charvalue);
    }
    return StoreItemResult(entry, changed);
}

bool TMarketMgr::StoreItemResult(const CheckEntry& entry, bool changed) {
    const SeoRecord& record = entry.record;
    MKT_SEODATA copy{};
    bool armRepeat = false;
    {
        // Taken before the chain's number is read: a stop retires its chains before it clears the
        // repeats, so no repeat is armed for a chain that a stop has already ended, where it would
        // take the timer of a newer chain of the same site.
        std::lock_guard<std::mutex> repeatGuard(repeatLock_);
        {
            std::lock_guard<std::mutex> guard(seoLock_);
            if (changed || entry.sig == -1) {
                // A value, or the repeat's answer taken as it is: the item's wait is over.
                if (record->sig == -1) record->sig = 0;
            } else if (entry.chain && entry.sig == 0 && entry.chainId == chainId_.load()) {
                bool present = true;
                if (record->seoid == 2 || record->seoid == 3) present = record->intvalue > 0;
                else if (record->seoid == 14) present = ServiceTextPresent(record->charvalue);
                if (!present) {
                    record->sig = -1;
                    armRepeat = true;
                }
            }
            copy = *record;
        }
        if (armRepeat) {
            CheckStep step;
            step.record = record;
            step.module = entry.module;
            step.chain = entry.chainId;
            step.repeat = true;
            Repeat& repeat = repeats_[copy.site];
            if (repeat.timer) KillTTimer(repeat.timer);
            repeat.step = step;
            repeat.timer = SetTTimer(checkRepeatDelay_.load(), 0, 0);
        }
    }
    if (changed) db_.SaveSeoData(copy);
    if (!armRepeat) ReportSeoItem(entry.module, record, entry.chain ? entry.chainId : 0);
    return armRepeat;
}

bool TMarketMgr::OnCheckRepeatTimer(UINT timerId) {
    CheckStep step;
    {
        std::lock_guard<std::mutex> guard(repeatLock_);
        auto it = repeats_.begin();
        while (it != repeats_.end() && it->second.timer != timerId) ++it;
        if (it == repeats_.end()) return false;
        KillTTimer(timerId);
        step = it->second.step;
        repeats_.erase(it);
    }
    PostCheckStep(step);
    return true;
}

bool TMarketMgr::PostCheckStep(const CheckStep& step) {
    ThreadMessage message{TM_MKT_NEXTCHECKITEM, 0, static_cast<LPARAM>(step.module), nullptr, {}, 0,
                          std::make_unique<CheckStep>(step)};
    return QueueForWorker(std::move(message));
}

// ---- the chain ----

void TMarketMgr::NextCheckItem(const CheckStep& step) {
    if (!step.record || stop_) return;
    // A stop came after this step was sent on its way.
    if (step.chain != chainId_.load()) return;
    std::string site;
    int item = 0, sig = 0;
    {
        std::lock_guard<std::mutex> guard(seoLock_);
        site = step.record->site;
        item = step.record->seoid;
        sig = step.record->sig;
    }
    if (step.repeat) {
        StartCheckItem(site, item, sig < 0 ? sig : -1, kDiagnosisModule, step.chain);
        return;
    }
    const int next = promodesk::NextCheckItem(item);
    if (next == kSeoScoreItem) {
        ComputeSiteScore(site, step.chain);
    } else if (next >= 0) {
        StartCheckItem(site, next, 0, kDiagnosisModule, step.chain);
    }
}

int TMarketMgr::StopSiteDiagnosis() {
    std::lock_guard<std::recursive_mutex> guard(runLock_);
    CancelSiteChecks(true);
    Notify(kDiagnosisModule, MKT_EV_CHECKSTOPPED, 0);
    return 0;
}

void TMarketMgr::CancelSiteChecks(bool chainsOnly) {
    // Every chain begun so far ends: steps already queued or being read see a newer number.
    ++chainId_;
    std::vector<CheckEntry> taken;
    {
        std::lock_guard<std::mutex> guard(checkLock_);
        for (auto it = checks_.begin(); it != checks_.end();) {
            if (chainsOnly && !it->second.chain) {
                ++it;
                continue;
            }
            taken.push_back(std::move(it->second));
            it = checks_.erase(it);
        }
    }
    std::vector<SeoRecord> waiting;
    {
        std::lock_guard<std::mutex> guard(repeatLock_);
        for (auto& [site, repeat] : repeats_) {
            if (repeat.timer) KillTTimer(repeat.timer);
            waiting.push_back(repeat.step.record);
        }
        repeats_.clear();
    }
    {
        // An item whose repeat will not come is no longer "being repeated".
        std::lock_guard<std::mutex> guard(seoLock_);
        for (const auto& record : waiting)
            if (record && record->sig == -1) record->sig = 0;
    }
    for (auto& entry : taken) {
        entry.download->Unadvise(this);
        entry.download->Stop();
    }
}

// ---- the score ----

int TMarketMgr::ComputeSiteScore(const std::string& site, unsigned chain) {
    SeoRecord score = FindSeoItem(site, kSeoScoreItem);
    if (!score) score = SeoItemFor(site, kSeoScoreItem, 0, "");
    // Summed over a copy: the cache's lock is held only while the records are copied.
    std::vector<MKT_SEODATA> items;
    {
        std::lock_guard<std::mutex> guard(seoLock_);
        auto [first, last] = seoData_.equal_range(site);
        for (auto it = first; it != last; ++it) items.push_back(*it->second);
    }
    const int level = TSeoIndexCalc::Level(TSeoIndexCalc::SiteScore(items.data(), items.size(), std::time(nullptr)));
    MKT_SEODATA copy{};
    bool changed = false;
    {
        std::lock_guard<std::mutex> guard(seoLock_);
        changed = score->intvalue != level;
        score->intvalue = level;
        copy = *score;
    }
    if (changed) db_.SaveSeoData(copy);
    ReportSeoItem(kDiagnosisModule, score, chain);
    return 0;
}

}  // namespace promodesk
