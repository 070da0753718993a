// A publication of one product to 1,000 local target sites that each answer after 20 ms: the
// engine keeps at most 32 posts in flight, so the ideal is rounds of 32, about 0.63 s. Built
// with everything, run by hand (a Release build for the figure):
// build/<dir>/bench/publish_rounds_bench [sites] [delay ms]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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

}  // namespace

int main(int argc, char** argv) {
    const int sites = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int delayMs = argc > 2 ? std::atoi(argv[2]) : 20;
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuBefore;
    const long grown = PeakKb() - before;
    int total = 0, good = 0;
    engine.CountResults(&total, &good, 1);
    const int rounds = (sites + promodesk::kMaxPostsInFlight - 1) / promodesk::kMaxPostsInFlight;
    const double ideal = rounds * delayMs / 1000.0;
    // Processor time beside the wall time: on a loaded machine the wall time mostly waits.
    std::printf("publication to %d sites answering after %d ms: %.2f s (%d answered, %d published); "
                "ideal %.2f s, goal <= %.2f s: %s; processor time %.2f s\n",
                sites, delayMs, seconds, total, good, ideal, ideal * 1.5, seconds <= ideal * 1.5 ? "met" : "MISSED", cpu);
    std::printf("peak memory grew by %.1f MB during the publication (engine and service in one process), "
                "goal < 50 MB: %s\n",
                grown / 1024.0, grown < 50 * 1024 ? "met" : "MISSED");
    engine.SetEventCallback(nullptr, 1);
    return 0;
}
