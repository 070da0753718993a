// An item of the search module published to 300 target sites: the published-sites window gets
// the item's addresses (the engine's report, handled as it arrives) and fills its 300 rows, each
// with its icon, cached counts and five engine buttons, and starts the 300 inclusion checks.
// Real engine of a signed-in account against the local services, headless display, the
// product's generated skins. Goal: under 300 ms after the addresses arrive (median of the runs).
// Run by hand on an optimised build: bench/release_webs_bench [runs] [program folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "outside/services/product_service.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/release_webs.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace {

using bench::Clock;
using bench::Median;
constexpr int kSites = 300;
constexpr int kFirstSite = 7001;
constexpr double kGoalMs = 300;

bool Pump(const std::function<bool()>& done) { return corekit::testing::ScopedRuntime::PumpUntil(done, 60000); }

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string program = argc > 2 ? argv[2] : PROMODESK_BENCH_PROGRAM_DIR;
    platform::ui::UseHeadlessDisplay();
    promodesk::testing::EngineEnvironment env;
    // The product's skins under the environment's program folder.
    std::error_code error;
    std::filesystem::create_directory_symlink(std::filesystem::path(program) / "skins", env.Folder().File("skins"), error);
    if (error) {
        std::fprintf(stderr, "no skins at %s/skins: %s\n", program.c_str(), error.message().c_str());
        return 1;
    }
    VnrInitialize(0);
    promodesk::RegisterTemplates(nullptr);
    int status = 0;
    {
        promodesk::testing::SignedInEngine signedIn(env, 3);
        const int user = env.Server().Im().UserOfSession(signedIn.Session());
        services::AddProductSites(env.Server(), MKT_MODULE_SEARCH, 0, kFirstSite, kSites);
        services::SetProductSetting(env.Server(), "version", "2");
        const int mid = services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, "三百个站点的信息", 2,
                                                      kFirstSite, kSites);
        MKT_SyncSiteList(MKT_MODULE_SEARCH);
        Pump([&] { return signedIn.Engine().HasSiteEntry(kFirstSite + kSites - 1) == 1; });
        PRD_RequestResult(0, 10, MKT_MODULE_SEARCH);
        auto product = std::make_unique<tagPRD_INFO>();
        Pump([&] { return PRD_GetProduct(product.get(), mid) == 0; });
        PRD_RequestResultUrls(mid, -1, 0, MKT_MODULE_SEARCH);
        std::list<tagMKT_RESULTURL> results;
        Pump([&] { return PRD_GetResults(mid, &results) == kSites; });
        if (static_cast<int>(results.size()) != kSites) {
            std::fprintf(stderr, "the engine knows %zu addresses of the item, not %d\n", results.size(), kSites);
            status = 1;
        }

        std::vector<double> ms, cpuMs;
        for (int run = 0; status == 0 && run < runs; ++run) {
            auto webs = std::make_unique<promodesk::TDlgReleaseWebs>();
            if (!webs->CreateWebs()) {
                std::fprintf(stderr, "the window could not be made\n");
                status = 1;
                break;
            }
            webs->ShowWindow(SW_SHOW);
            webs->Load(mid, -1, 0);
            // The addresses' report as the window receives it, handled at once.
            // The window is on screen after the load: the report's repaint is part of handling it.
            platform::ui::PumpPending();
            const auto start = Clock::now();
            const double cpu = bench::CpuMs();
            webs->SendMessage(promodesk::WM_MKT_EVENT, MKT_EV_URLS, MKT_EvPair(mid, MKT_EV_FROMCACHE));
            webs->RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            cpuMs.push_back(bench::CpuMs() - cpu);
            if (webs->List().GetItemCount() != kSites || static_cast<int>(webs->Checks().size()) != kSites) {
                std::fprintf(stderr, "%d rows and %zu checks, not %d\n", webs->List().GetItemCount(),
                             webs->Checks().size(), kSites);
                status = 1;
            }
            webs->DestroyWindow();
            platform::ui::PumpPending();
        }
        if (!ms.empty()) {
            const double median = Median(ms);
            std::printf("published-sites window, %d sites: filled, repainted and %d checks started in %.1f ms after "
                        "the addresses arrive (median of %zu runs, slowest %.1f ms; processor time %.1f ms); goal < %.0f "
                        "ms: %s\n",
                        kSites, kSites, median, ms.size(), *std::max_element(ms.begin(), ms.end()), Median(cpuMs),
                        kGoalMs, median < kGoalMs ? "met" : "MISSED");
        }
    }
    promodesk::UnregisterTemplates(nullptr);
    VnrUninitialize();
    return status;
}
