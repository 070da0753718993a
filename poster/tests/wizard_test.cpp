// The posting wizard on the headless display against the local services: sign-in by session
// id, documents, packs, posting, results; a rejected session.
#include <gtest/gtest.h>

#include "outside/services/poster_service.h"
#include "outside/services/testing/services_fixture.h"
#include "platform/afx/msgbox.h"
#include "platform/controls/listview.h"
#include "platform/testing/headless_fixture.h"
#include "platform/testing/temp_folder.h"
#include "poster/forms/wizard.h"

namespace {

using namespace poster::forms;
namespace forms_testing = poster::forms::testing;

class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(services_.Started());
        services::PosterService::User user;
        user.id = 7;
        user.company = "公司";
        services_.server().Poster().AddSession("sess-7", user);
        settings_.serviceBase = services_.server().Poster().BaseUrl();
        settings_.baseFolder = folder_.Path() + "/";
        settings_.keyFile = folder_.Path() + "/poster.key";
        settings_.pool.env.sleepSeconds = [](int) {};
        platform::ui::testing::ScriptMessageBox([this](const platform::ui::testing::MessageBoxRequest& r) {
            boxes_.push_back(r.text);
            return IDYES;
        });
    }
    void TearDown() override {
        forms_testing::SetFormShownHook(nullptr);
        platform::ui::testing::ScriptMessageBox(nullptr);
    }
    // Runs the wizard for `session`; `drive` runs once it is on page Welcome.
    void Run(const std::string& session, std::function<void(TFormMain&)> drive) {
        TFormMain wizard(session, settings_);
        forms_testing::SetFormShownHook([&](TForm& form) {
            if (&form != &wizard) return;
            ASSERT_TRUE(platform::ui::PumpUntil([&] { return wizard.Page() == kPageWelcome; }));
            drive(wizard);
        });
        wizard.Run();
    }
    static int Rows(TFormMain& w, int id) { return static_cast<int>(SendMessageA(w.Item(id), LVM_GETITEMCOUNT, 0, 0)); }
    static std::string Cell(TFormMain& w, int id, int row, int sub) {
        char text[256] = {};
        LVITEMA item{};
        item.iSubItem = sub;
        item.pszText = text;
        item.cchTextMax = sizeof(text);
        SendMessageA(w.Item(id), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static void Press(TFormMain& w, int id) { SendMessageA(w.Handle(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(w.Item(id))); }

    platform::testing::HeadlessDisplay display_;
    services::testing::ScopedServices services_;
    platform::testing::ScopedTempFolder folder_;
    TWizardSettings settings_;
    std::vector<std::string> boxes_;
};

TEST_F(Wizard, PostsTheCheckedDocumentsToThePackAndListsTheResults) {
    Run("sess-7", [this](TFormMain& w) {
        EXPECT_EQ(w.UserId(), 7);
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageDocument);
        ASSERT_EQ(Rows(w, kWizDocuments), 3);
        Press(w, kWizNext);
        EXPECT_EQ(w.Page(), kPageDocument) << "no document checked";
        EXPECT_EQ(boxes_, std::vector<std::string>{"必须选择至少一篇文档。"});
        LVITEMA check{};
        check.state = INDEXTOSTATEIMAGEMASK(2);
        check.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(w.Item(kWizDocuments), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&check));
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageTarget);
        ASSERT_EQ(Rows(w, kWizPacks), 4);
        ASSERT_EQ(Cell(w, kWizPacks, 1, 0), "三站点包");
        LVITEMA select{};
        select.state = select.stateMask = LVIS_SELECTED;
        SendMessageA(w.Item(kWizPacks), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&select));
        Press(w, kWizNext);
        ASSERT_TRUE(platform::ui::PumpUntil([&] { return w.Page() == kPageReport; }, 60000));
        EXPECT_EQ(Rows(w, kWizResults), 3);
        EXPECT_EQ(Cell(w, kWizResults, 0, 1).rfind("http://", 0), 0u) << Cell(w, kWizResults, 0, 1);
        EXPECT_EQ(w.Text(kWizClose), "关闭");
        boxes_.clear();
        Press(w, kWizClose);
        EXPECT_TRUE(boxes_.empty()) << "closing after the posting asks nothing";
    });
    EXPECT_EQ(services_.server().Poster().Posts("s1").size(), 1u) << "the one checked document went to the first site";
}

TEST_F(Wizard, ClosingDuringThePostingCancelsAndClosesOnlyOnceEveryWorkerEnded) {
    bool stayedOpen = false;
    Run("sess-7", [&](TFormMain& w) {
        Press(w, kWizNext);
        LVITEMA check{};
        check.state = INDEXTOSTATEIMAGEMASK(2);
        check.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(w.Item(kWizDocuments), LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&check));
        Press(w, kWizNext);
        LVITEMA select{};
        select.state = select.stateMask = LVIS_SELECTED;
        SendMessageA(w.Item(kWizPacks), LVM_SETITEMSTATE, 2, reinterpret_cast<LPARAM>(&select));  // twelve sites
        Press(w, kWizNext);
        ASSERT_EQ(w.Page(), kPageIng);
        // Ten workers took ten sites; the other two wait for hand-overs this thread has not run.
        Press(w, kWizClose);
        stayedOpen = w.Modal() && IsWindowVisible(w.Handle());
        EXPECT_EQ(w.Text(kWizStatus), "正在取消……");
        EXPECT_FALSE(IsWindowEnabled(w.Item(kWizClose)));
        SendMessageA(w.Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(w.Modal()) << "the close box is refused while workers run";
        EXPECT_TRUE(platform::ui::PumpUntil([&] { return !w.Modal(); }, 60000)) << "the end of the posting closes it";
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes_, std::vector<std::string>{"发布正在进行，取消将忽略后续的站点。是否取消？"});
    int posted = 0;
    for (int id = 1; id <= 12; ++id) posted += static_cast<int>(services_.server().Poster().Posts("s" + std::to_string(id)).size());
    EXPECT_EQ(posted, 10) << "the sites not yet handed out were left";
}

TEST_F(Wizard, ARejectedSessionOnlyLetsTheUserClose) {
    for (const char* session : {"nobody", ""}) {
        boxes_.clear();
        Run(session, [this](TFormMain& w) {
            EXPECT_EQ(w.UserId(), -1);
            EXPECT_EQ(w.Text(kWizUserLine), "获取用户信息失败！");
            EXPECT_TRUE(IsWindowVisible(w.Item(kWizUserLine)));
            EXPECT_FALSE(IsWindowEnabled(w.Item(kWizNext)));
            EXPECT_FALSE(IsWindowEnabled(w.Item(kWizPriv)));
            EXPECT_EQ(w.Text(kWizClose), "关闭");
            Press(w, kWizClose);
        });
        EXPECT_TRUE(boxes_.empty()) << session;
    }
}

}  // namespace
