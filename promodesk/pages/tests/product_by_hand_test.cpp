// The search compose page opened from the marketing window and used as a user uses it: presses
// and typing through the display's input, each message box answered by a press in it, and what
// the page shows read back from the display.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outside/services/product_service.h"
#include "platform/testing/paint_due.h"
#include "platform/ui/headless.h"
#include "platform/ui/pump.h"
#include "promodesk/engine/mkt_flat.h"
#include "promodesk/pages/product.h"
#include "promodesk/pages/startup.h"
#include "promodesk/pages/testing/page_fixture.h"
#include "promodesk/pages/testing/trade_bed.h"
#include "promodesk/plugin/main_window.h"
#include "promodesk/plugin/testing/fake_app_mgr.h"
#include "veneer/testing/msgbox_press.h"
#include "veneer/testing/press.h"
#include "veneer/testing/product_skins.h"

namespace promodesk {
namespace {

class ProductByHandTest : public testing::PageFixture {
protected:
    void SetUp() override {
        PageFixture::SetUp();
        if (HasFatalFailure()) return;
        // The button's pictures are the product's: without them it draws nothing to compare.
        ASSERT_TRUE(veneer::testing::LinkProductSkins(env.Folder().File(""))) << "no product skin tree beside libveneer";
        testing::WriteEditorPages(env);
    }
    void TearDown() override {
        if (main) main->DestroyWindow();
        main.reset();
        PageFixture::TearDown();
    }
    // The marketing window on its search page, and from its publish button the compose page
    // with its editor ready.
    TDlgProduct* OpenCompose() {
        main = std::make_unique<TDlgMarketing>();
        if (!main->CreateMain()) return nullptr;
        main->ShowWindow(SW_SHOW);
        main->ShowPage(0);
        T1_sem_DlgStartup& search = main->SearchPage();
        if (!veneer::testing::Press(search.PublishButton())) return nullptr;
        TDlgProduct& page = search.Compose();
        if (!page.m_hWnd || !PumpUntil([&] { return page.Editor().editor.IsDesignMode() == 1; })) return nullptr;
        return &page;
    }
    // What the display shows of a control of a top-level window, row by row, inside its edge:
    // there a rounded button's picture covers the ground whole (the ground at its corners is the
    // bottom band's, which a pointer over the band takes away).
    static std::vector<uint32_t> Shown(const veneer::TCtrl& ctrl) {
        const HWND top = ctrl.GetParent()->GetSafeHwnd();
        CRect window;
        ::GetWindowRect(top, &window);
        POINT origin{0, 0};
        ::ClientToScreen(top, &origin);
        CRect r = ctrl.GetRect();
        r.DeflateRect(3, 3);
        std::vector<uint32_t> pixels;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                pixels.push_back(platform::ui::headless::PixelAt(top, x + origin.x - window.left, y + origin.y - window.top));
        return pixels;
    }
    // The same after the whole window is drawn again from what it holds now.
    static std::vector<uint32_t> Redrawn(const veneer::TCtrl& ctrl) {
        ctrl.GetParent()->Invalidate(FALSE);
        platform::testing::PaintDue();
        return Shown(ctrl);
    }

    testing::ScopedFakeAppMgr apps;
    std::unique_ptr<TDlgMarketing> main;
};

// A title the service already holds is refused with a box; once the box is gone the publish
// button, enabled again, must look enabled at once: the box never covered it, so nothing but
// the enabling itself repaints it.
TEST_F(ProductByHandTest, AfterARefusedTitleThePublishButtonShowsEnabledAgain) {
    testing::SignedInEngine engine(env, 3);
    const int user = env.Server().Im().UserOfSession(engine.Session());
    ASSERT_GT(user, 0);
    const std::string title = "东莞五金冲压件";
    services::AddPublishedProduct(env.Server(), user, MKT_MODULE_SEARCH, title, 2, 101, 1);

    TDlgProduct* page = OpenCompose();
    ASSERT_NE(page, nullptr) << "the compose page did not open";
    veneer::TCtrl& publish = page->PublishButton();
    const std::vector<uint32_t> normal = Shown(publish);
    ASSERT_EQ(normal, Redrawn(publish)) << "the page is not drawn yet";

    // The title typed into its box (the hint goes as the box takes the focus); the content set
    // in the editor.
    platform::ui::headless::Click(page->Field(4001).m_hWnd, 10, 10);
    platform::ui::PumpPending();
    platform::ui::headless::Type(title.c_str());
    platform::ui::PumpPending();
    CString typed;
    page->Field(4001).GetWindowText(typed);
    ASSERT_STREQ(typed, title.c_str());
    ASSERT_EQ(page->Editor().editor.SetDocumentHTML("<p>长安镇厂家直供</p>"), S_OK);

    std::vector<uint32_t> faded;
    {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(publish));
        ASSERT_TRUE(PumpUntil([&] { return !page->InputsEnabled(); })) << "the press did not start the publication";
        platform::testing::PaintDue();
        faded = Shown(publish);
        ASSERT_TRUE(PumpUntil([&] { return confirm.Pressed() && page->CurrentStep() == TDlgProduct::TITLE; }));
        EXPECT_NE(confirm.Text().find("你确定要发布吗？"), std::string::npos) << confirm.Text();
    }
    EXPECT_NE(faded, normal) << "a disabled button is drawn faded";

    veneer::testing::PressInNextMessageBox refusal(veneer::testing::PressInNextMessageBox::kOk);
    ASSERT_TRUE(PumpUntil([&] { return refusal.Pressed() && page->InputsEnabled(); }));
    EXPECT_NE(refusal.Text().find("标题重复"), std::string::npos) << refusal.Text();
    EXPECT_EQ(page->CurrentStep(), TDlgProduct::IDLE);
    platform::testing::PaintDue();
    const std::vector<uint32_t> after = Shown(publish);
    EXPECT_NE(after, faded) << "the enabled button is still drawn faded";
    EXPECT_EQ(after, Redrawn(publish)) << "the button is not drawn as it is";

    // Once the pointer's marks are cleared (the dialog's scan), its own picture again.
    display.clock.Advance(1100);
    platform::ui::PumpPending();
    EXPECT_EQ(Shown(publish), normal);
}

// The progress dialog is a top-level window of its own: closed with the marketing window's
// close button, a running publication's dialog hides and comes back with the window, and a
// cancelled one's closes instead of floating over whatever the user turns to next.
TEST_F(ProductByHandTest, TheProgressDialogGoesWithTheMarketingWindow) {
    testing::SignedInEngine engine(env, 3);
    env.Controls().Script(services::ProductPath("url_request_marketing_id"), services::ScriptedReply::Of(200, "44"), 1);
    engine.Engine().SetPostLimit(2);
    TDlgProduct* page = OpenCompose();
    ASSERT_NE(page, nullptr) << "the compose page did not open";
    ASSERT_TRUE(PumpUntil([&] { return engine.Engine().HasSiteEntry(114) == 1; })) << "the page synced the sites";
    platform::ui::headless::Click(page->Field(4001).m_hWnd, 10, 10);
    platform::ui::PumpPending();
    platform::ui::headless::Type("随窗口关闭的进度");
    platform::ui::PumpPending();
    ASSERT_EQ(page->Editor().editor.SetDocumentHTML("<p>长安镇厂家直供</p>"), S_OK);
    env.Controls().ResetGate();
    env.Controls().HoldGate(true);
    {
        veneer::testing::PressInNextMessageBox confirm(veneer::testing::PressInNextMessageBox::kOk);
        ASSERT_TRUE(veneer::testing::QueuePress(page->PublishButton()));
        ASSERT_TRUE(PumpUntil([&] { return confirm.Pressed(); }));
        EXPECT_NE(confirm.Text().find("你确定要发布吗？"), std::string::npos) << confirm.Text();
    }
    {
        veneer::testing::PressInNextMessageBox other(veneer::testing::PressInNextMessageBox::kOk);
        PumpUntil([&] { return env.Controls().Gate().inside == 2 || other.Pressed(); });
        ASSERT_FALSE(other.Pressed()) << other.Text();
    }
    TDlgProgress* progress = page->Progress();
    ASSERT_NE(progress, nullptr);
    const HWND box = progress->m_hWnd;
    ASSERT_TRUE(::IsWindowVisible(box));

    // Running: it goes with the window and comes back with it.
    ASSERT_TRUE(veneer::testing::Press(main->CloseButton()));
    ASSERT_FALSE(main->IsWindowVisible());
    EXPECT_FALSE(::IsWindowVisible(box)) << "the running publication's dialog stayed on the screen";
    main->ShowPage(0);
    EXPECT_TRUE(::IsWindowVisible(box)) << "the dialog did not come back with the window";

    // Cancelled: it goes for good.
    ASSERT_TRUE(veneer::testing::Press(progress->CancelButton()));
    env.Controls().HoldGate(false);
    ASSERT_TRUE(PumpUntil([&] { return page->CurrentStep() == TDlgProduct::IDLE; })) << "the stopped publication ends";
    EXPECT_EQ(progress->StatusText().rfind("您已经取消了信息发布", 0), 0u) << progress->StatusText();
    ASSERT_TRUE(veneer::testing::Press(main->CloseButton()));
    EXPECT_FALSE(::IsWindow(box) && ::IsWindowVisible(box)) << "the cancelled publication's box floats on";
    EXPECT_EQ(page->Progress(), nullptr);
    main->ShowPage(0);
    EXPECT_FALSE(::IsWindow(box) && ::IsWindowVisible(box)) << "the closed box came back";
}

}  // namespace
}  // namespace promodesk
