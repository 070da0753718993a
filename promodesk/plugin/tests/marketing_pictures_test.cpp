// The marketing windows (the main window with each of its pages, the panel the host docks and
// its review-notice popup) opened on the skin tree the product ships, as the plug-in opens
// them, find every picture they ask for.
#include <set>
#include <string>
#include <vector>

#include "platform/ui/dialog_template_ids.h"
#include "platform/ui/pump.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/panel.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/plugin/testing/window_fixture.h"
#include "veneer/msgbox.h"
#include "veneer/skin_misses.h"
#include "veneer/testing/product_skins.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk {
namespace {

class MarketingPicturesTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(veneer::testing::LinkProductSkins(program.Path())) << "no product skin tree beside libveneer";
        // A box a page shows is answered at once.
        veneer::testing::ScriptVnrMessageBox([](const veneer::testing::MsgBoxRequest&) { return VNR_MSGBOX_OK; });
        veneer::ClearMissedSkinPictures();
    }
    void TearDown() override {
        veneer::testing::ScriptVnrMessageBox(nullptr);
        panel.reset();
        main.reset();
        veneer::ClearMissedSkinPictures();
        WindowFixture::TearDown();
    }

    veneer::testing::ScopedGdiplus gdiplus_;
    testing::ScopedFakeAppMgr apps{{App(1, "搜索营销", 1, 1, APP_TYPE_PAGE, 1, "0"),
                                    App(2, "网站诊断", 1, 2, APP_TYPE_PAGE, 1, "6")}};
    std::unique_ptr<TDlgMarketing> main;
    std::unique_ptr<TDlgMarketingPnl> panel;
};

// The plug-in's own templates come from the registry, under a handle of the test's own: one it
// registers later without a way to open it here fails by its id.
TEST_F(MarketingPicturesTest, EveryRegisteredMarketingTemplateOpensWithAllItsPictures) {
    static const char moduleTag = 0;
    const HINSTANCE module = reinterpret_cast<HINSTANCE>(const_cast<char*>(&moduleTag));
    RegisterTemplates(module);
    const std::vector<UINT> ids = platform::ui::RegisteredDialogTemplateIds(module);
    UnregisterTemplates(module);
    ASSERT_FALSE(ids.empty());

    std::string faults;
    std::set<UINT> opened;
    auto read = [&](const std::string& what, std::initializer_list<UINT> templates) {
        PumpFor(300);
        for (const std::string& name : veneer::MissedSkinPictures()) faults += "\n  " + what + " asked for skins/" + name;
        veneer::ClearMissedSkinPictures();
        opened.insert(templates);
    };

    // The main window with its application bars.
    main = std::make_unique<TDlgMarketing>();
    if (!main->CreateMain()) faults += "\n  the marketing window did not open";
    main->ShowWindow(SW_SHOW);
    read("the marketing window", {IDD_MARKETING, IDD_MARKETING_CLASS});
    // Each page as its icon or call opens it.
    const std::pair<int, UINT> pages[] = {{0, IDD_PAGE_SEARCH}, {1, IDD_PAGE_TRADE}, {2, IDD_MARKETING_PNL},
                                          {3, IDD_MARKETING_PNL}, {4, IDD_USUAL_ABOUT}, {5, IDD_PAGE_CHECK},
                                          {6, IDD_PAGE_WEBDIAG}};
    for (const auto& [code, id] : pages) {
        if (main->m_hWnd) main->ShowPage(code);
        veneer::TDialog* page = main->m_hWnd ? main->PageWnd(code) : nullptr;
        if (!page || !page->m_hWnd) faults += "\n  page " + std::to_string(code) + " did not open";
        read("page " + std::to_string(code), {id});
    }

    // The panel the host docks, and a review notice it pops up.
    panel = std::make_unique<TDlgMarketingPnl>();
    host->SetWindowPos(nullptr, 0, 0, 720, 420, SWP_NOZORDER | SWP_NOACTIVATE);
    if (panel->CreatePanel(host.get())) {
        panel->ShowWindow(SW_SHOW);
        panel->OnPosition(0, 0);
        panel->OnSize(700, 400);
        read("the marketing panel", {IDD_MARKETING_PNL});
        panel->ShowMsgPopup(11, "您的产品信息已通过审核");
        if (panel->Popups().empty()) faults += "\n  the review notice did not show";
        read("the review notice", {IDD_MKT_MSG});
    } else {
        faults += "\n  the marketing panel did not open";
    }

    for (UINT id : ids)
        if (!opened.count(id)) faults += "\n  template " + std::to_string(id) + ": registered, but this test cannot open it";
    EXPECT_TRUE(faults.empty()) << "the marketing windows and the pictures the skin lacks:" << faults;
}

}  // namespace
}  // namespace promodesk
