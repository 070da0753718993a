// The micro-blog and news result windows and their URL windows against the real engine of a
// signed-in account on the local services; the engine's events reach them as the module panels
// pass them on.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/testing/picture_files.h"
#include "platform/ui/headless.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/brand_result.h"
#include "promodesk/pages/engine_link.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "promodesk/plugin/main_window.h"
#include "platform/testing/virtual_clock_fixture.h"
#include "veneer/draw.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using services::ProductPath;
using services::ScriptedReply;
using testing::PageFixture;

// Window messages, above WM_USER (1024), under which the two engine links notify the host. The
// numbers differ so that Route can tell the modules apart.
constexpr UINT kMbEvent = 2030;
constexpr UINT kNewsEvent = 2031;

// Both windows give their own text to states 2 and 3 and read the others tried here as not
// processed. State 2 is worded differently in each window, so the text has to come from the window
// and not from a shared table.
TEST(BrandResultTextTest, CellsOfBothWindows) {
    TDlgMbResult mb;
    TDlgBrdResult news;
    const struct {
        TDlgBrandResultBase* window;
        int status;
        const char* text;
    } states[] = {{&mb, 2, "已处理"}, {&mb, 3, "拒绝受理"}, {&mb, 1, "未处理"},  {&mb, 0, "未处理"},
                  {&news, 2, "完成"}, {&news, 3, "拒绝受理"}, {&news, 4, "未处理"}};
    for (const auto& s : states) EXPECT_STREQ(s.window->StatusText(s.status), s.text) << s.status;

    // The micro-blog cell takes out line breaks, including one at the end, because a post is shown
    // on one line. The news cell leaves its text as it came.
    EXPECT_EQ(mb.CellText("第一行\r\n第二行\n"), "第一行第二行");
    EXPECT_EQ(news.CellText("标题\r\n"), "标题\r\n");

    // A negative add time is no time of the service's.
    for (TDlgBrandResultBase* w : {static_cast<TDlgBrandResultBase*>(&mb), static_cast<TDlgBrandResultBase*>(&news)})
        EXPECT_EQ(w->TimeText(-1), "-");
    // The expected text is built with localtime_r, as the cells show local time; a fixed string
    // would hold in one time zone only.
    const std::time_t t = 1700000000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char expected[64];
    std::snprintf(expected, sizeof(expected), "%04d.%02d.%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    EXPECT_EQ(mb.TimeText(1700000000), expected);
    EXPECT_EQ(news.TimeText(1700000000), expected);
}

// The scheme is compared without regard to case and the address is returned exactly as given. A
// scheme with nothing after it is refused like a foreign scheme, and an empty string stands for a
// refusal.
TEST(BrandResultTextTest, OnlyWebAddressesOpen) {
    const struct {
        const char* url;
        const char* opened;
    } cases[] = {{"http://wb.example/1.html", "http://wb.example/1.html"},
                 {"HTTPS://wb.example/", "HTTPS://wb.example/"},
                 {"http://", ""},
                 {"javascript:alert(1)", ""},
                 {"file:///etc/passwd", ""},
                 {"C:\\Windows\\calc.exe", ""},
                 {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(TDlgResultUrl::OpenableAddress(c.url), c.opened) << c.url;
}

// Joins a signed-in engine, the local services and the result windows. The engine's events arrive
// as messages at the host window, are kept there as notes, and reach the windows when a test calls
// Route or RouteUntil.
class BrandResultTest : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // The engine signs in first, because its session is what the service is asked to turn into
        // the user number that the demo items are stored under.
        engine = std::make_unique<testing::SignedInEngine>(env, 3);
        user = env.Server().Im().UserOfSession(engine->Session());
        ASSERT_GT(user, 0);
        // Records the last launch argument, which is the address, instead of starting a browser.
        // An empty entry means a launch without arguments.
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.empty() ? "" : args.back()); });
        // The host window must exist before this, since its handle is where each link sends its
        // module's events.
        ASSERT_EQ(mbLink.Register(host->m_hWnd), 0);
        ASSERT_EQ(newsLink.Register(host->m_hWnd), 0);
    }
    // The order matters: the links go first so that no further events are sent to the host, then
    // the windows, then the engine they ask, and last the base fixture with the services the
    // engine talks to.
    void TearDown() override {
        mbLink.Remove();
        newsLink.Remove();
        mb.reset();
        news.reset();
        // The hook captures this fixture and must not outlast it.
        platform::ui::testing::SetShellLaunchHook(nullptr);
        engine.reset();
        PageFixture::TearDown();
    }

    // As the panels make their result windows.
    template <typename Window>
    std::unique_ptr<Window> Make(bool rounded) {
        auto w = std::make_unique<Window>();
        // Zeroed first, so every setting not named here is off. The type and size band are set
        // before Create, when the window is built from them.
        tagTDLG_TYPE type{};
        type.round = rounded ? 1 : 0;
        type.move = 1;
        type.frame = 1;
        w->SetType(&type);
        w->SetSizeBand(2, 2, 2, 2);
        // EXPECT and not ASSERT, because a function that returns a value cannot use gtest's ASSERT
        // macros. After a failed Create the test therefore goes on.
        EXPECT_TRUE(w->Create(IDD_BRAND_RESULT, CWnd::GetDesktopWindow()));
        w->ShowWindow(SW_SHOWNORMAL);
        w->SetWindowPos(nullptr, 0, 0, TDlgBrandResultBase::kWidth, TDlgBrandResultBase::kHeight, SWP_NOZORDER);
        MkCenter(w->m_hWnd);
        return w;
    }

    // The panels' routing of the module's engine events.
    void Route() {
        std::vector<testing::MessageSink::Note> notes;
        // The notes are taken out before any is handled. One that arrives while a window is at
        // work then waits for the next round, and the loop's iterators stay valid.
        notes.swap(host->notes);
        for (const auto& n : notes) {
            TDlgBrandResultBase* window = n.msg == kMbEvent ? static_cast<TDlgBrandResultBase*>(mb.get())
                                                            : static_cast<TDlgBrandResultBase*>(news.get());
            // A test usually makes one of the two windows; events for the other are dropped.
            if (!window) continue;
            // The lParam carries the event's value and the wParam its number. A list event hands
            // the value on whole, while for states and comments it is an item id and fits an int.
            const auto value = static_cast<MKT_EVENT_VALUE>(n.lParam);
            switch (static_cast<int>(n.wParam)) {
                case MKT_EV_LIST: window->OnListArrived(value); break;
                case MKT_EV_STATUS: window->OnStatus(static_cast<int>(value)); break;
                case MKT_EV_COMMENTS: window->OnComments(static_cast<int>(value)); break;
                // The URL window hangs below the result window and is told only that addresses
                // came, not for which item.
                case MKT_EV_URLS: window->ResultUrlWindow().OnUrlsArrived(); break;
                default: break;
            }
        }
    }
    // Delivery happens inside the condition, so every poll first hands over what has arrived and
    // then looks at the result.
    bool RouteUntil(const std::function<bool()>& done) {
        return PumpUntil([&] {
            Route();
            return done();
        });
    }

    // What a user sees of a page, taken as one value. Comparing whole snapshots keeps a wait from
    // ending while the rows are already new but the captions are still disabled.
    struct Shown {
        int rows;
        int firstId;
        std::string firstNumber;
        bool next;
        bool prev;
        bool operator==(const Shown&) const = default;
    };
    static Shown ShownBy(TDlgBrandResultBase& w) {
        Shown s{w.List().GetItemCount(), 0, "", w.CaptionCtrl(TDlgBrandResultBase::CAP_NEXT).IsEnable() != 0,
                w.CaptionCtrl(TDlgBrandResultBase::CAP_PREV).IsEnable() != 0};
        // An empty list has no front row id, so the id stays 0 and the number empty.
        if (s.rows > 0) {
            // The id is the row's data and the number is the text of the first column; they are
            // separate, as post 80014 may be shown as number 11.
            s.firstId = w.RowIds().front();
            s.firstNumber = Cell(w, 0, 0);
        }
        return s;
    }
    static std::string Cell(TDlgBrandResultBase& w, int row, int col) {
        CString text;
        w.List().GetItemText(row, col, text);
        return static_cast<const char*>(text);
    }
    // Changes the service's own database behind the engine's back, holding the service's state
    // mutex while the statement runs. The engine learns of the change when it asks again.
    void Sql(const std::string& statement) {
        std::lock_guard<std::mutex> g(env.Server().StateMutex());
        ASSERT_EQ(sqlite3_exec(env.Server().State(), statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << statement;
    }

    std::unique_ptr<testing::SignedInEngine> engine;
    int user = 0;
    std::vector<std::string> opened;
    // Each link is bound to one module and one message number; it does nothing for the test until
    // Register gives it the host window.
    TPageEngineLink mbLink{MKT_MODULE_WEIBO, kMbEvent};
    TPageEngineLink newsLink{MKT_MODULE_NEWS, kNewsEvent};
    std::unique_ptr<TDlgMbResult> mb;
    std::unique_ptr<TDlgBrdResult> news;
};

TEST_F(BrandResultTest, PagesAskOneMoreItemThanTheyShow) {
    mb = Make<TDlgMbResult>(true);
    // Ten posts: one page, no next page.
    services::AddDemoWeibos(env.Server(), user, 80000, 10, 1);
    EXPECT_EQ(mb->RequestPage(0, 10), 0);
    // The paging captions are disabled as soon as a page is asked for and come back with the
    // answer, so a second click cannot ask again in between.
    EXPECT_FALSE(mb->CaptionCtrl(TDlgBrandResultBase::CAP_NEXT).IsEnable());
    // Newest first: ids 80000 to 80009 put 80009 in the first row, while the number column starts
    // at 1.
    const Shown ten{10, 80009, "1", false, false};
    EXPECT_TRUE(RouteUntil([&] { return ShownBy(*mb) == ten; })) << ShownBy(*mb).rows;
    const auto asked = env.Controls().Requests(ProductPath("url_request_marketing_mbresult"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Param("b"), "0");
    // Ten rows are wanted and eleven asked for. The extra item is not shown; its presence is what
    // enables the next-page caption.
    EXPECT_EQ(asked[0].Param("c"), "11");

    // Eleven: the tenth row is the last shown and a next page exists.
    services::AddDemoWeibos(env.Server(), user, 80010, 1, 1);
    mb->RequestPage(0, 10);
    const Shown eleven{10, 80010, "1", true, false};
    EXPECT_TRUE(RouteUntil([&] { return ShownBy(*mb) == eleven; }));
    // Of 80010 down to 80000 the ten rows end at 80001; 80000 is the extra item.
    EXPECT_EQ(mb->RowIds().back(), 80001);

    services::AddDemoWeibos(env.Server(), user, 80011, 14, 1);  // 25 posts, 80000..80024
    // The newest of the 25 posts is 80024, so a page from start 10 opens with 80014 as number 11
    // and has 15 posts left, enough for a next page. From start 20 there are five left, 80004 to
    // 80000, and no next page.
    const struct {
        int start;
        Shown shown;
        int startAfter;
    } pages[] = {
        {10, {10, 80014, "11", true, true}, 10},
        {20, {5, 80004, "21", false, true}, 20},
        {-5, {10, 80024, "1", true, false}, 0},  // a start below 0 asks the first page
        {0, {10, 80024, "1", true, false}, 0},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.start);
        mb->RequestPage(p.start, 10);
        EXPECT_FALSE(mb->CaptionCtrl(TDlgBrandResultBase::CAP_PREV).IsEnable()) << "disabled while asking";
        EXPECT_TRUE(RouteUntil([&] { return ShownBy(*mb) == p.shown; })) << ShownBy(*mb).firstId;
        // The start is that of the page now shown; for the request at -5 it is 0.
        EXPECT_EQ(mb->Start(), p.startAfter);
    }
    // One line per post, its time in the micro-blog format.
    EXPECT_EQ(Cell(*mb, 0, 1), "演示微博80024第二行");
    EXPECT_EQ(Cell(*mb, 0, 2), mb->TimeText(1700000000 + 3600 * 13));  // the 14th of its batch
}

TEST_F(BrandResultTest, FailedAndEmptyPagesGiveThePagingBack) {
    mb = Make<TDlgMbResult>(false);
    services::AddDemoWeibos(env.Server(), user, 80000, 11, 1);
    mb->RequestPage(0, 10);
    const Shown first{10, 80010, "1", true, false};
    ASSERT_TRUE(RouteUntil([&] { return ShownBy(*mb) == first; }));

    // Pages past what the engine keeps: a failed download and an empty answer (the service lost
    // posts) leave the first page shown, with its captions back.
    const struct {
        // Both starts lie past the eleven posts, so nothing kept from the first page can answer
        // them and the scripted reply decides.
        int start;
        ScriptedReply reply;
    } answers[] = {{30, ScriptedReply::Of(500, "")}, {20, ScriptedReply::Of(200, "<lmr></lmr>")}};
    for (const auto& a : answers) {
        SCOPED_TRACE(a.start);
        env.Controls().Script(ProductPath("url_request_marketing_mbresult"), a.reply, 1);
        mb->RequestPage(a.start, 10);
        EXPECT_FALSE(mb->CaptionCtrl(TDlgBrandResultBase::CAP_NEXT).IsEnable());
        // The asking disabled the next-page caption, and the expected snapshot has it enabled. The
        // wait therefore ends only after the window has dealt with the answer.
        EXPECT_TRUE(RouteUntil([&] { return ShownBy(*mb) == first; }));
        // The start falls back to that of the page still shown; with the refused one kept, paging
        // would count on from a page nobody sees.
        EXPECT_EQ(mb->Start(), 0);
    }
}

// As the plug-in hands the engine's events to the main window, which routes them by module.
void CALLBACK ToMainWindow(int module, int event, MKT_EVENT_VALUE value, LONG_PTR main) {
    // The last argument is the main window's address, given when the callback was set. That window
    // must exist as long as the callback does.
    reinterpret_cast<TDlgMarketing*>(main)->RouteEngineEvent(module, event, value);
}

// The module panels of the main window pass the list event's value to their result windows: a
// page that failed, or came back empty, leaves the page shown with its numbers and captions.
TEST_F(BrandResultTest, ThroughThePanelsAFailedOrEmptyPageKeepsTheShownPage) {
    // Eleven items for each module, so that its first page fills ten rows and offers a next one.
    services::AddDemoWeibos(env.Server(), user, 80000, 11, 1);
    services::AddDemoReleases(env.Server(), user, 90000, 11, 1);
    platform::testing::ScopedVirtualClock clock;
    clock.Advance(TModulePanel::kFirstPageGapMs + 1);  // past any first page of an earlier test
    TDlgMarketing main;
    ASSERT_TRUE(main.CreateMain());
    MKT_SetEventCallback(&ToMainWindow, reinterpret_cast<LONG_PTR>(&main));
    // The window and the opening step are functions because they are used only after the module's
    // page has been shown, inside the loop.
    const struct {
        const char* name;
        int page;
        const char* listKey;
        std::function<TDlgBrandResultBase&()> window;
        std::function<void()> openResults;
    } modules[] = {
        {"micro-blog", 2, "url_request_marketing_mbresult", [&]() -> TDlgBrandResultBase& { return main.MbPanel().ResultWindow(); },
         [&] { main.MbPanel().PostMessage(WM_MBPNL_SHOWRESULTS, 0, 0); }},
        {"news", 3, "url_request_marketing_brdlist", [&]() -> TDlgBrandResultBase& { return main.BrandPanel().ResultWindow(); },
         [&] { main.BrandPanel().PostMessage(WM_BRDPNL_SHOWRESULTS, 0, 0); }},
    };
    for (const auto& m : modules) {
        SCOPED_TRACE(m.name);
        main.ShowPage(m.page);
        m.openResults();
        // The test asks for no page here. The ten rows come from the panel's automatic first page,
        // which is why the clock had to be past the gap.
        ASSERT_TRUE(PumpUntil([&] { return m.window().m_hWnd && ShownBy(m.window()).rows == 10; }));
        TDlgBrandResultBase& results = m.window();
        const Shown first = ShownBy(results);
        EXPECT_TRUE(first.next);
        EXPECT_FALSE(first.prev);
        const struct {
            const char* how;
            ScriptedReply reply;
        } answers[] = {{"failed", ScriptedReply::Of(500, "")}, {"empty", ScriptedReply::Of(200, "<lmr></lmr>")}};
        for (const auto& a : answers) {
            SCOPED_TRACE(a.how);
            // Every try of the download gets this answer.
            env.Controls().Script(ProductPath(m.listKey), a.reply, 0);
            // Counted before asking, so the wait below can tell this request from earlier ones to
            // the same address.
            const size_t asked = env.Controls().Requests(ProductPath(m.listKey)).size();
            results.RequestPage(30, 10);  // past every item, so nothing is cached for it
            EXPECT_FALSE(results.CaptionCtrl(TDlgBrandResultBase::CAP_NEXT).IsEnable());
            // Both halves are needed: the count shows that the service was really asked, and the
            // enabled caption that the window has handled the answer.
            ASSERT_TRUE(PumpUntil([&] {
                return env.Controls().Requests(ProductPath(m.listKey)).size() > asked &&
                       results.CaptionCtrl(TDlgBrandResultBase::CAP_NEXT).IsEnable();
            }));
            // Lets any message still waiting take effect first, so that a late change to the rows
            // would be caught by the comparison.
            platform::ui::PumpPending();
            EXPECT_EQ(ShownBy(results), first) << ShownBy(results).firstNumber;
            EXPECT_EQ(results.Start(), 0);
            // The scripted answer holds for every try, so it has to be taken away before the next
            // case starts.
            env.Controls().Clear(ProductPath(m.listKey));
        }
    }
    // The callback holds the address of a local object and is taken off before that window goes.
    MKT_SetEventCallback(nullptr, reinterpret_cast<LONG_PTR>(&main));
    main.DestroyWindow();
}

TEST_F(BrandResultTest, StatesCommentsAndRefreshingThem) {
    mb = Make<TDlgMbResult>(true);
    services::AddDemoWeibos(env.Server(), user, 80000, 3, 1);  // 80000 published, 80001 refused, 80002 not processed
    mb->RequestPage(0, 10);
    // The list and the comments arrive as separate events. Waiting for the rows alone could end
    // before the refusal's text is there.
    ASSERT_TRUE(RouteUntil([&] { return mb->List().GetItemCount() == 3 && !mb->TipsOf(80001).empty(); }));
    EXPECT_EQ(mb->RowIds(), (std::vector<int>{80002, 80001, 80000}));
    EXPECT_EQ(Cell(*mb, 0, 3), "未处理");
    EXPECT_EQ(Cell(*mb, 1, 3), "拒绝受理");
    EXPECT_EQ(Cell(*mb, 2, 3), "已处理");
    EXPECT_EQ(mb->TipsOf(80001), "内容不符合规范80001") << "the refusal's comment is the state's tips";
    EXPECT_EQ(mb->TipsOf(80000), "");

    // The row's status link asks that item's state.
    Sql("UPDATE ps_weibo SET status = 3 WHERE mbid = 80002");
    Sql("INSERT OR REPLACE INTO ps_comments(func, id, text) VALUES(3, 80002, 'too long')");
    // Handed over as the list would send it on a click: the command, the item of row 0, which is
    // 80002, and the list as sender.
    mb->OnMessage(TLM_LINKCLICK, TDlgBrandResultBase::kActionCommand, reinterpret_cast<LPARAM>(mb->List().GetItem(0)),
                  &mb->List());
    // The new state and its comment come in separate answers, so both are waited for.
    EXPECT_TRUE(RouteUntil([&] { return Cell(*mb, 0, 3) == "拒绝受理" && mb->TipsOf(80002) == "too long"; }));
    EXPECT_EQ(env.Controls().Requests(ProductPath("url_request_marketing_mbstatus")).back().Param("mbid"), "80002");

    // "刷新全部处理结果" asks every row.
    Sql("UPDATE ps_weibo SET status = 2");
    const size_t before = env.Controls().Requests(ProductPath("url_request_marketing_mbstatus")).size();
    ASSERT_TRUE(veneer::testing::Press(mb->CaptionCtrl(TDlgBrandResultBase::CAP_REFRESH)));
    // The last row read "已处理" already: only the service's count shows its request came.
    const auto asked = [&] { return env.Controls().Requests(ProductPath("url_request_marketing_mbstatus")).size(); };
    EXPECT_TRUE(RouteUntil([&] {
        // The exact count belongs to the condition: one request for each of the three rows and no
        // more.
        return Cell(*mb, 0, 3) == "已处理" && Cell(*mb, 1, 3) == "已处理" && Cell(*mb, 2, 3) == "已处理" &&
               asked() == before + 3;
    }));
    EXPECT_EQ(asked(), before + 3);
    // Events of no listed item change nothing.
    EXPECT_EQ(mb->OnStatus(-1), 1);
    mb->OnComments(-2);
}

TEST_F(BrandResultTest, NewsRowsShowNumbersTitlesAndTheEffectButtons) {
    news = Make<TDlgBrdResult>(false);
    services::AddDemoReleases(env.Server(), user, 90000, 3, 2);
    news->RequestPage(0, 10);
    // The tips of 90001 are waited for as well, since a refusal's comment comes after the rows.
    ASSERT_TRUE(RouteUntil([&] { return news->List().GetItemCount() == 3 && !news->TipsOf(90001).empty(); }));
    // "the number column = "%d" of start + row index + 1": under "ID" too, not the release's id.
    EXPECT_EQ(Cell(*news, 0, 0), "1");
    EXPECT_EQ(Cell(*news, 2, 0), "3");
    EXPECT_EQ(news->RowIds().front(), 90002) << "the id stays the row's data";
    EXPECT_EQ(Cell(*news, 0, 1), "演示新闻90002");
    // The demo items are one hour apart from 1700000000, and 90002 is the third of its batch,
    // hence two hours.
    EXPECT_EQ(Cell(*news, 0, 2), news->TimeText(1700000000 + 2 * 3600));
    // The state stands in column 4 here and in column 3 of the micro-blog window, because the news
    // list has its effect buttons in between.
    EXPECT_EQ(Cell(*news, 2, 4), "完成");
    EXPECT_EQ(Cell(*news, 1, 4), "拒绝受理");
    EXPECT_EQ(news->TipsOf(90001), "新闻来源不明90001");
    for (int row = 0; row < 3; ++row) {
        const TListCell* effect = news->List().GetItem(row)->Cell(3);
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->ButtonCount(), 3);
    }
    // The news window also asks for one item more than the ten it shows.
    EXPECT_EQ(env.Controls().Requests(ProductPath("url_request_marketing_brdlist")).back().Param("c"), "11");
}

// In the product's generated skin the result window's caption stands inside its title band, with
// band colour under and over its ink, read from the display.
TEST_F(BrandResultTest, TheCaptionStandsInsideTheTitleBand) {
    // With an error code the copy reports a failure instead of throwing, and the check below can
    // print the reason.
    std::error_code error;
    std::filesystem::copy(testing::ProcessProductSkinTree(), env.Folder().File("skins"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    // Pictures loaded for an earlier test may still be cached. The cache is emptied after the copy
    // and before the window is made, so the window draws from the new files.
    veneer::ClearSkinCache();
    news = Make<TDlgBrdResult>(false);
    platform::ui::PumpPending();
    news->UpdateWindow();
    // The mask drops the top byte and leaves the three colour channels.
    const auto pixel = [&](int x, int y) { return platform::ui::headless::PixelAt(news->m_hWnd, x, y) & 0xFFFFFF; };
    const uint32_t band = pixel(450, 16);  // right of the caption, mid-title
    int ink = 0;
    for (int y = 0; y < 32; ++y) {
        // One comparison covers both sides: rows 0 and 1 must differ from the band colour and rows
        // 2 to 31 must equal it.
        EXPECT_EQ(pixel(450, y) == band, y > 1) << "the band holds the title's rows (under the outline) at row " << y;
        // A pixel counts as ink when the upper four bits of every channel are set, that is from
        // 0xF0 up. This takes in nearly white edge pixels as well as pure white.
        for (int x = 0; x < 400; ++x)
            if ((pixel(x, y) & 0xF0F0F0) == 0xF0F0F0) ++ink;  // the white caption
    }
    EXPECT_GT(ink, 20) << "the caption";
}

// "Frame band at (7, 41)-(895, 500), control type 3, icon fram_band.png": the two pixels the list
// leaves of it show the band, also while the pointer rests on it.
TEST_F(BrandResultTest, TheFrameBandIsAPushControlShowingItsPictureInEveryState) {
    const std::string skin = env.Folder().File("skins/blue/");
    std::filesystem::create_directories(skin);
    // Two solid colours that cannot be confused, so that one pixel tells which picture was drawn.
    // They must be in place before the window is made.
    ASSERT_TRUE(platform::testing::SaveSolidPng(skin + "bg_T1_T2_release.png", 8, 8, RGB(20, 40, 220)));
    ASSERT_TRUE(platform::testing::SaveSolidPng(skin + "fram_band.png", 8, 8, RGB(200, 30, 30)));
    news = Make<TDlgBrdResult>(false);
    EXPECT_EQ(news->FrameBand().GetType(), veneer::TCTRL_PUSH);
    // The point (8, 300) lies in the strip at the band's left edge that the list leaves free.
    // Pending messages and painting are finished first, so the pixel read is the current one.
    const auto band = [&] {
        platform::ui::PumpPending();
        news->UpdateWindow();
        return platform::ui::headless::PixelAt(news->m_hWnd, 8, 300) & 0xFFFFFF;
    };
    // RGB(200, 30, 30) read back with red in the high byte: 200 is 0xC8 and 30 is 0x1E. At x = 4,
    // left of the band's edge at 7, the window's own colour 0x1428DC shows instead.
    EXPECT_EQ(band(), 0xC81E1Eu);
    EXPECT_EQ(platform::ui::headless::PixelAt(news->m_hWnd, 4, 300) & 0xFFFFFF, 0x1428DCu) << "the window's own picture beside it";
    platform::ui::headless::MoveMouse(news->m_hWnd, 8, 300);
    // The hover state is waited for by name, because the pixel is meant to stay the same and could
    // not show that the pointer had arrived.
    ASSERT_TRUE(PumpUntil([&] { return news->FrameBand().GetStatus() == veneer::TSTATUS_HOVER; }));
    EXPECT_EQ(band(), 0xC81E1Eu) << "hovered";
}

// The paging and refresh captions act as links: Tab reaches those enabled, marked, and Enter
// does what a click does (the next page, the page before, every row's state asked again).
TEST_F(BrandResultTest, TheCaptionLinksAreReachedByTabAndPressedByEnter) {
    mb = Make<TDlgMbResult>(true);
    services::AddDemoWeibos(env.Server(), user, 80000, 11, 1);
    mb->RequestPage(0, 10);
    const Shown first{10, 80010, "1", true, false};
    ASSERT_TRUE(RouteUntil([&] { return ShownBy(*mb) == first; }));
    const HWND hwnd = mb->m_hWnd;
    ::SetActiveWindow(hwnd);
    platform::ui::PumpPending();
    veneer::TLabel& next = mb->CaptionCtrl(TDlgBrandResultBase::CAP_NEXT);
    // The edge is read before the caption has the focus, as the picture to compare with once Tab
    // has reached it.
    const std::vector<uint32_t> unmarked = veneer::testing::FocusMarkEdge(next);
    // The captions end the order, below the list's ten rows; 上一页 is disabled on the first page.
    std::vector<std::string> round = veneer::testing::TabRound(hwnd, 13);
    EXPECT_EQ(std::vector<std::string>(round.begin() + 10, round.end()),
              (std::vector<std::string>{"[下一页]", "[刷新全部处理结果]", "[at 0,0]"}));
    // Going backwards from the last stop of the round above gives the same captions in reverse and
    // leaves the focus on 下一页, where the mark is then looked for.
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 2, true), (std::vector<std::string>{"[刷新全部处理结果]", "[下一页]"}));
    EXPECT_TRUE(veneer::testing::FocusMarkDrawn(unmarked, veneer::testing::FocusMarkEdge(next)));
    veneer::testing::PressKey(VK_RETURN);
    // The second page holds the eleventh post alone: id 80000, number 11, nothing after it.
    const Shown second{1, 80000, "11", false, true};
    ASSERT_TRUE(RouteUntil([&] { return ShownBy(*mb) == second; }));
    // 下一页 went disabled under the focus: the order starts again, from its end backwards.
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 2, true), (std::vector<std::string>{"[刷新全部处理结果]", "[上一页]"}));
    veneer::testing::PressKey(VK_RETURN);
    ASSERT_TRUE(RouteUntil([&] { return ShownBy(*mb) == first; }));

    const auto asked = [&] { return env.Controls().Requests(ProductPath("url_request_marketing_mbstatus")).size(); };
    const size_t before = asked();
    // Back on the first page 上一页 is disabled while it has the focus, so the order starts again and
    // one step backwards lands on the refresh caption.
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 1, true).front(), "[刷新全部处理结果]");
    veneer::testing::PressKey(VK_RETURN);
    // One request for each of the ten rows shown; the eleventh post is on the other page and is
    // not asked about.
    EXPECT_TRUE(RouteUntil([&] { return asked() == before + 10; }));
}

TEST_F(BrandResultTest, DoubleClickListsThePlacesAndOpensOnlyWebAddresses) {
    mb = Make<TDlgMbResult>(true);
    services::AddDemoWeibos(env.Server(), user, 80000, 2, 2);
    // A third place beside the two demo ones, with an address that must be listed but not opened.
    Sql("INSERT INTO ps_weibo_results(mbid, name, url) VALUES(80001, 'x', 'javascript:alert(1)')");
    mb->RequestPage(0, 10);
    ASSERT_TRUE(RouteUntil([&] { return mb->List().GetItemCount() == 2; }));

    // Row 0 is the newer post, 80001, the one with three places.
    mb->OnMessage(TLM_ITEMDBLCLK, 0, reinterpret_cast<LPARAM>(mb->List().GetItem(0)), &mb->List());
    TDlgMbUrl& url = mb->UrlWindow();
    ASSERT_NE(url.m_hWnd, nullptr);
    EXPECT_TRUE(url.IsWindowVisible());
    ASSERT_TRUE(RouteUntil([&] { return url.List().GetItemCount() == 3; }));
    const std::string base = env.BaseUrl();
    EXPECT_EQ(url.RowAddress(0), base + "/wb/1/80001.html");
    // The list keeps the address as it came; the check is made when a row is opened.
    EXPECT_EQ(url.RowAddress(2), "javascript:alert(1)");
    CString number;
    url.List().GetItemText(2, 0, number);
    EXPECT_STREQ(number, "3");

    // The first row shows that opening works at all; without it, an empty record would prove
    // nothing about the refused address.
    for (int row : {0, 2}) url.OnMessage(TLM_ITEMDBLCLK, 0, reinterpret_cast<LPARAM>(url.List().GetItem(row)), &url.List());
    EXPECT_EQ(opened, (std::vector<std::string>{base + "/wb/1/80001.html"})) << "a non-web address is refused";

    // Another item: the list is emptied at once, then holds that item's places; each of the
    // engine's answers (stored, then the service's) replaces it.
    mb->OnMessage(TLM_ITEMDBLCLK, 0, reinterpret_cast<LPARAM>(mb->List().GetItem(1)), &mb->List());
    // Read without any pumping in between, so the rows went during the double-click itself. The
    // places of the former item are never seen under the new one.
    EXPECT_EQ(url.List().GetItemCount(), 0);
    EXPECT_TRUE(RouteUntil([&] { return url.List().GetItemCount() == 2 && url.RowAddress(1) == base + "/wb/2/80000.html"; }));
    mb->OnMessage(TLM_ITEMDBLCLK, 0, reinterpret_cast<LPARAM>(mb->List().GetItem(0)), &mb->List());
    EXPECT_TRUE(RouteUntil([&] { return url.List().GetItemCount() == 3; }));
    // The result is the number of rows taken out.
    EXPECT_EQ(url.ClearList(), 3);
    EXPECT_EQ(url.List().GetItemCount(), 0);

    // The close button hides it.
    ASSERT_TRUE(veneer::testing::Press(url.CloseButton()));
    EXPECT_FALSE(url.IsWindowVisible());
}

TEST_F(BrandResultTest, NewsPlacesFillTheNewsUrlWindow) {
    news = Make<TDlgBrdResult>(false);
    // One release with two places, so the second row's address tells the places apart.
    services::AddDemoReleases(env.Server(), user, 90000, 1, 2);
    news->RequestPage(0, 10);
    ASSERT_TRUE(RouteUntil([&] { return news->List().GetItemCount() == 1; }));
    news->OnMessage(TLM_ITEMDBLCLK, 0, reinterpret_cast<LPARAM>(news->List().GetItem(0)), &news->List());
    TDlgBrdUrl& url = news->UrlWindow();
    ASSERT_TRUE(RouteUntil([&] { return url.List().GetItemCount() == 2; }));
    EXPECT_EQ(url.RowAddress(1), env.BaseUrl() + "/site/news2/90000.html");
    CString title;
    url.GetWindowText(title);
    EXPECT_STREQ(title, "新闻营销结果列表");
    // The request names the release's id, the row's data, and not the 1 shown in its number
    // column.
    EXPECT_EQ(env.Controls().Requests(ProductPath("url_request_marketing_brdurl")).back().Param("brdid"), "90000");
}

}  // namespace
}  // namespace promodesk
