#include "palbook/history/contact_picker.h"

#include <gtest/gtest.h>

#include "palbook/history/history_viewer.h"
#include "palbook/history/testing/history_fixture.h"

namespace palbook::history {
namespace {

// The IM server's demo classes: 10, 20 and 30 at the top, 11, 12, 21, 22, 31 and 32 below.
constexpr int kTopClasses[] = {10, 20, 30};
constexpr int kLeafClasses[] = {11, 12, 21, 22, 31, 32};

class ContactPaneTest : public testing::SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        RegisterHistoryTemplates(nullptr);
        viewer = std::make_unique<TDlgHistory>();
        viewer->TSetInt("initgroupid", DM_GetDefaultGroup());
        ASSERT_TRUE(viewer->Create(IDD_DLG_HISTORY, nullptr));
        viewer->ShowWindow(SW_SHOW);
        pane = viewer->Pane();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            TDlgGroup* s = pane->Section(DM_GetDefaultGroup());
            return s && s->RowFriends().size() == 2 && !s->Busy() && s->GetMode() == 1;
        }));
    }
    void TearDown() override {
        viewer.reset();
        SignedInTest::TearDown();
    }
    void AddClasses() {
        for (int id : kTopClasses) pane->SendMessage(WM_GROUPS_ADD, static_cast<WPARAM>(id), 0);
        for (int id : kLeafClasses) pane->SendMessage(WM_GROUPS_ADD, static_cast<WPARAM>(id), 0);
        ASSERT_TRUE(platform::ui::PumpUntil([&] {
            for (int id : kLeafClasses)
                if (std::string(pane->Section(id)->Caption()) == "组 [0/0]") return false;
            return true;
        }));
    }
    int Mode(int id) { return pane->Section(id)->GetMode(); }

    std::unique_ptr<TDlgHistory> viewer;
    TDlgFrd* pane = nullptr;
};

TEST_F(ContactPaneTest, OpeningANamedGroupClosesTheOthersButNotTheDefault) {
    AddClasses();
    EXPECT_EQ(std::string(pane->Section(31)->Caption()).rfind("服装 [", 0), 0u)
        << static_cast<const char*>(pane->Section(31)->Caption());
    pane->SendMessage(WM_GROUPS_EXPAND, 0, 31);
    EXPECT_EQ(Mode(31), 1);
    EXPECT_TRUE(pane->Section(31)->NextButton().IsVisible());
    pane->SendMessage(WM_GROUPS_EXPAND, 0, 32);
    EXPECT_EQ(Mode(32), 1);
    EXPECT_EQ(Mode(31), 2);
    EXPECT_FALSE(pane->Section(31)->NextButton().IsVisible());
    EXPECT_EQ(Mode(DM_GetDefaultGroup()), 1);
    pane->SendMessage(WM_GROUPS_COLLAPSE, 0, 32);
    EXPECT_EQ(Mode(32), 2);
}

TEST_F(ContactPaneTest, APageRequestAsksItsClassAndTheAnswerBecomesTheRows) {
    AddClasses();
    // Group 1 asks for class 30.
    pane->Section(31)->PostMsg(TMSG_GROUP_PAGE, reinterpret_cast<WPARAM>(new tagGROUP_PAGE{1, ClassOfGroup(1), 0}), 0,
                               [](WPARAM p) { delete reinterpret_cast<tagGROUP_PAGE*>(p); });
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->LastPageClass() == 30; }));

    pane->Section(31)->PostMsg(TMSG_GROUP_PAGE, reinterpret_cast<WPARAM>(new tagGROUP_PAGE{31, 31, 0}), 0,
                               [](WPARAM p) { delete reinterpret_cast<tagGROUP_PAGE*>(p); });
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->LastPageClass() == 31; }));
    std::set<int> members;
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        members.clear();
        DM_GetFriendsInGroup(members, 31);
        return !members.empty();
    }));
    pane->OnClassPage(32);  // not the class asked for
    Settle();
    EXPECT_TRUE(pane->Section(31)->RowFriends().empty());
    pane->OnClassPage(31);
    ASSERT_TRUE(platform::ui::PumpUntil([&] { return pane->Section(31)->RowFriends().size() == members.size(); }));
    EXPECT_FALSE(pane->Section(31)->Busy());
    EXPECT_EQ(pane->Section(31)->RowFriends(), std::vector<int>(members.begin(), members.end()));
}

TEST_F(ContactPaneTest, ScrollingAppliesOnePositionPer100MsButAlwaysTheEnds) {
    AddClasses();
    pane->MoveWindow(6, 41, 170, 200);  // 392 pixels of sections in 200
    Settle();
    ASSERT_TRUE(pane->Bar().IsWindowVisible());
    const LPARAM bar = reinterpret_cast<LPARAM>(pane->Bar().m_hWnd);
    auto thumb = [&](int code, int pos) { pane->SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), bar); };
    EXPECT_EQ(pane->YOffset(), 0);
    thumb(SB_THUMBTRACK, 50);
    EXPECT_EQ(pane->YOffset(), -50);
    Advance(10);
    thumb(SB_THUMBTRACK, 80);  // within 100 ms: held back
    EXPECT_EQ(pane->YOffset(), -50);
    thumb(SB_THUMBTRACK, 192);  // the end: at once
    EXPECT_EQ(pane->YOffset(), -192);
    thumb(SB_THUMBTRACK, 100);
    EXPECT_EQ(pane->YOffset(), -192);
    thumb(SB_ENDSCROLL, 0);  // the drag ended: the bar's position is applied
    EXPECT_EQ(pane->YOffset(), -100);
    thumb(SB_THUMBTRACK, 0);
    EXPECT_EQ(pane->YOffset(), 0);

    CRect window;
    pane->GetWindowRect(&window);
    Advance(200);
    pane->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-360)), MAKELPARAM(window.left + 5, window.top + 5));
    EXPECT_EQ(pane->YOffset(), -16);  // one step whatever the delta
    Advance(200);
    pane->SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), MAKELPARAM(window.right + 5, window.top + 5));
    EXPECT_EQ(pane->YOffset(), -16);  // outside the pane
    // A held-back move reaches the stack on the cursor timer.
    thumb(SB_THUMBTRACK, 40);
    Advance(1);
    thumb(SB_THUMBTRACK, 60);
    EXPECT_EQ(pane->YOffset(), -40);
    Advance(kCursorTimerMs);
    EXPECT_EQ(pane->YOffset(), -60);
}

TEST_F(ContactPaneTest, APaneForAnotherGroupOpensEmpty) {
    TDlgFrd other(viewer.get());
    other.TSetInt("initgroupid", DM_GetDefaultGroup() + 1000);
    tagTDLG_TYPE type{};
    type.child = 1;
    other.SetType(&type);
    ASSERT_TRUE(other.Create(IDD_DLG_FRD, viewer.get()));
    Settle();
    EXPECT_EQ(other.SectionCount(), 0);
}

// Another account signed in to the same process: its friends group counts its own friends (none
// here), never the first account's.
TEST_F(ContactPaneTest, TheNextAccountsFriendsGroupCountsItsOwnFriends) {
    const int group = DM_GetDefaultGroup();
    ASSERT_STREQ(static_cast<const char*>(pane->Section(group)->Caption()), "我的好友 [0/2]");
    viewer.reset();
    TNW_Logout();
    Settle();
    bed.AddAccount("dora", "pw-dora", "多拉", "Delta Ltd");
    ASSERT_EQ(TNW_Login("127.0.0.1", bed.ImPort(), "dora", "pw-dora"), TNW_LOGIN_OK);
    viewer = std::make_unique<TDlgHistory>();
    viewer->TSetInt("initgroupid", DM_GetDefaultGroup());
    ASSERT_TRUE(viewer->Create(IDD_DLG_HISTORY, nullptr));
    viewer->ShowWindow(SW_SHOW);
    pane = viewer->Pane();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(platform::ui::PumpUntil([&] {
        TDlgGroup* s = pane->Section(DM_GetDefaultGroup());
        return s && !s->Busy() && std::string(s->Caption()).rfind("我的好友 [", 0) == 0;
    }));
    Settle();
    EXPECT_STREQ(static_cast<const char*>(pane->Section(DM_GetDefaultGroup())->Caption()), "我的好友 [0/0]");
}

}  // namespace
}  // namespace palbook::history
