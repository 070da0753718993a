// The trade start page against the real engine of a signed-in account whose trade module holds
// published items on the local services; the platform management window is a fake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/trade_startup.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/pump.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Opens the trade start page over an engine signed in to local services that hold 25 published
// items for its user. Each test creates the window, presses buttons or sends messages, pumps until
// the asynchronous answers are in, then compares what the page shows with the services' request
// log. The fixture signs the engine in before it makes the page and drops the page before the
// engine. Platform management calls land in a list shared by the fixture and the fake window, so
// their order can be compared.
constexpr int kFirstMid = 80000;
// At ten items a page this makes three pages, the last one half full.
constexpr int kItems = 25;

// Writes Create, Show and PreTranslate into the caller's list; HasWindow and Destroy leave no
// entry, so a comparison of the whole list sees only those three. The list is held by reference
// and must outlive the window.
class FakePlatformWindow : public TPlatformWindow {
public:
    explicit FakePlatformWindow(std::vector<std::string>& calls) : calls_(calls) {}
    bool HasWindow() const override { return made_; }
    bool Create() override {
        calls_.push_back("Create");
        made_ = true;
        return true;
    }
    void Show() override { calls_.push_back("Show"); }
    BOOL PreTranslateMessage(MSG*) override {
        calls_.push_back("PreTranslate");
        return TRUE;  // takes every message
    }
    void Destroy() override { made_ = false; }

private:
    std::vector<std::string>& calls_;
    bool made_ = false;
};

class TradeStartupTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        engine = std::make_unique<testing::SignedInEngine>(env, 3);
        user = env.Server().Im().UserOfSession(engine->Session());
        services::AddDemoResults(env.Server(), user, 1, kFirstMid, kItems, 3);
        page = std::make_unique<T2_bsm_DlgStartup>();
        // The page takes ownership of the fake, so the tests watch it only through platformCalls.
        page->SetPlatformWindow(std::make_unique<FakePlatformWindow>(platformCalls));
    }
    void TearDown() override {
        page.reset();
        engine.reset();
        PageFixture::TearDown();
    }
    // Counts the logged requests to the product address of `key` whose query contains `having`.
    // The empty default is found in every query, so it counts them all. The log is not cleared
    // between steps, so a test that needs the requests of one step takes a count before it and
    // subtracts.
    int Requests(const char* key, const std::string& having = "") {
        int n = 0;
        for (const auto& e : services::ProductRequestLog(env.Server()))
            n += e.path == services::ProductPath(key) && e.query.find(having) != std::string::npos;
        return n;
    }
    // An ASSERT in a helper returns from the helper only: after a failed press the test is marked
    // failed but still runs its next line.
    void Press(veneer::TCtrl& button) { ASSERT_TRUE(veneer::testing::Press(button)); }
    bool ResultsSettled() {
        return PumpUntil([&] { return !page->Results().Loading() && !page->Results().SpinnerRunning(); });
    }

    std::unique_ptr<testing::SignedInEngine> engine;
    int user = 0;
    std::unique_ptr<T2_bsm_DlgStartup> page;
    std::vector<std::string> platformCalls;
};

TEST_F(TradeStartupTest, TheTotalsReadDashesUntilTheModulesSumsArrive) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(page->Figure(i), "-");
    ASSERT_TRUE(page->Create(IDD_BSM_STARTUP, host.get()));
    EXPECT_EQ(page->Figure(0), "-") << "nothing before the answer";
    ASSERT_TRUE(PumpUntil([&] { return page->Figure(0) != "-"; }));
    // Item k was published to 1 + k % 3 sites.
    int pages = 0;
    // Items 0 to 23 are eight rounds of 1 + 2 + 3 = 48 and item 24 adds 1, so the third figure is
    // 49.
    for (int k = 0; k < kItems; ++k) pages += 1 + k % 3;
    EXPECT_EQ(page->Figure(0), std::to_string(kItems));
    EXPECT_EQ(page->Figure(1), std::to_string(kItems));
    EXPECT_EQ(page->Figure(2), std::to_string(pages));
    EXPECT_EQ(Requests("url_request_mkt_v6sum"), 1);
    // The inclusion counts are asked beside the sums, on a connection of their own: nothing shown
    // waits for them.
    EXPECT_TRUE(PumpUntil([&] { return Requests("url_request_incdata", "module=2") == 1; }))
        << "the trade module's inclusion counts, asked " << Requests("url_request_incdata", "module=2") << " times";
}

// The four lines under the platform button show whole: the last one as tall as the first.
TEST_F(TradeStartupTest, ThePlatformTextShowsItsLastLineWhole) {
    ASSERT_TRUE(page->Create(IDD_BSM_STARTUP, host.get()));
    PlaceAsInClient(*page);
    page->ShowWindow(SW_SHOW);
    // Paints the page and its children before the call returns, so the capture below holds drawn
    // text.
    page->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    platform::ui::PumpPending();
    std::vector<uint32_t> argb;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(host->m_hWnd, argb, &size));
    POINT origin{0, 0};
    ::MapWindowPoints(page->m_hWnd, host->m_hWnd, &origin, 1);
    // Bands of rows holding ink between the text's top and the page's next 100 rows.
    std::vector<std::pair<int, int>> bands;
    // Consecutive rows with ink grow one band and a blank row ends it: ink on rows 252 to 262 and
    // again from 266 gives (252, 262) and a second band from 266.
    for (int y = 250; y < 350; ++y) {
        bool ink = false;
        for (int x = 590; x < 808 && !ink; ++x) {
            const uint32_t c = argb[static_cast<size_t>((origin.y + y) * size.cx + origin.x + x)];
            // Ink is a pixel with all three colour channels below 0xA0; a light or strongly
            // coloured one does not count.
            ink = ((c >> 16) & 0xFF) < 0xA0 && ((c >> 8) & 0xFF) < 0xA0 && (c & 0xFF) < 0xA0;
        }
        if (!ink) continue;
        if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
        else bands.emplace_back(y, y);
    }
    // Stops the test here on another count, since bands[3] is read next.
    ASSERT_EQ(bands.size(), 4u) << "the text's lines";
    EXPECT_GE(bands[3].second - bands[3].first, bands[0].second - bands[0].first - 1) << "the last line is cut";
}

TEST_F(TradeStartupTest, TheButtonsOpenTheirWindowsAndTheResultListStartsOnItsFirstPageEachTime) {
    ASSERT_TRUE(page->Create(IDD_BSM_STARTUP, host.get()));
    PlaceAsInClient(*page);
    page->ShowWindow(SW_SHOW);

    // Compose: made once, brought back with the same window when hidden or minimised.
    Press(page->ComposeButton());
    const HWND compose = page->Compose().m_hWnd;
    ASSERT_NE(compose, nullptr);
    CRect rect;
    page->Compose().GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(T2_bsm_DlgRel::kWidth, T2_bsm_DlgRel::kHeight));
    for (int how : {SW_HIDE, SW_MINIMIZE}) {
        page->Compose().ShowWindow(how);
        Press(page->ComposeButton());
        EXPECT_EQ(page->Compose().m_hWnd, compose);
        EXPECT_TRUE(page->Compose().IsWindowVisible());
        EXPECT_FALSE(page->Compose().IsIconic());
    }

    // Results: sized, centred and asked for its first page at every opening.
    Press(page->ResultsButton());
    ASSERT_TRUE(ResultsSettled());
    T2_Reuslt_Check& results = page->Results();
    results.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(T2_Reuslt_Check::kWidth, T2_Reuslt_Check::kHeight));
    EXPECT_EQ(results.PageText(), "1/3");
    ASSERT_TRUE(veneer::testing::Press(results.NextButton()));
    ASSERT_TRUE(ResultsSettled());
    EXPECT_EQ(results.CurrentPage(), 2);
    // A wrong size and place, so that the size check after the next press can only pass if the
    // page sizes the window again.
    results.MoveWindow(0, 0, 300, 200);
    const int before = Requests("url_request_marketing_result", "&b=0&c=10&");
    Press(page->ResultsButton());
    ASSERT_TRUE(ResultsSettled());
    EXPECT_EQ(results.CurrentPage(), 1);
    EXPECT_EQ(Requests("url_request_marketing_result", "&b=0&c=10&") - before, 1);
    results.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(T2_Reuslt_Check::kWidth, T2_Reuslt_Check::kHeight)) << "sized again";

    // Platform management: made once, shown at every press, offered every message first; what
    // it took is not handled again.
    Press(page->PlatformButton());
    Press(page->PlatformButton());
    EXPECT_EQ(platformCalls, (std::vector<std::string>{"Create", "Show", "Show"}));
    MSG msg{};
    msg.hwnd = page->m_hWnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_TAB;
    EXPECT_TRUE(page->PreTranslateMessage(&msg));
    EXPECT_EQ(platformCalls.back(), "PreTranslate");
}

TEST_F(TradeStartupTest, ShowResultsOpensTheListWithOneRequestAndAsksTheTotalsAgain) {
    ASSERT_TRUE(page->Create(IDD_BSM_STARTUP, host.get()));
    ASSERT_TRUE(PumpUntil([&] { return page->Figure(0) != "-"; }));
    const int sums = Requests("url_request_mkt_v6sum");
    // SendMessage returns after the page has handled the message, so the window can be looked at
    // without pumping.
    page->SendMessage(WM_MKT_SHOWRESULTS, 0, 1);  // not a show request: nothing
    EXPECT_EQ(page->Results().m_hWnd, nullptr);
    page->SendMessage(WM_MKT_SHOWRESULTS, 0, 0);
    ASSERT_NE(page->Results().m_hWnd, nullptr);
    EXPECT_TRUE(page->Results().IsWindowVisible());
    ASSERT_TRUE(ResultsSettled());
    ASSERT_TRUE(PumpUntil([&] { return Requests("url_request_mkt_v6sum") > sums; }));
    EXPECT_EQ(Requests("url_request_marketing_result", "&b=0&c=10&"), 1) << "the first page once, not twice";
    EXPECT_EQ(page->Results().List().GetItemCount(), 10);
}

}  // namespace
}  // namespace promodesk
