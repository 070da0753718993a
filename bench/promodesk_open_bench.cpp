// Opening the main marketing window from the marketing panel, as a click on the search icon
// does: the window with its chrome, the page members, both application bars with 30
// applications announced by the application manager (a stand-in with canned records), the
// search page and the first paint; then opening it again once it was closed (hidden). Headless
// display, no services (the engine stays absent).
// Goals: the first opening under 150 ms, a later one under 10 ms (medians of the runs).
// Run by hand on an optimised build: bench/promodesk_open_bench [runs] [program folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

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

using bench::Clock;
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

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string program = argc > 2 ? argv[2] : PROMODESK_BENCH_PROGRAM_DIR;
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

    std::vector<double> first, again;
    size_t tiles = 0, icons = 0;
    for (int r = 0; r < runs; ++r) {
        auto panel = std::make_unique<promodesk::TDlgMarketingPnl>();
        if (!panel->CreatePanel(host.get())) {
            std::fprintf(stderr, "the marketing panel could not be made from %s\n", program.c_str());
            return 1;
        }
        panel->OnSize(300, 500);
        platform::ui::PumpPending();
        auto start = Clock::now();
        HWND main = Open(*panel);
        first.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!main) {
            std::fprintf(stderr, "the main marketing window did not open\n");
            return 1;
        }
        tiles = panel->MainWindow()->UpperBar()->Ids().size();
        icons = panel->MainWindow()->LowerBar()->Ids().size();
        ::ShowWindow(main, SW_HIDE);
        platform::ui::PumpPending();
        start = Clock::now();
        Open(*panel);
        again.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        panel.reset();
        platform::ui::PumpPending();
    }
    const double m1 = Median(first), m2 = Median(again);
    std::printf("main marketing window, first opening (window, chrome, pages, bars with %zu + %zu applications, "
                "first paint): median %.1f ms over %d runs (goal < 150 ms: %s)\n",
                tiles, icons, m1, runs, m1 < 150 ? "met" : "MISSED");
    std::printf("main marketing window, opened again: median %.2f ms over %d runs (goal < 10 ms: %s)\n", m2, runs,
                m2 < 10 ? "met" : "MISSED");
    host->DestroyWindow();
    host.reset();
    platform::ui::PumpPending();
    VnrUninitialize();
    ::Uninitialize();
    return 0;
}
