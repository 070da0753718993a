// The marketing-index check page (page 5 of the main marketing window): the summary of the
// stored check and its advice, the way to the result page and to the website diagnosis, and
// the account data column, against the real engine and the local services.
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "interfaces/wirelink/im.h"
#include "outside/services/app_service.h"
#include "outside/services/product_service.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/check_panel.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// The time zone of the test, restored afterwards.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

TEST(CheckPageRules, RowsMapToTheirModulePages) {
    const struct {
        int index, code;
    } cases[] = {{0, 30000}, {1, 30001}, {2, 30002}, {3, 30004}, {4, 30003}, {5, -1}, {-1, -1}};
    for (const auto& c : cases) EXPECT_EQ(CheckRowBuiltinCall(c.index), c.code) << c.index;
}

TEST(CheckPageRules, TimesShowNeverForZeroAndZeroFilledLocalTimeElse) {
    ScopedTimeZone zone("UTC-8");  // POSIX sign: eight hours east
    const struct {
        int lastdate;
        const char* shown;
    } cases[] = {{0, "从未检测"}, {-5, "从未检测"}, {1, "1970-01-01 08:00:01"}, {1700000000, "2023-11-15 06:13:20"}};
    for (const auto& c : cases) EXPECT_EQ(CheckTimeText(c.lastdate), c.shown) << c.lastdate;
}

// A result page that counts how often it was shown and can ask to go back.
class FakeResultPage : public TFive_Check_DlgResult {
public:
    void Back() {
        if (callback_) callback_(3, 0, 0, user_);
    }
};

class CheckPanelTest : public testing::PageFixture {
protected:
    void TearDown() override {
        if (main) main->DestroyWindow();
        main.reset();
        panel.reset();
        PageFixture::TearDown();
    }
    // The main window on page 5; the result page is the fake.
    void OpenMain() {
        main = std::make_unique<TDlgMarketing>();
        main->CheckPage().SetResultPageMaker([this] {
            auto page = std::make_unique<FakeResultPage>();
            fake = page.get();
            return page;
        });
        ASSERT_TRUE(main->CreateMain());
        main->ShowPage(5);
        ASSERT_NE(main->CheckPage().m_hWnd, nullptr);
    }
    TFive_Check_DlgSum& Summary() { return main->CheckPage().Summary(); }
    TFive_Check_DlgData& Data() { return main->CheckPage().Data(); }
    int UserOf(testing::SignedInEngine& engine) { return env.Server().Im().UserOfSession(engine.Session()); }
    // The value a label's middle part writes on the page.
    static std::string Shown(TMultiTextLabel& label) {
        CString text;
        label.Part(2).GetText(text);
        return text.GetString();
    }
    static void Click(veneer::TDialog&, veneer::TCtrl& button) {
        ASSERT_TRUE(veneer::testing::Press(button));
    }

    testing::ScopedFakeAppMgr apps;
    std::unique_ptr<TDlgMarketing> main;
    std::unique_ptr<TFive_Check_DlgPnl> panel;
    FakeResultPage* fake = nullptr;
};

TEST_F(CheckPanelTest, WithoutAnEngineEveryValueKeepsItsDash) {
    panel = std::make_unique<TFive_Check_DlgPnl>();
    ASSERT_TRUE(panel->Create(IDD_CHECK_PANEL, host.get()));
    EXPECT_EQ(panel->ShowPage(), 1);
    platform::ui::PumpPending();
    TFive_Check_DlgData& data = panel->Data();
    EXPECT_EQ(data.UserName(), "-") << "no one signed in to wirelink";
    EXPECT_EQ(data.Points(), "-");
    EXPECT_EQ(data.Package(), "-");
    for (int row = 0; row < TFive_Check_DlgData::ROW_COUNT; ++row) EXPECT_EQ(data.Count(row), "-") << row;
    EXPECT_EQ(data.LastCheckTime(), "-");
    EXPECT_EQ(data.LastCheckScore(), "");
    EXPECT_EQ(panel->Summary().TimeValue(), "-");
    EXPECT_EQ(panel->Summary().ScoreValue(), "-");
    EXPECT_NE(data.RefreshTimer(), 0u);
    // Without an owner the website-diagnosis button does nothing.
    Click(data, data.WebCheckButton());
    // The empty result page stands in for the check run; request 3 goes back.
    Click(panel->Summary(), panel->Summary().CheckButton());
    ASSERT_NE(panel->ResultPage(), nullptr);
    EXPECT_TRUE(panel->ResultPage()->IsWindowVisible());
    EXPECT_FALSE(panel->Summary().IsWindowVisible());
    panel->BackToSummary();
    EXPECT_FALSE(panel->ResultPage()->IsWindowVisible());
    EXPECT_TRUE(panel->Summary().IsWindowVisible());
}

TEST_F(CheckPanelTest, TheSummaryShowsTheStoredMarketingCheckAndItsAdvice) {
    ScopedTimeZone zone("UTC-8");
    testing::SignedInEngine engine(env, 3);
    const int user = UserOf(engine);
    // The website diagnosis's own result must never show here.
    services::SetCheckResult(env.Server(), user, 2, 12, 1600000000);
    OpenMain();
    // Nothing stored yet: the service answers 0 and the engine knows no result.
    ASSERT_TRUE(PumpUntil([&] { return Summary().TimeValue() != "-"; }));
    EXPECT_EQ(Summary().TimeValue(), "从未检测");
    EXPECT_EQ(Summary().Caption(), "您从未体检过， 请立即体检！");
    EXPECT_EQ(Summary().ScoreValue(), "-") << "the score label keeps its text";

    const int when = 1700000000;
    const struct {
        int lastdate, score;
        const char* caption;
    } cases[] = {{0, 95, "您从未体检过， 请立即体检！"},
                 {when, 40, "您的网络营销得分偏低， 请立即提升或者重新体检"},
                 {when, 41, "您的网络营销得分中等， 请立即提升或者重新体检"},
                 {when, 70, "您的网络营销得分中等， 请立即提升或者重新体检"},
                 {when, 71, "您的网络营销得分良好， 请立即提升或者重新体检"},
                 {when, 90, "您的网络营销得分良好， 请立即提升或者重新体检"},
                 {when, 91, "您的网络营销得分优秀， 请立即提升或者重新体检"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.score);
        services::SetCheckResult(env.Server(), user, 1, c.score, c.lastdate);
        CHK_RequestCheckResult(MKT_MODULE_CHECK);
        ASSERT_TRUE(PumpUntil([&] {
            return Summary().Caption() == c.caption && Data().LastCheckScore() == std::to_string(c.score);
        }));
        if (c.lastdate == 0) {
            EXPECT_EQ(Summary().TimeValue(), "从未检测");
            EXPECT_EQ(Data().LastCheckTime(), "从未检测");
        } else {
            // The summary and the data column show the one check's time in one form.
            EXPECT_EQ(Shown(Summary().TimeLabel()), "2023-11-15 06:13:20");
            EXPECT_EQ(Summary().ScoreLabel(), "综合得分:");
            EXPECT_EQ(Summary().ScoreValue(), std::to_string(c.score) + "分");
            EXPECT_EQ(Shown(Data().TimeRow()), "2023-11-15 06:13:20");
        }
    }
    // An uploaded result makes the summary ask again.
    CHK_UploadCheckResult(88, MKT_MODULE_CHECK);
    ASSERT_TRUE(PumpUntil([&] { return Summary().ScoreValue() == "88分"; }));
    EXPECT_EQ(Summary().Caption(), "您的网络营销得分良好， 请立即提升或者重新体检");
    EXPECT_NE(Summary().TimeValue(), "2023-11-15 06:13:20") << "the time of the upload";
}

TEST_F(CheckPanelTest, RequestsShowTheResultPageGoBackAndOpenTheWebsiteDiagnosis) {
    testing::SignedInEngine engine(env, 3);
    OpenMain();
    TFive_Check_DlgPnl& panel = main->CheckPage();
    Click(Summary(), Summary().CheckButton());
    ASSERT_NE(fake, nullptr);
    EXPECT_EQ(panel.ResultPage(), fake);
    EXPECT_TRUE(fake->IsWindowVisible());
    EXPECT_FALSE(Summary().IsWindowVisible());
    EXPECT_EQ(::GetParent(fake->m_hWnd), panel.m_hWnd);
    fake->Back();
    EXPECT_FALSE(fake->IsWindowVisible());
    EXPECT_TRUE(Summary().IsWindowVisible());
    Click(Summary(), Summary().CheckButton());
    EXPECT_TRUE(fake->IsWindowVisible()) << "the page is made once and shown again";

    EXPECT_EQ(main->CurrentPage(), 5);
    Click(Data(), Data().WebCheckButton());
    EXPECT_EQ(main->CurrentPage(), 6) << "through the manager's event (15, 6)";
    EXPECT_FALSE(panel.IsWindowVisible());
}

TEST_F(CheckPanelTest, TheAccountDataComeFromWirelinkTheScoreAndEachModulesOwnTotals) {
    ScopedTimeZone zone("UTC-8");
    improto::UserRecord profile;
    profile.name = "王经理";
    env.Server().Im().AddAccount("boss", "boss-pass", profile);
    ASSERT_EQ(TNW_Login("127.0.0.1", env.Server().ImPort(), "boss", "boss-pass"), TNW_LOGIN_OK);
    struct SignOut {
        ~SignOut() { TNW_Logout(); }
    } signOut;
    testing::SignedInEngine engine(env, 3);
    const int user = UserOf(engine);
    services::AddDemoResults(env.Server(), user, 0, 9001, 3, 2);
    services::AddDemoResults(env.Server(), user, 1, 9101, 2, 2);
    MKT_ReportAppOpen(4, "客户管理", 1, 1);
    ASSERT_TRUE(PumpUntil([&] { return services::AppOpenRecords(env.Server()).size() == 1; }));
    services::SetCheckResult(env.Server(), user, 1, 66, 1700000000);
    OpenMain();
    TFive_Check_DlgData& data = Data();
    EXPECT_EQ(data.UserName(), "王经理");
    // Each value comes with its own answer and event, in any order: wait for all of them.
    const char* const totals[] = {"3", "2", "0", "0", "1"};
    const auto rowsIn = [&] {
        for (int row = 0; row < TFive_Check_DlgData::ROW_COUNT; ++row)
            if (data.Count(row) != totals[row]) return false;
        return true;
    };
    EXPECT_TRUE(PumpUntil([&] {
        return data.Points() == "65" && data.Package() == "营销标准版" && data.Stars().Level() == 2 && rowsIn() &&
               data.LastCheckScore() == "66" && data.LastCheckTime() == "2023-11-15 06:13:20";
    }));
    EXPECT_EQ(data.Points(), "65") << "60 and 5 for the one search item that passed review";
    EXPECT_EQ(data.Package(), "营销标准版") << "the package's name, not its ids";
    EXPECT_EQ(data.Stars().Level(), 2);
    for (int row = 0; row < TFive_Check_DlgData::ROW_COUNT; ++row) EXPECT_EQ(data.Count(row), totals[row]) << row;
    EXPECT_EQ(data.LastCheckScore(), "66");
    EXPECT_EQ(data.LastCheckTime(), "2023-11-15 06:13:20");

    // The engine takes every module's totals from any answer, but a row follows its own
    // module's message only; the search row only its summary event.
    services::AddDemoResults(env.Server(), user, 1, 9201, 4, 2);
    services::AddDemoResults(env.Server(), user, 0, 9301, 1, 2);
    services::AddDemoReleases(env.Server(), user, 9401, 1, 1);
    MKT_RequestSummary(MKT_MODULE_NEWS);
    // The news row shows the news module's event was handled; the engine holds every total by then.
    ASSERT_TRUE(PumpUntil([&] { return data.Count(TFive_Check_DlgData::ROW_NEWS) == "1"; }));
    tagMKT_SUMMARY trade{};
    MKT_GetModuleSummary(&trade, MKT_MODULE_TRADE);
    EXPECT_EQ(trade.total, 6);
    EXPECT_EQ(data.Count(TFive_Check_DlgData::ROW_TRADE), "2");
    EXPECT_EQ(data.Count(TFive_Check_DlgData::ROW_SEARCH), "3");
    data.SendMessage(2026, MKT_EV_LIST, 1);
    EXPECT_EQ(data.Count(TFive_Check_DlgData::ROW_SEARCH), "3") << "not the search row's event";
    data.SendMessage(2026, MKT_EV_SUMMARY, 1);
    EXPECT_EQ(data.Count(TFive_Check_DlgData::ROW_SEARCH), "4");
    EXPECT_EQ(data.Count(TFive_Check_DlgData::ROW_TRADE), "2");
    data.SendMessage(2027, MKT_EV_POSTDONE, 1);
    EXPECT_EQ(data.Count(TFive_Check_DlgData::ROW_TRADE), "6") << "any trade event";

    // Ten minutes on the platform clock ask the stored check again.
    services::SetCheckResult(env.Server(), user, 1, 58, 1700003600);
    const UINT first = data.RefreshTimer();
    for (int i = 0; i < 600; ++i) {
        display.clock.Advance(1000);
        platform::ui::PumpPending();
    }
    ASSERT_TRUE(PumpUntil([&] { return data.LastCheckScore() == "58"; }));
    EXPECT_EQ(data.LastCheckTime(), "2023-11-15 07:13:20");
    EXPECT_NE(data.RefreshTimer(), 0u);
    EXPECT_NE(data.RefreshTimer(), first) << "a new timer replaces the old";
}

TEST_F(CheckPanelTest, StarsFollowEachNewLevel) {
    panel = std::make_unique<TFive_Check_DlgPnl>();
    ASSERT_TRUE(panel->Create(IDD_CHECK_PANEL, host.get()));
    TStarMarkCtrl& stars = panel->Data().Stars();
    EXPECT_EQ(stars.Star(0).GetRect(), CRect(73, 63, 94, 85));
    EXPECT_EQ(stars.Star(4).GetRect(), CRect(145, 63, 167, 85));
    const struct {
        int level, marked;
    } cases[] = {{3, 3}, {5, 5}, {2, 2}, {0, 5}, {1, 1}, {6, 1}, {-1, 1}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        stars.SetLevel(c.level);
        EXPECT_EQ(stars.Level(), c.level);
        for (int i = 0; i < TStarMarkCtrl::kStars; ++i) EXPECT_EQ(stars.Marked(i), i < c.marked) << i;
    }
}

}  // namespace
}  // namespace promodesk
