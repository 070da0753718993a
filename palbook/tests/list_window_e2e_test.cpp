// The buddy list's own list window and quick-search drop-down inside the main IM window,
// signed in on the IM server: remark names reaching the rows, and the search edit filling the
// drop-down, whose choices lead on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/listwnd/friend_panel_wnd.h"
#include "palbook/listwnd/popups.h"
#include "palbook/listwnd/templates.h"
#include "palbook/tests/client_fixture.h"
#include "platform/ui/headless.h"
#include "platform/ui/input.h"
#include "veneer/shadow.h"
#include "veneer/testing/keyboard.h"

namespace palbook {
namespace {

using EventRecorderEvent = wirelink::testing::EventRecorder::Event;

class ListWindowEndToEndTest : public testing::PalbookClientTest {
protected:
    bool MakeAtStart() override { return false; }
    void SetUp() override {
        PalbookClientTest::SetUp();
        RegisterContactTemplates(nullptr);
        listwnd::RegisterListTemplates(nullptr);
        parts.makeDropDown = [this] {
            auto made = std::make_unique<listwnd::TDlgFrdPnl>();
            dropDown = made.get();
            return made;
        };
        // A friend found by company and by mobile number, and one by neither.
        std::vector<improto::UserRecord> more(2);
        more[0].name = "王五";
        more[0].company = "伯乐机械";
        more[0].mobile = "13800001111";
        more[1].name = "赵六";
        more[1].company = "六合五金";
        for (int i = 0; i < MoreFriends(); ++i) {
            improto::UserRecord extra;
            extra.name = "友" + std::to_string(i);
            extra.company = "公司" + std::to_string(i);
            more.push_back(extra);
        }
        const std::vector<int> ids = bed.im().Store().AddUsers(more);
        ASSERT_EQ(ids.size(), more.size());
        wang = ids[0];
        zhao = ids[1];
        for (int id : ids) ASSERT_TRUE(bed.im().MakeFriends(a, id));
        ASSERT_TRUE(bed.im().Store().SetRemark(a, zhao, "老赵"));
        TNW_Logout();
        ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "anna", "pw-anna"), TNW_LOGIN_OK);
        plugin = std::make_unique<RecordingPlugin>(&handle, &calls, true, &parts, listwnd::MakeFriendPanel());
        ASSERT_NE(Panel(), nullptr);
    }

    // Friends beyond the three the tests name, for a list longer than its view.
    virtual int MoreFriends() const { return 0; }
    listwnd::TFriendPanel* Panel() { return dynamic_cast<listwnd::TFriendPanel*>(plugin->Panel()); }
    listwnd::TDlgFrdList* List() {
        return Panel()->Container() ? Panel()->Container()->List() : nullptr;
    }
    // Past the list's deferred first load.
    void Loaded() {
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            display.clock.Advance(50);
            return List() && List()->FriendRow(zhao);
        }, 10000));
    }
    std::string Caption(int id) {
        listwnd::TFriendItem* row = List()->FriendRow(id);
        return row ? std::string(static_cast<const char*>(row->Caption())) : std::string("(no row)");
    }

    // Types `text` into the search edit, as the user would after clicking it.
    void TypeText(const std::string& text) {
        const CRect rc = Window().SearchEdit().GetRect();
        Click(OnScreen(Window(), CRect(rc.left + 10, rc.top, rc.left + 50, rc.bottom)));
        HWND typing = ::GetFocus();
        ASSERT_NE(typing, nullptr);
        ::SetWindowTextA(typing, "");
        if (dropDown) dropDown->Clear();
        platform::ui::input::Text(text);
    }
    // ... and waits until the drop-down shows the result (the edit's settle timer, then the
    // search on the worker).
    bool Type(const std::string& text) {
        TypeText(text);
        return platform::ui::PumpUntil([&] {
            display.clock.Advance(100);
            return dropDown && dropDown->IsWindowVisible();
        }, 10000);
    }
    // The search box drops its first settle after its caption was set from code (veneer's
    // rule, kept as described): the user's first text goes unanswered.
    void FirstTextDropped() {
        TypeText("x");
        for (int i = 0; i < 30; ++i) Advance(100);
        EXPECT_FALSE(dropDown->IsWindowVisible());
    }
    // The search edit's icon (at its right end, centred), in screen coordinates.
    POINT SearchIcon() {
        const CRect rc = Window().SearchEdit().GetRect();
        return OnScreen(Window(), CRect(rc.right - 4, rc.top, rc.right - 2, rc.bottom));
    }
    std::string SearchText() {
        CString text;
        Window().SearchEdit().GetText(text);
        return static_cast<const char*>(text);
    }

    int wang = 0;
    int zhao = 0;
    listwnd::TDlgFrdPnl* dropDown = nullptr;  // the main window's, made through the parts
};

// A remark name kept on the server shows in the row after the first display; a rename through
// the editor renames the row and tells palaver.
TEST_F(ListWindowEndToEndTest, RemarkNamesComeFromTheServerAndShowInTheRows) {
    Loaded();
    const std::string zhaoId = std::to_string(zhao), bId = std::to_string(b);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Caption(zhao).find("老赵") != std::string::npos; }, 10000))
        << Caption(zhao);
    EXPECT_TRUE(Logged("palaver onfriendnamechange " + zhaoId + ";老赵"));
    // Without a remark the row keeps its name.
    EXPECT_NE(Caption(b).find("伯特"), std::string::npos) << Caption(b);

    parts.renameTo = "老伯";
    Window().EditRemarkName(b);
    EXPECT_TRUE(platform::ui::PumpUntil([&] { return Caption(b).find("老伯") != std::string::npos; }, 10000))
        << Caption(b);
    EXPECT_TRUE(Logged("palaver onfriendnamechange " + bId + ";老伯"));
    EXPECT_EQ(bed.im().Store().Remark(a, b), "老伯");
}

// Typing fills the drop-down with the matching friends, the matched field quoted, and the
// count; choosing a row writes "name(id)" into the edit, and the edit's command opens the chat.
TEST_F(ListWindowEndToEndTest, TheSearchEditFillsTheDropDownAndAChoiceOpensTheChat) {
    ASSERT_NE(dropDown, nullptr);
    FirstTextDropped();
    // Hidden, the drop-down casts no shadow either.
    ASSERT_TRUE(dropDown->GetShadow() && dropDown->GetShadow()->GetSafeHwnd());
    EXPECT_FALSE(dropDown->GetShadow()->IsWindowVisible());
    const std::string bId = std::to_string(b), wangId = std::to_string(wang);
    struct Case {
        const char* typed;
        std::vector<std::string> rows;
        const char* count;
    };
    const std::vector<Case> cases = {
        {"伯", {" 伯特(" + bId + ")", " 王五(" + wangId + ") \"伯乐机械\""}, "(2)条"},
        {"1380000", {" 王五(" + wangId + ") \"13800001111\""}, "(1)条"},
        {"五", {" 王五(" + wangId + ")", " 赵六(" + std::to_string(zhao) + ") \"六合五金\""}, "(2)条"},
        {"无此人", {}, "(0)条, 去Lumora查找"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        ASSERT_TRUE(Type(k.typed));
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return dropDown->RowTexts() == k.rows; }, 5000));
        EXPECT_EQ(dropDown->RowTexts(), k.rows);
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return dropDown->CountCaption() == k.count; }, 5000))
            << static_cast<const char*>(dropDown->CountCaption());
    }

    // The drop-down casts the tips' shadow, whose band lies over the search edit's lower half;
    // the band shows and takes no press (each case above clicked the edit there while the
    // drop-down showed, and its text was typed into the edit).
    ASSERT_TRUE(dropDown->IsWindowVisible());
    const TDlgShadow* shadow = dropDown->GetShadow();
    ASSERT_TRUE(shadow && shadow->GetSafeHwnd() && shadow->IsWindowVisible());
    EXPECT_TRUE(platform::ui::headless::PresentedPerPixelAlpha(shadow->m_hWnd));
    CRect down, shade;
    dropDown->GetWindowRect(&down);
    shadow->GetWindowRect(&shade);
    const CRect edit = Window().SearchEdit().GetRect();
    const POINT band = OnScreen(Window(), CRect(edit.left + 10, edit.bottom - 6, edit.left + 50, edit.bottom - 2));
    ASSERT_LT(band.y, down.top);
    ASSERT_TRUE(shade.PtInRect(band)) << "the shadow stands over the edit";
    EXPECT_GT(platform::ui::headless::PixelAt(shadow->m_hWnd, band.x - shade.left, band.y - shade.top) >> 24, 0u)
        << "its picture is drawn there";
    EXPECT_NE(::WindowFromPoint(band), shadow->m_hWnd);
    EXPECT_EQ(::GetAncestor(::WindowFromPoint(band), GA_ROOT), Window().m_hWnd);

    ASSERT_TRUE(Type("1380000"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return dropDown->Rows().GetTCtrl(wang) != nullptr; }, 5000));
    Click(OnScreen(*dropDown, dropDown->Rows().GetTCtrl(wang)->GetRect()));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return SearchText() == "王五(" + wangId + ")"; }, 5000)) << SearchText();
    EXPECT_FALSE(dropDown->IsWindowVisible());

    Click(SearchIcon());
    EXPECT_TRUE(Logged("palaver promsgshowmbChat " + wangId + ",0,0"));
}

// The drop-down belongs to the edit: once the focus leaves the edit for another window (the user
// clicks into it), it closes.
TEST_F(ListWindowEndToEndTest, TheDropDownClosesWhenTheFocusLeavesTheEdit) {
    Loaded();
    FirstTextDropped();
    ASSERT_TRUE(Type("伯"));
    // Another program's edit, beside the main window.
    CRect main;
    Window().GetWindowRect(&main);
    const HWND other = ::CreateWindowExA(0, "EDIT", "", WS_POPUP | WS_VISIBLE | WS_BORDER, main.right + 20, main.top,
                                         200, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    Click(POINT{main.right + 60, main.top + 20});
    ASSERT_EQ(::GetFocus(), other);
    EXPECT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(100);
        return !dropDown->IsWindowVisible();
    }, 5000)) << "the drop-down stays open";
    ::DestroyWindow(other);
}

// The count caption of an empty result opens the find dialog.
TEST_F(ListWindowEndToEndTest, TheCountCaptionOpensTheFindDialog) {
    FirstTextDropped();
    ASSERT_TRUE(Type("无此人"));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return dropDown->CountCaption() == "(0)条, 去Lumora查找"; }, 5000));
    Click(OnScreen(*dropDown, dropDown->CountLabel().GetRect()));
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return Window().FindDialog() && Window().FindDialog()->HasWindow(); }, 5000));
    EXPECT_TRUE(Window().FindDialog()->Window()->IsWindowVisible());
    EXPECT_FALSE(dropDown->IsWindowVisible());
}

// A friend's changed profile refreshes the friend's row; the user's own move to another
// industry brings the new class's group button and the new industry line.
TEST_F(ListWindowEndToEndTest, AProfileChangeRefreshesTheRowAndAnIndustryChangeTheGroups) {
    Loaded();
    auto zhaoRecord = bed.im().Store().User(zhao);
    ASSERT_TRUE(zhaoRecord);
    zhaoRecord->company = "六合照明";
    ASSERT_TRUE(bed.im().UpdateProfile(*zhaoRecord));
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(10);
        return Caption(zhao).rfind("六合照明\r\n", 0) == 0;
    }, 10000)) << Caption(zhao);

    constexpr int kLighting = 70;
    ASSERT_TRUE(bed.im().Store().AddClass(kLighting, 0, "照明"));
    auto own = bed.im().Store().User(a);
    ASSERT_TRUE(own);
    own->classId = kLighting;
    own->subclassId = 0;
    ASSERT_TRUE(bed.im().UpdateProfile(*own));
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(10);
        return Panel()->GroupButton(kLighting) != nullptr;
    }, 10000));
    CString caption;
    Panel()->GroupButton(kLighting)->GetText(caption);
    EXPECT_EQ(std::string(static_cast<const char*>(caption)).rfind("照明(", 0), 0u) << static_cast<const char*>(caption);
    EXPECT_NE(Window().IndustryText().find("照明"), std::string::npos) << Window().IndustryText();
}

// A's request accepted by someone new: the new friend's row shows the face, name and company
// as every friend's does, and a double click on it opens the chat.
TEST_F(ListWindowEndToEndTest, AnAcceptedRequestAddsARowThatShowsAndOpensTheChat) {
    Loaded();
    const int dora = bed.AddAccount("dora", "pw-dora", "朵拉", "朵拉贸易有限公司");
    auto doraClient = bed.SignIn("dora", "pw-dora");
    ASSERT_NE(doraClient, nullptr);
    wirelink::testing::EventRecorder doraHears(*doraClient);
    ASSERT_EQ(CMD_JoinUp(dora, "我是安娜", 1700000010), 1);
    EventRecorderEvent asked;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        asked = doraHears.WaitFor([&](const EventRecorderEvent& e) { return e.type == TNW_EVENT_FRIEND_REQUEST && e.Int("ask_user") == a; }, 0);
        return asked.type != -1;
    }, 10000));
    {
        wirelink::detail::ScopedCurrentClient current(*doraClient);
        ASSERT_EQ(CMD_JoinBack(a, asked.Int("mkfriend_id"), 12, 0, 1700000100), 1);
    }
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(10);
        return List()->FriendRow(dora) != nullptr;
    }, 10000));
    listwnd::TDlgFrdList* list = List();
    listwnd::TFriendItem* row = list->FriendRow(dora);
    EXPECT_EQ(Caption(dora), "朵拉贸易有限公司\r\n朵拉(" + std::to_string(dora) + ")");

    // On screen: its text and face are drawn where it lies.
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(10);
        return row->IsVisible() && row->GetRect().Height() > 0;
    }, 10000));
    platform::ui::PumpPending();
    CRect place = row->GetRect();
    list->ClientToScreen(&place);
    Window().ScreenToClient(&place);
    int ink = 0;
    for (int y = place.top; y < place.bottom; ++y)
        for (int x = place.left; x < place.right; ++x) {
            const uint32_t p = platform::ui::headless::PixelAt(Window().m_hWnd, x, y);
            ink += (p >> 24) == 0xFF && ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80;
        }
    EXPECT_GT(ink, 100) << "the new friend's row is blank";

    calls.clear();
    parts.lines.clear();
    // On its caption: the row runs on past the list's right edge.
    platform::ui::headless::DoubleClick(Window().m_hWnd, place.left + 80, place.CenterPoint().y);
    EXPECT_TRUE(Logged("palaver promsgshowmbChat " + std::to_string(dora) + ",0,0"));
}

// A friend who deletes A from their own list: A's list drops that row without A doing
// anything, as after A's own deletion, and says nothing.
TEST_F(ListWindowEndToEndTest, AFriendWhoEndsTheFriendshipLeavesTheList) {
    Loaded();
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(10);
        return List()->FriendRow(b) != nullptr;
    }, 10000));
    auto bert = bed.SignIn("bert", "pw-bert");
    ASSERT_NE(bert, nullptr);
    {
        wirelink::detail::ScopedCurrentClient current(*bert);
        ASSERT_EQ(CMD_DisJoin(a, 1700000300), 1);
    }
    EXPECT_TRUE(platform::ui::PumpUntil([&] {
        display.clock.Advance(10);
        return List()->FriendRow(b) == nullptr;
    }, 10000)) << "the list still shows the friend who left";
    EXPECT_NE(List()->FriendRow(wang), nullptr);
    EXPECT_TRUE(parts.Starting("box ").empty());
}

// A keyboard user in the buddy list, whose friends run past its view.
class ListKeyboardTest : public ListWindowEndToEndTest {
protected:
    void SetUp() override {
        // The skinned row menus, as the product makes them.
        parts.makeMenu = [](const std::string& name) { return std::make_unique<listwnd::TDlgMenu>(name); };
        ListWindowEndToEndTest::SetUp();
    }
    int MoreFriends() const override { return 16; }

    // The friend's row the keyboard is on, else null.
    listwnd::TFriendItem* RowReached() {
        listwnd::TDlgFrdList* list = List();
        if (!list || ::GetFocus() != list->m_hWnd) return nullptr;
        return list->RowHolding(list->KeyFocusButton());
    }
    // The skinned control the keyboard is on, in whichever window of the buddy list.
    static veneer::TCtrl* ButtonReached() {
        auto* skinned = dynamic_cast<veneer::TDialog*>(CWnd::FromHandlePermanent(::GetFocus()));
        return skinned ? skinned->KeyFocusButton() : nullptr;
    }
    // Whether the list's window shows all of `row`.
    bool InView(const listwnd::TFriendItem& row) {
        CRect place = row.GetRect(), view;
        List()->ClientToScreen(&place);
        Panel()->Container()->GetClientRect(&view);
        Panel()->Container()->ClientToScreen(&view);
        return place.top >= view.top && place.bottom <= view.bottom;
    }
};

// Tab goes round the buddy list's parts once, the friends' rows one stop among them, and each
// button it reaches shows the dotted mark: 消息记录 and 查找联系人, which show no hover picture,
// were passed by, and each friend was a stop of its own. On the list, Down and Up walk the rows,
// the list following past the rows it shows; Enter opens the chat a double click opens.
TEST_F(ListKeyboardTest, TabReachesEachPartOnceTheArrowsWalkTheRowsAndEnterOpensTheChat) {
    Loaded();
    listwnd::TDlgFrdList* list = List();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return list->Displayed().size() == 19u; }));
    Window().SetActiveWindow();
    platform::ui::PumpPending();
    const HWND top = Window().m_hWnd;

    // Two rounds: each stop's mark is its edge while reached against its edge once left.
    std::vector<std::string> names;
    std::vector<int> rowsReached;
    veneer::TCtrl* marked = nullptr;
    std::vector<uint32_t> markedEdge;
    std::string markedName;
    for (int i = 0; i < 24; ++i) {
        veneer::testing::PressKey(VK_TAB);
        if (marked) {
            EXPECT_TRUE(veneer::testing::FocusMarkDrawn(veneer::testing::FocusMarkEdge(*marked), markedEdge))
                << markedName << " shows no focus mark";
        }
        names.push_back(veneer::testing::FocusName(top));
        if (listwnd::TFriendItem* row = RowReached()) rowsReached.push_back(listwnd::TDlgFrdList::FriendIdOf(row));
        marked = ButtonReached();
        if (marked) {
            markedEdge = veneer::testing::FocusMarkEdge(*marked);
            markedName = names.back();
        }
    }
    std::string walked;
    for (const std::string& n : names) walked += " -> " + n;
    ASSERT_FALSE(rowsReached.empty()) << "Tab never reached the friends:" << walked;
    EXPECT_EQ(std::count(rowsReached.begin(), rowsReached.end(), rowsReached.front()),
              static_cast<long>(rowsReached.size()))
        << "Tab walked the friends one by one:" << walked;
    EXPECT_LE(rowsReached.size(), 3u) << walked;
    for (const char* button : {"[消息记录]", "[查找联系人]"})
        EXPECT_NE(std::find(names.begin(), names.end(), button), names.end()) << button << " is no stop:" << walked;

    // On the list: Down walks the rows in their order, each brought into the list's view.
    for (int i = 0; i < 30 && !RowReached(); ++i) veneer::testing::PressKey(VK_TAB);
    listwnd::TFriendItem* row = RowReached();
    ASSERT_NE(row, nullptr);
    const std::vector<listwnd::TFriendItem*> order = list->Displayed();
    size_t at = static_cast<size_t>(std::find(order.begin(), order.end(), row) - order.begin());
    ASSERT_LT(at, order.size());
    for (; at + 1 < order.size(); ++at) {
        veneer::testing::PressKey(VK_DOWN);
        ASSERT_EQ(RowReached(), order[at + 1]) << "Down from row " << at;
        EXPECT_TRUE(InView(*order[at + 1])) << "row " << at + 1 << " was left out of view";
    }
    // At the end it stays; Up goes back, and the row left shows no mark any more.
    const std::vector<uint32_t> lastMarked = veneer::testing::FocusMarkEdge(*order.back());
    veneer::testing::PressKey(VK_DOWN);
    EXPECT_EQ(RowReached(), order.back());
    veneer::testing::PressKey(VK_UP);
    ASSERT_EQ(RowReached(), order[order.size() - 2]);
    EXPECT_TRUE(veneer::testing::FocusMarkDrawn(veneer::testing::FocusMarkEdge(*order.back()), lastMarked))
        << "the last row showed no focus mark";

    // Enter opens the chat with the friend the keyboard is on.
    calls.clear();
    parts.lines.clear();
    veneer::testing::PressKey(VK_RETURN);
    EXPECT_TRUE(Logged("palaver promsgshowmbChat " +
                       std::to_string(listwnd::TDlgFrdList::FriendIdOf(order[order.size() - 2])) + ",0,0"));
}

// The row menus open from the keyboard as desktop menus do: Shift+F10 or the Menu key on the
// friend's row the keyboard is on opens that row's menu below the row (not at the pointer), and
// its 修改备注姓名, reached and chosen by keys, runs the remark dialog for that friend.
TEST_F(ListKeyboardTest, ShiftF10AndTheMenuKeyOpenTheMenuOfTheRowTheKeyboardIsOn) {
    Loaded();
    listwnd::TDlgFrdList* list = List();
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return list->Displayed().size() == 19u; }));
    Window().SetActiveWindow();
    platform::ui::PumpPending();
    // The pointer rests far from the list: a menu placed at it is misplaced.
    platform::ui::input::MouseMove(POINT{5, 5});
    struct Case {
        const char* how;
        std::function<void()> keys;
        int down;  // rows walked down from the first the keyboard reaches
    };
    const std::vector<Case> cases = {{"Shift+F10", [] { veneer::testing::PressKey(VK_F10, true); }, 1},
                                     {"the Menu key", [] { veneer::testing::PressKey(VK_APPS); }, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (int i = 0; i < 30 && !RowReached(); ++i) veneer::testing::PressKey(VK_TAB);
        for (int i = 0; i < c.down; ++i) veneer::testing::PressKey(VK_DOWN);
        listwnd::TFriendItem* row = RowReached();
        ASSERT_NE(row, nullptr);
        const int friendId = listwnd::TDlgFrdList::FriendIdOf(row);
        c.keys();
        listwnd::TDlgMenu* shown = nullptr;
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            for (const auto& [name, m] : Window().Menus())
                if (auto* real = dynamic_cast<listwnd::TDlgMenu*>(m.get()); real && real->HasWindow() && real->IsWindowVisible())
                    shown = real;
            return shown != nullptr;
        }, 10000)) << "no menu opened";
        EXPECT_EQ(shown->Items().size(), 6u) << "not the friend's row menu";
        EXPECT_EQ(shown->friendId, friendId) << "the menu is not of the row the keyboard is on";
        CRect place = row->GetRect(), menu;
        list->ClientToScreen(&place);
        shown->GetWindowRect(&menu);
        EXPECT_EQ(menu.top, place.bottom) << "the menu is not below the row";
        EXPECT_TRUE(menu.left >= place.left && menu.left < place.right) << menu.left;
        // 修改备注姓名 is the menu's last item: Up from no row reaches it, Enter chooses it.
        const std::string name = std::string("键盘") + std::to_string(friendId);
        parts.renameTo = name;
        veneer::testing::PressKey(VK_UP);
        veneer::testing::PressKey(VK_RETURN);
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return !shown->IsWindowVisible(); }, 10000)) << "the menu stayed";
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return Caption(friendId).find(name) != std::string::npos; }, 20000))
            << "修改备注姓名 did not run: " << Caption(friendId);
    }
}

}  // namespace
}  // namespace palbook
