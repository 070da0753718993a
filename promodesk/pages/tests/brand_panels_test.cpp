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

// Fixture for the tests that need real windows. Each test declares its panel as a local and hands
// it to Make, so one test can run both panel types, or two panels of one type, against the same
// host.
class BrandPanelsTest : public testing::BrandBed {
protected:
    // The panel comes in by reference because ASSERT_TRUE returns without a value and so needs a
    // void function. The size is set before ShowPanel, and the page rectangles the tests expect
    // are measured inside these 902 x 488 pixels.
    template <typename Panel>
    void Make(Panel& panel) {
        ASSERT_TRUE(panel.Create(IDD_BRAND_PNL, host.get()));
        panel.MoveWindow(0, 0, 902, 488, TRUE);
        panel.ShowPanel();
    }
    // GetWindowRect answers in screen coordinates. They are turned into the parent's client
    // coordinates so that the expected rectangles do not depend on where the host stands; a window
    // without a parent keeps screen coordinates.
    static CRect Place(CWnd& wnd) {
        CRect r;
        wnd.GetWindowRect(&r);
        if (CWnd* parent = wnd.GetParent()) parent->ScreenToClient(&r);
        return r;
    }
};

// Elapsed time is now - last in 32-bit unsigned arithmetic, so a last tick above now still gives a
// forward distance: 0xFFFFF000 is 4096 before the wrap, and 2000 + 4096 = 6096. Exactly 3000 is
// not yet due, and a flag of 1 blocks the request however long ago the last one was.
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

// A panel that keeps the messages its window handles in the panels' ranges.
template <typename Panel>
class Recording : public Panel {
public:
    // Message number and wParam in order of arrival. The wParam is where the panels put the
    // event's value.
    std::vector<std::pair<UINT, WPARAM>> heard;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Noted before the panel's own handler runs, so nothing the handler does can hide or
        // reorder an entry. Messages outside the two ranges pass through without being noted.
        if ((message >= 31025 && message <= 31037) || (message >= 21025 && message <= 21037)) heard.push_back({message, wParam});
        return Panel::WindowProc(message, wParam, lParam);
    }
};

TEST_F(BrandPanelsTest, EventsBeforeTheWindowAreLostAndEachEventReachesItsMessage) {
    Recording<TDlgMbPnl> mb;
    // The call still counts in EventsSeen(), which is checked further down as 1 + 9.
    mb.OnMarketingEvent(MKT_EV_LIST, 3);  // no window: nothing is queued
    Make(mb);
    Pump();
    EXPECT_TRUE(mb.heard.empty()) << "the event before the window was lost";
    // A list event that met no window must not count as the first list either, or the automatic
    // first page would be blocked before the user opened anything.
    EXPECT_EQ(mb.FirstPageFlag(), 0);

    // Two numbers packed into one event value. Comparing it as a WPARAM later shows that neither
    // half is cut off on the way through the message.
    const MKT_EVENT_VALUE pair = MKT_EvPair(70001, 2);
    const struct {
        int event;
        MKT_EVENT_VALUE value;
        UINT mb, news;  // 0: ignored
    } cases[] = {
        {MKT_EV_POSTDONE, 1, WM_MBPNL_POSTDONE, 0},        {MKT_EV_SAVED, MKT_EvPair(2, 70000), WM_MBPNL_SAVED, 0},
        {MKT_EV_LIST, 11, WM_MBPNL_LIST, WM_BRDPNL_LIST},  {MKT_EV_STATUS, 70001, WM_MBPNL_STATUS, WM_BRDPNL_STATUS},
        {MKT_EV_URLS, pair, WM_MBPNL_URLS, WM_BRDPNL_URLS}, {MKT_EV_COMMENTS, 70002, WM_MBPNL_COMMENTS, WM_BRDPNL_COMMENTS},
        {MKT_EV_POSTRIGHTS, 5, 0, 0},                       {MKT_EV_CLASSES, 1, 0, 0},
        {MKT_EV_SEOITEM, 2, 0, 0},
    };
    Recording<TDlgBrandPnl> news;
    Make(news);
    // From another thread, as the engine's worker calls.
    std::thread worker([&] {
        for (const auto& c : cases) {
            mb.OnMarketingEvent(c.event, c.value);
            news.OnMarketingEvent(c.event, c.value);
        }
    });
    // This thread handles no messages while it waits here, so an event call that waited for the
    // panel to handle its message would hang the test. The events have to be posted.
    worker.join();
    std::vector<std::pair<UINT, WPARAM>> mbWanted, newsWanted;
    for (const auto& c : cases) {
        // Rows marked 0 are left out, which leaves six messages for the micro-blog panel and four
        // for the news panel, in the order of the table.
        if (c.mb) mbWanted.push_back({c.mb, static_cast<WPARAM>(c.value)});
        if (c.news) newsWanted.push_back({c.news, static_cast<WPARAM>(c.value)});
    }
    ASSERT_TRUE(PumpUntil([&] { return mb.heard.size() >= mbWanted.size() && news.heard.size() >= newsWanted.size(); }));
    // The wait above ends as soon as enough messages are in. This further round lets surplus ones
    // arrive, so that the exact comparisons below also catch a doubled event.
    Pump();
    EXPECT_EQ(mb.heard, mbWanted) << "the value travels whole";
    EXPECT_EQ(news.heard, newsWanted);
    // The list event with value 11 set the flag, although no result window was open and no page
    // had been asked for.
    EXPECT_EQ(mb.FirstPageFlag(), 1);
    // One event before the window plus the nine of the table: those the panel ignores are counted
    // too.
    EXPECT_EQ(mb.EventsSeen(), 1 + 9);
    // The value of the last row, MKT_EV_SEOITEM, which this panel turns into no message: the value
    // is kept even for an ignored event.
    EXPECT_EQ(news.LastValue(), 2);
    // The news result window was never opened: its comment went nowhere and made nothing.
    EXPECT_EQ(news.ResultWindow().m_hWnd, nullptr);
    EXPECT_EQ(mb.ResultWindow().m_hWnd, nullptr);

    mb.DestroyWindow();
    // Emptied after the teardown, so that what is found below can come only from the event that
    // follows.
    mb.heard.clear();
    mb.OnMarketingEvent(MKT_EV_LIST, 1);  // after the window: nothing
    Pump();
    EXPECT_TRUE(mb.heard.empty());
}

TEST_F(BrandPanelsTest, ResultWindowsAskTheirFirstPageBehindTheGate) {
    platform::testing::ScopedVirtualClock clock;
    clock.Advance(TModulePanel::kFirstPageGapMs + 1);  // past any request of an earlier test
    TDlgMbPnl mb;
    TDlgBrandPnl news;
    Make(mb);
    Make(news);
    // Each automatic request stores the tick it was made at; the clock moves between them.
    auto opened = [&](auto& panel, UINT message, auto lastTick) {
        // A request shows itself by a changed tick. Without the 1 ms step, a request made at the
        // same clock reading as the one before would look like none.
        const uint32_t before = lastTick();
        clock.Advance(1);
        panel.PostMessage(message, 0, 0);
        Pump();
        EXPECT_TRUE(panel.ResultWindow().IsWindowVisible());
        return lastTick() != before;
    };
    // The tick belongs to the panel class and not to the object, so it outlives a panel and is
    // shared by panels of one type. That is why the clock was first moved past the gap.
    auto mbTick = [] { return TDlgMbPnl::LastFirstPageTick(); };
    auto newsTick = [] { return TDlgBrandPnl::LastFirstPageTick(); };
    // Micro-blog: twice within 3000 ms asks once; after the first list, never again.
    EXPECT_TRUE(opened(mb, WM_MBPNL_SHOWRESULTS, mbTick));
    CRect placed;
    mb.ResultWindow().GetWindowRect(&placed);
    EXPECT_EQ(placed.Size(), CSize(902, 542));
    // About 1 ms after the first request, so the time half of the gate refuses.
    EXPECT_FALSE(opened(mb, WM_MBPNL_SHOWRESULTS, mbTick));
    mb.OnMarketingEvent(MKT_EV_LIST, 4);
    clock.Advance(5000);
    // More than 5000 ms have passed, so time no longer blocks; the flag set by the list event
    // does.
    EXPECT_FALSE(opened(mb, WM_MBPNL_SHOWRESULTS, mbTick)) << "the first opening only";

    // News: not while the automatic request is unanswered, nor within 3000 ms of it.
    EXPECT_TRUE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick));
    clock.Advance(5000);
    EXPECT_FALSE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick)) << "the answer has not come";
    // A failed download is an answer too. It puts the flag back to 0, so a later opening may ask
    // again.
    news.OnMarketingEvent(MKT_EV_LIST, MKT_EV_DOWNLOADFAILED);
    Pump();
    EXPECT_EQ(news.FirstPageFlag(), 0);
    EXPECT_TRUE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick));
    news.OnMarketingEvent(MKT_EV_LIST, 10);
    clock.Advance(1000);
    // The list event has cleared the flag, but only 1001 ms have passed since the last request.
    EXPECT_FALSE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick)) << "within 3000 ms";

    // A tick counter that wraps between two requests still counts forward.
    const uint64_t toWrap = (uint64_t{1} << 32) - (clock.Now() & 0xFFFFFFFFu) - 1000;
    // Leaves the low 32 bits 1000 ms short of the wrap. The next opening adds 1 ms, so its request
    // is stored at 2^32 - 999.
    clock.Advance(toWrap);
    news.OnMarketingEvent(MKT_EV_LIST, 10);
    EXPECT_TRUE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick));
    EXPECT_GT(TDlgBrandPnl::LastFirstPageTick(), 0xFFFF0000u);
    news.OnMarketingEvent(MKT_EV_LIST, 10);
    clock.Advance(2500);
    EXPECT_FALSE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick)) << "2500 ms across the wrap";
    clock.Advance(600);
    // Counted from that request, the refused opening came after 2501 ms and this one after 3102
    // ms. The tick stored now is 3102 - 999 = 2103, which the last check finds below 5000.
    EXPECT_TRUE(opened(news, WM_BRDPNL_SHOWRESULTS, newsTick)) << "3100 ms across the wrap";
    EXPECT_LT(TDlgBrandPnl::LastFirstPageTick(), 5000u);
}

TEST_F(BrandPanelsTest, MicroBlogPagesSwitchAndShowPanelKeepsTheComposePage) {
    TDlgMbPnl mb;
    Make(mb);
    ASSERT_NE(mb.IntroPage().m_hWnd, nullptr);
    EXPECT_TRUE(mb.IntroPage().IsWindowVisible());
    EXPECT_EQ(Place(mb.IntroPage()), CRect(0, 0, 680, 488));
    // The pane starts at 679 while the page beside it ends at 680, so the two share one column of
    // pixels.
    ASSERT_NE(mb.ServicePane().m_hWnd, nullptr);
    EXPECT_EQ(Place(mb.ServicePane()), CRect(679, 0, 900, 486));

    // Sent as the page itself would send it, with its own address in the lParam. The message is
    // posted, so the switch shows only after pumping.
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
        // Both passes must start from the compose page, and the first one ends on the
        // introduction. Calling OnMessage directly with no sender also shows that the switch does
        // not need one.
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
    // Made without Make, so ShowPanel has not run and the panel is still hidden when the home
    // message comes.
    ASSERT_TRUE(fresh.Create(IDD_BRAND_PNL, host.get()));
    fresh.OnMessage(PGM_GOHOME, 0, 0, nullptr);
    EXPECT_EQ(fresh.ComposePage().m_hWnd, nullptr);
    ASSERT_NE(fresh.IntroPage().m_hWnd, nullptr);
    // The style bit is read because IsWindowVisible also looks at the parents and would answer
    // false inside a hidden panel.
    EXPECT_TRUE(fresh.IntroPage().GetStyle() & WS_VISIBLE) << "shown inside the hidden panel";
    EXPECT_NE(fresh.ServicePane().m_hWnd, nullptr);

    // Teardown takes the page windows with the panel.
    mb.DestroyWindow();
    // The page objects outlive their windows, so a handle left in one of them would point at a
    // destroyed window.
    EXPECT_EQ(mb.ComposePage().m_hWnd, nullptr);
    EXPECT_EQ(mb.IntroPage().m_hWnd, nullptr);
    EXPECT_EQ(mb.ContactPane().m_hWnd, nullptr);
}

TEST_F(BrandPanelsTest, TheNewsPanelOpensItsReleaseWindowFromTheIntroductionPage) {
    TDlgBrandPnl news;
    Make(news);
    ASSERT_NE(news.IntroPage().m_hWnd, nullptr);
    // The introduction is there from the first ShowPanel, while the release window waits for its
    // message.
    EXPECT_EQ(news.ReleaseWindow().m_hWnd, nullptr);
    news.IntroPage().PostMsg(PGM_OPENNEWSRELEASE, 0, reinterpret_cast<LPARAM>(&news.IntroPage()));
    ASSERT_TRUE(PumpUntil([&] { return news.ReleaseWindow().m_hWnd && news.ReleaseWindow().IsWindowVisible(); }));
    CRect placed;
    news.ReleaseWindow().GetWindowRect(&placed);
    EXPECT_EQ(placed.Size(), CSize(768, 518));
    EXPECT_EQ(news.ReleaseWindow().GetParent(), nullptr) << "free-standing";
    news.DestroyWindow();
    // The window is no child of the panel and would not go with it on that account; the panel's
    // teardown has to end it as well.
    EXPECT_EQ(news.ReleaseWindow().m_hWnd, nullptr);
    EXPECT_EQ(news.IntroPage().m_hWnd, nullptr);
}

}  // namespace
}  // namespace promodesk
