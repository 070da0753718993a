// A publication of one product to 1,000 local target sites that each answer after 20 ms: the
// engine keeps at most 32 posts in flight, so the ideal is rounds of 32, about 0.63 s. The same
// to 16,000 sites (the ideal 10 s): storing an answer must not cost more as the product's results
// grow. Then the same publication over a mkt.db that already holds 10,000, 40,000 and 160,000
// results of earlier publications, as a user's file grows, loaded as a sign-in loads it (the
// sign-in's time and memory printed): each publication within 1.1x of the empty file's. Built
// with everything, run by hand (a Release build for the figure):
// build/<dir>/bench/publish_rounds_bench [sites] [delay ms] [many sites]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/memory.h"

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

// What a stored result may cost in the engine's cache: its texts (here some 70 bytes) and the
// bookkeeping of a product's ordered, indexed results.
constexpr int kResultGoalBytes = 256;

int g_done = 0;
void CALLBACK OnEvent(int, int event, MKT_EVENT_VALUE, LONG_PTR) {
    if (event == MKT_EV_POSTDONE) ++g_done;
}

// Earlier publications' results in the engine's mkt.db, written as the engine writes them: 100
// sites a product, each product a published record of the user.
bool Populate(promodesk::TMktDB& db, int stored) {
    std::vector<tagMKT_RESULTURL> results;
    for (int i = 0; i < stored;) {
        const int mid = 10000 + i / 100;
        results.clear();
        for (; i < stored && 10000 + i / 100 == mid; ++i) {
            tagMKT_RESULTURL r{};
            r.resid = i + 1;
            r.mid = mid;
            r.siteid = i % 100 + 1;
            r.infoid = 100 + i;
            promodesk::CopyField(r.url, "http://site" + std::to_string(r.siteid) + ".example.com/show.php?id=" + std::to_string(i));
            promodesk::CopyField(r.static_, "/a/" + std::to_string(i) + ".html");
            results.push_back(r);
        }
        if (db.SaveResults(mid, results, false) != 0 || db.SaveRecordRemarks(mid, 0, 1) != 0) return false;
    }
    return true;
}

struct Run {
    double seconds = 0, cpu = 0;
    long grownKb = 0;
    int total = 0, good = 0;
    // The sign-in over the grown file: the engine made and the user's caches loaded.
    double signInSeconds = 0;
    long signInKb = 0;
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
    Run run;
    if (stored > 0) {
        // The earlier sessions wrote the file; this one signs in over it.
        promodesk::testing::SignedInEngine earlier(env, 3, "earlier");
        if (!Populate(earlier.Engine().Database(), stored)) {
            std::fprintf(stderr, "populating mkt.db failed: %s\n", earlier.Engine().Database().LastError().c_str());
            return run;
        }
    }
    const long residentBefore = bench::ResidentKb();
    const auto signInStart = std::chrono::steady_clock::now();
    promodesk::testing::SignedInEngine signedIn(env, 3);
    run.signInSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - signInStart).count();
    run.signInKb = bench::ResidentKb() - residentBefore;
    promodesk::TMarketMgr& engine = signedIn.Engine();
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
    // Many sites: each answer's work must not grow with the answers before it.
    const int many = argc > 3 ? std::atoi(argv[3]) : 16000;
    if (many > 0) {
        const Run run = Publish(many, delayMs, 0);
        const int manyRounds = (many + promodesk::kMaxPostsInFlight - 1) / promodesk::kMaxPostsInFlight;
        const double manyIdeal = manyRounds * delayMs / 1000.0;
        std::printf("publication to %d sites answering after %d ms: %.2f s (%d answered, %d published); ideal %.2f s, "
                    "%.2fx the ideal, goal <= 1.30x: %s; processor time %.2f s\n",
                    many, delayMs, run.seconds, run.total, run.good, manyIdeal, run.seconds / manyIdeal,
                    run.seconds <= manyIdeal * 1.3 && run.total == many ? "met" : "MISSED", run.cpu);
    }
    std::printf("sign-in over an empty file: %.3f s, resident memory %+.1f MB\n", empty.signInSeconds,
                empty.signInKb / 1024.0);
    // The same over a user's grown file, loaded as a sign-in loads it: storing each answer must
    // not cost more as results pile up, and the sign-in holds each stored result by its size.
    for (const int stored : {10000, 40000, 160000}) {
        const Run run = Publish(sites, delayMs, stored);
        const double ratio = empty.seconds > 0 ? run.seconds / empty.seconds : 0;
        std::printf("publication to %d sites over %d stored results: %.2f s (%d answered), %.2fx the empty file, "
                    "goal <= 1.10x: %s; processor time %.2f s (empty file %.2f s)\n",
                    sites, stored, run.seconds, run.total, ratio, ratio <= 1.10 && run.total == empty.total ? "met" : "MISSED",
                    run.cpu, empty.cpu);
        const double perResult = (run.signInKb - empty.signInKb) * 1024.0 / stored;
        std::printf("sign-in over %d stored results: %.3f s (empty file %.3f s), resident memory %+.1f MB, %.0f bytes a "
                    "result more than the empty file's sign-in (goal <= %d bytes a result, the record handed out is "
                    "%zu: %s)\n",
                    stored, run.signInSeconds, empty.signInSeconds, run.signInKb / 1024.0, perResult, kResultGoalBytes,
                    sizeof(tagMKT_RESULTURL), perResult <= kResultGoalBytes ? "met" : "MISSED");
    }
    return 0;
}
