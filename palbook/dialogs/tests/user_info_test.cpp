/*
 * Opens the details window on records from a stub lookup and checks what it shows, what its labels
 * and buttons do, how its boxes are drawn and how it shuts down while faces load. The fixture
 * fills the stub, Open creates, loads and shows a window sharing that stub, and a test then reads
 * the window or the pages the stub collected. Records have to be in the stub before Open, which
 * loads them. Messages to the window's owner reach the recorder once a test has called Observe, so
 * that comes before the press.
 */
#include "palbook/dialogs/user_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/edit_name.h"
#include "palbook/main_window.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/headless.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/press.h"

namespace palbook {
namespace {

class StubLookup : public UserLookup {
public:
    std::map<int, UserRecord> records;
    std::vector<std::string> opened;
    // An unknown id gives an empty record instead of a failure, which is how the boxes for user
    // 29999 come to show id 0.
    UserRecord Read(int id) override {
        auto it = records.find(id);
        return it == records.end() ? UserRecord{} : it->second;
    }
    // Built from the id asked for, not from a record, so a user without a record still has a path.
    std::string Face(int id) override { return "/faces/" + std::to_string(id) + ".png"; }
    // Only 20003 has an industry; two empty parts leave just the ">>" that joins them in the box.
    void Industry(int id, std::string* a, std::string* b) override {
        *a = id == 20003 ? "商务服务" : "";
        *b = id == 20003 ? "咨询" : "";
    }
    // Makes 10001 the own user, the one whose window gets the avatar button.
    int SelfId() override { return 10001; }
    void OpenHomePage(const std::string& page) override { opened.push_back(page); }
};

class UserInfoTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        RegisterContactTemplates(nullptr);
        UserRecord cora;
        cora.id = 20003;
        cora.company = "东方贸易";
        cora.name = "科拉";
        cora.sex = 1;
        cora.email = "cora@example.com";
        cora.mobile = "13800000000";
        cora.homePage = "dongfang.example";
        cora.address = "上海";
        users->records[20003] = cora;
        users->records[10001] = UserRecord{10001, "", "安娜", 0, "", "", "", ""};
    }
    // Sets "friendid" before Create and loads the record after it, when the boxes exist to be
    // filled. A failed Create is reported with EXPECT because gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    std::unique_ptr<TDlgUserInfoWnd> Open(int userId) {
        auto window = std::make_unique<TDlgUserInfoWnd>(nullptr, users);
        window->TSetInt("friendid", userId);
        EXPECT_TRUE(window->Create(IDD_DLG_USERINFO, nullptr));
        window->LoadUser(userId);
        window->ShowWindow(SW_SHOW);
        Settle();
        return window;
    }
    std::shared_ptr<StubLookup> users = std::make_shared<StubLookup>();
};

// The boxes as LoadUser fills them; a user without a record gives "(0)", "女" and ">>".
TEST_F(UserInfoTest, LoadUserFillsTheBoxes) {
    using W = TDlgUserInfoWnd;
    struct Case {
        // The id asked for and the id shown differ without a record: 29999 is opened, the window
        // reports 0, yet the face path still uses 29999.
        int user;
        int shownId;
        const char* title;
        std::map<W::Box, std::string> boxes;
    } cases[] = {
        {20003, 20003, "科拉的详细资料",
         {{W::kName, "科拉(20003)"}, {W::kSex, "男"}, {W::kScore, ""}, {W::kCompany, "东方贸易"},
          {W::kIndustry, "商务服务>>咨询"}, {W::kEmail, "cora@example.com"}, {W::kMobile, "13800000000"},
          {W::kHomePage, "dongfang.example"}, {W::kAddress, "上海"}}},
        {29999, 0, "的详细资料",
         {{W::kName, "(0)"}, {W::kSex, "女"}, {W::kScore, ""}, {W::kCompany, ""}, {W::kIndustry, ">>"},
          {W::kEmail, ""}, {W::kMobile, ""}, {W::kHomePage, ""}, {W::kAddress, ""}}},
    };
    for (const Case& c : cases) {
        auto window = Open(c.user);
        EXPECT_EQ(window->UserId(), c.shownId);
        EXPECT_EQ(window->Title(), c.title);
        EXPECT_EQ(window->FacePath(), "/faces/" + std::to_string(c.user) + ".png");
        for (const auto& [box, text] : c.boxes) {
            EXPECT_EQ(window->BoxText(box), text) << c.user << " box " << box;
            EXPECT_TRUE(window->BoxShown(box));
        }
        CRect rect;
        window->GetWindowRect(&rect);
        EXPECT_EQ(rect.Size(), CSize(kUserInfoWidth, kUserInfoHeight));
    }
}

// Only the own user's window has the change-avatar button.
TEST_F(UserInfoTest, TheAvatarButtonIsOnlyInTheOwnWindow) {
    // Each window is a temporary that lasts until the end of the check, so the button pointer is
    // only compared and not kept.
    EXPECT_NE(Open(10001)->AvatarButton(), nullptr);
    EXPECT_EQ(Open(20003)->AvatarButton(), nullptr);
}

// The company-name and home-page labels open the record's home page through the home-page
// rule; the close button asks the owner to close the window.
TEST_F(UserInfoTest, LabelsOpenTheHomePageAndCloseAsksTheOwner) {
    auto window = Open(20003);
    Observe(window.get());
    // Three presses but two pages: label 1 takes the press and opens nothing.
    for (int label : {0, 4, 1}) ASSERT_TRUE(veneer::testing::Press(window->CompanyLabel(label)));
    EXPECT_EQ(users->opened, (std::vector<std::string>{"dongfang.example", "dongfang.example"}));
    ASSERT_TRUE(veneer::testing::Press(window->CloseButton()));
    Settle();
    const auto* close = recorder.First(TMSG_CHILD_CLOSE);
    ASSERT_NE(close, nullptr);
    // The owner learns the user from wParam and the window itself from lParam.
    EXPECT_EQ(close->wParam, 20003u);
    EXPECT_EQ(close->lParam, reinterpret_cast<LPARAM>(window.get()));
}

// The boxes are drawn grey on the window's pale fill.
TEST_F(UserInfoTest, BoxesAreGreyOnThePaleFill) {
    auto window = Open(20003);
    CClientDC dc(window.get());
    // A box's control id is 1100 plus its Box value.
    CWnd* box = window->GetDlgItem(1100 + TDlgUserInfoWnd::kEmail);
    ASSERT_NE(box, nullptr);
    // The colour message is sent by hand with the test's own DC, so the colours the window sets
    // can be read back from that DC without painting.
    HBRUSH brush = reinterpret_cast<HBRUSH>(
        window->SendMessage(WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), reinterpret_cast<LPARAM>(box->GetSafeHwnd())));
    EXPECT_NE(brush, nullptr);
    EXPECT_EQ(dc.GetTextColor(), kUserInfoText);
    EXPECT_EQ(dc.GetBkColor(), kUserInfoFill);
}

// Each value is drawn whole: its box is a line of its font high, so the descenders of
// "gjpqy" show below the baseline, in the wide boxes and in the narrower ones alike.
TEST_F(UserInfoTest, ValuesKeepTheirDescenders) {
    users->records[20004] = UserRecord{20004, "gjpqy", "gjpqy", 1, "gjpqy@example.com", "gjpqy", "gjpqy", "gjpqy"};
    auto window = Open(20004);
    SIZE size{};
    const std::vector<uint32_t> shown = platform::ui::headless::WindowPixels(window->m_hWnd, &size);
    ASSERT_FALSE(shown.empty());
    const RECT screen = platform::ui::headless::ScreenRect(window->m_hWnd);
    for (int b : {TDlgUserInfoWnd::kCompany, TDlgUserInfoWnd::kEmail}) {
        SCOPED_TRACE(b);
        CWnd* box = window->GetDlgItem(1100 + b);
        ASSERT_NE(box, nullptr);
        CRect r;
        box->GetWindowRect(&r);
        CClientDC dc(box);
        // A fresh DC does not carry the box's font, so it is selected before measuring; otherwise
        // the metrics would be those of another font.
        HGDIOBJ old = ::SelectObject(dc.GetSafeHdc(), reinterpret_cast<HGDIOBJ>(box->SendMessage(WM_GETFONT)));
        TEXTMETRICA tm{};
        ASSERT_TRUE(::GetTextMetricsA(dc.GetSafeHdc(), &tm));
        ::SelectObject(dc.GetSafeHdc(), old);
        EXPECT_GE(r.Height(), tm.tmHeight);
        // Ink (the grey text on the pale fill) in the rows below the baseline.
        int ink = 0;
        // The baseline lies tmAscent below the box's top and the line ends at tmHeight: with an
        // ascent of 12 and a height of 15, rows 12 to 14 are searched.
        for (int y = r.top + tm.tmAscent; y < r.top + tm.tmHeight; ++y)
            for (int x = r.left; x < r.right; ++x) {
                // The box is in screen coordinates while the pixels start at the window's corner,
                // hence the shift and the bounds check before indexing.
                const int wx = x - screen.left, wy = y - screen.top;
                if (wx < 0 || wy < 0 || wx >= size.cx || wy >= size.cy) continue;
                ink += (shown[static_cast<size_t>(wy) * size.cx + wx] & 0xFF) < 0xC0;
            }
        EXPECT_GT(ink, 0) << "the descenders are drawn";
    }
}

// The avatar dialog opens once per window; closing the details window while the faces load
// ends the load at the next face and frees the dialog.
TEST_F(UserInfoTest, ClosingStopsTheFaceLoadAtTheNextFace) {
    platform::testing::ScopedProgramFolder folder;
    const std::string faces = folder.Path() + "/skins/user/sysfaces";
    std::filesystem::create_directories(faces);
    // Five faces leave 4 and 5 still to come when the load is held at 3, so a load that ran on
    // would show up in the list.
    for (int n = 1; n <= 5; ++n) platform::testing::SaveSolidPng(faces + "/" + std::to_string(n) + ".png", 32, 32, RGB(n, 0, 0));
    auto window = Open(10001);
    ASSERT_TRUE(veneer::testing::Press(*window->AvatarButton()));
    Settle();
    TDlgUf* avatar = window->Avatar();
    ASSERT_NE(avatar, nullptr);
    ASSERT_TRUE(veneer::testing::Press(*window->AvatarButton()));
    EXPECT_EQ(window->Avatar(), avatar);

    std::vector<int> looked;
    std::atomic<bool> atThree{false};
    FaceLoader* loader = avatar->Loader();
    // Runs on the loader's thread and is set before the system tab starts the load. The atomic
    // flag is raised after face 3 is noted, so the waiting test knows that the load has got that
    // far.
    loader->beforeFace = [&, loader](int face) {
        looked.push_back(face);
        if (face != 3) return;
        atThree = true;
        // Held at this face until the window's shutdown asks the stop.
        platform::testing::WaitUntil([loader] { return loader->Stopping(); });
    };
    ASSERT_TRUE(veneer::testing::Press(avatar->SystemTab()));
    while (!atThree) std::this_thread::yield();
    // Called while the loader is held at face 3: the stop request lets the hook return, and face 4
    // must not be looked at. The dialog goes with it, so avatar and loader are not to be used
    // after this.
    window->Shutdown();
    EXPECT_EQ(looked, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(window->Avatar(), nullptr);
    Settle();
}

}  // namespace
}  // namespace palbook
