// poster_bench: a pack of 200 local target sites, each answering every request after 10 ms,
// posted by the ten posting threads (register, log in, post one document: three requests a
// site). Ideal: 200 x 3 x 10 ms / 10 threads = 0.6 s. Goal: within 1.5x of it (0.9 s). The posting
// runs from its start until the last worker is done (script downloads included); the reports
// that follow (one request per address, in order, as the wizard sends them) are timed apart.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "outside/services/poster_service.h"
#include "outside/services/server.h"
#include "poster/post_pool.h"
#include "poster/testing/sync_ui.h"

namespace {

constexpr int kSites = 200;
constexpr int kFirstSite = 1000;
constexpr int kDelayMs = 10;
constexpr double kIdealSeconds = kSites * 3 * kDelayMs / 1000.0 / poster::TPostPool::kWorkers;
constexpr double kGoalSeconds = 1.5 * kIdealSeconds;

// Notes when the report phase begins: its first request.
class TimedUi : public poster::testing::SyncUi {
public:
    std::string Fetch(const std::string& address, const std::string& caption, int* status) override {
        if (!reporting) {
            reporting = true;
            reportStart = std::chrono::steady_clock::now();
        }
        return SyncUi::Fetch(address, caption, status);
    }
    bool reporting = false;
    std::chrono::steady_clock::time_point reportStart;
};

struct Figures {
    double posting = 0;
    double reports = 0;
    double cpu = 0;  // seconds of processor time, the whole process
};

Figures RunOnce(services::Server& server, const std::string& folder, int round) {
    poster::TPosterAccounts accounts(folder + "/poster.key");
    accounts.Load(poster::TPosterAccounts::FilePath(folder + "/round" + std::to_string(round) + "/", 1));
    poster::TPosterService service(server.Poster().BaseUrl(), "bench-session");
    poster::TPosterDocuments documents;
    documents.Add(1, "标题", "正文<br>第二行");
    std::vector<poster::TSiteEntry> sites;
    // Fresh site names each round: every site registers a new account.
    for (int i = 0; i < kSites; ++i) {
        std::string name = "r";
        name += std::to_string(round);
        name += 's';
        name += std::to_string(i);
        sites.push_back({name, std::to_string(kFirstSite + i)});
    }
    TimedUi ui;
    poster::TPostPool pool(ui, service, accounts, poster::TUserInfo());
    pool.InitThreadPool();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = bench::CpuMs();
    ui.Invoke([&] { pool.StartPosting(documents, sites); });
    pool.Wait();
    const auto end = std::chrono::steady_clock::now();
    Figures f;
    f.posting = std::chrono::duration<double>(ui.reportStart - start).count();
    f.reports = std::chrono::duration<double>(end - ui.reportStart).count();
    f.cpu = (bench::CpuMs() - cpuStart) / 1000;
    if (ui.results.size() != static_cast<size_t>(kSites) || pool.FailedReports() != 0) {
        std::printf("round %d: %zu results, %d failed reports\n", round, ui.results.size(), pool.FailedReports());
    }
    return f;
}

}  // namespace

int main() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "poster_bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    services::Server server;
    // The sites answer concurrently: enough handler threads that none of the ten clients waits
    // for a free one (the default pool has eight).
    server.Http().new_task_queue = [] { return new httplib::ThreadPool(32); };
    if (!server.Start()) {
        std::printf("local services did not start\n");
        return 1;
    }
    server.Poster().AddSession("bench-session", services::PosterService::User{1, "c", "n", "p", "m"});
    server.Poster().SetTargetDelayMs(kDelayMs);
    RunOnce(server, folder.string(), 0);  // warm-up
    Figures best{1e9, 1e9, 0};
    for (int round = 1; round <= 3; ++round) {
        const Figures f = RunOnce(server, folder.string(), round);
        if (f.posting < best.posting) best = f;
    }
    double load = 0;
    if (FILE* in = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(in, "%lf", &load) != 1) load = 0;
        std::fclose(in);
    }
    std::printf("poster_bench: %d sites x 3 requests, %d ms each, %d threads\n", kSites, kDelayMs,
                poster::TPostPool::kWorkers);
    std::printf("  posting (best of 3): %.3f s   ideal %.3f s   goal <= %.3f s (1.5x)   %s\n", best.posting,
                kIdealSeconds, kGoalSeconds, bench::Verdict(best.posting <= kGoalSeconds));
    std::printf("  processor time of that round (client and the local sites together): %.3f s\n", best.cpu);
    std::printf("  then %d reports in order: %.3f s   (machine load average %.1f)\n", kSites, best.reports, load);
    server.Stop();
    std::filesystem::remove_all(folder);
    return 0;
}
