// The search compose page opened from the marketing window and used as a user uses it: presses
// and typing through the display's input, each message box answered by a press in it, and what
// the page shows read back from the display.
#include <cairo.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corekit/http_session.h"
#include "corekit/wait_bound.h"
#include "outside/services/product_service.h"
#include "outside/services/server.h"
#include "platform/gfx/pictures/picture.h"
#include "platform/net/posix_io.h"
#include "platform/testing/paint_due.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/engine/testing/engine_fixture.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/startup.h"
#include "promodesk/pages/testing/services_process_fixture.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/workspace/list_row.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"
#include "veneer/testing/product_skins.h"

namespace promodesk {
namespace {

class ProductByHandTest : public testing::MarketingWindowFixture {
protected:
    // The marketing window on its search page, and from its publish button the compose page
    // with its editor ready.
    TDlgProduct* OpenCompose() {
        main = std::make_unique<TDlgMarketing>();
        if (!main->CreateMain()) return nullptr;
        main->ShowWindow(SW_SHOW);
        main->ShowPage(0);
        T1_sem_DlgStartup& search = main->SearchPage();
        if (!veneer::testing::Press(search.PublishButton())) return nullptr;
        TDlgProduct& page = search.Compose();
        if (!page.m_hWnd || !PumpUntil([&] { return page.Editor().editor.IsDesignMode() == 1; })) return nullptr;
        return &page;
    }
    // What the display shows of a control of a top-level window, row by row, inside its edge:
    // there a rounded button's picture covers the ground whole (the ground at its corners is the
    // bottom band's, which a pointer over the band takes away).
    static std::vector<uint32_t> Shown(const veneer::TCtrl& ctrl) {
        const HWND top = ctrl.GetParent()->GetSafeHwnd();
        CRect window;
        ::GetWindowRect(top, &window);
        POINT origin{0, 0};
        ::ClientToScreen(top, &origin);
        CRect r = ctrl.GetRect();
        r.DeflateRect(3, 3);
        std::vector<uint32_t> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(platform::ui::headless::PixelAt(top, x + origin.x - window.left, y + origin.y - window.top));
        return pixels;
    }
    // The same after the whole window is drawn again from what it holds now.
    static std::vector<uint32_t> Redrawn(const veneer::TCtrl& ctrl) {
        ctrl.GetParent()->Invalidate(FALSE);
        platform::testing::PaintDue();
        return Shown(ctrl);
    }
};

// A title the service already holds is refused with a box; once the box is gone the publish
// button, enabled again, must look enabled at once: the box never covered it, so nothing but
// the enabling itself repaints it.
TEST_F(ProductByHandTest, AfterARefusedTitleThePublishButtonShowsEnabledAgain) {
    testing::SignedInEngine engine(env, 3);
    const int user = env.Server().Im().UserOfSession(engine.Session());
    ASSERT_GT(user, 0);
    const std::string title = "东莞五金冲压件";
    services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, title, 2, 101, 1);

    TDlgProduct* page = OpenCompose();
    ASSERT_NE(page, nullptr) << "the compose page did not open";
    veneer::TCtrl& publish = page->PublishButton();
    const std::vector<uint32_t> normal = Shown(publish);
    ASSERT_EQ(normal, Redrawn(publish)) << "the page is not drawn yet";

    // The title typed into its box (the hint goes as the box takes the focus); the content set
    // in the editor.
    platform::ui::headless::Click(page->Field(4001).m_hWnd, 10, 10);
    platform::ui::PumpPending();
    platform::ui::headless::Type(title.c_str());
    platform::ui::PumpPending();
    CString typed;
    page->Field(4001).GetWindowText(typed);
    ASSERT_STREQ(typed, title.c_str());
    ASSERT_EQ(page->Editor().editor.SetDocumentHTML("<p>长安镇厂家直供</p>"), S_OK);

    std::vector<uint32_t> faded;
    {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(publish));
        ASSERT_TRUE(PumpUntil([&] { return !page->InputsEnabled(); })) << "the press did not start the publication";
        platform::testing::PaintDue();
        faded = Shown(publish);
        ASSERT_TRUE(PumpUntil([&] { return confirm.Pressed() && page->CurrentStep() == TDlgProduct::TITLE; }));
        EXPECT_NE(confirm.Text().find("你确定要发布吗？"), std::string::npos) << confirm.Text();
    }
    EXPECT_NE(faded, normal) << "a disabled button is drawn faded";

    veneer::testing::PressInNextMessageBox refusal(veneer::testing::PressInNextMessageBox::kOk);
    ASSERT_TRUE(PumpUntil([&] { return refusal.Pressed() && page->InputsEnabled(); }));
    EXPECT_NE(refusal.Text().find("标题重复"), std::string::npos) << refusal.Text();
    EXPECT_EQ(page->CurrentStep(), TDlgProduct::IDLE);
    platform::testing::PaintDue();
    const std::vector<uint32_t> after = Shown(publish);
    EXPECT_NE(after, faded) << "the enabled button is still drawn faded";
    EXPECT_EQ(after, Redrawn(publish)) << "the button is not drawn as it is";

    // Once the pointer's marks are cleared (the dialog's scan), its own picture again.
    display.clock.Advance(1100);
    platform::ui::PumpPending();
    EXPECT_EQ(Shown(publish), normal);
}

// The progress dialog is a top-level window of its own: closed with the marketing window's
// close button, a running publication's dialog hides and comes back with the window, and a
// cancelled one's closes instead of floating over whatever the user turns to next.
TEST_F(ProductByHandTest, TheProgressDialogGoesWithTheMarketingWindow) {
    testing::SignedInEngine engine(env, 3);
    env.Controls().Script(services::ProductPath("url_request_marketing_id"), services::ScriptedReply::Of(200, "44"), 1);
    engine.Engine().SetPostLimit(2);
    TDlgProduct* page = OpenCompose();
    ASSERT_NE(page, nullptr) << "the compose page did not open";
    ASSERT_TRUE(PumpUntil([&] { return engine.Engine().HasSiteEntry(114) == 1; })) << "the page synced the sites";
    platform::ui::headless::Click(page->Field(4001).m_hWnd, 10, 10);
    platform::ui::PumpPending();
    platform::ui::headless::Type("随窗口关闭的进度");
    platform::ui::PumpPending();
    ASSERT_EQ(page->Editor().editor.SetDocumentHTML("<p>长安镇厂家直供</p>"), S_OK);
    env.Controls().ResetGate();
    env.Controls().HoldGate(true);
    {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(page->PublishButton()));
        ASSERT_TRUE(PumpUntil([&] { return confirm.Pressed(); }));
        EXPECT_NE(confirm.Text().find("你确定要发布吗？"), std::string::npos) << confirm.Text();
    }
    {
        veneer::testing::PressInNextMessageBox other(veneer::testing::PressInNextMessageBox::kOk);
        PumpUntil([&] { return env.Controls().Gate().inside == 2 || other.Pressed(); });
        ASSERT_FALSE(other.Pressed()) << other.Text();
    }
    TDlgProgress* progress = page->Progress();
    ASSERT_NE(progress, nullptr);
    const HWND box = progress->m_hWnd;
    ASSERT_TRUE(::IsWindowVisible(box));

    // Running: it goes with the window and comes back with it.
    ASSERT_TRUE(veneer::testing::Press(main->CloseButton()));
    ASSERT_FALSE(main->IsWindowVisible());
    EXPECT_FALSE(::IsWindowVisible(box)) << "the running publication's dialog stayed on the screen";
    main->ShowPage(0);
    EXPECT_TRUE(::IsWindowVisible(box)) << "the dialog did not come back with the window";

    // Cancelled: it goes for good.
    ASSERT_TRUE(veneer::testing::Press(progress->CancelButton()));
    env.Controls().HoldGate(false);
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::IDLE; })) << "the stopped publication ends";
    EXPECT_EQ(progress->StatusText().rfind("您已经取消了信息发布", 0), 0u) << progress->StatusText();
    ASSERT_TRUE(veneer::testing::Press(main->CloseButton()));
    EXPECT_FALSE(::IsWindow(box) && ::IsWindowVisible(box)) << "the cancelled publication's box floats on";
    EXPECT_EQ(page->Progress(), nullptr);
    main->ShowPage(0);
    EXPECT_FALSE(::IsWindow(box) && ::IsWindowVisible(box)) << "the closed box came back";
}

// The services as a program of their own, frozen (SIGSTOP) or killed (SIGKILL) by its process id
// in the middle of a publication, as a user's `kill` does; the client is the compose page of
// the marketing window, used through the display's input.
class PublishingAgainstAServicesProcess : public testing::AgainstAServicesProcess<ProductByHandTest> {
protected:
    static constexpr int kMidWay = 20;  // copies the services hold when the test cuts them

    // Level-2 sites of the search module beside the demo's four.
    int extraSites = 400;
    // A few posts at a time, so the publication is still under way when the test cuts it.
    int postLimit = 2;

    // The sites a publication can be cut in.
    void PrepareState(services::Server& made) override {
        services::AddProductSites(made, MKT_MODULE_SEARCH, 2, 1001, extraSites);
    }

    // The compose page opened from the marketing window, the title typed and the content set,
    // the publish button pressed and its question answered: the publication runs once the
    // progress dialog shows.
    TDlgProgress* StartPublication(const std::string& title) {
        TDlgProduct* page = OpenCompose();
        if (!page) return ADD_FAILURE() << "no compose page", nullptr;
        compose = page;
        if (!PumpUntil([&] { return Engine().HasSiteEntry(1000 + extraSites) == 1; }, 30000))
            return ADD_FAILURE() << "the sites did not sync", nullptr;
        Engine().SetPostLimit(postLimit);
        platform::ui::headless::Click(page->Field(4001).m_hWnd, 10, 10);
        platform::ui::PumpPending();
        platform::ui::headless::Type(title.c_str());
        platform::ui::PumpPending();
        if (page->Editor().editor.SetDocumentHTML("<p>长安镇厂家直供</p>") != S_OK) return nullptr;
        {
            veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
            if (!veneer::testing::QueuePress(page->PublishButton())) return ADD_FAILURE() << "no press", nullptr;
            if (!PumpUntil([&] { return confirm.Pressed(); }, 30000)) return ADD_FAILURE() << "no question", nullptr;
        }
        veneer::testing::PressInNextMessageBox failure(veneer::testing::PressInNextMessageBox::kOk);
        PumpUntil([&] { return page->CurrentStep() == TDlgProduct::PUBLISHING || failure.Pressed(); }, 30000);
        if (failure.Pressed()) return ADD_FAILURE() << "refused: " << failure.Text(), nullptr;
        return page->CurrentStep() == TDlgProduct::PUBLISHING ? page->Progress() : nullptr;
    }

    // Some sites have taken the post and the publication goes on: the bar is no sign of it (it
    // starts at a tenth before any post), the services' own count is.
    bool MidWay(int mid) {
        return PumpUntil([&] { return Copies(mid) >= kMidWay; }, 60000) && compose->CurrentStep() == TDlgProduct::PUBLISHING &&
               Copies(mid) < 4 + extraSites;
    }

    // 确定 on the ended box, then 查看结果: the title the result list shows for mid, or what kept
    // it from showing one.
    std::string TitleListedAfterOk(TDlgProgress& progress, int mid) {
        if (!veneer::testing::Press(progress.OkButton())) return "(确定 could not be pressed)";
        if (!veneer::testing::Press(main->SearchPage().ResultsButton())) return "(查看结果 could not be pressed)";
        TDlgResult& results = main->SearchPage().Results();
        if (!PumpUntil([&] { return results.m_hWnd && !results.Loading() && results.RowOf(mid) >= 0; }, 30000))
            return "(not listed)";
        CString shown;
        results.List().GetItemText(results.RowOf(mid), TDlgResult::COL_TITLE, shown);
        return static_cast<const char*>(shown);
    }
    // A double click on mid's row of the result list 查看结果 showed: its published-sites window
    // once it lists `rows` sites and waits for no more, else null.
    TDlgReleaseWebs* SitesListedFor(int mid, int rows) {
        TDlgResult& results = main->SearchPage().Results();
        TListCtrl& list = results.List();
        const int row = results.RowOf(mid);
        if (row < 0) return ADD_FAILURE() << "not listed", nullptr;
        const CRect title = list.GetItem(row)->Cell(TDlgResult::COL_TITLE)->Rect();
        display.clock.Advance(1000);  // no click before it makes this one the second of a pair
        platform::ui::PumpPending();
        platform::ui::headless::DoubleClick(list.Viewport()->Items().m_hWnd, title.left + 5, title.top + 5);
        TDlgReleaseWebs* webs = nullptr;
        PumpUntil([&] {
            webs = results.ReleaseWebs();
            return webs && webs->ItemId() == mid && webs->List().GetItemCount() >= rows && !webs->WaitingForSites();
        }, 30000);
        if (!webs || webs->List().GetItemCount() != rows)
            return ADD_FAILURE() << (webs ? webs->List().GetItemCount() : -1) << " sites listed of " << rows << ": "
                             << (webs ? webs->CountText() : std::string()),
               nullptr;
        return webs;
    }
    // The rows of the published-sites window that say their site never answered.
    static int UnknownRows(TDlgReleaseWebs& webs) {
        int unknown = 0;
        for (int row = 0; row < webs.List().GetItemCount(); ++row) {
            CString site;
            webs.List().GetItemText(row, TDlgReleaseWebs::COL_SITE, site);
            const std::string text = static_cast<const char*>(site);
            const std::string words = std::string("：") + MKT_RESULT_UNKNOWN;
            unknown += text.size() > words.size() && text.compare(text.size() - words.size(), words.size(), words) == 0;
        }
        return unknown;
    }
    // The virtual clock `ms` on, a tenth of a second at a time.
    void AdvanceBy(UINT ms) {
        for (UINT t = 0; t < ms; t += 100) {
            display.clock.Advance(100);
            platform::ui::PumpPending();
        }
    }
    bool ExecState(const std::string& sql) const {
        sqlite3* db = nullptr;
        bool done = sqlite3_open_v2(state.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
        if (done) {
            sqlite3_busy_timeout(db, 5000);
            done = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
        }
        sqlite3_close(db);
        return done;
    }

    TDlgProduct* compose = nullptr;
};

// Frozen half way, 取消 pressed, resumed: the posts that were on their way before the cancel are
// all the services ever get (no post waits out its time-out to be sent again), no site holds it
// twice, and the dialog says what the sites took before the cancel and what is not known.
TEST_F(PublishingAgainstAServicesProcess, CancelledWhileFrozenNothingMoreIsSentAndTheWordsSayWhatIsKnown) {
    ASSERT_TRUE(SignIn());
    TDlgProgress* progress = StartPublication("冻结时取消的五金件");
    ASSERT_NE(progress, nullptr) << "the publication did not start";
    const int mid = compose->Record().mid;
    ASSERT_TRUE(MidWay(mid)) << "no site took the post before the end";
    ASSERT_TRUE(proc->Freeze());
    platform::ui::PumpPending();
    ASSERT_LT(progress->Percent(), 100) << "the publication ended before the services froze";

    ASSERT_TRUE(veneer::testing::Press(progress->CancelButton()));
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_CANCELLED);
    EXPECT_EQ(progress->StatusText(), "您已经取消了信息发布");
    // The posts in flight end with the downloads' time-out: the publication ends, told.
    ASSERT_TRUE(AdvanceUntil([&] { return compose->CurrentStep() != TDlgProduct::PUBLISHING; }))
        << progress->StatusText();
    ASSERT_TRUE(proc->Resume());
    const PublishOutcome outcome = ReadPublishOutcome(mid);
    EXPECT_GT(outcome.unknown, 0) << "posts in flight when the services froze";
    EXPECT_GT(outcome.Published(), 0) << outcome.total << " total, " << outcome.unknown << " unknown, " << outcome.failed << " failed: " << outcome.reason << " / " << progress->StatusText() << " copies " << Copies(mid);
    char words[300];
    std::snprintf(words, sizeof(words), "您已经取消了信息发布，取消前已发布到%d个网站，%d个网站没有回应，结果未知",
                  outcome.Published(), outcome.unknown);
    EXPECT_EQ(progress->StatusText(), words);
    Shot(*progress, "progress_cancelled_frozen.png");

    // Each site posted has its result (taken, refused or unknown): that many posts went out,
    // all before the cancel. Resumed, the services take what reached them, and nothing else:
    // the client has nothing of this publication in flight once its downloads are done.
    const int posted = outcome.total;
    ASSERT_TRUE(PumpUntil([&] { return Copies(mid) >= posted; }, 30000)) << Copies(mid) << " of " << posted;
    ASSERT_TRUE(PumpUntil([&] { return Engine().RequestsInFlight() == 0; }, 30000));
    EXPECT_TRUE(AdvanceUntil([&] { return Engine().RequestsInFlight() == 0; }));
    EXPECT_EQ(Copies(mid), posted) << "copies sent after the cancel";
    EXPECT_EQ(ReadPublishOutcome(mid).total, posted) << "sites posted after the publication ended";
    EXPECT_EQ(SitesTwice(mid), 0) << "sites that got the product twice";
}

// Killed half way: the dialog does not say the publication is complete but what is known, with
// 重试. Started again on the same ports and state and signed in again, the client sends the
// report it could not send, and the result list shows the publication; 重试 then posts to the
// sites never posted, none twice.
TEST_F(PublishingAgainstAServicesProcess, KilledMidwayThePublicationIsNotToldCompleteAndReachesTheResultsAfterASignIn) {
    ASSERT_TRUE(SignIn());
    const std::string title = "服务中断时发布的模具";
    TDlgProgress* progress = StartPublication(title);
    ASSERT_NE(progress, nullptr) << "the publication did not start";
    const int mid = compose->Record().mid;
    ASSERT_TRUE(MidWay(mid)) << "no site took the post before the end";
    ASSERT_TRUE(proc->Kill());
    ASSERT_TRUE(AdvanceUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }))
        << progress->StatusText();
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_HELD) << progress->StatusText();
    EXPECT_EQ(progress->StatusText().find("发布已完成"), std::string::npos) << progress->StatusText();
    EXPECT_EQ(progress->StatusText().rfind("服务没有响应", 0), 0u) << progress->StatusText();
    EXPECT_TRUE(progress->RetryButton().IsVisible());
    Shot(*progress, "progress_held_killed.png");
    const PublishOutcome cut = ReadPublishOutcome(mid);
    ASSERT_GT(cut.Published(), 0);

    // Started again; signed in again: the report goes, and the result list shows the item.
    ASSERT_TRUE(proc->Start());
    ASSERT_TRUE(SignIn());
    ASSERT_TRUE(PumpUntil([&] { return Count("SELECT status FROM ps_products WHERE mid = ?", mid) == 2; }, 30000))
        << "the report did not reach the service; the services heard:" << RequestLog();
    // Every site known to have taken it is listed, and already when the status says so; so is
    // every site whose answer the kill cut off, as unknown.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", mid), cut.Published())
        << RequestLog();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid = 0", mid), cut.unknown);
    // The held box closed with 确定, 查看结果 lists the publication and every site it reached.
    EXPECT_EQ(TitleListedAfterOk(*progress, mid), title) << "the results do not list it";
    TDlgReleaseWebs* webs =
        SitesListedFor(mid, cut.Published() + cut.unknown + Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid < 0", mid));
    ASSERT_NE(webs, nullptr);
    EXPECT_EQ(UnknownRows(*webs), cut.unknown);
}

// The sites take every post but the services' store refuses the report (full or damaged): the box
// does not say complete but that the results did not reach the service, and nothing of the report
// is kept half. Once the store takes rows again, the next sign-in sends the report and the result
// list shows the publication with every site.
class ReportRefusedByAServicesProcess : public PublishingAgainstAServicesProcess {
protected:
    ReportRefusedByAServicesProcess() { extraSites = 2; }
};

TEST_F(ReportRefusedByAServicesProcess, ItsPublicationIsNotToldCompleteAndItsReportLandsWholeAfterTheNextSignIn) {
    ASSERT_TRUE(SignIn());
    ASSERT_TRUE(ExecState("CREATE TRIGGER refuse_results BEFORE INSERT ON ps_results WHEN NEW.infoid > 0 "
                          "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"));
    const std::string title = "结果未能存入的轴承";
    TDlgProgress* progress = StartPublication(title);
    ASSERT_NE(progress, nullptr) << "the publication did not start";
    const int mid = compose->Record().mid;
    ASSERT_TRUE(PumpUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }, 60000))
        << progress->StatusText();
    const int published = ReadPublishOutcome(mid).Published();
    EXPECT_EQ(published, 4 + extraSites);
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_HELD) << progress->StatusText();
    char words[300];
    std::snprintf(words, sizeof(words), "已发布到%d个网站，但发布结果未能送达服务，下次登录时将重新发送", published);
    EXPECT_EQ(progress->StatusText(), words);
    Shot(*progress, "progress_held_unstored.png");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ?", mid), 0) << "a report kept in part";
    EXPECT_NE(Count("SELECT status FROM ps_products WHERE mid = ?", mid), 2) << "told published without its sites";

    ASSERT_TRUE(ExecState("DROP TRIGGER refuse_results"));
    ASSERT_TRUE(SignIn());
    ASSERT_TRUE(PumpUntil([&] { return Count("SELECT status FROM ps_products WHERE mid = ?", mid) == 2; }, 30000))
        << "the report did not reach the service; the services heard:" << RequestLog();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", mid), published);
    EXPECT_EQ(TitleListedAfterOk(*progress, mid), title) << "the results do not list it";
}

// Frozen without a cancel: once three posts in a row have had no answer the publication holds,
// says what is known and offers 重试; resumed, 重试 pressed posts to the sites never posted and
// completes, nothing twice to one site and nothing again to a site that never answered.
// A hundred sites keep the frozen wait and its retry short.
class PublishingHeldAgainstAServicesProcess : public PublishingAgainstAServicesProcess {
protected:
    PublishingHeldAgainstAServicesProcess() { extraSites = 100; }
};

TEST_F(PublishingHeldAgainstAServicesProcess, FrozenThePublicationHoldsInWordsAndItsRetryCompletesIt) {
    ASSERT_TRUE(SignIn());
    const std::string title = "服务冻结时停下的模具";
    TDlgProgress* progress = StartPublication(title);
    ASSERT_NE(progress, nullptr) << "the publication did not start";
    const int mid = compose->Record().mid;
    auto record = std::make_unique<tagPRD_INFO>(compose->Record());
    ASSERT_TRUE(MidWay(mid)) << "no site took the post before the end";
    ASSERT_TRUE(proc->Freeze());
    // The words come within the bound of every wait on the services. The posts in flight left
    // before the freeze or just after it, with the answers that were on their way (the clock
    // stood still since): their time-out passes first, the engine takes their ends in, then the
    // rest of the bound passes.
    AdvanceBy(corekit::THttpSession::kResponseTimeoutMs);
    PumpUntil([&] { return Engine().CountPostsInFlight() == 0 || progress->State() != TDlgProgress::STATE_PUBLISHING; }, 10000);
    AdvanceBy(corekit::kServiceBoundMs - corekit::THttpSession::kResponseTimeoutMs);
    EXPECT_TRUE(PumpUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }, 10000))
        << "no words 30 s after the services froze: " << progress->StatusText();
    ASSERT_TRUE(AdvanceUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }))
        << progress->StatusText();
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_HELD) << progress->StatusText();
    EXPECT_EQ(progress->StatusText().rfind("服务没有响应", 0), 0u) << progress->StatusText();
    EXPECT_TRUE(progress->RetryButton().IsVisible());
    Shot(*progress, "progress_held_frozen.png");
    const PublishOutcome held = ReadPublishOutcome(mid);
    EXPECT_GT(held.unknown, 0);
    EXPECT_LT(held.total, 4 + extraSites) << "the frozen services were posted to until the end";

    ASSERT_TRUE(proc->Resume());
    ASSERT_TRUE(PumpUntil([&] { return Engine().RequestsInFlight() == 0; }, 30000));
    ASSERT_TRUE(veneer::testing::Press(progress->RetryButton()));
    ASSERT_TRUE(PumpUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }, 60000))
        << progress->StatusText();
    EXPECT_EQ(progress->StatusText().rfind("发布已完成", 0), 0u) << progress->StatusText();
    EXPECT_EQ(SitesTwice(mid), 0) << "sites that got the product twice";
    const PublishOutcome done = ReadPublishOutcome(mid);
    EXPECT_EQ(done.unknown, held.unknown) << "a site that never answered is posted again";
    EXPECT_EQ(done.total, 4 + extraSites) << "every site posted once";

    // What the words counted is what the user can open: the services hold a result of every
    // site the publication reached, the unknown ones as unknown, and 查看结果 lists them so.
    const int reached = done.total - done.failed;
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid >= 0", mid), reached) << RequestLog();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid = 0", mid), done.unknown);
    EXPECT_EQ(TitleListedAfterOk(*progress, mid), title) << "the results do not list it";
    // The forums of the module repeat it on their own: rows of their own.
    const int forums = Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid < 0", mid);
    TDlgReleaseWebs* webs = SitesListedFor(mid, reached + forums);
    ASSERT_NE(webs, nullptr);
    EXPECT_EQ(UnknownRows(*webs), done.unknown);
    char count[200];
    std::snprintf(count, sizeof(count), "已成功发布到 %d 个站点，%d 个站点没有回应，结果未知", done.Published() + forums,
                  done.unknown);
    EXPECT_EQ(webs->CountText(), count);

    // Published again once its results were listed: still nothing twice, nothing unknown lost.
    testing::EventRecorder page(Engine());
    ASSERT_EQ(PRD_PublishProduct(record.get(), MKT_MODULE_SEARCH), 0);
    ASSERT_TRUE(PumpUntil([&] { return !page.Of(MKT_EV_POSTDONE).empty(); }, 60000)) << RequestLog();
    EXPECT_EQ(SitesTwice(mid), 0) << "sites that got the product twice";
    EXPECT_EQ(ReadPublishOutcome(mid).unknown, done.unknown);
}

// Target sites at a port of the test's own: refused while nothing listens there, stalled while it
// takes connections and never reads them, and up once it carries each connection on to the
// services, whose site pages answer the posts.
class SitesPort {
public:
    SitesPort() {
        const int fd = platform::net::OpenLoopbackListener(0, 16, &port_);
        if (fd >= 0) ::close(fd);
    }
    ~SitesPort() {
        platform::net::RaiseEvent(stop_);
        if (accept_.joinable()) accept_.join();
        for (std::thread& t : carriers_) t.join();
        if (listen_ >= 0) ::close(listen_);
        ::close(stop_);
    }
    int Port() const { return port_; }
    bool Stall() { return Listen(); }
    bool Forward(int target) {
        if (listen_ < 0 && !Listen()) return false;
        accept_ = std::thread([this, target] {
            for (int in; (in = platform::net::AcceptNext(listen_, stop_)) >= 0;) {
                std::lock_guard<std::mutex> guard(lock_);
                carriers_.emplace_back([this, in, target] { Carry(in, target); });
            }
        });
        return true;
    }

private:
    bool Listen() {
        int bound = 0;
        listen_ = platform::net::OpenLoopbackListener(port_, 16, &bound);
        return listen_ >= 0 && bound == port_;
    }
    void Carry(int in, int target) {
        const int out = platform::net::ConnectLoopback(target);
        char chunk[16384];
        while (out >= 0) {
            pollfd fds[3] = {{in, POLLIN, 0}, {out, POLLIN, 0}, {stop_, POLLIN, 0}};
            if (::poll(fds, 3, -1) <= 0 || fds[2].revents) break;
            const int from = fds[0].revents ? in : out;
            const ssize_t n = ::recv(from, chunk, sizeof chunk, 0);
            if (n <= 0 || !platform::net::SendAll(from == in ? out : in, chunk, static_cast<size_t>(n))) break;
        }
        if (out >= 0) ::close(out);
        ::close(in);
    }
    int port_ = 0;
    int listen_ = -1;
    int stop_ = ::eventfd(0, EFD_CLOEXEC);
    std::mutex lock_;
    std::thread accept_;
    std::vector<std::thread> carriers_;  // joined once the accepting thread has ended
};

// A hundred target sites, three of them down while the services and the other sites answer at
// once (up to 32 posts in flight): the publication completes with what the others took, never
// held on the sites alone. A post that never reached its site (refused) failed, and a later
// publication of the product reaches the site once it answers; one sent and never answered
// (stalled) stays unknown and is not posted again.
struct DownSites {
    const char* name;
    bool stalled;
    int failed, unknown;  // of the first publication
    int reachedLater;     // sites of the three that the later publication reaches
};

class DownSitesAgainstAServicesProcess : public PublishingAgainstAServicesProcess,
                                         public ::testing::WithParamInterface<DownSites> {
protected:
    DownSitesAgainstAServicesProcess() {
        extraSites = 96;
        postLimit = kMaxPostsInFlight;
    }
};

TEST_P(DownSitesAgainstAServicesProcess, TheyNeverHoldThePublicationAndAFailedOneIsReachedLater) {
    const DownSites& c = GetParam();
    SitesPort down;
    ASSERT_TRUE(!c.stalled || down.Stall());
    ASSERT_TRUE(ExecState("UPDATE ps_sites SET url = 'http://127.0.0.1:" + std::to_string(down.Port()) +
                          "/site/' || id WHERE id BETWEEN 1001 AND 1003"));
    ASSERT_TRUE(SignIn());
    TDlgProgress* progress = StartPublication("三个网站不通时发布的模具");
    ASSERT_NE(progress, nullptr) << "the publication did not start";
    const int mid = compose->Record().mid;
    auto record = std::make_unique<tagPRD_INFO>(compose->Record());
    // The sites that answer have answered before the clock passes the downloads' time-out: a site
    // may hold its copy before its answer is back, so only the posts of the stalled sites may
    // still be on their way (the refused ones failed at once).
    ASSERT_TRUE(PumpUntil([&] {
        return progress->State() != TDlgProgress::STATE_PUBLISHING ||
               (Copies(mid) >= 97 && Engine().RequestsInFlight() <= 3 - c.failed);
    }, 60000));
    ASSERT_TRUE(AdvanceUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }))
        << progress->StatusText();
    EXPECT_EQ(progress->State(), TDlgProgress::STATE_COMPLETED) << progress->StatusText();
    const PublishOutcome first = ReadPublishOutcome(mid);
    EXPECT_EQ(first.total, 100);
    EXPECT_EQ(first.Published(), 97);
    EXPECT_EQ(first.failed, c.failed);
    EXPECT_EQ(first.unknown, c.unknown);

    // The three answer; the product is published again.
    ASSERT_TRUE(veneer::testing::Press(progress->OkButton()));
    ASSERT_TRUE(down.Forward(proc->HttpPort()));
    testing::EventRecorder page(Engine());
    ASSERT_EQ(PRD_PublishProduct(record.get(), MKT_MODULE_SEARCH), 0);
    ASSERT_TRUE(PumpUntil([&] { return !page.Of(MKT_EV_POSTDONE).empty(); }, 60000)) << RequestLog();
    EXPECT_EQ(page.Of(MKT_EV_POSTDONE).front().value, mid);
    const PublishOutcome later = ReadPublishOutcome(mid);
    EXPECT_EQ(later.Published(), 97 + c.reachedLater);
    EXPECT_EQ(later.unknown, c.unknown);
    EXPECT_EQ(SitesTwice(mid), 0) << "sites that got the product twice";
}

INSTANTIATE_TEST_SUITE_P(Sites, DownSitesAgainstAServicesProcess,
                         ::testing::Values(DownSites{"Refused", false, 3, 0, 3}, DownSites{"Stalled", true, 0, 3, 0}),
                         [](const ::testing::TestParamInfo<DownSites>& info) { return std::string(info.param.name); });

// Frozen before a step's answer: each step waits its bound and no longer, then a box says what is
// known, the inputs come back with the article, and the late answer, once the services resume,
// brings no other box. A save left unanswered is saved again under the same id: the retry
// publishes one copy of the article, not a second row beside the late one.
class ComposeBoundAgainstAServicesProcess : public PublishingAgainstAServicesProcess {
protected:
    static constexpr const char* kSave = "url_post_marketing_save_v6";
    ComposeBoundAgainstAServicesProcess() { extraSites = 2; }

    TDlgProduct* Compose(const std::string& title) {
        TDlgProduct* page = OpenCompose();
        if (!page) return ADD_FAILURE() << "no compose page", nullptr;
        compose = page;
        if (!PumpUntil([&] { return Engine().HasSiteEntry(1000 + extraSites) == 1; }, 30000))
            return ADD_FAILURE() << "the sites did not sync", nullptr;
        platform::ui::headless::Click(page->Field(4001).m_hWnd, 10, 10);
        platform::ui::PumpPending();
        platform::ui::headless::Type(title.c_str());
        platform::ui::PumpPending();
        if (page->Editor().editor.SetDocumentHTML("<p>冻结时保存的正文</p>") != S_OK) return nullptr;
        return page;
    }
    std::string WordsAfterTheBound() { return AgainstAServicesProcess::WordsAfterTheBound(TDlgProduct::kStepBoundMs); }
    // Resumed: what the services held is answered, and none of it brings a box.
    void ResumeQuietly() {
        ResumeWithoutABox();
        if (!compose) return;
        EXPECT_EQ(compose->CurrentStep(), TDlgProduct::IDLE);
        EXPECT_TRUE(compose->InputsEnabled());
    }
};

TEST_F(ComposeBoundAgainstAServicesProcess, FrozenEachStepEndsInWordsAndTheRetryPublishesOneCopy) {
    ASSERT_TRUE(SignIn());
    const std::string title = "冻结时保存的冲压件";
    TDlgProduct* page = Compose(title);
    ASSERT_NE(page, nullptr);
    const int before = SavedArticles();

    // Frozen before the press: the first step, the rights, is never answered.
    ASSERT_TRUE(proc->Freeze());
    ASSERT_TRUE(veneer::testing::QueuePress(page->PublishButton()));
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::RIGHTS; }));
    EXPECT_EQ(WordsAfterTheBound(), "服务器没有及时答复：信息未发布，可再点发布重试");
    EXPECT_EQ(page->CurrentStep(), TDlgProduct::IDLE);
    EXPECT_TRUE(page->InputsEnabled());
    CString kept;
    page->Field(4001).GetWindowText(kept);
    EXPECT_STREQ(kept, title.c_str()) << "the typed article is kept";
    ResumeQuietly();
    EXPECT_EQ(SavedArticles(), before);

    // Frozen as the save goes: whether it landed is not known, and not told as saved. The save
    // waits inside the services until they froze, so it cannot have been answered before.
    ASSERT_TRUE(HoldRequests(kSave, true));
    {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(page->PublishButton()));
        ASSERT_TRUE(PumpUntil([&] { return confirm.Pressed(); }, 30000));
        ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::SAVE || page->CurrentStep() == TDlgProduct::IDLE; }, 30000));
    }
    ASSERT_EQ(page->CurrentStep(), TDlgProduct::SAVE);
    ASSERT_TRUE(PumpUntil([&] { return HeldRequests(kSave) == 1; }, 30000)) << "the save did not reach the services";
    ASSERT_TRUE(proc->Freeze());
    EXPECT_EQ(WordsAfterTheBound(), "服务器没有及时答复：信息未发布；是否已保存，待服务器答复，可再点发布重试");
    EXPECT_EQ(page->CurrentStep(), TDlgProduct::IDLE);
    ASSERT_TRUE(proc->Resume());
    ASSERT_TRUE(HoldRequests(kSave, false));
    ResumeQuietly();

    // 发布 again: the same row is saved and published, once.
    {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(page->PublishButton()));
        ASSERT_TRUE(PumpUntil([&] { return confirm.Pressed(); }, 30000));
    }
    {
        veneer::testing::PressInNextMessageBox failure(veneer::testing::PressInNextMessageBox::kOk);
        PumpUntil([&] { return page->CurrentStep() == TDlgProduct::PUBLISHING || failure.Pressed(); }, 30000);
        ASSERT_FALSE(failure.Pressed()) << failure.Text();
    }
    ASSERT_EQ(page->CurrentStep(), TDlgProduct::PUBLISHING);
    TDlgProgress* progress = page->Progress();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }, 60000)) << progress->StatusText();
    EXPECT_EQ(progress->StatusText().rfind("发布已完成", 0), 0u) << progress->StatusText();
    EXPECT_EQ(SavedArticles(), before + 1) << "the unanswered save and its retry are two rows";
}

// The result list frozen before its answer: the load ends in words after its bound, not in an
// empty list that looks like nothing published, and 查看结果 again loads it once resumed.
TEST_F(ComposeBoundAgainstAServicesProcess, FrozenTheResultListEndsInWordsAndLoadsAgain) {
    ASSERT_TRUE(SignIn());
    main = std::make_unique<TDlgMarketing>();
    ASSERT_TRUE(main->CreateMain());
    main->ShowWindow(SW_SHOW);
    main->ShowPage(0);
    ASSERT_TRUE(proc->Freeze());
    ASSERT_TRUE(veneer::testing::Press(main->SearchPage().ResultsButton()));
    TDlgResult& results = main->SearchPage().Results();
    ASSERT_TRUE(results.m_hWnd && results.Loading());
    EXPECT_EQ(WordsAfterTheBound(), "服务器没有及时答复：发布结果未载入，可再点查看结果重试");
    EXPECT_FALSE(results.Loading());
    EXPECT_FALSE(results.SpinnerRunning()) << "the page still shows it waits";
    ResumeQuietly();

    veneer::testing::PressInNextMessageBox other(veneer::testing::PressInNextMessageBox::kOk);
    ASSERT_TRUE(veneer::testing::Press(main->SearchPage().ResultsButton()));
    EXPECT_TRUE(PumpUntil([&] { return !results.Loading() && !results.SpinnerRunning(); }, 30000));
    EXPECT_FALSE(other.Pressed()) << other.Text();
    EXPECT_GE(results.Total(), 0);
}

// Taken by 420 sites: the report, one line a site, is longer than the 32 KB a request body
// used to be held to. It reaches the services whole, the dialog says the publication is
// complete and 查看结果 lists it.
class PublishingToManySitesAgainstAServicesProcess : public PublishingAgainstAServicesProcess {
protected:
    PublishingToManySitesAgainstAServicesProcess() { extraSites = 416; }
};

TEST_F(PublishingToManySitesAgainstAServicesProcess, ItsReportReachesTheServicesAndTheResultsListIt) {
    ASSERT_TRUE(SignIn());
    const std::string title = "四百多个网站收录的模具";
    TDlgProgress* progress = StartPublication(title);
    ASSERT_NE(progress, nullptr) << "the publication did not start";
    const int mid = compose->Record().mid;
    Engine().SetPostLimit(16);
    ASSERT_TRUE(PumpUntil([&] { return progress->State() != TDlgProgress::STATE_PUBLISHING; }, 120000))
        << progress->StatusText();
    EXPECT_EQ(progress->StatusText().rfind("发布已完成", 0), 0u) << progress->StatusText();
    EXPECT_EQ(Count("SELECT status FROM ps_products WHERE mid = ?", mid), 2) << RequestLog();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid > 0", mid), 4 + extraSites);
    EXPECT_EQ(TitleListedAfterOk(*progress, mid), title) << "the results do not list it";
}

}  // namespace
}  // namespace promodesk
