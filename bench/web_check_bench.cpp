// The website diagnosis display on the headless display against the real engine and the local
// services, answers immediate and the engine's repeat delay 0: a whole diagnosis of the demo
// site from the start page's start button until the display shows its grade, and one item
// event from the
// engine's callback until the page has handled it and repainted. Built with everything, run by
// hand (a Release build for the figure):
// build/<dir>/bench/web_check_bench [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/timing.h"
#include "interfaces/wirelink/im.h"
#include "outside/services/product_service.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "promodesk/pages/web_check.h"
#include "promodesk/pages/web_start.h"

namespace {

using bench::Clock;
using bench::Median;
using bench::Ms;
constexpr UINT kHostTemplate = 30975;

std::unique_ptr<promodesk::TFive_Check_DlgWebCheck> Open(CWnd& host, const std::string& site) {
    auto page = std::make_unique<promodesk::TFive_Check_DlgWebCheck>();
    page->TSet("sitename", site.c_str());
    tagTDLG_TYPE type;
    type.frame = 1;
    type.child = 1;
    page->SetType(&type);
    if (!page->Create(promodesk::IDD_WEB_CHECK, &host)) return nullptr;
    page->MoveWindow(0, 0, promodesk::TFive_Check_DlgWebCheck::kWidth, promodesk::TFive_Check_DlgWebCheck::kHeight,
                     FALSE);
    page->ShowWindow(SW_SHOW);
    return page;
}

}  // namespace

int main(int argc, char** argv) {
    const bench::WholeRun wholeRun;  // processor time beside the wall time, printed at the end
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    platform::testing::HeadlessDisplay display;
    promodesk::testing::PageScreenBed bed;
    if (!bed.SkinsDrawn()) return 1;
    promodesk::testing::EngineEnvironment& env = bed.env;
    // The signed-in profile's home page is the demo site (with an ending the start page accepts):
    // the start button opens the diagnosis at once, as for a user's own site.
    const std::string site = env.BaseUrl().substr(std::strlen("http://")) + "/home/4?demo.cn";
    improto::UserRecord profile;
    profile.name = "bench";
    profile.homepage = site;
    env.Server().Im().AddAccount("owner", "owner-pass", profile);
    if (TNW_Login("127.0.0.1", env.Server().ImPort(), "owner", "owner-pass") != TNW_LOGIN_OK) return 1;
    promodesk::testing::SignedInEngine signedIn(env, 3);
    signedIn.Engine().SetCheckRepeatDelay(0);
    platform::ui::DialogTemplate t;
    t.style = WS_POPUP | WS_VISIBLE | DS_SETFONT;
    t.cx = 640;
    t.cy = 400;
    platform::ui::RegisterDialogTemplate(kHostTemplate, t);
    CDialog host(kHostTemplate, nullptr);
    if (!host.Create(kHostTemplate, nullptr)) return 1;
    host.MoveWindow(0, 0, promodesk::TFive_Check_DlgWebCheck::kWidth, promodesk::TFive_Check_DlgWebCheck::kHeight, TRUE);

    // Whole diagnoses: the first fills the engine's cache and mkt.db as every later one finds them.
    std::vector<double> whole;
    int failed = 0;
    {
        promodesk::TFive_Check_DlgWebStart start;
        if (!start.Create(promodesk::IDD_WEB_START, &host)) return 1;
        start.MoveWindow(0, 0, promodesk::TFive_Check_DlgWebStart::kWidth, promodesk::TFive_Check_DlgWebStart::kHeight,
                         FALSE);
        start.ShowWindow(SW_SHOW);
        start.RequestCheckResult();
        platform::ui::PumpPending();
        for (int i = 0; i <= runs; ++i) {
            const auto begin = Clock::now();
            start.OnTLButtonClick(0, reinterpret_cast<LONG_PTR>(&start.StartButton()));
            auto* page = start.CheckPage();
            if (!page) return 1;
            platform::ui::PumpUntil([&] { return !page->Running(); }, 30000);
            page->UpdateWindow();
            const double ms = Ms(Clock::now() - begin);
            if (page->StatusText() != "诊断完成") ++failed;
            if (i > 0) whole.push_back(ms);
            start.BackToStart();
            platform::ui::PumpPending();
        }
        start.DestroyWindow();
    }

    // Item events of a run the engine holds at its first item (the service's "0" waits an hour).
    services::SetOneKeyAnswer(env.Server(), "held.cn", 2, "0");
    signedIn.Engine().SetCheckRepeatDelay(3600000);
    std::vector<double> items;
    for (int i = 0; i < runs; ++i) {
        auto page = Open(host, "held.cn");
        if (!page) return 1;
        platform::ui::PumpPending();
        page->UpdateWindow();
        for (int seoid : {2, 3, 5, 7, 8, 10, 14, 19, 4, 6, 9, 11, 12, 13, 15, 16, 17, 18, 20, 21}) {
            MKT_SEODATA item{};
            item.seoid = seoid;
            item.intvalue = seoid == 21 ? 3 : 1000 + seoid;
            const auto start = Clock::now();
            promodesk::TFive_Check_DlgWebCheck::OnEngineEvent(MKT_MODULE_CHECK, MKT_EV_SEOITEM,
                                                              reinterpret_cast<MKT_EVENT_VALUE>(&item),
                                                              reinterpret_cast<LONG_PTR>(page.get()));
            platform::ui::PumpPending();
            page->UpdateWindow();
            items.push_back(Ms(Clock::now() - start));
        }
        page.reset();
        platform::ui::PumpPending();
    }

    const double w = Median(whole), worst = *std::max_element(whole.begin(), whole.end());
    std::printf("website diagnosis of the demo site, %d runs (median): start button to grade shown %.1f ms (worst %.1f), "
                "goal < 1500 ms: %s%s\n",
                runs, w, worst, w < 1500 ? "met" : "MISSED", failed ? " (some runs did not finish)" : "");
    const double m = Median(items), top = *std::max_element(items.begin(), items.end());
    std::printf("one item event handled and repainted, %zu events (median): %.2f ms (worst %.2f), goal < 5 ms: %s\n",
                items.size(), m, top, m < 5 ? "met" : "MISSED");
    host.DestroyWindow();
    platform::ui::UnregisterDialogTemplate(kHostTemplate);
    TNW_Logout();
    return failed ? 2 : 0;
}
