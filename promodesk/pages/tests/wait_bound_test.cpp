// The waits of the module pages on the services, against the services program frozen by its
// process id before their answer: each ends after its bound in words on the screen, the page
// comes back, the late answer once the services resume brings no box, and the same press asks
// again. The pages are the marketing window's, used through the display's input.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/ui/pump.h"
#include "promodesk/pages/startup.h"
#include "promodesk/pages/testing/services_process_fixture.h"
#include "promodesk/pages/trade_result.h"
#include "promodesk/pages/trade_startup.h"
#include "promodesk/pages/wait_bound.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

class PageWaitsAgainstAServicesProcess : public testing::AgainstAServicesProcess<testing::MarketingWindowFixture> {
protected:
    // One wait of a page: the page it is on, the control whose press starts it, what says the
    // page waits, and the words its end shows.
    struct Wait {
        const char* name;
        int page;
        std::function<veneer::TCtrl&(TDlgMarketing&)> control;
        std::function<bool(TDlgMarketing&)> waiting;
        const char* words;
        // What the user closes first to reach the control again (a window over it), or null.
        std::function<veneer::TCtrl&(TDlgMarketing&)> cover = nullptr;
        // What the late answer would show had it not been dropped, or null.
        std::function<bool(TDlgMarketing&)> lateShows = nullptr;
    };

    void Run(const Wait& c) {
        SCOPED_TRACE(c.name);
        main = std::make_unique<TDlgMarketing>();
        ASSERT_TRUE(main->CreateMain());
        main->ShowWindow(SW_SHOW);
        main->ShowPage(c.page);
        ASSERT_TRUE(proc->Freeze());
        ASSERT_TRUE(veneer::testing::Press(c.control(*main)));
        ASSERT_TRUE(c.waiting(*main)) << "the press started no wait";
        EXPECT_EQ(WordsAfterTheBound(corekit::kServiceBoundMs), c.words);
        EXPECT_FALSE(c.waiting(*main)) << "the page still shows it waits";
        EXPECT_TRUE(c.control(*main).IsEnable()) << "the control does not come back";

        ASSERT_TRUE(proc->Resume());
        {
            veneer::testing::PressInNextMessageBox late(veneer::testing::PressInNextMessageBox::kOk);
            EXPECT_TRUE(AdvanceUntil([&] { return Engine().RequestsInFlight() == 0; }));
            platform::ui::PumpPending();
            EXPECT_FALSE(late.Pressed()) << "the late answer brought a box: " << late.Text();
            EXPECT_TRUE(!c.lateShows || !c.lateShows(*main)) << "the late answer was not dropped";
        }

        // Asked again, it waits again and ends with the services' answer.
        if (c.cover) {
            ASSERT_TRUE(veneer::testing::Press(c.cover(*main)));
        }
        veneer::testing::PressInNextMessageBox answer(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(c.control(*main)));
        EXPECT_TRUE(PumpUntil([&] { return c.waiting(*main) || answer.Pressed(); }, 30000)) << "the retry was not taken";
        EXPECT_TRUE(AdvanceUntil([&] { return !c.waiting(*main); }));
        EXPECT_NE(answer.Text().rfind("服务器没有及时答复", 0), 0u) << answer.Text();
        main->DestroyWindow();
        main.reset();
        platform::ui::PumpPending();
    }
};

TEST_F(PageWaitsAgainstAServicesProcess, FrozenEachWaitEndsInWordsAndAsksAgain) {
    ASSERT_TRUE(SignIn());
    const Wait waits[] = {
        {"the search page's 展示效果 (the newest item)", 0,
         [](TDlgMarketing& m) -> veneer::TCtrl& { return m.SearchPage().EffectButton(); },
         [](TDlgMarketing& m) { return m.SearchPage().Waiting(); },
         "服务器没有及时答复：最新发布的信息未载入，可再点展示效果重试", nullptr,
         [](TDlgMarketing& m) { return m.SearchPage().ReleaseWebs() != nullptr; }},
        {"the trade result list", 1,
         [](TDlgMarketing& m) -> veneer::TCtrl& { return m.TradePage().ResultsButton(); },
         [](TDlgMarketing& m) { return m.TradePage().Results().Loading() || m.TradePage().Results().SpinnerRunning(); },
         "服务器没有及时答复：发布结果未载入，可关闭后再点展示效果重试",
         [](TDlgMarketing& m) -> veneer::TCtrl& { return m.TradePage().Results().TitleBar().CloseButton(); }},
    };
    for (const Wait& c : waits) Run(c);
}

}  // namespace
}  // namespace promodesk
