#include "poster/post_pool.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "poster/http_get.h"
#include "poster/poster_text.h"
#include "poster/poster_xml.h"

namespace poster {

namespace {

constexpr int kImageIdle = 17;
constexpr int kImageBusy = 5;
constexpr int kImageUnchanged = -1;

// A script whose document is not one declaration and one root element: skipped without a log
// line, and named so in the report.
constexpr char kNoSiteScript[] = "站点信息错误：没有站点脚本";

// Of all workers, one prompt at a time goes to the UI thread (after the site's own prompt lock).
std::mutex& WorkerPromptLock() {
    static std::mutex lock;
    return lock;
}

std::string Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

// The stored values that exist replace the site's; the others stay as the site has them.
void UseAccount(TPosterSite& site, const TPosterAccount& a) {
    site.SetAccount(a.userName.empty() ? site.UserName() : a.userName,
                    a.password.empty() ? site.Password() : a.password, a.email.empty() ? site.Email() : a.email);
}

}  // namespace

// ---- worker ----

TPostThread::TPostThread(TPostPool& pool, int number, int row) : pool_(pool), number_(number), row_(row) {}

TPostThread::~TPostThread() { Join(); }

void TPostThread::Resume() {
    if (!thread_.joinable()) thread_ = std::thread([this] { Execute(); });
}

void TPostThread::Join() {
    if (thread_.joinable()) thread_.join();
}

void TPostThread::Assign(const std::string& scriptAddress, const std::string& siteName, int siteIndex) {
    scriptAddress_ = scriptAddress;
    nextSiteName_ = siteName;
    nextSiteIndex_ = siteIndex;
}

void TPostThread::Log(const std::string& text) {
    // An expert line the wizard would drop is not worth a hand-over (a site has dozens).
    if (!text.empty() && text[0] == '*' && !pool_.expert_) return;
    pool_.ui_.Invoke([&] { pool_.OnLog(this, text); });
}

void TPostThread::ReportUrl(const TSiteResult& result) {
    pool_.ui_.Invoke([&] { pool_.OnReportUrl(this, siteName_, result); });
}

TSiteCallbacks TPostThread::Callbacks() {
    TSiteCallbacks c;
    c.log = [this](const std::string& line) { Log("*" + line); };
    c.captcha = [this](const std::string& picture, const std::string& title) {
        std::lock_guard<std::mutex> g(WorkerPromptLock());
        std::string answer;
        pool_.ui_.Invoke([&] { answer = pool_.ui_.LoadPictureFromStream(picture, title); });
        return answer;
    };
    c.text = [this](const std::string& prompt, const std::string& title, const std::string& def) {
        std::lock_guard<std::mutex> g(WorkerPromptLock());
        std::string answer;
        pool_.ui_.Invoke([&] { answer = pool_.ui_.ShowInput(prompt, title, def); });
        return answer;
    };
    c.list = [this](const std::vector<std::string>& items, const std::string& prompt, const std::string& title) {
        std::lock_guard<std::mutex> g(WorkerPromptLock());
        std::string answer;
        pool_.ui_.Invoke([&] { answer = pool_.ui_.ShowSelect(items, prompt, title); });
        return answer;
    };
    return c;
}

void TPostThread::Execute() {
    const auto stopped = [stop = pool_.settings_.env.stop] { return stop->Stopped(); };
    for (;;) {
        siteName_ = nextSiteName_;
        siteIndex_ = nextSiteIndex_;
        pugi::xml_document doc;
        pugi::xml_node root;
        // Why this site published nothing or failed; the report names it with this line.
        std::string failure;
        if (!scriptAddress_.empty()) {
            THttpGet get;
            get.SetCaFile(pool_.settings_.env.caFile);
            get.SetCancelled(stopped);
            if (pool_.settings_.env.totalTimeoutMs > 0) get.SetTotalTimeout(pool_.settings_.env.totalTimeoutMs);
            const std::string reply = get.Get(scriptAddress_);
            if (get.LastStatus() < 200 || get.LastStatus() >= 300) {
                // A status is named as such; no status at all is said in words, never "HTTP 0".
                const std::string why =
                    get.LastStatus() > 0 ? "HTTP " + std::to_string(get.LastStatus()) : get.LastFailure();
                failure = "获取站点信息错误：" + why + ":" + scriptAddress_;
                Log(failure);
            } else if (!ParseGbkXml(reply, doc)) {
                failure = "站点信息错误：not XML";
                Log(failure);
            } else if (!(root = ScriptRoot(doc))) {
                // Skipped without a log line, as ever; the report still says why.
                failure = kNoSiteScript;
            }
        }
        if (root) {
            try {
                failure = DoSite(root);
            } catch (const SiteUnanswered& e) {
                // Its row says "结果未知" (reported above): the user looks there, not posts again.
                Log(e.what());
            } catch (const SiteAbort& e) {
                failure = std::string("执行中发生错误：") + e.what();
                Log(failure);
                // A cancelled site was the user's choice, not a failure of the site.
                if (e.Cancelled()) failure.clear();
            } catch (const std::exception& e) {
                failure = std::string("执行中发生错误：") + e.what();
                Log(failure);
            }
        }
        // What the cancel cut short (a fetch, a request, a wait) is no fault of the site. What
        // it published, or may have, is reported above all the same.
        if (!failure.empty() && !stopped()) pool_.ui_.Invoke([&] { pool_.OnSiteFailed(this, failure); });
        scriptAddress_.clear();
        // The site's accounts go to the file here, not in the hand-over, where the write would
        // hold the UI thread and every other worker's lines behind it.
        pool_.accounts_.SaveIfFree();
        pool_.ui_.Invoke([&] { pool_.OnThreadDone(this); });
        if (scriptAddress_.empty()) break;
    }
}

std::string TPostThread::DoSite(pugi::xml_node root) {
    Log("处理站点[" + siteName_ + "]……");
    const int mode = pool_.accounts_.RegType(siteName_);
    TPosterSite site(root, siteName_, std::string(), std::string(), std::string(), pool_.settings_.env);
    site.SetCallbacks(Callbacks());
    site.SetUserInfo(pool_.user_);
    for (int i = 0; i < pool_.documents_.Count(); ++i) site.Documents().AddDocument(*pool_.documents_.Items(i));
    Log("使用模式 " + std::to_string(mode) + " 发布。");
    std::exception_ptr thrown;
    std::string failure;
    try {
        failure = Workflow(site, mode);
    } catch (...) {
        thrown = std::current_exception();
    }
    // What was published before a failure is reported all the same.
    Log("报告地址……");
    for (const TSiteResult& r : site.Results()) ReportUrl(r);
    if (thrown) std::rethrow_exception(thrown);
    Log("完成操作");
    return failure;
}

std::string TPostThread::Workflow(TPosterSite& site, int mode) {
    TPosterAccounts& accounts = pool_.accounts_;
    // Logs a failure line and keeps it as the site's outcome.
    std::string failure;
    auto fail = [&](const std::string& line) {
        failure = line;
        Log(line);
    };
    // The reason a failure line ends with: words, never "" (a chain of the design's
    // "函数 … 失败：" lines ends in a line break, left out here).
    auto error = [&site] {
        std::string why = site.LastError();
        while (!why.empty() && (why.back() == '\r' || why.back() == '\n')) why.pop_back();
        return why.empty() ? std::string("站点没有说明原因") : why;
    };
    if (mode == 1) {
        if (!RunRegister(site)) {
            fail("注册新帐号失败：" + error());
        } else if (!RunLogin(site)) {
            fail("新帐号登录失败：" + error());
        } else if (!RunPost(site)) {
            fail("发布信息错误：" + error());
        }
        return failure;
    }
    if (mode == 2) {
        if (!accounts.HasUsers(siteName_)) {
            fail("没有指定的帐号，未发布。");
            return failure;
        }
        bool posted = false;
        for (const TPosterAccount& a : accounts.Users(siteName_)) {
            // The site keeps its place in the documents: the next account goes on from the
            // document the previous one ended at.
            UseAccount(site, a);
            if (!RunLogin(site)) {
                if (a.autoReg) accounts.Disable(siteName_, a.userName);
                fail("登录失败：" + error());
                continue;
            }
            if (!RunPost(site)) {
                fail("发布信息错误：" + error());
                return failure;
            }
            posted = true;
        }
        // Accounts that could not log in do not fail a site that another account posted to.
        return posted ? std::string() : failure;
    }
    const bool hasUsers = accounts.HasUsers(siteName_);
    if (hasUsers) {
        for (const TPosterAccount& a : accounts.Users(siteName_)) {
            if (a.hasEnable && !a.enable) continue;
            UseAccount(site, a);
            if (RunLogin(site)) {
                if (!RunPost(site)) fail("发布信息错误：" + error());
                return failure;
            }
        }
        Log("使用已存在的用户登录失败，开始注册新用户……");
        site.SetAccount(std::string(), std::string(), std::string());
    }
    if (!RunRegister(site)) {
        fail("注册新用户失败：" + error());
    } else if (!RunLogin(site)) {
        fail("登录失败：" + error());
    } else if (!RunPost(site)) {
        fail("发布信息错误：" + error());
    }
    return failure;
}

bool TPostThread::RunRegister(TPosterSite& site) {
    Log("正在注册新用户……");
    if (!site.RunSection("register")) return false;
    if (site.UserName().empty() || site.Password().empty()) {
        site.SetLastError("注册后没有得到用户名或密码");
        return false;
    }
    pool_.accounts_.InsertRegistered(siteName_, site.UserName(), site.Password(), site.Email(), Now());
    return true;
}

bool TPostThread::RunLogin(TPosterSite& site) {
    Log("正在登录……");
    return site.RunSection("login");
}

bool TPostThread::RunPost(TPosterSite& site) {
    Log("正在发表信息……");
    return site.RunSection("post");
}

// ---- pool ----

TPostPool::TPostPool(TPosterUi& ui, TPosterService& service, TPosterAccounts& accounts, TUserInfo user,
                     TPoolSettings settings)
    : ui_(ui),
      service_(service),
      accounts_(accounts),
      user_(std::move(user)),
      settings_(std::move(settings)),
      expert_(settings_.expert) {
    if (!settings_.env.stop) settings_.env.stop = std::make_shared<TStopSignal>();
}

TPostPool::~TPostPool() {
    posting_ = false;
    settings_.env.stop->Stop();
    Wait();
}

int TPostPool::Running() const { return running_.load(); }

void TPostPool::Wait() {
    for (auto& w : workers_) w->Join();
}

void TPostPool::InitThreadPool() {
    if (!workers_.empty()) return;
    OnLog(nullptr, "初始化线程池……");
    accounts_.Activate();
    for (int n = 1; n <= settings_.workers; ++n) {
        workers_.push_back(std::make_unique<TPostThread>(*this, n, n - 1));
        ui_.WorkerRow(n - 1, "N/A", "准备……", kImageIdle);
    }
}

void TPostPool::Cancel() {
    const bool wasPosting = posting_.exchange(false);
    if (wasPosting) cancelled_ = true;
    // The running sites end at their next wait, request or evaluation round, not at their end.
    settings_.env.stop->Stop();
    if (wasPosting) ui_.Status("正在取消……");
}

bool TPostPool::HandOut(TPostThread* worker) {
    const int count = static_cast<int>(sites_.size());
    while (nextSite_ < count) {
        const TSiteEntry& entry = sites_[static_cast<size_t>(nextSite_++)];
        ui_.Progress(nextSite_, count);
        int id = 0;
        if (ParseInt(Trim(entry.id), &id) && id != 0) {
            worker->Assign(service_.ScriptUrl(id), entry.name, nextSite_ - 1);
            return true;
        }
        // One bad entry costs that entry only; the report names it.
        OnLog(nullptr, "站点编号无效，已跳过：" + entry.name);
        std::lock_guard<std::recursive_mutex> r(reportLock_);
        failures_.push_back({nextSite_ - 1, entry.name, "站点编号无效，已跳过"});
    }
    return false;
}

void TPostPool::StartPosting(const TPosterDocuments& documents, const std::vector<TSiteEntry>& sites) {
    std::lock_guard<std::recursive_mutex> g(workLock_);
    if (started_) return;
    started_ = true;
    ui_.Progress(0, static_cast<int>(sites.size()));
    ui_.Status("正在整理列表……");
    documents_ = documents;
    sites_ = sites;
    nextSite_ = 0;
    running_ = 0;
    if (!sites_.empty()) {
        ui_.Status("正在发布……");
        posting_ = true;
        for (auto& w : workers_) {
            if (!posting_ || !HandOut(w.get())) break;
            ++running_;
            ui_.WorkerCount("(线程 " + std::to_string(running_.load()) + "/" + std::to_string(settings_.workers) + ")");
            ui_.WorkerRow(w->Row(), std::string(), "启动……", kImageBusy);
            w->Resume();
        }
    }
    if (running_ == 0) OnThreadDone(nullptr);
}

void TPostPool::OnLog(TPostThread* worker, const std::string& text) {
    std::lock_guard<std::recursive_mutex> g(logLock_);
    if (!text.empty() && text[0] == '*' && !expert_) return;
    std::string fileText = text;
    if (worker) {
        ui_.WorkerRow(worker->Row(), worker->SiteName(), text, kImageUnchanged);
        fileText = std::to_string(worker->Number()) + "#" + worker->SiteName() + " " + text;
    }
    ui_.LogLine(fileText);
    if (expert_ && !settings_.logFolder.empty()) AppendPosterLog(settings_.logFolder, fileText);
}

void TPostPool::OnReportUrl(TPostThread*, const std::string& siteName, const TSiteResult& result) {
    std::lock_guard<std::recursive_mutex> g(reportLock_);
    reports_.push_back({siteName, result.url, result.documentId, result.kind});
}

void TPostPool::OnSiteFailed(TPostThread* worker, const std::string& line) {
    std::lock_guard<std::recursive_mutex> g(reportLock_);
    failures_.push_back({worker->SiteIndex(), worker->SiteName(), line});
}

void TPostPool::OnThreadDone(TPostThread* worker) {
    std::lock_guard<std::recursive_mutex> g(workLock_);
    if (worker) {
        if (posting_ && HandOut(worker)) {
            OnLog(worker, "分配新工作，继续……");
            return;
        }
        OnLog(worker, "线程结束");
        ui_.WorkerRow(worker->Row(), "N/A", "线程结束", kImageIdle);
        --running_;
        ui_.WorkerCount("(线程 " + std::to_string(running_.load()) + "/" + std::to_string(settings_.workers) + ")");
    }
    if (running_ > 0) return;
    // What a worker's save left to the next one.
    if (worker) accounts_.Save();

    std::vector<TReportURL> reports;
    std::vector<TSiteFailure> failures;
    {
        std::lock_guard<std::recursive_mutex> r(reportLock_);
        reports.swap(reports_);
        failures.swap(failures_);
    }
    for (const TReportURL& r : reports) {
        if (r.kind != TResultKind::Address) {
            if (r.kind == TResultKind::Unknown) ++unknownSites_;
            if (r.kind == TResultKind::NotSent) ++notSentDocuments_;
            ui_.ResultRow(r.siteName, r.url);
            continue;
        }
        int status = 0;
        ui_.Fetch(service_.ResultUrl(r.documentId, r.url), "正在准备报告……", &status);
        if (status != 200) {
            ++failedReports_;
            OnLog(nullptr, "报告地址失败（" + std::to_string(status) + "）：" + r.siteName + " " + r.url);
        }
        ui_.ResultRow(r.siteName, r.url);
        reported_.push_back(r);
    }
    // Not sent to the service: the line is no address. In the pack's order, whichever worker
    // met them first.
    std::stable_sort(failures.begin(), failures.end(),
                     [](const TSiteFailure& a, const TSiteFailure& b) { return a.siteIndex < b.siteIndex; });
    for (const TSiteFailure& f : failures) ui_.ResultRow(f.siteName, f.line);
    failedSites_ = static_cast<int>(failures.size());
    posting_ = false;
    const int count = static_cast<int>(sites_.size());
    ui_.Progress(count, count);
    if (failedReports_ > 0) {
        ui_.Status("完成，但有 " + std::to_string(failedReports_) + " 个地址未能报告。");
    } else {
        ui_.Status("完成。");
    }
    if (expert_) OnLog(nullptr, "所有工作均已完成，请单击“下一步”继续。");
    ui_.Finished(expert_);
}

}  // namespace poster
