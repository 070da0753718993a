// Panels of 1,000, 2,500, 5,000 and 10,000 items (icon, hover and pressed backgrounds, caption),
// each in an 800x600 skinned dialog of its own: the time to add the items, then 300 steps of
// each panel's up button from the bottom end, each step repainted at once, first with the
// dialogs' frame, then without. The panels take turns of ten steps (about one row of items, so
// a turn includes drawing a row that comes into view), so that a busy moment of the shared
// machine falls on every size alike; a size's figure is the median of its turns' mean step
// times. The mean over all steps, the worst step and the thread's processor time are printed
// beside it. Then each panel is closed (its items, the panel and the dialog's window let go, as a
// page does when it closes) and timed. Goals: adding <= 0.05 ms per item; a step <= 1 ms and the
// same at every item count (within 1.2x between 1,000 and 10,000 items); closing 20,000 items
// < 200 ms and linear (the time per item at most 1.5x the smallest panel's).
// Run by hand on an optimised build: bench/veneer_panel_bench [items...]
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"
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
constexpr int kTurn = 10;

using bench::Clock;
using bench::Median;
using bench::Ms;

// The processor time of this thread: what a step costs, without the waits for a core that a
// busy shared machine adds to its wall time.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Pictures {
    std::string icon, hover, pressed;
};

// One size: its dialog, its panel and the records of its items.
struct Scene {
    int items = 0;
    std::unique_ptr<veneer::TDialog> dlg;
    std::unique_ptr<veneer::TPanel> panel;
    std::vector<std::unique_ptr<veneer::TCtrl_Wrap>> wraps;
    double addMs = 0;  // per item
    double addCpuMs = 0;
    // Per step of the current pass, and per turn (mean step).
    std::vector<double> wall, cpu, moving, turns, cpuTurns;
};

bool Fill(Scene& s, const Pictures& pictures) {
    s.panel = std::make_unique<veneer::TPanel>();
    s.panel->SetStyle(1);
    if (!s.panel->Create(CRect(10, 10, 790, 550), s.dlg.get(), veneer::TPANEL_VERTICAL)) return false;
    veneer::tagTCtrl_Attr attr;
    attr.cx = 96;
    attr.cy = 96;
    attr.type = veneer::TCTRL_LATCH;
    attr.iconAlign = 2;
    std::strcpy(attr.hover, pictures.hover.c_str());
    std::strcpy(attr.pressed, pictures.pressed.c_str());
    s.panel->SetTCtrlAttr(&attr);
    // The caller's records (3 KB each) are made before the clock starts: the figure is the panel's.
    for (int i = 0; i < s.items; ++i) {
        auto w = std::make_unique<veneer::TCtrl_Wrap>();
        w->id = i + 1;
        w->order = i;
        std::snprintf(w->text, sizeof(w->text), "项目 %d", i + 1);
        std::strcpy(w->icon, pictures.icon.c_str());
        s.wraps.push_back(std::move(w));
    }
    const double cpuStart = CpuMs();
    const auto start = Clock::now();
    for (auto& w : s.wraps) s.panel->AddTCtrl(w.get());
    s.addMs = Ms(start) / s.items;
    s.addCpuMs = (CpuMs() - cpuStart) / s.items;
    s.dlg->UpdateWindow();
    platform::ui::PumpPending();
    return true;
}

// From the bottom end, every panel takes kSteps steps of its up button in turn, each repainted
// before the next.
void Pass(std::vector<Scene>& scenes, int frame) {
    UINT none = 0;
    for (Scene& s : scenes) {
        tagTDLG_TYPE type{};
        type.frame = frame;
        s.dlg->SetType(&type);
        s.panel->Scroll(0, 1 << 30, none);
        s.dlg->UpdateWindow();
        s.wall.clear();
        s.cpu.clear();
        s.moving.clear();
        s.turns.clear();
        s.cpuTurns.clear();
    }
    platform::ui::PumpPending();
    for (int turn = 0; turn < kSteps / kTurn; ++turn) {
        for (Scene& s : scenes) {
            veneer::TCtrl* up = s.panel->GetScrollButton(veneer::TPANEL_BTN_UP);
            double wall = 0, cpu = 0;
            int steps = 0;
            for (; steps < kTurn && up->IsVisible(); ++steps) {
                const double cpuStart = CpuMs();
                const auto start = Clock::now();
                s.panel->Scroll(0, -10, none);
                s.moving.push_back(Ms(start));
                s.dlg->UpdateWindow();
                s.wall.push_back(Ms(start));
                s.cpu.push_back(CpuMs() - cpuStart);
                wall += s.wall.back();
                cpu += s.cpu.back();
            }
            if (steps) {
                s.turns.push_back(wall / steps);
                s.cpuTurns.push_back(cpu / steps);
            }
        }
    }
    platform::ui::PumpPending();
}

double Mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / v.size();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {1000, 2500, 5000, 10000, 20000};
    if (argc > 1) {
        counts.clear();
        for (int i = 1; i < argc; ++i) counts.push_back(std::max(1, std::atoi(argv[i])));
    }
    char pattern[] = "/tmp/panel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const Pictures pictures{folder + "/icon.png", folder + "/hover.png", folder + "/pressed.png"};
    veneer::testing::WritePicture(pictures.icon, 48, 48,
                                  [](int x, int y) { return 0xFF000000u | (x * 5u << 16) | (y * 5u); });
    veneer::testing::WriteSolidPicture(pictures.hover, 96, 96, 0x803070C0);
    veneer::testing::WriteSolidPicture(pictures.pressed, 96, 96, 0xC0205090);

    // Pictures, fonts and caches warmed up outside the figures.
    std::vector<Scene> warm(1);
    warm[0].items = 200;
    warm[0].dlg = bench::OpenSkinnedDialog(kTemplate);
    if (!warm[0].dlg || !Fill(warm[0], pictures)) return 1;
    Pass(warm, 1);

    std::vector<Scene> scenes(counts.size());
    for (size_t i = 0; i < counts.size(); ++i) {
        scenes[i].items = counts[i];
        scenes[i].dlg = bench::OpenSkinnedDialog(kTemplate + 1 + static_cast<UINT>(i));
        if (!scenes[i].dlg || !Fill(scenes[i], pictures)) return 1;
        std::printf("veneer panel, %5d items: added in %.0f ms, %.4f ms per item (goal <= 0.05; processor time %.4f ms "
                    "per item)\n",
                    scenes[i].items, scenes[i].addMs * scenes[i].items, scenes[i].addMs, scenes[i].addCpuMs);
    }

    // The framed pass comes first: its steps also draw the captions of items seen for the first time.
    double stepMs[2][16] = {};
    for (int frame : {1, 0}) {
        Pass(scenes, frame);
        for (size_t i = 0; i < scenes.size() && i < 16; ++i) {
            const Scene& s = scenes[i];
            stepMs[frame][i] = Median(s.turns);
            std::printf("veneer panel, %5d items (frame %d): %zu scroll steps, %.3f ms per step including repaint "
                        "(median of %zu turns; processor time %.3f ms), mean %.3f, worst %.3f ms; moving and "
                        "clipping the items %.3f ms per step\n",
                        s.items, frame, s.wall.size(), stepMs[frame][i], s.turns.size(), Median(s.cpuTurns),
                        Mean(s.wall), *std::max_element(s.wall.begin(), s.wall.end()), Mean(s.moving));
        }
    }

    double addWorst = 0, addCpuWorst = 0;
    for (const Scene& s : scenes) {
        addWorst = std::max(addWorst, s.addMs);
        addCpuWorst = std::max(addCpuWorst, s.addCpuMs);
    }
    std::printf("veneer panel: adding at most %.4f ms per item (goal <= 0.05: %s; processor time at most %.4f ms)\n",
                addWorst, addWorst <= 0.05 ? "met" : "MISSED", addCpuWorst);
    for (int frame : {1, 0}) {
        double lo = 1e300, hi = 0;
        for (size_t i = 0; i < scenes.size() && i < 16; ++i) {
            lo = std::min(lo, stepMs[frame][i]);
            hi = std::max(hi, stepMs[frame][i]);
        }
        std::printf("veneer panel (frame %d): a step %.3f..%.3f ms from %d to %d items (%.2fx; goal <= 1 ms and "
                    "within 1.2x: %s)\n",
                    frame, lo, hi, counts.front(), counts.back(), hi / lo, hi <= 1 && hi <= 1.2 * lo ? "met" : "MISSED");
    }

    // Closing: the items, the panel and the dialog's window, as a page that closes lets them go.
    struct Closed {
        int items;
        double wall, cpu;
    };
    std::vector<Closed> closed;
    auto close = [&](Scene& s) {
        const double cpuStart = CpuMs();
        const auto start = Clock::now();
        s.panel.reset();
        s.wraps.clear();
        s.dlg->DestroyWindow();
        s.dlg.reset();
        platform::ui::PumpPending();
        const Closed c{s.items, Ms(start), CpuMs() - cpuStart};
        // Each dialog initialised the runtimes once.
        VnrUninitialize();
        Uninitialize();
        return c;
    };
    for (Scene& s : warm) close(s);
    for (Scene& s : scenes) closed.push_back(close(s));
    // Linear: the time per item does not grow with the items (a small panel's fixed costs, the
    // dialog's window and pictures, weigh more per item, so only growth counts).
    double biggest = 0, smallestPerItem = 0;
    int biggestItems = 0, smallestItems = 1 << 30;
    for (const Closed& c : closed) {
        std::printf("veneer panel, %5d items: closed in %.1f ms (processor time %.1f ms), %.4f ms per item\n", c.items,
                    c.wall, c.cpu, c.wall / c.items);
        if (c.items >= biggestItems) {
            biggestItems = c.items;
            biggest = c.wall;
        }
        if (c.items < smallestItems) {
            smallestItems = c.items;
            smallestPerItem = c.wall / c.items;
        }
    }
    const double biggestGoal = 200.0 * biggestItems / 20000;
    const double biggestPerItem = biggestItems ? biggest / biggestItems : 0;
    std::printf("veneer panel: closing %d items %.1f ms (goal < %.0f ms: %s); %.4f ms per item against %.4f at %d "
                "items (goal linear, at most 1.5x: %s)\n",
                biggestItems, biggest, biggestGoal, biggest < biggestGoal ? "met" : "MISSED", biggestPerItem,
                smallestPerItem, smallestItems, biggestPerItem <= 1.5 * smallestPerItem ? "met" : "MISSED");
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
