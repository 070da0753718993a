// A panel of 1,000 to 10,000 items (icon, hover and pressed backgrounds, caption) in an
// 800x600 skinned dialog: the time to add the items, then 300 steps of its up button from the
// bottom end, each step repainted at once, with and without the dialog's frame. Prints
// milliseconds per added item and per scroll step including the repaint, and the panel's own
// share of a step. Goals: adding <= 0.05 ms per item; a step <= 1 ms and the same at every item
// count (within 1.2x between 1,000 and 10,000 items).
// Run by hand on an optimised build: bench/veneer_panel_bench [items]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/skinned_dialog.h"
#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/tdialog.h"
#include "veneer/testing/test_pictures.h"
#include "veneer/tpanel.h"

namespace {

constexpr UINT kTemplate = 30991;
constexpr int kSteps = 300;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

struct Figures {
    double addMs;      // per item
    double stepMs[2];  // per step, by frame
};

Figures Run(veneer::TDialog& dlg, int items, const std::string& icon, const std::string& hover,
            const std::string& pressed, bool print = true) {
    Figures f{};
    auto panel = std::make_unique<veneer::TPanel>();
    panel->SetStyle(1);
    panel->Create(CRect(10, 10, 790, 550), &dlg, veneer::TPANEL_VERTICAL);
    veneer::tagTCtrl_Attr attr;
    attr.cx = 96;
    attr.cy = 96;
    attr.type = veneer::TCTRL_LATCH;
    attr.iconAlign = 2;
    std::strcpy(attr.hover, hover.c_str());
    std::strcpy(attr.pressed, pressed.c_str());
    panel->SetTCtrlAttr(&attr);

    std::vector<std::unique_ptr<veneer::TCtrl_Wrap>> wraps;
    auto start = Clock::now();
    for (int i = 0; i < items; ++i) {
        auto w = std::make_unique<veneer::TCtrl_Wrap>();
        w->id = i + 1;
        w->order = i;
        std::snprintf(w->text, sizeof(w->text), "项目 %d", i + 1);
        std::strcpy(w->icon, icon.c_str());
        panel->AddTCtrl(w.get());
        wraps.push_back(std::move(w));
    }
    f.addMs = Ms(start) / items;
    dlg.UpdateWindow();
    platform::ui::PumpPending();

    // The up button's steps from the bottom end, each repainted before the next; then again
    // without the dialog's frame (drawn through GDI+).
    veneer::TCtrl* up = panel->GetScrollButton(veneer::TPANEL_BTN_UP);
    for (int frame : {1, 0}) {
        tagTDLG_TYPE type{};
        type.frame = frame;
        dlg.SetType(&type);
        UINT none = 0;
        panel->Scroll(0, 1 << 30, none);
        dlg.UpdateWindow();
        int steps = 0;
        double worst = 0, moving = 0;
        start = Clock::now();
        while (up->IsVisible() && steps < kSteps) {
            const auto stepStart = Clock::now();
            panel->Scroll(0, -10, none);
            moving += Ms(stepStart);
            dlg.UpdateWindow();
            worst = std::max(worst, Ms(stepStart));
            ++steps;
        }
        const double scrollMs = Ms(start);
        platform::ui::PumpPending();
        f.stepMs[frame] = scrollMs / steps;
        if (print)
            std::printf("veneer panel, %5d items (frame %d): %d scroll steps, %.3f ms per step including repaint, "
                    "worst %.3f ms; moving and clipping the items %.3f ms per step\n",
                    items, frame, steps, scrollMs / steps, worst, moving / steps);
    }
    if (print)
        std::printf("veneer panel, %5d items: added in %.0f ms, %.4f ms per item (goal <= 0.05)\n", items,
                    f.addMs * items, f.addMs);
    panel.reset();
    wraps.clear();
    platform::ui::PumpPending();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {1000, 2500, 5000, 10000};
    if (argc > 1) counts = {std::max(1, std::atoi(argv[1]))};
    char pattern[] = "/tmp/panel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string icon = folder + "/icon.png", hover = folder + "/hover.png", pressed = folder + "/pressed.png";
    veneer::testing::WritePicture(icon, 48, 48, [](int x, int y) { return 0xFF000000u | (x * 5u << 16) | (y * 5u); });
    veneer::testing::WriteSolidPicture(hover, 96, 96, 0x803070C0);
    veneer::testing::WriteSolidPicture(pressed, 96, 96, 0xC0205090);

    auto dlg = bench::OpenSkinnedDialog(kTemplate);
    if (!dlg) return 1;

    Run(*dlg, 200, icon, hover, pressed, false);  // pictures, fonts and caches, outside the figures
    std::vector<Figures> figures;
    for (int items : counts) figures.push_back(Run(*dlg, items, icon, hover, pressed));
    double addWorst = 0;
    for (const Figures& f : figures) addWorst = std::max(addWorst, f.addMs);
    std::printf("veneer panel: adding at most %.4f ms per item (goal <= 0.05: %s)\n", addWorst,
                addWorst <= 0.05 ? "met" : "MISSED");
    for (int frame : {1, 0}) {
        double lo = 1e300, hi = 0;
        for (const Figures& f : figures) {
            lo = std::min(lo, f.stepMs[frame]);
            hi = std::max(hi, f.stepMs[frame]);
        }
        std::printf("veneer panel (frame %d): a step %.3f..%.3f ms from %d to %d items (%.2fx; goal <= 1 ms and "
                    "within 1.2x: %s)\n",
                    frame, lo, hi, counts.front(), counts.back(), hi / lo, hi <= 1 && hi <= 1.2 * lo ? "met" : "MISSED");
    }

    dlg->DestroyWindow();
    dlg.reset();
    platform::ui::PumpPending();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    VnrUninitialize();
    Uninitialize();
    return 0;
}
