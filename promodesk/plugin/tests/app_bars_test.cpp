// The two application bars against a stand-in application manager: the manager's events, the
// order of the icons, the launch on click, the pressed tile and the lower bar's tips.
#include <string>

#include "platform/testing/picture_files.h"
#include "promodesk/plugin/app_bars.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/plugin/testing/window_fixture.h"
#include "platform/ui/headless.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::App;
using Ids = std::vector<int>;

// Carries an int in the event's pointer argument; going through intptr_t widens it to pointer size
// first. In these tests 1 goes with applications for the upper bar and 0 with those for the lower.
void* Data(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

class AppBarsTest : public testing::WindowFixture {
protected:
    // An ASSERT that fails here skips the test body, but TearDown still runs, so the windows may
    // be only partly made by then.
    void SetUp() override {
        WindowFixture::SetUp();
        // The first-tile mark belongs to the process, not to a bar. Without this reset the outcome
        // would depend on which tests ran earlier.
        tdlgappmgr::ForgetFirstIcon();
        // The manager has to exist before the bars: with none, APM_SetCallback returns 0, and the
        // bars would miss the events fired later.
        APM_Create();
        ASSERT_NE(apps.Manager(), nullptr);
        // Placed and shown as the main window places them, so a press lands where a user's does.
        host->MoveWindow(0, 0, 902, 637);
        ASSERT_TRUE(upper.CreateBar(host.get()));
        upper.SetWindowPos(nullptr, 8, 28, 730, 86, SWP_NOZORDER | SWP_NOACTIVATE);
        upper.ShowWindow(SW_SHOW);
        ASSERT_TRUE(lower.CreateBar(host.get()));
        lower.SetWindowPos(nullptr, 110, 602, 660, 35, SWP_NOZORDER | SWP_NOACTIVATE);
        lower.ShowWindow(SW_SHOW);
    }
    void TearDown() override {
        // Both bars are children of host, so they go before the base class destroys it and shuts
        // veneer down.
        if (upper.m_hWnd) upper.DestroyWindow();
        if (lower.m_hWnd) lower.DestroyWindow();
        WindowFixture::TearDown();
    }
    // Needs a live manager, so it cannot be used after APM_Destroy.
    int Fire(int event, int value, void* data = nullptr) { return apps.Manager()->Fire(event, value, data); }
    // The rectangle is in the bar's client coordinates. The id must be on that bar, because the
    // result of IconOf is used unchecked.
    static CRect Rect(const TAppBar& bar, int id) { return bar.IconOf(id)->GetRect(); }

    // 1..3 default (pages 0, 1 and a web address), 4..6 not default; 7 a default module.
    testing::ScopedFakeAppMgr apps{{App(1, "搜索", 1, 5, APP_TYPE_PAGE, 1, "0"), App(2, "商贸", 1, 3, APP_TYPE_PAGE, 1, "1"),
                                    App(3, "官网", 1, 3, APP_TYPE_WEB, 0, "http://x"),
                                    App(4, "邮件", 0, 2, APP_TYPE_PROGRAM), App(5, "名片", 0, 1, APP_TYPE_MODULE),
                                    App(6, "客服", 0, 1, APP_TYPE_PLUGIN), App(7, "模块", 1, 9, APP_TYPE_MODULE),
                                    App(8, "窗口", 0, 0, APP_TYPE_PLUGIN, 1)}};
    tdlgappmgr upper;
    tdlgstartup lower;
};

// One running sequence: each step starts from the rows the previous one left, so steps cannot be
// reordered alone. Rows ascend by sortid: 3 and 2 (both 3) stand before 1 (5), and 6 and 5 (both
// 1) before 4 (2).
TEST_F(AppBarsTest, TheManagersEventsKeepBothRowsInSortidOrder) {
    const struct {
        const char* step;
        int event, value, data;
        Ids upper, lower;
    } steps[] = {
        {"default on the panel", APM_EV_PANEL_ADDED, 1, 1, {1}, {}},
        {"equal sortids keep their adding order", APM_EV_PANEL_ADDED, 3, 1, {3, 1}, {}},
        {"", APM_EV_PANEL_ADDED, 2, 1, {3, 2, 1}, {}},
        {"shown already", APM_EV_PANEL_ADDED, 1, 1, {3, 2, 1}, {}},
        {"not default", APM_EV_PANEL_ADDED, 4, 0, {3, 2, 1}, {4}},
        {"", APM_EV_PANEL_ADDED, 6, 0, {3, 2, 1}, {6, 4}},
        {"", APM_EV_PANEL_ADDED, 5, 0, {3, 2, 1}, {6, 5, 4}},
        {"info changed: re-added last among equals", APM_EV_CHANGED, 3, 0, {2, 3, 1}, {6, 5, 4}},
        {"info changed of a lower-bar one", APM_EV_INFO_CHANGED, 6, 0, {2, 3, 1}, {5, 6, 4}},
        {"removed", APM_EV_REMOVED, 2, 0, {3, 1}, {5, 6, 4}},
        {"off the panel", APM_EV_PANEL_REMOVED, 5, 0, {3, 1}, {6, 4}},
        {"icon replaced", APM_EV_ICON_CHANGED, 4, 0, {3, 1}, {6, 4}},
        {"other events change nothing", APM_EV_INSTALLED, 1, 0, {3, 1}, {6, 4}},
        {"icon ready: a default page goes on the panel", APM_EV_ICON_READY, 2, 0, {3, 2, 1}, {6, 4}},
        {"icon ready: a default module does not", APM_EV_ICON_READY, 7, 0, {3, 2, 1}, {6, 4}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        Fire(s.event, s.value, Data(s.data));
        // Both rows are compared after every step, so an icon that lands on the wrong bar, or on
        // both, is caught too.
        EXPECT_EQ(upper.Ids(), s.upper);
        EXPECT_EQ(lower.Ids(), s.lower);
    }
    // Places by position in the row.
    EXPECT_EQ(Rect(upper, 2), CRect(106, 0, 204, 86));
    // Tiles are 98 wide at a pitch of 102, starting at 4: the third place begins at 4 + 2 * 102 =
    // 208 and ends at 306.
    EXPECT_EQ(Rect(upper, 1), CRect(4 + 204, 0, 102 + 204, 86));
    EXPECT_EQ(Rect(lower, 6), CRect(20, 2, 52, 34));
    // Lower icons are 32 wide at a pitch of 52, so the second begins at 20 + 52 = 72.
    EXPECT_EQ(Rect(lower, 4), CRect(72, 2, 104, 34));
    const auto& tile = static_cast<const TAppIcon&>(*upper.IconOf(1));
    // The picture is 40 wide and centred in the tile, (98 - 40) / 2 = 29 from its left edge. Parts
    // are placed in bar coordinates, not relative to the tile.
    EXPECT_EQ(tile.Picture().GetRect(), CRect(4 + 204 + 29, 13, 4 + 204 + 69, 53));
    EXPECT_EQ(tile.Caption().GetRect(), CRect(4 + 204, 66, 102 + 204, 86));
    // One request in the whole sequence: icon ready for page 2. Module 7 caused none, although it
    // is a default application.
    EXPECT_EQ(*apps.calls, (std::vector<std::string>{"AddToPanel 2"}));
}

// The tile captions are white with a dark halo, for a dark background: on a light one they
// turn black, so they read instead of smearing; a relayout keeps the colour.
TEST_F(AppBarsTest, TileCaptionsContrastWithTheBarsBackground) {
    const struct {
        const char* name;
        COLORREF background;
        COLORREF caption;
    } cases[] = {{"light", RGB(232, 238, 248), RGB(0, 0, 0)}, {"dark", RGB(30, 60, 110), RGB(255, 255, 255)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = program.Path() + "/bg_" + c.name + ".png";
        ASSERT_TRUE(platform::testing::SaveSolidPng(file, 902, 637, c.background));
        ASSERT_EQ(upper.TransParent(file.c_str()), 1);
        Fire(APM_EV_PANEL_ADDED, 1, Data(1));
        // Application 2 (sortid 3) goes in ahead of 1 (sortid 5), so tile 1 moves to the second
        // place and must keep its caption colour.
        Fire(APM_EV_PANEL_ADDED, 2, Data(1));  // lays the row out again
        for (int id : {1, 2}) {
            EXPECT_EQ(static_cast<const TAppIcon&>(*upper.IconOf(id)).CaptionFont().color, c.caption) << id;
        }
        // Empties the row for the next background. A tile still shown would make the next add do
        // nothing, and no new tile would be made.
        Fire(APM_EV_REMOVED, 1);
        Fire(APM_EV_REMOVED, 2);
    }
}

TEST_F(AppBarsTest, AClickOnEitherBarLaunches) {
    for (int id : {1, 2}) Fire(APM_EV_PANEL_ADDED, id, Data(1));
    Fire(APM_EV_PANEL_ADDED, 4, Data(0));
    EXPECT_TRUE(veneer::testing::Press(*upper.IconOf(2)));
    EXPECT_TRUE(veneer::testing::Press(*lower.IconOf(4)));
    // With both arguments zero there is no icon to name, and the manager is still called, with id
    // -1.
    upper.OnTLButtonClick(0, 0);
    EXPECT_EQ(*apps.calls, (std::vector<std::string>{"Launch 2", "Launch 4", "Launch -1"}));
}

TEST_F(AppBarsTest, TheFirstTileStaysPressedUntilAnotherIsMarked) {
    Fire(APM_EV_PANEL_ADDED, 3, Data(1));
    Fire(APM_EV_PANEL_ADDED, 1, Data(1));
    Fire(APM_EV_PANEL_ADDED, 2, Data(1));
    // Gathers every pressed tile in row order, so each comparison also proves that no other tile
    // is marked.
    auto pressed = [&] {
        Ids ids;
        for (int id : upper.Ids())
            if (upper.IconOf(id)->GetStatus() == veneer::TSTATUS_PRESSED) ids.push_back(id);
        return ids;
    };
    EXPECT_EQ(pressed(), Ids{3}) << "the first tile of the process";
    const struct {
        const char* step;
        // Page 1 marks application 2, whose last field is "1"; no application names page 5, so
        // that step clears the row.
        int page;  // event 15; -1: a click on tile `click`
        int click;
        Ids pressed;
    } steps[] = {
        {"a tile of windows_type 0 clicked leaves the marks", -1, 3, {3}},
        {"the page's default application", 1, 0, {2}},
        {"a page without a default application", 5, 0, {}},
        {"a tile of windows_type 1 clicked", -1, 1, {1}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (s.page >= 0)
            Fire(APM_EV_SHOW_PAGE, s.page);
        else
            EXPECT_TRUE(veneer::testing::Press(*upper.IconOf(s.click)));
        EXPECT_EQ(pressed(), s.pressed);
    }
}

// "when the application's windows_type is 1, sets every other icon of the bar to the normal
// state": the lower bar as the upper one, pressed through the display.
TEST_F(AppBarsTest, ALowerIconOfAWindowApplicationClearsTheOtherMarks) {
    Fire(APM_EV_PANEL_ADDED, 8, Data(0));
    Fire(APM_EV_PANEL_ADDED, 4, Data(0));
    Fire(APM_EV_PANEL_ADDED, 5, Data(0));
    ASSERT_EQ(lower.Ids(), (Ids{8, 5, 4}));
    lower.ShowWindow(SW_SHOW);
    // Clicks the icon's centre through the display, then pumps in 10 ms steps of the virtual
    // clock, up to 5000 ms, until the launch is recorded.
    const auto click = [&](int id) {
        const CPoint centre = lower.IconOf(id)->GetRect().CenterPoint();
        // Counted before the click, so an earlier launch of the same id cannot pass for this one.
        const size_t before = apps.calls->size();
        const std::string launch = "Launch " + std::to_string(id);
        const auto launched = [&] { return apps.calls->size() > before && apps.calls->back() == launch; };
        platform::ui::headless::Click(lower.m_hWnd, centre.x, centre.y);
        for (int waited = 0; !launched() && waited < 5000; waited += 10) PumpFor(10);
        EXPECT_TRUE(launched()) << launch;
    };
    // A mark left on icon 4 (as an earlier state would leave it).
    lower.IconOf(4)->SetStatus(veneer::TSTATUS_PRESSED);
    // Has to come before the click on 8, which clears the mark on 4 that this step expects to
    // survive.
    click(5);
    EXPECT_EQ(lower.IconOf(4)->GetStatus(), veneer::TSTATUS_PRESSED) << "windows_type 0 leaves the marks";
    click(8);
    EXPECT_EQ(lower.IconOf(4)->GetStatus(), veneer::TSTATUS_NORMAL);
    EXPECT_EQ(lower.IconOf(5)->GetStatus(), veneer::TSTATUS_NORMAL);
    EXPECT_NE(lower.IconOf(8)->GetStatus(), veneer::TSTATUS_NORMAL) << "the clicked icon keeps the pointer's state";
}

TEST_F(AppBarsTest, TheLowerBarsTipsShowBelowTheIcon) {
    Fire(APM_EV_PANEL_ADDED, 4, Data(0));
    Fire(APM_EV_PANEL_ADDED, 5, Data(0));
    ASSERT_NE(lower.Tips(), nullptr);
    ASSERT_NE(lower.Tips()->m_hWnd, nullptr);
    EXPECT_FALSE(lower.Tips()->IsWindowVisible());
    veneer::TCtrl* icon = lower.IconOf(4);
    // Kind 5 shows the tips and kind 0 hides them; the control travels as an integer.
    lower.OnTTips(5, reinterpret_cast<LONG_PTR>(icon));
    CRect place = icon->GetRect();
    // GetWindowRect gives screen coordinates, so the icon's place is converted to match. Icon 4
    // stands second, after 5, at (72, 2) to (104, 34), which puts the tips at (72, 42) in the bar.
    lower.ClientToScreen(&place);
    CRect tips;
    lower.Tips()->GetWindowRect(&tips);
    EXPECT_EQ(tips.TopLeft(), CPoint(place.left, place.bottom + 8));
    EXPECT_TRUE(lower.Tips()->IsWindowVisible());
    // Sent while the tips are visible, so this shows that kind 3 does not hide them.
    lower.OnTTips(3, reinterpret_cast<LONG_PTR>(icon));
    EXPECT_TRUE(lower.Tips()->IsWindowVisible()) << "other kinds do nothing";
    lower.OnTTips(0, reinterpret_cast<LONG_PTR>(icon));
    EXPECT_FALSE(lower.Tips()->IsWindowVisible());
}

TEST_F(AppBarsTest, WithoutAManagerTheBarsStayEmpty) {
    // The fixture's bars were made with a manager, so a new bar is created after it has gone.
    APM_Destroy();
    tdlgappmgr bar;
    ASSERT_TRUE(bar.CreateBar(host.get()));
    EXPECT_EQ(APM_SetCallback(&TAppBar::OnAppEvent, &bar), 0);
    EXPECT_EQ(bar.AddIcon(1), 0);
    EXPECT_TRUE(bar.Ids().empty());
    // TearDown knows only the fixture's two bars, so this window is destroyed here, before its
    // object and its parent go.
    bar.DestroyWindow();
}

}  // namespace
}  // namespace promodesk
