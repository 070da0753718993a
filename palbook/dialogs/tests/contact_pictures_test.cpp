// The contact dialogs opened on the skin tree the product ships find every picture they ask
// for: a name the code uses and the skin generator does not draw shows here by its name.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "palbook/dialogs/add_friend.h"
#include "palbook/dialogs/edit_name.h"
#include "palbook/dialogs/find_contacts.h"
#include "palbook/dialogs/friend_request.h"
#include "palbook/dialogs/user_card.h"
#include "palbook/dialogs/user_info.h"
#include "palbook/main_window.h"
#include "platform/ui/dialog_template_ids.h"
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
// Reports no friends and no details, so the dialog is seen as it stands before the asker's name
// and e-mail are known.
class QuietRequestLink : public FriendRequestLink {
public:
    size_t FriendCount() override { return 0; }
    void AskDetails(int) override {}
    bool ReadDetails(int, std::string*, std::string*) override { return false; }
    bool Accept(int, int) override { return true; }
    void Refuse(int) override {}
};
class QuietFindLink : public FindLink {
public:
    void Query(const FindQuery&) override {}
    std::vector<std::pair<int, std::string>> Classes(int) override { return {}; }
    void Say(const char*, CWnd*) override {}
};

// Answers any id with the same company and name and otherwise empty texts. SelfId differs from the
// 20003 the openers show, so the card and the details window are about somebody else.
class QuietUsers : public UserLookup {
public:
    UserRecord Read(int id) override { return UserRecord{id, "东方贸易", "科拉", 1, "", "", "", ""}; }
    std::string Face(int) override { return ""; }
    void Industry(int, std::string* a, std::string* b) override { *a = *b = ""; }
    int SelfId() override { return 10001; }
    void OpenHomePage(const std::string&) override {}
};

// gdiplus_ is declared before tree_ and so outlives it; both are built before SetUp and last until
// after TearDown.
class ContactPicturesTest : public veneer::testing::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        // A failed assertion here keeps the test body from running, so an absent tree is reported
        // once by its path and not as a long list of missing pictures.
        ASSERT_TRUE(tree_.Installed()) << "no product skin tree at " << tree_.Source();
        RegisterContactTemplates(nullptr);
        // The record of misses outlives a single dialog, so it is emptied on both sides of the
        // test: earlier misses must not count here, nor these in a later test.
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override { veneer::ClearMissedSkinPictures(); }

    veneer::testing::ScopedGdiplus gdiplus_;
    veneer::testing::ScopedSkinTree tree_{veneer::testing::ProductTree{}};
};

// Every template the contact windows register, found through the registry rather than listed
// by hand: a template added later without a way to open it here fails by its id. Each window
// is opened as its owner opens it, shown and painted, and then its misses are read.
TEST_F(ContactPicturesTest, EveryRegisteredContactTemplateOpensWithAllItsPictures) {
    // The address of this static serves as a module handle nobody else uses. Registering the
    // templates again under it lets the registry list exactly what RegisterContactTemplates adds,
    // apart from the registration SetUp made under the null module.
    static const char moduleTag = 0;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
    RegisterContactTemplates(module);
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(module);
    // With no ids the loop below would check nothing and the test would pass.
    ASSERT_FALSE(ids.empty());

    // Parent of the request, find and card windows. The openers capture it, users and observer by
    // reference, so all three must live until the loop is over.
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, nullptr, "main", WS_POPUP | WS_VISIBLE, 0, 0, 300, 530, nullptr, nullptr));
    auto users = std::make_shared<QuietUsers>();
    corekit::testing::NotificationRecorder observer;
    // How the owner opens each window; true when it stood open.
    const std::map<UINT, std::pair<const char*, std::function<bool()>>> openers = {
        {IDD_DLG_ADDFRIEND, {"add friend", [&] {
             TDlgAddFrdWnd w(20002, nullptr, std::make_unique<QuietAddLink>());
             if (!w.Create(IDD_DLG_ADDFRIEND, nullptr)) return false;
             w.ShowWindow(SW_SHOW);
             // Pending messages, painting among them, must run while the window still stands,
             // since a picture may be asked for only when it is drawn.
             Settle();
             return w.DestroyWindow() != FALSE;
         }}},
        {IDD_DLG_EDITNAME, {"edit name", [&] {
             TDlgEditNameWnd w(nullptr);
             if (!w.Create(IDD_DLG_EDITNAME, nullptr)) return false;
             w.ShowWindow(SW_SHOW);
             Settle();
             return w.DestroyWindow() != FALSE;
         }}},
        {IDD_DLG_FRDREQUEST, {"friend request", [&] {
             // The parent is set before Open, as the main window would do it. The dialog object
             // owns its window, so leaving the opener takes the window away without a
             // DestroyWindow call.
             FriendRequestDialog d(std::make_unique<QuietRequestLink>());
             d.SetParent(&main);
             d.Open(20003, "加个好友", 9);
             Settle();
             return d.Window() != nullptr;
         }}},
        {IDD_DLG_FINDFRD, {"find contacts", [&] {
             FindContactsDialog d(std::make_unique<QuietFindLink>());
             d.SetParent(&main);
             if (!d.HasWindow()) return false;
             d.ShowAt(10, 10, 560, 470);
             Settle();
             return true;
         }}},
        {IDD_DLG_USERCARD, {"user card", [&] {
             auto card = TDlgUserCard::Make(&main, &observer, users);
             if (!card) return false;
             // Filled before it is shown, so the first painting already has the user's data;
             // SW_SHOWNOACTIVATE shows the card without activating it.
             card->Fill(20003);
             card->ShowWindow(SW_SHOWNOACTIVATE);
             Settle();
             return card->DestroyWindow() != FALSE;
         }}},
        {IDD_DLG_USERINFO, {"user details", [&] {
             TDlgUserInfoWnd w(nullptr, users);
             // The friend id is set before Create, so it is there while the dialog initialises;
             // LoadUser comes after, when the window exists.
             w.TSetInt("friendid", 20003);
             if (!w.Create(IDD_DLG_USERINFO, nullptr)) return false;
             w.LoadUser(20003);
             w.ShowWindow(SW_SHOW);
             Settle();
             return w.DestroyWindow() != FALSE;
         }}},
    };

    // Faults are gathered as text and judged once at the end, so a single run names every window
    // and picture at fault and the cleanup is still reached.
    std::string faults;
    for (UINT id : ids) {
        auto it = openers.find(id);
        // The loop follows the registry and not the openers. Without an entry for 163, for
        // example, the fault would read "template 163: registered, but this test cannot open it".
        if (it == openers.end()) {
            faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
            continue;
        }
        // Emptied for each window, so that a miss is reported under the window that asked for the
        // picture.
        veneer::ClearMissedSkinPictures();
        // A window that did not open still has its misses read below, which may help to explain
        // the failure.
        if (!it->second.second()) faults += "\n  " + std::string(it->second.first) + ": did not open";
        Settle();
        for (const std::string& name : veneer::MissedSkinPictures())
            faults += "\n  " + std::string(it->second.first) + " (template " + std::to_string(id) + ") asked for skins/" + name;
    }
    // Removes just the registrations under the test's own handle. The static keeps its address for
    // the whole process, so ids left behind would still be listed if the test ran again.
    for (UINT id : ids) platform::ui::UnregisterDialogTemplate(id, module);
    main.DestroyWindow();
    EXPECT_TRUE(faults.empty()) << "contact windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace palbook
