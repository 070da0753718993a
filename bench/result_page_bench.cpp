// The search result list switching pages on the headless display against the real engine and
// the local services: from the moment the page's answered list event is taken from its queue until its
// ten rows are shown, and until their published addresses are shown too. Built with
// everything, run by hand (a Release build for the figure):
// build/<dir>/bench/result_page_bench [switches]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <vector>

#include "bench/timing.h"
#include "outside/services/product_service.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/message.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/result.h"
#include "promodesk/plugin/ids.h"
#include "veneer/draw.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
// When the page's answered list event leaves the queue: the hook sees each message first.
HWND g_page = nullptr;
int g_begin = 0;
Clock::time_point g_listAt;
HHOOK g_hook = nullptr;
LRESULT CALLBACK SeeListEvent(int code, WPARAM wParam, LPARAM lParam) {
    auto* m = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && wParam == PM_REMOVE && m && m->hwnd == g_page && m->message == promodesk::WM_MKT_EVENT &&
        m->wParam == MKT_EV_LIST && g_listAt == Clock::time_point{}) {
        std::list<tagPRD_INFO> items;
        if (PRD_GetResultPage(0, g_begin, promodesk::TDlgResult::kPageSize, &items, nullptr) == 1) g_listAt = Clock::now();
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    const int switches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    platform::testing::HeadlessDisplay display;
    promodesk::testing::EngineEnvironment env;
    VnrInitialize(0);
    promodesk::RegisterTemplates(nullptr);
    std::filesystem::create_directories(env.Folder().File("skins"));
    std::ofstream(env.Folder().File("skins/skins.xml"), std::ios::binary)
        << "<skins><thmlg><theme>blue</theme><lang>chs</lang></thmlg></skins>";
    promodesk::testing::SignedInEngine signedIn(env, 3);
    const int user = env.Server().Im().UserOfSession(signedIn.Session());
    services::AddDemoResults(env.Server(), user, 0, 70000, 200, 6);

    auto page = std::make_unique<promodesk::TDlgResult>();
    if (!page->CreateResult()) return 1;
    page->ShowWindow(SW_SHOW);
    const auto settled = [&] { return !page->Loading() && page->PendingEmpty() && !page->SpinnerRunning(); };
    platform::ui::PumpUntil(settled, 10000);

    g_page = page->m_hWnd;
    g_hook = SetWindowsHookExA(WH_GETMESSAGE, &SeeListEvent, nullptr, GetCurrentThreadId());
    std::vector<double> rows, addresses;
    for (int i = 0; i < switches; ++i) {
        const int begin = ((i + 1) % 20) * promodesk::TDlgResult::kPageSize;
        g_begin = begin;
        g_listAt = {};
        page->Load(begin, promodesk::TDlgResult::kPageSize);
        platform::ui::PumpUntil([&] { return !page->Loading(); }, 10000);
        const auto start = g_listAt;
        rows.push_back(Ms(Clock::now() - start));
        platform::ui::PumpUntil(settled, 10000);
        addresses.push_back(Ms(Clock::now() - start));
    }
    const double r = Median(rows), a = Median(addresses);
    std::printf("result list page switch, %d switches of 10 rows (median): rows shown %.1f ms after the list "
                "event, goal < 100 ms: %s\n",
                switches, r, r < 100 ? "met" : "MISSED");
    std::printf("  with every row's published addresses (one more local request each): %.1f ms\n", a);
    UnhookWindowsHookEx(g_hook);
    page.reset();
    VnrUninitialize();
    return 0;
}
