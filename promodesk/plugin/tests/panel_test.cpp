// The marketing panel in a host window, the main window it opens and its review-notice popups,
// on the headless display without an engine.
#include <algorithm>
#include <string>
#include <vector>

#include "interfaces/keelson/keelson.h"
#include "platform/ui/headless.h"
#include "platform/ui/winpos.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/panel.h"
#include "promodesk/plugin/plugin.h"
#include "promodesk/plugin/popup.h"
#include "promodesk/plugin/testing/window_fixture.h"
#include "promodesk/plugin/text_cut.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::PostRecorder;

constexpr const char* kSevenIcons =
    "<marketing>"
    "<item><id>0</id><logo>search.png</logo></item><item><id>1</id><logo>trade.png</logo></item>"
    "<item><id>2</id><logo>blog.png</logo></item><item><id>3</id><logo>news.png</logo></item>"
    "<item><id>4</id><logo>apps.png</logo></item><item><id>5</id><logo>check.png</logo></item>"
    "<item><id>6</id><logo>site.png</logo></item></marketing>";

class PanelTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        panel = std::make_unique<TDlgMarketingPnl>();
        panel->Advise(&observer);
    }
    void TearDown() override {
        if (panel) panel->Unadvise(&observer);
        panel.reset();
        WindowFixture::TearDown();
    }
    void Open(const char* marketingXml) {
        if (marketingXml) WriteFile("skins/blue/marketing/marketing.xml", marketingXml);
        // The host holds the whole panel, so that every icon shown can be pressed.
        host->SetWindowPos(nullptr, 0, 0, 720, 420, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(panel->CreatePanel(host.get()));
        panel->ShowWindow(SW_SHOW);  // as the plug-in object shows it
        panel->OnPosition(0, 0);
        panel->OnSize(700, 400);
        platform::ui::PumpPending();
    }
    std::vector<int> IconIds() {
        std::vector<int> ids;
        for (int id = -1; id < 10; ++id)
            if (panel->Icons().GetTCtrl(id)) ids.push_back(id);
        return ids;
    }
    int LastUnread() {
        const auto notes = observer.Of(TMSG_MKT_UNREAD);
        return notes.empty() ? -1 : static_cast<int>(notes.back().wParam);
    }
    // The icon pressed through the display, as a user presses it.
    void PressIcon(int id) {
        veneer::TCtrl* icon = panel->Icons().GetTCtrl(id);
        ASSERT_NE(icon, nullptr) << id;
        ASSERT_TRUE(veneer::testing::Press(*icon)) << id;
    }
    void Icon(UINT msg, int id) {
        panel->OnMessage(msg, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&panel->Icons()), &panel->Icons());
        platform::ui::PumpPending();
    }
    CRect PopupRect(size_t i) {
        auto it = panel->Popups().begin();
        std::advance(it, i);
        CRect r;
        (*it)->GetWindowRect(&r);
        return r;
    }

    PostRecorder observer;
    std::unique_ptr<TDlgMarketingPnl> panel;
};

TEST_F(PanelTest, IconsComeFromTheSkinsMarketingList) {
    const struct {
        const char* xml;  // null: no file
        std::vector<int> ids;
        bool badge;
    } cases[] = {
        {kSevenIcons, {0, 1, 2, 3, 4, 5, 6}, true},
        {"<m><item><id>2</id><logo>a.png</logo></item><item><id>2</id><logo>b.png</logo></item>"
         "<item><logo>c.png</logo></item></m>",
         {0, 2}, true},
        {"<m><item><id>3</id></item><item><id>5</id></item></m>", {3, 5}, false},
        {"<m><item><id>1</id>", {}, false},
        {nullptr, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml ? c.xml : "(missing)");
        std::filesystem::remove_all(std::filesystem::path(program.Path()) / "skins/blue/marketing");
        panel = std::make_unique<TDlgMarketingPnl>();
        Open(c.xml);
        EXPECT_EQ(IconIds(), c.ids);
        if (c.badge) {
            const CRect icon0 = panel->Icons().GetTCtrl(0)->GetRect();
            EXPECT_EQ(panel->Badge().GetRect(), CRect(icon0.left, icon0.top, icon0.left + 20, icon0.top + 20));
        }
    }
}

TEST_F(PanelTest, IconClicksOpenTheirPageAndIconFourAsksTheHost) {
    Open(kSevenIcons);
    PressIcon(4);
    // The icon panel's release notice asks at once, its click notice (sent once no second press
    // made it a double click) again.
    EXPECT_EQ(observer.Of(TMSG_HOST_REQUEST).size(), 1u);
    PumpFor(GetDoubleClickTime() + 20);
    ASSERT_EQ(observer.Of(TMSG_HOST_REQUEST).size(), 2u) << "release, then click";
    EXPECT_EQ(observer.Of(TMSG_HOST_REQUEST)[0].wParam, 0u);
    EXPECT_EQ(observer.Of(TMSG_HOST_REQUEST)[0].lParam, 4);
    EXPECT_EQ(panel->MainWindow(), nullptr);

    panel->SetUnreadCount(2);
    platform::ui::PumpPending();
    observer.notes.clear();
    for (int id : {0, 1, 2, 3, 5, 6}) {
        SCOPED_TRACE(id);
        PressIcon(id);
        ASSERT_NE(panel->MainWindow(), nullptr);
        EXPECT_EQ(panel->MainWindow()->CurrentPage(), id);
        EXPECT_TRUE(panel->MainWindow()->IsWindowVisible());
        // Put away as its close box does, uncovering the panel for the next press.
        panel->MainWindow()->SendMessage(WM_CLOSE);
        ASSERT_FALSE(panel->MainWindow()->IsWindowVisible());
    }
    EXPECT_EQ(observer.Of(TMSG_MKT_UNREAD).size(), 1u) << "icon 0 sends the count again";
    EXPECT_EQ(LastUnread(), 2);
    EXPECT_TRUE(observer.Of(TMSG_HOST_REQUEST).empty());
}

TEST_F(PanelTest, TheBadgeShowsTheUnreadCount) {
    Open(kSevenIcons);
    const struct {
        int module, event, value;  // value -1: the session was refused
        bool visible;
        int count;
    } steps[] = {{0, MKT_EV_COUNT, 3, true, 3}, {1, MKT_EV_COUNT, 9, true, 3}, {0, MKT_EV_COUNT, -1, true, 3},
                 {0, MKT_EV_COUNT, MKT_EV_DOWNLOADFAILED, true, 3}, {0, MKT_EV_COUNT, 0, false, 0}};
    for (const auto& s : steps) {
        TDlgMarketingPnl::OnEngineEvent(s.module, s.event, s.value, reinterpret_cast<LONG_PTR>(panel.get()));
        platform::ui::PumpPending();
        EXPECT_EQ(panel->UnreadCount(), s.count);
        EXPECT_EQ(panel->Badge().IsVisible() != 0, s.visible);
    }
    // A read notice at 0 stays at 0 and still tells the host.
    observer.notes.clear();
    panel->OnMessage(TMSG_MKT_MSGREAD, 7, 0, nullptr);
    platform::ui::PumpPending();
    EXPECT_EQ(panel->UnreadCount(), 0);
    EXPECT_EQ(LastUnread(), 0);
    // Passed on to the host unchanged.
    observer.notes.clear();
    for (UINT msg : {TMSG_MKT_RELOGIN, TMSG_PENDING_ADDED, TMSG_CHAT_SHOWN}) panel->OnMessage(msg, 4, 9, nullptr);
    platform::ui::PumpPending();
    ASSERT_EQ(observer.notes.size(), 3u);
    EXPECT_EQ(observer.notes[2].msg, static_cast<UINT>(TMSG_CHAT_SHOWN));
    EXPECT_EQ(observer.notes[2].wParam, 4u);
}

TEST_F(PanelTest, PopupsStackAtTheBottomRightAndMoveDownAfterAClose) {
    Open(kSevenIcons);
    const int cx = GetSystemMetrics(SM_CXFULLSCREEN);
    const int cy = GetSystemMetrics(SM_CYFULLSCREEN);
    for (int id : {11, 4, 13}) panel->ShowMsgPopup(id, "notice");
    ASSERT_EQ(panel->Popups().size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(PopupRect(i), CRect(cx - 252, cy - 151 * int(i + 1), cx - 2, cy - 151 * int(i + 1) + 150));
    for (const auto& popup : panel->Popups())
        EXPECT_NE(popup->GetExStyle() & WS_EX_TOOLWINDOW, 0u) << "no taskbar entry";

    // The popup of product 4 closes like any other: its notices are not the icon's.
    // Pressed as a user presses them: through the display, at the close button and the link.
    platform::ui::headless::Click((*std::next(panel->Popups().begin()))->GetSafeHwnd(), 228, 10);
    platform::ui::PumpPending();
    ASSERT_EQ(panel->Popups().size(), 2u);
    EXPECT_EQ(panel->Popups().back()->ProductId(), 13);
    EXPECT_TRUE(observer.Of(TMSG_HOST_REQUEST).empty());
    EXPECT_EQ(PopupRect(1).top, cy - 151 * 3) << "not moved before the pause";
    PumpFor(TDlgMarketingPnl::kRestackDelayMs);
    EXPECT_EQ(PopupRect(0), CRect(cx - 252, cy - 150, cx - 2, cy));
    EXPECT_EQ(PopupRect(1), CRect(cx - 252, cy - 301, cx - 2, cy - 151));

    // The link closes its popup and opens the search page.
    platform::ui::headless::Click(panel->Popups().front()->GetSafeHwnd(), 220, 134);
    PumpFor(TDlgMarketingPnl::kRestackDelayMs);
    EXPECT_EQ(panel->Popups().size(), 1u);
    ASSERT_NE(panel->MainWindow(), nullptr);
    EXPECT_EQ(panel->MainWindow()->CurrentPage(), 0);

    // The work area holds so many; a notice beyond them replaces the oldest.
    const int most = TDlgMarketingPnl::MostPopups();
    for (int i = 0; i < most + 2; ++i) panel->ShowMsgPopup(100 + i, "more");
    EXPECT_EQ(static_cast<int>(panel->Popups().size()), most);
    EXPECT_EQ(panel->Popups().back()->ProductId(), 100 + most + 1);
    for (size_t i = 0; i < panel->Popups().size(); ++i) EXPECT_GE(PopupRect(i).top, 0);
    EXPECT_EQ(panel->DestroyPopups(), most);
}

// A review notice comes while the user types in another window: the popup shows, and the
// keyboard stays where the user types; what is typed next arrives there, not in the popup.
TEST_F(PanelTest, APopupShowsWithoutTakingTheKeyboardFromTheWindowBeingTypedIn) {
    Open(kSevenIcons);
    const HWND typing = ::CreateWindowExA(0, "EDIT", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 40, 40, 300, 30, nullptr,
                                          nullptr, nullptr, nullptr);
    ASSERT_NE(typing, nullptr);
    platform::ui::headless::Click(typing, 20, 15);
    platform::ui::PumpPending();
    ASSERT_EQ(::GetFocus(), typing);
    platform::ui::headless::Type("ab");
    platform::ui::PumpPending();
    panel->ShowMsgPopup(21, "您的产品信息已通过审核");
    platform::ui::PumpPending();
    ASSERT_EQ(panel->Popups().size(), 1u);
    EXPECT_TRUE(panel->Popups().front()->IsWindowVisible());
    EXPECT_EQ(::GetFocus(), typing) << "the popup took the keyboard";
    EXPECT_EQ(::GetActiveWindow(), typing);
    platform::ui::headless::Type("cd");
    platform::ui::PumpPending();
    char text[32] = {};
    ::GetWindowTextA(typing, text, sizeof(text));
    EXPECT_STREQ(text, "abcd");
    ::DestroyWindow(typing);
}

// A publication held and then retried is reported twice, and the service reviews each report:
// the same notice of the same product stacks no second popup; another product's or another
// verdict's does.
TEST_F(PanelTest, TheSameReviewNoticeAgainShowsNoSecondPopup) {
    Open(kSevenIcons);
    panel->ShowMsgPopup(8, "passed");
    const struct {
        int productId;
        const char* text;
        size_t popups;
    } cases[] = {{8, "passed", 1}, {9, "passed", 2}, {8, "rejected", 3}, {8, "passed", 3}};
    for (const auto& c : cases) {
        panel->ShowMsgPopup(c.productId, c.text);
        EXPECT_EQ(panel->Popups().size(), c.popups) << c.productId << " " << c.text;
    }
}

TEST_F(PanelTest, ReviewNoticesCountAndCutTitlesAtACharacterBoundary) {
    Open(kSevenIcons);
    // Without the product in the engine's cache the count rises and no popup shows.
    panel->OnAuditNotice(31, 1);
    panel->OnAuditNotice(4, 0);
    platform::ui::PumpPending();
    EXPECT_EQ(panel->UnreadCount(), 2);
    EXPECT_TRUE(panel->Popups().empty());
    EXPECT_TRUE(observer.Of(TMSG_HOST_REQUEST).empty());

    const std::string ascii49(49, 'a');
    const struct {
        std::string title;
        int passed;
        std::string expected;
    } cases[] = {
        {ascii49 + "中文", 1, "    您于2026.01.02 03:04:05发布的产品推广信息“" + ascii49 + "...”已经通过审核。"},
        {std::string(48, 'b') + "中文", 0, "    您于2026.01.02 03:04:05发布的产品推广信息“" + std::string(48, 'b') + "中...”审核未通过。"},
        {"短", 1, "    您于2026.01.02 03:04:05发布的产品推广信息“短...”已经通过审核。"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDlgMarketingPnl::AuditNotice("2026.01.02 03:04:05", c.title.c_str(), c.passed), c.expected);
}

// The website diagnosis page asks for its stored result once the panel's engine callback is
// registered, also when the main window is made only afterwards.
TEST_F(PanelTest, AMainWindowMadeAfterTheEngineRegisteredKnowsIt) {
    Open(kSevenIcons);
    panel->RegisterEngine();
    EXPECT_EQ(panel->MainWindow(), nullptr);
    PressIcon(6);
    ASSERT_NE(panel->MainWindow(), nullptr);
    EXPECT_TRUE(panel->MainWindow()->WebDiagEngineReady());
    EXPECT_NE(panel->MainWindow()->WebStartPage().m_hWnd, nullptr);
}

TEST_F(PanelTest, AMainWindowThatFailedIsMadeAgainOnTheNextUse) {
    Open(kSevenIcons);
    platform::ui::UnregisterDialogTemplate(IDD_MARKETING);
    PressIcon(1);
    EXPECT_TRUE(panel->MainWindow() == nullptr || !panel->MainWindow()->m_hWnd);
    RegisterTemplates(nullptr);
    panel->OnBuiltinCall(30010);
    ASSERT_NE(panel->MainWindow(), nullptr);
    ASSERT_NE(panel->MainWindow()->m_hWnd, nullptr);
    EXPECT_EQ(panel->MainWindow()->CurrentPage(), 5);
    // Built-in calls: the host's own tab, and codes that open no page.
    panel->OnBuiltinCall(30004);
    panel->OnBuiltinCall(30099);
    platform::ui::PumpPending();
    EXPECT_EQ(observer.Of(TMSG_HOST_REQUEST).size(), 1u);
    EXPECT_EQ(panel->MainWindow()->CurrentPage(), 5);
}

TEST_F(PanelTest, APopupsTimerRunsWhileThePointerIsOverItAndClosesNothing) {
    Open(kSevenIcons);
    panel->ShowMsgPopup(8, "notice");
    TDlgMktMsg& popup = *panel->Popups().front();
    EXPECT_TRUE(popup.TimerRunning()) << "started when shown";
    CRect rect;
    popup.GetWindowRect(&rect);
    ::SetCursorPos(rect.CenterPoint().x, rect.CenterPoint().y);
    PumpFor(TDlgMktMsg::kTimerMs + 20);
    EXPECT_TRUE(popup.TimerRunning()) << "the pointer is over it";
    ::SetCursorPos(0, 0);
    PumpFor(TDlgMktMsg::kTimerMs + 20);
    EXPECT_FALSE(popup.TimerRunning());
    EXPECT_EQ(panel->Popups().size(), 1u);
    EXPECT_TRUE(popup.IsWindowVisible());
}

TEST_F(PanelTest, APopupShowsItsNoticeInAReadOnlyTextBox) {
    Open(kSevenIcons);
    panel->ShowMsgPopup(8, "第一行\r\nsecond");
    TDlgMktMsg& popup = *panel->Popups().front();
    CRichEditCtrl& box = popup.TextBox();
    ASSERT_NE(box.m_hWnd, nullptr);
    CString text;
    box.GetWindowText(text);
    EXPECT_NE(std::string(text.GetString()).find("第一行"), std::string::npos);
    EXPECT_NE(box.GetStyle() & ES_READONLY, 0u);
    EXPECT_NE(box.GetStyle() & ES_MULTILINE, 0u);
    PARAFORMAT2 para{};
    para.cbSize = sizeof(para);
    box.GetParaFormat(para);
    EXPECT_EQ(para.bLineSpacingRule, 1) << "one and a half lines";
    CRect place;
    box.GetWindowRect(&place);
    popup.ScreenToClient(&place);
    EXPECT_EQ(place, CRect(5, 55, 245, 120));
}

// A user who turned to a popup (a click on its greeting) reaches its link with Tab, sees it
// marked, and Enter does what a click on it does: the popup goes and the search page opens.
TEST_F(PanelTest, APopupsLinkIsReachedByTabAndEnterOpensTheSearchPage) {
    Open(kSevenIcons);
    panel->ShowMsgPopup(8, "notice");
    TDlgMktMsg& popup = *panel->Popups().front();
    const HWND hwnd = popup.GetSafeHwnd();
    platform::ui::headless::Click(hwnd, 60, 45);
    platform::ui::PumpPending();
    const std::vector<uint32_t> unmarked = veneer::testing::FocusMarkEdge(popup.Link());
    // The link is the popup's one stop: the close button belongs to its title band.
    EXPECT_EQ(veneer::testing::TabRound(hwnd, 2), (std::vector<std::string>{"[详情 >>]", "[详情 >>]"}));
    EXPECT_TRUE(veneer::testing::FocusMarkDrawn(unmarked, veneer::testing::FocusMarkEdge(popup.Link())));
    EXPECT_EQ(panel->MainWindow(), nullptr);
    veneer::testing::PressKey(VK_RETURN);
    PumpFor(TDlgMarketingPnl::kRestackDelayMs);
    EXPECT_TRUE(panel->Popups().empty());
    ASSERT_NE(panel->MainWindow(), nullptr);
    EXPECT_EQ(panel->MainWindow()->CurrentPage(), 0);
}

TEST(MainWindowCodes, BuiltinCallsOpenTheirPages) {
    const std::pair<int, int> codes[] = {{30000, 0}, {30001, 1}, {30002, 2}, {30003, 4},
                                         {30004, -1}, {30010, 5}, {30011, 6}, {0, -1}};
    for (auto [code, page] : codes) EXPECT_EQ(TDlgMarketing::PageOfBuiltinCall(code), page) << code;
}

TEST(TextCut, CutsKeepDoubleByteCharactersWhole) {
    EXPECT_EQ(CutAtCharacter("ab中", 3), "ab");
    EXPECT_EQ(CutAtCharacter("ab中", 4), "ab中");
    EXPECT_EQ(CutAtCharacter("abc", 10), "abc");
    const std::string longName(300, 'n');
    EXPECT_EQ(TDlgMktMsg::GreetingFor(longName.c_str()).size(), 259u);
    EXPECT_EQ(TDlgMktMsg::GreetingFor("王"), "尊敬的王：");
}

}  // namespace
}  // namespace promodesk
