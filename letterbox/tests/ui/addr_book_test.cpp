// The address-book design given a window, against the services host: both trees, friend pages
// of 28 stepping by 27, a custom group of 50, the result operations without duplicates, the
// menus, the contact dialog's life and a group chosen in and out of picker mode.
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corekit/testing/notification_recorder.h"
#include "letterbox/mail_flat.h"
#include "letterbox/testing/mail_fixture.h"
#include "letterbox/testing/ui_fixture.h"
#include "letterbox/ui/addr_book.h"
#include "platform/base/codepage.h"
#include "platform/ui/headless.h"
#include "platform/ui/menu.h"
#include "veneer/testing/keyboard.h"

namespace letterbox {
namespace {

using platform::ui::PumpPending;
using services::ScriptedReply;
namespace hl = platform::ui::headless;

// Runs the address-book window on a headless display against scripted service replies, and checks
// what it shows, what it requests and what it tells its observers. A test scripts a reply for a
// path, acts on a tree, the list or a menu, then pumps until the client's result has passed
// through Dispatch into the book and the expected rows are there. The reply has to be scripted
// before the action that asks for it, and one step's answers must be in before the next step
// counts its own. The derived fixture near the end also answers the modal group-name dialog, which
// has to be armed before that dialog opens.
std::string Path(const char* key) { return "/" + std::string(key).substr(4) + ".php"; }

// A friend tree as wirelink holds it: names with "#" counts and separators, an empty top-level
// name (skipped) and sub-groups whose class ids differ from their ids.
AddrBookIm FakeIm() {
    // Key 0 holds the top level and each other key holds that group's sub-groups. Both maps are
    // static because the lambdas below use them after FakeIm has returned; statics need no
    // capture, so no dangling reference can arise.
    static const std::map<int, std::set<int>> tree = {{0, {10, 11, 12}}, {10, {101, 102}}, {11, {111}}, {12, {121}}};
    static const std::map<int, std::string> names = {{10, "销售部#3"},  {11, "a|b^ c#9"}, {12, ""},     {101, "北京#2"},
                                                     {102, "上海"},     {111, "海 外#1"},  {121, "无名"}};
    // An unknown group gives an empty set and an unknown id an empty name, so the book can ask
    // about a leaf such as 101 without a special case.
    AddrBookIm im;
    im.friendsInGroup = [](int g) {
        auto it = tree.find(g);
        return it == tree.end() ? std::set<int>() : it->second;
    };
    im.groupName = [](int id) {
        auto it = names.find(id);
        return it == names.end() ? std::string() : it->second;
    };
    // The offset keeps ids and class ids apart: sub-group 101 has class id 9101. A test that
    // expects 9101 would fail if the book sent or reported the plain id.
    im.classId = [](int g) { return 9000 + g; };
    return im;
}

// Builds a reply with contacts first to first + n - 1, each value derived from the contact's own
// number so that a cell tells which contact it shows. Contacts(28, 5) holds 28 to 32, and its
// first lmrnum is 50000 + 28 = 50028.
std::string Contacts(int first, int n) {
    std::string body = "<lmr><ueailist>";
    for (int i = first; i < first + n; ++i)
        body += "<ueai addr_id=\"" + std::to_string(i) + "\" eaddr=\"u" + std::to_string(i) + "@x.test\" rname=\"名" +
                std::to_string(i) + "\" rsex=\"1\" phone=\"13" + std::to_string(i) + "\" lmrnum=\"" +
                std::to_string(50000 + i) + "\" postaddr=\"p\" adesc=\"d\"/>";
    return body + "</ueailist></lmr>";
}

class AddrBookTest : public testing::MailFixture {
protected:
    // The order matters: the group list is scripted before the window exists because creating the
    // book asks for it, and the client gets its callback before that so the answer can be
    // delivered. The final wait means that each test starts with the custom groups already
    // answered.
    void SetUp() override {
        MailFixture::SetUp();
        ui = std::make_unique<testing::UiRuntime>();
        // Path drops the leading "url_" and adds the slash and the extension, so this key becomes
        // /request_email_ueaglist.php. The same function serves for scripting a reply and for
        // reading the request log, which keeps the two in step.
        controls().Script(Path("url_request_email_ueaglist"),
                          ScriptedReply::Of(200, platform::Cp936ToUtf8("<lmr><ueaglist><ueag cid=\"700001\" cname=\"客户\"/>"
                                                                       "<ueag cid=\"700002\" cname=\"供应商\"/></ueaglist></lmr>")));
        TEmailService& c = MakeSignedIn(MailRevision::Letterbox());
        c.SetCallback(&AddrBookTest::Dispatch, reinterpret_cast<LPARAM>(this));
        book = std::make_unique<TDlgAddrBook>(FakeIm());
        // The observer is attached before Create so that it also hears what the book says while
        // its window is being built.
        book->Advise(&observer);
        ASSERT_TRUE(book->Create(IDD_ADDR_BOOK, nullptr));
        book->ShowWindow(SW_SHOW);
        ASSERT_TRUE(Until([&] { return Count(MSR_GROUP_LIST) == 1; }));
    }
    // Undoes SetUp in reverse: the observer is detached while the book still exists, the window
    // goes before its object, and the UI runtime goes after both. The mail fixture is last, so the
    // client outlasts the book.
    void TearDown() override {
        book->Unadvise(&observer);
        book->DestroyWindow();
        book.reset();
        ui.reset();
        MailFixture::TearDown();
    }
    // The host's part: each result recorded and handed to the window's result operation.
    static void CALLBACK Dispatch(int code, int value, LPARAM self) {
        // The callback is a static function, so the fixture travels as the LPARAM given to
        // SetCallback.
        auto* t = reinterpret_cast<AddrBookTest*>(self);
        t->results_.push_back({code, value, std::this_thread::get_id()});
        // A result can arrive while there is no book, before SetUp makes one or after TearDown
        // resets it; it is then recorded only.
        if (t->book) t->book->OnResult(code, value);
    }
    // Pumps messages until the condition holds. The bool it returns has to be asserted, or a wait
    // that ran out would go unnoticed and the checks after it would read a half-filled window.
    bool Until(const std::function<bool()>& done) { return corekit::testing::ScopedRuntime::PumpUntil(done, 20000); }
    // Lists one level only, in display order: the children of `parent`, or the top level when it
    // is null. Sub-groups have to be asked for with their own parent.
    std::vector<std::string> Texts(CTreeCtrl& tree, HTREEITEM parent) {
        std::vector<std::string> out;
        for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
            out.push_back(static_cast<const char*>(tree.GetItemText(i)));
        return out;
    }
    // Finds the first item with exactly this text on one level, without descending, so a sub-group
    // needs a nested call that finds its parent first. If that inner call finds nothing it yields
    // null, and the outer one then searches the top level instead.
    HTREEITEM Item(CTreeCtrl& tree, const char* text, HTREEITEM parent = nullptr) {
        for (HTREEITEM i = parent ? tree.GetChildItem(parent) : tree.GetRootItem(); i; i = tree.GetNextSiblingItem(i))
            if (tree.GetItemText(i) == text) return i;
        return nullptr;
    }
    std::string Cell(int row, int col) { return static_cast<const char*>(book->List().GetItemText(row, col)); }
    int Rows() { return book->List().GetItemCount(); }
    // Right-clicks the point of `wnd` and picks the menu's item `index`.
    void PickMenu(CWnd& wnd, CPoint at, int index) {
        // The hook has to be in place before the right click, because the menu is tracked while
        // the click is being handled and the test gets no control until it closes. The hook picks
        // the item with a real click at its centre; `index` counts from 0.
        platform::ui::testing::SetMenuTrackHook([index](HWND menu) {
            RECT rc{};
            ASSERT_TRUE(platform::ui::testing::MenuItemScreenRect(menu, index, &rc));
            // The item's rectangle is in screen coordinates while Click takes the window's own,
            // hence the conversion of the centre point.
            POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
            ::ScreenToClient(menu, &p);
            hl::Click(menu, p.x, p.y);
        });
        hl::RightClick(wnd.m_hWnd, at.x, at.y);
        PumpPending();
        // The hook is removed at once so that a later menu is not answered with this index.
        platform::ui::testing::SetMenuTrackHook(nullptr);
    }
    CPoint ItemPoint(CTreeCtrl& tree, HTREEITEM item) {
        CRect rc;
        // TRUE asks for the rectangle of the item's text alone, not the whole line, so that the
        // centre lies on the label, where a click counts as a click on the item.
        tree.GetItemRect(item, &rc, TRUE);
        return rc.CenterPoint();
    }
    CPoint RowPoint(int row) {
        // LVM_GETSUBITEMRECT reads its input from the rectangle it fills: `left` carries the part
        // wanted and `top` the column. This asks for the label of column 1, the name cell.
        RECT rc{LVIR_LABEL, 1, 0, 0};
        book->List().SendMessage(LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&rc));
        return CRect(rc).CenterPoint();
    }
    // Shows a custom group's page of `n` contacts; whatever was asked before has been answered.
    void ShowGroup(const char* name, int n, int first = 1) {
        Settle();
        // Clearing the selection makes the SelectItem below a change even when the same group was
        // already chosen. Without it a second ShowGroup for 客户 would select what is selected and
        // no page would be requested.
        book->GroupTree().SelectItem(nullptr);
        // The product's server answers a custom group's contacts in UTF-8, a friend group's in the
        // suite's code page.
        controls().Script(Path("url_request_email_addrinfo"), ScriptedReply::Of(200, platform::Cp936ToUtf8(Contacts(first, n))), 1);
        // Counts from the pages already received, so that an earlier MSR_ADDR_PAGE cannot satisfy
        // the wait. Rows() == n is tested as well because the result and the filled list are two
        // different things to wait for.
        const int before = Count(MSR_ADDR_PAGE);
        book->GroupTree().SelectItem(Item(book->GroupTree(), name));
        ASSERT_TRUE(Until([&] { return Count(MSR_ADDR_PAGE) == before + 1 && Rows() == n; }));
    }

    // Declared before the other members, so it is built first and destroyed last; the windows and
    // the book live on this display.
    platform::testing::HeadlessDisplay display;
    std::unique_ptr<testing::UiRuntime> ui;
    std::unique_ptr<TDlgAddrBook> book;
    corekit::testing::NotificationRecorder observer;
};

TEST_F(AddrBookTest, BothTreesAndFriendPagesOf28SteppingBy27) {
    CTreeCtrl& friends = book->FriendTree();
    EXPECT_EQ(Texts(friends, nullptr), (std::vector<std::string>{"销售部", "a|b^ c"})) << "cut at #, the empty name skipped";
    EXPECT_EQ(Texts(friends, Item(friends, "销售部")), (std::vector<std::string>{"北京", "上海"}));
    EXPECT_EQ(Texts(book->GroupTree(), nullptr), (std::vector<std::string>{"客户", "供应商"}));
    EXPECT_EQ(book->List().GetHeaderCount(), 5);

    // A top-level group selects its first child, which asks for its first page.
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 28)), 1);
    friends.SelectItem(Item(friends, "销售部"));
    ASSERT_TRUE(Until([&] { return Rows() == 28; }));
    // The selection has moved from 销售部 to 北京, its first child. The class id follows from FakeIm:
    // 9000 + 101 = 9101, which is also the `vid` sent.
    EXPECT_EQ(friends.GetSelectedItem(), Item(friends, "北京", Item(friends, "销售部")));
    EXPECT_EQ(book->CurrentGroup(), 9101);
    auto asked = Log(Path("url_request_email_userctn"));
    EXPECT_EQ(asked.back().Param("vid"), "9101");
    EXPECT_EQ(asked.back().Param("c"), "28");
    EXPECT_EQ(Cell(0, 0), "50001");
    // A full page of 28 is what turns the next button on; the page of 5 further down turns it off.
    // At offset 0 there is nothing before, so the previous button is off.
    EXPECT_TRUE(book->NextButton().IsEnable());
    EXPECT_FALSE(book->PrevButton().IsEnable());

    // The step is one less than the page size, so neighbouring pages share a contact: the first
    // page shows 1 to 28, and the next starts at offset 27, which is contact 28. That is why the
    // scripted reply begins at 28.
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(28, 5)), 1);
    book->PageNext();
    ASSERT_TRUE(Until([&] { return Rows() == 5; }));
    EXPECT_EQ(Log(Path("url_request_email_userctn")).back().Param("b"), "27");
    EXPECT_EQ(Cell(0, 0), "50028") << "the 28th row of the page before";
    EXPECT_FALSE(book->NextButton().IsEnable());
    // The first round goes back from offset 27 to 0. The second starts at 0 already: the offset
    // must stay at 0 and not become -27, and the page is requested again all the same.
    for (int i = 0; i < 2; ++i) {
        controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 28)), 1);
        const size_t n = Log(Path("url_request_email_userctn")).size();
        book->PagePrev();
        // The log size is part of the condition because in the second round the list already has
        // 28 rows, so the row count alone would be true before anything happened.
        ASSERT_TRUE(Until([&] { return Log(Path("url_request_email_userctn")).size() == n + 1 && Rows() == 28; }));
        EXPECT_EQ(Log(Path("url_request_email_userctn")).back().Param("b"), "0");
        EXPECT_EQ(book->PageOffset(), 0);
        EXPECT_FALSE(book->PrevButton().IsEnable());
    }
    // The same group again asks nothing.
    const size_t n = Log(Path("url_request_email_userctn")).size();
    // Going to 上海 and back to 北京 changes the group twice, so two requests are expected. The wait
    // accepts two or more, and the exact comparison after the pump then catches a surplus one.
    friends.SelectItem(Item(friends, "上海", Item(friends, "销售部")));
    friends.SelectItem(Item(friends, "北京", Item(friends, "销售部")));
    // The requests go out on the network's threads: wait for them to reach the service.
    EXPECT_TRUE(Until([&] { return Log(Path("url_request_email_userctn")).size() >= n + 2; }));
    PumpPending();
    EXPECT_EQ(Log(Path("url_request_email_userctn")).size(), n + 2) << "each new group asks once";
}

TEST_F(AddrBookTest, ACustomGroupShowsUpTo50AndResultsAddNoDuplicates) {
    ShowGroup("客户", 50);
    EXPECT_EQ(Rows(), 50);
    // A custom group's list has six columns, where a friend group's has five, so the header is
    // rebuilt when the kind of group changes.
    EXPECT_EQ(book->List().GetHeaderCount(), 6);
    EXPECT_EQ(Log(Path("url_request_email_addrinfo")).back().Param("c"), "50");
    EXPECT_EQ(Cell(0, 2), "男");
    // Even a full 50 leaves the next button off: a custom group is shown as one page, unlike a
    // friend group with its 28.
    EXPECT_FALSE(book->NextButton().IsEnable());
    EXPECT_FALSE(book->PrevButton().IsEnable());
    EXPECT_EQ(book->FriendMode(), 0);

    // These calls stand for results handed in by hand. 7 is among the ids 1 to 50 just listed, so
    // inserting it must not add a second row, while 0 and -1 are failure values that must leave
    // the 50 rows alone. Removing 7 then leaves 49.
    book->InsertContactRow(7);
    EXPECT_EQ(Rows(), 50) << "a row already there";
    book->InsertContactRow(0);
    book->RemoveContactRow(-1);
    EXPECT_EQ(Rows(), 50) << "failure values change nothing";
    book->RemoveContactRow(7);
    EXPECT_EQ(Rows(), 49);
    // The same rule holds for the groups' tree: 700001 is already there as 客户, so the tree keeps
    // its two items until 700002 is removed.
    book->InsertGroupItem(700001);
    EXPECT_EQ(Texts(book->GroupTree(), nullptr).size(), 2u);
    book->RemoveGroupItem(700002);
    EXPECT_EQ(Texts(book->GroupTree(), nullptr), (std::vector<std::string>{"客户"}));
}

TEST_F(AddrBookTest, TheSexCellIsEmptyForAContactWithoutOne) {
    Settle();
    // Four contacts cover the four states of `rsex`: "1", "0", present but empty, and absent. The
    // last two must look alike, with a blank cell, and must not fall into the "0" case and show 女.
    const std::string body = "<lmr><ueailist>"
                             "<ueai addr_id=\"1\" eaddr=\"a@x.test\" rname=\"甲\" rsex=\"1\" lmrnum=\"1\"/>"
                             "<ueai addr_id=\"2\" eaddr=\"b@x.test\" rname=\"乙\" rsex=\"0\" lmrnum=\"2\"/>"
                             "<ueai addr_id=\"3\" eaddr=\"c@x.test\" rname=\"丙\" rsex=\"\" lmrnum=\"3\"/>"
                             "<ueai addr_id=\"4\" eaddr=\"d@x.test\" rname=\"丁\" lmrnum=\"4\"/>"
                             "</ueailist></lmr>";
    controls().Script(Path("url_request_email_addrinfo"), ScriptedReply::Of(200, platform::Cp936ToUtf8(body)), 1);
    hl::Click(book->GroupTree().m_hWnd, ItemPoint(book->GroupTree(), Item(book->GroupTree(), "客户")).x,
              ItemPoint(book->GroupTree(), Item(book->GroupTree(), "客户")).y);
    ASSERT_TRUE(Until([&] { return Rows() == 4; }));
    const char* const shown[] = {"男", "女", "", ""};
    for (int row = 0; row < 4; ++row) EXPECT_EQ(Cell(row, 2), shown[row]) << Cell(row, 1);
}

TEST_F(AddrBookTest, MenusDeleteAndEditAndTheContactDialogStartsEmptyEachTime) {
    // 客户 is the group on show while the menu is opened on 供应商. The request has to carry 700002,
    // the group under the pointer, not the one whose contacts are listed.
    ShowGroup("客户", 3);
    // The group menu: 删除该组 asks the client.
    PickMenu(book->GroupTree(), ItemPoint(book->GroupTree(), Item(book->GroupTree(), "供应商")), 2);
    ASSERT_TRUE(Until([&] { return Count(MSR_GROUP_DELETED) == 1; }));
    EXPECT_EQ(Log(Path("url_delete_email_cate")).back().Param("cid"), "700002");
    // Loads 客户 again so that the contact menu below works on three known rows, whatever the
    // deletion did to the selection.
    ShowGroup("客户", 3);

    // The contact menu: 编辑 opens the dialog with the row's contact, 删除 asks the client.
    PickMenu(book->List(), RowPoint(1), 1);
    ASSERT_NE(book->ContactDialog(), nullptr);
    CString name;
    book->ContactDialog()->GetDlgItemText(IDC_AU_NAME, name);
    EXPECT_STREQ(name, "名2");
    EXPECT_EQ(book->ContactDialog()->AddMode(), 0);
    // The dialog deletes itself once it has closed, which is complete only after the pump. A
    // pointer from ContactDialog() must not be kept across this point; the code asks the book
    // again each time.
    book->ContactDialog()->SendMessage(WM_COMMAND, IDC_AU_CANCEL);
    PumpPending();
    EXPECT_EQ(book->ContactDialog(), nullptr) << "closed and deleted";
    PickMenu(book->List(), RowPoint(2), 0);
    ASSERT_NE(book->ContactDialog(), nullptr);
    book->ContactDialog()->GetDlgItemText(IDC_AU_NAME, name);
    EXPECT_STREQ(name, "") << "reopened empty";
    EXPECT_EQ(book->ContactDialog()->AddMode(), 1);
    EXPECT_EQ(book->ContactDialog()->GroupId(), 700001);
    book->ContactDialog()->SendMessage(WM_COMMAND, IDC_AU_CANCEL);
    PumpPending();
    PickMenu(book->List(), RowPoint(0), 2);
    ASSERT_TRUE(Until([&] { return Count(MSR_CONTACT_DELETED) == 1; }));
    EXPECT_EQ(Log(Path("url_delete_email_addr")).back().Param("addr_id"), "1");

    // A friend group's list has no menu.
    controls().Script(Path("url_request_email_userctn"), ScriptedReply::Of(200, Contacts(1, 2)), 1);
    book->FriendTree().SelectItem(Item(book->FriendTree(), "海 外", Item(book->FriendTree(), "a|b^ c")));
    ASSERT_TRUE(Until([&] { return book->FriendMode() == 1 && Rows() == 2; }));
    bool shown = false;
    // The hook is there to prove that it is not called. Should a menu open anyway, the posted Esc
    // closes it, so the test fails on `shown` rather than hanging in the menu's loop.
    platform::ui::testing::SetMenuTrackHook([&](HWND menu) {
        shown = true;
        ::PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    });
    hl::RightClick(book->List().m_hWnd, RowPoint(0).x, RowPoint(0).y);
    PumpPending();
    platform::ui::testing::SetMenuTrackHook(nullptr);
    EXPECT_FALSE(shown);
}

// Every way out of the contact dialog, through the display's input: Enter stores as 提交 does,
// Esc, the close button, 取消 and the window manager's close store nothing; each leaves no window
// behind, and the next 添加联系人 opens empty, so what is typed next is one contact's alone.
TEST_F(AddrBookTest, EnterStoresAsSubmitDoesAndEveryOtherWayOutStoresNothingAndTheNextOpensEmpty) {
    ShowGroup("客户", 3);
    // Same order as `typed` below; the two arrays are walked with one index, so a field added to
    // one has to be added to the other at the same place.
    const UINT fields[] = {IDC_AU_NAME, IDC_AU_EMAIL, IDC_AU_PHONE, IDC_AU_POSTADDR, IDC_AU_DESC};
    auto clickOn = [](HWND window) {
        RECT rc{};
        ::GetClientRect(window, &rc);
        hl::Click(window, rc.right / 2, rc.bottom / 2);
        PumpPending();
    };
    struct Case {
        const char* how;
        std::function<void(TDlgAddUser&)> leave;
        bool stored;
    };
    // Each case leaves a filled-in dialog in one way. The last field clicked before `leave` runs
    // is IDC_AU_DESC, so the plain Enter and Esc cases start with the focus in a text field, not
    // on a button.
    const std::vector<Case> cases = {
        {"Enter", [](TDlgAddUser&) { veneer::testing::PressKey(VK_RETURN); }, true},
        {"Esc", [](TDlgAddUser&) { veneer::testing::PressKey(VK_ESCAPE); }, false},
        {"the close button",
         [](TDlgAddUser& d) {
             CRect client;
             d.GetClientRect(&client);
             hl::Click(d.m_hWnd, client.right - 12, 12);
         },
         false},
        {"取消", [&](TDlgAddUser& d) { clickOn(d.GetDlgItem(IDC_AU_CANCEL)->m_hWnd); }, false},
        {"the window manager's close", [](TDlgAddUser& d) { ::PostMessageA(d.m_hWnd, WM_CLOSE, 0, 0); }, false},
        {"Tab to 取消, Enter",
         [](TDlgAddUser& d) {
             ::SetFocus(d.GetDlgItem(IDC_AU_SUBMIT)->m_hWnd);
             veneer::testing::PressKey(VK_TAB);
             veneer::testing::PressKey(VK_RETURN);
         },
         false},
        {"提交", [&](TDlgAddUser& d) { clickOn(d.GetDlgItem(IDC_AU_SUBMIT)->m_hWnd); }, true},
    };
    // Running total of contacts that should have reached the service, compared with the whole log:
    // 1 after the Enter case, still 1 through the five that cancel, 2 after 提交.
    size_t stored = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.how);
        PickMenu(book->List(), RowPoint(0), 0);  // 添加联系人
        TDlgAddUser* dialog = book->ContactDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->IsWindowVisible());
        for (UINT id : fields) {
            CString text;
            dialog->GetDlgItemText(static_cast<int>(id), text);
            EXPECT_STREQ(text, "") << "field " << id << " holds an earlier contact's text";
        }
        // The case number is worked into every value, so a stored contact can be traced to its
        // case: case 6 types KBUser6 and 13800000006. Text left over from an earlier dialog would
        // show up in the comparison.
        const std::string n = std::to_string(i);
        const std::string typed[] = {"KBUser" + n, "kb" + n + "@example.com", "1380000000" + n, "Addr" + n, "Note" + n};
        for (size_t f = 0; f < std::size(fields); ++f) {
            clickOn(dialog->GetDlgItem(static_cast<int>(fields[f]))->m_hWnd);
            hl::Type(typed[f].c_str());
            PumpPending();
        }
        // The handle is saved first because `dialog` is gone after a successful `leave`; IsWindow
        // on the saved handle then tells a destroyed window from a hidden one.
        const HWND window = dialog->m_hWnd;
        c.leave(*dialog);
        ASSERT_TRUE(Until([&] { return book->ContactDialog() == nullptr; })) << "the dialog stayed";
        EXPECT_FALSE(::IsWindow(window)) << "the dialog was only hidden";
        if (c.stored) ++stored;
        ASSERT_TRUE(Until([&] { return Log(Path("url_append_email_addr")).size() == stored; }));
        // For a case that stores nothing the wait above is true at once, so it proves little.
        // Settling and reading the log again catches a request that was sent late.
        Settle();
        const auto added = Log(Path("url_append_email_addr"));
        ASSERT_EQ(added.size(), stored);
        if (!c.stored) continue;
        const auto& last = added.back();
        EXPECT_EQ(last.Param("rname"), typed[0]);
        EXPECT_EQ(last.Param("eaddr"), typed[1]);
        EXPECT_EQ(last.Param("phone"), typed[2]);
        EXPECT_EQ(last.Param("postaddr"), typed[3]);
        EXPECT_EQ(last.Param("adesc"), typed[4]);
        EXPECT_EQ(last.Param("cid"), "700001");
    }
}

// The menus open from the keyboard as desktop menus do: Shift+F10 or the Menu key on the chosen
// group of the custom groups' tree opens its menu, whose 添加联系人 (Down, Enter) opens the
// contact dialog for that group; on the contact list, the row menu.
TEST_F(AddrBookTest, ShiftF10AndTheMenuKeyOpenTheMenusOfWhatTheKeyboardIsOn) {
    ShowGroup("客户", 3);
    struct Case {
        const char* how;
        std::function<void()> keys;
        // Both the control that is clicked and the one whose rectangle the menu must open against.
        // It also selects the target: a tree item when it is the groups' tree, otherwise contact
        // row 1.
        CWnd* where;
        int items;
    };
    auto shiftF10 = [] { veneer::testing::PressKey(VK_F10, true); };
    auto menuKey = [] { veneer::testing::PressKey(VK_APPS); };
    // The contact first: a click on the group asks for its page again.
    const std::vector<Case> cases = {{"Shift+F10 on a contact", shiftF10, &book->List(), 3},
                                     {"Shift+F10 on a group", shiftF10, &book->GroupTree(), 3},
                                     {"the Menu key on a group", menuKey, &book->GroupTree(), 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        // What the keys act on is chosen with a click, which gives the control the keyboard.
        const CPoint at0 = c.where == &book->GroupTree() ? ItemPoint(book->GroupTree(), Item(book->GroupTree(), "客户"))
                                                         : RowPoint(1);
        display.clock.Advance(2000);  // no double click with the case before
        hl::Click(c.where->m_hWnd, at0.x, at0.y);
        PumpPending();
        ASSERT_EQ(::GetFocus(), c.where->m_hWnd);
        // Stays -1 if no menu opens, which is distinct from a menu with 0 items. Inside the hook
        // the loop runs until an index has no rectangle, so `shown` ends as the number of items.
        int shown = -1;
        RECT at{};
        platform::ui::testing::SetMenuTrackHook([&](HWND menu) {
            RECT item{};
            for (shown = 0; platform::ui::testing::MenuItemScreenRect(menu, shown, &item); ++shown) {
            }
            // Keeps the first item's rectangle for the position check, then the posted Down and
            // Enter run that first item. They are posted, not sent, so the menu's own loop handles
            // them after the hook returns.
            platform::ui::testing::MenuItemScreenRect(menu, 0, &at);
            ::PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
            ::PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
        });
        c.keys();
        PumpPending();
        platform::ui::testing::SetMenuTrackHook(nullptr);
        ASSERT_EQ(shown, c.items) << "no menu opened";
        // Below what the keyboard is on, not wherever the pointer happens to be.
        CRect place;
        c.where->GetWindowRect(&place);
        // One of two points just above the first item has to lie inside the control, which ties
        // the menu to that control and not to the pointer.
        EXPECT_TRUE(place.PtInRect(CPoint(at.left, at.top - 1)) || place.PtInRect(CPoint(at.left + 1, at.top - 4)))
            << at.left << "," << at.top;
        ASSERT_NE(book->ContactDialog(), nullptr) << "添加联系人 was not run";
        EXPECT_EQ(book->ContactDialog()->GroupId(), 700001);
        EXPECT_EQ(book->ContactDialog()->AddMode(), 1);
        // The dialog has to be gone before the next case, whose click and focus check need the
        // book's own controls.
        veneer::testing::PressKey(VK_ESCAPE);
        ASSERT_TRUE(Until([&] { return book->ContactDialog() == nullptr; }));
    }
}

TEST_F(AddrBookTest, AGroupIsChosenInAndOutOfPickerMode) {
    struct Case {
        int picker;
        bool friendTree;
        int id;
        const char* name;
        // Whether the book hides after the choice. Both modes announce the group; only picker mode
        // closes the window. For the friend tree the expected id is the class id 9101, not 101.
        bool hidden;
    } cases[] = {{0, false, 700001, "客户", false},
                 {1, false, 700001, "客户", true},
                 {0, true, 9101, "北京", false},
                 {1, true, 9101, "北京", true}};
    for (const Case& c : cases) {
        // Shown again in each round, because a picker case before it has hidden the window.
        book->ShowWindow(SW_SHOW);
        book->SetPicker(c.picker);
        observer.notes.clear();
        CTreeCtrl& tree = c.friendTree ? book->FriendTree() : book->GroupTree();
        HTREEITEM item = c.friendTree ? Item(tree, "北京", Item(tree, "销售部")) : Item(tree, "客户");
        // Selecting 北京 first also opens its parent, so the item is on screen and has a rectangle
        // to click.
        tree.SelectItem(item);
        PumpPending();
        const CPoint at = ItemPoint(tree, item);
        // Puts time between this double click and the clicks of the round before, so they are not
        // taken together.
        display.clock.Advance(1000);
        hl::DoubleClick(tree.m_hWnd, at.x, at.y);
        PumpPending();
        ASSERT_EQ(observer.Count(TMSG_RECIPIENTS_CHOSEN), 1) << c.name << c.picker;
        // The receiver owns the record passed in wParam; the unique_ptr frees it even when a later
        // check fails. The notes were cleared at the start of the round, so First cannot return a
        // record that was already freed.
        std::unique_ptr<MAIL_GROUP> group(reinterpret_cast<MAIL_GROUP*>(observer.First(TMSG_RECIPIENTS_CHOSEN)->wParam));
        EXPECT_EQ(group->id, c.id);
        EXPECT_STREQ(group->name, c.name);
        EXPECT_EQ(!book->IsWindowVisible(), c.hidden) << c.name << c.picker;
        Settle();
    }
}

}  // namespace
}  // namespace letterbox

namespace letterbox {
namespace {

// The group-name dialog, answered from inside its modal loop.
class AddrBookNamesTest : public AddrBookTest {
protected:
    // Must be called before the action that opens the dialog, since that action does not return
    // until the dialog closes. The script fills in the name and posts IDOK, which leaves the
    // closing to the dialog's own loop.
    void Answer(const char* caption, const char* typed) {
        script = std::make_unique<testing::ModalScript>(display.clock, [caption, typed] {
            HWND dlg = ::FindWindowA(nullptr, caption);
            ASSERT_NE(dlg, nullptr) << caption;
            ::SetWindowTextA(::GetDlgItem(dlg, IDC_UN_NAME), typed);
            ::PostMessageA(dlg, WM_COMMAND, IDOK, 0);
        });
    }
    // Belongs to the derived class, so it is destroyed before `display`, whose clock it was given.
    std::unique_ptr<testing::ModalScript> script;
};

TEST_F(AddrBookNamesTest, TheLinkAddsAGroupAndARenameIsSentEvenUnchanged) {
    Answer("Lumora 添加地址薄自定义组", "新组");
    book->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AB_ADD_GROUP, STN_CLICKED),
                      reinterpret_cast<LPARAM>(book->GetDlgItem(IDC_AB_ADD_GROUP)->m_hWnd));
    ASSERT_TRUE(Until([&] { return Count(MSR_GROUP_ADDED) == 1; }));
    // Dropped before the next Answer, because the assignment there builds the new script while the
    // old one would still exist.
    script.reset();
    EXPECT_EQ(Texts(book->GroupTree(), nullptr).back(), "新组");

    // Types the name the group already has. The wait for MSR_GROUP_RENAMED shows that the request
    // goes out without comparing old and new.
    Answer("Lumora 更改地址薄自定义组名", "客户");
    PickMenu(book->GroupTree(), ItemPoint(book->GroupTree(), Item(book->GroupTree(), "客户")), 1);
    ASSERT_TRUE(Until([&] { return Count(MSR_GROUP_RENAMED) == 1; }));
    EXPECT_EQ(Log(Path("url_update_email_cate")).back().Param("cid"), "700001");
    Settle();
}

// Tab walks the book in reading order: the friends' tree, the contact list beside it, the
// groups' tree under it (the page buttons are off while there is one page).
TEST_F(AddrBookTest, TabWalksTheTreesAndTheList) {
    ::SetActiveWindow(book->m_hWnd);
    platform::ui::PumpPending();
    // Nothing to type into: the window itself has the focus, where Esc and Tab reach it.
    ASSERT_EQ(veneer::testing::FocusName(book->m_hWnd), "window");
    const std::string friends = "#" + std::to_string(IDC_AB_FRIEND_TREE), list = "#" + std::to_string(IDC_AB_LIST),
                      groups = "#" + std::to_string(IDC_AB_GROUP_TREE);
    // Four steps for three controls: the fourth must be the friends' tree again, which shows that
    // the round closes.
    EXPECT_EQ(veneer::testing::TabRound(book->m_hWnd, 4), (std::vector<std::string>{friends, list, groups, friends}));
}

// The picker by keyboard: Tab into the groups' tree, the arrows onto a group, Enter chooses it as a
// double click does and the picker goes; outside the picker Enter chooses nothing.
TEST_F(AddrBookTest, ThePickerChoosesAGroupWithTabArrowsAndEnter) {
    // Picker mode comes first and hides the book; the second round shows it again and checks that
    // the same keys announce nothing. That round ends at the `break`, as there is no record to
    // take over.
    for (const int picker : {1, 0}) {
        SCOPED_TRACE(picker);
        book->SetPicker(picker);
        book->ShowWindow(SW_SHOW);
        ::SetActiveWindow(book->m_hWnd);
        PumpPending();
        observer.notes.clear();
        const std::string groups = "#" + std::to_string(IDC_AB_GROUP_TREE);
        ASSERT_EQ(veneer::testing::TabRound(book->m_hWnd, 3).back(), groups);
        // With no group chosen yet, the first Down lands on the first group, so it takes two to
        // reach 供应商, id 700002.
        veneer::testing::PressKey(VK_DOWN);  // 客户, the first group
        veneer::testing::PressKey(VK_DOWN);  // 供应商
        PumpPending();
        veneer::testing::PressKey(VK_RETURN);
        PumpPending();
        if (!picker) {
            EXPECT_EQ(observer.Count(TMSG_RECIPIENTS_CHOSEN), 0);
            break;
        }
        ASSERT_EQ(observer.Count(TMSG_RECIPIENTS_CHOSEN), 1);
        std::unique_ptr<MAIL_GROUP> group(reinterpret_cast<MAIL_GROUP*>(observer.First(TMSG_RECIPIENTS_CHOSEN)->wParam));
        EXPECT_EQ(group->id, 700002);
        EXPECT_STREQ(group->name, "供应商");
        EXPECT_FALSE(book->IsWindowVisible()) << "the picker stays after the choice";
        Settle();
    }
}

}  // namespace
}  // namespace letterbox
