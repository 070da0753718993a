// The application manager's merge: a service list of 500 applications merged into an empty
// apps.db, then merged again with 50 changed; the same with 2,000 (or the count given) on a
// manager of its own. Icons have no address here, so no download starts. Then the business-applications page on the headless display, over that manager with
// every application in one of the states 3 to 7 (each gets a tile): the time to build it and
// paint it once (a first page, which also loads fonts and pictures, is timed apart), and the
// height of the list's paint picture beside the list's own.
// Goals: first merge < 300 ms and proportional to the applications it adds (at most 0.15 ms
// each, which 2,000 applications must meet as 500 do), second < 100 ms, page built and painted
// < 200 ms. Processor time beside each merge's wall time.
// Built with everything, run by hand (a Release build for the figure):
// build/<dir>/bench/app_merge_bench [applications for the second manager, 2000 by default]
// (the manager's own console lines, one per application added, go to standard output first)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "corekit/runtime.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/app_mgr.h"
#include "promodesk/workspace/custom_srv.h"
#include "promodesk/workspace/testing/app_list_fixture.h"

namespace {

double Ms(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// This thread's processor time: a busy shared machine adds waits to the wall figures only.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

std::vector<tagAPP_INFO> ServiceList(int count) {
    std::vector<tagAPP_INFO> reply(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        tagAPP_INFO& a = reply[static_cast<size_t>(i)];
        a.id = i + 1;
        std::snprintf(a.app_name, sizeof(a.app_name), "营销应用 %d", i);
        std::snprintf(a.app_desc, sizeof(a.app_desc), "应用说明 %d: 一段较长的描述文字", i);
        a.app_type = 1 + i % 5;
        std::snprintf(a.modulename, sizeof(a.modulename), "app_mod_%d", i);
        std::snprintf(a.module_url, sizeof(a.module_url), "m%d.zip", i);
        std::snprintf(a.param, sizeof(a.param), "%d", i);
        std::snprintf(a.icon_md5, sizeof(a.icon_md5), "%032d", i);
        a.sortid = i;
    }
    return reply;
}

struct MergeFigures {
    int count = 0;
    double first = 0, firstCpu = 0, second = 0, secondCpu = 0;
};

// The first merge into an empty list, then the same list with 50 names changed.
MergeFigures TimeMerges(promodesk::TAppMgr& mgr, std::vector<tagAPP_INFO>& reply) {
    MergeFigures f;
    f.count = static_cast<int>(reply.size());
    double cpuStart = CpuMs();
    auto start = std::chrono::steady_clock::now();
    mgr.Merge(reply);
    f.first = Ms(start);
    f.firstCpu = CpuMs() - cpuStart;
    const size_t step = reply.size() / 50 > 0 ? reply.size() / 50 : 1;
    for (size_t i = 0; i < reply.size(); i += step)
        std::snprintf(reply[i].app_name, sizeof(tagAPP_INFO::app_name), "改名 %zu", i);
    cpuStart = CpuMs();
    start = std::chrono::steady_clock::now();
    mgr.Merge(reply);
    f.second = Ms(start);
    f.secondCpu = CpuMs() - cpuStart;
    return f;
}

void Settle() {
    for (int i = 0; i < 100000 && platform::ui::PumpPending() > 0; ++i) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int count = 500;
    const int larger = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    char pattern[] = "/tmp/app-merge-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    std::vector<tagAPP_INFO> reply = ServiceList(count);
    platform::ui::UseHeadlessDisplay();
    Initialize(0);
    double pageMs = 0, firstPageMs = 0;
    int listHeight = 0, paintHeight = 0, tiles = 0;
    std::vector<MergeFigures> merges;
    {
        promodesk::testing::ScopedListSkins skins;
        promodesk::testing::WriteAppPictures(skins, 0);
        const std::string folder = pattern;
        promodesk::SetAppMgrFactory([folder] { return std::make_unique<promodesk::TAppMgr>(folder); });
        APM_Create();
        auto& mgr = *static_cast<promodesk::TAppMgr*>(promodesk::CurrentAppMgr());
        mgr.Load();
        merges.push_back(TimeMerges(mgr, reply));
        {
            // The larger list on a manager and apps.db of its own.
            const std::string other = folder + "/larger";
            std::filesystem::create_directories(other);
            promodesk::TAppMgr big(other);
            big.Load();
            std::vector<tagAPP_INFO> bigReply = ServiceList(larger);
            merges.push_back(TimeMerges(big, bigReply));
        }
        // Tiles exist for applications in states 3 to 7 only.
        for (int i = 0; i < count; ++i) mgr.SetStatus(i + 1, 3 + i % 5);

        promodesk::testing::AppHost host;
        host.Make(0, 0, 902, 488);
        // The first page also loads the fonts and decodes the pictures for the process: timed
        // apart, then a second page is the figure the goal is for.
        auto buildPage = [&](bool keepFigures) {
            promodesk::TDlgCustomSrv page;
            tagTDLG_TYPE child{};
            child.child = 1;
            page.SetType(&child);
            const auto begin = std::chrono::steady_clock::now();
            page.Create(IDD_USUAL_ABOUT, &host);
            page.MoveWindow(0, 0, 902, 488, TRUE);
            page.ShowWindow(SW_SHOW);
            Settle();
            page.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            const double ms = Ms(begin);
            if (keepFigures) {
                promodesk::TDlgAppList& list = page.Manager().List();
                CRect rc;
                list.GetClientRect(&rc);
                listHeight = rc.Height();
                paintHeight = list.LastPaintHeight();
                tiles = list.TileCount();
            }
            page.DestroyWindow();
            Settle();
            return ms;
        };
        firstPageMs = buildPage(false);
        pageMs = buildPage(true);
        APM_Destroy();
        promodesk::SetAppMgrFactory(nullptr);
    }
    Uninitialize();
    std::fflush(stdout);
    for (const MergeFigures& f : merges) {
        const double perApp = f.first / f.count;
        std::printf("first merge of %d applications: %.1f ms, processor time %.1f ms (goal < 300 ms: %s); %.3f ms "
                    "per application (goal <= 0.15, proportional to what is added: %s)\n",
                    f.count, f.first, f.firstCpu, bench::Verdict(f.first < 300), perApp, bench::Verdict(perApp <= 0.15));
        std::printf("second merge of %d with 50 changes: %.1f ms, processor time %.1f ms (goal < 100 ms: %s)\n", f.count,
                    f.second, f.secondCpu, bench::Verdict(f.second < 100));
    }
    std::printf("first page of the process (fonts and pictures loaded): %.1f ms (no goal)\n", firstPageMs);
    std::printf("page with %d tiles built and painted: %.1f ms (goal < 200 ms: %s)\n", tiles, pageMs,
                bench::Verdict(pageMs < 200));
    std::printf("list %d px high, painted through a picture %d px high (goal: no taller than the panel: %s)\n",
                listHeight, paintHeight, bench::Verdict(paintHeight <= listHeight));
    std::filesystem::remove_all(pattern);
    return 0;
}
