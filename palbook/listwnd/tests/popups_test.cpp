// The skinned menu and the quick-search drop-down as the main IM window drives them.
#include <fstream>

#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/testing/list_fixture.h"
#include "palbook/rules.h"

namespace palbook::listwnd::testing {
namespace {

// Builds menu files in the fixture's skins folder, opens menus and the quick-search drop-down over
// the host window, and drives them with clicks at screen points. The fixture's observer, heard, is
// advised on each popup, so the tests read a choice from the messages it collected as well as from
// the popup's own rows. A menu file has to be written before the menu of that name is opened. Each
// test unadvises heard before its popup goes out of scope.
class PopupTest : public ListTest {
protected:
    // Binary mode keeps the \r\n line ends exactly as written. The items passed in are plain
    // ASCII, so their bytes agree with the declared gb2312.
    void WriteMenu(const std::string& name, const std::string& items) {
        std::ofstream out(folder.Path() + "/skins/" + name + ".xml", std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<menu>\r\n" << items << "</menu>\r\n";
    }
    static std::string Item(int id, const char* key, const char* logo) {
        return "<item><id>" + std::to_string(id) + "</id><name>" + key + "</name><logo>" + logo + "</logo></item>\r\n";
    }
    std::unique_ptr<TDlgMenu> OpenMenu(const std::string& name) {
        auto menu = std::make_unique<TDlgMenu>(name);
        menu->Advise(&heard);
        menu->Open(&host);
        return menu;
    }
    // The corner is fixed at (400, 300), and the click points in the tests rely on it. The pump
    // handles what showing the menu has queued before the caller looks at visibility or capture.
    void ShowMenu(TDlgMenu& menu) {
        menu.SortItems();
        menu.ShowAt(RECT{400, 300, 400 + menu.Width(), 300 + MenuHeight("x", menu.GetItemCount())});
        platform::ui::PumpPending();
    }
};

TEST_F(PopupTest, AMenuFileGivesRowsWithoutDuplicatesAndTheProductMenusHaveTheirItems) {
    // Four items go in and three rows come out: the second 2001 is dropped although its key and
    // picture differ, so the first item with an id wins.
    WriteMenu("testmenu", Item(2001, "menu_frd_chat", "chat.png") + Item(2002, "no_such_key", "chat.png") +
                              Item(2001, "menu_frd_info", "info.png") + Item(2003, "menu_frd_info", "missing.png"));
    auto menu = OpenMenu("testmenu");
    ASSERT_TRUE(menu->HasWindow());
    ASSERT_EQ(menu->GetItemCount(), 3);
    EXPECT_EQ(menu->Items()[0].text, "发送即时消息");
    EXPECT_EQ(menu->Items()[1].text, "");  // a missing text key: a row without text
    EXPECT_EQ(menu->Items()[2].id, 2003);  // the duplicate 2001 was dropped
    EXPECT_EQ(MenuHeight("testmenu", menu->GetItemCount()), 91);
    menu->Unadvise(&heard);

    struct Case {
        const char* name;
        std::vector<int> ids;
    };
    const Case cases[] = {
        {"sysmenu", {1001, 1002, 1003, 1004, 1005, 1006, 1007}},
        {"rslfmenu", {4001}},
        {"rfrdmenu", {2001, 2004, 2005, 2006, 2007, 2008}},
        {"rgrpmenu", {3001, 3004, 3005, 3006}},
        {"nomenu", {}},  // no file: an empty menu
    };
    for (const Case& c : cases) {
        auto product = OpenMenu(c.name);
        std::vector<int> ids;
        for (const auto& item : product->Items()) {
            ids.push_back(item.id);
            EXPECT_FALSE(item.text.empty()) << c.name << " " << item.id;
        }
        // Compares order as well as content. For nomenu the loop above adds nothing, so an empty
        // list is what must match.
        EXPECT_EQ(ids, c.ids) << c.name;
        product->Unadvise(&heard);
    }
}

TEST_F(PopupTest, AShownMenuHoldsThePointerUntilItHidesWhateverHidesIt) {
    WriteMenu("testmenu", Item(2001, "menu_frd_chat", "chat.png") + Item(2005, "menu_frd_info", "info.png") +
                              Item(2006, "menu_frd_delete", "delete.png"));
    auto menu = OpenMenu("testmenu");
    ASSERT_TRUE(menu->HasWindow());
    // Kept so that the capture can still be compared with this window after each hide.
    const HWND window = menu->GetSafeHwnd();
    struct Case {
        const char* how;
        std::function<void()> hide;
    };
    // With the menu's corner at (400, 300), the point (50, 50) lies outside it and (420, 310) lies
    // 20 pixels right and 10 down, inside the first rows. One menu object serves all four cases,
    // so each round after the first also shows that a hidden menu can be shown again.
    const Case cases[] = {
        {"a click outside", [&] { Click(POINT{50, 50}); }},
        {"a right click on it", [&] { Click(POINT{420, 310}, VK_RBUTTON); }},
        {"the main window", [&] { menu->HideWnd(); }},
        {"a plain hide", [&] { menu->ShowWindow(SW_HIDE); }},
    };
    for (const Case& c : cases) {
        ShowMenu(*menu);
        ASSERT_TRUE(menu->IsWindowVisible()) << c.how;
        EXPECT_EQ(::GetCapture(), window) << c.how;
        c.hide();
        Advance(1);
        EXPECT_FALSE(menu->IsWindowVisible()) << c.how;
        EXPECT_NE(::GetCapture(), window) << c.how;
    }
    // Must stand before the row click below, because heard keeps counting: hiding alone, even by a
    // right click on the menu, is no choice.
    EXPECT_EQ(heard.Count(TMSG_MENU_CHOSEN), 0);

    // A row chosen: its id goes to the observer and the menu hides.
    ShowMenu(*menu);
    veneer::TCtrl* row = menu->Rows().GetTCtrl(2005);
    ASSERT_NE(row, nullptr);
    // The row's rectangle is in the menu's client coordinates, while Click takes a screen point.
    POINT at = row->GetRect().CenterPoint();
    menu->ClientToScreen(&at);
    Click(at);
    Advance(200);
    EXPECT_TRUE(heard.Has(TMSG_MENU_CHOSEN, 2005, reinterpret_cast<LPARAM>(menu->Sender())));
    EXPECT_FALSE(menu->IsWindowVisible());
    EXPECT_NE(::GetCapture(), window);
    menu->Unadvise(&heard);
}

TEST_F(PopupTest, TheDropDownListsQuotedMatchesCountsThemAndReportsClicks) {
    TDlgFrdPnl drop;
    drop.Advise(&heard);
    drop.Open(&host);
    ASSERT_TRUE(drop.HasWindow());
    // An empty second argument leaves the row without a quoted part; c's row gets its match in
    // quotes.
    drop.AddRow(b, "");
    drop.AddRow(c, "科拉机械");
    drop.AddRow(b, "again");  // listed already: neither added nor counted
    drop.ShowResults(RECT{200, 200, 468, 316}, 2);
    Advance(1);
    EXPECT_EQ(drop.Count(), 2);
    EXPECT_EQ(drop.RowTexts(), (std::vector<std::string>{" 伯特(" + std::to_string(b) + ")",
                                                          " 科拉(" + std::to_string(c) + ") \"科拉机械\""}));
    EXPECT_STREQ(static_cast<const char*>(drop.CountCaption()), "(2)条");
    EXPECT_TRUE(drop.IsWindowVisible());

    veneer::TCtrl* row = drop.Rows().GetTCtrl(c);
    ASSERT_NE(row, nullptr);
    POINT at = row->GetRect().CenterPoint();
    drop.ClientToScreen(&at);
    Click(at);
    Advance(200);
    EXPECT_TRUE(heard.Has(TMSG_SEARCH_CHOSEN, WPARAM(c), reinterpret_cast<LPARAM>(drop.Sender())));

    // With no matches the count caption also offers a search elsewhere, and a click on that label
    // reports TMSG_SEARCH_MORE with 0 in place of a friend id.
    drop.Clear();
    drop.ShowResults(RECT{200, 200, 468, 244}, 0);
    Advance(1);
    EXPECT_STREQ(static_cast<const char*>(drop.CountCaption()), "(0)条, 去Lumora查找");
    at = drop.CountLabel().GetRect().CenterPoint();
    drop.ClientToScreen(&at);
    Click(at);
    Advance(200);
    EXPECT_TRUE(heard.Has(TMSG_SEARCH_MORE, 0, reinterpret_cast<LPARAM>(drop.Sender())));
    drop.Unadvise(&heard);
}

}  // namespace
}  // namespace palbook::listwnd::testing
