// The marketing list control with 10,000 rows in the upload list's shape (text with icon,
// progress, two texts, edit, two links; the demo page adds a button and a check-box cell) on
// the headless display: the time to fill it, then every wheel step from the top to the bottom,
// each repainted at once (on a virtual clock, each step more than the 100 ms throttle after the last). Prints the fill time, the time per step including the repaint, the
// height of the row container's paint picture beside the list's pixel height, the resident
// memory before and after the scroll, and whether the bottom rows were painted. Then the list is
// paged back to the top and the same steps are taken again: a step's figure for its goal is the
// faster processor time of its two passes (a step slowed by the shared machine, not by its own
// work, is seldom slow twice). Then every row deleted, and the same again on a list a quarter
// as long (one pass).
// Goals: filling < 0.5 ms a row; a row not yet shown < 4 KB of resident memory (the list filled
// and its first screen drawn, against the empty list); a step < 4 ms including the repaint, in
// the first pass as the user meets it and on each step's faster pass; the bottom rows painted;
// the paint picture no taller than the viewport; resident memory at most 64 MB above the first
// screen after the scroll (rows scrolled past let their controls go); DeleteAllItems linear (per
// row within 1.5x of the shorter list's).
// Run by hand on an optimised build: bench/workspace_list_bench [rows] [no-links] [no-edits]
// (10,000 rows unless told)
// (the last two leave those cells out, to tell their share of the figures).
#include <malloc.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/memory.h"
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

size_t HeapBytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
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
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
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

        struct Figures {
            double fillMs = 0, fillOnly = 0, fillCpu = 0, scrollMs = 0, scrollCpu = 0, worst = 0, worstCpu = 0;
            double deleteMs = 0, deleteCpu = 0;
            int steps = 0, over = 0, overCpu = 0, worstStep = 0, paints = 0;
            // Over both passes, each step's faster processor time.
            int secondSteps = 0, fairOverCpu = 0;
            double fairWorstCpu = 0;
            long rssBefore = 0, rssAfter = 0, rssEmpty = 0;
            size_t heapEmpty = 0, heapFilled = 0;
            bool bottomPainted = false;
        };
        // Fills the list with `count` rows, wheels it from the top to the bottom, then deletes
        // every row.
        auto run = [&](int count, bool twoPasses) {
            Figures f;
            malloc_trim(0);  // what an earlier list freed goes back, so the figure is this list's
            f.rssEmpty = bench::ResidentKb();
            f.heapEmpty = HeapBytes();
            auto start = Clock::now();
            double cpuStart = CpuMs();
            page.Fill(count, links, edits);
            f.fillOnly = Ms(start);
            Settle();
            f.fillMs = Ms(start);
            f.fillCpu = CpuMs() - cpuStart;
            page.UpdateWindow();
            Settle();
            f.heapFilled = HeapBytes();

            promodesk::TDlgClipChildPnl& viewport = *page.list.Viewport();
            promodesk::TDlgListItem& items = viewport.Items();
            platform::ui::headless::MoveMouse(viewport.GetSafeHwnd(), 40, 40);
            Settle();
            f.rssBefore = bench::ResidentKb();
            const int paintsBefore = items.PaintCount();
            const int limit = viewport.VScroll().GetScrollLimit();
            // One pass of wheel steps from the top to the bottom; each step's processor time.
            auto pass = [&](bool figures) {
                std::vector<double> stepsCpu;
                while (viewport.Applied() < limit && stepsCpu.size() < 1000000) {
                    clock.Advance(kListStepGapMs);
                    const auto stepStart = Clock::now();
                    const double stepCpu = CpuMs();
                    viewport.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
                    page.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
                    platform::ui::PumpPending();  // what the step set off (timers due, posted messages)
                    const double took = Ms(stepStart);
                    const double tookCpu = CpuMs() - stepCpu;
                    stepsCpu.push_back(tookCpu);
                    if (!figures) continue;
                    if (took > f.worst) {
                        f.worst = took;
                        f.worstStep = f.steps;
                    }
                    f.over += took >= 4;
                    f.worstCpu = std::max(f.worstCpu, tookCpu);
                    f.overCpu += tookCpu >= 4;
                    ++f.steps;
                }
                return stepsCpu;
            };
            start = Clock::now();
            cpuStart = CpuMs();
            const std::vector<double> firstPass = pass(true);
            f.scrollMs = Ms(start);
            f.scrollCpu = CpuMs() - cpuStart;
            Settle();
            f.rssAfter = bench::ResidentKb();
            f.paints = items.PaintCount() - paintsBefore;
            if (twoPasses) {
                // Paged back to the top, and the same steps again. A step whose own work is
                // slow is slow in both passes; on a shared machine a step that waited for a core,
                // or ran on one another process had just cooled, is seldom slow twice, so the
                // goal is judged on each step's faster pass.
                for (int up = 0; viewport.Applied() > 0 && up < 1000000; ++up) {
                    clock.Advance(kListStepGapMs);
                    viewport.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEUP, 0),
                                         reinterpret_cast<LPARAM>(viewport.VScroll().GetSafeHwnd()));
                    page.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
                    platform::ui::PumpPending();
                }
                Settle();
                const std::vector<double> secondPass = pass(false);
                f.secondSteps = static_cast<int>(secondPass.size());
                for (size_t i = 0; i < firstPass.size() && i < secondPass.size(); ++i) {
                    const double faster = std::min(firstPass[i], secondPass[i]);
                    f.fairWorstCpu = std::max(f.fairWorstCpu, faster);
                    f.fairOverCpu += faster >= 4;
                }
                Settle();
            }

            promodesk::TListRow* last = page.list.GetItem(count - 1);
            CPoint box = last->Cell(promodesk::testing::DC_CHECK)->CheckBox()->GetRect().CenterPoint();
            items.MapWindowPoints(&page, &box, 1);
            const uint32_t pixel = platform::ui::headless::PixelAt(page.GetSafeHwnd(), box.x, box.y);
            f.bottomPainted = pixel == promodesk::testing::kCheckOn || pixel == promodesk::testing::kCheckOff;
            CRect view;
            viewport.GetClientRect(&view);
            std::printf("workspace list, %d rows: paint picture %d px high for a list %d px high, viewport %d px (goal: "
                        "no taller than the viewport: %s)\n",
                        count, items.LastPaintHeight(), count * promodesk::kListRowHeight, view.Height(),
                        items.LastPaintHeight() <= view.Height() ? "met" : "MISSED");
            start = Clock::now();
            cpuStart = CpuMs();
            page.list.DeleteAllItems();
            f.deleteMs = Ms(start);
            f.deleteCpu = CpuMs() - cpuStart;
            Settle();
            return f;
        };

        const Figures f = run(rows, true);
        const double stepMs = f.steps ? f.scrollMs / f.steps : 0;
        std::printf("workspace list: %s, %s\n", links ? "two links a row" : "no links", edits ? "an edit box a row" : "no edit boxes");
        std::printf("workspace list, %d rows: filled in %.1f ms (%.1f ms adding, the rest laying out; goal < %.0f ms: %s); "
                    "processor time %.1f ms\n",
                    rows, f.fillMs, f.fillOnly, 0.5 * rows, f.fillMs < 0.5 * rows ? "met" : "MISSED", f.fillCpu);
        auto rowMemory = [](const Figures& g, int count) {
            const double residentPerRow = (g.rssBefore - g.rssEmpty) * 1024.0 / count;
            const double heapPerRow = (static_cast<double>(g.heapFilled) - static_cast<double>(g.heapEmpty)) / count;
            std::printf("workspace list, %d rows, the first screen drawn: resident memory %+.1f MB, %.0f bytes a row "
                        "(heap %.0f bytes a row; goal < 4096 bytes a row not yet shown: %s)\n",
                        count, (g.rssBefore - g.rssEmpty) / 1024.0, residentPerRow, heapPerRow,
                        residentPerRow < 4096 ? "met" : "MISSED");
        };
        rowMemory(f, rows);
        std::printf("workspace list: %d wheel steps to the bottom, %.3f ms per step including the repaint, worst %.3f ms "
                    "(step %d), %d steps of 4 ms or more of wall time (the goal is judged below)\n",
                    f.steps, stepMs, f.worst, f.worstStep, f.over);
        std::printf("workspace list: first pass, processor time per step %.3f ms, worst %.3f ms, %d steps of 4 ms or more "
                    "(goal < 4 ms each, as the user meets them: %s)\n",
                    f.steps ? f.scrollCpu / f.steps : 0, f.worstCpu, f.overCpu, f.overCpu == 0 ? "met" : "MISSED");
        std::printf("workspace list: the same %d steps again from the top: each step's faster processor time of the "
                    "two passes at worst %.3f ms, %d steps of 4 ms or more (goal < 4 ms each: %s)\n",
                    f.secondSteps, f.fairWorstCpu, f.fairOverCpu,
                    f.secondSteps == f.steps && f.fairOverCpu == 0 ? "met" : "MISSED");
        std::printf("workspace list: the rows were painted %d times in %d steps\n", f.paints, f.steps);
        std::printf("workspace list: bottom row painted: %s (goal: yes)\n", f.bottomPainted ? "yes" : "NO");
        const long grownKb = f.rssAfter - f.rssBefore;
        std::printf("workspace list: resident memory %ld KB with the first screen shown, %ld KB after scrolling %d rows "
                    "(%+ld KB; goal at most 64 MB above the first screen, bounded by the rows near the view: %s)\n",
                    f.rssBefore, f.rssAfter, rows, grownKb, grownKb <= 64 * 1024 ? "met" : "MISSED");
        // The same on a list a quarter as long: deleting every row costs the same per row.
        const int fewer = std::max(1, rows / 4);
        const Figures g = run(fewer, false);
        rowMemory(g, fewer);
        const double perRow = f.deleteMs / rows, perRowFewer = g.deleteMs / fewer;
        std::printf("workspace list: DeleteAllItems of %d rows %.1f ms (processor time %.1f ms), of %d rows %.1f ms "
                    "(processor time %.1f ms); %.4f against %.4f ms per row (goal linear, within 1.5x: %s)\n",
                    rows, f.deleteMs, f.deleteCpu, fewer, g.deleteMs, g.deleteCpu, perRow, perRowFewer,
                    perRow <= 1.5 * std::max(perRowFewer, 0.001) ? "met" : "MISSED");
        if (!f.bottomPainted || !g.bottomPainted) status = 1;
        page.DestroyWindow();
        Settle();
    }
    Uninitialize();
    return status;
}
