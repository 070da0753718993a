// Resizing a 1280 x 1024 chat window whose message view holds 500 lines, as a drag of the
// window's bottom edge does and as a drag of its corner does (width and height at once, which
// lays the view's lines out again): each step sets the new size, lays the window out and
// repaints it.
// Goal: at most 4 ms a step (processor time of the UI thread, which a busy machine does not
// inflate; the wall time is printed beside it), so that a drag keeps up with the display with
// room to spare.
// Run by hand on an optimised build: bench/palaver_chat_window_bench [steps]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "corekit/runtime.h"
#include "palaver/chat_window.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/draw.h"
#include "veneer/skin.h"

namespace {

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

constexpr double kGoalMs = 4.0;

}  // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int steps = argc > 1 ? std::atoi(argv[1]) : 200;
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    VnrInitialize(0);
    int lines = 0;
    {
        // The product's skin and transfer list beside a folder of the bench's own: only what the
        // build ships is read (the skin, its wallpaper and the transfer list module), never what a
        // run of the client left in the program folder (users' faces and settings under
        // skins/user, syscfg.xml, the users' databases), so every run measures the same window.
        platform::testing::ScopedProgramFolder folder;
        const std::filesystem::path product = PALAVER_BENCH_PROGRAM_DIR, here = folder.Path();
        // Without the skin the window has no pictures or shadow: a figure that measures nothing a
        // user sees.
        if (!std::filesystem::exists(product / "skins" / "blue" / "bg_shadow_frame.png")) {
            std::fprintf(stderr, "no skin pictures in %s/skins (build the skin_pictures target)\n",
                         product.string().c_str());
            return 1;
        }
        std::error_code ec;
        std::filesystem::create_directories(here / "skins", ec);
        for (const char* item : {"blue", "expression", "lang.xml", "skins.xml", "syswp.xml", "wallpaper"})
            std::filesystem::create_symlink(product / "skins" / item, here / "skins" / item, ec);
        std::filesystem::create_symlink(product / "ferryboard.so", here / "ferryboard.so", ec);
        veneer::ClearSkinCache();

        palaver::TDlgMbChat window;
        window.TSetInt("frdstatus", 1);
        window.TSetInt("friendid", 10002);
        window.TSet("theme", "blue");
        tagTDLG_TYPE type;
        if (GetDlgType("mbchat", &type, "blue")) window.SetType(&type);
        if (!window.Create(palaver::TDlgMbChat::kTemplateId, nullptr)) return 2;
        window.SetWindowPos(nullptr, 0, 0, 1280, 1024, SWP_NOZORDER);
        window.ShowWindow(SW_SHOWNORMAL);
        COleRichEditCtrl* view = window.ViewEdit();
        if (!view) return 2;
        std::string text;
        for (int i = 0; i < 500; ++i)
            text += "鲍勃 (2013-5-7 9:4:" + std::to_string(i % 60) + ")  message line " + std::to_string(i) + "\r\n";
        view->SetWindowText(text.c_str());
        lines = view->GetLineCount();
        platform::ui::PumpPending();

        std::printf("chat window 1280 x 1024, %d lines in the view, %d resize steps a drag\n", lines, steps);
        // Each step moves the edge (or the corner) by up to 40 pixels, up and down.
        struct Drag {
            const char* name;
            int dx, dy;
        };
        for (const Drag drag : {Drag{"bottom edge", 0, 1}, Drag{"corner", 1, 1}}) {
            const auto start = Clock::now();
            const double cpuStart = ThreadCpuMs();
            for (int i = 0; i < steps; ++i) {
                const int width = 1280 - drag.dx * (i % 40), height = 1024 - drag.dy * (i % 40);
                window.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                window.UpdateWindow();
                platform::ui::PumpPending();
            }
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double cpu = ThreadCpuMs() - cpuStart;
            std::printf("%s drag, layout and repaint: %.2f ms a step of processor time (wall %.2f ms; goal <= %.0f ms "
                        "a step: %s)\n",
                        drag.name, cpu / steps, ms / steps, kGoalMs, cpu / steps <= kGoalMs ? "met" : "MISSED");
            window.SetWindowPos(nullptr, 0, 0, 1280, 1024, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            window.UpdateWindow();
            platform::ui::PumpPending();
        }
        window.DestroyWindow();
        platform::ui::PumpPending();
    }
    FrmUnloadModules();
    VnrUninitialize();
    Uninitialize();
    return lines >= 500 ? 0 : 1;
}
