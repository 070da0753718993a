// The trade compose page on the headless display with an industry tree of 200 top-level classes
// of 50 sub-classes each in the IM network: from construction until its first paint is done
// (both class lists filled), and a first-level change until the second list is refilled and
// painted. Built with everything, run by hand (a Release build for the figure):
// build/<dir>/bench/trade_compose_bench [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "bench/timing.h"
#include "outside/services/im_store.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/pages/trade_rel.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
constexpr int kTop = 200, kSub = 50, kFirstTop = 100000;

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    platform::testing::HeadlessDisplay display;
    promodesk::testing::EngineEnvironment env;
    VnrInitialize(0);
    promodesk::RegisterTemplates(nullptr);
    std::filesystem::create_directories(env.Folder().File("skins"));
    std::ofstream(env.Folder().File("skins/skins.xml"), std::ios::binary)
        << "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>";
    promodesk::testing::WriteEditorPages(env);

    services::ImStore& store = env.Server().Im().Store();
    for (int t = 0; t < kTop; ++t) {
        const int top = kFirstTop + t * (kSub + 1);
        store.AddClass(top, 0, "行业" + std::to_string(t) + "#" + std::to_string(t));
        for (int s = 1; s <= kSub; ++s) store.AddClass(top + s, top, "子类" + std::to_string(t) + "-" + std::to_string(s));
    }
    improto::UserRecord profile;
    profile.classId = kFirstTop + (kTop / 2) * (kSub + 1);
    profile.subclassId = profile.classId + kSub / 2;
    env.Server().Im().AddAccount("bigtree", "demo1234", profile);
    promodesk::testing::TradeBed bed(env, "bigtree", false);
    if (!bed.SignedIn()) return 1;

    std::vector<double> paints, changes, paintCpu, changeCpu;
    size_t firstCount = 0, secondCount = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        double cpu = bench::CpuMs();
        auto page = std::make_unique<promodesk::T2_bsm_DlgRel>();
        if (!page->CreateCompose()) return 1;
        page->ShowWindow(SW_SHOW);
        page->UpdateWindow();
        paints.push_back(Ms(Clock::now() - start));
        paintCpu.push_back(bench::CpuMs() - cpu);
        firstCount = page->FirstIds().size();
        // Settle the editor's load before timing the change.
        platform::ui::PumpUntil([&] { return page->Editor().editor.IsDesignMode() == 1; }, 10000);
        const auto change = Clock::now();
        cpu = bench::CpuMs();
        page->FirstClasses().SetCurSel(5 + (i * 37) % kTop);  // past the demo classes
        page->SendMessage(WM_COMMAND, MAKEWPARAM(4040, CBN_SELCHANGE),
                          reinterpret_cast<LPARAM>(page->FirstClasses().m_hWnd));
        page->UpdateWindow();
        changes.push_back(Ms(Clock::now() - change));
        changeCpu.push_back(bench::CpuMs() - cpu);
        secondCount = page->SecondIds().size();
        page.reset();
        platform::ui::PumpPending();
    }
    const double p = Median(paints), c = Median(changes);
    std::printf("trade compose page, %d top-level classes of %d (lists: %zu and %zu entries), median of %d:\n", kTop,
                kSub, firstCount, secondCount, rounds);
    std::printf("  first paint %.1f ms (processor time %.1f ms), goal < 100 ms: %s\n", p, Median(paintCpu),
                p < 100 ? "met" : "MISSED");
    std::printf("  first-level change, second list refilled and painted %.2f ms (processor time %.2f ms), goal < 20 "
                "ms: %s\n",
                c, Median(changeCpu), c < 20 ? "met" : "MISSED");
    VnrUninitialize();
    return 0;
}
