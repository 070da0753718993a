// Opening the main marketing window from the marketing panel through keelson, as a click on the
// search icon does: the window made, its page shown, its first paint; then opening it again
// once it was closed (hidden). Headless display, no services (the engine stays absent).
// Goals: the first opening under 150 ms, a later one under 10 ms (medians of the runs).
// Run by hand on an optimised build: bench/promodesk_open_bench [runs] [program folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "platform/afx/winapp.h"
#include "platform/base/paths.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/veneer_app.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Opens the main window with the search page and paints it; its window, or null.
HWND Open(_HPLUGIN* h) {
    FrmCallPlugin(h, "biultincall_startup", "30000");
    HWND main = ::FindWindowA(nullptr, "营销平台");
    if (main) ::UpdateWindow(main);
    platform::ui::PumpPending();
    return main;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string program = argc > 2 ? argv[2] : PROMODESK_BENCH_PROGRAM_DIR;
    platform::ui::UseHeadlessDisplay();
    platform::SetProgramFolderOverride(program);
    if (!platform::ui::StartModuleApps(veneer::LibraryInstance())) return 1;
    VnrInitialize(0);
    // The host window: a plain popup holding the plug-in area.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PromodeskBenchHost";
    RegisterClassA(&wc);
    HWND host = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
    if (!host) return 1;

    std::vector<double> first, again;
    for (int r = 0; r < runs; ++r) {
        _HPLUGIN* h = FrmCreatePlugin("promodesk", "TPromodeskPlugin", nullptr, host);
        if (!h || !h->hWnd) {
            std::fprintf(stderr, "promodesk could not be created from %s\n", program.c_str());
            return 1;
        }
        FrmCallPlugin(h, "onsize", "300;500");
        platform::ui::PumpPending();
        auto start = Clock::now();
        HWND main = Open(h);
        first.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!main) {
            std::fprintf(stderr, "the main marketing window did not open\n");
            return 1;
        }
        ::ShowWindow(main, SW_HIDE);
        platform::ui::PumpPending();
        start = Clock::now();
        Open(h);
        again.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        FrmReleasePlugin(h);
        platform::ui::PumpPending();
    }
    const double m1 = Median(first), m2 = Median(again);
    std::printf("main marketing window, first opening (window, page, first paint): median %.1f ms over %d runs "
                "(goal < 150 ms: %s)\n", m1, runs, m1 < 150 ? "met" : "MISSED");
    std::printf("main marketing window, opened again: median %.2f ms over %d runs (goal < 10 ms: %s)\n", m2, runs,
                m2 < 10 ? "met" : "MISSED");
    ::DestroyWindow(host);
    FrmUnloadModules();
    return 0;
}
