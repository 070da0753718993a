// The site-pack details, the site settings with their accounts, the add-account form and the
// log viewer on the headless display, driven through the form-shown hook.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/afx/msgbox.h"
#include "platform/controls/button.h"
#include "platform/controls/edit.h"
#include "platform/controls/listview.h"
#include "platform/controls/tabctrl.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "poster/forms/form.h"
#include "poster/forms/list_rows.h"
#include "poster/forms/site_forms.h"
#include "poster/poster_xml.h"

namespace {

namespace hl = platform::ui::headless;
using namespace poster::forms;
namespace forms_testing = poster::forms::testing;

std::string Caption(HWND hwnd) {
    char text[128] = {};
    GetWindowTextA(hwnd, text, sizeof(text));
    return text;
}

// A click in the middle of a control, through the pointer.
void ClickItem(TForm& form, int id) {
    RECT r{};
    GetWindowRect(form.Item(id), &r);
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(form.Handle(), &p);
    hl::Click(form.Handle(), p.x, p.y);
    platform::ui::PumpPending();
}

void SelectRow(HWND list, int row) {
    LVITEMA select{};
    select.state = select.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&select));
}

std::vector<std::string> Rows(HWND list) {
    std::vector<std::string> rows;
    for (int i = 0; i < RowCount(list); ++i) rows.push_back(CellText(list, i, 0));
    return rows;
}

class SiteForms : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ui::testing::ScriptMessageBox([this](const platform::ui::testing::MessageBoxRequest& r) {
            boxes.push_back(r.text);
            return IDOK;
        });
        // Each form the code under test shows runs the next step of the script.
        forms_testing::SetFormShownHook([this](TForm& form) {
            ASSERT_LT(next, steps.size()) << "an unexpected form: " << Caption(form.Handle());
            steps[next++](form);
        });
    }
    void TearDown() override {
        forms_testing::SetFormShownHook(nullptr);
        platform::ui::testing::ScriptMessageBox(nullptr);
    }
    platform::testing::HeadlessDisplay display;
    platform::testing::ScopedTempFolder folder;
    poster::TPosterAccounts accounts{folder.Path() + "/poster.key"};
    std::vector<std::function<void(TForm&)>> steps;
    size_t next = 0;
    std::vector<std::string> boxes;
};

TEST_F(SiteForms, PackDetailsListSitesWithAnIdAndCountThemAll) {
    const poster::TSitePack pack{"三站点包", {{"站点1", "1"}, {"无编号", ""}, {"站点3", "3"}}};
    std::vector<std::string> configured;
    steps.push_back([&](TForm& form) {
        EXPECT_EQ(Caption(form.Handle()), "站点包详情...");
        EXPECT_EQ(form.Text(kPackName), "三站点包");
        EXPECT_EQ(form.Text(kPackCount), "(包含 3 个站点)");
        EXPECT_EQ(Rows(form.Item(kPackList)), (std::vector<std::string>{"站点1", "站点3"}));
        ClickItem(form, kPackSettings);  // nothing selected: nothing happens
        SelectRow(form.Item(kPackList), 1);
        ClickItem(form, kPackSettings);
        hl::KeyPress(VK_ESCAPE);
    });
    ShowSitePack(nullptr, pack, [&](const poster::TSiteEntry& site) { configured.push_back(site.name + "#" + site.id); });
    EXPECT_EQ(configured, std::vector<std::string>{"站点3#3"});
    EXPECT_EQ(next, 1u);
}

TEST_F(SiteForms, SiteInfoComesFromTheScriptOrTheDefaults) {
    pugi::xml_document doc;
    ASSERT_TRUE(poster::ParseGbkXml(
        "<?xml version=\"1.0\"?>\n<s home=\"http://a.example/\" author=\"甲\" date=\"2020-01-02\" version=\"2.0\" "
        "copyright=\"乙\"/>",
        doc));
    const TSiteInfo given = SiteInfoOf(poster::ScriptRoot(doc), "站点1");
    EXPECT_EQ((std::vector<std::string>{given.name, given.home, given.author, given.date, given.version, given.copyright}),
              (std::vector<std::string>{"站点1", "http://a.example/", "甲", "2020-01-02", "2.0", "乙"}));
    pugi::xml_document bare;
    ASSERT_TRUE(poster::ParseGbkXml("<?xml version=\"1.0\"?>\n<s/>", bare));
    const TSiteInfo defaults = SiteInfoOf(poster::ScriptRoot(bare), "站点1");
    EXPECT_EQ(defaults.home, kMakerHome);
    EXPECT_EQ(defaults.author, kMakerName);
    EXPECT_EQ(defaults.version, "1.0.0.0");
    EXPECT_EQ(defaults.copyright.rfind("All rights resaved (C) 20", 0), 0u) << defaults.copyright;
    EXPECT_FALSE(defaults.date.empty());
}

// What a user does in the settings and what the store holds afterwards.
TEST_F(SiteForms, SiteSettingsChangeTheStoreOnlyWhenConfirmed) {
    struct Case {
        const char* name;
        int startMode;
        int clickMode;  // a radio button clicked, or 0
        bool editAccounts;
        bool confirm;
        int endMode;
        std::vector<std::string> endUsers;
    };
    const std::vector<std::string> start = {"auto1/p1", "hand1/p2"};
    const Case cases[] = {
        {"confirmed unchanged keeps smart", -1, 0, false, true, 0, start},
        {"confirmed unchanged keeps new each time", 1, 0, false, true, 1, start},
        {"stored accounts edited", 0, kCfgStored, true, true, 2, {"hand1/p2", "新帐号/pw9"}},
        {"cancel undoes everything", 0, kCfgStored, true, false, 0, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        poster::TPosterAccounts store(folder.Path() + "/poster.key");
        store.InsertRegistered("站点1", "auto1", "p1", "a@b.c", "2020-01-01 10:00:00");
        store.AddByHand("站点1", "hand1", "p2");
        if (c.startMode >= 0) store.SetRegType("站点1", c.startMode);
        steps.clear();
        next = 0;
        boxes.clear();
        steps.push_back([&](TForm& form) {
            EXPECT_EQ(Caption(form.Handle()), "站点设置...");
            EXPECT_EQ(form.Text(kCfgName), "站点1");
            HWND list = form.Item(kCfgAccounts);
            EXPECT_EQ(Rows(list), (std::vector<std::string>{"auto1", "hand1"}));
            const int shownMode = IsDlgButtonChecked(form.Handle(), kCfgNew) ? 1 : IsDlgButtonChecked(form.Handle(), kCfgStored) ? 2 : 0;
            EXPECT_EQ(shownMode, c.startMode < 0 ? 0 : c.startMode);
            EXPECT_EQ(IsWindowEnabled(list) != 0, shownMode == 2) << "the accounts are editable in mode 2 only";
            SendMessageA(form.Item(kCfgTabs), TCM_SETCURSEL, 1, 0);
            NMHDR change{form.Item(kCfgTabs), static_cast<UINT_PTR>(kCfgTabs), TCN_SELCHANGE};
            SendMessageA(form.Handle(), WM_NOTIFY, kCfgTabs, reinterpret_cast<LPARAM>(&change));
            ASSERT_TRUE(IsWindowVisible(form.Item(kCfgStored)));
            EXPECT_FALSE(IsWindowVisible(form.Item(kCfgHome)));
            if (c.clickMode) {
                // Through the group box that lies over the radio buttons.
                ClickItem(form, c.clickMode);
                EXPECT_TRUE(IsDlgButtonChecked(form.Handle(), c.clickMode));
                EXPECT_TRUE(IsWindowEnabled(list));
                EXPECT_TRUE(IsWindowEnabled(form.Item(kCfgAdd)));
            }
            if (c.editAccounts) {
                ClickItem(form, kCfgAdd);
                EXPECT_EQ(Rows(list), (std::vector<std::string>{"auto1", "hand1", "新帐号"})) << "an added account shows";
                SelectRow(list, 0);
                ClickItem(form, kCfgDelete);
                EXPECT_EQ(Rows(list), (std::vector<std::string>{"hand1", "新帐号"})) << "delete deletes";
            }
            ClickItem(form, c.confirm ? kFormOk : kFormCancel);
        });
        if (c.editAccounts) {
            steps.push_back([&](TForm& form) {
                EXPECT_EQ(Caption(form.Handle()), "添加新帐号...");
                EXPECT_TRUE(GetWindowLongA(form.Item(kAddPassword), GWL_STYLE) & ES_PASSWORD) << "typed hidden";
                ClickItem(form, kFormOk);  // no user name: refused
                EXPECT_EQ(boxes, std::vector<std::string>{"必须输入用户名！"});
                EXPECT_EQ(GetFocus(), form.Item(kAddUser));
                for (const auto& [shift, focus] : {std::pair{false, kAddPassword}, {false, kFormOk}, {true, kAddPassword}}) {
                    if (shift) hl::KeyDown(VK_SHIFT);
                    hl::KeyPress(VK_TAB);
                    if (shift) hl::KeyUp(VK_SHIFT);
                    form.PumpPending();
                    EXPECT_EQ(GetFocus(), form.Item(focus)) << "Tab moves through the tab stops";
                }
                SetWindowTextA(form.Item(kAddUser), "新帐号");
                SetWindowTextA(form.Item(kAddPassword), "pw9");
                hl::KeyPress(VK_RETURN);
            });
        }
        TSiteInfo info;
        info.name = "站点1";
        EXPECT_EQ(ShowSiteConfig(nullptr, info, store, "站点1"), c.confirm);
        EXPECT_EQ(next, steps.size());
        EXPECT_EQ(store.RegType("站点1"), c.endMode);
        std::vector<std::string> users;
        for (const poster::TPosterAccount& a : store.Users("站点1")) users.push_back(a.userName + "/" + a.password);
        EXPECT_EQ(users, c.endUsers);
        if (c.editAccounts && c.confirm) {
            const poster::TPosterAccount added = store.Users("站点1").back();
            EXPECT_FALSE(added.autoReg);
            EXPECT_TRUE(added.time.empty());
            EXPECT_TRUE(added.email.empty());
        }
    }
}

TEST_F(SiteForms, TheHomeLinkUnderlinesUnderThePointer) {
    steps.push_back([&](TForm& form) {
        RECT r{};
        GetWindowRect(form.Item(kCfgHome), &r);
        POINT p{r.left + 5, r.top + 5};
        ScreenToClient(form.Handle(), &p);
        EXPECT_FALSE(form.LabelUnderlined(kCfgHome));
        hl::MoveMouse(form.Handle(), p.x, p.y);
        platform::ui::PumpPending();
        EXPECT_TRUE(form.LabelUnderlined(kCfgHome));
        EXPECT_EQ(form.LabelColor(kCfgHome), RGB(0, 0, 255));
        hl::MoveMouse(form.Handle(), 2, 2);
        platform::ui::PumpPending();
        EXPECT_FALSE(form.LabelUnderlined(kCfgHome));
        hl::KeyPress(VK_ESCAPE);
    });
    TSiteInfo info;
    info.home = "http://a.example/";
    EXPECT_FALSE(ShowSiteConfig(nullptr, info, accounts, "站点1"));
}

TEST_F(SiteForms, TheLogViewerShowsTheTextReadOnly) {
    steps.push_back([&](TForm& form) {
        EXPECT_EQ(Caption(form.Handle()), "日志...");
        EXPECT_EQ(form.Text(kLogMemo), "站点1\r\n发布成功");
        EXPECT_TRUE(GetWindowLongA(form.Item(kLogMemo), GWL_STYLE) & ES_READONLY);
        hl::KeyPress(VK_ESCAPE);
    });
    ShowLog(nullptr, "站点1\r\n发布成功");
    EXPECT_EQ(next, 1u);
}

}  // namespace
