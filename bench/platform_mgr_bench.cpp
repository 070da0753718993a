// The platform manager of the trade platforms' management window: a class tree of 100 classes
// filled from the engine's classes, and a page of ten platforms filled after its list event
// (each row asks for its PR and weight, which arrive one by one). Real engine of a signed-in
// account against the local services, headless display, the product's generated skins.
// Goals: the tree filled in under 50 ms, the list page in under 30 ms after its event (medians).
// Run by hand on an optimised build: bench/platform_mgr_bench [runs] [program folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "outside/services/platform_stand_in.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/platform_mgr.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
constexpr int kClasses = 100;
constexpr double kTreeGoalMs = 50;
constexpr double kListGoalMs = 30;

bool Pump(const std::function<bool()>& done) { return corekit::testing::ScopedRuntime::PumpUntil(done, 60000); }

std::string Cell(promodesk::T2_bsm_DlgSync& mgr, int row, int col) {
    CString text;
    mgr.List().GetItemText(row, col, text);
    return static_cast<const char*>(text);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string program = argc > 2 ? argv[2] : PROMODESK_BENCH_PROGRAM_DIR;
    platform::ui::UseHeadlessDisplay();
    promodesk::testing::EngineEnvironment env;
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
        services::AddDemoPlatforms(env.Server());
        for (int c = 6; c < kClasses; ++c) services::AddPlatformClass(env.Server(), "演示分类" + std::to_string(c + 1));
        promodesk::testing::SignedInEngine signedIn(env, 3);
        promodesk::T2_Mgr_Child window;
        if (!window.CreateManager(nullptr) || !window.Manager()) {
            std::fprintf(stderr, "the window could not be made\n");
            return 1;
        }
        promodesk::T2_bsm_DlgSync& mgr = *window.Manager();
        Pump([&] { return mgr.Classes().size() == kClasses && !mgr.Pending(); });
        if (mgr.Classes().size() != kClasses) {
            std::fprintf(stderr, "%zu classes, not %d\n", mgr.Classes().size(), kClasses);
            status = 1;
        }
        std::vector<double> tree, list, seo, treeCpu, listCpu;
        for (int run = 0; status == 0 && run < runs; ++run) {
            // The classes' event as the page receives it, handled at once.
            auto start = Clock::now();
            double cpu = bench::CpuMs();
            mgr.SendMessage(promodesk::WM_MKT_EVENT, MKT_EV_PLATFORMCLASSES, kClasses);
            mgr.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);  // what the event changed, on screen
            tree.push_back(Ms(start));
            treeCpu.push_back(bench::CpuMs() - cpu);
            Pump([&] { return !mgr.Pending(); });
            if (mgr.Tree().GetCount() != 2 + 2 * kClasses) {
                std::fprintf(stderr, "%u tree items\n", mgr.Tree().GetCount());
                status = 1;
            }
            // A page of ten of the 25 trade platforms: the engine's list, then its event.
            mgr.Tree().SelectItem(mgr.ClassItem(promodesk::T2_bsm_DlgSync::BRANCH_RESOURCES, 2));
            Pump([&] { return !mgr.Pending() && mgr.List().GetItemCount() == 10; });
            platform::ui::PumpPending();
            start = Clock::now();
            cpu = bench::CpuMs();
            mgr.SendMessage(promodesk::WM_MKT_EVENT, MKT_EV_PLATFORMLIST, MKT_EvPair(25, 1));
            mgr.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW);
            list.push_back(Ms(start));
            listCpu.push_back(bench::CpuMs() - cpu);
            const bool filled = Pump([&] {
                for (int r = 0; r < 10; ++r)
                    if (Cell(mgr, r, promodesk::T2_bsm_DlgSync::COL_PR) == "-" ||
                        Cell(mgr, r, promodesk::T2_bsm_DlgSync::COL_WEIGHT) == "-")
                        return false;
                return true;
            });
            seo.push_back(Ms(start));
            if (mgr.List().GetItemCount() != 10 || !filled) {
                std::fprintf(stderr, "%d rows, PR and weight %s\n", mgr.List().GetItemCount(), filled ? "filled" : "missing");
                status = 1;
            }
            mgr.Tree().SelectItem(mgr.ClassItem(promodesk::T2_bsm_DlgSync::BRANCH_RESOURCES, 0));
            Pump([&] { return !mgr.Pending(); });
        }
        if (!tree.empty() && !list.empty()) {
            const double t = Median(tree), l = Median(list);
            std::printf("platform manager: tree of %d classes filled and repainted in %.1f ms (median of %zu runs, "
                        "slowest %.1f; processor time %.1f ms); goal < %.0f ms: %s\n",
                        kClasses, t, tree.size(), *std::max_element(tree.begin(), tree.end()), Median(treeCpu),
                        kTreeGoalMs, t < kTreeGoalMs ? "met" : "MISSED");
            std::printf("platform manager: page of 10 platforms filled and repainted in %.1f ms after its event "
                        "(median, slowest %.1f; processor time %.1f ms); goal < %.0f ms: %s; their 20 PR and weight "
                        "answers in %.0f ms (median, the services' round trips)\n",
                        l, *std::max_element(list.begin(), list.end()), Median(listCpu), kListGoalMs,
                        l < kListGoalMs ? "met" : "MISSED", Median(seo));
        }
        window.DestroyWindow();
        platform::ui::PumpPending();
    }
    promodesk::UnregisterTemplates(nullptr);
    VnrUninitialize();
    return status;
}
