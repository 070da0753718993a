// The older search and trade panels: members of the main window that never get a window. Without
// one nothing reacts; on a panel whose window the test makes, the event table, the 3000 ms gate
// of the result request, the status strip and the about text behave as the panel would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/virtual_clock_fixture.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/bsm_pnl.h"
#include "promodesk/pages/page_ids.h"
#include "promodesk/pages/product_pnl.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/workspace/list_row.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

// A panel that keeps its private messages (11025..11037) instead of handling them.
class RecordingPanel : public TDlgProductPnl {
public:
    struct Note {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Notes are taken in place of the panel's own handling, so a message in the range has no
    // further effect such as opening a child window. Everything else must reach the base class, or
    // the window could not be created and shown normally.
    LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg >= WM_PNL_PUBLISHED && msg <= WM_PNL_AUDIT) {
            notes.push_back({msg, wParam, lParam});
            return 0;
        }
        return TDlgProductPnl::WindowProc(msg, wParam, lParam);
    }
    std::vector<Note> notes;
};

class OlderPanelsTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        // The time of the last result request is static, shared by all panels. It is cleared
        // before and after each test, so the 3000 ms gate does not depend on which test ran
        // before.
        TDlgProductPnl::ResetLastRequest();
    }
    void TearDown() override {
        TDlgProductPnl::ResetLastRequest();
        PageFixture::TearDown();
    }
    template <typename Panel>
    void Make(Panel& panel) {
        tagTDLG_TYPE child{};
        child.child = 1;
        panel.SetType(&child);
        ASSERT_TRUE(panel.Create(IDD_USUAL_ABOUT, host.get()));
        // The width of 800 is what the status strip must take on at 100 % in the test of the
        // strip, so the two numbers have to change together.
        panel.MoveWindow(0, 0, 800, 467);
        panel.ShowWindow(SW_SHOW);
    }
    std::string Skin() { return ThemeFolder(); }
    void WriteProductXml(const std::string& text) {
        // The folder must exist before the stream is opened, which would otherwise fail without a
        // word. The given text goes inside the product element, in the two-byte encoding that the
        // header declares.
        std::filesystem::create_directories(Skin() + "/market/xml");
        std::ofstream(Skin() + "/market/xml/product.xml", std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"gb2312\"?><product>" << text << "</product>";
    }
};

TEST_F(OlderPanelsTest, WithoutAWindowNeitherPanelReactsNorMakesOne) {
    TDlgProductPnl search;
    TDlgBsm trade;
    for (int event : {2, 3, 4, 6, 7, 8, 9, 15, 16}) search.OnMarketingEvent(event, MKT_EvPair(70001, 3));
    search.SendMessage(WM_PNL_MSGCOUNT, 4, 0);  // not a window: the message goes nowhere
    platform::ui::PumpPending();
    // The accessors give references to members that exist without a window, so each can be asked
    // for its handle. None may have been created by the events or by the message sent before.
    for (veneer::TDialog* w : std::initializer_list<veneer::TDialog*>{
             &search, &search.Compose(), &search.Status(), &search.Results(), &search.About(), &trade, &trade.Post(),
             &trade.About()})
        EXPECT_EQ(w->m_hWnd, nullptr);
    EXPECT_FALSE(search.Requested());
}

TEST_F(OlderPanelsTest, EngineEventsBecomeThePanelsMessagesWithTheWholeValue) {
    RecordingPanel panel;
    Make(panel);
    // 70001 does not fit in 16 bits: cut to them it would arrive as 4465. 40000 read as a signed
    // 16-bit number would be -25536. Comparing the whole lParam catches both.
    const MKT_EVENT_VALUE pair = MKT_EvPair(70001, 40000);  // beyond 16 bits on both sides
    const struct {
        int event;
        MKT_EVENT_VALUE value;
        UINT msg;  // 0: nothing
        WPARAM wParam;
        LPARAM lParam;
    } cases[] = {{MKT_EV_POSTPROGRESS, 40, WM_PNL_PROGRESS, 40, 0},
                 {MKT_EV_POSTDONE, 1, 0, 0, 0},  // no result list shown: nothing to reload
                 {MKT_EV_LIST, 0, 0, 0, 0},
                 {MKT_EV_LIST, pair, WM_PNL_LIST, MKT_EV_LIST, pair},
                 {MKT_EV_URLS, 0, 0, 0, 0},
                 {MKT_EV_URLS, pair, WM_PNL_URLS, MKT_EV_URLS, pair},
                 {MKT_EV_SAVED, 1, WM_PNL_SAVED, 1, 0},
                 {MKT_EV_STATUS, 70001, WM_PNL_STATUS, 70001, 0},
                 {MKT_EV_POSTRIGHTS, 5, WM_PNL_RIGHTS, 5, 0},
                 {15, 1, WM_PNL_EVENT15, 1, 0},
                 {MKT_EV_COMMENTS, 70001, WM_PNL_COMMENTS, 70001, 0},
                 {MKT_EV_COUNT, 3, 0, 0, 0}};
    // A list or URL event carries its own number in wParam and the pair in lParam, and is dropped
    // when its value is 0. The other events that are passed on put their value in wParam and leave
    // lParam 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.event) + " " + std::to_string(c.value));
        panel.notes.clear();
        panel.OnMarketingEvent(c.event, c.value);
        // The panel's message is noted only when the queue is pumped. The pump is needed for the
        // empty cases too, or a message still waiting would look like none.
        platform::ui::PumpPending();
        if (c.msg == 0) {
            EXPECT_TRUE(panel.notes.empty());
            continue;
        }
        ASSERT_EQ(panel.notes.size(), 1u);
        EXPECT_EQ(panel.notes[0].msg, c.msg);
        EXPECT_EQ(panel.notes[0].wParam, c.wParam);
        EXPECT_EQ(panel.notes[0].lParam, c.lParam);
    }
    // The panel is a local variable, so its window is destroyed while the object that handles its
    // messages still exists.
    panel.DestroyWindow();
}

TEST_F(OlderPanelsTest, TheDetailLoadsTheResultsOnlyPast3000MsAndAfterTheListAnswered) {
    testing::SignedInEngine engine(env, 3);
    platform::testing::ScopedVirtualClock clock;
    // Moves the clock well past 3000 ms before the first detail. The steps then count from that
    // request: at 1000 ms the gate holds even with the list answered, at 3001 ms it opens. After
    // the second request 5000 ms are not enough until a new answer comes.
    clock.Advance(10000);
    TDlgProductPnl panel;
    Make(panel);
    const struct {
        const char* step;
        int advance;
        bool answer;   // a list answer reaches the panel first
        bool request;  // the detail asks the first page
    } steps[] = {{"first detail", 0, false, true},
                 {"1000 ms later, unanswered", 1000, false, false},
                 {"answered, 1000 ms after the request", 0, true, false},
                 {"3001 ms after the request", 2001, false, true},
                 {"5000 ms later, unanswered", 5000, false, false},
                 {"answered, 5000 ms after the request", 0, true, true}};
    DWORD last = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        clock.Advance(static_cast<uint64_t>(s.advance));
        // The answer is sent straight to the panel as its own message. A pair with both halves 0
        // still counts as an answer and ends the wait.
        if (s.answer) panel.SendMessage(WM_PNL_LIST, MKT_EV_LIST, MKT_EvPair(0, 0));
        panel.SendMessage(WM_PNL_DETAIL, 0, 0);
        EXPECT_TRUE(panel.Results().IsWindowVisible());
        EXPECT_TRUE(panel.About().IsWindowVisible());
        // Requested() stays true from a request until its answer. In the third step the list has
        // answered and the gate is still shut, so it is false there and in no other step.
        EXPECT_EQ(panel.Requested(), s.request || !s.answer) << "waiting for a list answer";
        // The virtual clock stands still between the steps, so the time noted here equals the one
        // the panel took when it made the request, to the millisecond.
        if (s.request) last = GetTickCount();
        EXPECT_EQ(TDlgProductPnl::LastRequest(), last);
    }
    panel.DestroyWindow();
}

TEST_F(OlderPanelsTest, TheStatusStripCountsToCompletionAndItsDetailShowsTheResults) {
    WriteProductXml("<about><text>搜索营销演示</text></about>");
    TDlgProductPnl panel;
    Make(panel);
    // The strip has no window until a publication is reported. This message creates and shows it
    // and hands over the number that InfoId returns.
    panel.SendMessage(WM_PNL_PUBLISHED, 70001, 0);
    TDlgStatus& status = panel.Status();
    ASSERT_NE(status.m_hWnd, nullptr);
    EXPECT_TRUE(status.IsWindowVisible());
    EXPECT_EQ(status.InfoId(), 70001);
    CRect rect;
    status.GetWindowRect(&rect);
    // GetWindowRect gives screen coordinates. They are converted to the panel's own, so the
    // expected place does not depend on where the host window stands.
    panel.ScreenToClient(&rect);
    EXPECT_EQ(rect, CRect(0, 2, 615, 462));
    const struct {
        int percent;
        const char* text;
        const char* status;
        bool detail;
    } steps[] = {{0, "0 %", "信息处理进行中......", false},
                 {50, "50 %", "信息处理进行中......", false},
                 {100, "100 %", "信息处理完成！", true}};
    for (const auto& s : steps) {
        panel.SendMessage(WM_PNL_PROGRESS, static_cast<WPARAM>(s.percent), 0);
        EXPECT_EQ(status.PercentText(), s.text);
        EXPECT_EQ(status.StatusText(), s.status);
        EXPECT_EQ(status.DetailShown(), s.detail);
    }
    // 100 %: the strip tells the panel, which widens it to the panel's width.
    platform::ui::PumpPending();
    status.GetWindowRect(&rect);
    EXPECT_EQ(rect.Width(), 800);

    // A detail press while the strip shows an unfinished publication only shows the strip.
    panel.SendMessage(WM_PNL_PROGRESS, 30, 0);
    EXPECT_EQ(status.PercentText(), "30 %");
    ASSERT_TRUE(veneer::testing::Press(status.DetailButton()));
    // Pumped before looking, so a results window opened by a posted message would be seen. After
    // 100 % the same press opens the results and hides the strip.
    platform::ui::PumpPending();
    EXPECT_EQ(panel.Results().m_hWnd, nullptr);
    panel.SendMessage(WM_PNL_PROGRESS, 100, 0);
    ASSERT_TRUE(veneer::testing::Press(status.DetailButton()));
    platform::ui::PumpPending();
    ASSERT_NE(panel.Results().m_hWnd, nullptr);
    EXPECT_TRUE(panel.Results().IsWindowVisible());
    EXPECT_FALSE(status.IsWindowVisible());
    CString intro;
    panel.About().Intro().GetWindowText(intro);
    EXPECT_EQ(std::string(intro), "搜索营销演示");
    panel.DestroyWindow();
}

TEST_F(OlderPanelsTest, TheAboutTextComesFromProductXmlCutAtACharacter) {
    std::string longText;
    for (int i = 0; i < 600; ++i) longText += "营";  // 1,200 bytes
    const struct {
        const char* what;
        const char* xml;  // null: no file
        // 511 characters of two bytes make 1022. One byte more would be half of the 512th, so the
        // text ends at the last whole character.
        std::string text;
    } cases[] = {{"present", "<about><text>关于</text></about>", "关于"},
                 {"no file", nullptr, ""},
                 {"no text element", "<about><intro>x</intro></about>", ""},
                 {"no about element", "<text>x</text>", ""},
                 {"too long", nullptr, longText.substr(0, 1022)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts without the file, or it would read the one before. Removing a file that
        // is not there is no error, which the first round relies on.
        std::filesystem::remove(Skin() + "/market/xml/product.xml");
        if (c.xml) WriteProductXml(c.xml);
        // This text is built at run time and has no literal in the table, so its file is written
        // here although its xml is null.
        if (std::string(c.what) == "too long") WriteProductXml("<about><text>" + longText + "</text></about>");
        EXPECT_EQ(TDlgProductPnl::AboutText(Skin()), c.text);
    }
}

TEST_F(OlderPanelsTest, TheTradeFormHasItsControlsAndIgnoresTheToolbar) {
    TDlgBsmPost post;
    tagTDLG_TYPE child{};
    child.child = 1;
    post.SetType(&child);
    ASSERT_TRUE(post.Create(IDD_BSM_POST, host.get()));
    for (int id : {4001, 4002, 4042, 4043, 4024, 4040, 4041, 4044}) EXPECT_NE(post.GetDlgItem(id), nullptr) << id;
    EXPECT_NE(post.Editor().m_hWnd, nullptr);
    // The notices go straight to OnMessage with the toolbar as their sender, without a click. The
    // form counts each one, four in all.
    for (UINT notice : {FTB_BOLD, FTB_ITALIC, FTB_UNDERLINE, FTB_FONT})
        post.OnMessage(notice, 0, 0, &post.Toolbar());
    EXPECT_EQ(post.ToolbarNotices(), 4);
    post.DestroyWindow();
}

}  // namespace
}  // namespace promodesk
