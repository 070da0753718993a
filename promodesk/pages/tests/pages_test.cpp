// The shared page parts, the publishing progress dialog and the search start page, the start
// page against the real engine of a signed-in account on the local services.
#include <gtest/gtest.h>

#include <functional>

#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/progress.h"
#include "promodesk/pages/startup.h"
#include "platform/ui/headless.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::PageFixture;

// The id is the number before an optional ';' and nothing else may touch it: "12;1700000000" gives
// 12, while "12x" is refused whole rather than read as 12. Refused text, a negative number and one
// too large for an int (99999999999) all come out as 0, so callers can take 0 as "no id".
TEST(MarketingIdTest, AnswersOfTheIdRequest) {
    const struct {
        const char* answer;
        int id;
    } cases[] = {{"12", 12},   {"12;1700000000", 12}, {"70000", 70000}, {"0", 0}, {"x", 0},
                 {"", 0},      {"-3", 0},            {"12x", 0},       {";5", 0}, {"99999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(ParseMarketingId(c.answer), c.id) << c.answer;
}

// Pages hold ten rows and count from 1, while Begin() is a row index from 0: 25 rows round up to 3
// pages, and page 3 begins at (3 - 1) * 10 = 20.
TEST(ResultPagingTest, TwentyFiveRowsMakeThreePages) {
    TResultPaging paging;
    paging.SetTotal(25);
    EXPECT_EQ(paging.Pages(), 3);
    EXPECT_FALSE(paging.HasPrev());
    EXPECT_TRUE(paging.Go(3));
    EXPECT_FALSE(paging.HasNext());
    EXPECT_TRUE(paging.HasPrev());
    EXPECT_EQ(paging.Begin(), 20);
    // A refused move leaves the current page as it was, so a caller need not restore it.
    EXPECT_FALSE(paging.Go(4));
    EXPECT_EQ(paging.Current(), 3);

    const struct {
        const char* typed;
        int page;
    } typed[] = {{"4", 0}, {"0", 0}, {"2", 2}, {"3", 3}, {"", 0}, {"a", 0}, {"-1", 0}, {"1 ", 0}, {"9999999999", 0}};
    // Typed pages are judged against the present total, so this loop has to run while there are
    // still three pages: "4" gives 0 here only because page 4 does not exist. The text must be
    // digits alone; even the trailing space of "1 " refuses it.
    for (const auto& t : typed) EXPECT_EQ(paging.ParseTypedPage(t.typed), t.page) << t.typed;

    paging.SetTotal(-1);  // a failed list reads as none, never as a negative page count
    // No rows still count as one page, so the current page always has a valid number.
    EXPECT_EQ(paging.Pages(), 1);
    paging.SetTotal(40000);
    EXPECT_EQ(paging.Pages(), 4000);
}

class EngineLinkTest : public PageFixture {};

TEST_F(EngineLinkTest, KeepsItsModuleDropsSessionInvalidAndCarriesWholeValues) {
    TPageEngineLink link(MKT_MODULE_SEARCH, WM_MKT_EVENT);
    link.Register(host->m_hWnd);  // no engine yet: the window is kept all the same
    // The upper half, 70000, does not fit in 16 bits, so a pair squeezed into a 32-bit message
    // parameter would come out changed and fail the comparison in the loop.
    const MKT_EVENT_VALUE pair = MKT_EvPair(70000, 40000);
    const struct {
        int module;
        MKT_EVENT_VALUE value;
        bool posted;
    } cases[] = {{0, 5, true},  {1, 5, false}, {0, MKT_EV_SESSIONINVALID, false}, {0, MKT_EV_DOWNLOADFAILED, true},
                 {0, pair, true}, {3, pair, false}};
    for (const auto& c : cases) {
        host->notes.clear();
        // The callback gets the link's address as its context number and posts to the registered
        // window. The note exists only after the queue has been pumped, so the pump has to come
        // before the notes are read.
        TPageEngineLink::Callback(c.module, MKT_EV_LIST, c.value, reinterpret_cast<LONG_PTR>(&link));
        platform::ui::PumpPending();
        const auto got = host->Of(WM_MKT_EVENT);
        // Must be an ASSERT: the lines below read got[0], which does not exist when nothing
        // arrived.
        ASSERT_EQ(got.size(), c.posted ? 1u : 0u) << c.module << " " << c.value;
        if (c.posted) {
            EXPECT_EQ(got[0].wParam, static_cast<WPARAM>(MKT_EV_LIST));
            EXPECT_EQ(static_cast<MKT_EVENT_VALUE>(got[0].lParam), c.value);
        }
    }
    EXPECT_EQ(MKT_EvHigh(pair), 70000);
    link.Remove();
    // The link object is still alive here, only removed, so its address stays valid for the
    // callback. A message posted by mistake would wait in the queue past the clearing of the notes
    // and show up at the pump.
    TPageEngineLink::Callback(0, MKT_EV_LIST, 1, reinterpret_cast<LONG_PTR>(&link));
    host->notes.clear();
    platform::ui::PumpPending();
    EXPECT_TRUE(host->Of(WM_MKT_EVENT).empty()) << "nothing after removal";
}

class ProgressTest : public PageFixture {
protected:
    // The base comes first because the dialog needs the host window, which receives its notices.
    void SetUp() override {
        PageFixture::SetUp();
        dlg = std::make_unique<TDlgProgress>(nullptr, host->m_hWnd);
        ASSERT_TRUE(dlg->CreateProgress());
        dlg->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // The dialog goes before the base takes down the host window it reports to.
        dlg.reset();
        PageFixture::TearDown();
    }
    // Returns the notices gathered since host->notes was last cleared, not just the new ones. A
    // test that wants only the next notice has to call this, to drain the queue, and then clear
    // the notes.
    std::vector<testing::MessageSink::Note> Notices() {
        platform::ui::PumpPending();
        return host->Of(WM_PROGRESS_NOTIFY);
    }
    std::unique_ptr<TDlgProgress> dlg;
};

TEST_F(ProgressTest, TopMostSmallAndPublishingAtTenPercent) {
    CRect rect;
    dlg->GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 400);
    EXPECT_EQ(rect.Height(), 130);
    EXPECT_TRUE(dlg->GetExStyle() & WS_EX_TOPMOST);
    EXPECT_EQ(dlg->State(), TDlgProgress::STATE_PUBLISHING);
    EXPECT_EQ(dlg->Percent(), 10);
    EXPECT_EQ(dlg->StatusText(), "正在发布信息...");
    EXPECT_TRUE(dlg->CancelButton().IsVisible());
    EXPECT_FALSE(dlg->ViewButton().IsVisible());
    EXPECT_FALSE(dlg->OkButton().IsVisible());
}

// Above every window only while the publication runs: ended, a window opened later (a mail
// composer) comes over it instead of having its clicks and its questions taken.
TEST_F(ProgressTest, ItStaysAboveOtherWindowsOnlyWhileThePublicationRuns) {
    const struct {
        const char* how;
        std::function<void(TDlgProgress&)> end;
    } cases[] = {
        {"completed", [](TDlgProgress& d) { d.SendMessage(WM_PROGRESS_COMPLETE, 0, 0); }},
        {"cancelled", [](TDlgProgress& d) { d.ClickCancel(); }},
        {"held", [](TDlgProgress& d) { d.ShowHeld(TDlgProgress::HELD_NO_ANSWER, PublishOutcome{}); }},
    };
    // "held" has to stay the last case: the check after the loop goes on with the dialog it leaves
    // behind, and a cancelled one would refuse to return to publishing. Each case gets a new
    // dialog for the same reason.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        dlg = std::make_unique<TDlgProgress>(nullptr, host->m_hWnd);
        ASSERT_TRUE(dlg->CreateProgress());
        EXPECT_TRUE(dlg->GetExStyle() & WS_EX_TOPMOST);
        c.end(*dlg);
        EXPECT_FALSE(dlg->GetExStyle() & WS_EX_TOPMOST);
    }
    // Held, then tried again: above again while it runs.
    dlg->SetState(TDlgProgress::STATE_PUBLISHING);
    EXPECT_TRUE(dlg->GetExStyle() & WS_EX_TOPMOST);
}

TEST_F(ProgressTest, PercentagesOutOfRangeAreIgnored) {
    const struct {
        int percent;
        int shown;
    } cases[] = {{40, 40}, {-1, 40}, {101, 40}, {0, 0}, {100, 100}};
    // The cases share one dialog and depend on their order: 40 is set first, so that -1 and 101
    // can be seen to leave it alone. Both ends, 0 and 100, are accepted.
    for (const auto& c : cases) {
        dlg->SetPercent(c.percent);
        EXPECT_EQ(dlg->Percent(), c.shown) << c.percent;
    }
}

TEST_F(ProgressTest, CancelIsFinalAndReportedFirst) {
    dlg->SetPercent(30);
    dlg->ClickCancel();
    auto notes = Notices();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 0u);
    EXPECT_EQ(notes[0].lParam, 0);
    EXPECT_EQ(dlg->State(), TDlgProgress::STATE_CANCELLED);
    EXPECT_EQ(dlg->StatusText(), "您已经取消了信息发布");
    EXPECT_FALSE(dlg->CancelButton().IsVisible());
    EXPECT_TRUE(dlg->ViewButton().IsVisible() && dlg->ViewButton().IsEnable());
    EXPECT_TRUE(dlg->OkButton().IsVisible() && dlg->OkButton().IsEnable());

    dlg->ClickCancel();  // the button is gone: a second press reports nothing
    dlg->SetPercent(80);
    EXPECT_EQ(dlg->Percent(), 30);
    // The result tells whether the completion was taken: 0 after a cancel, 1 while the publication
    // is running. A completion that crosses with the cancel therefore cannot turn the end into a
    // success.
    EXPECT_EQ(dlg->SendMessage(WM_PROGRESS_COMPLETE, 0, 0), 0);
    dlg->SetState(TDlgProgress::STATE_PUBLISHING);
    EXPECT_EQ(dlg->State(), TDlgProgress::STATE_CANCELLED);
    EXPECT_EQ(dlg->StatusText(), "您已经取消了信息发布");
    EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(ProgressTest, EndButtonsReportHowThePublicationEnded) {
    const struct {
        bool cancelled;
        bool ok;
        // In the notice wParam names the button, 1 for view and 2 for OK, and lParam the way the
        // publication ended, 1 for cancelled and 2 for completed. The cancel itself is reported as
        // 0 and 0.
        WPARAM which;
        LPARAM how;
    } cases[] = {{false, true, 2, 2}, {false, false, 1, 2}, {true, true, 2, 1}, {true, false, 1, 1}};
    for (const auto& c : cases) {
        dlg = std::make_unique<TDlgProgress>(nullptr, host->m_hWnd);
        ASSERT_TRUE(dlg->CreateProgress());
        if (c.cancelled) {
            dlg->ClickCancel();
        } else {
            EXPECT_EQ(dlg->SendMessage(WM_PROGRESS_COMPLETE, 0, 0), 1);
            EXPECT_EQ(dlg->Percent(), 100);
            EXPECT_EQ(dlg->StatusText(), "发布已完成");
        }
        // Pumped before clearing, so that the cancel's own posted notice is delivered and thrown
        // away. Left in the queue, it would arrive with the button's notice and make two.
        Notices();
        host->notes.clear();
        c.ok ? dlg->ClickOk() : dlg->ClickView();
        const auto notes = Notices();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].wParam, c.which);
        EXPECT_EQ(notes[0].lParam, c.how);
    }
}

TEST_F(ProgressTest, TheButtonsAnswerAPressOfTheMouse) {
    // A failed ASSERT leaves only this lambda, not the test, so the checks after a press still
    // run.
    auto press = [&](veneer::TCtrl& button) { ASSERT_TRUE(veneer::testing::Press(button)); };
    press(dlg->CancelButton());
    EXPECT_EQ(dlg->State(), TDlgProgress::STATE_CANCELLED);
    Notices();
    host->notes.clear();
    press(dlg->OkButton());
    const auto notes = Notices();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].wParam, 2u);
}

// The end's words can take two lines: both show, one under the other, within the text's rows
// (a caption draws one line of its measured height unless it is laid out wrapped).
TEST_F(ProgressTest, WordsLongerThanALineShowOnTwoLines) {
    // The lines of text the status shows: bands of rows with dark pixels, apart by clear rows.
    auto shownLines = [&] {
        // Lets pending painting finish, so the pixels read are those of the present text.
        platform::ui::PumpPending();
        SIZE size{};
        const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(dlg->m_hWnd, &size);
        int lines = 0;
        bool inLine = false;
        for (int y = 8; y < 42 && y < size.cy; ++y) {
            bool ink = false;
            for (int x = 20; x < 380 && x < size.cx && !ink; ++x) {
                const uint32_t p = pixels[static_cast<size_t>(y) * size.cx + x];
                // Ink means that red, green and blue are all below 96; paler pixels, such as the
                // soft edges of letters, do not count.
                ink = ((p >> 16) & 0xFF) < 96 && ((p >> 8) & 0xFF) < 96 && (p & 0xFF) < 96;
            }
            // Adds one only where a clear row is followed by an inked one: rows clear, ink, ink,
            // clear, ink make 2 lines, however tall each is.
            lines += ink && !inLine;
            inLine = ink;
        }
        return lines;
    };
    ASSERT_TRUE(veneer::testing::Press(dlg->CancelButton()));
    EXPECT_EQ(shownLines(), 1) << dlg->StatusText();
    PublishOutcome outcome;
    outcome.total = 404;
    outcome.unknown = 61;
    dlg->ShowCancelOutcome(outcome);
    EXPECT_EQ(shownLines(), 2) << "\"" << dlg->StatusText() << "\" does not show on two lines";
}

TEST(StartPageFiguresTest, InclusionInDisplayOrderWithZeroAsDash) {
    tagMKT_INCLUSION counts{};
    // The figures all differ, so two engines put in each other's place would show. Sogou's 40000
    // is expected before Soso's 7, though it is set after it here.
    counts.inc_baidu = 3;
    counts.inc_google = 0;
    counts.inc_soso = 7;
    counts.inc_sogou = 40000;
    counts.inc_360 = 1;
    const auto texts = T1_sem_DlgStartup::InclusionTexts(counts);
    const std::array<std::string, 5> expected = {"3", "-", "40000", "7", "1"};  // Baidu Google Sogou Soso 360
    EXPECT_EQ(texts, expected);
}

class StartPageTest : public PageFixture {
protected:
    // Called by each test instead of SetUp, so that a test can start an engine before the page is
    // created. Such an engine is a local of the test body and is gone before TearDown destroys the
    // page.
    void Make() {
        page = std::make_unique<T1_sem_DlgStartup>();
        ASSERT_TRUE(page->Create(IDD_SEM_STARTUP, host.get()));
        page->ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        page.reset();
        PageFixture::TearDown();
    }
    std::unique_ptr<T1_sem_DlgStartup> page;
};

TEST_F(StartPageTest, WithoutAnEngineTheFiguresKeepTheirDash) {
    Make();
    platform::ui::PumpPending();
    EXPECT_EQ(page->PublishedFigure(), "-");
    EXPECT_EQ(page->SitesFigure(), "-");
    for (int i = 0; i < T1_sem_DlgStartup::INC_COUNT; ++i) EXPECT_EQ(page->InclusionFigure(i), "-");
    page->ShowEffect();  // the request fails at once: no wait is left behind
    EXPECT_FALSE(page->Waiting());
}

TEST_F(StartPageTest, FiguresOfANewAccountAndTheEffectButtonOnAnEmptyModule) {
    testing::SignedInEngine engine(env, 3);
    Make();
    // A dash means no answer yet, which is why leaving it is the sign to wait for. The success and
    // sites figures are read with no wait of their own, so they must be filled by the time the
    // published figure is.
    ASSERT_TRUE(PumpUntil([&] { return page->PublishedFigure() != "-"; }));
    EXPECT_EQ(page->PublishedFigure(), "0") << "a summary of 0 shows 0";
    EXPECT_EQ(page->SuccessFigure(), "0");
    EXPECT_EQ(page->SitesFigure(), "0");
    // Inclusion counts differ from the figures above: a zero among them is shown as a dash, so a
    // new account keeps its dashes even after an answer.
    for (int i = 0; i < T1_sem_DlgStartup::INC_COUNT; ++i) EXPECT_EQ(page->InclusionFigure(i), "-");

    const LPCSTR before = platform::ui::headless::CursorShape();
    page->ShowEffect();
    EXPECT_TRUE(page->Waiting());
    // Cursor shapes are compared as pointers. IDC_WAIT is a resource number cast to a string
    // pointer, so a comparison of the text would read an invalid address.
    EXPECT_EQ(platform::ui::headless::CursorShape(), IDC_WAIT);
    ASSERT_TRUE(PumpUntil([&] { return !page->Waiting(); })) << "the empty answer ends the wait";
    EXPECT_EQ(page->EffectProduct(), 0);
    EXPECT_EQ(platform::ui::headless::CursorShape(), before);
}

TEST_F(StartPageTest, PublishOpensOneComposePageAndRestoresIt) {
    Make();
    page->OpenCompose();
    TDlgProduct& compose = page->Compose();
    ASSERT_NE(compose.m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(compose.m_hWnd), nullptr) << "a top-level window";
    CRect rect;
    compose.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(TDlgProduct::kWidth, TDlgProduct::kHeight));
    // Zeroed first, so the minimum sizes checked below can only come from the handling of the
    // message.
    MINMAXINFO info{};
    compose.SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, TDlgProduct::kWidth);
    EXPECT_EQ(info.ptMinTrackSize.y, TDlgProduct::kHeight);
    // The typed text marks this very page: finding it again after the second OpenCompose, along
    // with the same window handle, shows that the page was restored and neither rebuilt nor
    // emptied.
    compose.Field(4001).SetWindowText("typed");
    const HWND first = compose.m_hWnd;
    compose.ShowWindow(SW_MINIMIZE);
    page->OpenCompose();
    EXPECT_EQ(compose.m_hWnd, first);
    EXPECT_FALSE(compose.IsIconic());
    CString title;
    compose.Field(4001).GetWindowText(title);
    EXPECT_STREQ(title, "typed");
}

}  // namespace
}  // namespace promodesk
