// The first opening of the micro-blog module as page 2 of the main marketing window makes it:
// the panel's window, the introduction page with its two texts and a case grid of 60 tiles, the
// online-service pane (webpane through keelson) and the first paint. Headless display, no
// services (the engine stays absent). The program folder is mirrored with links, so the skin's
// case list can hold 60 tiles without touching the built tree. Each run is a new process, as a
// user's first opening is: nothing of the module's fonts, pictures or skin is loaded before it.
// Goal: under 150 ms (median of the runs).
// Run by hand on an optimised build: bench/microblog_open_bench [runs] [program folder]
// (bench/microblog_open_bench --once <mirrored folder> is one run, the line it prints parsed here)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/fresh_process.h"
#include "bench/timing.h"
#include "corekit/runtime.h"
#include "platform/afx/afxwin.h"
#include "platform/base/paths.h"
#include "platform/ui/dialog_templates.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace {

namespace fs = std::filesystem;
using bench::Median;
constexpr UINT kHostTemplate = 30971;
constexpr int kTiles = 60;

// `to` holds links to every entry of `from` except `keep`, which becomes a real folder.
void MirrorExcept(const fs::path& from, const fs::path& to, const std::string& keep) {
    fs::create_directories(to);
    for (const auto& entry : fs::directory_iterator(from))
        if (entry.path().filename() != keep) fs::create_symlink(entry.path(), to / entry.path().filename());
}

// The program folder with a case list of 60 tiles (the skin's six pictures in turn).
fs::path MirrorProgram(const fs::path& program) {
    const fs::path root = fs::temp_directory_path() / ("microblog_open_bench_" + std::to_string(::getpid()));
    fs::remove_all(root);
    MirrorExcept(program, root, "skins");
    MirrorExcept(program / "skins", root / "skins", "blue");
    MirrorExcept(program / "skins/blue", root / "skins/blue", "market");
    MirrorExcept(program / "skins/blue/market", root / "skins/blue/market", "MBExplain");
    const fs::path cases = root / "skins/blue/market/MBExplain";
    fs::create_directories(cases);
    fs::create_symlink(program / "skins/blue/market/MBExplain/icons", cases / "icons");
    std::ofstream xml(cases / "case.xml", std::ios::binary);
    xml << "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<list>\r\n";
    for (int id = 1; id <= kTiles; ++id)
        xml << "<item><id>" << id << "</id><logo>mb_case_" << (id - 1) % 6 + 1 << ".png</logo><url>http://127.0.0.1/lumora/mbcase/"
            << id << ".html</url></item>\r\n";
    xml << "</list>\r\n";
    return root;
}

constexpr char kRoundLine[] = "round: ";

// One run in this process on the mirrored folder; prints kRoundLine and its figures.
int OnceInThisProcess(const fs::path& mirror) {
    platform::ui::UseHeadlessDisplay();
    platform::SetProgramFolderOverride(mirror.string());
    ::Initialize(0);
    VnrInitialize(0);
    promodesk::RegisterTemplates(nullptr);
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 601;
    t.cy = 325;
    platform::ui::RegisterDialogTemplate(kHostTemplate, t);
    auto host = std::make_unique<CDialog>(kHostTemplate, nullptr);
    if (!host->Create(kHostTemplate, nullptr)) return 1;

    auto panel = std::make_unique<promodesk::TDlgMbPnl>();
    bench::Span span;
    tagTDLG_TYPE child{};
    child.child = 1;
    panel->SetType(&child);
    if (!panel->Create(promodesk::IDD_BRAND_PNL, host.get())) {
        std::fprintf(stderr, "the micro-blog panel could not be made from %s\n", mirror.c_str());
        return 1;
    }
    panel->MoveWindow(0, 0, 902, 488, TRUE);
    panel->ShowPanel();
    host->UpdateWindow();
    platform::ui::PumpPending();
    const double ms = span.WallMs(), cpu = span.CpuMs();
    const int tiles = panel->IntroPage().CaseGrid().panel.GetCount();
    const bool pane = panel->ServicePane().m_hWnd != nullptr;
    panel->DestroyWindow();
    panel.reset();
    platform::ui::PumpPending();
    std::printf("\n%s%f %f %d %d\n", kRoundLine, ms, cpu, tiles, pane ? 1 : 0);
    host->DestroyWindow();
    host.reset();
    platform::ui::PumpPending();
    VnrUninitialize();
    ::Uninitialize();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--once") return OnceInThisProcess(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path program = argc > 2 ? argv[2] : PROMODESK_BENCH_PROGRAM_DIR;
    const fs::path mirror = MirrorProgram(program);
    std::vector<double> first, cpu;
    int tiles = 0, pane = 0;
    for (int r = 0; r < runs; ++r) {
        bool ok = false;
        const std::string out = bench::RunSelf({"--once", mirror.string()}, &ok);
        const size_t at = out.rfind(kRoundLine);
        double ms = 0, c = 0;
        if (!ok || at == std::string::npos ||
            std::sscanf(out.c_str() + at + sizeof kRoundLine - 1, "%lf %lf %d %d", &ms, &c, &tiles, &pane) != 4) {
            std::fprintf(stderr, "run %d in a new process failed\n", r + 1);
            fs::remove_all(mirror);
            return 1;
        }
        first.push_back(ms);
        cpu.push_back(c);
    }
    const double m = Median(first);
    std::printf("micro-blog module, first opening in a new process (panel, introduction page with %d tiles, "
                "online-service pane%s, first paint): median %.1f ms, processor time %.1f ms, worst %.1f ms over %d "
                "processes (goal < 150 ms: %s)\n",
                tiles, pane ? "" : " MISSING", m, Median(cpu), *std::max_element(first.begin(), first.end()), runs,
                bench::Verdict(m < 150 && pane));
    fs::remove_all(mirror);
    return 0;
}
