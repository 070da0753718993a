// The contact dialogs opened on the skin tree the product ships find every picture they ask
// for: a name the code uses and the skin generator does not draw shows here by its name.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/main_window.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/skin_tree.h"
#include "veneer/testing/tdialog_fixture.h"
#include "veneer/testing/test_pictures.h"

namespace palbook {
namespace {

// The service stays out of it: the dialogs only open.
class QuietAddLink : public AddFriendLink {
public:
    void ReadUser(int, std::string* name, std::string* email) override {
        *name = "伯特";
        *email = "";
    }
    void Send(int, const std::string&) override {}
};
class QuietRequestLink : public FriendRequestLink {
public:
    size_t FriendCount() override { return 0; }
    void AskDetails(int) override {}
    bool ReadDetails(int, std::string*, std::string*) override { return false; }
    void Accept(int, int) override {}
    void Refuse(int) override {}
};
class QuietFindLink : public FindLink {
public:
    void Query(const FindQuery&) override {}
    std::vector<std::pair<int, std::string>> Classes(int) override { return {}; }
    void Say(const char*, CWnd*) override {}
};

class ContactPicturesTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        ASSERT_TRUE(tree_.Installed()) << "no product skin tree at " << tree_.Source();
        RegisterContactTemplates(nullptr);
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override { veneer::ClearMissedSkinPictures(); }

    veneer::testing::ScopedGdiplus gdiplus_;
    veneer::testing::ScopedSkinTree tree_{veneer::testing::ProductTree{}};
};

TEST_F(ContactPicturesTest, EveryContactDialogFindsEveryPictureItAsksFor) {
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 300, 530, nullptr, nullptr));
    {
        TDlgAddFrdWnd add(20002, nullptr, std::make_unique<QuietAddLink>());
        ASSERT_TRUE(add.Create(IDD_DLG_ADDFRIEND, nullptr));
        add.ShowWindow(SW_SHOW);
        Settle();
        add.DestroyWindow();
    }
    {
        TDlgEditNameWnd edit(nullptr);
        ASSERT_TRUE(edit.Create(IDD_DLG_EDITNAME, nullptr));
        edit.ShowWindow(SW_SHOW);
        Settle();
        edit.DestroyWindow();
    }
    {
        FriendRequestDialog request(std::make_unique<QuietRequestLink>());
        request.SetParent(&main);
        request.Open(20003, "加个好友", 9);
        Settle();
        ASSERT_NE(request.Window(), nullptr);
    }
    {
        FindContactsDialog find(std::make_unique<QuietFindLink>());
        find.SetParent(&main);
        ASSERT_TRUE(find.HasWindow());
        find.ShowAt(10, 10, 560, 470);
        Settle();
    }
    Settle();
    std::string missed;
    for (const std::string& name : veneer::MissedSkinPictures()) missed += "\n  skins/" + name;
    EXPECT_TRUE(missed.empty()) << "pictures the contact dialogs asked for and the skin does not have:" << missed;
    main.DestroyWindow();
}

}  // namespace
}  // namespace palbook
