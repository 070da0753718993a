// Opening the emoticon picker through keelson, as the chat window's emoticon button does: the
// product's 96 animated emoticons decoded and the grid composed, the picker painted. Then the
// preview's animation playing for a few seconds while the UI thread waits for messages.
// Goals: opening under 150 ms (median of the runs); the animation under 2 % of one core.
// Run by hand on an optimised build: bench/smileys_open_bench [runs] [program folder]
#include <time.h>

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

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const std::string program = argc > 2 ? argv[2] : SMILEYS_BENCH_PROGRAM_DIR;
    platform::ui::UseHeadlessDisplay();
    platform::SetProgramFolderOverride(program);
    if (!platform::ui::StartModuleApps(veneer::LibraryInstance())) return 1;
    VnrInitialize(0);
    // The chat window: a plain popup the picker is owned by.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "SmileysBenchChat";
    RegisterClassA(&wc);
    HWND chat = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                                nullptr, nullptr);
    if (!chat) return 1;

    std::vector<double> times;
    for (int r = 0; r < runs; ++r) {
        const auto start = Clock::now();
        _HPLUGIN* h = FrmCreatePlugin("smileys", "TExpress", nullptr, chat);
        if (!h || !h->hWnd) {
            std::fprintf(stderr, "smileys could not be created from %s\n", program.c_str());
            return 1;
        }
        ::UpdateWindow(h->hWnd);
        platform::ui::PumpPending();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        FrmReleasePlugin(h);
        platform::ui::PumpPending();
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("emoticon picker opened (96 emoticons decoded, grid composed, painted): median %.1f ms, best %.1f ms "
                "over %d runs (goal < 150 ms: %s)\n",
                median, times.front(), runs, median < 150 ? "met" : "MISSED");

    // The preview plays emoticon 0 from the start; the UI thread only waits for messages.
    _HPLUGIN* h = FrmCreatePlugin("smileys", "TExpress", nullptr, chat);
    platform::ui::PumpPending();
    constexpr UINT kSeconds = 5;
    ::SetTimer(chat, 1, kSeconds * 1000, nullptr);
    const double cpu0 = CpuSeconds();
    const auto wall0 = Clock::now();
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == chat) break;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    const double wall = std::chrono::duration<double>(Clock::now() - wall0).count();
    const double share = 100.0 * (CpuSeconds() - cpu0) / wall;
    std::printf("preview animation over %.1f s: %.2f %% of one core (goal < 2 %%: %s)\n", wall, share,
                share < 2 ? "met" : "MISSED");
    if (h) FrmReleasePlugin(h);
    platform::ui::PumpPending();
    ::DestroyWindow(chat);
    FrmUnloadModules();
    VnrUninitialize();
    platform::ui::StopModuleApps(veneer::LibraryInstance());
    return 0;
}
