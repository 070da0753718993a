// The micro-blog and news panels: engine events turned into their pages' calls, the page
// windows made on first use and switched, the automatic first page of the result windows
// behind the 3000 ms gate on the platform clock, and teardown.
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/clock.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "promodesk/pages/brand_panels.h"
#include "promodesk/pages/testing/brand_bed.h"

namespace promodesk {
namespace {

class BrandPanelsTest : public testing::BrandBed {
protected:
    template <typename Panel>
    void Make(Panel& panel) {
        ASSERT_TRUE(panel.Create(IDD_BRAND_PNL, host.get()));
        panel.MoveWindow(0, 0, 902, 488, TRUE);
        panel.ShowPanel();
    }
    static CRect Place(CWnd& wnd) {
        CRect r;
        wnd.GetWindowRect(&r);
        if (CWnd* parent = wnd.GetParent()) parent->ScreenToClient(&r);
        return r;
    }
};

TEST(BrandPanelsGate, FirstPageIsDueAfterMoreThan3000MsOnTheUnsignedTick) {
    const struct {
        uint32_t now, last;
        int flag;
        bool due;
    } cases[] = {
        {10000, 0, 0, true},        {3000, 0, 0, false},          {3001, 0, 0, true},
        {10000, 0, 1, false},       {2000, 0xFFFFF000u, 0, true},  // 6096 ms across the wrap
        {1000, 0xFFFFFC18u, 0, false},                              // 2000 ms across the wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(TModulePanel::FirstPageDue(c.now, c.last, c.flag), c.due) << c.now << " " << c.last << " " << c.flag;
}

TEST_F(BrandPanelsTest, EventsBeforeTheWindowAreLostAndEachEventReachesItsPage) {
    TDlgMbPnl mb;
    mb.OnMarketingEvent(MKT_EV_LIST, 3);  // no window: nothing is queued
    Make(mb);
    Pump();
    EXPECT_EQ(mb.FirstPageFlag(), 0) << "the event before the window was lost";

    mb.PostMessage(WM_MBPNL_SHOWRESULTS, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return mb.ResultWindow().m_hWnd != nullptr; }));
    const TResultCalls before = mb.ResultWindow().Calls();
    const struct {
        int event;
        MKT_EVENT_VALUE value;
    } ignored[] = {{MKT_EV_POSTRIGHTS, 5}, {MKT_EV_CLASSES, 1}, {MKT_EV_SEOITEM, 2}};
    for (const auto& e : ignored) mb.OnMarketingEvent(e.event, e.value);
    Pump();
    EXPECT_EQ(mb.ResultWindow().Calls().lists, before.lists);
    EXPECT_EQ(mb.ResultWindow().Calls().comments, before.comments);

    // From another thread, as the engine's worker calls.
    std::thread worker([&] {
        mb.OnMarketingEvent(MKT_EV_LIST, 11);
        mb.OnMarketingEvent(MKT_EV_STATUS, 70001);
        mb.OnMarketingEvent(MKT_EV_URLS, MKT_EvPair(70001, 2));
        mb.OnMarketingEvent(MKT_EV_COMMENTS, 70002);
    });
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return mb.ResultWindow().Calls().comments == before.comments + 1; }));
    EXPECT_EQ(mb.ResultWindow().Calls().lists, before.lists + 1);
    EXPECT_EQ(mb.FirstPageFlag(), 1);
    EXPECT_EQ(mb.ResultWindow().Calls().lastStatus, 70001);
    EXPECT_EQ(mb.ResultWindow().UrlWindow().UrlsSeen(), 1);
    EXPECT_EQ(mb.ResultWindow().Calls().lastComments, 70002);
    EXPECT_EQ(mb.EventsSeen(), 4 + 3 + 1);

    TDlgBrandPnl news;
    Make(news);
    news.OnMarketingEvent(MKT_EV_COMMENTS, 9);  // the result window was never opened: dropped
    news.OnMarketingEvent(MKT_EV_POSTDONE, 1);  // the release window hears its own outcome
    Pump();
    EXPECT_EQ(news.ResultWindow().m_hWnd, nullptr);
    EXPECT_EQ(news.ResultWindow().Calls().comments, 0);
}

TEST_F(BrandPanelsTest, ResultWindowsAskTheirFirstPageBehindTheGate) {
    platform::testing::ScopedVirtualClock clock;
    clock.Advance(TModulePanel::kFirstPageGapMs + 1);  // past any request of an earlier test
    TDlgMbPnl mb;
    TDlgBrandPnl news;
    Make(mb);
    Make(news);
    auto open = [&](auto& panel, UINT message) {
        panel.PostMessage(message, 0, 0);
        Pump();
        return panel.ResultWindow().Calls().requests;
    };
    // Micro-blog: twice within 3000 ms asks once; after the first list, never again.
    EXPECT_EQ(open(mb, WM_MBPNL_SHOWRESULTS), 1);
    EXPECT_EQ(mb.ResultWindow().Calls().lastStart, 0);
    EXPECT_EQ(mb.ResultWindow().Calls().lastCount, 10);
    CRect placed;
    mb.ResultWindow().GetWindowRect(&placed);
    EXPECT_EQ(placed.Size(), CSize(902, 542));
    EXPECT_EQ(open(mb, WM_MBPNL_SHOWRESULTS), 1);
    mb.OnMarketingEvent(MKT_EV_LIST, 4);
    clock.Advance(5000);
    EXPECT_EQ(open(mb, WM_MBPNL_SHOWRESULTS), 1) << "the first opening only";

    // News: not while the automatic request is unanswered, nor within 3000 ms of it.
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 1);
    clock.Advance(5000);
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 1) << "the answer has not come";
    news.OnMarketingEvent(MKT_EV_LIST, MKT_EV_DOWNLOADFAILED);
    Pump();
    EXPECT_EQ(news.FirstPageFlag(), 0);
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 2);
    news.OnMarketingEvent(MKT_EV_LIST, 10);
    clock.Advance(1000);
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 2) << "within 3000 ms";

    // A tick counter that wraps between two requests still counts forward.
    const uint64_t toWrap = (uint64_t{1} << 32) - (clock.Now() & 0xFFFFFFFFu) - 1000;
    clock.Advance(toWrap);
    news.OnMarketingEvent(MKT_EV_LIST, 10);
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 3);
    EXPECT_GT(TDlgBrandPnl::LastFirstPageTick(), 0xFFFF0000u);
    news.OnMarketingEvent(MKT_EV_LIST, 10);
    clock.Advance(2500);
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 3) << "2500 ms across the wrap";
    clock.Advance(600);
    EXPECT_EQ(open(news, WM_BRDPNL_SHOWRESULTS), 4) << "3100 ms across the wrap";
    EXPECT_LT(TDlgBrandPnl::LastFirstPageTick(), 5000u);
}

TEST_F(BrandPanelsTest, MicroBlogPagesSwitchAndShowPanelKeepsTheComposePage) {
    TDlgMbPnl mb;
    Make(mb);
    ASSERT_NE(mb.IntroPage().m_hWnd, nullptr);
    EXPECT_TRUE(mb.IntroPage().IsWindowVisible());
    EXPECT_EQ(Place(mb.IntroPage()), CRect(0, 0, 680, 488));
    ASSERT_NE(mb.ServicePane().m_hWnd, nullptr);
    EXPECT_EQ(Place(mb.ServicePane()), CRect(679, 0, 900, 486));

    mb.IntroPage().PostMsg(PGM_STARTRELEASE, 0, reinterpret_cast<LPARAM>(&mb.IntroPage()));
    ASSERT_TRUE(PumpUntil([&] { return mb.ComposePage().m_hWnd && mb.ComposePage().IsWindowVisible(); }));
    EXPECT_FALSE(mb.IntroPage().IsWindowVisible());
    EXPECT_FALSE(mb.ServicePane().IsWindowVisible());
    EXPECT_EQ(Place(mb.ComposePage()), CRect(0, 0, 680, 488));
    ASSERT_NE(mb.ContactPane().m_hWnd, nullptr);
    EXPECT_EQ(Place(mb.ContactPane()), CRect(680, 35, 900, 481));

    mb.ShowWindow(SW_HIDE);
    mb.ShowPanel();
    EXPECT_TRUE(mb.ComposePage().IsWindowVisible()) << "only the first ShowPanel chooses the introduction";
    EXPECT_FALSE(mb.IntroPage().IsWindowVisible());

    for (UINT message : {PGM_GOHOME, PGM_GOBACK}) {
        mb.OnMarketingEvent(0, 0);
        mb.OnMessage(PGM_STARTRELEASE, 0, 0, nullptr);
        Pump();
        ASSERT_TRUE(mb.ComposePage().IsWindowVisible());
        mb.ComposePage().PostMsg(message, 0, reinterpret_cast<LPARAM>(&mb.ComposePage()));
        ASSERT_TRUE(PumpUntil([&] { return mb.IntroPage().IsWindowVisible(); })) << message;
        EXPECT_FALSE(mb.ComposePage().IsWindowVisible());
        EXPECT_FALSE(mb.ContactPane().IsWindowVisible());
        EXPECT_TRUE(mb.ServicePane().IsWindowVisible());
    }

    // Home while the compose page was never made still shows the introduction.
    TDlgMbPnl fresh;
    ASSERT_TRUE(fresh.Create(IDD_BRAND_PNL, host.get()));
    fresh.OnMessage(PGM_GOHOME, 0, 0, nullptr);
    EXPECT_EQ(fresh.ComposePage().m_hWnd, nullptr);
    ASSERT_NE(fresh.IntroPage().m_hWnd, nullptr);
    EXPECT_TRUE(fresh.IntroPage().GetStyle() & WS_VISIBLE) << "shown inside the hidden panel";
    EXPECT_NE(fresh.ServicePane().m_hWnd, nullptr);

    // Teardown takes the page windows with the panel.
    mb.DestroyWindow();
    EXPECT_EQ(mb.ComposePage().m_hWnd, nullptr);
    EXPECT_EQ(mb.IntroPage().m_hWnd, nullptr);
    EXPECT_EQ(mb.ContactPane().m_hWnd, nullptr);
    mb.OnMarketingEvent(MKT_EV_LIST, 1);  // after the window: nothing
    Pump();
}

TEST_F(BrandPanelsTest, TheNewsPanelOpensItsReleaseWindowFromTheIntroductionPage) {
    TDlgBrandPnl news;
    Make(news);
    ASSERT_NE(news.IntroPage().m_hWnd, nullptr);
    EXPECT_EQ(news.ReleaseWindow().m_hWnd, nullptr);
    news.IntroPage().PostMsg(PGM_OPENNEWSRELEASE, 0, reinterpret_cast<LPARAM>(&news.IntroPage()));
    ASSERT_TRUE(PumpUntil([&] { return news.ReleaseWindow().m_hWnd && news.ReleaseWindow().IsWindowVisible(); }));
    CRect placed;
    news.ReleaseWindow().GetWindowRect(&placed);
    EXPECT_EQ(placed.Size(), CSize(768, 518));
    EXPECT_EQ(news.ReleaseWindow().GetParent(), nullptr) << "free-standing";
    news.DestroyWindow();
    EXPECT_EQ(news.ReleaseWindow().m_hWnd, nullptr);
    EXPECT_EQ(news.IntroPage().m_hWnd, nullptr);
}

}  // namespace
}  // namespace promodesk
