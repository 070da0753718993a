// The marketing list control with 1,000 rows in the upload list's shape (text with icon,
// progress, two texts, edit, two links; the demo page adds a button and a check-box cell) on
// the headless display: the time to fill it, then every wheel step from the top to the bottom,
// each repainted at once. Prints the fill time, the time per step including the repaint, the
// height of the row container's paint picture beside the list's pixel height, the resident
// memory before and after the scroll, and whether the bottom rows were painted.
// Goals: filling < 500 ms; a step < 4 ms including the repaint; the bottom rows painted; the
// paint picture no taller than the viewport (memory not growing with the list's height).
// Run by hand on an optimised build: bench/workspace_list_bench [rows]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "corekit/runtime.h"
#include "platform/ui/headless.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/testing/demo_page.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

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
    const int rows = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1000;
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    int status = 0;
    {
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
        page.Fill(rows);
        const double fillOnly = Ms(start);
        Settle();
        const double fillMs = Ms(start);
        page.UpdateWindow();
        Settle();

        promodesk::TDlgClipChildPnl& viewport = *page.list.Viewport();
        promodesk::TDlgListItem& items = viewport.Items();
        platform::ui::headless::MoveMouse(viewport.GetSafeHwnd(), 40, 40);
        Settle();
        const long rssBefore = ResidentKb();
        int steps = 0, over = 0, worstStep = 0;
        double worst = 0;
        const int limit = viewport.VScroll().GetScrollLimit();
        start = Clock::now();
        while (viewport.Applied() < limit && steps < 100000) {
            const auto stepStart = Clock::now();
            viewport.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
            page.RedrawWindow(nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
            const double took = Ms(stepStart);
            if (took > worst) {
                worst = took;
                worstStep = steps;
            }
            over += took >= 4;
            ++steps;
        }
        const double scrollMs = Ms(start);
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

        std::printf("workspace list, %d rows: filled in %.1f ms (%.1f ms adding, the rest laying out; goal < 500 ms: %s)\n",
                    rows, fillMs, fillOnly, fillMs < 500 ? "met" : "MISSED");
        std::printf("workspace list: %d wheel steps to the bottom, %.3f ms per step including the repaint, worst %.3f ms "
                    "(step %d), %d steps of 4 ms or more (goal < 4 ms each: %s)\n",
                    steps, stepMs, worst, worstStep, over, over == 0 ? "met" : "MISSED");
        std::printf("workspace list: bottom row painted: %s (goal: yes)\n", bottomPainted ? "yes" : "NO");
        std::printf("workspace list: paint picture %d px high for a list %d px high, viewport %d px (goal: no taller than "
                    "the viewport: %s); resident memory %ld KB before the scroll, %ld KB after (%+ld KB)\n",
                    items.LastPaintHeight(), rows * promodesk::kListRowHeight, view.Height(),
                    items.LastPaintHeight() <= view.Height() ? "met" : "MISSED", rssBefore, rssAfter,
                    rssAfter - rssBefore);
        if (!bottomPainted) status = 1;
        page.DestroyWindow();
        Settle();
    }
    Uninitialize();
    return status;
}
