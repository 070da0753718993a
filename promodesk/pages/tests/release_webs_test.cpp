// The published-sites window against the real engine of a signed-in account on the local
// services: rows, cached counts, the inclusion checks in the search-engine stand-ins, the counts
// the service received, the engine searches and the opened pages.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <list>

#include "corekit/text_helpers.h"
#include "outside/services/product_service.h"
#include "platform/ui/headless.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/release_webs.h"
#include "promodesk/pages/startup.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/skin_tree.h"
#include "veneer/skin.h"
#include "veneer/testing/keyboard.h"

namespace promodesk {
namespace {

using testing::PageFixture;

TEST(ReleaseWebsAddressTest, OnlyWebAddressesOpen) {
    const struct {
        const char* text;
        const char* opened;
    } cases[] = {
        {"http://a.example/x.html", "http://a.example/x.html"},
        {"HTTPS://a.example/", "HTTPS://a.example/"},
        {"http%3A%2F%2Fa.example%2Fa%2F7.html", "http://a.example/a/7.html"},  // as the engine keeps it
        {"", ""},
        {"http://", ""},
        {"file:///etc/passwd", ""},
        {"C:\\Windows\\system32\\calc.exe", ""},
        {"javascript%3Aalert(1)", ""},
        {"\\\\share\\x", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TDlgReleaseWebs::OpenableAddress(c.text), c.opened) << c.text;
    EXPECT_EQ(TDlgReleaseWebs::OpenableAddress(nullptr), "");
}

// Each test runs against an engine of its own. A test either opens the window itself through Open,
// which fills webs, or creates page and lets the start page own the window. Launches from both
// ways end up in opened.
class ReleaseWebsTest : public PageFixture {
protected:
    // One launch request as the shell hook saw it. Only the last argument is kept, because that is
    // where the address stands.
    struct Opened {
        std::string program;
        std::string address;
    };

    // The engine comes first because the user is looked up from its session. A failed ASSERT here
    // keeps the test body from running, but TearDown still runs, so it has to cope with members
    // that were never filled.
    void SetUp() override {
        PageFixture::SetUp();
        engine = std::make_unique<testing::SignedInEngine>(env, 3);
        user = env.Server().Im().UserOfSession(engine->Session());
        ASSERT_GT(user, 0);
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string& program, const std::vector<std::string>& args) {
                // back() on an empty vector is undefined, so a launch without arguments is
                // recorded with an empty address.
                opened.push_back({program, args.empty() ? std::string() : args.back()});
            });
        // Eight sites from 103 on are 103 to 110, so the wait below looks for 110, the last of
        // them. Later tests that add sites set a higher version before they sync again.
        services::AddProductSites(env.Server(), MKT_MODULE_SEARCH, 0, 103, 8);
        services::SetProductSetting(env.Server(), "version", "2");
        MKT_SyncSiteList(MKT_MODULE_SEARCH);
        ASSERT_TRUE(PumpUntil([&] { return engine->Engine().HasSiteEntry(110) == 1; }));
    }
    // The windows go before the engine whose data they show. The hook captures this fixture, so it
    // is taken out before the fixture ends, and the base class comes last because the engine was
    // built on its env.
    void TearDown() override {
        page.reset();
        webs.reset();
        platform::ui::testing::SetShellLaunchHook(nullptr);
        engine.reset();
        PageFixture::TearDown();
    }

    // An item published to `sites` demo sites from 101 on; its record cached in the engine as
    // the pages find it (the newest of the module's list).
    int Publish(const std::string& title, int status, int sites = 2) {
        const int mid = services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, title, status, 101, sites);
        Cache(mid);
        return mid;
    }
    // Asks for the first ten items of the module's list and waits until the engine can hand out
    // the record of this one. An item outside those ten would not be brought in by this request.
    void Cache(int mid) {
        PRD_RequestResult(0, 10, MKT_MODULE_SEARCH);
        auto product = std::make_unique<tagPRD_INFO>();
        EXPECT_TRUE(PumpUntil([&] { return PRD_GetProduct(product.get(), mid) == 0; }));
    }
    // Returns the engine's records of the item's published pages in the engine's order, which the
    // tests match with the row numbers. The check is an EXPECT because gtest's fatal assertions
    // need a function that returns void. After a timeout the vector may be empty, so callers
    // assert its size before they index it.
    std::vector<tagMKT_RESULTURL> Results(int mid) {
        PRD_RequestResultUrls(mid, -1, 0, MKT_MODULE_SEARCH);
        std::list<tagMKT_RESULTURL> out;
        EXPECT_TRUE(PumpUntil([&] { return PRD_GetResults(mid, &out) > 0; }));
        return {out.begin(), out.end()};
    }
    // The notify window is set before Load, so that it is in place for whatever the load reports.
    // Open does not wait for rows: callers pump until the count they expect is there. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void Open(int mid) {
        webs = std::make_unique<TDlgReleaseWebs>();
        ASSERT_TRUE(webs->CreateWebs());
        webs->SetNotifyWnd(host->m_hWnd);
        webs->Load(mid, -1, 0);
        webs->ShowWindow(SW_SHOW);
    }
    // Runs queued messages until none are left. The limit of 200 rounds keeps messages that post
    // new ones from hanging the test. It neither moves the virtual clock nor waits for a network
    // answer.
    static void Settle() {
        for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    // An empty list has no checks either, so the row count is part of the condition; without it
    // the wait could end before the first row arrives. Use it only where rows are expected.
    bool ChecksDone() {
        return PumpUntil([&] { return webs->List().GetItemCount() > 0 && webs->Checks().empty() && !webs->Spinning(); });
    }
    std::string Cell(int row, int col) {
        CString text;
        webs->List().GetItemText(row, col, text);
        return static_cast<const char*>(text);
    }
    // The counts the service received for a published page, as it recorded the request.
    std::vector<services::RecordedRequest> Uploads() { return env.Controls().Requests(services::ProductPath("url_upload_incdata")); }

    // Members are destroyed in reverse order, so even without TearDown's resets the windows
    // declared below would go before the engine.
    std::unique_ptr<testing::SignedInEngine> engine;
    int user = 0;
    std::vector<Opened> opened;
    std::unique_ptr<TDlgReleaseWebs> webs;
    std::unique_ptr<T1_sem_DlgStartup> page;
};

// Goes through three stages: rows filled from cached counts while the checks are held up, the same
// rows after the checks, and the requests in which the counts reached the service.
TEST_F(ReleaseWebsTest, RowsShowCachedCountsAtOnceThenTheCheckedCountsAreUploaded) {
    const int mid = Publish("春季新品发布", 2, 3);
    const auto results = Results(mid);
    ASSERT_EQ(results.size(), 3u);
    // Row 0's page was checked before: its cached counts show at once, then the new answer.
    services::SetEngineCounts(env.Server(), results[0].url, {1, 0, 0, 0, 1});
    // 9000 is the id given to this check, and CHK_GetUrlInclusion returns it once the answer is
    // stored. The check must not add to the uploads counted at the end, where exactly three are
    // expected, one for each row.
    CHK_CheckUrlInclusion(results[0].url, 9000, MKT_MODULE_SEARCH);
    tagMKT_INCLUSION cached{};
    ASSERT_TRUE(PumpUntil([&] { return CHK_GetUrlInclusion(&cached, results[0].url) == 9000 && cached.inc_360 == 1; }));
    // The order is Baidu, Google, Soso, Sogou, 360, as in the parameter names further down. The
    // sums are 3+0+2+1+4 = 10, then 0, then 7 from Sogou alone. Google's place is 0 in all three
    // because its scripted replies carry no count.
    const std::array<int, 5> counts[3] = {{3, 0, 2, 1, 4}, {0, 0, 0, 0, 0}, {0, 0, 0, 7, 0}};
    for (int i = 0; i < 3; ++i) services::SetEngineCounts(env.Server(), results[i].url, counts[i]);
    // Google's answers come late and are no result pages (the counts stay as they were), so
    // the rows are seen before any check ends.
    auto slow = services::ScriptedReply::Of(200, "<html><head><title>x</title></head><body></body></html>");
    slow.delayBeforeHeadersMs = 1500;
    // Three replies, one for the Google request of each row's check.
    env.Controls().Script("/search", slow, 3);

    Open(mid);
    ASSERT_TRUE(PumpUntil([&] { return webs->List().GetItemCount() == 3; }));
    EXPECT_EQ(webs->CountText(), "已成功发布到 3 个站点");
    EXPECT_EQ(webs->TitleText(), "信息标题：春季新品发布");
    EXPECT_TRUE(webs->Spinning());
    // These lines must run while Google's replies are still held back. Once the checks end, the
    // set is empty and the cached figures below are replaced.
    EXPECT_EQ(webs->Checks().size(), 3u);
    // The cached counts were 1 for Baidu and 1 for 360, so the sum is 2 and the page counts as
    // included. Row 1 has no cached counts yet and reads as not included.
    EXPECT_EQ(Cell(0, TDlgReleaseWebs::COL_INCLUDED), "是");
    EXPECT_EQ(Cell(0, TDlgReleaseWebs::COL_COUNT), "2");
    EXPECT_EQ(Cell(1, TDlgReleaseWebs::COL_INCLUDED), "否");
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, TDlgReleaseWebs::COL_MARK), std::to_string(row + 1));
        // The row's parameter is the item's id, so it is the same in all three rows and does not
        // tell the pages apart.
        EXPECT_EQ(webs->List().GetItem(row)->GetParam(), mid);
        EXPECT_EQ(webs->List().GetItem(row)->Cell(TDlgReleaseWebs::COL_ENGINES)->ButtonCount(), 5);
    }

    ASSERT_TRUE(ChecksDone());
    const struct {
        const char* included;
        const char* sum;
    } shown[3] = {{"是", "10"}, {"否", "0"}, {"是", "7"}};
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Cell(row, TDlgReleaseWebs::COL_INCLUDED), shown[row].included) << row;
        EXPECT_EQ(Cell(row, TDlgReleaseWebs::COL_COUNT), shown[row].sum) << row;
    }
    // Waiting for three or more lets a surplus upload that has already come in fail the exact
    // comparison below, instead of running this wait into its timeout.
    ASSERT_TRUE(PumpUntil([&] { return Uploads().size() >= 3; }));
    const auto uploads = Uploads();
    ASSERT_EQ(uploads.size(), 3u) << "one upload per checked page";
    const char* names[5] = {"inc_baidu", "inc_google", "inc_soso", "inc_sogou", "inc_360"};
    for (int i = 0; i < 3; ++i) {
        // Uploads are matched by resid, so the test does not depend on the order in which the
        // checks finish.
        const auto it = std::find_if(uploads.begin(), uploads.end(), [&](const services::RecordedRequest& r) {
            return r.Param("resid") == std::to_string(results[i].resid);
        });
        ASSERT_NE(it, uploads.end()) << i;
        EXPECT_EQ(it->Param("mid"), std::to_string(mid));
        for (int e = 0; e < 5; ++e) EXPECT_EQ(it->Param(names[e]), std::to_string(counts[i][e])) << i << names[e];
    }
}

// In the product's generated skin each header cell shows one even band from its left to its
// right end, read from the display.
TEST_F(ReleaseWebsTest, HeaderCellsAreEvenToTheirRightEnds) {
    std::error_code error;
    std::filesystem::copy(testing::ProcessProductSkinTree(), env.Folder().File("skins"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    // Has to come after the copy and before the window is created, so that the window takes its
    // pictures from the copied tree and not from what was loaded earlier.
    veneer::ClearSkinCache();
    Open(Publish("春季新品发布", 2, 1));
    ASSERT_TRUE(ChecksDone());
    Settle();
    webs->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    for (int col = 0; col < 5; ++col) {
        veneer::TCtrl* cell = webs->List().HeaderCell(col);
        ASSERT_NE(cell, nullptr) << col;
        // The cell's rectangle is in the list's coordinates while the pixels are read from the
        // outer window. It is clipped to the list's client area first and then carried over by way
        // of the screen.
        CRect rect = cell->GetRect(), shown;
        webs->List().GetClientRect(&shown);
        rect.IntersectRect(rect, shown);  // the last cell runs on under the window's frame
        webs->List().ClientToScreen(&rect);
        webs->ScreenToClient(&rect);
        const int y = rect.top + rect.Height() / 2;
        // The reference colour is taken three pixels in from the left edge at half height. The
        // mask leaves only the three colour bytes to compare.
        const uint32_t middle = platform::ui::headless::PixelAt(webs->m_hWnd, rect.left + 3, y) & 0xFFFFFF;
        // For a cell from 0 to 100 the loop reads x = 3, 5 and so on up to 97, but a different
        // colour counts only from 90 on, since the caption may lie before that.
        for (int x = rect.left + 3; x < rect.right - 1; x += 2)
            if ((platform::ui::headless::PixelAt(webs->m_hWnd, x, y) & 0xFFFFFF) != middle) {
                // The caption's ink is no smear: only the cell's last tenth is looked at.
                if (x < rect.right - rect.Width() / 10) continue;
                ADD_FAILURE() << "column " << col << " at x " << x << " of " << rect.left << "-" << rect.right;
                // One report for each column is enough. The failure is not fatal, so the columns
                // after it are still looked at.
                break;
            }
    }
}

TEST_F(ReleaseWebsTest, SiteIconsWhereTheFileExistsElseTheDefault) {
    engine->Engine().SetIconDelays(10, 10);
    // The icon timer runs on the virtual clock, the downloads in real time: the clock moves at
    // most every few real milliseconds, so that a loaded machine's slow download does not see
    // its deadlines on that clock run out.
    auto last = std::chrono::steady_clock::now();
    // At most 20 virtual milliseconds pass for every 2 real ones, so the virtual clock runs no
    // more than ten times as fast as the real one.
    const auto tick = [&] {
        const auto now = std::chrono::steady_clock::now();
        if (now - last < std::chrono::milliseconds(2)) return;
        last = now;
        display.clock.Advance(20);
    };
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    tagMKT_SITEINFO site{};
    // The record can name an icon before its file is on disk, so the file itself is part of the
    // condition. The clock moves only through tick, which is why it is called inside the wait, and
    // the limit is raised to 60000 for the downloads.
    ASSERT_TRUE(PumpUntil([&] {
        tick();
        return engine->Engine().GetSiteEntry(&site, 101) == 0 && std::filesystem::is_regular_file(site.icon);
    }, 60000));
    const int mid = Publish("图标", 2, 2);
    tagMKT_SITEINFO second{};
    ASSERT_TRUE(PumpUntil([&] {
        tick();
        return engine->Engine().GetSiteEntry(&second, 102) == 0 && std::filesystem::is_regular_file(second.icon);
    }, 60000));
    std::filesystem::remove(second.icon);  // the record still names it; the row falls back
    Open(mid);
    ASSERT_TRUE(PumpUntil([&] { return webs->List().GetItemCount() == 2; }));
    // Row 0 is site 101 and still has its file. Row 1 is site 102, whose file was just removed, so
    // the theme's default picture stands in.
    EXPECT_EQ(webs->RowIcon(0), site.icon);
    EXPECT_EQ(webs->RowIcon(1), ThemeFolder() + "/market/default_html_icon.png");
    ASSERT_TRUE(ChecksDone());
}

TEST_F(ReleaseWebsTest, TwoRecordsWithOneUrlRunOneCheckAndShowItsCountsInBothRows) {
    // Publish is not used here because it caches at once; the mirrored result and its site must be
    // in place before the record is read.
    const int mid = services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, "镜像", 2, 101, 1);
    services::AddMirroredResult(env.Server(), mid, 131, 101);
    services::SetProductSetting(env.Server(), "version", "3");
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    ASSERT_TRUE(PumpUntil([&] { return engine->Engine().HasSiteEntry(131) == 1; }));
    Cache(mid);
    const auto results = Results(mid);
    ASSERT_EQ(results.size(), 2u);
    // The test rests on this: two records of different sites, 131 and 101, that carry the same
    // address.
    ASSERT_STREQ(results[0].url, results[1].url);
    services::SetEngineCounts(env.Server(), results[0].url, {2, 2, 2, 2, 2});

    Open(mid);
    ASSERT_TRUE(PumpUntil([&] { return webs->List().GetItemCount() == 2; }));
    // Checks are kept by address and not by row, so two rows lead to one. Its counts, five times
    // 2, then show as 10 in both.
    EXPECT_EQ(webs->Checks().size(), 1u);
    ASSERT_TRUE(ChecksDone());
    EXPECT_EQ(Cell(0, TDlgReleaseWebs::COL_COUNT), "10");
    EXPECT_EQ(Cell(1, TDlgReleaseWebs::COL_COUNT), "10") << "both rows of the page show its counts";
    ASSERT_TRUE(PumpUntil([&] { return !Uploads().empty(); }));
    // Runs what is still queued after the first upload, so that a second one set off from there
    // would be counted below.
    platform::ui::PumpPending();
    EXPECT_EQ(Uploads().size(), 1u);
    EXPECT_EQ(env.Controls().Hits("/search"), 1) << "one check asked Google once";
}

TEST_F(ReleaseWebsTest, OnlyADoubleClickOpensAndOnlyAPageWithFirstAddressText) {
    const struct {
        int status;
        bool opens;
    } cases[] = {{2, true}, {4, false}};  // under review: the engine keeps no first address text
    for (const auto& c : cases) {
        const int mid = Publish("打开", c.status, 1);
        const auto results = Results(mid);
        ASSERT_EQ(results.size(), 1u);
        // Confirms the premise for both cases: the reviewed item has a first address text, the one
        // under review has none.
        EXPECT_EQ(results[0].static_[0] != '\0', c.opens);
        Open(mid);
        ASSERT_TRUE(PumpUntil([&] { return webs->List().GetItemCount() == 1; }));
        CString site;
        webs->List().GetItemText(0, TDlgReleaseWebs::COL_SITE, site);
        const std::string page = TDlgReleaseWebs::OpenableAddress(results[0].static_);
        // The site column shows the decoded first address where there is one, and otherwise falls
        // back to the result's url.
        EXPECT_EQ(std::string(site), c.opens ? page : std::string(results[0].url)) << c.status;

        opened.clear();
        TListCtrl& list = webs->List();
        // Mouse input goes to the inner window that holds the rows, and the cell rectangles are in
        // that window's coordinates.
        const HWND items = list.Viewport()->Items().m_hWnd;
        const CRect mark = list.GetItem(0)->Cell(TDlgReleaseWebs::COL_MARK)->Rect();
        // A second on the virtual clock separates this press from earlier ones, so that the single
        // click cannot be taken as the second half of a double click. The same step precedes the
        // real double click below.
        display.clock.Advance(1000);
        Settle();
        platform::ui::headless::MouseDown(items, mark.right, mark.top + 5);  // between two cells: selects
        platform::ui::headless::MouseUp(items, mark.right, mark.top + 5);
        Settle();
        ASSERT_EQ(list.Viewport()->Items().Selected(), list.GetItem(0));
        EXPECT_TRUE(opened.empty()) << "a single click only selects";
        display.clock.Advance(1000);
        platform::ui::headless::DoubleClick(items, mark.left + 5, mark.top + 5);
        Settle();
        if (c.opens) {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].program, "xdg-open");
            EXPECT_EQ(opened[0].address, page);
            // rfind with position 0 tests for a prefix: the address must start with the page
            // folder of site 101, the item's only site.
            EXPECT_EQ(page.rfind(env.BaseUrl() + "/site/101/", 0), 0u) << page;
        } else {
            EXPECT_TRUE(opened.empty()) << "no first address text: nothing opens";
        }
        ASSERT_TRUE(ChecksDone());
        // The window is closed once its checks are over, so the next case starts with a new window
        // and no checks left from this one.
        webs.reset();
    }
}

TEST_F(ReleaseWebsTest, EngineButtonsSearchTheTitleAndTheRowsPage) {
    // The title holds spaces, an ampersand and Chinese characters, so it would break the query if
    // it were not encoded.
    const std::string title = "阀门 & 管件";
    const int mid = Publish(title, 2, 1);
    Open(mid);
    ASSERT_TRUE(PumpUntil([&] { return webs->List().GetItemCount() == 1; }));
    ASSERT_TRUE(ChecksDone());
    char url[256] = {};
    webs->List().GetItemString(0, url, sizeof url);
    CString encodedTitle, encodedUrl;
    TStr2Url(encodedTitle, title.c_str());
    TStr2Url(encodedUrl, url);
    // The index is the same for the path, the header button and the row button, so this order must
    // follow the window's own order of engines.
    const char* paths[5] = {"/s?wd=", "/search?hl=zh_cn&q=", "/q?w=", "/web?query=", "/s?ie=gb2312&src=hao_phome&q="};
    for (int e = 0; e < TDlgReleaseWebs::ENGINE_COUNT; ++e) {
        opened.clear();
        const CRect header = webs->HeaderEngine(e).GetRect();
        // The header's buttons belong to the window itself, while the row's buttons are reached
        // through the list's inner items window.
        platform::ui::headless::Click(webs->m_hWnd, header.CenterPoint().x, header.CenterPoint().y);
        platform::ui::PumpPending();
        // Keeps the clicks apart in time. Two that pass for a double click on a row would open its
        // page and add a launch that the count of two below does not allow.
        display.clock.Advance(1000);
        TListButton* button = webs->List().GetItem(0)->Cell(TDlgReleaseWebs::COL_ENGINES)->Button(e);
        ASSERT_NE(button, nullptr);
        const CPoint at = button->GetRect().CenterPoint();
        platform::ui::headless::Click(webs->List().Viewport()->Items().m_hWnd, at.x, at.y);
        platform::ui::PumpPending();
        display.clock.Advance(1000);
        ASSERT_EQ(opened.size(), 2u) << e;
        // The header button searches for the title and was pressed first; the row's button
        // searches for that row's page address.
        EXPECT_EQ(opened[0].address, env.BaseUrl() + paths[e] + std::string(encodedTitle)) << e;
        EXPECT_EQ(opened[1].address, env.BaseUrl() + paths[e] + std::string(encodedUrl)) << e;
    }
}

TEST_F(ReleaseWebsTest, PagesOfSitesTheEngineLearnsLaterShowOnceItsSiteListArrives) {
    // Sites the engine does not know yet: the service lists three pages, the engine shows none.
    services::AddProductSites(env.Server(), MKT_MODULE_SEARCH, 0, 151, 3);
    // The item is on sites 151 to 153, which the engine has not synced, so its pages cannot become
    // rows yet.
    const int mid = services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, "新站点", 2, 151, 3);
    Cache(mid);
    Open(mid);
    ASSERT_TRUE(PumpUntil([&] { return webs->WaitingForSites(); })) << "the service's answer reached the window";
    EXPECT_EQ(webs->List().GetItemCount(), 0);
    EXPECT_TRUE(webs->Spinning());
    // The site list arrives afterwards.
    services::SetProductSetting(env.Server(), "version", "4");
    MKT_SyncSiteList(MKT_MODULE_SEARCH);
    ASSERT_TRUE(PumpUntil([&] {
        display.clock.Advance(100);  // the window reads the records again on its timer
        return webs->List().GetItemCount() == 3;
    }));
    EXPECT_EQ(webs->CountText(), "已成功发布到 3 个站点");
    // ChecksDone is not used here because it leaves the virtual clock alone, and this wait goes on
    // moving it.
    ASSERT_TRUE(PumpUntil([&] {
        display.clock.Advance(100);
        return webs->Checks().empty() && !webs->Spinning();
    }));
}

TEST_F(ReleaseWebsTest, AddressesOfOtherItemsLeaveTheWindowAlone) {
    const int first = Publish("第一条", 2, 2);
    const int other = Publish("第二条", 2, 1);
    Open(first);
    ASSERT_TRUE(PumpUntil([&] { return webs->List().GetItemCount() == 2; }));
    ASSERT_TRUE(ChecksDone());
    // Kept only to compare identity. It must not be dereferenced later, since a reload could have
    // replaced the row.
    const TListRow* row0 = webs->List().GetItem(0);
    PRD_RequestResultUrls(other, -1, 0, MKT_MODULE_SEARCH);  // as the result list asks them
    std::list<tagMKT_RESULTURL> listed;
    ASSERT_TRUE(PumpUntil([&] { return PRD_GetResults(other, &listed) == 1; }));
    // Gives the window the chance to react to the other item's answer before the test checks that
    // it did not.
    platform::ui::PumpPending();
    EXPECT_EQ(webs->List().GetItemCount(), 2);
    EXPECT_EQ(webs->List().GetItem(0), row0) << "no reload";
    EXPECT_EQ(webs->ItemId(), first);
}

TEST_F(ReleaseWebsTest, TheEffectButtonOpensTheNewestItemAndTheStartPageFiguresFollowTheChecks) {
    const int mid = services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, "效果", 2, 101, 2);
    page = std::make_unique<T1_sem_DlgStartup>();
    ASSERT_TRUE(page->Create(IDD_SEM_STARTUP, host.get()));
    page->ShowWindow(SW_SHOW);
    // A module with items shows its figures (the summary's answer is the total, not 0).
    ASSERT_TRUE(PumpUntil([&] { return page->PublishedFigure() == "1"; }));
    EXPECT_EQ(page->SitesFigure(), "2");
    // A press and release on the effect button, as LMR's unattended run makes them.
    const CPoint centre = page->EffectButton().GetRect().CenterPoint();
    const LPARAM at = MAKELPARAM(centre.x, centre.y);
    page->SendMessage(WM_MOUSEMOVE, 0, at);
    page->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
    page->SendMessage(WM_LBUTTONUP, 0, at);
    // Fixes the button's place on the page, so a change of layout shows up here.
    EXPECT_EQ(centre, CPoint(689, 142));
    // ReleaseWebs is null until the window exists, so it is tested before the list is touched.
    ASSERT_TRUE(PumpUntil([&] { return page->ReleaseWebs() && page->ReleaseWebs()->List().GetItemCount() == 2; }));
    TDlgReleaseWebs& shown = *page->ReleaseWebs();
    EXPECT_EQ(page->EffectProduct(), mid);
    EXPECT_EQ(shown.ItemId(), mid);
    EXPECT_TRUE(shown.IsWindowVisible());
    // The window has no parent although the start page owns it: it stands on its own on the
    // desktop.
    EXPECT_EQ(::GetParent(shown.m_hWnd), nullptr);
    CRect rect;
    shown.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(TDlgReleaseWebs::kWidth, TDlgReleaseWebs::kHeight));
    // The first round of checks has to be over before the counts change, otherwise its answers
    // could mix with the new ones.
    ASSERT_TRUE(PumpUntil([&] { return shown.Checks().empty(); }));

    // Checked again with known counts: the service sums them and the start page shows the sums.
    char url0[256] = {}, url1[256] = {};
    shown.List().GetItemString(0, url0, sizeof url0);
    shown.List().GetItemString(1, url1, sizeof url1);
    // Given in the order Baidu, Google, Soso, Sogou, 360, the two pages add up to 6, 1, 3, 2 and
    // 0. The start page puts Sogou before Soso and shows a dash for 0, which gives 6, 1, 2, 3 and
    // "-".
    services::SetEngineCounts(env.Server(), url0, {5, 1, 0, 2, 0});
    services::SetEngineCounts(env.Server(), url1, {1, 0, 3, 0, 0});
    shown.Load(mid, -1, 0);
    ASSERT_TRUE(PumpUntil([&] { return shown.List().GetItemCount() == 2 && shown.Checks().empty() && !shown.Spinning(); }));
    // Display order: Baidu, Google, Sogou, Soso, 360.
    const std::array<std::string, 5> expected = {"6", "1", "2", "3", "-"};
    ASSERT_TRUE(PumpUntil([&] { return page->InclusionFigure(0) == "6"; }));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(page->InclusionFigure(i), expected[i]) << i;

    const CRect close = shown.CloseButton().GetRect();
    platform::ui::headless::Click(shown.m_hWnd, close.CenterPoint().x, close.CenterPoint().y);
    // From here on shown refers to a destroyed window and must not be used.
    ASSERT_TRUE(PumpUntil([&] { return page->ReleaseWebs() == nullptr; })) << "the opener destroys it";
}

// Reached by Tab and pressed by Space, the effect button opens 效果展示 with the keyboard in it:
// Tab walks its buttons and Esc closes it as its close button does.
TEST_F(ReleaseWebsTest, TheEffectWindowOpenedFromTheKeyboardTakesTabAndEsc) {
    // The product's pictures: a button shows by its hover picture that the keyboard stops there.
    std::error_code error;
    std::filesystem::copy(testing::ProcessProductSkinTree(), env.Folder().File("skins"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
    ASSERT_FALSE(error) << error.message();
    veneer::ClearSkinCache();
    services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, "效果", 2, 101, 2);
    page = std::make_unique<T1_sem_DlgStartup>();
    ASSERT_TRUE(page->Create(IDD_SEM_STARTUP, host.get()));
    page->ShowWindow(SW_SHOW);
    ASSERT_TRUE(PumpUntil([&] { return page->PublishedFigure() == "1"; }));
    PlaceAsInClient(*page);
    page->SetFocus();
    // The limit of 20 presses lets a button that Tab cannot reach fail the assertion below instead
    // of looping forever.
    for (int i = 0; i < 20 && page->KeyFocusButton() != &page->EffectButton(); ++i) veneer::testing::PressKey(VK_TAB);
    ASSERT_EQ(page->KeyFocusButton(), &page->EffectButton());
    veneer::testing::PressKey(VK_SPACE);
    ASSERT_TRUE(PumpUntil([&] { return page->ReleaseWebs() && page->ReleaseWebs()->List().GetItemCount() == 2; }));
    TDlgReleaseWebs& shown = *page->ReleaseWebs();
    ASSERT_TRUE(PumpUntil([&] { return shown.Checks().empty() && !shown.Spinning(); }));
    // Two stops are enough: the first must be a named one, and the second must differ from it,
    // which shows that Tab moves on.
    const std::vector<std::string> round = veneer::testing::TabRound(shown.m_hWnd, 2);
    EXPECT_NE(round[0], "") << "Tab moves in the window";
    EXPECT_NE(round[0], round[1]);
    veneer::testing::PressKey(VK_ESCAPE);
    EXPECT_TRUE(PumpUntil([&] { return page->ReleaseWebs() == nullptr; })) << "Esc closes it";
}

}  // namespace
}  // namespace promodesk
