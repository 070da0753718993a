// A panel of 5,000 items (icon, hover and pressed backgrounds, caption) in an 800x600 skinned
// dialog, scrolled from top to bottom in the steps of its up button, each step repainted at
// once, with and without the dialog's frame. Prints milliseconds per scroll step including the
// repaint (goal under 2), the panel's own share of a step, and the time taken to add the items.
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
constexpr int kItems = 5000;

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point since) { return std::chrono::duration<double, std::milli>(Clock::now() - since).count(); }

}  // namespace

int main() {
    char pattern[] = "/tmp/panel-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string folder = pattern;
    const std::string icon = folder + "/icon.png", hover = folder + "/hover.png", pressed = folder + "/pressed.png";
    veneer::testing::WritePicture(icon, 48, 48, [](int x, int y) { return 0xFF000000u | (x * 5u << 16) | (y * 5u); });
    veneer::testing::WriteSolidPicture(hover, 96, 96, 0x803070C0);
    veneer::testing::WriteSolidPicture(pressed, 96, 96, 0xC0205090);

    auto dlg = bench::OpenSkinnedDialog(kTemplate);
    if (!dlg) return 1;

    auto panel = std::make_unique<veneer::TPanel>();
    panel->SetStyle(1);
    panel->Create(CRect(10, 10, 790, 550), dlg.get(), veneer::TPANEL_VERTICAL);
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
    for (int i = 0; i < kItems; ++i) {
        auto w = std::make_unique<veneer::TCtrl_Wrap>();
        w->id = i + 1;
        w->order = i;
        std::snprintf(w->text, sizeof(w->text), "项目 %d", i + 1);
        std::strcpy(w->icon, icon.c_str());
        panel->AddTCtrl(w.get());
        wraps.push_back(std::move(w));
    }
    const double addMs = Ms(start);
    dlg->UpdateWindow();
    platform::ui::PumpPending();

    // The up button's steps, each repainted before the next, until the last row is in; then
    // back to the top and again without the dialog's frame (drawn through GDI+).
    veneer::TCtrl* up = panel->GetScrollButton(veneer::TPANEL_BTN_UP);
    std::printf("veneer panel: %d items added in %.0f ms (%.3f ms per item, each re-laying out the grid)\n", kItems,
                addMs, addMs / kItems);
    for (int frame : {1, 0}) {
        tagTDLG_TYPE type{};
        type.frame = frame;
        dlg->SetType(&type);
        UINT none = 0;
        panel->Scroll(0, 1 << 30, none);
        dlg->UpdateWindow();
        int steps = 0;
        double worst = 0, moving = 0;
        start = Clock::now();
        while (up->IsVisible() && steps < 100000) {
            const auto stepStart = Clock::now();
            panel->Scroll(0, -10, none);
            moving += Ms(stepStart);
            dlg->UpdateWindow();
            worst = std::max(worst, Ms(stepStart));
            ++steps;
        }
        const double scrollMs = Ms(start);
        platform::ui::PumpPending();
        std::printf("veneer panel (frame %d): %d scroll steps top to bottom, %.3f ms per step including repaint "
                    "(goal < 2), worst %.3f ms; moving and clipping the items %.3f ms per step\n",
                    frame, steps, scrollMs / steps, worst, moving / steps);
    }
    std::printf("last item at top %d (panel bottom 550)\n", panel->GetTCtrl(kItems)->GetRect().top);

    panel.reset();
    wraps.clear();
    dlg->DestroyWindow();
    dlg.reset();
    platform::ui::PumpPending();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    VnrUninitialize();
    Uninitialize();
    return 0;
}
