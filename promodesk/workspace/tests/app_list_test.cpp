// The application list pages on the headless display: tiles and their texts by state, the
// manager's events, the action buttons (with the panel's limit on the real manager), opening
// from the icon and the name, the scroll bar and a list taller than a picture may be.
#include "promodesk/workspace/app_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "corekit/testing/runtime_fixture.h"
#include "platform/testing/headless_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/workspace/app_db.h"
#include "promodesk/workspace/app_mgr.h"
#include "promodesk/workspace/testing/app_list_fixture.h"
#include "veneer/msgbox.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using testing::ListApp;

// The unit changes only above 1024: 1024 stays 1024KB and 1025 becomes 1MB. Whole megabytes are
// shown and the rest is dropped, so 3 * 1024 + 1023 = 4095 gives 3MB/S. Zero or less is an empty
// text for a size but 0 K/S for a speed.
TEST(AppAmountTextTest, SizesAndSpeedsAtTheUnitBoundaries) {
    const struct {
        int value;
        bool speed;
        const char* text;
    } cases[] = {
        {0, false, ""},          {-5, false, ""},          {1, false, "1KB"},         {1024, false, "1024KB"},
        {1025, false, "1MB"},    {2048, false, "2MB"},     {0, true, "0 K/S"},        {-1, true, "0 K/S"},
        {1024, true, "1024KB/S"}, {1025, true, "1MB/S"},   {3 * 1024 + 1023, true, "3MB/S"},
    };
    for (const auto& c : cases) EXPECT_EQ(AppAmountText(c.value, c.speed), c.text) << c.value << " " << c.speed;
}

// A test calls either Build or BuildReal before it touches the page. With Build it can then fire
// events and read the recorded calls through the fake; with BuildReal it checks the outcome
// through the APM_ functions.
class AppListTest : public ::testing::Test {
protected:
    void SetUp() override { testing::WriteAppPictures(skins, 20); }
    // The message box script goes first, as it may refer to locals of a test body that has already
    // returned. The window is destroyed and its messages pumped while the page object still
    // exists, and the page goes before the manager it was built over.
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        if (page && page->GetSafeHwnd()) page->DestroyWindow();
        Settle();
        page.reset();
        fake.reset();
        // Set only by BuildReal. The manager is destroyed before the earlier factory is put back,
        // so a later test starts from the factory that was there before.
        if (real) {
            APM_Destroy();
            SetAppMgrFactory(std::move(previous));
        }
    }
    // The manager page over a stand-in manager holding `apps`.
    void Build(std::vector<tagAPP_INFO> apps) {
        fake = std::make_unique<testing::ScopedFakeAppMgr>(std::move(apps));
        APM_Create();
        fake->Manager()->iconFolder = skins.Folder() + "/skins/icons";
        MakePage();
    }
    // The same over the real manager, with `apps` stored in apps.db of the program folder.
    void BuildReal(const std::vector<tagAPP_INFO>& apps) {
        {
            // The rows are written through a database object of their own, whose block ends before
            // the manager is created. The pointers in rows refer to the caller's vector, which
            // outlives the insertion.
            TAppDB db(skins.Folder());
            db.Open();
            std::vector<const tagAPP_INFO*> rows;
            for (const auto& a : apps) rows.push_back(&a);
            db.InsertApps(rows);
        }
        // The factory keeps its own copy of the path, so it does not depend on this function's
        // locals.
        const std::string folder = skins.Folder();
        previous = SetAppMgrFactory([folder] { return std::make_unique<TAppMgr>(folder); });
        // Set before APM_Create so that TearDown destroys the manager and restores the factory
        // even if a later step fails.
        real = true;
        APM_Create();
        APM_Load();
        MakePage();
    }
    // The ASSERT macros return from the function they stand in, so the helpers using them must
    // return void. The list geometry expected by the tests depends on the 680 by 488 size given
    // here.
    void MakePage() {
        ASSERT_TRUE(host.Make(0, 0, 680, 488));
        page = std::make_unique<TDlgPluginMgr>();
        ASSERT_TRUE(page->Create(IDD_PLUGIN_MGR, &host));
        page->MoveWindow(0, 0, 680, 488, TRUE);
        page->ShowWindow(SW_SHOW);
        Settle();
    }
    // Pumps until a round handles nothing. The limit of 200 rounds keeps a message that posts
    // itself again from hanging the test.
    static void Settle() {
        for (int i = 0; i < 200 && platform::ui::PumpPending() > 0; ++i) {
        }
    }
    TDlgAppList& List() { return page->List(); }
    TDlgAppListPnl& Panel() { return page->Fresh().Panel(); }
    // A reference cannot be null, so an absent tile throws, and the test framework reports that as
    // a failure of the test. To check that a tile is absent, use List().Tile(id) instead.
    TAppTile& Tile(int id) {
        TAppTile* tile = List().Tile(id);
        if (!tile) throw std::runtime_error("no tile for " + std::to_string(id));
        return *tile;
    }
    // The ids in the order of Tiles(), which is also the order from top to bottom: the tile at
    // index i is placed at 80 * i.
    std::vector<int> Order() {
        std::vector<int> ids;
        for (TAppTile* t : List().Tiles()) ids.push_back(t->Info().id);
        return ids;
    }
    // The part is brought into view first, so tests can press buttons of tiles that lie below the
    // panel's lower edge.
    void Click(veneer::TCtrl& part) {
        ScrollTo(part);
        EXPECT_TRUE(veneer::testing::Press(part));
    }
    // Pages down with the panel's scroll bar, as a user does, until `part` is in view.
    void ScrollTo(const veneer::TCtrl& part) {
        // Part rectangles are in the list's coordinates, and adding ListTop() turns them into the
        // panel's. Paging goes downward only, so a part above the view is not reached and fails
        // the last assertion. Fifty pages is the limit if the list stops moving.
        CRect client;
        Panel().GetClientRect(&client);
        CScrollBar& bar = Panel().ScrollBar();
        for (int i = 0; i < 50 && ListTop() + part.GetRect().bottom > client.bottom; ++i) {
            ASSERT_TRUE(bar.IsWindowVisible()) << "out of view with nothing to scroll";
            CRect track;
            bar.GetClientRect(&track);
            // Without this step two clicks on the same spot could count as a double click.
            display.clock.Advance(GetDoubleClickTime() + 1);
            // The click lands just above the lower arrow, taking the arrow to be as high as the
            // bar is wide. On a bar 16 wide and 400 high that is the point (8, 382), in the part
            // of the track that pages down.
            platform::ui::headless::Click(bar.GetSafeHwnd(), track.Width() / 2, track.bottom - track.Width() - 2);
            Settle();
        }
        ASSERT_LE(ListTop() + part.GetRect().bottom, client.bottom);
        ASSERT_GE(ListTop() + part.GetRect().top, client.top);
    }
    // The list window itself moves inside the panel, so this is 0 at the top and negative after
    // scrolling: one line down gives -16.
    int ListTop() {
        CRect rc;
        List().GetWindowRect(&rc);
        Panel().ScreenToClient(&rc);
        return rc.top;
    }
    // Only for tests that used Build; after BuildReal there is no fake to ask. The calls pile up,
    // so a test clears them before the action it checks.
    std::vector<std::string>& Calls() { return *fake->calls; }

    // Members are destroyed in reverse order, so the display and the runtime outlast the skins,
    // the host window and the page.
    platform::testing::HeadlessDisplay display;
    corekit::testing::ScopedRuntime runtime;
    testing::ScopedListSkins skins;
    testing::AppHost host;
    std::unique_ptr<testing::ScopedFakeAppMgr> fake;
    bool real = false;
    AppMgrFactory previous;
    std::unique_ptr<TDlgPluginMgr> page;
};

// The sortid values run against the ids, so the expected order 5 to 1 can only come from sorting.
// Applications 6 and 7 have the lowest sortid and would come first if they were given tiles.
TEST_F(AppListTest, TilesShowTheirTextsByStateInSortOrder) {
    Build({ListApp(1, APP_STATUS_NOTINSTALLED, 5), ListApp(2, APP_STATUS_DOWNLOADING, 4),
           ListApp(3, APP_STATUS_INSTALLED, 3), ListApp(4, APP_STATUS_ONPANEL, 2), ListApp(5, APP_STATUS_OPENED, 1),
           ListApp(6, APP_STATUS_INSTALLED, 0, 100, 1), ListApp(7, APP_STATUS_NOICON, 0)});
    EXPECT_EQ(List().Tile(6), nullptr) << "a default application";
    EXPECT_EQ(List().Tile(7), nullptr) << "state 1";
    EXPECT_EQ(Order(), (std::vector<int>{5, 4, 3, 2, 1}));
    const struct {
        int id;
        bool checked;
        const char* state;
        const char* button;
        bool progress;
        bool iconEnabled;
    } cases[] = {
        {1, false, "未安装", "一键安装", false, false},
        {2, false, "", "取消", true, false},
        {3, false, "未添加应用", "添加到应用面板", false, true},
        {4, true, "已添加应用", "从应用面板移除", false, true},
        {5, true, "已添加应用", "从应用面板移除", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        TAppTile& tile = Tile(c.id);
        EXPECT_EQ(tile.Checked(), c.checked);
        EXPECT_EQ(tile.Text(3), c.state);
        // While downloading, the progress bar is shown and the state text is hidden; the other
        // states have it the other way round.
        EXPECT_EQ(tile.StatePart().IsVisible() != 0, c.id != 2);
        EXPECT_EQ(tile.Text(4), c.button);
        EXPECT_EQ(tile.ProgressPart().IsVisible() != 0, c.progress);
        EXPECT_EQ(tile.IconPart().IsEnable() != 0, c.iconEnabled);
        EXPECT_EQ(tile.IconEnabled(), c.iconEnabled);
        EXPECT_EQ(tile.Text(0), "应用" + std::to_string(c.id));
        EXPECT_EQ(tile.Text(1), "第" + std::to_string(c.id) + "个应用的说明");
        EXPECT_EQ(tile.Text(2), "2MB");
    }
    CRect client;
    List().GetClientRect(&client);
    // Tiles are 68 high and start every 80, which leaves a gap of 12 between them.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(List().Tiles()[i]->GetRect(), CRect(4, 80 * i, client.Width() - 8, 80 * i + 68)) << i;
    // Tile 3 stands at index 2, so its top is 160. The button lies 544 from the tile's left and 12
    // from its top and is 100 by 35, which gives (548, 172, 648, 207).
    EXPECT_EQ(Tile(3).ActionPart().GetRect(), CRect(4 + 544, 160 + 12, 4 + 644, 160 + 47));
}

TEST_F(AppListTest, ManagerEventsChangeTheTiles) {
    // Applications 1 and 2 share a sortid to show that equal ones keep their order.
    Build({ListApp(1, APP_STATUS_NOTINSTALLED, 5), ListApp(2, APP_STATUS_NOTINSTALLED, 5),
           ListApp(3, APP_STATUS_NOICON, 1), ListApp(4, APP_STATUS_NOICON, 1, 0, 1)});
    testing::FakeAppMgr& mgr = *fake->Manager();
    EXPECT_EQ(Order(), (std::vector<int>{1, 2}));

    // An icon for a state-1 application adds nothing; once it is 3 its tile comes.
    mgr.Fire(APM_EV_ICON_READY, 3);
    EXPECT_EQ(List().Tile(3), nullptr);
    // The record is changed behind the page's back; the tile comes only with the icon event that
    // follows. Application 3 has sortid 1 and goes before the two with 5.
    mgr.Find(3)->app_status = APP_STATUS_NOTINSTALLED;
    mgr.Find(4)->app_status = APP_STATUS_NOTINSTALLED;
    mgr.Fire(APM_EV_ICON_READY, 3);
    mgr.Fire(APM_EV_ICON_READY, 4);
    EXPECT_EQ(Order(), (std::vector<int>{3, 1, 2})) << "no tile for a default application";
    CRect rc;
    List().GetClientRect(&rc);
    EXPECT_EQ(rc.Height(), 3 * 80);

    // A new sortid equal to others goes after them.
    mgr.Find(3)->sortid = 5;
    mgr.Fire(APM_EV_CHANGED, 3);
    EXPECT_EQ(Order(), (std::vector<int>{1, 2, 3}));

    // This reference is used through all the steps below, so the events must update the tile in
    // place and not replace it.
    TAppTile& tile = Tile(1);
    // The steps run in order on one tile, each from the state the last one left. The speed event
    // carries bytes per second: 1025 * 1024 is 1025 KB and shows as 1MB/S. The speed takes the
    // place of the size, which returns when the download ends.
    const struct {
        int event;
        intptr_t data;
        int shown;
        const char* size;
        const char* button;
    } steps[] = {
        {APM_EV_DOWNLOAD_BEGIN, 1, APP_STATUS_DOWNLOADING, "2MB", "取消"},
        {APM_EV_SPEED, 1024 * 1024, APP_STATUS_DOWNLOADING, "1024KB/S", "取消"},
        {APM_EV_SPEED, 1025 * 1024, APP_STATUS_DOWNLOADING, "1MB/S", "取消"},
        {APM_EV_SPEED, 0, APP_STATUS_DOWNLOADING, "0 K/S", "取消"},
        {APM_EV_NOT_INSTALLED, 0, APP_STATUS_NOTINSTALLED, "2MB", "一键安装"},
        {APM_EV_INSTALLED, 0, APP_STATUS_INSTALLED, "2MB", "添加到应用面板"},
        {APM_EV_PANEL_ADDED, 0, APP_STATUS_ONPANEL, "2MB", "从应用面板移除"},
        {APM_EV_PANEL_REMOVED, 0, APP_STATUS_INSTALLED, "2MB", "添加到应用面板"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.event);
        mgr.Fire(s.event, 1, reinterpret_cast<void*>(s.data));
        EXPECT_EQ(tile.Shown(), s.shown);
        EXPECT_EQ(tile.Text(2), s.size);
        EXPECT_EQ(tile.Text(4), s.button);
    }
    mgr.Fire(APM_EV_DOWNLOAD_BEGIN, 2, reinterpret_cast<void*>(1));
    // The progress event counts in tenths of a percent, and the bar takes whole percents: 455
    // becomes 45.
    mgr.Fire(APM_EV_PROGRESS, 2, reinterpret_cast<void*>(455));
    EXPECT_EQ(Tile(2).ProgressPart().GetPos(), 45);
    mgr.Fire(APM_EV_PANEL_ADDED, 99);  // no tile: ignored

    // The tiles below a removed one move up: tile 3 goes from index 2, at 160, to index 1, at 80.
    mgr.Fire(APM_EV_REMOVED, 2);
    EXPECT_EQ(Order(), (std::vector<int>{1, 3}));
    EXPECT_EQ(Tile(3).GetRect().top, 80);
}

TEST_F(AppListTest, ActionButtonsActOnTheStateTheManagerGivesAtTheClick) {
    Build({ListApp(1, APP_STATUS_NOTINSTALLED, 1), ListApp(2, APP_STATUS_DOWNLOADING, 2),
           ListApp(3, APP_STATUS_INSTALLED, 3), ListApp(4, APP_STATUS_ONPANEL, 4), ListApp(5, APP_STATUS_OPENED, 5),
           ListApp(6, APP_STATUS_INSTALLED, 6)});
    // The tile of 6 was built as installed and no event told it otherwise, yet its button must
    // remove the application. A button that went by what the tile shows would add it.
    fake->Manager()->Find(6)->app_status = APP_STATUS_ONPANEL;  // changed since the tile was made
    const struct {
        int id;
        const char* call;
    } cases[] = {{1, "DownloadModule 1"}, {2, "CancelDownload 2"},  {3, "AddToPanel 3"},
                 {4, "RemoveFromPanel 4"}, {5, "RemoveFromPanel 5"}, {6, "RemoveFromPanel 6"}};
    for (const auto& c : cases) {
        Calls().clear();
        Click(Tile(c.id).ActionPart());
        EXPECT_EQ(Calls(), std::vector<std::string>{c.call}) << c.id;
    }
}

TEST_F(AppListTest, OpeningFromIconOrNameLaunchesAndMarksTheApplicationOpened) {
    Build({ListApp(1, APP_STATUS_NOTINSTALLED, 1), ListApp(2, APP_STATUS_INSTALLED, 2),
           ListApp(3, APP_STATUS_ONPANEL, 3)});
    testing::FakeAppMgr& mgr = *fake->Manager();
    for (int id : {1, 2, 3}) {
        for (bool icon : {true, false}) {
            SCOPED_TRACE(std::to_string(id) + (icon ? " icon" : " name"));
            Calls().clear();
            // Launching leaves the application opened, so the status is put back before the second
            // way of opening is tried.
            mgr.Find(id)->app_status = id == 1 ? APP_STATUS_NOTINSTALLED : id == 2 ? APP_STATUS_INSTALLED : APP_STATUS_ONPANEL;
            const int shown = Tile(id).Shown();
            Click(icon ? Tile(id).IconPart() : Tile(id).NamePart());
            // An application that is not installed cannot be opened: neither click reaches the
            // manager, and its status stays.
            if (id == 1) {
                EXPECT_TRUE(Calls().empty());
                EXPECT_EQ(mgr.GetStatus(1), APP_STATUS_NOTINSTALLED);
            } else {
                EXPECT_EQ(Calls(), std::vector<std::string>{"Launch " + std::to_string(id)});
                EXPECT_EQ(mgr.GetStatus(id), APP_STATUS_OPENED);
            }
            EXPECT_EQ(Tile(id).Shown(), shown) << "the tile keeps what it shows";
        }
    }
}

// Eleven applications on the panel and one opened make the full count of 12; number 14 is a
// default one and is left out. Number 13 is therefore refused until 12 leaves.
TEST_F(AppListTest, TheThirteenthAdditionIsRefusedAndAnOpenedApplicationCanLeaveThePanel) {
    std::vector<tagAPP_INFO> apps;
    for (int id = 1; id <= 11; ++id) apps.push_back(ListApp(id, APP_STATUS_ONPANEL, id));
    apps.push_back(ListApp(12, APP_STATUS_OPENED, 12));
    apps.push_back(ListApp(13, APP_STATUS_INSTALLED, 13));
    apps.push_back(ListApp(14, APP_STATUS_ONPANEL, 14, 0, 1));  // a default one does not count
    BuildReal(apps);
    ASSERT_EQ(APM_GetPanelCount(), 12);
    std::vector<veneer::testing::MsgBoxRequest> boxes;
    // The script answers the box at once, so the click returns without waiting for a user, and it
    // keeps each request for the checks below.
    veneer::testing::ScriptVnrMessageBox([&](const veneer::testing::MsgBoxRequest& r) {
        boxes.push_back(r);
        return VNR_MSGBOX_OK;
    });

    Click(Tile(13).ActionPart());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "应用面板已满\r\n请移除部分应用后再添加该应用");
    EXPECT_EQ(boxes[0].type, 0);
    EXPECT_EQ(boxes[0].parent, List().GetSafeHwnd());
    EXPECT_EQ(APM_GetStatus(13), APP_STATUS_INSTALLED);
    EXPECT_EQ(Tile(13).Shown(), APP_STATUS_INSTALLED);

    // The count falls to 11, which makes room for the second attempt with 13. That attempt must
    // succeed without another box, so the number of boxes stays at 1.
    Click(Tile(12).ActionPart());
    EXPECT_EQ(APM_GetStatus(12), APP_STATUS_INSTALLED);
    EXPECT_EQ(Tile(12).Text(3), "未添加应用");
    Click(Tile(13).ActionPart());
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(APM_GetStatus(13), APP_STATUS_ONPANEL);
    EXPECT_EQ(Tile(13).Text(3), "已添加应用");
    EXPECT_TRUE(Tile(13).Checked());
}

TEST_F(AppListTest, TheScrollBarFollowsTheTiles) {
    std::vector<tagAPP_INFO> apps;
    for (int id = 1; id <= 20; ++id) apps.push_back(ListApp(id, APP_STATUS_INSTALLED, id));
    Build(apps);
    CRect client;
    Panel().GetClientRect(&client);
    // A height in pixels; inside this test the name hides the fixture's page window.
    const int page = client.Height();
    CScrollBar& bar = Panel().ScrollBar();
    EXPECT_TRUE(bar.IsWindowVisible());
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    ASSERT_TRUE(bar.GetScrollInfo(&info, SIF_ALL));
    // The range is inclusive, so 20 tiles of 80 give 0 to 1599. With nPage set to the panel's
    // height, the lowest reachable position is 1600 - page.
    EXPECT_EQ(info.nMax, 20 * 80 - 1);
    EXPECT_EQ(static_cast<int>(info.nPage), page);

    // Sends what a scroll bar sends its parent: the code in the low word, the thumb position in
    // the high word and the bar's handle in lParam.
    auto scroll = [&](int code, int pos = 0) {
        display.clock.Advance(20);
        Panel().SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(bar.GetSafeHwnd()));
        Settle();
    };
    // Each top depends on the steps before it. A line is 16 and a page is the panel's height. The
    // thumb at 1600 is held back to 1600 - page, and a line down from there changes nothing.
    // Tracking to 0 returns to the top, and the end of scrolling moves nothing.
    const struct {
        int code;
        int pos;
        int top;
    } steps[] = {
        {SB_LINEDOWN, 0, -16}, {SB_LINEDOWN, 0, -32}, {SB_LINEUP, 0, -16},
        {SB_PAGEDOWN, 0, -16 - page}, {SB_THUMBPOSITION, 1600, -(1600 - page)}, {SB_LINEDOWN, 0, -(1600 - page)},
        {SB_THUMBTRACK, 0, 0}, {SB_ENDSCROLL, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.code);
        scroll(s.code, s.pos);
        EXPECT_EQ(ListTop(), s.top);
        EXPECT_EQ(Panel().Offset(), -s.top);
    }

    // The wheel scrolls a line while the pointer is over the panel, and nothing outside it.
    auto wheel = [&](short delta) {
        display.clock.Advance(20);
        Panel().SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
        Settle();
    };
    platform::ui::headless::MoveMouse(Panel().GetSafeHwnd(), 100, 100);
    wheel(-120);
    EXPECT_EQ(ListTop(), -16);
    wheel(120);
    EXPECT_EQ(ListTop(), 0);
    // The message is the same as before; only the pointer has moved out of the page, so the panel
    // must go by the pointer's position.
    platform::ui::headless::MoveMouseScreen(POINT{2000, 2000});
    wheel(-120);
    EXPECT_EQ(ListTop(), 0);

    // Removals shorten the range; a short list hides the bar.
    for (int id = 20; id > 3; --id) fake->Manager()->Fire(APM_EV_REMOVED, id);
    Settle();
    EXPECT_FALSE(bar.IsWindowVisible());
    EXPECT_EQ(ListTop(), 0);
}

TEST_F(AppListTest, AShortListHidesTheScrollBar) {
    Build({ListApp(1, APP_STATUS_INSTALLED, 1), ListApp(2, APP_STATUS_INSTALLED, 2)});
    EXPECT_FALSE(Panel().ScrollBar().IsWindowVisible());
}

TEST_F(AppListTest, ALongListPaintsOnlyWhatThePanelShows) {
    std::vector<tagAPP_INFO> apps;
    for (int id = 1; id <= 500; ++id) apps.push_back(ListApp(id, APP_STATUS_INSTALLED, id));
    Build(apps);
    CRect rc;
    List().GetClientRect(&rc);
    EXPECT_EQ(rc.Height(), 40000);
    CRect panel;
    Panel().GetClientRect(&panel);
    // RDW_UPDATENOW paints before the call returns, so LastPaintHeight() tells of this very paint.
    List().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(List().LastPaintHeight(), 0);
    EXPECT_LE(List().LastPaintHeight(), panel.Height());
    // Only the tiles in view have their controls; the others come into view with theirs.
    auto made = [&] {
        std::vector<int> ids;
        for (TAppTile* t : List().Tiles())
            if (t->HasParts()) ids.push_back(t->Info().id);
        return ids;
    };
    // The sixth tile starts at 400 and is still in view; the seventh starts at 480 and has no
    // controls yet. This is checked before any scrolling, which would make more of them.
    EXPECT_EQ(made(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // A tile without controls still answers for its texts.
    EXPECT_EQ(Tile(500).Text(3), "未添加应用");
    // A page down from near the end reaches the bottom.
    Panel().ScrollBar().SetScrollPos(40000 - 2 * panel.Height(), TRUE);
    display.clock.Advance(20);
    Panel().SendMessage(WM_VSCROLL, MAKEWPARAM(SB_PAGEDOWN, 0),
                        reinterpret_cast<LPARAM>(Panel().ScrollBar().GetSafeHwnd()));
    Settle();
    EXPECT_EQ(Panel().Offset(), 40000 - panel.Height());
    EXPECT_TRUE(Tile(500).HasParts());
    EXPECT_EQ(Tile(500).StatePart().IsVisible(), 1);
    List().RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_LE(List().LastPaintHeight(), panel.Height());
}

TEST_F(AppListTest, TheTileRecordCutsTextsAtACharacterAndLeavesOutAnIconPathThatDoesNotFit) {
    tagAPP_INFO app = ListApp(1, APP_STATUS_INSTALLED, 1);
    std::string name;
    for (int i = 0; i < 200; ++i) name += "应";
    std::snprintf(app.app_name, sizeof(app.app_name), "a%s", name.c_str());  // odd byte first
    Build({app});
    tagAPP_TILE tile;
    ASSERT_TRUE(FillAppTile(1, tile));
    // The letter takes one byte and each character two: 1 + 127 * 2 = 255. Half a character at the
    // end would spoil the text.
    EXPECT_EQ(std::strlen(tile.name), 255u) << "one Latin letter and 127 whole characters";
    EXPECT_EQ(std::string(tile.icon), fake->Manager()->iconFolder + "/app_icon_1.png");
    // The same record is filled again, so the empty icon also shows that the path from the first
    // call does not stay. The call still succeeds; it fails only for an id the manager does not
    // know.
    fake->Manager()->iconFolder = "/" + std::string(300, 'd');
    ASSERT_TRUE(FillAppTile(1, tile));
    EXPECT_STREQ(tile.icon, "") << "a cut path would name another file";
    EXPECT_FALSE(FillAppTile(2, tile));
}

TEST_F(AppListTest, RefreshRunsTheWaitingAnimationUntilTheListComes) {
    Build({ListApp(1, APP_STATUS_INSTALLED, 1)});
    TDlgAppFresh& fresh = page->Fresh();
    EXPECT_FALSE(fresh.Waiting().AnmPart().IsVisible());
    EXPECT_TRUE(veneer::testing::Press(fresh.RefreshButton()));
    // The calls were not cleared before the press, so this also shows that building the page asks
    // for no list.
    EXPECT_EQ(Calls(), std::vector<std::string>{"RequestList"});
    EXPECT_TRUE(fresh.Waiting().AnmPart().IsVisible());
    EXPECT_EQ(fresh.Waiting().GetSpeed(), 5);
    // The fake only records the request, so the test itself sends the event that ends the waiting.
    fake->Manager()->Fire(APM_EV_LIST_DONE, 0);
    EXPECT_FALSE(fresh.Waiting().AnmPart().IsVisible());
}

}  // namespace
}  // namespace promodesk
