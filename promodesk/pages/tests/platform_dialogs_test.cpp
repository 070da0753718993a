// The add-platform and platform account dialogs against the real engine on the local services:
// validation, the service's answers, the account stored only when the service says so.
#include <gtest/gtest.h>

#include "outside/services/product_service.h"
#include "platform/ui/headless.h"
#include "promodesk/pages/product_rules.h"
#include "promodesk/pages/testing/platform_bed.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"

namespace promodesk {
namespace {

namespace hl = platform::ui::headless;
using veneer::testing::PressInNextMessageBox;

// A click at the centre of a windowless control, queued as a hand makes it and delivered by the
// loop that runs next (a modal dialog's or a message box's own): nothing is pumped here.
void QueueClickOn(const veneer::TCtrl& ctrl) {
    const CPoint at = ctrl.GetRect().CenterPoint();
    hl::Click(ctrl.GetParent()->GetSafeHwnd(), at.x, at.y);
}
// Text typed into the edit, queued the same way: typed keys go to the window that has the focus
// when they are queued, so the edit takes it first (a click would have it only once delivered).
void QueueTyping(CWnd& edit, const char* text) {
    edit.SetFocus();
    hl::Type(text);
}
// A click into the edit, then the text typed, each delivered before the next.
void ClickAndType(CWnd& edit, const char* text) {
    hl::Click(edit.GetSafeHwnd(), 4, 4);
    platform::ui::PumpPending();
    hl::Type(text);
    platform::ui::PumpPending();
}

class PlatformDialogsTest : public testing::PlatformBed {
protected:
    // The demo classes as the engine holds them.
    std::vector<tagBSM_CLASS> Classes() {
        BSM_RequestPlatformClasses();
        std::list<tagBSM_CLASS> out;
        EXPECT_TRUE(PumpUntil([&] { return BSM_GetPlatformClasses(&out) == 6; }));
        return {out.begin(), out.end()};
    }
    // Platform `pid` taken over, so that an account may be stored on it.
    void TakeOver(int pid) {
        const std::list<int> ids{pid};
        BSM_AddUserPlatforms(&ids);
        ASSERT_TRUE(PumpUntil([&] {
            return !env.Controls().Requests(services::ProductPath("url_add_mkt_userplatform")).empty();
        }));
        Settle();
    }
    // One modal run of the account dialog for pid 1, scripted by `script`.
    int RunAccount(const std::function<void(TDlgPlaformAccount&)>& script, TDlgPlaformAccount* keep = nullptr) {
        TDlgPlaformAccount::SetOpenHook(script);
        TDlgPlaformAccount local;
        TDlgPlaformAccount& dlg = keep ? *keep : local;
        dlg.pid = 1;
        dlg.platformName = "万商汇";
        const int result = static_cast<int>(dlg.DoModal());
        TDlgPlaformAccount::SetOpenHook(nullptr);
        return result;
    }
    static void Type(CEdit& edit, const char* text) { edit.SetWindowText(text); }
    static std::string Text(CEdit& edit) {
        CString text;
        edit.GetWindowText(text);
        return static_cast<const char*>(text);
    }
};

TEST_F(PlatformDialogsTest, AddDialogValidatesAndReadsTheServicesAnswers) {
    T2_Mgr_Add add;
    add.SetClasses(Classes());
    add.SetOwnerWnd(host->m_hWnd);
    ASSERT_TRUE(add.Create(IDD_T2_MGR_ADD, nullptr));
    add.ShowWindow(SW_SHOW);
    CWnd* name = add.GetDlgItem(IDC_ADD_NAME);
    CWnd* site = add.GetDlgItem(IDC_ADD_SITE);
    CWnd* types = add.GetDlgItem(IDC_ADD_TYPE);
    ASSERT_TRUE(name && site && types);

    // Entry k is class k, in the service's order.
    const struct {
        int type;
        int selected;
    } presets[] = {{0, 0}, {2, 2}, {5, 5}, {6, -1}, {-1, -1}};
    for (const auto& p : presets) {
        add.SetPlatformType(p.type);
        EXPECT_EQ(add.SelectedType(), p.selected) << p.type;
    }

    const struct {
        const char* name;
        const char* site;
        int type;
        const char* freeText;  // typed over the type list
        const char* box;
    } refused[] = {
        {"", "www.x.cn", 1, nullptr, "平台名称不能为空"},
        {"平台", "", 1, nullptr, "平台网址不能为空"},
        {"平台", "www.x.cn", 1, "随便写的", "请选择正确的平台类型"},
        {"平台", "www.x.cn", 9, nullptr, "请选择正确的平台类型"},
    };
    for (const auto& r : refused) {
        boxes.clear();
        name->SetWindowText(r.name);
        site->SetWindowText(r.site);
        add.SetPlatformType(r.type);
        if (r.freeText) types->SetWindowText(r.freeText);
        add.Submit();
        EXPECT_EQ(boxes, (std::vector<std::string>{r.box})) << r.box;
        EXPECT_FALSE(add.Waiting());
    }
    EXPECT_TRUE(env.Controls().Requests(services::ProductPath("url_update_mkt_userplatform")).empty());

    // The service's answers: above 1 and 0 keep the dialog and the texts, 1 closes it.
    const struct {
        const char* site;
        const char* script;  // null: the service answers
        const char* box;
    } answers[] = {
        {"http://a.cn/", "2", "平台网址已经存在"},
        {"http://a.cn/", "0", "网络繁忙，请稍后再试"},
        {"http://bbs.webmaster.cn/", nullptr, "平台网址已经存在"},
        {"http://mine.co.cn/?a=1&b=2#c", nullptr, nullptr},
    };
    for (const auto& a : answers) {
        boxes.clear();
        name->SetWindowText("自建平台");
        site->SetWindowText(a.site);
        add.SetPlatformType(4);
        if (a.script)
            env.Controls().Script(services::ProductPath("url_update_mkt_userplatform"), services::ScriptedReply::Of(200, a.script), 1);
        add.Submit();
        EXPECT_TRUE(add.Waiting());
        EXPECT_FALSE(name->IsWindowEnabled());
        ASSERT_TRUE(PumpUntil([&] { return !add.Waiting(); }));
        Settle();
        EXPECT_TRUE(name->IsWindowEnabled());
        if (a.box) {
            EXPECT_EQ(boxes, (std::vector<std::string>{a.box})) << a.site;
            EXPECT_TRUE(add.IsWindowVisible());
            CString kept;
            site->GetWindowText(kept);
            EXPECT_STREQ(static_cast<const char*>(kept), a.site);
        }
    }
    // Added: the texts go, the owner hears of the class, the dialog hides; the address went whole.
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(add.IsWindowVisible());
    CString left;
    name->GetWindowText(left);
    EXPECT_TRUE(left.IsEmpty());
    ASSERT_TRUE(PumpUntil([&] { return !host->Of(WM_BSM_PLATFORMADDED).empty(); }));
    EXPECT_EQ(static_cast<int>(host->Of(WM_BSM_PLATFORMADDED).back().wParam), add.Classes()[4].cid);
    const auto sent = env.Controls().Requests(services::ProductPath("url_update_mkt_userplatform"));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().Param("psite"), "http://mine.co.cn/?a=1&b=2#c");
}

TEST(PlatformAddressTest, OnlyAHostWithADottedNameOrAddressIsAPlatformsAddress) {
    const struct {
        const char* text;
        bool address;
    } cases[] = {
        {"www.x.cn", true},         {"HTTP://bbs.mine.cn/", true},     {"https://b2b.x-y.com.cn/post?a=1&b#c", true},
        {"127.0.0.1:8080/p", true}, {"http://a.cn:80", true},          {"http://中文.cn/", false},
        {"not a site", false},      {"随便写的", false},               {"http://", false},
        {"www", false},             {"http://a", false},               {"ftp://a.cn", false},
        {"http://a..cn", false},    {"http://-a.cn", false},           {"http://a.c1", false},
        {"a.cn/x y", false},        {"http://a.cn:port/", false},      {"http://a.cn:99999", false},
        {"1.2.3", false},           {"256.1.1.1", false},              {"http://mine&co.cn/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPlatformAddress(c.text), c.address) << c.text;
}

// Typed and pressed as the user does: what is no web address is refused in a box that says so,
// and nothing reaches the service.
TEST_F(PlatformDialogsTest, AddDialogRefusesTypedTextThatIsNoAddress) {
    veneer::testing::ScriptVnrMessageBox(nullptr);
    T2_Mgr_Add add;
    add.SetClasses(Classes());
    add.SetOwnerWnd(host->m_hWnd);
    ASSERT_TRUE(add.Create(IDD_T2_MGR_ADD, nullptr));
    add.ShowWindow(SW_SHOW);
    add.SetPlatformType(1);
    ClickAndType(*add.GetDlgItem(IDC_ADD_NAME), "自建平台");
    display.clock.Advance(1000);
    ClickAndType(*add.GetDlgItem(IDC_ADD_SITE), "my shop");
    PressInNextMessageBox box(PressInNextMessageBox::kOk);
    ASSERT_TRUE(veneer::testing::Press(add.SubmitButton()));
    ASSERT_TRUE(PumpUntil([&] { return box.Pressed() || add.Waiting(); }));
    EXPECT_TRUE(box.Pressed()) << "sent to the service";
    EXPECT_EQ(box.Text(), "请输入正确的平台网址");
    Settle();
    EXPECT_FALSE(add.Waiting());
    EXPECT_TRUE(add.IsWindowVisible());
    CString kept;
    add.GetDlgItem(IDC_ADD_SITE)->GetWindowText(kept);
    EXPECT_STREQ(static_cast<const char*>(kept), "my shop");
    EXPECT_TRUE(env.Controls().Requests(services::ProductPath("url_update_mkt_userplatform")).empty());
}

// An account with no password is refused in the dialog, which stays open, and nothing is sent.
TEST_F(PlatformDialogsTest, AccountDialogRefusesATypedAccountWithoutPassword) {
    veneer::testing::ScriptVnrMessageBox(nullptr);
    TDlgPlaformAccount* open = nullptr;
    bool stillOpen = false;
    PressInNextMessageBox box(PressInNextMessageBox::kOk, [&] {
        stillOpen = open && open->IsWindowVisible();
        if (open) open->EndDialog(IDCANCEL);  // the test is done with it
    });
    const int result = RunAccount([&](TDlgPlaformAccount& dlg) {
        open = &dlg;
        QueueTyping(dlg.AccountEdit(), "zhang");
        QueueClickOn(dlg.SubmitButton());
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(box.Pressed());
    EXPECT_EQ(box.Text(), "密码不能为空");
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(env.Controls().Requests(services::ProductPath("url_mod_bplt_account")).empty());
}

// 修改账号 on a row of the offered platforms, pressed, filled in and sent as the user does: the
// service stores the account, and the row shows it.
TEST_F(PlatformDialogsTest, AnAccountStoredOnAnOfferedPlatformShowsInItsRow) {
    veneer::testing::ScriptVnrMessageBox(nullptr);
    Open();
    ASSERT_EQ(mgr->Mode(), 1);
    ASSERT_GT(mgr->List().GetItemCount(), 1);
    ASSERT_EQ(Cell(1, T2_bsm_DlgSync::COL_ACCOUNT), "未添加");
    TDlgPlaformAccount* open = nullptr;
    TDlgPlaformAccount::SetOpenHook([&](TDlgPlaformAccount& dlg) {
        open = &dlg;
        QueueTyping(dlg.AccountEdit(), "zhang");
        QueueTyping(dlg.PasswordEdit(), "pw1");
        QueueTyping(dlg.RepeatEdit(), "pw1");
        QueueClickOn(dlg.SubmitButton());
    });
    // A refusal shows a box: its text is kept and the dialog ended after it.
    PressInNextMessageBox box(PressInNextMessageBox::kOk, [&] {
        if (open) open->EndDialog(IDCANCEL);
    });
    TListButton* edit = mgr->List().GetItem(1)->Cell(T2_bsm_DlgSync::COL_EDIT)->Button(0);
    ASSERT_NE(edit, nullptr);
    const CPoint at = edit->GetRect().CenterPoint();
    display.clock.Advance(1000);
    hl::Click(mgr->List().Viewport()->Items().m_hWnd, at.x, at.y);
    ASSERT_TRUE(PumpUntil([&] { return open != nullptr; })) << "the dialog did not open";
    ASSERT_TRUE(PumpUntil([&] { return box.Pressed() || (!mgr->Pending() && Cell(1, T2_bsm_DlgSync::COL_ACCOUNT) == "zhang"); }));
    EXPECT_FALSE(box.Pressed()) << box.Text();
    Settle();
    EXPECT_EQ(Cell(1, T2_bsm_DlgSync::COL_ACCOUNT), "zhang");
    const auto sent = env.Controls().Requests(services::ProductPath("url_mod_bplt_account"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.back().Param("pid"), std::to_string(mgr->Rows()[1].pid));
}

TEST_F(PlatformDialogsTest, AddDialogFieldsHoldWholeCharactersWithinTheRecord) {
    T2_Mgr_Add add;
    add.SetClasses(Classes());
    ASSERT_TRUE(add.Create(IDD_T2_MGR_ADD, nullptr));
    CEdit* name = static_cast<CEdit*>(add.GetDlgItem(IDC_ADD_NAME));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(static_cast<size_t>(name->SendMessage(EM_GETLIMITTEXT)), kPlatformNameBytes);
    EXPECT_EQ(static_cast<size_t>(add.GetDlgItem(IDC_ADD_SITE)->SendMessage(EM_GETLIMITTEXT)), kPlatformSiteBytes);
    // Typed past the limit: whole characters only (two bytes each).
    name->SetSel(0, -1);
    name->ReplaceSel(std::string(40, 'a').c_str());
    std::string wide;
    for (int i = 0; i < 20; ++i) wide += "汉";
    name->ReplaceSel(wide.c_str());
    CString typed;
    name->GetWindowText(typed);
    EXPECT_EQ(typed.GetLength(), 62);
}

TEST_F(PlatformDialogsTest, AccountDialogValidatesMasksAndEndsOnlyOnTheServicesAnswer) {
    TakeOver(1);
    // Refused inputs keep the dialog open with the texts; nothing is sent.
    const struct {
        const char* account;
        const char* pwd;
        const char* repeat;
        const char* box;
    } refused[] = {{"", "a", "a", "帐号名不能为空"},
                   {"li", "", "", "密码不能为空"},
                   {"li", "", "abc", "密码不能为空"},
                   {"li", "abc", "abd", "两次输入的密码不相同"},
                   {"li", "abc", "ABC", "两次输入的密码不相同"}};
    for (const auto& r : refused) {
        boxes.clear();
        const int result = RunAccount([&](TDlgPlaformAccount& dlg) {
            Type(dlg.AccountEdit(), r.account);
            Type(dlg.PasswordEdit(), r.pwd);
            Type(dlg.RepeatEdit(), r.repeat);
            dlg.Submit();
            EXPECT_FALSE(dlg.Waiting());
            EXPECT_EQ(Text(dlg.RepeatEdit()), r.repeat);
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(boxes, (std::vector<std::string>{r.box}));
    }
    EXPECT_TRUE(env.Controls().Requests(services::ProductPath("url_mod_bplt_account")).empty());

    // Masked at first; the switch keeps what was typed in each field.
    RunAccount([&](TDlgPlaformAccount& dlg) {
        EXPECT_EQ(dlg.PasswordEdit().SendMessage(EM_GETPASSWORDCHAR), '*');
        EXPECT_EQ(dlg.WindowTitle(), "修改平台帐号信息-万商汇");
        Type(dlg.PasswordEdit(), "one");
        Type(dlg.RepeatEdit(), "two");
        const struct {
            int flag;
            char mask;
            const char* caption;
        } steps[] = {{1, 0, "隐藏密码"}, {0, '*', "显示密码"}};
        for (const auto& s : steps) {
            dlg.ToggleShow();
            EXPECT_EQ(dlg.showPassword, s.flag);
            EXPECT_EQ(dlg.PasswordEdit().SendMessage(EM_GETPASSWORDCHAR), s.mask);
            EXPECT_EQ(dlg.RepeatEdit().SendMessage(EM_GETPASSWORDCHAR), s.mask);
            EXPECT_EQ(Text(dlg.PasswordEdit()), "one");
            EXPECT_EQ(Text(dlg.RepeatEdit()), "two");
            CString caption;
            dlg.ShowButton().GetText(caption);
            EXPECT_STREQ(static_cast<const char*>(caption), s.caption);
        }
        dlg.EndDialog(IDCANCEL);
    });

    // A failure is shown and keeps the dialog open, its input enabled again; then the close
    // control ends it with Cancel and the typed account is not taken.
    boxes.clear();
    env.Controls().Script(services::ProductPath("url_mod_bplt_account"), services::ScriptedReply::Of(200, "0"), 1);
    TDlgPlaformAccount failed;
    failed.account = "old";
    onBox = [&] {
        EXPECT_TRUE(failed.IsWindowVisible());
        EXPECT_FALSE(failed.Waiting());
        ASSERT_TRUE(veneer::testing::Press(failed.CloseButton()));
    };
    EXPECT_EQ(RunAccount([&](TDlgPlaformAccount& dlg) {
                  Type(dlg.AccountEdit(), "new");
                  Type(dlg.PasswordEdit(), "pw");
                  Type(dlg.RepeatEdit(), "pw");
                  dlg.Submit();
                  EXPECT_TRUE(dlg.Waiting());
                  EXPECT_FALSE(dlg.AccountEdit().IsWindowEnabled());
              }, &failed),
              IDCANCEL);
    onBox = nullptr;
    EXPECT_EQ(boxes, (std::vector<std::string>{"修改帐号失败，请您稍后再试"}));
    EXPECT_EQ(failed.account, "old");

    // OK comes with the service's answer.
    boxes.clear();
    TDlgPlaformAccount stored;
    EXPECT_EQ(RunAccount([&](TDlgPlaformAccount& dlg) {
                  Type(dlg.AccountEdit(), "zhang");
                  Type(dlg.PasswordEdit(), "pw");
                  Type(dlg.RepeatEdit(), "pw");
                  dlg.Submit();
                  EXPECT_TRUE(dlg.Waiting());
              }, &stored),
              IDOK);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(stored.account, "zhang");
    EXPECT_EQ(stored.password, "pw");
    const auto sent = env.Controls().Requests(services::ProductPath("url_mod_bplt_account"));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().Param("username"), "zhang");
    EXPECT_EQ(sent.back().query.find("pwd"), std::string::npos);  // the password travels in the body
}

TEST_F(PlatformDialogsTest, AccountDialogTitleCutsLongNamesAtCharacterBoundaries) {
    TDlgPlaformAccount dlg;
    std::string name;
    for (int i = 0; i < 200; ++i) name += "汉";
    dlg.platformName = "a" + name;
    const std::string title = dlg.WindowTitle();
    const std::string prefix = "修改平台帐号信息-";
    ASSERT_EQ(title.rfind(prefix, 0), 0u);
    EXPECT_EQ(title.size() - prefix.size(), 255u);  // "a" and 127 whole characters
    dlg.platformName = "short";
    EXPECT_EQ(dlg.WindowTitle(), prefix + "short");
}

}  // namespace
}  // namespace promodesk
