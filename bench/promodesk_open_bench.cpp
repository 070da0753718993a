// Opening the main marketing window from the marketing panel, as a click on the search icon
// does: the window with its chrome, the page members, both application bars with 30
// applications announced by the application manager (a stand-in with canned records), the
// search page and the first paint; then opening it again once it was closed (hidden). Headless
// display, no services (the engine stays absent). Each run is a new process, as a user's first
// opening is: nothing of the window's fonts, pictures or skin is loaded before it.
// Goals: the first opening under 150 ms, a later one under 10 ms (medians of the runs).
// Run by hand on an optimised build: bench/promodesk_open_bench [runs] [program folder]
// (bench/promodesk_open_bench --once <program folder> is one run, the line it prints parsed here)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/fresh_process.h"
#include "bench/timing.h"
#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"
#include "platform/base/paths.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/plugin/ids.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/panel.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/draw.h"

namespace {

using bench::Median;
constexpr UINT kHostTemplate = 30971;

// 18 default applications and 12 on the lower bar's panel.
std::vector<tagAPP_INFO> ThirtyApps() {
    std::vector<tagAPP_INFO> apps;
    for (int i = 0; i < 30; ++i) {
        const bool isDefault = i < 18;
        apps.push_back(promodesk::testing::App(100 + i, ("应用" + std::to_string(i)).c_str(), isDefault ? 1 : 0,
                                               i % 7, APP_TYPE_WEB, 0, "", APP_STATUS_ONPANEL));
    }
    return apps;
}

// A click on the search icon, then the first paint; the main window, or null.
HWND Open(promodesk::TDlgMarketingPnl& panel) {
    panel.OnMessage(TMSG_CTRL_CLICK, 0, 0, nullptr);
    promodesk::TDlgMarketing* main = panel.MainWindow();
    if (!main || !main->m_hWnd) return nullptr;
    main->UpdateWindow();
    platform::ui::PumpPending();
    return main->m_hWnd;
}

constexpr char kRoundLine[] = "round: ";

// One run in this process: the first opening and the opening again; prints kRoundLine and its
// figures, wall and processor milliseconds.
int OnceInThisProcess(const std::string& program) {
    platform::ui::UseHeadlessDisplay();
    platform::SetProgramFolderOverride(program);
    ::Initialize(0);
    VnrInitialize(0);
    promodesk::RegisterTemplates(nullptr);
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 400;
    t.cy = 246;
    platform::ui::RegisterDialogTemplate(kHostTemplate, t);
    auto host = std::make_unique<CDialog>(kHostTemplate, nullptr);
    if (!host->Create(kHostTemplate, nullptr)) return 1;
    promodesk::testing::ScopedFakeAppMgr apps(ThirtyApps());

    auto panel = std::make_unique<promodesk::TDlgMarketingPnl>();
    if (!panel->CreatePanel(host.get())) {
        std::fprintf(stderr, "the marketing panel could not be made from %s\n", program.c_str());
        return 1;
    }
    panel->OnSize(300, 500);
    platform::ui::PumpPending();
    bench::Span span;
    HWND main = Open(*panel);
    const double first = span.WallMs(), firstCpu = span.CpuMs();
    if (!main) {
        std::fprintf(stderr, "the main marketing window did not open\n");
        return 1;
    }
    const size_t tiles = panel->MainWindow()->UpperBar()->Ids().size();
    const size_t icons = panel->MainWindow()->LowerBar()->Ids().size();
    ::ShowWindow(main, SW_HIDE);
    platform::ui::PumpPending();
    span.Restart();
    Open(*panel);
    const double again = span.WallMs(), againCpu = span.CpuMs();
    panel.reset();
    platform::ui::PumpPending();
    std::printf("\n%s%f %f %f %f %zu %zu\n", kRoundLine, first, firstCpu, again, againCpu, tiles, icons);
    host->DestroyWindow();
    host.reset();
    platform::ui::PumpPending();
    VnrUninitialize();
    ::Uninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--once") return OnceInThisProcess(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string program = argc > 2 ? argv[2] : PROMODESK_BENCH_PROGRAM_DIR;
    // Without the skin's settings the window opens with no theme and loads none of its pictures:
    // a figure that looks good and measures nothing a user sees.
    if (!std::filesystem::exists(program + "/skins/skins.xml")) {
        std::fprintf(stderr, "no skin settings in %s/skins (build the suite_data target)\n", program.c_str());
        return 1;
    }
    std::vector<double> first, firstCpu, again, againCpu;
    size_t tiles = 0, icons = 0;
    for (int r = 0; r < runs; ++r) {
        bool ok = false;
        const std::string out = bench::RunSelf({"--once", program}, &ok);
        const size_t at = out.rfind(kRoundLine);
        double f = 0, fc = 0, a = 0, ac = 0;
        if (!ok || at == std::string::npos ||
            std::sscanf(out.c_str() + at + sizeof kRoundLine - 1, "%lf %lf %lf %lf %zu %zu", &f, &fc, &a, &ac, &tiles,
                        &icons) != 6) {
            std::fprintf(stderr, "run %d in a new process failed\n", r + 1);
            return 1;
        }
        first.push_back(f);
        firstCpu.push_back(fc);
        again.push_back(a);
        againCpu.push_back(ac);
    }
    const double m1 = Median(first), m2 = Median(again);
    std::printf("main marketing window, first opening in a new process (window, chrome, pages, bars with %zu + %zu "
                "applications, first paint): median %.1f ms, processor time %.1f ms, worst %.1f ms over %d processes "
                "(goal < 150 ms: %s)\n",
                tiles, icons, m1, Median(firstCpu), *std::max_element(first.begin(), first.end()), runs,
                bench::Verdict(m1 < 150));
    std::printf("main marketing window, opened again: median %.2f ms, processor time %.2f ms over %d runs "
                "(goal < 10 ms: %s)\n",
                m2, Median(againCpu), runs, bench::Verdict(m2 < 10));
    return 0;
}
