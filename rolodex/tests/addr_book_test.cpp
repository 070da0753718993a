// rolodex's build of the address book: names cut by characters, the group-name checks, the
// cached groups at once and the server's list after the user information, the list following
// the focused tree, a top-level friend group never left selected, the page guards, the failure
// message (and results handled while it is open), and choosing only in picker mode.
#include <strings.h>

#include <filesystem>
#include <functional>
#include <fstream>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "corekit/text_helpers.h"
#include "letterbox/ui/contact_dialogs.h"
#include "outside/services/mail_service.h"
#include "platform/testing/picture_files.h"
#include "platform/testing/placement.h"
#include "platform/ui/linux_extensions.h"
#include "platform/ui/headless.h"
#include "platform/ui/menu.h"
#include "platform/ui/pump.h"
#include "rolodex/testing/book_fixture.h"
#include "veneer/testing/keyboard.h"

namespace rolodex {
namespace {

using letterbox::TDlgAddrBook;
using letterbox::TMSG_RECIPIENTS_CHOSEN;
using services::ScriptedReply;
using testing::Contacts;
using testing::Path;

TEST(RolodexNames, TopLevelNamesAreCutAtTheFirstSeparatorCharacter) {
    // In GBK a lead byte takes a trail byte from 0x40 up with it, so "^" (0x5E) and "|" (0x7C) can
    // be half a character, while "#" (0x23) and the space (0x20) cannot. "a|b^ c#9" therefore
    // stops at its first separator and gives "a", and B0 5E 7C 79 keeps its first two bytes.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"销售部#3", "销售部"},
        {"a|b^ c#9", "a"},
        {"ab^c", "ab"},
        {"市场 部#1", "市场"},
        {"\xB0\x7C组 x", "\xB0\x7C组"},  // "|" as the second byte of a character is no separator
        {"\xB0\x5E|y", "\xB0\x5E"},      // nor is "^"
        {"plain", "plain"},
        {"", ""},
        {"\xB0", "\xB0"},  // a lone lead byte at the end is kept
        {"\xB0#x", "\xB0"},  // '#' is no trail byte: behind a lead byte it still cuts
        {"\xB0 \xB0\xA1", "\xB0"},
    };
    for (const auto& c : cases) EXPECT_EQ(TDlgAddrBook::CutTopName(c.name), c.shown) << c.name;
}

class RolodexBookTest : public testing::BookFixture {};

// The names are checked against the two groups the fixture's client holds, 客户 and Alpha. Spaces
// around a name do not make it new, so " 客户 " is refused, but case does, so "alpha" passes beside
// "Alpha".
TEST_F(RolodexBookTest, GroupNamesAreCheckedTrimmedAndReturnedAsTyped) {
    const struct {
        const char* typed;
        const char* refusal;  // null: accepted
    } cases[] = {
        {"   ", "组名不能为空！"}, {"", "组名不能为空！"},      {"客户", "组名重复，请重新输入！"},
        {" 客户 ", "组名重复，请重新输入！"}, {"alpha", nullptr}, {" 新组 ", nullptr},
    };
    for (const auto& c : cases) {
        const char* got = letterbox::GroupNameRefusal(c.typed);
        // EXPECT_STREQ takes two null pointers as equal, which is how the accepted names are
        // checked.
        EXPECT_STREQ(got, c.refusal) << "'" << c.typed << "'";
    }
    // Without a client every non-empty name passes.
    client_.reset();
    EXPECT_EQ(letterbox::GroupNameRefusal("客户"), nullptr);
    EXPECT_STREQ(letterbox::GroupNameRefusal(" "), "组名不能为空！");
}

TEST_F(RolodexBookTest, GroupNameDialogKeepsItsTextUntilANewNameAndReturnsItAsTyped) {
    letterbox::TDlgSkinUpdateName dlg;
    dlg.SetRenameMode(1);
    dlg.SetName("客户");
    std::vector<std::string> typed = {"客户", " 新组 "};
    // The script runs inside DoModal's loop. The first OK is refused with a box and leaves the
    // dialog open; the second closes it, which is why DoModal returns IDOK and exactly one box is
    // recorded.
    letterbox::testing::ModalScript script(display.clock, [&] {
        for (const std::string& text : typed) {
            dlg.SetDlgItemText(letterbox::IDC_UN_NAME, text.c_str());
            dlg.SendMessage(WM_COMMAND, IDOK);
        }
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    std::string name;
    dlg.GetName(name);
    // The spaces are ignored for the comparison only: GetName hands back what was typed,
    // untrimmed.
    EXPECT_EQ(name, " 新组 ");
    EXPECT_EQ(ui->boxes, (std::vector<std::string>{"组名重复，请重新输入！"}));
}

TEST_F(RolodexBookTest, TheContactDialogMarksItsRequiredFields) {
    letterbox::TDlgAddUser dlg(letterbox::AddrBookVariant::kRolodex);
    ASSERT_TRUE(dlg.Create(letterbox::IDD_ADD_USER, nullptr));
    // No painting is needed: the colour message is sent by hand with this memory DC for each
    // static control, and the colours the dialog's handler set are read back from the DC.
    HDC dc = ::CreateCompatibleDC(nullptr);
    int marks = 0, labels = 0;
    for (HWND child = ::GetWindow(dlg.m_hWnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        char cls[32] = {};
        ::GetClassNameA(child, cls, sizeof(cls));
        if (strcasecmp(cls, "static") != 0) continue;
        char text[64] = {};
        ::GetWindowTextA(child, text, sizeof(text));
        ::SendMessageA(dlg.m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(child));
        const bool mark = std::string(text) == "*";
        (mark ? marks : labels)++;
        // A COLORREF holds blue in its high byte, so 0xFF0000 is pure blue for the marks, and the
        // background 0xF2EFEB is red EB, green EF, blue F2.
        EXPECT_EQ(::GetTextColor(dc), mark ? COLORREF{0xFF0000} : RGB(0, 0, 0)) << text;
        EXPECT_EQ(::GetBkColor(dc), COLORREF{0xF2EFEB}) << text;
    }
    ::DeleteDC(dc);
    EXPECT_EQ(marks, 3);
    EXPECT_GE(labels, 7);
    dlg.DestroyWindow();
}

// The book's own contact and group-name dialogs are drawn on the skin's pictures: a wallpaper
// the user chose for the other windows stays out of them.
TEST_F(RolodexBookTest, TheContactAndGroupNameDialogsKeepTheirPictureWhateverTheWallpaper) {
    char folder[260] = {};
    GetCurModulePath(folder, sizeof(folder));
    const COLORREF wallpaper = RGB(200, 0, 200);
    // The wallpaper picture and the settings file that names it as current are written before the
    // dialogs are constructed, so they are in place whenever a dialog might look for them.
    std::filesystem::create_directories(std::string(folder) + "/skins/wallpaper");
    ASSERT_TRUE(platform::testing::SaveSolidPng(std::string(folder) + "/skins/wallpaper/wp_test.png", 1280, 800, wallpaper));
    std::ofstream(std::string(folder) + "/skins/syswp.xml")
        << "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<syswp><current><bg>wp_test.png</bg></current></syswp>\n";
    letterbox::TDlgAddUser contact(letterbox::AddrBookVariant::kRolodex);
    letterbox::TDlgSkinUpdateName group;
    const struct {
        veneer::TDialog* dialog;
        UINT id;
    } cases[] = {{&contact, letterbox::IDD_ADD_USER}, {&group, letterbox::IDD_UPDATE_NAME}};
    for (const auto& c : cases) {
        ASSERT_TRUE(c.dialog->Create(c.id, nullptr));
        c.dialog->ShowWindow(SW_SHOW);
        // The dialog must have painted before the capture, or the absence of the wallpaper colour
        // would prove nothing.
        c.dialog->UpdateWindow();
        platform::ui::PumpPending();
        std::vector<uint32_t> pixels;
        SIZE size{};
        ASSERT_TRUE(platform::ui::CaptureWindow(c.dialog->m_hWnd, pixels, &size));
        int painted = 0;
        // The mask drops the alpha byte. RGB(200, 0, 200) has equal red and blue, so it reads
        // 0xC800C8 whichever of the two channels comes first in a pixel.
        for (uint32_t p : pixels) painted += (p & 0xFFFFFF) == 0xC800C8u;
        EXPECT_EQ(painted, 0) << c.id << ": the wallpaper shows in the dialog";
        c.dialog->DestroyWindow();
    }
}

// +添加群组 and 更改组名 open the group-name dialog with the keyboard in the name (an old name
// chosen, so that typing replaces it): what is typed at once is the name, not lost on 确定.
TEST_F(RolodexBookTest, TheGroupNameDialogOpensWithTheKeyboardInTheName) {
    CTreeCtrl& groups = book->GroupTree();
    struct Case {
        const char* how;
        std::function<void()> open;
    };
    const std::vector<Case> cases = {
        {"+添加群组",
         [&] {
             CWnd* link = book->GetDlgItem(letterbox::IDC_AB_ADD_GROUP);
             CRect rc;
             link->GetClientRect(&rc);
             platform::ui::headless::Click(link->m_hWnd, rc.Width() / 2, rc.Height() / 2);
         }},
        {"更改组名",
         [&] {
             CRect rc;
             // TRUE asks for the rectangle of the item's text alone, so its centre is a point on
             // the label and the right click hits this group.
             groups.GetItemRect(Item(groups, "客户"), &rc, TRUE);
             // The keys are posted, not sent, so that the menu's own tracking loop takes them: two
             // downs and Return pick the second entry.
             platform::ui::testing::SetMenuTrackHook([](HWND menu) {
                 ::PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
                 ::PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
                 ::PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
             });
             platform::ui::headless::RightClick(groups.m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::string focus, typed;
        // The script has to stand before c.open(), because the dialog's modal loop runs inside
        // that call and would otherwise have nobody to type and close it.
        letterbox::testing::ModalScript script(display.clock, [&] {
            const HWND dialog = ::GetActiveWindow();
            focus = veneer::testing::FocusName(dialog);
            // Typed without clicking into the field first, so the text arrives there only if the
            // dialog itself put the focus in it. In the rename case the result is "新组" alone only
            // if the old name was selected.
            platform::ui::headless::Type("新组");
            platform::ui::PumpPending();
            char text[256] = {};
            ::GetWindowTextA(::GetDlgItem(dialog, static_cast<int>(letterbox::IDC_UN_NAME)), text, sizeof(text));
            typed = text;
            // Escape leaves the groups as they were, so the second case still finds 客户 in the
            // tree.
            veneer::testing::PressKey(VK_ESCAPE);
        });
        c.open();
        platform::ui::PumpPending();
        // The hook is process-wide; left in place it would drive the next menu that opens, in this
        // test or another.
        platform::ui::testing::SetMenuTrackHook(nullptr);
        EXPECT_EQ(focus, "#" + std::to_string(letterbox::IDC_UN_NAME)) << "the keyboard was not in the name";
        EXPECT_EQ(typed, "新组") << "the typing did not become the name";
    }
}

TEST_F(RolodexBookTest, CachedGroupsShowAtOnceAndTheUserInformationAsksTheServer) {
    // Read without waiting: the window was created after the client had its group list, and the
    // tree must be filled from that list by the time Create returns.
    EXPECT_EQ(Texts(book->GroupTree(), nullptr), (std::vector<std::string>{"客户", "Alpha"}));
    CTreeCtrl& friends = book->FriendTree();
    // Three of the four top-level groups appear: 12 has an empty name and is skipped, "a|b^ c#9"
    // is cut to "a", and the name whose first character ends in 0x7C keeps that character.
    EXPECT_EQ(Texts(friends, nullptr), (std::vector<std::string>{"销售部", "a", "\xB0\x7C组"}));
    EXPECT_EQ(Texts(friends, Item(friends, "a")), (std::vector<std::string>{"海 外"})) << "children cut at # only";
    char caption[64] = {};
    ::GetWindowTextA(book->m_hWnd, caption, sizeof(caption));
    EXPECT_STREQ(caption, "Lumora 地址簿");

    // The fixture has already asked for the groups once, so the counts are compared with this one
    // and not with zero.
    const size_t before = Asked("url_request_email_ueaglist");
    book->SendMessage(letterbox::WM_ADDRBOOK_RESULT, MSR_USER_INFO, 0);
    Settle();
    EXPECT_EQ(Asked("url_request_email_ueaglist"), before) << "no account, no request";
    // The value sent with the result decides: 0 above must ask nothing, and 1 must lead to exactly
    // one request for the group list.
    book->SendMessage(letterbox::WM_ADDRBOOK_RESULT, MSR_USER_INFO, 1);
    EXPECT_TRUE(Until([&] { return Asked("url_request_email_ueaglist") == before + 1; }));
    Settle();
}

TEST_F(RolodexBookTest, TheTreeCaptionsShowTheirWholeText) {
    struct Found {
        std::vector<std::string> texts;
        std::vector<std::pair<int, int>> widths;  // the label's, its text's
    } found;
    ::EnumChildWindows(
        book->m_hWnd,
        [](HWND child, LPARAM param) -> BOOL {
            char text[64] = {};
            ::GetWindowTextA(child, text, sizeof(text));
            if (std::string(text) != "Lumora用户" && std::string(text) != "自定义群组") return TRUE;
            // The enumeration callback is a plain function pointer, so its lambda can capture
            // nothing and the results go through the LPARAM.
            auto* f = reinterpret_cast<Found*>(param);
            RECT r{};
            ::GetClientRect(child, &r);
            HDC dc = ::GetDC(child);
            // The text is measured in the control's own font; the DC's default font would give a
            // width unrelated to what is drawn. The old font goes back before the DC is released.
            HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(child, WM_GETFONT, 0, 0)));
            SIZE extent{};
            ::GetTextExtentPoint32A(dc, text, static_cast<int>(strlen(text)), &extent);
            ::SelectObject(dc, old);
            ::ReleaseDC(child, dc);
            f->texts.push_back(text);
            f->widths.emplace_back(r.right - r.left, extent.cx);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    // Stops here unless both captions were found, since the loop below would pass with nothing to
    // compare.
    ASSERT_EQ(found.texts.size(), 2u);
    for (size_t i = 0; i < found.texts.size(); ++i)
        EXPECT_GE(found.widths[i].first, found.widths[i].second) << found.texts[i] << " is cut";
}

TEST_F(RolodexBookTest, TheBookOpensCentredOnTheScreen) {
    EXPECT_TRUE(platform::testing::CentredOn(book->m_hWnd));
    EXPECT_TRUE(platform::testing::InsideWorkArea(book->m_hWnd));
}

TEST_F(RolodexBookTest, ATopLevelFriendGroupNeverStaysSelectedAndPagesAreGuarded) {
    CTreeCtrl& friends = book->FriendTree();
    // No group shown: the page buttons do nothing.
    book->PageNext();
    book->PagePrev();
    // Checked straight after the calls, with no wait, so a request that either button had started
    // would still be pending.
    EXPECT_EQ(client_->PendingRequests(), 0u);

    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 28)), 1);
    // Selecting the parent moves the selection to its first child, 北京, whose id is 101.
    // CurrentGroup is the class id, which the fixture makes 9000 + 101 = 9101.
    friends.SelectItem(Item(friends, "销售部"));
    HTREEITEM beijing = Item(friends, "北京", Item(friends, "销售部"));
    EXPECT_EQ(friends.GetSelectedItem(), beijing);
    EXPECT_EQ(book->CurrentGroup(), 9101);
    EXPECT_FALSE(book->NextButton().IsEnable()) << "disabled while the page is on its way";
    // The reply's 28 contacts all become rows, and Next is enabled again once they are in. A step
    // forward is 27, as PageOffset shows at the end of this test.
    ASSERT_TRUE(Until([&] { return Rows() == 28; }));
    EXPECT_TRUE(book->NextButton().IsEnable());

    // The parent again stays on the child already selected.
    friends.SelectItem(Item(friends, "上海", Item(friends, "销售部")));
    Settle();
    // Going back to the parent must not jump to its first child: 上海 is the second one and stays
    // selected.
    friends.SelectItem(Item(friends, "销售部"));
    EXPECT_EQ(friends.GetSelectedItem(), Item(friends, "上海", Item(friends, "销售部")));
    Settle();
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 28)), 1);
    // The list is brought back to 北京 with its page loaded, because Next has to be enabled before
    // the double call below can test anything.
    friends.SelectItem(beijing);
    ASSERT_TRUE(Until([&] { return Rows() == 28 && book->NextButton().IsEnable(); }));
    Settle();

    // Next twice before the page arrives: one request.
    const size_t asked = Asked("url_request_email_userctn");
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(28, 28)), 1);
    book->PageNext();
    // The first call's page is still on its way, so this one is ignored: one more request is
    // logged and the offset ends at 27, not 54.
    book->PageNext();
    ASSERT_TRUE(Until([&] { return client_->PendingRequests() == 0 && book->NextButton().IsEnable(); }));
    EXPECT_EQ(Asked("url_request_email_userctn"), asked + 1);
    EXPECT_EQ(book->PageOffset(), 27);
    Settle();
}

TEST_F(RolodexBookTest, TheListFollowsTheFocusedTreeAndItsSelectionStyle) {
    CTreeCtrl& friends = book->FriendTree();
    CTreeCtrl& groups = book->GroupTree();
    // The replies differ in length, three contacts for the friend group and two for the custom
    // one, so the row count tells which tree the list is showing.
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 3)), 1);
    friends.SelectItem(Item(friends, "北京", Item(friends, "销售部")));
    ASSERT_TRUE(Until([&] { return Rows() == 3; }));
    Settle();

    controls().Script(Path("url_request_email_addrinfo"), ScriptedReply::Of(200, Contacts(1, 2)), 1);
    groups.SelectItem(Item(groups, "客户"));
    // It is the focus that makes the list follow this tree. FriendMode then turns 0, and
    // CurrentGroup is the cid from the group list, 700001.
    groups.SetFocus();
    EXPECT_EQ(book->FriendMode(), 0);
    EXPECT_EQ(book->CurrentGroup(), 700001);
    ASSERT_TRUE(Until([&] { return Rows() == 2; }));
    // Only the followed tree keeps its selection visible without the focus, so just one of the two
    // looks selected while the user works in the list.
    EXPECT_TRUE(groups.GetStyle() & TVS_SHOWSELALWAYS);
    EXPECT_FALSE(friends.GetStyle() & TVS_SHOWSELALWAYS);
    Settle();

    // The reply is scripted before SetFocus because the focus change alone asks for the contacts
    // again; the friend tree's selection has not changed since 北京 was chosen.
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 3)), 1);
    friends.SetFocus();
    EXPECT_EQ(book->FriendMode(), 1);
    EXPECT_EQ(book->CurrentGroup(), 9101);
    ASSERT_TRUE(Until([&] { return Rows() == 3; }));
    EXPECT_TRUE(friends.GetStyle() & TVS_SHOWSELALWAYS);
    EXPECT_FALSE(groups.GetStyle() & TVS_SHOWSELALWAYS);
    Settle();
}

TEST_F(RolodexBookTest, FailedChangesAreReportedAndResultsArrivingMeanwhileAreHandled) {
    // Two results delivered through the failure box's own loop: both reach the window.
    controls().Script(Path("url_request_email_ueaglist"),
                      ScriptedReply::Of(200, testing::Utf8(u8"<lmr><ueaglist><ueag cid=\"700003\" cname=\"新客户\"/></ueaglist></lmr>")), 1);
    controls().Script(Path("url_request_email_addrinfo"), ScriptedReply::Of(200, Contacts(1, 4)), 1);
    // The list follows the focused tree, so the group tree gets the focus before the box opens;
    // otherwise selecting 新客户 there would not have to load its contacts.
    book->GroupTree().SetFocus();
    int nested = 0;
    ui->boxAnswer = IDOK;
    letterbox::SetMessageBoxScript([&](const char* text, int, int*) {
        // This script takes the place of the fixture's, so it records the text itself for the
        // count at the end.
        ui->boxes.emplace_back(text);
        // Only the first box does the nested work; the two later ones just answer, or they would
        // ask for the groups and wait all over again.
        if (nested++ == 0) {
            client_->RequestGroups();
            // These waits pump messages while the box is still open, so the new group list and
            // then its four contacts have to be handled inside the failure report.
            Until([&] { return Texts(book->GroupTree(), nullptr) == std::vector<std::string>{"新客户"}; });
            book->GroupTree().SelectItem(Item(book->GroupTree(), "新客户"));
            Until([&] { return Rows() == 4; });
        }
        return IDOK;
    });
    // A refused change reported by the client: its subscriber lock is held while the box is open.
    controls().Script(Path("url_delete_email_addr"), ScriptedReply::Of(200, ""), 1);
    client_->DeleteContact(5);
    ASSERT_TRUE(Until([&] { return nested > 0; }));
    EXPECT_EQ(Texts(book->GroupTree(), nullptr), (std::vector<std::string>{"新客户"}));
    EXPECT_EQ(Rows(), 4);
    // A value of -1 marks a failed change. These two results bring one box each, which with the
    // failed deletion above makes the three expected texts.
    for (int code : {MSR_CONTACT_DELETED, MSR_GROUP_RENAMED}) book->SendMessage(letterbox::WM_ADDRBOOK_RESULT, code, -1);
    EXPECT_EQ(ui->boxes, (std::vector<std::string>(3, "网络繁忙，请稍后再试")));
    EXPECT_EQ(Rows(), 4) << "a failed change changes nothing";
    Settle();
}

TEST_F(RolodexBookTest, AGroupIsChosenOnlyInPickerMode) {
    CTreeCtrl& friends = book->FriendTree();
    CTreeCtrl& groups = book->GroupTree();
    groups.SelectItem(Item(groups, "客户"));
    Settle();
    // In plain mode the double click must neither announce a group nor hide the window.
    DoubleClick(letterbox::IDC_AB_GROUP_TREE);
    platform::ui::PumpPending();
    EXPECT_EQ(observer.Count(TMSG_RECIPIENTS_CHOSEN), 0);
    EXPECT_TRUE(book->IsWindowVisible());

    book->SetPickerMode(1);
    DoubleClick(letterbox::IDC_AB_GROUP_TREE);
    ASSERT_TRUE(Until([&] { return observer.Count(TMSG_RECIPIENTS_CHOSEN) == 1; }));
    // The chosen group arrives as a pointer that its receiver owns, so the test deletes it after
    // reading it.
    auto* chosen = reinterpret_cast<MAIL_GROUP*>(observer.Last(TMSG_RECIPIENTS_CHOSEN));
    EXPECT_EQ(chosen->id, 700001);
    EXPECT_STREQ(chosen->name, "客户");
    delete chosen;
    EXPECT_FALSE(book->IsWindowVisible());

    // Choosing hid the window, so it is shown again for the second choice; picker mode stays on.
    book->ShowWindow(SW_SHOW);
    friends.SelectItem(Item(friends, "北京", Item(friends, "销售部")));
    Settle();
    DoubleClick(letterbox::IDC_AB_FRIEND_TREE);
    ASSERT_TRUE(Until([&] { return observer.Count(TMSG_RECIPIENTS_CHOSEN) == 2; }));
    chosen = reinterpret_cast<MAIL_GROUP*>(observer.Last(TMSG_RECIPIENTS_CHOSEN));
    // A friend group is handed over by its class id, 9101 and not 101, with the name as the tree
    // shows it: "北京#2" without its "#2".
    EXPECT_EQ(chosen->id, 9101);
    EXPECT_STREQ(chosen->name, "北京");
    delete chosen;
    Settle();
}


// The contacts of a custom group on the services, handled only through the window's input:
// clicks on the trees and the list, the list's menu, typing into the contact dialog and its
// buttons; what the list and the dialog show is read back.
class RolodexContactsTest : public testing::BookFixture {
protected:
    // Right-clicks the row and picks the menu's item `index` (0 添加联系人, 1 编辑, 2 删除).
    void PickRowMenu(int row, int index) {
        // Set before the right click, because the menu runs its own loop inside that click and the
        // hook is what picks the entry and ends it.
        platform::ui::testing::SetMenuTrackHook([index](HWND menu) {
            RECT rc{};
            ASSERT_TRUE(platform::ui::testing::MenuItemScreenRect(menu, index, &rc));
            // The item's rectangle is in screen coordinates, while Click takes a point in the
            // menu's client area, hence the conversion.
            POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            ::ScreenToClient(menu, &p);
            platform::ui::headless::Click(menu, p.x, p.y);
        });
        // LVM_GETSUBITEMRECT reads its request from the rectangle it fills: left holds the wanted
        // part and top the column, here 1. The row goes in wParam.
        RECT rc{LVIR_LABEL, 1, 0, 0};
        book->List().SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        const CPoint at = CRect(rc).CenterPoint();
        // Moves the test clock on by a second, so that this click is not taken together with an
        // earlier one as a double click.
        display.clock.Advance(1000);
        platform::ui::headless::RightClick(book->List().m_hWnd, at.x, at.y);
        platform::ui::PumpPending();
        platform::ui::testing::SetMenuTrackHook(nullptr);
    }
    // Dereferences the open contact dialog, so the tests assert that ContactDialog() is not null
    // before they use this or the helpers built on it.
    CWnd& Field(UINT id) { return *book->ContactDialog()->GetDlgItem(static_cast<int>(id)); }
    std::string Shown(UINT id) {
        CString text;
        Field(id).GetWindowText(text);
        return static_cast<const char*>(text);
    }
    // Clicks into the field, takes away what it shows and types `text`.
    void Retype(UINT id, const char* text) {
        display.clock.Advance(1000);
        platform::ui::headless::Click(Field(id).m_hWnd, 3, 3);
        platform::ui::PumpPending();  // typed keys go to the window that has the focus when queued
        platform::ui::headless::KeyPress(VK_END);
        // The length is in bytes and is read once, before the first key. A double-byte character
        // counts twice, so "王芳" gets four presses where two suffice; the surplus finds an empty
        // field and does nothing.
        for (size_t i = Shown(id).size(); i > 0; --i) platform::ui::headless::KeyPress(VK_BACK);
        platform::ui::headless::Type(text);
        platform::ui::PumpPending();
    }
    void ClickButton(UINT id) {
        CRect rc;
        Field(id).GetClientRect(&rc);
        display.clock.Advance(1000);
        platform::ui::headless::Click(Field(id).m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
        platform::ui::PumpPending();
    }
    std::string Cell(int row, int col) { return static_cast<const char*>(book->List().GetItemText(row, col)); }
};

TEST_F(RolodexContactsTest, ContactsAreEditedWhereverTheyCameFromAndRefusalsSayWhy) {
    // The group is made directly on the service, so the window knows nothing of it until the group
    // list is asked for again.
    const int cid = services::AddMailGroup(server(), kUser, "朋友", {"a@x.test", "b@x.test"});
    ASSERT_GT(cid, 0);
    MailSvcRequestGroups();
    HTREEITEM group = nullptr;
    // The condition also keeps the item it finds, for the click that follows.
    ASSERT_TRUE(Until([&] { return (group = Item(book->GroupTree(), "朋友")) != nullptr; }));
    CRect rc;
    book->GroupTree().GetItemRect(group, &rc, TRUE);
    // A real click both selects the group and gives the tree the focus, which together make the
    // list show its contacts.
    platform::ui::headless::Click(book->GroupTree().m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y);
    ASSERT_TRUE(Until([&] { return book->FriendMode() == 0 && Rows() == 2; }));
    EXPECT_EQ(Cell(1, 3), "b@x.test");

    // 编辑 on a contact of the group's page.
    PickRowMenu(1, 1);
    ASSERT_NE(book->ContactDialog(), nullptr) << "编辑 opened nothing";
    EXPECT_EQ(Shown(letterbox::IDC_AU_EMAIL), "b@x.test");
    ClickButton(letterbox::IDC_AU_CANCEL);
    ASSERT_TRUE(Until([&] { return book->ContactDialog() == nullptr; }));

    // A new contact: what is no address, or an address the group has, is refused with its reason
    // and the dialog keeps what was typed.
    PickRowMenu(0, 0);
    // The row only serves to open the menu here: entry 0 adds a contact whichever row was clicked.
    ASSERT_NE(book->ContactDialog(), nullptr);
    Retype(letterbox::IDC_AU_NAME, "王芳");
    Retype(letterbox::IDC_AU_PHONE, "13800000000");
    const struct {
        const char* email;
        const char* box;
    } refused[] = {{"not-an-email", "邮件地址格式不正确"}, {"a@x", "邮件地址格式不正确"},
                   {"A@X.test", "该邮件地址已在本组中"}};
    for (const auto& r : refused) {
        // Emptied for each address, so that the comparison below sees the box of this attempt
        // alone.
        ui->boxes.clear();
        Retype(letterbox::IDC_AU_EMAIL, r.email);
        ClickButton(letterbox::IDC_AU_SUBMIT);
        EXPECT_EQ(ui->boxes, (std::vector<std::string>{r.box})) << r.email;
        ASSERT_NE(book->ContactDialog(), nullptr) << r.email;
        EXPECT_EQ(Shown(letterbox::IDC_AU_EMAIL), r.email);
    }
    ui->boxes.clear();
    Retype(letterbox::IDC_AU_EMAIL, "c@x.test");
    ClickButton(letterbox::IDC_AU_SUBMIT);
    // Waits for both effects of an accepted contact: the dialog closes, and the new row is
    // appended after the two already there, at index 2.
    ASSERT_TRUE(Until([&] { return book->ContactDialog() == nullptr && Rows() == 3; }));
    EXPECT_EQ(Cell(2, 3), "c@x.test");
    EXPECT_EQ(Cell(2, 1), "王芳");
    EXPECT_TRUE(ui->boxes.empty());
    // Asked of the service itself, not the window: a, b and c are stored, and none of the three
    // refused attempts left anything behind.
    EXPECT_EQ(services::ProductContacts(server(), kUser, cid).size(), 3u) << "each address once";

    // 编辑 on the contact added since the page came.
    PickRowMenu(2, 1);
    ASSERT_NE(book->ContactDialog(), nullptr) << "编辑 opened nothing for the added contact";
    EXPECT_EQ(Shown(letterbox::IDC_AU_EMAIL), "c@x.test");
    EXPECT_EQ(Shown(letterbox::IDC_AU_NAME), "王芳");
    ClickButton(letterbox::IDC_AU_CANCEL);
    ASSERT_TRUE(Until([&] { return book->ContactDialog() == nullptr; }));
}

}  // namespace
}  // namespace rolodex
