// The search result list against the real engine of a signed-in account whose search module
// holds 25 published items with ids above 65,535 on the local services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "outside/services/product_internal.h"
#include "outside/services/product_service.h"
#include "platform/testing/picture_files.h"
#include "platform/ui/headless.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/result.h"
#include "promodesk/pages/startup.h"
#include "promodesk/engine/text_routines.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "veneer/msgbox.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

constexpr int kFirstMid = 70000;  // ids above 65,535
constexpr int kItems = 25;
constexpr int kMaxSites = 6;  // the search module's six demo sites

// Item k (mid kFirstMid + k): review state 2 + k % 3, unread when k % 4 == 0, 1 + k % 6 sites.
int StatusOf(int mid) { return 2 + (mid - kFirstMid) % 3; }
bool UnreadAtStart(int mid) { return (mid - kFirstMid) % 4 == 0; }
int SitesOf(int mid) { return 1 + (mid - kFirstMid) % kMaxSites; }

class ResultTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        engine = std::make_unique<testing::SignedInEngine>(env, 3);
        user = env.Server().Im().UserOfSession(engine->Session());
        services::AddDemoResults(env.Server(), user, 0, kFirstMid, kItems, kMaxSites);
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return VNR_MSGBOX_OK;
        });
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.back()); });
    }
    void TearDown() override {
        platform::ui::testing::SetShellLaunchHook(nullptr);
        veneer::testing::ScriptVnrMessageBox(nullptr);
        if (page) page->Unadvise(&recorder);
        page.reset();
        engine.reset();
        PageFixture::TearDown();
    }
    void Open() {
        page = std::make_unique<TDlgResult>();
        page->Advise(&recorder);
        ASSERT_TRUE(page->CreateResult());
        page->ShowWindow(SW_SHOW);
        ASSERT_TRUE(Settled());
    }
    // The load ended and every address answered.
    bool Settled() {
        return PumpUntil([&] { return !page->Loading() && page->PendingEmpty() && !page->SpinnerRunning(); });
    }
    int Requests(const char* key, const std::string& having = "") {
        int n = 0;
        for (const auto& e : services::ProductRequestLog(env.Server()))
            n += e.path == services::ProductPath(key) && e.query.find(having) != std::string::npos;
        return n;
    }
    // What the address buttons of an item open, in order: for an item the reviewer passed, the
    // page each site published it at (as the services answered the post); for any other item the
    // engine gives no published page, and the button opens the result's view address.
    std::vector<std::string> AddressesOf(int mid) {
        std::list<tagMKT_RESULTURL> urls;
        PRD_GetResults(mid, &urls);
        std::vector<std::string> out;
        for (const auto& u : urls) {
            if (StatusOf(mid) == 2)
                out.push_back(env.Server().BaseUrl() + "/site/" + std::to_string(u.siteid) + "/show/" +
                              std::to_string(mid) + ".html");
            else
                out.push_back(u.url);
        }
        return out;
    }
    int MidAt(int row) { return static_cast<int>(reinterpret_cast<intptr_t>(page->List().GetItemData(row))); }
    std::string Cell(int row, int col) {
        CString text;
        page->List().GetItemText(row, col, text);
        return static_cast<const char*>(text);
    }
    void Press(veneer::TCtrl& button) { ASSERT_TRUE(veneer::testing::Press(button)); }

    std::unique_ptr<testing::SignedInEngine> engine;
    int user = 0;
    std::unique_ptr<TDlgResult> page;
    corekit::testing::NotificationRecorder recorder;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
};

TEST_F(ResultTest, TwentyFiveItemsPageInThreesWithTheTypedPageChecked) {
    Open();
    const struct {
        const char* how;
        int rows, firstNumber, firstMid;
        const char* text;
        bool prev, next;
    } pages[] = {{"first", 10, 1, 70024, "1/3", false, true},
                 {"next", 10, 11, 70014, "2/3", true, true},
                 {"typed 3 and Enter", 5, 21, 70004, "3/3", true, false}};
    for (const auto& p : pages) {
        if (std::string(p.how) == "next") {
            // The next page's answer comes late, so that the second press lands while the first
            // load runs, however quickly the hand follows. Fetched here with `b` last, so that it
            // counts as no jump of the page's.
            const std::string path = services::ProductPath("url_request_marketing_result");
            std::string query = env.Controls().Requests(path).back().query;
            const size_t at = query.find("&b=0&");
            ASSERT_NE(at, std::string::npos) << query;
            query.erase(at, 4);
            httplib::Client client("127.0.0.1", env.Server().HttpPort());
            const auto next = client.Get(path + "?" + query + "&b=10");
            ASSERT_TRUE(next && next->status == 200);
            services::ScriptedReply late = services::ScriptedReply::Of(200, next->body);
            late.delayBeforeHeadersMs = 1500;
            env.Controls().Script(path, late, 1);
            Press(page->NextButton());
            ASSERT_TRUE(page->Loading());
            Press(page->NextButton());  // while the first load runs: ignored
            ASSERT_TRUE(Settled());
        } else if (std::string(p.how) != "first") {
            page->PageEdit().SetWindowText("3");
            page->PageEdit().SetFocus();
            const int before = Requests("url_request_marketing_result");
            platform::ui::headless::KeyDown(VK_RETURN);
            platform::ui::headless::KeyDown(VK_RETURN);  // held down: the key repeats
            platform::ui::headless::KeyUp(VK_RETURN);
            ASSERT_TRUE(PumpUntil([&] { return page->Loading(); }));
            ASSERT_TRUE(Settled());
            platform::ui::PumpPending();
            EXPECT_EQ(Requests("url_request_marketing_result") - before, 1) << "one jump per key press";
        }
        ASSERT_EQ(page->List().GetItemCount(), p.rows) << p.how;
        EXPECT_EQ(page->Total(), kItems);
        EXPECT_EQ(page->PageText(), p.text);
        EXPECT_EQ(Cell(0, TDlgResult::COL_NUMBER), std::to_string(p.firstNumber));
        EXPECT_EQ(MidAt(0), p.firstMid) << "ids above 65,535 keep their rows";
        EXPECT_EQ(Cell(0, TDlgResult::COL_TITLE), "演示信息" + std::to_string(p.firstMid));
        EXPECT_EQ(page->PrevButton().IsEnable() != 0, p.prev) << p.how;
        EXPECT_EQ(page->NextButton().IsEnable() != 0, p.next) << p.how;
        for (int row = 0; row < p.rows; ++row) {
            EXPECT_EQ(page->List().GetItem(row)->Cell(TDlgResult::COL_ADDRESSES)->ButtonCount(), SitesOf(MidAt(row)));
            EXPECT_EQ(AddressesOf(MidAt(row)).size(), static_cast<size_t>(SitesOf(MidAt(row))));
        }
    }
    // The scripted (late) answer's request is in the controls' log, not the service's own.
    int nextLoads = 0;
    for (const auto& r : env.Controls().Requests(services::ProductPath("url_request_marketing_result")))
        nextLoads += r.query.find("&b=10&") != std::string::npos;
    EXPECT_EQ(nextLoads, 1) << "the second next press was ignored";

    const struct {
        const char* typed;
        bool refused;
    } typed[] = {{"4", true}, {"0", true}, {"x", true}, {"", true}, {"3", false}};
    for (const auto& t : typed) {
        boxes.clear();
        page->PageEdit().SetWindowText(t.typed);
        Press(page->GoButton());
        ASSERT_EQ(boxes.size(), t.refused ? 1u : 0u) << t.typed;
        if (t.refused) {
            EXPECT_EQ(boxes[0], "请您输入正确的页数");
        }
        CString shown;
        page->PageEdit().GetWindowText(shown);
        if (t.refused) {
            EXPECT_STREQ(shown, "3") << "the edit shows the current page again";
        }
        EXPECT_FALSE(page->Loading()) << "the current page is not loaded again";
    }
}

// "sub-background | (0, 30)-(902, 472) | bg_sub.png", "bottom band | (0, 477)-(1600, 512) |
// bottom_mask.png", "frame | (7, 41)-(895, 474) | fram_band.png" and the list's header
// "list_ctrl_title_bk.png" (not the first-named market/listCtr_title_bk.png).
TEST_F(ResultTest, TheBackdropsFrameAndHeaderShowTheirPictures) {
    const struct {
        const char* file;
        uint32_t colour;  // 0xRRGGBB
    } pictures[] = {{"bg_sub.png", 0xF0E0D0},
                    {"bottom_mask.png", 0x2040C0},
                    {"fram_band.png", 0xC02020},
                    {"list_ctrl_title_bk.png", 0x20C040},
                    {"market/listCtr_title_bk.png", 0xC0C000}};
    std::filesystem::create_directories(env.Folder().File("skins/blue/market"));
    for (const auto& p : pictures)
        ASSERT_TRUE(platform::testing::SaveSolidPng(env.Folder().File(std::string("skins/blue/") + p.file), 8, 8,
                                                    RGB(p.colour >> 16, (p.colour >> 8) & 0xFF, p.colour & 0xFF)));
    Open();
    page->UpdateWindow();
    platform::ui::PumpPending();
    const auto pixel = [&](int x, int y) { return platform::ui::headless::PixelAt(page->m_hWnd, x, y) & 0xFFFFFF; };
    EXPECT_EQ(pixel(3, 200), 0xF0E0D0u) << "sub-background";
    EXPECT_EQ(pixel(8, 200), 0xC02020u) << "frame";
    EXPECT_EQ(pixel(200, 500), 0x2040C0u) << "bottom band";
    EXPECT_EQ(pixel(9 + 50 + 181, 44), 0x20C040u) << "header";
}

TEST_F(ResultTest, ReviewStatesWithTheCommentAsTipAndTheTimeInLocalTime) {
    Open();
    // Each refused item's comment comes with an answer of its own.
    const auto tipOf = [](int mid) { return StatusOf(mid) == 3 ? "标题与原文不符" + std::to_string(mid) : std::string(); };
    EXPECT_TRUE(PumpUntil([&] {
        for (int row = 0; row < page->List().GetItemCount(); ++row)
            if (page->TipsOf(MidAt(row)) != tipOf(MidAt(row))) return false;
        return true;
    }));
    for (int row = 0; row < page->List().GetItemCount(); ++row) {
        const int mid = MidAt(row);
        EXPECT_EQ(Cell(row, TDlgResult::COL_STATE), TDlgResult::StateText(StatusOf(mid))) << mid;
    }
    const struct {
        int status;
        const char* text;
    } states[] = {{2, "已审核通过"}, {3, "已审核未通过"}, {4, "正在审核"}, {1, "未审核"}, {0, "未审核"}};
    for (const auto& s : states) EXPECT_STREQ(TDlgResult::StateText(s.status), s.text);
    // Refused items (state 3) show the reviewer's comment as the tip of their state cell.
    for (int row = 0; row < page->List().GetItemCount(); ++row) EXPECT_EQ(page->TipsOf(MidAt(row)), tipOf(MidAt(row)));
    // Item 70024 was added at 1700000000 + 24 hours: 2023-11-16 06:13:20 in Shanghai.
    EXPECT_EQ(Cell(0, TDlgResult::COL_TIME), "2023.11.16 06:13:20");
}

TEST_F(ResultTest, AnUnreadRowIsReadOnceAndTheStartPagePassesTheNoticeOn) {
    T1_sem_DlgStartup start;
    corekit::testing::NotificationRecorder mainWindow;
    start.Advise(&mainWindow);
    ASSERT_TRUE(start.Create(IDD_SEM_STARTUP, host.get()));
    start.OpenResults();
    TDlgResult& results = start.Results();
    ASSERT_TRUE(PumpUntil([&] { return !results.Loading() && results.PendingEmpty(); }));
    ASSERT_EQ(results.List().GetItemCount(), 10);
    const int mid = 70024;
    ASSERT_TRUE(UnreadAtStart(mid));
    EXPECT_TRUE(results.IsUnread(mid));
    EXPECT_FALSE(results.IsUnread(70023));
    TListRow* row = results.List().GetItem(results.RowOf(mid));
    for (int press = 0; press < 2; ++press) {
        results.OnMessage(TLM_SELCHANGE, 0, reinterpret_cast<LPARAM>(row), row);
        platform::ui::PumpPending();
    }
    ASSERT_TRUE(PumpUntil([&] { return Requests("url_save_marketing_ars", "mid=70024") >= 1; }));
    platform::ui::PumpPending();
    EXPECT_FALSE(results.IsUnread(mid));
    EXPECT_EQ(mainWindow.CountValue(TMSG_MKT_MSGREAD, 70024), 1) << "passed on once, for the second press nothing";
    EXPECT_EQ(Requests("url_save_marketing_ars", "mid=70024"), 1);
    // A read row selected: nothing.
    TListRow* read = results.List().GetItem(results.RowOf(70023));
    results.OnMessage(TLM_SELCHANGE, 0, reinterpret_cast<LPARAM>(read), read);
    platform::ui::PumpPending();
    EXPECT_EQ(mainWindow.Count(TMSG_MKT_MSGREAD), 1);

    // A review notice from the host marks its row unread and asks its state.
    start.SendMessage(WM_MKT_AUDITNOTICE, 70023, 1);
    EXPECT_TRUE(results.IsUnread(70023));
    ASSERT_TRUE(PumpUntil([&] { return Requests("url_request_marketing_status", "mid=70023") >= 1; }));
    start.SendMessage(WM_MKT_AUDITNOTICE, 12345, 0);  // not on the page: nothing
    EXPECT_FALSE(results.IsUnread(12345));
    start.Unadvise(&mainWindow);
}

TEST_F(ResultTest, AddressButtonsOpenOnlyWebAddresses) {
    Open();
    const int mid = 70023;  // k 23: six sites
    const int row = page->RowOf(mid);
    ASSERT_GE(row, 0);
    const std::vector<std::string> addresses = AddressesOf(mid);
    ASSERT_EQ(addresses.size(), 6u);
    tagTLIST_BUTTON extra{};
    extra.index = -1;
    extra.cmd = 6;  // a button's command is its place in the cell, as the page gives its own
    for (const char* data : {"file:///etc/passwd", "/usr/bin/xterm", "\\\\share\\x", "https://example.test/a"}) {
        std::snprintf(extra.data, sizeof(extra.data), "%s", data);
        page->List().AddItemImageButton(row, TDlgResult::COL_ADDRESSES, &extra);
        ++extra.cmd;
    }
    const struct {
        int button;
        std::string opened;  // empty: nothing
    } cases[] = {{0, addresses[0]}, {5, addresses[5]}, {6, ""}, {7, ""}, {8, ""}, {9, "https://example.test/a"}};
    TListRow* r = page->List().GetItem(row);
    for (const auto& c : cases) {
        opened.clear();
        // As the row reports a click: the button's command in the high word.
        page->OnMessage(TLM_BTNCLICK, static_cast<WPARAM>(c.button) << 16, reinterpret_cast<LPARAM>(r), r);
        if (c.opened.empty())
            EXPECT_TRUE(opened.empty()) << c.button;
        else
            EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.button;
    }
    // The whole way from the button's own report through the row and the list.
    opened.clear();
    r->OnMessage(TLM_BTNCLICK, 5, 0, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{addresses[5]});
    EXPECT_EQ(addresses[0].rfind("http://", 0), 0u);
}

// Pressed on the display: a reviewed item's buttons open the pages the sites published it at,
// an item still in review opens its view address; either is a page the services answer.
TEST_F(ResultTest, AddressButtonsOpenThePublishedPageOnceReviewedElseTheViewAddress) {
    Open();
    httplib::Client client("127.0.0.1", env.Server().HttpPort());
    const std::string base = env.Server().BaseUrl();
    for (const int mid : {70021, 70023}) {
        SCOPED_TRACE(mid);
        const std::vector<std::string> addresses = AddressesOf(mid);
        ASSERT_EQ(addresses.size(), static_cast<size_t>(SitesOf(mid)));
        if (StatusOf(mid) != 2) {
            EXPECT_EQ(addresses.front().find("/show/"), std::string::npos) << "the view address";
        }
        const int row = page->RowOf(mid);
        ASSERT_GE(row, 0);
        for (int b : {0, SitesOf(mid) - 1}) {
            TListButton* button = page->List().GetItem(row)->Cell(TDlgResult::COL_ADDRESSES)->Button(b);
            ASSERT_NE(button, nullptr);
            const CPoint at = button->GetRect().CenterPoint();
            opened.clear();
            platform::ui::headless::Click(page->List().Viewport()->Items().m_hWnd, at.x, at.y);
            ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); })) << b;
            EXPECT_EQ(opened, std::vector<std::string>{addresses[static_cast<size_t>(b)]}) << b;
            ASSERT_EQ(opened.front().rfind(base, 0), 0u) << opened.front();
            const auto answer = client.Get(opened.front().substr(base.size()));
            ASSERT_TRUE(answer);
            EXPECT_EQ(answer->status, 200) << opened.front();
        }
    }
}

// An item published through the engine: the service's report lists it on the module's forums
// too, whose buttons follow those of the sites it was posted to. Pressed on the display, each
// forum button opens an address the service answers with the item's page.
TEST_F(ResultTest, TheForumButtonsOfAPublishedItemOpenPagesThatExist) {
    int mid = 0;
    {
        testing::EventRecorder events(engine->Engine());
        ASSERT_EQ(MKT_SyncSiteList(0), 0);
        ASSERT_TRUE(PumpUntil([&] { return engine->Engine().HasSiteEntry(122) == 1; }));
        auto item = std::make_unique<tagPRD_INFO>();
        std::memset(item.get(), 0, sizeof(*item));
        CopyField(item->title, "forum page 论坛");
        CopyField(item->description, "forum text");
        CopyField(item->keywords, "k");
        CopyField(item->content, "内容");
        ASSERT_EQ(PRD_SaveProduct(item.get(), 0), 0);
        ASSERT_TRUE(events.WaitFor(MKT_EV_SAVED));
        mid = static_cast<int>(events.Of(MKT_EV_SAVED).back().value);
        ASSERT_GT(mid, 0);
        item->mid = mid;
        ASSERT_EQ(PRD_PublishProduct(item.get(), 0), 0);
        ASSERT_TRUE(events.WaitFor(MKT_EV_POSTDONE));
    }
    auto forums = [&] {
        std::lock_guard<std::mutex> g(env.Server().StateMutex());
        return services::product::ScalarInt(env.Server().State(),
                                            "SELECT COUNT(*) FROM ps_results WHERE mid = ? AND infoid < 0", {int64_t{mid}});
    };
    ASSERT_TRUE(PumpUntil([&] { return forums() == 2; })) << "the report lists the module's two forums";
    Open();
    const int row = page->RowOf(mid);
    ASSERT_GE(row, 0);
    TListCell* cell = page->List().GetItem(row)->Cell(TDlgResult::COL_ADDRESSES);
    ASSERT_EQ(cell->ButtonCount(), 6) << "four sites, then the two forums";
    httplib::Client client("127.0.0.1", env.Server().HttpPort());
    const std::string base = env.Server().BaseUrl();
    for (int b : {4, 5}) {
        SCOPED_TRACE(b);
        const CPoint at = cell->Button(b)->GetRect().CenterPoint();
        opened.clear();
        platform::ui::headless::Click(page->List().Viewport()->Items().m_hWnd, at.x, at.y);
        ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }));
        const std::string address = opened.front();
        ASSERT_EQ(address.rfind(base + "/site/", 0), 0u) << address;
        EXPECT_NE(address.find("/forum/" + std::to_string(mid) + ".html"), std::string::npos) << address;
        const auto answer = client.Get(address.substr(base.size()));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200) << address;
        EXPECT_NE(answer->body.find("<title>forum page "), std::string::npos) << answer->body;
        EXPECT_NE(answer->body.find("forum text"), std::string::npos) << answer->body;
    }
    // A forum the item is not on has no such page.
    const auto none = client.Get("/site/121/forum/" + std::to_string(mid + 1000) + ".html");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);
}

TEST_F(ResultTest, AFailedListDownloadEndsTheWaitAndTheNextLoadRuns) {
    env.Controls().Script(services::ProductPath("url_request_marketing_result"), services::ScriptedReply::Of(500, ""), 0);
    Open();
    EXPECT_EQ(page->List().GetItemCount(), 0);
    EXPECT_EQ(page->PageText(), "0/0");
    EXPECT_TRUE(page->GoButton().IsEnable()) << "the paging controls come back";
    EXPECT_TRUE(page->PageEdit().IsWindowEnabled());
    env.Controls().Clear(services::ProductPath("url_request_marketing_result"));
    page->Load(0, TDlgResult::kPageSize);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(page->List().GetItemCount(), 10);
    EXPECT_EQ(page->PageText(), "1/3");
}

TEST_F(ResultTest, TheEffectButtonAndTheResultListEachTakeTheirOwnList) {
    T1_sem_DlgStartup start;
    ASSERT_TRUE(start.Create(IDD_SEM_STARTUP, host.get()));
    start.OpenResults();
    start.ShowEffect();
    TDlgResult& results = start.Results();
    ASSERT_TRUE(PumpUntil([&] { return !start.Waiting() && !results.Loading() && results.PendingEmpty(); }));
    EXPECT_EQ(start.EffectProduct(), 70024);
    EXPECT_EQ(results.List().GetItemCount(), 10);
    results.Load(10, TDlgResult::kPageSize);
    ASSERT_TRUE(PumpUntil([&] { return !results.Loading() && results.PendingEmpty(); }));
    EXPECT_EQ(start.EffectProduct(), 70024) << "a later list of the module opens nothing else";
    EXPECT_EQ(results.PageText(), "2/3");
}

}  // namespace
}  // namespace promodesk
