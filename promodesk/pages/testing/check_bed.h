// Test parts for the marketing-index check run: the default business applications of the
// marketing modules the result rows show, and the main marketing window on page 5 with the real
// engine of a wirelink session (the page's own request carries wirelink's session id).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "promodesk/pages/check_panel.h"
#include "promodesk/pages/testing/brand_bed.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"

namespace promodesk::testing {

// Default applications of modules 0 to 3 (ids 101 to 104); module 4 has none.
inline std::vector<tagAPP_INFO> CheckRowApps() {
    const char* const names[] = {"搜索推广", "商贸助手", "微博营销", "新闻发布"};
    std::vector<tagAPP_INFO> apps;
    for (int i = 0; i < 4; ++i) apps.push_back(App(101 + i, names[i], 1, i + 1, APP_TYPE_PAGE, 0, std::to_string(i).c_str()));
    // Not a default application: never shown in a row.
    apps.push_back(App(110, "其他应用", 0, 9, APP_TYPE_PAGE, 0, "4"));
    return apps;
}

class CheckRunBed : public PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        session = std::make_unique<WeiboSession>(env);
        user = env.Server().Im().UserOfSession(session->Session());
    }
    void TearDown() override {
        if (main) main->DestroyWindow();
        main.reset();
        session.reset();
        PageFixture::TearDown();
    }
    // The main window on page 5, its application manager the fake with icons in `iconFolder`.
    void OpenMain() {
        main = std::make_unique<TDlgMarketing>();
        ASSERT_TRUE(main->CreateMain());
        ASSERT_NE(apps.Manager(), nullptr);
        apps.Manager()->iconFolder = env.Folder().File("icons");
        main->ShowPage(5);
        ASSERT_NE(main->CheckPage().m_hWnd, nullptr);
    }
    TFive_Check_DlgPnl& Panel() { return main->CheckPage(); }
    TFive_Check_DlgSum& Summary() { return Panel().Summary(); }
    static void Click(veneer::TDialog& page, veneer::TCtrl& button) {
        page.OnTLButtonClick(0, reinterpret_cast<LONG_PTR>(&button));
    }
    // The summary's check button: the result page, its check started.
    TFive_Check_DlgResult& StartFromSummary() {
        Click(Summary(), Summary().CheckButton());
        TFive_Check_DlgResult* page = Panel().ResultPage();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    static bool Finished(TFive_Check_DlgResult& page) {
        return PumpUntil([&] { return page.CheckState() == TFive_Check_DlgResult::STATE_IDLE; });
    }

    ScopedFakeAppMgr apps{CheckRowApps()};
    std::unique_ptr<WeiboSession> session;
    std::unique_ptr<TDlgMarketing> main;
    int user = 0;
};

}  // namespace promodesk::testing
