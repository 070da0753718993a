// Every contact window from the keyboard: where the focus is when it opens, and where each Tab
// takes it (keys through the headless display's input, delivered as the program's loop does).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/avatar.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/main_window.h"
#include "platform/ui/headless.h"
#include "veneer/testing/keyboard.h"
#include "veneer/testing/tdialog_fixture.h"

namespace palbook {
namespace {

class KeysAddLink : public AddFriendLink {
public:
    void ReadUser(int, std::string* name, std::string* email) override {
        *name = "伯特";
        *email = "";
    }
    void Send(int, const std::string&) override {}
};

class KeysFindLink : public FindLink {
public:
    explicit KeysFindLink(std::vector<std::string>* queries = nullptr) : queries_(queries) {}
    void Query(const FindQuery& q) override {
        if (queries_) queries_->push_back(std::to_string(q.kind) + " " + std::to_string(q.numberKey));
    }
    std::vector<std::pair<int, std::string>> Classes(int) override { return {}; }
    void Say(const char*, CWnd*) override {}

private:
    std::vector<std::string>* queries_;
};

class KeysRequestLink : public FriendRequestLink {
public:
    explicit KeysRequestLink(std::vector<std::string>* answers = nullptr) : answers_(answers) {}
    size_t FriendCount() override { return 3; }
    void AskDetails(int) override {}
    bool ReadDetails(int, std::string*, std::string*) override { return false; }
    bool Accept(int, int) override {
        Note("accept");
        return true;
    }
    void Refuse(int) override { Note("refuse"); }

private:
    void Note(const char* answer) {
        if (answers_) answers_->push_back(answer);
    }
    std::vector<std::string>* answers_;
};

class KeysLookup : public UserLookup {
public:
    explicit KeysLookup(std::vector<std::string>* opened = nullptr) : opened_(opened) {}
    UserRecord Read(int id) override { return UserRecord{id, "东方贸易", "科拉", 1, "", "", "http://dongfang.example.cn/", ""}; }
    std::string Face(int) override { return ""; }
    void Industry(int, std::string* a, std::string* b) override {
        a->clear();
        b->clear();
    }
    int SelfId() override { return 10001; }
    void OpenHomePage(const std::string& page) override {
        if (opened_) opened_->push_back(page);
    }

private:
    std::vector<std::string>* opened_;
};

class ContactWindowKeysTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
    }
    // Shown and active, as a window the user opened.
    void Bring(CWnd& window) {
        window.ShowWindow(SW_SHOW);
        ::SetActiveWindow(window.m_hWnd);
        Settle();
    }
};

TEST_F(ContactWindowKeysTest, EachWindowOpensWithTheFocusWhereTheUserTypesAndTabWalksItsControls) {
    struct Case {
        const char* window;
        // Opens the window; what keeps it alive, and its handle.
        std::function<std::shared_ptr<void>(HWND*)> open;
        std::string first;
        // After each Tab, round the window in reading order: boxes, buttons, tabs and the
        // child windows that take input, those disabled or hidden left out.
        std::vector<std::string> round;
    };
    CWnd main;
    main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 300, 530, nullptr, nullptr);
    const std::vector<Case> cases = {
        {"add friend",
         [&](HWND* hwnd) {
             auto d = std::make_shared<TDlgAddFrdWnd>(20002, nullptr, std::make_unique<KeysAddLink>());
             EXPECT_TRUE(d->Create(IDD_DLG_ADDFRIEND, nullptr));
             Bring(*d);
             *hwnd = d->m_hWnd;
             return d;
         },
         "#1075",
         {"[at 76,209]", "[at 227,209]", "#1075"}},
        {"remark name",
         [&](HWND* hwnd) {
             auto d = std::make_shared<TDlgEditNameWnd>(nullptr);
             EXPECT_TRUE(d->Create(IDD_DLG_EDITNAME, nullptr));
             Bring(*d);
             *hwnd = d->m_hWnd;
             return d;
         },
         "#1263",
         {"[at 40,141]", "[at 180,141]", "#1263"}},
        {"find contacts",
         [&](HWND* hwnd) {
             auto d = std::make_shared<FindContactsDialog>(std::make_unique<KeysFindLink>());
             d->SetParent(&main);
             Bring(*d->FindWindow());
             *hwnd = d->FindWindow()->m_hWnd;
             return d;
         },
         "#1061",
         {"#1251", "#1253", "#1071", "[at 69,200]", "#1073", "[at 110,412]", "[at 200,412]", "[at 290,412]",
          "[at 380,412]", "#1070", "#1061"}},
        {"friend request",
         [&](HWND* hwnd) {
             auto d = std::make_shared<FriendRequestDialog>(std::make_unique<KeysRequestLink>());
             d->SetParent(&main);
             d->Open(20003, "加个好友", 9);
             Bring(*d->Window());
             *hwnd = d->Window()->m_hWnd;
             return d;
         },
         // 同意, the default: what Enter does is marked.
         "[at 149,295]",
         {"[at 261,295]", "[at 37,295]", "[at 149,295]"}},
        {"details",
         [&](HWND* hwnd) {
             auto d = std::make_shared<TDlgUserInfoWnd>(nullptr, std::make_shared<KeysLookup>());
             d->TSetInt("friendid", 20003);
             EXPECT_TRUE(d->Create(IDD_DLG_USERINFO, nullptr));
             d->LoadUser(20003);
             Bring(*d);
             *hwnd = d->m_hWnd;
             return d;
         },
         "window",
         // The two labels that open the home page; not the face, which a press leaves alone.
         {"[公司名称：]", "[公司首页：]", "[公司名称：]"}},
        {"avatar",
         [&](HWND* hwnd) {
             auto d = std::make_shared<TDlgUf>(nullptr);
             EXPECT_TRUE(d->Create(IDD_DLG_USERINFO, nullptr));
             Bring(*d);
             *hwnd = d->m_hWnd;
             return d;
         },
         "window",
         {"[自定义头像]", "[系统头像]", "[本地文件]", "[自定义头像]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        HWND hwnd = nullptr;
        std::shared_ptr<void> keep = c.open(&hwnd);
        ASSERT_TRUE(hwnd);
        EXPECT_EQ(veneer::testing::FocusName(hwnd), c.first);
        EXPECT_EQ(veneer::testing::TabRound(hwnd, static_cast<int>(c.round.size())), c.round);
        // Shift+Tab goes the other way.
        if (c.round.size() > 1) {
            EXPECT_EQ(veneer::testing::TabRound(hwnd, 1, true).front(), c.round[c.round.size() - 2]);
        }
        ::DestroyWindow(hwnd);
        Settle();
    }
    main.DestroyWindow();
}

TEST_F(ContactWindowKeysTest, EnterPressesTheFocusedButtonElseTheDefaultAndEscIsTheCloseButton) {
    // The remark name typed, then Tab to 取消 and Enter: the cancel, not the OK, is pressed.
    {
        TDlgEditNameWnd remark(nullptr);
        ASSERT_TRUE(remark.Create(IDD_DLG_EDITNAME, nullptr));
        Bring(remark);
        platform::ui::headless::Type("老王");
        veneer::testing::TabRound(remark.m_hWnd, 2);
        veneer::testing::PressKey(VK_RETURN);
        EXPECT_FALSE(remark.IsWindowVisible());
        EXPECT_EQ(remark.GetName(), "");
        remark.DestroyWindow();
    }
    // A number typed where find contacts puts the focus, then Enter: the search runs.
    {
        CWnd main;
        main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 300, 530, nullptr, nullptr);
        std::vector<std::string> queries;
        FindContactsDialog find(std::make_unique<KeysFindLink>(&queries));
        find.SetParent(&main);
        Bring(*find.FindWindow());
        platform::ui::headless::Type("20002");
        veneer::testing::PressKey(VK_RETURN);
        EXPECT_EQ(queries, std::vector<std::string>{"0 20002"});
        find.FindWindow()->DestroyWindow();
        main.DestroyWindow();
    }
    // Esc on the details: what the close button tells its owner.
    {
        TDlgUserInfoWnd details(nullptr, std::make_shared<KeysLookup>());
        details.TSetInt("friendid", 20003);
        ASSERT_TRUE(details.Create(IDD_DLG_USERINFO, nullptr));
        details.LoadUser(20003);
        Observe(&details);
        Bring(details);
        veneer::testing::PressKey(VK_ESCAPE);
        Settle();
        EXPECT_EQ(recorder.Count(TMSG_CHILD_CLOSE), 1);
        details.DestroyWindow();
    }
}

// Esc closes find contacts wherever the keyboard is in it (the number box, the result list, a
// mode's box, a button reached with Tab), as its close button does: the main window is told.
TEST_F(ContactWindowKeysTest, EscClosesFindContactsWhereverTheKeyboardIs) {
    CWnd main;
    main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 300, 530, nullptr, nullptr);
    const struct {
        const char* where;
        int tabs;  // from the number box
    } cases[] = {{"the number box", 0}, {"the third mode", 2}, {"the search button", 4}, {"the list", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        FindContactsDialog find(std::make_unique<KeysFindLink>());
        find.SetParent(&main);
        Bring(*find.FindWindow());
        Observe(find.FindWindow());
        recorder.notes.clear();
        veneer::testing::TabRound(find.FindWindow()->m_hWnd, c.tabs);
        veneer::testing::PressKey(VK_ESCAPE);
        Settle();
        EXPECT_EQ(recorder.Count(TMSG_DLG_CLOSE), 1);
        find.FindWindow()->Unadvise(&recorder);
        find.FindWindow()->DestroyWindow();
        Settle();
    }
    main.DestroyWindow();
}

// Every Tab stop of find contacts shows where the keyboard is: the part of the window it takes
// looks otherwise with the keyboard there than after the next Tab took it on (the mode boxes,
// whose captions the window draws beside them, and the check boxes too).
TEST_F(ContactWindowKeysTest, EveryTabStopOfFindContactsShowsTheKeyboardMark) {
    CWnd main;
    main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 300, 530, nullptr, nullptr);
    FindContactsDialog find(std::make_unique<KeysFindLink>());
    find.SetParent(&main);
    TDlgFindFrdWnd& window = *find.FindWindow();
    Bring(window);
    const HWND top = window.m_hWnd;
    // The part of the window the stop with the keyboard takes, in the window's client area.
    auto place = [&]() -> CRect {
        const HWND focus = ::GetFocus();
        if (focus && focus != top) {
            CRect r;
            ::GetWindowRect(focus, &r);
            ::MapWindowPoints(nullptr, top, reinterpret_cast<POINT*>(&r), 2);
            return r;
        }
        veneer::TCtrl* reached = window.KeyFocusButton();
        return reached ? reached->GetRect() : CRect();
    };
    auto pixels = [&](const CRect& r) {
        platform::testing::PumpThroughPreTranslate();
        std::vector<uint32_t> out;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) out.push_back(platform::ui::headless::PixelAt(top, x, y));
        return out;
    };
    int unmarked = 0;
    std::string names;
    for (int i = 0; i < 11; ++i) {
        const std::string name = veneer::testing::FocusName(top);
        const CRect r = place();
        const bool typing = name == "#" + std::to_string(IDC_FIND_NUMBER);  // its caret is its mark
        const std::vector<uint32_t> marked = pixels(r);
        veneer::testing::PressKey(VK_TAB);
        if (typing || r.IsRectEmpty()) continue;
        if (pixels(r) == marked) {
            ++unmarked;
            names += name + " ";
        }
    }
    EXPECT_EQ(unmarked, 0) << "no mark at " << names;
    window.DestroyWindow();
    main.DestroyWindow();
}

// The details window's two labels that open the home page: Tab reaches them, the window marks
// the one reached, and Enter or Space opens the page as a click does.
TEST_F(ContactWindowKeysTest, TheDetailsLinksAreMarkedWhenReachedAndOpenedByEnterOrSpace) {
    std::vector<std::string> opened;
    TDlgUserInfoWnd details(nullptr, std::make_shared<KeysLookup>(&opened));
    details.TSetInt("friendid", 20003);
    ASSERT_TRUE(details.Create(IDD_DLG_USERINFO, nullptr));
    details.LoadUser(20003);
    Bring(details);
    const HWND hwnd = details.m_hWnd;
    const std::vector<uint32_t> unmarked = veneer::testing::FocusMarkEdge(details.CompanyLabel(0));
    ASSERT_EQ(veneer::testing::TabRound(hwnd, 1).front(), "[公司名称：]");
    EXPECT_TRUE(veneer::testing::FocusMarkDrawn(unmarked, veneer::testing::FocusMarkEdge(details.CompanyLabel(0))))
        << "a dotted line along the label's top";

    veneer::testing::PressKey(VK_RETURN);
    EXPECT_EQ(opened, std::vector<std::string>{"http://dongfang.example.cn/"});
    ASSERT_EQ(veneer::testing::TabRound(hwnd, 1).front(), "[公司首页：]");
    veneer::testing::PressKey(VK_SPACE);
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_TRUE(details.IsWindowVisible());
    EXPECT_EQ(veneer::testing::FocusName(hwnd), "[公司首页：]");
    details.DestroyWindow();
}

// A friend request the user turned to: Enter does what 同意 does, Esc what 拒绝 does; a Tab
// onto 详细信息 makes Enter press that instead, and the request stays unanswered.
TEST_F(ContactWindowKeysTest, TheRequestWindowsEnterAcceptsAndEscRefuses) {
    CWnd main;
    main.CreateEx(0, nullptr, "main", WS_POPUP, 0, 0, 300, 530, nullptr, nullptr);
    struct Case {
        const char* what;
        std::vector<UINT> keys;
        std::vector<std::string> answers;
    };
    const std::vector<Case> cases = {
        {"Enter", {VK_RETURN}, {"accept"}},
        {"Esc", {VK_ESCAPE}, {"refuse"}},
        {"Tab to the details, Enter", {VK_TAB, VK_TAB, VK_RETURN}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> answers;
        FriendRequestDialog request(std::make_unique<KeysRequestLink>(&answers));
        request.SetParent(&main);
        request.Open(20003, "加个好友", 9);
        Bring(*request.Window());
        for (UINT key : c.keys) veneer::testing::PressKey(key);
        Settle();
        EXPECT_EQ(answers, c.answers);
        request.Window()->DestroyWindow();
    }
    main.DestroyWindow();
}

}  // namespace
}  // namespace palbook
