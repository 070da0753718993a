// The business-applications page of the marketing window, on the skin tree the product ships,
// read back from what the display shows: no horizontal rule of a ground or separator picture
// crosses the first application row's name and description.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/headless.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "promodesk/plugin/testing/window_fixture.h"
#include "promodesk/workspace/app_list.h"
#include "promodesk/workspace/custom_srv.h"
#include "veneer/testing/product_skins.h"
#include "veneer/testing/test_pictures.h"

namespace promodesk {
namespace {

tagAPP_INFO Listed(int id, const char* name, const char* desc, int sortid) {
    tagAPP_INFO a = testing::App(id, name, 0, sortid, APP_TYPE_PAGE, 1, "", APP_STATUS_NOTINSTALLED);
    std::snprintf(a.app_desc, sizeof a.app_desc, "%s", desc);
    a.module_size = 2048 * 1024;
    return a;
}

int Difference(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift : {0, 8, 16}) sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    return sum;
}

class AppsPageLookTest : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(veneer::testing::LinkProductSkins(program.Path())) << "no product skin tree beside libveneer";
    }
    void TearDown() override {
        main.reset();
        WindowFixture::TearDown();
    }

    veneer::testing::ScopedGdiplus gdiplus_;
    testing::ScopedFakeAppMgr apps{{Listed(1, "企业邮箱", "企业邮箱的收发与管理，随时随地处理邮件", 1),
                                    Listed(2, "在线客服", "网站访客的即时咨询", 2)}};
    std::unique_ptr<TDlgMarketing> main;
};

// A rule is a long run of one row that stands apart from the ground just above the row's band;
// letters make short runs only. The run is looked for across the name and description column.
TEST_F(AppsPageLookTest, NoRuleCrossesTheFirstApplicationRowsText) {
    main = std::make_unique<TDlgMarketing>();
    ASSERT_TRUE(main->CreateMain());
    main->ShowWindow(SW_SHOW);
    main->ShowPage(4);
    PumpFor(300);

    TDlgAppList& list = main->AppsPage().Manager().List();
    const std::vector<TAppTile*> tiles = list.Tiles();
    ASSERT_FALSE(tiles.empty()) << "the page lists no application";
    TAppTile* first = tiles.front();
    for (TAppTile* t : tiles)
        if (t->GetRect().top < first->GetRect().top) first = t;
    ASSERT_TRUE(first->HasParts());
    // The name and description column, in the main window's pixels.
    CRect band = first->NamePart().GetRect();
    band.bottom = band.top + 40;  // the name's line and the description's line below it
    list.ClientToScreen(&band);
    main->ScreenToClient(&band);
    SIZE size{};
    const std::vector<uint32_t> pixels = platform::ui::headless::WindowPixels(main->m_hWnd, &size);
    ASSERT_FALSE(pixels.empty());
    ASSERT_TRUE(band.left >= 0 && band.right <= size.cx && band.top >= 2 && band.bottom <= size.cy) << "band off the window";
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * size.cx + x]; };

    const int ground = band.top - 2;
    int inked = 0;
    std::string rules;
    for (int y = band.top; y < band.bottom; ++y) {
        int run = 0, longest = 0;
        for (int x = band.left; x < band.right; ++x) {
            const bool apart = Difference(at(x, y), at(x, ground)) > 48;
            inked += apart;
            run = apart ? run + 1 : 0;
            if (run > longest) longest = run;
        }
        if (longest >= 48) rules += " y " + std::to_string(y) + " (" + std::to_string(longest) + " px)";
    }
    EXPECT_GT(inked, 50) << "no text drawn in the first row: the band is not where the row is";
    EXPECT_TRUE(rules.empty()) << "a rule crosses the first application row's text at" << rules;
}

}  // namespace
}  // namespace promodesk
