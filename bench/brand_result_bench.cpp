// The micro-blog and news result windows paging on the headless display against the real engine
// and the local services: from the moment the engine reports a list page (its callback, as the
// module panel hears it) until the window's rows are written and painted. Built with
// everything, run by hand (a Release build for the figure):
// build/<dir>/bench/brand_result_bench [pages]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "bench/timing.h"
#include "outside/services/product_service.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/brand_result.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
struct ListEvent {
    int module;
    MKT_EVENT_VALUE value;
    Clock::time_point at;
};
std::mutex g_lock;
std::vector<ListEvent> g_events;

void CALLBACK RecordList(int module, int event, MKT_EVENT_VALUE value, LONG_PTR) {
    if (event != MKT_EV_LIST) return;
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back({module, value, Clock::now()});
}

// Pages through `window` and returns the fill times of every list event of its module.
std::vector<double> Page(promodesk::TDlgBrandResultBase& window, int module, int pages) {
    std::vector<double> fills;
    for (int i = 0; i < pages; ++i) {
        window.RequestPage((i % 15) * 10, 10);
        bool answered = false;
        platform::ui::PumpUntil(
            [&] {
                std::vector<ListEvent> events;
                {
                    std::lock_guard<std::mutex> guard(g_lock);
                    events.swap(g_events);
                }
                for (const ListEvent& e : events) {
                    if (e.module != module) continue;
                    window.OnListArrived(e.value);
                    window.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
                    fills.push_back(Ms(Clock::now() - e.at));
                    answered = true;
                }
                return answered && window.CaptionCtrl(promodesk::TDlgBrandResultBase::CAP_NEXT).IsEnable();
            },
            10000);
    }
    return fills;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    platform::testing::HeadlessDisplay display;
    promodesk::testing::EngineEnvironment env;
    VnrInitialize(0);
    promodesk::RegisterTemplates(nullptr);
    std::filesystem::create_directories(env.Folder().File("skins"));
    std::ofstream(env.Folder().File("skins/skins.xml"), std::ios::binary)
        << "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>";
    promodesk::testing::SignedInEngine signedIn(env, 3);
    const int user = env.Server().Im().UserOfSession(signedIn.Session());
    services::AddDemoWeibos(env.Server(), user, 80000, 200, 3);
    services::AddDemoReleases(env.Server(), user, 90000, 200, 3);
    MKT_SetEventCallback(&RecordList, 1);

    promodesk::TDlgMbResult mb;
    promodesk::TDlgBrdResult news;
    struct Run {
        promodesk::TDlgBrandResultBase* window;
        int module;
        const char* name;
    } runs[] = {{&mb, MKT_MODULE_WEIBO, "micro-blog"}, {&news, MKT_MODULE_NEWS, "news"}};
    for (const Run& run : runs) {
        tagTDLG_TYPE type{};
        type.move = 1;
        type.frame = 1;
        run.window->SetType(&type);
        if (!run.window->Create(promodesk::IDD_BRAND_RESULT, CWnd::GetDesktopWindow())) return 1;
        run.window->SetWindowPos(nullptr, 0, 0, promodesk::TDlgBrandResultBase::kWidth,
                                 promodesk::TDlgBrandResultBase::kHeight, SWP_NOZORDER);
        run.window->ShowWindow(SW_SHOWNORMAL);
        const std::vector<double> fills = Page(*run.window, run.module, pages);
        const double m = Median(fills), worst = fills.empty() ? 0 : *std::max_element(fills.begin(), fills.end());
        std::printf("%s result window, %zu list events over %d pages of 10: page filled and painted %.1f ms (median), "
                    "%.1f ms (worst) after the list event, goal < 50 ms: %s\n",
                    run.name, fills.size(), pages, m, worst, m < 50 ? "met" : "MISSED");
    }
    MKT_SetEventCallback(nullptr, 1);
    mb.DestroyWindow();
    news.DestroyWindow();
    VnrUninitialize();
    return 0;
}
