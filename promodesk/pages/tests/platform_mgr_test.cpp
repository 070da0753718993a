// The platform management window and its platform manager against the real engine on the local
// services: the class tree, paging, the two branches, taking platforms over and dropping them,
// passwords, PR and weight, the posting page, the right-click menus.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/ui/linux_extensions.h"
#include "promodesk/pages/testing/platform_bed.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

using Branch = T2_bsm_DlgSync;

TEST(PlatformSiteTest, SitesLoseTheSchemeAndTrailingSlashesOnly) {
    const struct {
        const char* psite;
        const char* shown;
    } cases[] = {
        {"HTTP://www.a.cn/", "www.a.cn"}, {"http://www.a.cn", "www.a.cn"}, {"www.a.cn//", "www.a.cn"},
        {"Http://www.a.cn/x/", "www.a.cn/x"}, {"https://www.a.cn/", "https://www.a.cn"}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(T2_bsm_DlgSync::ShownSite(c.psite), c.shown) << c.psite;
    // Null gives the same empty text as the "" row above.
    EXPECT_EQ(T2_bsm_DlgSync::ShownSite(nullptr), "");
}

TEST(PlatformOpenerTest, OnlyWebAddressesOpen) {
    const struct {
        const char* text;
        bool web;
    } cases[] = {{"http://a.cn/post", true}, {"HTTPS://a.cn", true}, {"http://", false},
                 {"file:///etc/passwd", false}, {"/usr/bin/xterm", false}, {"\\\\share\\x", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(T2_Mgr_Child::IsWebAddress(c.text), c.web) << c.text;
    EXPECT_FALSE(T2_Mgr_Child::IsWebAddress(nullptr));
}

// Adds nothing to the bed and only names the suite. What the tests use without declaring it, such
// as window, mgr, host, env, boxes and opened, comes through this base.
class PlatformMgrTest : public testing::PlatformBed {};

TEST_F(PlatformMgrTest, ClassesFillBothBranchesWithTheirCountsAndTheFirstClassIsShown) {
    Open();
    const char* names[6] = {"综合平台", "行业平台", "B2B商贸平台", "博客", "论坛平台", "博客平台"};
    // Lines up with names by index. The later tests lean on two of these counts: 25 makes the
    // three pages of the paging test, and 0 makes the empty class that reads "0/0".
    const int offered[6] = {2, 2, 25, 0, 1, 1};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TreeText(Branch::BRANCH_RESOURCES, i), std::string(names[i]) + "(" + std::to_string(offered[i]) + ")");
        EXPECT_EQ(TreeText(Branch::BRANCH_MINE, i), std::string(names[i]) + "(0)");
    }
    // Mode is 1 for the offered branch and 0 for the user's own, as the choices table further down
    // pins.
    EXPECT_EQ(mgr->Mode(), 1);
    ASSERT_NE(mgr->Browser().m_hWnd, nullptr) << "the page's browser control";
    EXPECT_FALSE(mgr->Browser().IsWindowVisible());
    EXPECT_EQ(mgr->ClassId(), ClassId(kGeneral));
    EXPECT_EQ(mgr->List().GetItemCount(), 2);
    EXPECT_EQ(mgr->PageText(), "1/1");
    Settle();
    EXPECT_EQ(window->CaptionText(), "平台资源-综合平台");
    EXPECT_EQ(mgr->Tree().GetSelectedItem(), mgr->ClassItem(Branch::BRANCH_RESOURCES, kGeneral));

    // Closing only hides: the same manager in the same state.
    ASSERT_TRUE(veneer::testing::Press(window->TitleBar().CloseButton()));
    EXPECT_FALSE(window->IsWindowVisible());
    // The second call must bring back the hidden window instead of building another manager: mgr
    // is compared with the window's manager next, and the list has to keep its two rows.
    ASSERT_TRUE(window->CreateManager(host->m_hWnd));
    EXPECT_TRUE(window->IsWindowVisible());
    EXPECT_EQ(window->Manager(), mgr);
    EXPECT_EQ(mgr->List().GetItemCount(), 2);
}

// A new manager window while the service fails: the engine tells the classes it keeps at once,
// so the tree shows them (the failed answer only gives the tree back).
TEST_F(PlatformMgrTest, WithTheServiceFailingANewWindowShowsTheKeptClasses) {
    Open();
    const std::string general = TreeText(Branch::BRANCH_RESOURCES, kGeneral);
    // From here until mgr is read again from the new window it must not be used, since it belonged
    // to the window destroyed here.
    window.reset();
    const std::string path = services::ProductPath("url_request_mkt_bpltcls");
    env.Controls().Script(path, services::ScriptedReply::Of(500, ""), 0);
    // Open() has already asked for the classes, so the count is noted just before the new window
    // is made. Without this baseline the wait below could be met by the old window's request.
    const size_t asked = env.Controls().Requests(path).size();
    window = std::make_unique<T2_Mgr_Child>();
    ASSERT_TRUE(window->CreateManager(host->m_hWnd));
    mgr = window->Manager();
    ASSERT_NE(mgr, nullptr);
    // Both halves are needed: the higher request count shows that the failing service really was
    // asked, and the six classes show that the kept ones arrived all the same.
    ASSERT_TRUE(PumpUntil([&] { return env.Controls().Requests(path).size() > asked && mgr->Classes().size() == 6; }));
    Settle();
    EXPECT_EQ(TreeText(Branch::BRANCH_RESOURCES, kGeneral), general);
    env.Controls().Clear(path);
}

TEST_F(PlatformMgrTest, TwentyFivePlatformsPageInTensAndPagingClearsTheSelection) {
    Open();
    Choose(Branch::BRANCH_RESOURCES, kTrade);
    const struct {
        const char* page;
        int rows;
        bool prev, next;
        const char* first;
    } pages[] = {{"1/3", 10, false, true, "1"}, {"2/3", 10, true, true, "11"}, {"3/3", 5, true, false, "21"}};
    // 25 platforms at ten a page give 10, 10 and 5 rows. The number column runs on across pages,
    // so the first rows read 1, 11 and 21. Previous is off on the first page and next is off on
    // the last.
    for (size_t p = 0; p < std::size(pages); ++p) {
        const auto& want = pages[p];
        EXPECT_EQ(mgr->PageText(), want.page);
        EXPECT_EQ(mgr->List().GetItemCount(), want.rows) << want.page;
        EXPECT_EQ(mgr->PrevButton().IsEnable() != 0, want.prev) << want.page;
        EXPECT_EQ(mgr->NextButton().IsEnable() != 0, want.next) << want.page;
        EXPECT_EQ(Cell(0, Branch::COL_NO), want.first);
        if (p + 1 == std::size(pages)) break;
        // There has to be a selection before the page turns, or finding it empty afterwards would
        // prove nothing.
        Tick(0, true);
        EXPECT_EQ(mgr->Selection().size(), 1u);
        EXPECT_TRUE(mgr->AddButton().IsEnable());
        Press(mgr->NextButton());
        // The next round reads the new page's rows, so the answer must be in before the loop goes
        // on.
        ASSERT_TRUE(PumpUntil([&] { return !mgr->Pending(); }));
        EXPECT_TRUE(mgr->Selection().empty());
        EXPECT_FALSE(mgr->AddButton().IsEnable());
    }
    Press(mgr->NextButton());  // disabled on the last page
    EXPECT_FALSE(mgr->Pending());
    // Start() counts from zero: page three begins at 20, and its first row is numbered 21.
    EXPECT_EQ(mgr->Start(), 20);
}

TEST_F(PlatformMgrTest, ChoicesTakeBranchAndClassFromTheItemWhateverItsPlaceOrName) {
    Open();
    // "博客平台" holds "博客", which comes first; more than four classes are expanded.
    const struct {
        int branch, index;
        int mode;
        const char* caption;
        int rows;
        const char* page;
    } choices[] = {
        {Branch::BRANCH_MINE, kBlogs, 0, "我的平台-博客平台", 0, "0/0"},
        {Branch::BRANCH_RESOURCES, kBlogs, 1, "平台资源-博客平台", 1, "1/1"},
        {Branch::BRANCH_RESOURCES, kBlog, 1, "平台资源-博客", 0, "0/0"},
        {Branch::BRANCH_MINE, kForum, 0, "我的平台-论坛平台", 0, "0/0"},
        {Branch::BRANCH_RESOURCES, kForum, 1, "平台资源-论坛平台", 1, "1/1"},
    };
    for (const auto& c : choices) {
        Choose(c.branch, c.index);
        EXPECT_EQ(mgr->Mode(), c.mode) << c.caption;
        EXPECT_EQ(mgr->ClassId(), ClassId(c.index)) << c.caption;
        EXPECT_EQ(window->CaptionText(), c.caption);
        EXPECT_EQ(mgr->List().GetItemCount(), c.rows) << c.caption;
        EXPECT_EQ(mgr->PageText(), c.page) << c.caption;
        // A class without platforms has no page at all, hence "0/0" and not "1/1", and there is
        // nowhere to go in either direction.
        if (c.rows == 0) {
            EXPECT_FALSE(mgr->PrevButton().IsEnable());
            EXPECT_FALSE(mgr->NextButton().IsEnable());
        }
    }
    // Roots choose nothing; an offered class while an answer is pending neither.
    mgr->ChooseItem(mgr->Tree().GetRootItem());
    EXPECT_FALSE(mgr->Pending());
    // The two choices follow each other with no pumping between them, so the second meets the
    // first one's pending request. It is dropped, not queued: the class stays on trade, and the
    // total of 25 proves whose answer arrived, as the general class would give 2.
    mgr->ChooseItem(mgr->ClassItem(Branch::BRANCH_RESOURCES, kTrade));
    mgr->ChooseItem(mgr->ClassItem(Branch::BRANCH_RESOURCES, kGeneral));
    EXPECT_EQ(mgr->ClassId(), ClassId(kTrade));
    ASSERT_TRUE(PumpUntil([&] { return !mgr->Pending(); }));
    EXPECT_EQ(mgr->Total(), 25);
}

TEST_F(PlatformMgrTest, AddAndRemoveChangeTheServiceAndRefreshTheTree) {
    Open();
    Tick(0, true);
    // Ticked, unticked and ticked again: the untick must take the pid out and the last tick must
    // put it back once. A duplicate or a leftover would break the comparison with the two-element
    // vector below.
    Tick(1, true);
    Tick(1, false);
    Tick(1, true);
    EXPECT_EQ(mgr->Selection(), (std::vector<int>{mgr->Rows()[0].pid, mgr->Rows()[1].pid}));
    // A selection alone does not enable this button. On the offered branch only adding applies; on
    // the user's own branch the two buttons change places, as checked further down.
    EXPECT_FALSE(mgr->RemoveButton().IsEnable());
    Press(mgr->AddButton());
    // The count in the label and the end of the pending request are awaited together, because the
    // checks that follow read both the tree and the rows.
    ASSERT_TRUE(PumpUntil([&] { return TreeText(Branch::BRANCH_MINE, kGeneral) == "综合平台(2)" && !mgr->Pending(); }));
    Settle();
    // Taken over: the service marks them, and they cannot be ticked again.
    ASSERT_EQ(mgr->List().GetItemCount(), 2);
    EXPECT_EQ(mgr->Rows()[0].hid, 3);
    Tick(0, true);
    EXPECT_TRUE(mgr->Selection().empty());
    EXPECT_FALSE(mgr->AddButton().IsEnable());

    Choose(Branch::BRANCH_MINE, kGeneral);
    ASSERT_EQ(mgr->List().GetItemCount(), 2);
    Tick(1, true);
    EXPECT_TRUE(mgr->RemoveButton().IsEnable());
    EXPECT_FALSE(mgr->AddButton().IsEnable());
    Press(mgr->RemoveButton());
    ASSERT_TRUE(PumpUntil([&] { return TreeText(Branch::BRANCH_MINE, kGeneral) == "综合平台(1)" && !mgr->Pending(); }));
    Settle();
    // The refresh after a removal must leave the user on the same branch and class, now with the
    // one remaining row, and success shows no box.
    EXPECT_EQ(mgr->Mode(), 0);
    EXPECT_EQ(mgr->List().GetItemCount(), 1);
    EXPECT_TRUE(boxes.empty());

    // A refusal keeps the selection and says so.
    Tick(0, true);
    // The reply is an HTTP 200 whose body is "0". The refusal lies in the body, so a test of the
    // status alone would take it for a success.
    env.Controls().Script(services::ProductPath("url_remove_mkt_userplatform"), services::ScriptedReply::Of(200, "0"), 1);
    Press(mgr->RemoveButton());
    ASSERT_TRUE(PumpUntil([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes.back(), "从我的平台删除失败，请您稍后再试");
    // The selection survives the refusal and the button stays enabled, so the user can press again
    // without ticking the row once more.
    EXPECT_EQ(mgr->Selection().size(), 1u);
    EXPECT_TRUE(mgr->RemoveButton().IsEnable());
    // Nothing of this class has been taken over yet, so its first row can still be ticked.
    Choose(Branch::BRANCH_RESOURCES, kIndustry);
    Tick(0, true);
    env.Controls().Script(services::ProductPath("url_add_mkt_userplatform"), services::ScriptedReply::Of(200, "0"), 1);
    Press(mgr->AddButton());
    // The boxes pile up over the test: the first is the refused removal, the second must be the
    // refused addition.
    ASSERT_TRUE(PumpUntil([&] { return boxes.size() == 2; }));
    EXPECT_EQ(boxes.back(), "添加到我的平台失败，请您稍后再试");
    EXPECT_EQ(mgr->Selection().size(), 1u);
}

TEST_F(PlatformMgrTest, PasswordsShowOnlyOnRequestAndAccountlessRowsReadNotAdded) {
    // The service never hands a password back; a scripted list carries some to show.
    const std::string list =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><lmr total=\"3\">"
        "<plf pid=\"1\" pname=\"甲\" psite=\"a.cn\" purl=\"http://a.cn/p\" username=\"\" pwd=\"\" aid=\"0\"/>"
        "<plf pid=\"2\" pname=\"乙\" psite=\"b.cn\" purl=\"http://b.cn/p\" username=\"li\" pwd=\"\" aid=\"0\"/>"
        "<plf pid=\"3\" pname=\"丙\" psite=\"c.cn\" purl=\"http://c.cn/p\" username=\"wang\" pwd=\"s3cret\" aid=\"0\"/>"
        "</lmr>";
    // Scripted before Open(), because opening the window is what asks for the list this reply
    // answers.
    env.Controls().Script(services::ProductPath("url_request_mkt_bsnsplatform"), services::ScriptedReply::Of(200, list), 1);
    Open();
    ASSERT_EQ(mgr->List().GetItemCount(), 3);
    // Each entry is account, then password. An empty username reads 未添加 in both columns and both
    // looks. An account without a password in the answer keeps its stars even when passwords are
    // shown. Only the third row, which carries one, changes.
    const struct {
        const char* masked[2];
        const char* shown[2];
    } rows[] = {{{"未添加", "未添加"}, {"未添加", "未添加"}},
                // The services never hand a password back: an account's is stored, not shown.
                {{"li", "******"}, {"li", "******"}},
                {{"wang", "******"}, {"wang", "s3cret"}}};
    // The passes go hidden, shown, hidden, with the press at the end of each pass switching to the
    // next. The third pass proves that the shown password is masked again.
    for (int pass = 0; pass < 3; ++pass) {
        const bool shown = pass == 1;
        EXPECT_EQ(mgr->ShowPasswords(), shown);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(Cell(r, Branch::COL_ACCOUNT), shown ? rows[r].shown[0] : rows[r].masked[0]) << r;
            EXPECT_EQ(Cell(r, Branch::COL_PASSWORD), shown ? rows[r].shown[1] : rows[r].masked[1]) << r;
        }
        CString caption;
        mgr->PasswordButton().GetText(caption);
        // The caption names what a press will do, not the present state: while passwords are
        // visible it offers to hide them.
        EXPECT_STREQ(static_cast<const char*>(caption), shown ? "隐藏密码" : "显示密码");
        Press(mgr->PasswordButton());
    }
}

TEST_F(PlatformMgrTest, PrAndWeightComeFromTheOneKeyStandInsForEachShownSite) {
    Open();
    Choose(Branch::BRANCH_RESOURCES, kTrade);
    ASSERT_EQ(mgr->List().GetItemCount(), 10);
    // Demo platform n: site www.trade<n>.cn written as "HTTP://…/", "http://…" or "…//".
    ASSERT_TRUE(PumpUntil([&] {
        // "-" stands in a cell until its figure arrives. A row is done only when both of its cells
        // have changed, and all ten rows must be done.
        for (int r = 0; r < 10; ++r)
            if (Cell(r, Branch::COL_PR) == "-" || Cell(r, Branch::COL_WEIGHT) == "-") return false;
        return true;
    }, 20000));
    for (int r = 0; r < 10; ++r) {
        // Rows count from zero and the demo sites from one. Row 7 is site 8, with PR 8 % 8 = 0 and
        // weight 8 % 5 = 3; row 9 is site 10, with PR 2 and weight 0. A zero is thus a real
        // figure, distinct from "-".
        const int n = r + 1;
        EXPECT_EQ(Cell(r, Branch::COL_SITE), "www.trade" + std::to_string(n) + ".cn");
        EXPECT_EQ(Cell(r, Branch::COL_PR), std::to_string(n % 8)) << n;
        EXPECT_EQ(Cell(r, Branch::COL_WEIGHT), std::to_string(n % 5)) << n;
    }
}

TEST_F(PlatformMgrTest, PostNowOpensTheRowsPostingPageOnlyWhenItIsAWebAddress) {
    const std::string list =
        "<?xml version=\"1.0\" encoding=\"GBK\"?><lmr total=\"2\">"
        "<plf pid=\"1\" pname=\"甲\" psite=\"a.cn\" purl=\"http://a.cn/post?x=1\" username=\"\" pwd=\"\" aid=\"0\"/>"
        "<plf pid=\"2\" pname=\"乙\" psite=\"b.cn\" purl=\"/usr/bin/xterm\" username=\"\" pwd=\"\" aid=\"0\"/>"
        "</lmr>";
    env.Controls().Script(services::ProductPath("url_request_mkt_bsnsplatform"), services::ScriptedReply::Of(200, list), 1);
    Open();
    ASSERT_EQ(mgr->List().GetItemCount(), 2);
    // Both clicks before the window reads either.
    RowButton(0, Branch::COL_POST);
    RowButton(1, Branch::COL_POST);
    // The repeated click must open the page a second time, and the refused click between the two
    // must not stop what is queued behind it. That is why the expected list holds the same address
    // twice and nothing of row 1.
    RowButton(0, Branch::COL_POST);
    Settle();
    EXPECT_EQ(opened, (std::vector<std::string>{"http://a.cn/post?x=1", "http://a.cn/post?x=1"}));
}

TEST_F(PlatformMgrTest, RightClickMenusFollowTheItemsBranchAndPreselectTheClass) {
    Open();
    std::vector<std::pair<UINT, UINT>> tracked;
    // The hook only records the menu and command ids. Nothing picks an entry, so the test passes
    // the command to OnCommand itself.
    T2_bsm_DlgSync::SetMenuHook([&](UINT menu, UINT command) { tracked.emplace_back(menu, command); });
    // Menu 0 means that no menu is tracked, which holds for the offered branch. Under the user's
    // own platforms 博客 and 博客平台 share menu 4074 and command 32796.
    const struct {
        int branch, index;
        UINT menu, command;
    } clicks[] = {
        {Branch::BRANCH_RESOURCES, kTrade, 0, 0}, {Branch::BRANCH_RESOURCES, kBlogs, 0, 0},
        {Branch::BRANCH_MINE, kGeneral, 4071, 32790}, {Branch::BRANCH_MINE, kIndustry, 4072, 32792},
        {Branch::BRANCH_MINE, kBlog, 4074, 32796}, {Branch::BRANCH_MINE, kBlogs, 4074, 32796},
    };
    for (const auto& c : clicks) {
        tracked.clear();
        EXPECT_EQ(mgr->RightClick(mgr->ClassItem(c.branch, c.index), CPoint(10, 10)), c.menu) << c.index;
        if (c.menu == 0) {
            EXPECT_TRUE(tracked.empty());
            continue;
        }
        ASSERT_EQ(tracked.size(), 1u);
        EXPECT_EQ(tracked[0].second, c.command);
        // Whichever menu carried it, the dialog preselects the class clicked.
        mgr->OnCommand(c.command, 0);
        ASSERT_NE(mgr->AddDialog(), nullptr);
        // Two of the classes arrive with the same command, 32796, so the type cannot be told from
        // the command id. It has to come from the item right-clicked before, which makes the order
        // RightClick, then OnCommand, part of the contract.
        EXPECT_EQ(mgr->AddDialog()->SelectedType(), c.index) << c.index;
        EXPECT_TRUE(mgr->AddDialog()->IsWindowVisible());
    }
    EXPECT_EQ(mgr->RightClick(mgr->Tree().GetRootItem(), CPoint(0, 0)), 0u);
    // Other commands are consumed.
    EXPECT_TRUE(mgr->OnCommand(32781, 0));
}

TEST_F(PlatformMgrTest, AnAddedPlatformRefreshesTheTree) {
    Open();
    T2_bsm_DlgSync::SetMenuHook([](UINT, UINT) {});
    // The click comes first because the command that follows is shared by several classes; it is
    // the click that settles on the forum class.
    mgr->RightClick(mgr->ClassItem(Branch::BRANCH_MINE, kForum), CPoint(0, 0));
    mgr->OnCommand(32796, 0);
    T2_Mgr_Add* add = mgr->AddDialog();
    ASSERT_NE(add, nullptr);
    add->GetDlgItem(IDC_ADD_NAME)->SetWindowText("我的论坛");
    add->GetDlgItem(IDC_ADD_SITE)->SetWindowText("HTTP://bbs.mine.cn/");
    add->Submit();
    ASSERT_TRUE(PumpUntil([&] { return TreeText(Branch::BRANCH_MINE, kForum) == "论坛平台(1)"; }));
    // A platform the user adds counts in both branches: the user's own goes from 0 to 1 and the
    // offered one from 1 to 2.
    EXPECT_EQ(TreeText(Branch::BRANCH_RESOURCES, kForum), "论坛平台(2)");
    EXPECT_FALSE(add->IsWindowVisible());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlatformMgrTest, EditAccountStoresThroughTheDialogAndTheRowFollowsTheService) {
    Open();
    Tick(0, true);
    // The platform is taken over first, so that it has a row under the user's own branch while it
    // still has no account.
    Press(mgr->AddButton());
    ASSERT_TRUE(PumpUntil([&] { return TreeText(Branch::BRANCH_MINE, kGeneral) == "综合平台(1)" && !mgr->Pending(); }));
    Choose(Branch::BRANCH_MINE, kGeneral);
    ASSERT_EQ(mgr->List().GetItemCount(), 1);
    EXPECT_EQ(Cell(0, Branch::COL_ACCOUNT), "未添加");
    int runs = 0;
    // The hook runs when the edit button opens the dialog and plays the user: it fills in the
    // account and the same password twice, then submits.
    TDlgPlaformAccount::SetOpenHook([&](TDlgPlaformAccount& dlg) {
        ++runs;
        EXPECT_EQ(dlg.pid, mgr->Rows()[0].pid);
        dlg.AccountEdit().SetWindowText("zhang");
        dlg.PasswordEdit().SetWindowText("pw1");
        dlg.RepeatEdit().SetWindowText("pw1");
        dlg.Submit();
        // Submit() only sends the request, so the dialog must still be waiting when it returns;
        // the result comes with the pumping below.
        EXPECT_TRUE(dlg.Waiting());
    });
    RowButton(0, Branch::COL_EDIT);
    // The account appearing in the cell is the real proof: the row has to be filled from the
    // service's list after the save, with no request still open.
    ASSERT_TRUE(PumpUntil([&] { return runs == 1 && !mgr->Pending() && Cell(0, Branch::COL_ACCOUNT) == "zhang"; }));
    EXPECT_TRUE(boxes.empty());
}

// 修改账号 on 万商汇 (the demo's first offered platform; its site, the services' own /plt/1,
// gives no answer): the list is asked once more, PR and weight stay what the services and the
// site checks gave before, and the stored password shows as stored though the services never
// hand it back. The same after the window is made again, as after a restart. The engine tells
// the classes it keeps at once and again with the services' answer; that answer is held here
// until the list asked by the first tree has come, the order that now and then came by itself.
TEST_F(PlatformMgrTest, AfterAnAccountIsSavedTheListShowsTheSameFiguresAndTheStoredPassword) {
    const std::string listPath = services::ProductPath("url_request_mkt_bsnsplatform");
    const std::string classesPath = services::ProductPath("url_request_mkt_bpltcls");
    // The log holds every request since the server started, so callers compare two readings and
    // never use the number by itself.
    const auto listRequests = [&] {
        int n = 0;
        for (const auto& entry : services::ProductRequestLog(env.Server())) n += entry.path == listPath;
        return n;
    };
    // One text per row, name and then PR/weight, so that a single comparison covers the rows,
    // their order and both figures.
    const auto figures = [&] {
        std::vector<std::string> shown;
        for (int r = 0; r < mgr->List().GetItemCount(); ++r)
            shown.push_back(Cell(r, Branch::COL_NAME) + " " + Cell(r, Branch::COL_PR) + "/" + Cell(r, Branch::COL_WEIGHT));
        return shown;
    };
    // An empty list counts as not settled. The loop would otherwise find no "-" in it and pass
    // before any row had arrived.
    const auto settled = [&] {
        if (mgr->Pending() || mgr->List().GetItemCount() == 0) return false;
        for (int r = 0; r < mgr->List().GetItemCount(); ++r)
            if (Cell(r, Branch::COL_PR) == "-" || Cell(r, Branch::COL_WEIGHT) == "-") return false;
        return true;
    };
    Open();
    ASSERT_EQ(Cell(0, Branch::COL_NAME), "万商汇");
    ASSERT_TRUE(PumpUntil(settled, 20000));
    const std::vector<std::string> before = figures();
    ASSERT_EQ(before.size(), 2u);

    int runs = 0;
    TDlgPlaformAccount::SetOpenHook([&](TDlgPlaformAccount& dlg) {
        ++runs;
        dlg.AccountEdit().SetWindowText("zhang");
        dlg.PasswordEdit().SetWindowText("pw1");
        dlg.RepeatEdit().SetWindowText("pw1");
        dlg.Submit();
    });
    const int asked = listRequests();
    // The hold must be in place before the click, or the class answer set off by the save could
    // slip through ahead of the list.
    env.Controls().HoldPath(classesPath, true);
    RowButton(0, Branch::COL_EDIT);
    // Waits for the exact order under test: the dialog has run once, the class answer is held
    // back, and the list has been asked again and has answered. Only then is the held answer let
    // in.
    ASSERT_TRUE(PumpUntil([&] {
        return runs == 1 && env.Controls().WaitingAt(classesPath) == 1 && listRequests() > asked && !mgr->Pending();
    }));
    env.Controls().HoldPath(classesPath, false);
    ASSERT_TRUE(PumpUntil([&] { return TreeText(Branch::BRANCH_MINE, kGeneral) == "综合平台(1)"; }));
    ASSERT_TRUE(PumpUntil(settled, 20000));
    // Gives a surplus list request the chance to go out before the count is taken; the late class
    // answer must not cause a second one.
    Settle();
    EXPECT_EQ(listRequests() - asked, 1) << "the list is asked once again";
    EXPECT_EQ(figures(), before);
    const struct {
        bool shown;
        const char* password;
    } looks[] = {{false, "******"}, {true, "******"}, {false, "******"}};
    for (const auto& look : looks) {
        EXPECT_EQ(mgr->ShowPasswords(), look.shown);
        EXPECT_EQ(Cell(0, Branch::COL_ACCOUNT), "zhang");
        EXPECT_EQ(Cell(0, Branch::COL_PASSWORD), look.password) << look.shown;
        EXPECT_EQ(Cell(1, Branch::COL_PASSWORD), "未添加");
        // The press at the end of each round switches the look for the next. Unlike the scripted
        // row with "s3cret", this one shows stars in both looks.
        veneer::testing::Press(mgr->PasswordButton());
    }
    // The hook is set on the class, not on one dialog, and it captures this test's local counter
    // by reference, so it is taken off as soon as it is no longer needed.
    TDlgPlaformAccount::SetOpenHook(nullptr);

    // Made again, as after a restart: the same figures, the password still shown as stored.
    window.reset();
    Open();
    ASSERT_TRUE(PumpUntil(settled, 20000));
    EXPECT_EQ(figures(), before);
    EXPECT_EQ(Cell(0, Branch::COL_PASSWORD), "******");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PlatformMgrTest, AnAccountStoredOnAnOfferedPlatformCountsUnderMyPlatformsAtOnce) {
    Open();
    ASSERT_EQ(TreeText(Branch::BRANCH_MINE, kGeneral), "综合平台(0)");
    TDlgPlaformAccount::SetOpenHook([&](TDlgPlaformAccount& dlg) {
        dlg.AccountEdit().SetWindowText("zhang");
        dlg.PasswordEdit().SetWindowText("pw1");
        dlg.RepeatEdit().SetWindowText("pw1");
        dlg.Submit();
    });
    // The platform is neither ticked nor added here: storing an account on an offered row is by
    // itself enough to count it among the user's own.
    RowButton(0, Branch::COL_EDIT);
    ASSERT_TRUE(PumpUntil([&] { return TreeText(Branch::BRANCH_MINE, kGeneral) == "综合平台(1)" && !mgr->Pending(); }));
    TDlgPlaformAccount::SetOpenHook(nullptr);
    // The offered class stays the chosen one.
    EXPECT_EQ(mgr->Tree().GetSelectedItem(), mgr->ClassItem(Branch::BRANCH_RESOURCES, kGeneral));
    EXPECT_EQ(mgr->Mode(), 1);
    EXPECT_TRUE(boxes.empty());
}

// The rows of `rect` (client coordinates of `owner`) in the captured top-level window that show
// text: a pixel far from the button's own colour at the start of its row.
struct TextRows {
    // Rows are counted from the button's top, and -1 means that no text was found. Both left at -1
    // give a span of 0, which the caller's check for a drawn caption turns down.
    int first = -1, last = -1;
};
TextRows CaptionRows(const std::vector<uint32_t>& argb, SIZE size, HWND root, CWnd& owner, CRect rect) {
    CRect placed;
    ::GetWindowRect(root, &placed);
    owner.ClientToScreen(&rect);
    // The captured picture starts at the top-level window's outer corner, not at its client area.
    // The rectangle therefore goes from the owner's client coordinates to the screen and then back
    // by the window's position.
    rect.OffsetRect(-placed.left, -placed.top);
    auto at = [&](int x, int y) { return argb[static_cast<size_t>(y * size.cx + x)]; };
    // Adds up the differences of the three low bytes and ignores the top one. Three differences of
    // 40 make 120 and still count as the ground; three of 41 make 123 and count as text.
    auto far = [](uint32_t a, uint32_t b) {
        int d = 0;
        for (int shift : {0, 8, 16}) d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
        return d > 120;
    };
    TextRows rows;
    // The frame's rows and columns (and rounded corners) left out.
    for (int y = rect.top + 2; y < rect.bottom - 1 && y < size.cy; ++y) {
        // The ground is sampled anew in every row, so a button shaded from top to bottom is not
        // mistaken for text.
        const uint32_t fill = at(rect.left + 3, y);
        for (int x = rect.left + 4; x < rect.right - 4 && x < size.cx; ++x)
            if (far(at(x, y), fill)) {
                // The first hit fixes the top row once, while the bottom row moves along with
                // every later hit. One differing pixel is enough, so the rest of the row is
                // skipped.
                if (rows.first < 0) rows.first = y - rect.top;
                rows.last = y - rect.top;
                break;
            }
    }
    return rows;
}

TEST_F(PlatformMgrTest, ButtonCaptionsSitInTheMiddleOfTheirButtons) {
    Open();
    ASSERT_GT(mgr->List().GetItemCount(), 0);
    // Paints the window and its children at once, so the capture does not read stale or unpainted
    // buttons.
    mgr->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Settle();
    const HWND root = ::GetAncestor(mgr->GetSafeHwnd(), GA_ROOT);
    std::vector<uint32_t> argb;
    SIZE size{};
    ASSERT_TRUE(platform::ui::CaptureWindow(root, argb, &size));
    // The buttons in the rows give their rectangles relative to this items window and the others
    // relative to the manager. Hence the owner beside each rectangle in the table; a wrong one
    // would shift the area searched.
    TDlgListItem& items = mgr->List().Viewport()->Items();
    TListRow* row = mgr->List().GetItem(0);
    const struct {
        const char* name;
        CWnd* owner;
        CRect rect;
    } buttons[] = {
        {"修改账号", &items, row->Cell(Branch::COL_EDIT)->Button(0)->GetRect()},
        {"立即发布", &items, row->Cell(Branch::COL_POST)->Button(0)->GetRect()},
        {"添加到我的平台", mgr, mgr->AddButton().GetRect()},
        {"从我的平台删除", mgr, mgr->RemoveButton().GetRect()},
        {"显示密码", mgr, mgr->PasswordButton().GetRect()},
        {"上一页", mgr, mgr->PrevButton().GetRect()},
        {"下一页", mgr, mgr->NextButton().GetRect()},
    };
    for (const auto& b : buttons) {
        const TextRows rows = CaptionRows(argb, size, root, *b.owner, b.rect);
        ASSERT_GE(rows.last - rows.first, 6) << b.name << ": no caption drawn";
        // Twice the caption's middle against twice the button's.
        EXPECT_LE(std::abs(rows.first + rows.last - (b.rect.Height() - 1)), 4)
            << b.name << ": text rows " << rows.first << ".." << rows.last << " in a button " << b.rect.Height() << " high";
    }
}

}  // namespace
}  // namespace promodesk
