// A publication of one product to 1,000 local target sites that each answer after 20 ms: the
// engine keeps at most 32 posts in flight, so the ideal is rounds of 32, about 0.63 s. Then the
// same publication over a mkt.db that already holds 10,000, 40,000 and 160,000 results of
// earlier publications, as a user's file grows: each within 1.1x of the empty file's. Built
// with everything, run by hand (a Release build for the figure):
// build/<dir>/bench/publish_rounds_bench [sites] [delay ms]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/engine/text_routines.h"

namespace {

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Processor time of the whole process (engine, downloads and the sites), user and system.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

int g_done = 0;
void CALLBACK OnEvent(int, int event, MKT_EVENT_VALUE, LONG_PTR) {
    if (event == MKT_EV_POSTDONE) ++g_done;
}

// Earlier publications' results in the engine's mkt.db, written as the engine writes them, then
// the file opened again as the next sign-in opens it.
bool Populate(promodesk::TMktDB& db, int stored) {
    const std::string path = db.Path();
    std::map<int, std::vector<tagMKT_RESULTURL>> byProduct;
    for (int i = 0; i < stored; ++i) {
        tagMKT_RESULTURL r{};
        r.resid = i + 1;
        r.mid = 10000 + i / 100;
        r.siteid = i % 100 + 1;
        r.infoid = 100 + i;
        promodesk::CopyField(r.url, "http://site" + std::to_string(r.siteid) + ".example.com/show.php?id=" + std::to_string(i));
        promodesk::CopyField(r.static_, "/a/" + std::to_string(i) + ".html");
        byProduct[r.mid].push_back(r);
    }
    for (const auto& [mid, results] : byProduct)
        if (db.SaveResults(mid, results, false) != 0) return false;
    const int user = db.UserId();
    db.Close();
    return db.Open(user, path.c_str()) == 0;
}

struct Run {
    double seconds = 0, cpu = 0;
    long grownKb = 0;
    int total = 0, good = 0;
};

Run Publish(int sites, int delayMs, int stored) {
    g_done = 0;
    promodesk::testing::EngineEnvironment env;
    constexpr int kFirst = 5001;
    services::AddProductSites(env.Server(), 0, 2, kFirst, sites);
    for (int id = kFirst; id < kFirst + sites; ++id) {
        services::ScriptedReply answer = services::ScriptedReply::Of(
            200, "<lmr><value>1</value><id>" + std::to_string(id) + "</id><url>/a/1.html</url></lmr>");
        answer.delayBeforeHeadersMs = delayMs;
        env.Controls().Script("/site/" + std::to_string(id) + "/post.ashx", answer);
    }
    promodesk::testing::SignedInEngine signedIn(env, 3);
    promodesk::TMarketMgr& engine = signedIn.Engine();
    Run run;
    if (stored > 0 && !Populate(engine.Database(), stored)) {
        std::fprintf(stderr, "populating mkt.db failed: %s\n", engine.Database().LastError().c_str());
        return run;
    }
    for (int id = kFirst; id < kFirst + sites; ++id) {
        tagMKT_SITEINFO site{};
        site.siteid = id;
        site.level = 2;
        promodesk::CopyField(site.siteurl, env.BaseUrl() + "/site/" + std::to_string(id));
        promodesk::CopyField(site.viewintf, env.BaseUrl() + "/site/" + std::to_string(id) + "/Index.php");
        engine.StoreSite(site, false);
    }
    engine.SetEventCallback(OnEvent, 1);
    auto product = std::make_unique<tagPRD_INFO>();
    std::memset(product.get(), 0, sizeof(*product));
    product->mid = 1;
    promodesk::CopyField(product->title, "bench");
    promodesk::CopyField(product->content, "bench content");

    const long before = PeakKb();
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    engine.PublishProduct(product.get(), 0);
    corekit::testing::ScopedRuntime::PumpUntil([] { return g_done > 0; }, 600000);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpu = CpuSeconds() - cpuBefore;
    run.grownKb = PeakKb() - before;
    engine.CountResults(&run.total, &run.good, 1);
    engine.SetEventCallback(nullptr, 1);
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    const int sites = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 20;
    // The first publication of the process also loads and warms what every later one reuses.
    Publish(sites, delayMs, 0);
    const Run empty = Publish(sites, delayMs, 0);
    const int rounds = (sites + promodesk::kMaxPostsInFlight - 1) / promodesk::kMaxPostsInFlight;
    const double ideal = rounds * delayMs / 1000.0;
    // Processor time beside the wall time: on a loaded machine the wall time mostly waits.
    std::printf("publication to %d sites answering after %d ms: %.2f s (%d answered, %d published); "
                "ideal %.2f s, goal <= %.2f s: %s; processor time %.2f s\n",
                sites, delayMs, empty.seconds, empty.total, empty.good, ideal, ideal * 1.5,
                empty.seconds <= ideal * 1.5 ? "met" : "MISSED", empty.cpu);
    std::printf("peak memory grew by %.1f MB during the publication (engine and service in one process), "
                "goal < 50 MB: %s\n",
                empty.grownKb / 1024.0, empty.grownKb < 50 * 1024 ? "met" : "MISSED");
    // The same over a user's grown file: storing each answer must not cost more as results pile up.
    for (const int stored : {10000, 40000, 160000}) {
        const Run run = Publish(sites, delayMs, stored);
        const double ratio = empty.seconds > 0 ? run.seconds / empty.seconds : 0;
        std::printf("publication to %d sites over %d stored results: %.2f s (%d answered), %.2fx the empty file, "
                    "goal <= 1.10x: %s; processor time %.2f s (empty file %.2f s)\n",
                    sites, stored, run.seconds, run.total, ratio, ratio <= 1.10 && run.total == empty.total ? "met" : "MISSED",
                    run.cpu, empty.cpu);
    }
    return 0;
}
