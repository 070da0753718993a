// The trade result list against the real engine of a signed-in account whose trade module holds
// 25 published items with ids above 65,535 on the local services.
#include <gtest/gtest.h>

#include <cstdlib>
#include <list>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/controls/spin.h"
#include "platform/ui/headless.h"
#include "platform/ui/shellapi.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/trade_result.h"
#include "veneer/msgbox.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// Checks the published trade list page by page: its rows, paging controls, address buttons and how
// a load ends. A test normally seeds the items for the signed-in user and then opens the page,
// which asks for the first ten rows; seeding later would miss that request. Loads run in the
// background, so tests pump messages until the page is neither loading nor spinning before they
// look at it. The number of list requests in the service log tells a real page change from a
// refused one.
constexpr int kFirstMid = 80000;  // ids above 65,535
constexpr int kItems = 25;
constexpr int kSites = 3;  // the trade module's three demo sites (its forum left out)

// Repeats 1, 2, 3 along the ids: 80000 has one site, 80001 two, 80002 three and 80003 one again.
// Item 80023 gives 1 + 23 % 3 = 3, which is why the address test picks it.
int SitesOf(int mid) { return 1 + (mid - kFirstMid) % kSites; }

// The box script and the launch hook both write into this fixture, so TearDown removes them before
// the page and the engine go.
class TradeResultTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // The list shows local times, so the zone is fixed to make the expected text the same on
        // every machine. tzset makes the C library take up the new value.
        setenv("TZ", "Asia/Shanghai", 1);
        tzset();
        engine = std::make_unique<testing::SignedInEngine>(env, 3);
        // The service stores results by user number, which is known only once the engine has a
        // session, so this follows the engine's creation.
        user = env.Server().Im().UserOfSession(engine->Session());
        veneer::testing::ScriptVnrMessageBox([this](const veneer::testing::MsgBoxRequest& r) {
            boxes.push_back(r.text);
            return VNR_MSGBOX_OK;
        });
        // Records the last argument of a launch, which is the address being opened.
        platform::ui::testing::SetShellLaunchHook(
            [this](const std::string&, const std::vector<std::string>& args) { opened.push_back(args.back()); });
    }
    void TearDown() override {
        platform::ui::testing::SetShellLaunchHook(nullptr);
        veneer::testing::ScriptVnrMessageBox(nullptr);
        page.reset();
        engine.reset();
        PageFixture::TearDown();
    }
    void Seed() { services::AddDemoResults(env.Server(), user, 1, kFirstMid, kItems, kSites); }
    void Open() {
        page = std::make_unique<T2_Reuslt_Check>();
        ASSERT_TRUE(page->CreateResult());
        page->ShowWindow(SW_SHOW);
        page->RequestPage(0, T2_Reuslt_Check::kPageSize);
        ASSERT_TRUE(Settled());
    }
    // Both conditions are needed, since the spinner may still run when the loading flag has
    // already dropped. This call pumps messages itself and returns false on a timeout.
    bool Settled() {
        return PumpUntil([&] { return !page->Loading() && !page->SpinnerRunning(); });
    }
    int ListRequests(const std::string& having = "") {
        int n = 0;
        // An empty filter is found in any query, so without an argument this counts all list
        // requests. Tests compare counts before and after a step because the log keeps growing.
        for (const auto& e : services::ProductRequestLog(env.Server()))
            n += e.path == services::ProductPath("url_request_marketing_result") && e.query.find(having) != std::string::npos;
        return n;
    }
    // The row's item data holds the id as a pointer-sized value, so it goes through intptr_t
    // before it is narrowed to int.
    int MidAt(int row) { return static_cast<int>(reinterpret_cast<intptr_t>(page->List().GetItemData(row))); }
    std::string Cell(int row, int col) {
        CString text;
        page->List().GetItemText(row, col, text);
        return static_cast<const char*>(text);
    }
    void Press(veneer::TCtrl& button) { veneer::testing::Press(button); }
    // The up-down control's step from `pos` by `delta`, as it asks the page; the page's answer.
    LRESULT Step(int pos, int delta) {
        NMUPDOWN ud{};
        ud.hdr.hwndFrom = page->Spin().m_hWnd;
        ud.hdr.idFrom = IDC_BSM_RESULT_SPIN;
        ud.hdr.code = UDN_DELTAPOS;
        ud.iPos = pos;
        ud.iDelta = delta;
        // For UDN_DELTAPOS a nonzero answer forbids the change, so nonzero here means the page
        // refused the step.
        return page->SendMessage(WM_NOTIFY, IDC_BSM_RESULT_SPIN, reinterpret_cast<LPARAM>(&ud));
    }
    void ExpectPage(const char* text, int rows, int firstNumber, bool prev, bool next) {
        SCOPED_TRACE(text);
        ASSERT_EQ(page->List().GetItemCount(), rows);
        EXPECT_EQ(page->PageText(), text);
        if (rows > 0) {
            EXPECT_EQ(Cell(0, T2_Reuslt_Check::COL_MARK), std::to_string(firstNumber));
            // The newest item comes first, so row number n holds 80025 - n: the three pages begin
            // with 80024, 80014 and 80004.
            EXPECT_EQ(MidAt(0), kFirstMid + kItems - firstNumber) << "ids above 65,535 keep their rows";
        }
        EXPECT_EQ(page->PrevButton().IsEnable() != 0, prev);
        EXPECT_EQ(page->NextButton().IsEnable() != 0, next);
        // The edit and its button must be usable after every load, even an empty or failed one,
        // while the previous and next buttons depend on the page.
        EXPECT_TRUE(page->PageEdit().IsWindowEnabled());
        EXPECT_TRUE(page->GoButton().IsEnable());
    }

    std::unique_ptr<testing::SignedInEngine> engine;
    int user = 0;
    std::unique_ptr<T2_Reuslt_Check> page;
    std::vector<std::string> boxes;
    std::vector<std::string> opened;
};

TEST_F(TradeResultTest, TwentyFiveItemsInThreePagesWithTheirTimesAndAddresses) {
    Seed();
    Open();
    ExpectPage("1/3", 10, 1, false, true);
    EXPECT_EQ(page->Total(), kItems);
    EXPECT_EQ(Cell(0, T2_Reuslt_Check::COL_TITLE), "演示信息80024");
    // Item 80024 was added at 1700000000 + 24 hours: 2023-11-16 06:13:20 in Shanghai.
    EXPECT_EQ(Cell(0, T2_Reuslt_Check::COL_TIME), "2023-11-16 06:13:20");
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(page->List().GetItem(row)->Cell(T2_Reuslt_Check::COL_ADDRESSES)->ButtonCount(), SitesOf(MidAt(row)));

    Press(page->NextButton());
    ASSERT_TRUE(Settled());
    ExpectPage("2/3", 10, 11, true, true);

    // Enter in the page edit, held so that it repeats: one jump.
    page->PageEdit().SetWindowText("3");
    page->PageEdit().SetFocus();
    const int before = ListRequests();
    // Two key-downs without a key-up between them are what a held key produces.
    platform::ui::headless::KeyDown(VK_RETURN);
    platform::ui::headless::KeyDown(VK_RETURN);
    platform::ui::headless::KeyUp(VK_RETURN);
    // The jump has to be seen starting first. Otherwise Settled could be true at once, on the old
    // page, and the checks would run too early.
    ASSERT_TRUE(PumpUntil([&] { return page->Waiting(); }));
    ASSERT_TRUE(Settled());
    // Handles what is still queued, so that a second jump from the repeated key would reach the
    // log before the count.
    platform::ui::PumpPending();
    EXPECT_EQ(ListRequests() - before, 1) << "one jump per key press";
    ExpectPage("3/3", 5, 21, true, false);
    EXPECT_EQ(page->Spin().GetPos32(), 3);
}

TEST_F(TradeResultTest, GoToPageRefusesWhatIsNoPageAndTheUpDownStopsAtTheEnds) {
    Seed();
    Open();
    // The rows run on one open page, so the current page carries over. It stays 1 until the last
    // row moves it to 3.
    const struct {
        const char* typed;
        bool refused;
        int page;  // current page afterwards
    } typed[] = {{"0", true, 1}, {"4", true, 1}, {"x", true, 1}, {"2x", true, 1}, {"", true, 1},
                 {"1", false, 1}, {"3", false, 3}};
    for (const auto& t : typed) {
        SCOPED_TRACE(t.typed);
        boxes.clear();
        const int before = ListRequests();
        page->PageEdit().SetWindowText(t.typed);
        Press(page->GoButton());
        ASSERT_TRUE(Settled());
        ASSERT_EQ(boxes.size(), t.refused ? 1u : 0u);
        if (t.refused) {
            EXPECT_EQ(boxes[0], "请您输入正确的页数");
        }
        CString shown;
        page->PageEdit().GetWindowText(shown);
        EXPECT_EQ(std::string(shown), std::to_string(t.page)) << "the edit shows the current page";
        EXPECT_EQ(page->CurrentPage(), t.page);
        // A request is expected only when the page changes. Asking for page 1 while on page 1 is
        // accepted without a box but sends nothing.
        EXPECT_EQ(ListRequests() - before, t.page != 1 ? 1 : 0);
    }

    const struct {
        int pos, delta;
        bool refused;
        // These steps go on from page 3, where the table above ended. A step to 4 or to 0 is
        // refused without a request, and each step in between loads one page.
        int page;
    } steps[] = {{3, 1, true, 3}, {3, -1, false, 2}, {2, -1, false, 1}, {1, -1, true, 1}, {1, 1, false, 2}};
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.pos) + (s.delta > 0 ? " up" : " down"));
        const int before = ListRequests();
        EXPECT_EQ(Step(s.pos, s.delta) != 0, s.refused);
        ASSERT_TRUE(Settled());
        EXPECT_EQ(page->CurrentPage(), s.page);
        EXPECT_EQ(ListRequests() - before, s.refused ? 0 : 1);
    }
}

TEST_F(TradeResultTest, ThreeAddressesShowTheirPicturesAndOnlyWebAddressesOpen) {
    Seed();
    Open();
    const int mid = 80023;  // k 23: three sites
    const int row = page->RowOf(mid);
    ASSERT_GE(row, 0);
    EXPECT_EQ(page->AddressPictures(mid),
              (std::vector<std::string>{"btnList_1_normal.png", "btnList_2_normal.png", "btnList_3_normal.png"}));
    std::list<tagMKT_RESULTURL> urls;
    PRD_GetResults(mid, &urls);
    ASSERT_EQ(urls.size(), 3u);
    std::vector<std::string> addresses;
    // An entry with an empty url is opened by its static_ address instead, so the expected list
    // follows the same choice.
    for (const auto& u : urls) addresses.push_back(u.url[0] ? u.url : u.static_);

    tagTLIST_BUTTON extra{};
    extra.index = -1;
    for (const char* data : {"file:///etc/passwd", "/usr/bin/xterm"}) {
        // The count is read anew for each added button, so the two extra ones get commands 3 and 4
        // after the three site buttons.
        extra.cmd = page->List().GetItem(row)->Cell(T2_Reuslt_Check::COL_ADDRESSES)->ButtonCount();
        std::snprintf(extra.data, sizeof(extra.data), "%s", data);
        page->List().AddItemImageButton(row, T2_Reuslt_Check::COL_ADDRESSES, &extra);
    }
    const struct {
        int button;
        std::string opened;  // empty: nothing
    } cases[] = {{0, addresses[0]}, {1, addresses[1]}, {2, addresses[2]}, {3, ""}, {4, ""}};
    TListRow* r = page->List().GetItem(row);
    for (const auto& c : cases) {
        opened.clear();
        // The command travels in the high 16 bits, the button's index in the low ones.
        page->OnMessage(TLM_BTNCLICK, static_cast<WPARAM>(c.button) << 16, reinterpret_cast<LPARAM>(r), r);
        if (c.opened.empty())
            EXPECT_TRUE(opened.empty()) << c.button;
        else
            EXPECT_EQ(opened, std::vector<std::string>{c.opened}) << c.button;
    }
    // Shows that the three addresses opened above really were web addresses, so the difference
    // from the two added buttons lies in the kind of address.
    EXPECT_EQ(addresses[0].rfind("http://", 0), 0u);
}

// A failed list download, a failed address download and an empty list each end the load: the
// spinner stops and the paging controls come back as far as the page allows.
TEST_F(TradeResultTest, FailedAndEmptyAnswersEndTheLoad) {
    const std::string list = services::ProductPath("url_request_marketing_result");
    const std::string addresses = services::ProductPath("url_request_marketing_url");
    // The empty case runs first because seeded items stay for the later rows. An empty list counts
    // as page 1 of 1, a failed download shows 0/0, and a failure of the addresses alone still
    // leaves the ten rows and the way to the next page.
    const struct {
        const char* what;
        bool seed;
        std::string failing;
        int rows;
        const char* text;
        bool next;
    } cases[] = {{"empty list", false, "", 0, "1/1", false},
                 {"failed list", true, list, 0, "0/0", false},
                 {"failed addresses", true, addresses, 10, "1/3", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.seed) Seed();
        if (!c.failing.empty()) env.Controls().Script(c.failing, services::ScriptedReply::Of(500, ""), 0);
        Open();
        ExpectPage(c.text, c.rows, 1, false, c.next);
        if (!c.failing.empty()) env.Controls().Clear(c.failing);
        page.reset();
    }
}

TEST_F(TradeResultTest, TheSamePageAskedTwiceWhileWaitingIsRequestedOnce) {
    Seed();
    // Open is not used because it would wait for its own request. Here both calls come before any
    // message is pumped, so the second one meets the first still waiting.
    page = std::make_unique<T2_Reuslt_Check>();
    ASSERT_TRUE(page->CreateResult());
    page->RequestPage(0, 10);
    page->RequestPage(0, 10);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(ListRequests("&b=0&c=10&"), 1);
    EXPECT_EQ(page->List().GetItemCount(), 10);
}

}  // namespace
}  // namespace promodesk
