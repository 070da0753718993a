// The marketing list control with 1,000 rows in the upload list's shape (text with icon,
// progress, two texts, edit, two links; the demo page adds a button and a check-box cell) on
// the headless display: the time to fill it, then every wheel step from the top to the bottom,
// each repainted at once (on a virtual clock, each step more than the 100 ms throttle after the last). Prints the fill time, the time per step including the repaint, the
// height of the row container's paint picture beside the list's pixel height, the resident
// memory before and after the scroll, and whether the bottom rows were painted.
// Goals: filling < 500 ms; a step < 4 ms including the repaint; the bottom rows painted; the
// paint picture no taller than the viewport (memory not growing with the list's height).
// Run by hand on an optimised build: bench/workspace_list_bench [rows] [no-links] [no-edits]
// (the last two leave those cells out, to tell their share of the figures).
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/testing/demo_page.h"

namespace {

using bench::Clock;
using bench::Ms;
constexpr uint64_t kListStepGapMs = promodesk::kListThumbThrottleMs + 1;

// This thread's processor time in milliseconds: on a busy machine the wall figures include
// waiting for a processor, this does not.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void Settle() {
    for (int i = 0; i < 10000 && platform::ui::PumpPending() > 0; ++i) {
    }
}

long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    std::printf("load: %s", [] {
        static char line[64] = "?\n";
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (!std::fgets(line, sizeof(line), f)) std::snprintf(line, sizeof(line), "?\n");
            std::fclose(f);
        }
        return line;
    }());
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    bool links = true, edits = true;
    for (int i = 2; i < argc; ++i) {
        if (std::string(argv[i]) == "no-links") links = false;
        if (std::string(argv[i]) == "no-edits") edits = false;
    }
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    int status = 0;
    {
        // The platform clock is virtual: each wheel step comes more than 100 ms after the last
        // move, so that every step moves the rows and repaints them (within 100 ms the list
        // leaves the rows where they are and only the bar moves).
        platform::testing::ScopedVirtualClock clock;
        promodesk::testing::ScopedListSkins skins;
        promodesk::testing::TDemoPage page;
        if (!page.Make()) {
            std::fprintf(stderr, "demo page not made\n");
            return 1;
        }
        page.ShowWindow(SW_SHOW);
        Settle();
        // Pictures, fonts and caches, outside the figures.
        page.Fill(20);
        Settle();
        page.list.DeleteAllItems();
        Settle();

        auto start = Clock::now();
        double cpuStart = CpuMs();
        page.Fill(rows, links, edits);
        const double fillOnly = Ms(start);
        Settle();
        const double fillMs = Ms(start);
        const double fillCpu = CpuMs() - cpuStart;
        page.UpdateWindow();
        Settle();

        promodesk::TDlgClipChildPnl& viewport = *page.list.Viewport();
        promodesk::TDlgListItem& items = viewport.Items();
        platform::ui::headless::MoveMouse(viewport.GetSafeHwnd(), 40, 40);
        Settle();
        const long rssBefore = ResidentKb();
        const int paintsBefore = items.PaintCount();
        int steps = 0, over = 0, worstStep = 0, overCpu = 0;
        double worst = 0, worstCpu = 0;
        const int limit = viewport.VScroll().GetScrollLimit();
        start = Clock::now();
        cpuStart = CpuMs();
        while (viewport.Applied() < limit && steps < 100000) {
            clock.Advance(kListStepGapMs);
            const auto stepStart = Clock::now();
            const double stepCpu = CpuMs();
            viewport.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
            page.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            platform::ui::PumpPending();  // what the step set off (timers due, posted messages)
            const double took = Ms(stepStart);
            if (took > worst) {
                worst = took;
                worstStep = steps;
            }
            over += took >= 4;
            const double tookCpu = CpuMs() - stepCpu;
            worstCpu = std::max(worstCpu, tookCpu);
            overCpu += tookCpu >= 4;
            ++steps;
        }
        const double scrollMs = Ms(start);
        const double scrollCpu = CpuMs() - cpuStart;
        Settle();
        const long rssAfter = ResidentKb();

        promodesk::TListRow* last = page.list.GetItem(rows - 1);
        CPoint box = last->Cell(promodesk::testing::DC_CHECK)->CheckBox()->GetRect().CenterPoint();
        items.MapWindowPoints(&page, &box, 1);
        const uint32_t pixel = platform::ui::headless::PixelAt(page.GetSafeHwnd(), box.x, box.y);
        const bool bottomPainted = pixel == promodesk::testing::kCheckOn || pixel == promodesk::testing::kCheckOff;
        CRect view;
        viewport.GetClientRect(&view);
        const double stepMs = steps ? scrollMs / steps : 0;

        std::printf("workspace list: %s, %s\n", links ? "two links a row" : "no links", edits ? "an edit box a row" : "no edit boxes");
        std::printf("workspace list, %d rows: filled in %.1f ms (%.1f ms adding, the rest laying out; goal < 500 ms: %s); "
                    "processor time %.1f ms\n",
                    rows, fillMs, fillOnly, fillMs < 500 ? "met" : "MISSED", fillCpu);
        std::printf("workspace list: %d wheel steps to the bottom, %.3f ms per step including the repaint, worst %.3f ms "
                    "(step %d), %d steps of 4 ms or more (goal < 4 ms each: %s)\n",
                    steps, stepMs, worst, worstStep, over, over == 0 ? "met" : "MISSED");
        std::printf("workspace list: processor time per step %.3f ms, worst %.3f ms, %d steps of 4 ms or more\n",
                    steps ? scrollCpu / steps : 0, worstCpu, overCpu);
        std::printf("workspace list: the rows were painted %d times in %d steps\n", items.PaintCount() - paintsBefore, steps);
        std::printf("workspace list: bottom row painted: %s (goal: yes)\n", bottomPainted ? "yes" : "NO");
        std::printf("workspace list: paint picture %d px high for a list %d px high, viewport %d px (goal: no taller than "
                    "the viewport: %s); resident memory %ld KB before the scroll, %ld KB after (%+ld KB)\n",
                    items.LastPaintHeight(), rows * promodesk::kListRowHeight, view.Height(),
                    items.LastPaintHeight() <= view.Height() ? "met" : "MISSED", rssBefore, rssAfter,
                    rssAfter - rssBefore);
        start = Clock::now();
        page.list.DeleteAllItems();
        std::printf("workspace list: DeleteAllItems of %d rows took %.1f ms (no goal given; reported)\n", rows, Ms(start));
        if (!bottomPainted) status = 1;
        page.DestroyWindow();
        Settle();
    }
    Uninitialize();
    return status;
}
