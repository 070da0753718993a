#include "palbook/dialogs/user_card.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/testing/card_skin.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

// Records the tests give, and every home page opened.
class StubLookup : public UserLookup {
public:
    std::map<int, UserRecord> records;
    std::vector<std::string> opened;
    UserRecord Read(int id) override {
        auto it = records.find(id);
        return it == records.end() ? UserRecord{} : it->second;
    }
    std::string Face(int id) override { return "/faces/" + std::to_string(id) + ".png"; }
    void Industry(int, std::string* a, std::string* b) override { *a = *b = ""; }
    int SelfId() override { return 10001; }
    void OpenHomePage(const std::string& page) override { opened.push_back(page); }
};

UserRecord Cora() {
    UserRecord r;
    r.id = 20003;
    r.company = "东方贸易";
    r.name = "科拉";
    r.email = "cora@example.com";
    r.mobile = "13800000000";
    r.homePage = "file:///bin/sh";
    return r;
}

class UserCardTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        users->records[20003] = Cora();
    }
    std::unique_ptr<TDlgUserCard> Make() {
        auto card = TDlgUserCard::Make(nullptr, &recorder, users);
        Settle();
        return card;
    }
    void Click(veneer::TCtrl* ctrl, TDlgUserCard&) {
        ASSERT_NE(ctrl, nullptr);
        ASSERT_TRUE(veneer::testing::Press(*ctrl));
        Settle();
    }
    std::shared_ptr<StubLookup> users = std::make_shared<StubLookup>();
};

// The skin gives the window's size and every control's place; an entry the skin lacks makes
// no control and the card still works.
TEST_F(UserCardTest, IsLaidOutByTheSkin) {
    testing::CardSkinFolder skin;
    auto card = Make();
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->IsShown());
    CRect window;
    card->GetWindowRect(&window);
    EXPECT_EQ(window.Size(), CSize(250, 150));
    const std::pair<TDlgUserCard::Line, int> lines[] = {{TDlgUserCard::kCompany, 1}, {TDlgUserCard::kName, 2},
                                                        {TDlgUserCard::kEmail, 3},   {TDlgUserCard::kTel, 4},
                                                        {TDlgUserCard::kSite, 5}};
    for (const auto& [line, entry] : lines) {
        const auto& e = testing::kCardEntries[entry];
        ASSERT_NE(card->LineCtrl(line), nullptr) << e.name;
        EXPECT_EQ(card->LineCtrl(line)->GetRect(), CRect(e.left, e.top, e.left + e.width, e.top + e.height)) << e.name;
    }
    EXPECT_EQ(card->Logo()->GetRect(), CRect(12, 12, 62, 62));
    EXPECT_EQ(card->SiteButton()->GetRect(), CRect(196, 98, 240, 118));
    EXPECT_EQ(card->SiteCaption(), "访问");

    testing::CardSkinFolder lacking({"lbl_email", "btn_site"});
    auto partial = Make();
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->LineCtrl(TDlgUserCard::kEmail), nullptr);
    EXPECT_EQ(partial->SiteButton(), nullptr);
    partial->Fill(20003);
    EXPECT_EQ(partial->Text(TDlgUserCard::kEmail), "");
    EXPECT_EQ(partial->Text(TDlgUserCard::kName), "姓名：科拉");
}

// Each line is the skin's caption followed by the record's field; an unknown user leaves the
// captions alone.
TEST_F(UserCardTest, FillShowsCaptionAndField) {
    testing::CardSkinFolder skin;
    auto card = Make();
    struct Case {
        int user;
        const char* company;
        const char* name;
        const char* email;
        const char* tel;
        const char* site;
    } cases[] = {
        {20003, "公司：东方贸易", "姓名：科拉", "邮箱：cora@example.com", "电话：13800000000", "网址：file:///bin/sh"},
        {29999, "公司：", "姓名：", "邮箱：", "电话：", "网址："},
    };
    for (const Case& c : cases) {
        card->Fill(c.user);
        EXPECT_EQ(card->UserId(), c.user);
        EXPECT_EQ(card->Text(TDlgUserCard::kCompany), c.company);
        EXPECT_EQ(card->Text(TDlgUserCard::kName), c.name);
        EXPECT_EQ(card->Text(TDlgUserCard::kEmail), c.email);
        EXPECT_EQ(card->Text(TDlgUserCard::kTel), c.tel);
        EXPECT_EQ(card->Text(TDlgUserCard::kSite), c.site);
        EXPECT_EQ(card->FacePath(), "/faces/" + std::to_string(c.user) + ".png");
        CString shown;
        card->LineCtrl(TDlgUserCard::kName)->GetText(shown);
        EXPECT_STREQ(shown, c.name);
    }
}

// The face asks for the user's details; the site button opens the page kept by Fill, and the
// page's text goes through the home-page rule, not straight to the opener.
TEST_F(UserCardTest, ClicksAskForDetailsAndOpenTheKeptPage) {
    testing::CardSkinFolder skin;
    auto card = Make();
    card->Fill(20003);
    users->records[20003].homePage = "https://changed.example/";  // the kept text is used
    card->ShowWindow(SW_SHOWNOACTIVATE);  // shown, as the pointer over a friend shows it
    Settle();
    Click(card->Logo(), *card);
    Click(card->SiteButton(), *card);
    EXPECT_EQ(recorder.Count(TMSG_FRIEND_PROFILE), 1);
    ASSERT_NE(recorder.First(TMSG_FRIEND_PROFILE), nullptr);
    EXPECT_EQ(recorder.First(TMSG_FRIEND_PROFILE)->wParam, 20003u);
    EXPECT_EQ(recorder.First(TMSG_FRIEND_PROFILE)->lParam, 0);
    EXPECT_EQ(users->opened, std::vector<std::string>{"file:///bin/sh"});
}

// The card hides a second after the pointer left it, even when the pointer came back in the
// meantime; a second leave restarts the second.
TEST_F(UserCardTest, HidesASecondAfterThePointerLeft) {
    testing::CardSkinFolder skin;
    auto card = Make();
    card->Fill(20003);
    card->ShowWindow(SW_SHOWNOACTIVATE);
    Settle();
    ASSERT_TRUE(card->IsShown());

    card->OnDlgMouseHover(0, 0);
    EXPECT_TRUE(card->IsHovered());
    card->OnDlgMouseLeave(0, 0);
    EXPECT_FALSE(card->IsHovered());
    Advance(500);
    card->OnDlgMouseHover(0, 0);  // back in
    Advance(kCardHideMs - 501);
    EXPECT_TRUE(card->IsShown());
    Advance(1);
    EXPECT_FALSE(card->IsShown());
    EXPECT_TRUE(card->IsHovered());

    card->ShowWindow(SW_SHOWNOACTIVATE);
    card->OnDlgMouseLeave(0, 0);
    Advance(600);
    card->OnDlgMouseLeave(0, 0);
    Advance(kCardHideMs - 1);
    EXPECT_TRUE(card->IsShown());
    Advance(1);
    EXPECT_FALSE(card->IsShown());
    // Stopped once fired: showing it again keeps it.
    card->ShowWindow(SW_SHOWNOACTIVATE);
    Advance(3 * kCardHideMs);
    EXPECT_TRUE(card->IsShown());
}

}  // namespace
}  // namespace palbook
