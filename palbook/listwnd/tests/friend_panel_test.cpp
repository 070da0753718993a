// The friends panel end to end against the IM server: the deferred first load, presence, new
// friends, class pages, the pointer over rows and the hover card, and scrolling.
#include "palbook/listwnd/testing/list_fixture.h"

namespace palbook::listwnd::testing {
namespace {

using list::TMSG_NODE_NEXT;

TEST_F(ListTest, TheDefaultGroupShowsHalfASecondAfterSignInThenTheGroupsWork) {
    ASSERT_NE(List(), nullptr);
    EXPECT_TRUE(List()->Label().IsVisible());
    CString label;
    List()->Label().GetText(label);
    EXPECT_STREQ(static_cast<const char*>(label), kInitialisingText);
    // The default group first, then the server's industry classes.
    const std::vector<int> groups = panel.Groups();
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0], defaultGroup);
    EXPECT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), "我的好友[0/0]");
    EXPECT_EQ(panel.GroupButton(groups[1])->IsEnable(), 0);

    Advance(kDeferredLoadMs - 1);
    EXPECT_TRUE(List()->Displayed().empty());
    EXPECT_EQ(heard.Count(TMSG_FRD_LOADED), 0);
    Advance(1);
    EXPECT_EQ(List()->Displayed().size(), static_cast<size_t>(kExtraFriends + 2));
    EXPECT_FALSE(List()->Label().IsVisible());
    EXPECT_EQ(heard.Count(TMSG_FRD_LOADED), 1);
    EXPECT_EQ(panel.GroupButton(groups[1])->IsEnable(), 1);
    EXPECT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), "我的好友[0/22]");
    // Offline rows are faded until a status comes.
    EXPECT_EQ(List()->FriendRow(b)->status, list::kOfflineStatus);
    // Rows stack 35 pixels apart.
    EXPECT_EQ(List()->Displayed()[1]->GetRect().top, 35);
}

// The server's class tree may hold a top class without a name; it is no group of the panel, so
// the default group is the only one captioned 我的好友.
class NamelessClassTest : public ListTest {
protected:
    static constexpr int kNamelessClass = 77;
    void BeforeSignIn() override { ASSERT_TRUE(bed.im().Store().AddClass(kNamelessClass, 0, "")); }
};

TEST_F(NamelessClassTest, OnlyTheDefaultGroupIsCaptionedAsTheFriendsGroup) {
    Loaded();
    std::set<int> top;
    DM_GetFriendsInGroup(top, 0);
    ASSERT_EQ(top.count(kNamelessClass), 1u);
    const std::vector<int> groups = panel.Groups();
    EXPECT_EQ(std::count(groups.begin(), groups.end(), kNamelessClass), 0);
    int friendsCaptions = 0;
    for (int group : groups) friendsCaptions += std::string(static_cast<const char*>(ButtonCaption(group))).rfind("我的好友", 0) == 0;
    EXPECT_EQ(friendsCaptions, 1);
    EXPECT_EQ(groups.front(), defaultGroup);
    // A later refresh of the groups leaves it out too.
    panel.UpdateGroups();
    EXPECT_EQ(panel.Groups(), groups);
}

TEST_F(ListTest, PresenceReordersTheRowsAndCountsTheOnlineFirst) {
    Loaded();
    Heard fromContainer;
    panel.Container()->Advise(&fromContainer);
    struct Step {
        int friendId;
        int status;
        std::vector<int> firstIds;
        const char* caption;
        bool posts;
    };
    const Step steps[] = {
        {c, 0, {c, b}, "我的好友[1/22]", true},
        {b, 1, {c, b}, "我的好友[2/22]", true},
        {b, 0, {b, c}, "我的好友[2/22]", false},  // online to online: the counts stay
        {b, 0, {b, c}, "我的好友[2/22]", false},  // the stored status: nothing at all
        {c, 3, {b}, "我的好友[1/22]", true},      // 3 counts as offline
    };
    for (const Step& step : steps) {
        const int before = fromContainer.Count(TMSG_FRD_COUNTS);
        ASSERT_TRUE(panel.PostToList(WM_FRD_STATUS, step.friendId, step.status));
        Advance(1);
        std::vector<int> ids = DisplayedIds();
        ids.resize(step.firstIds.size());
        EXPECT_EQ(ids, step.firstIds) << step.friendId << " " << step.status;
        EXPECT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), step.caption);
        EXPECT_EQ(fromContainer.Count(TMSG_FRD_COUNTS) > before, step.posts) << step.friendId << " " << step.status;
        EXPECT_EQ(List()->FriendRow(step.friendId)->status, step.status);
    }
    // Offline rows come after the online ones, by id.
    EXPECT_EQ(DisplayedIds()[1], c);
    panel.Container()->Unadvise(&fromContainer);
}

// The host's "everybody offline" (the session ended): every row fades, nobody counts online,
// and the rows keep their places until the next rebuild.
TEST_F(ListTest, EverybodyOfflineFadesEveryRowAndCountsNobodyOnline) {
    Loaded();
    ASSERT_TRUE(panel.PostToList(WM_FRD_STATUS, b, 0));
    ASSERT_TRUE(panel.PostToList(WM_FRD_STATUS, c, 1));
    Advance(1);
    ASSERT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), "我的好友[2/22]");
    const std::vector<int> order = DisplayedIds();
    ASSERT_TRUE(panel.PostToList(WM_FRD_OFFLINE, 0, 0));
    Advance(1);
    EXPECT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), "我的好友[0/22]");
    for (int id : {b, c}) EXPECT_EQ(List()->FriendRow(id)->status, list::kOfflineStatus) << id;
    EXPECT_EQ(DisplayedIds(), order);
}

TEST_F(ListTest, ANewFriendFlashesSevenTimesOrUntilItsFirstStatus) {
    Loaded();
    const int d = bed.AddAccount("dora", "pw-dora", "多拉");
    const int e = bed.AddAccount("emil", "pw-emil", "埃米尔");
    ASSERT_TRUE(panel.PostToList(WM_FRD_ADD, d, 0));
    Advance(1);
    ASSERT_NE(List()->FriendRow(d), nullptr);
    EXPECT_EQ(List()->FriendRow(d)->status, list::kOfflineStatus);
    EXPECT_EQ(List()->Displayed().size(), static_cast<size_t>(kExtraFriends + 3));
    for (int second = 0; second < 8; ++second) Advance(kFlashMs);
    int flashesOfD = 0;
    for (const auto& note : heard.notes) flashesOfD += note.message == TMSG_FRD_FLASH && note.wParam == WPARAM(d);
    EXPECT_EQ(flashesOfD, 7);
    EXPECT_FALSE(List()->Flashing(d));

    // Its first status stops the flash; a deleted friend's flash ends with its row.
    struct Case {
        const char* what;
        UINT message;
        LPARAM lParam;
    };
    for (const Case& end : {Case{"status", WM_FRD_STATUS, 0}, Case{"deleted", WM_FRD_DEL, 0}}) {
        ASSERT_TRUE(panel.PostToList(WM_FRD_DEL, e, 0));
        Advance(1);
        ASSERT_TRUE(panel.PostToList(WM_FRD_ADD, e, 0));
        Advance(kFlashMs);
        ASSERT_TRUE(List()->Flashing(e)) << end.what;
        ASSERT_TRUE(panel.PostToList(end.message, e, end.lParam));
        Advance(1);
        EXPECT_FALSE(List()->Flashing(e)) << end.what;
        const int before = heard.Count(TMSG_FRD_FLASH);
        Advance(3 * kFlashMs);
        EXPECT_EQ(heard.Count(TMSG_FRD_FLASH), before) << end.what;
    }
    EXPECT_EQ(List()->FriendRow(e), nullptr);
}

// A friend deleted on the other side while the default group is closed: its closed button
// counts the friend no more, online or not.
TEST_F(ListTest, AFriendDeletedWhileTheGroupIsClosedLeavesItsCaption) {
    Loaded();
    ASSERT_TRUE(panel.PostToList(WM_FRD_STATUS, b, 0));
    Advance(1);
    ASSERT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), "我的好友[1/22]");
    POINT at = panel.GroupButton(kIndustryGroup)->GetRect().CenterPoint();
    host.ClientToScreen(&at);
    Click(at);
    Advance(1);
    ASSERT_EQ(panel.CurrentGroup(), kIndustryGroup);
    const struct {
        int friendId;
        const char* caption;
    } deletions[] = {{b, "我的好友[0/21]"}, {c, "我的好友[0/20]"}};
    for (const auto& d : deletions) {
        ASSERT_TRUE(panel.PostToList(WM_FRD_DEL, d.friendId, 0));
        Advance(1);
        EXPECT_STREQ(static_cast<const char*>(ButtonCaption(defaultGroup)), d.caption) << d.friendId;
    }
}

TEST_F(ListTest, AnIndustryGroupShowsItsClassesAndAClassNodeItsPages) {
    Loaded();
    veneer::TCtrl* button = panel.GroupButton(kIndustryGroup);
    ASSERT_NE(button, nullptr);
    POINT at = button->GetRect().CenterPoint();
    host.ClientToScreen(&at);
    Click(at);
    Advance(1);
    ASSERT_EQ(panel.CurrentGroup(), kIndustryGroup);
    ASSERT_EQ(List()->CurrentGroup(), kIndustryGroup);
    ASSERT_EQ(List()->Displayed().size(), 2u);  // the demo's two sub-classes
    TFriendNode* node = List()->FindNode(kIndustryGroup, kPagedClass);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(static_cast<const char*>(node->Caption()), "五金工具[26]");
    // A node spans to the list's right edge; its page buttons sit 28 and 4 pixels from it.
    CRect client;
    List()->GetClientRect(&client);
    EXPECT_EQ(node->GetRect().right, client.right);
    EXPECT_EQ(node->NextButton().GetRect().right, client.right - 4);

    // The first page: asked for, the animation runs until it arrives.
    Click(OnScreen(node, 60));
    EXPECT_TRUE(node->Waiting());
    ASSERT_TRUE(wirelink::testing::WaitUntil([&] {
        std::set<int> ids;
        return DM_GetFriendsInGroup(ids, kPagedClass) == list::kPageSize;
    }));
    ASSERT_TRUE(panel.PostToList(WM_FRD_VOCATION, kPagedClass, 0));
    Advance(1);
    EXPECT_FALSE(node->Waiting());
    EXPECT_EQ(node->Collapsed(), 0);
    EXPECT_EQ(List()->Displayed().size(), 2u + list::kPageSize);
    EXPECT_TRUE(node->NextButton().IsVisible());

    // Previous on page 0 has nowhere to go; two quick clicks on next ask once.
    std::vector<std::string> notices;
    List()->notice = [&](const char* text) { notices.push_back(text); };
    Click(OnScreen(node, node->PrevButton().GetRect().left + 4 - node->GetRect().left));
    Advance(1);
    EXPECT_EQ(notices, std::vector<std::string>{"已经是第一页！"});
    EXPECT_EQ(node->Collapsed(), 0);  // a page button is no press on the node
    const POINT next = OnScreen(node, node->NextButton().GetRect().left + 4 - node->GetRect().left);
    Click(next);
    Advance(1);
    Click(next);
    Advance(1);
    EXPECT_TRUE(List()->PageRequestOutstanding());
    int page = -1;
    node->TGetInt("cur_page", &page);
    EXPECT_EQ(page, 1);
    ASSERT_TRUE(wirelink::testing::WaitUntil([&] {
        std::set<int> ids;
        DM_GetFriendsInGroup(ids, kPagedClass);
        return !ids.empty() && *ids.begin() > 0 && List()->Members(node) &&
               ids.count(List()->Members(node)->begin()->first) == 0;
    }));
    ASSERT_TRUE(panel.PostToList(WM_FRD_VOCATION, kPagedClass, 0));
    Advance(1);
    EXPECT_FALSE(List()->PageRequestOutstanding());
    EXPECT_EQ(List()->Members(node)->size(), static_cast<size_t>(list::kPageSize));
}

TEST_F(ListTest, APressSelectsADoubleClickOpensOnceARightClickAsksForTheMenu) {
    Loaded();
    TFriendItem* first = List()->Displayed()[0];
    TFriendItem* second = List()->Displayed()[1];
    const int firstId = TDlgFrdList::FriendIdOf(first);
    // Over the glyph or over the caption: one press on the row.
    for (int x : {5, 120}) {
        Click(OnScreen(second, x));
        EXPECT_EQ(second->TextPart().GetStatus(), veneer::TSTATUS_PRESSED) << x;
        Click(OnScreen(first, x));
        Advance(1);
        EXPECT_EQ(first->TextPart().GetStatus(), veneer::TSTATUS_PRESSED) << x;
        EXPECT_EQ(second->TextPart().GetStatus(), veneer::TSTATUS_NORMAL) << x;
        Advance(1000);
    }
    Click(OnScreen(first));
    Click(OnScreen(first));
    Advance(1);
    EXPECT_EQ(heard.Count(TMSG_FRD_DBLCLK), 1);
    EXPECT_TRUE(heard.Has(TMSG_FRD_DBLCLK, WPARAM(firstId), reinterpret_cast<LPARAM>(first)));
    Advance(1000);
    Click(OnScreen(second), VK_RBUTTON);
    Advance(1);
    EXPECT_EQ(heard.Count(TMSG_FRD_RCLICK), 1);
    EXPECT_TRUE(heard.Has(TMSG_FRD_RCLICK, WPARAM(TDlgFrdList::FriendIdOf(second)), LPARAM(defaultGroup)));
}

TEST_F(ListTest, TheHoverCardShowsOnlyWhenThePointerStaysAndHidesAfterItLeaves) {
    Loaded();
    ASSERT_TRUE(card.made);
    TFriendItem* row = List()->Displayed()[2];
    const CRect avatar = row->GetAvatarRect();
    const int avatarX = avatar.left + 2 - row->GetRect().left;
    // Enters the avatar, stays on the row: shown 500 ms later, right of the container (the
    // container is too near the screen's left edge for the card to go left of it).
    platform::ui::input::MouseMove(OnScreen(row, 200));
    platform::ui::PumpPending();
    platform::ui::input::MouseMove(OnScreen(row, avatarX));
    platform::ui::PumpPending();
    EXPECT_EQ(card.filled, TDlgFrdList::FriendIdOf(row));
    Advance(kCardShowMs - 1);
    EXPECT_FALSE(card.visible);
    Advance(1);
    ASSERT_TRUE(card.visible);
    CRect container;
    panel.Container()->GetWindowRect(&container);
    EXPECT_EQ(card.at.x, container.right + 4);
    // Leaves the avatar: hidden 500 ms later, unless the pointer went onto the card.
    for (bool onCard : {true, false}) {
        card.hovered = onCard;
        platform::ui::input::MouseMove(OnScreen(row, 200));
        platform::ui::PumpPending();
        Advance(kCardHideMs);
        EXPECT_EQ(card.visible, onCard) << onCard;
        platform::ui::input::MouseMove(OnScreen(row, avatarX));
        platform::ui::PumpPending();
        Advance(kCardShowMs);
    }
    // Enters the avatar and moves on to another row at once: no card.
    card.visible = false;
    card.hovered = false;
    const int shows = card.shows;
    platform::ui::input::MouseMove(OnScreen(row, 200));
    platform::ui::PumpPending();
    Advance(kCardHideMs);
    platform::ui::input::MouseMove(OnScreen(row, avatarX));
    platform::ui::PumpPending();
    platform::ui::input::MouseMove(OnScreen(List()->Displayed()[5], 200));
    platform::ui::PumpPending();
    Advance(kCardShowMs);
    EXPECT_EQ(card.shows, shows);
}

class UserCardListTest : public ListTest {
protected:
    bool RealCard() override { return true; }
};

TEST_F(UserCardListTest, TheUserCardShowsTheHoveredFriendBesideTheContainer) {
    Loaded();
    ASSERT_NE(List()->Card(), nullptr);
    auto* window = dynamic_cast<TDlgUserCard*>(List()->Card()->Notifier());
    ASSERT_NE(window, nullptr);
    TFriendItem* row = List()->Displayed()[1];
    const int avatarX = row->GetAvatarRect().left + 2 - row->GetRect().left;
    platform::ui::input::MouseMove(OnScreen(row, 200));
    platform::ui::PumpPending();
    platform::ui::input::MouseMove(OnScreen(row, avatarX));
    platform::ui::PumpPending();
    Advance(kCardShowMs);
    EXPECT_EQ(window->UserId(), TDlgFrdList::FriendIdOf(row));
    ASSERT_TRUE(window->IsWindowVisible());
    CRect shown, container;
    window->GetWindowRect(&shown);
    panel.Container()->GetWindowRect(&container);
    EXPECT_EQ(shown.left, container.right + 4);
    platform::ui::input::MouseMove(OnScreen(row, 200));
    platform::ui::PumpPending();
    Advance(kCardHideMs);
    EXPECT_FALSE(window->IsWindowVisible());
}

TEST_F(ListTest, TheBarStepsSixteenPixelsTheWheelARowAndSwitchingGroupsReturnsToTheTop) {
    Loaded();
    TDlgFrdsPnl* container = panel.Container();
    auto listTop = [&] {
        CRect rc;
        List()->GetWindowRect(&rc);
        container->ScreenToClient(&rc);
        return static_cast<int>(rc.top);
    };
    EXPECT_EQ(listTop(), 0);
    EXPECT_TRUE(container->Bar().IsWindowVisible());
    container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
    EXPECT_EQ(listTop(), -16);
    Advance(200);
    CRect rc;
    container->GetWindowRect(&rc);
    platform::ui::input::MouseWheel(POINT{rc.left + 20, rc.top + 20}, -WHEEL_DELTA);
    platform::ui::PumpPending();
    EXPECT_EQ(listTop(), -16 - palbook::list::kFriendRowHeight);  // a notch: one friend's row
    // A fast drag: held-back moves land where the thumb was let go.
    Advance(200);
    for (int pos : {40, 60, 80})
        container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, pos), 0);
    container->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 80), 0);
    EXPECT_EQ(listTop(), -80);
    EXPECT_EQ(container->Bar().GetScrollPos(), 80);

    ASSERT_EQ(panel.ExpandGroup(kIndustryGroup), 0);
    Advance(1);
    EXPECT_EQ(listTop(), 0);
    // A short list hides the bar.
    EXPECT_FALSE(container->Bar().IsWindowVisible());
}

}  // namespace
}  // namespace palbook::listwnd::testing
